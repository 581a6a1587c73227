// The filter bank's routine table: every level's entries against the plain
// C++ reference on random and extreme inputs, and whole streams decoded
// identically at every level.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/aac/AacDsp.h"
#include "tests/aac/AacTestSupport.h"

using namespace aactest;

namespace {

const plat::SimdLevel kLevels[] = {plat::SimdLevel::SSE2, plat::SimdLevel::SSSE3,
                                   plat::SimdLevel::AVX2};

// Random values of the given magnitude, with the extremes mixed in.
std::vector<int32_t> Values(std::mt19937& rng, size_t n, int32_t mag) {
    std::uniform_int_distribution<int32_t> d(-mag, mag);
    std::vector<int32_t> v(n);
    for (auto& x : v) x = d(rng);
    v[0] = mag;
    v[1] = -mag;
    v[2] = 0;
    return v;
}

TEST(AacDsp, EveryLevelMatchesTheReference) {
    const AacDspTable& ref = AacDspAt(plat::SimdLevel::C);
    std::mt19937 rng(11);
    for (plat::SimdLevel level : kLevels) {
        const AacDspTable& t = AacDspAt(level);
        SCOPED_TRACE(plat::SimdLevelName(level));
        for (int round = 0; round < 20; round++) {
            // FFT passes of every block size the filter bank uses; inputs
            // within 30 bits as the transform keeps them.
            for (int q : {4, 16, 64}) {
                const int h = 512;
                auto z = Values(rng, 2 * h, (1 << 30) - 1);
                auto tw = Values(rng, 6 * (size_t)q, 1 << 30);
                auto want = z;
                ref.radix4(want.data(), h, q, tw.data());
                t.radix4(z.data(), h, q, tw.data());
                ASSERT_EQ(z, want) << "q " << q;
            }
            auto ov = Values(rng, 1024, 1 << 29), x = Values(rng, 1024, INT32_MAX),
                 w = Values(rng, 1024, INT32_MAX);
            // Sums that saturate the 16-bit output as well as ordinary ones.
            if (round % 2) ov = Values(rng, 1024, 1 << 20);
            std::vector<int16_t> out(1024), wantOut(1024);
            ref.overlapOut(ov.data(), x.data(), w.data(), wantOut.data(), 1024);
            t.overlapOut(ov.data(), x.data(), w.data(), out.data(), 1024);
            ASSERT_EQ(out, wantOut);
            std::vector<int32_t> tail(1024), wantTail(1024);
            ref.windowTail(x.data(), w.data(), wantTail.data(), 1024);
            t.windowTail(x.data(), w.data(), tail.data(), 1024);
            ASSERT_EQ(tail, wantTail);
            // The last radix-2 stage of 32- and 512-point transforms, full-range
            // twiddles.
            for (int q : {16, 256}) {
                const int h = 512;
                auto z = Values(rng, 2 * h, (1 << 30) - 1);
                auto tw = Values(rng, 2 * (size_t)q, INT32_MAX);
                auto want = z;
                ref.radix2(want.data(), h, q, tw.data());
                t.radix2(z.data(), h, q, tw.data());
                ASSERT_EQ(z, want) << "q " << q;
            }
            // The QMF synthesis fold: halves up to 30 bits (saturating shifts)
            // and quiet ones, every shift the synthesis uses.
            for (int32_t fm : {(1 << 30) - 1, 1 << 20})
                for (int shift : {0, 1, 3, 8}) {
                    auto fp = Values(rng, 64, fm), fq = Values(rng, 64, fm);
                    std::vector<int32_t> v(128), wantV(128);
                    ref.qmfSynthFold(fp.data(), fq.data(), wantV.data(), shift);
                    t.qmfSynthFold(fp.data(), fq.data(), v.data(), shift);
                    ASSERT_EQ(v, wantV) << fm << " " << shift;
                }
            // QMF synthesis window: full-range values (sums past 64 bits,
            // saturated samples) and quiet ones.
            auto v = Values(rng, 1280, round % 2 ? INT32_MAX : 1 << 24),
                 qw = Values(rng, 640, round % 3 ? 1 << 30 : INT32_MAX);
            std::vector<int16_t> pcm(64), wantPcm(64);
            ref.qmfSynthOut(v.data(), qw.data(), wantPcm.data());
            t.qmfSynthOut(v.data(), qw.data(), pcm.data());
            ASSERT_EQ(pcm, wantPcm);
            // Parametric-stereo all-pass chain: full-range states (saturating
            // sums) and ordinary ones, every band count up to 30.
            int32_t mag = round % 2 ? INT32_MAX : 1 << 24;
            auto in = Values(rng, 60, mag), phi = Values(rng, 60, 1 << 30),
                 q = Values(rng, 180, 1 << 30), a = Values(rng, 180, 751619276);  // 0.7
            for (size_t i = 0; i < a.size(); i += 2) a[i + 1] = a[i];
            std::vector<int32_t> st[2];
            st[0] = Values(rng, 4 * 60, mag);
            st[1] = st[0];
            std::vector<int32_t> apOut[2] = {std::vector<int32_t>(60), std::vector<int32_t>(60)};
            for (int count : {30, 29, 10, 3, 0}) {
                const AacDspTable* tabs[2] = {&ref, &t};
                for (int j = 0; j < 2; j++) {
                    int32_t* p = st[j].data();
                    tabs[j]->psAllPass(in.data(), apOut[j].data(), p, p + 60, p + 120, p + 180,
                                       phi.data(), q.data(), a.data(), count);
                }
                ASSERT_EQ(apOut[1], apOut[0]) << count;
                ASSERT_EQ(st[1], st[0]) << count;
            }
            // SBR gain application: every shift, full-range values and noise
            // amplitudes (saturating sums), with and without the added terms.
            auto gy = Values(rng, 128, mag), gg = Values(rng, 128, INT32_MAX),
                 amp = Values(rng, 64, round % 2 ? INT32_MAX : 1 << 20),
                 noise = Values(rng, 128, 1 << 30), extra = Values(rng, 128, mag);
            for (size_t i = 1; i < gg.size(); i += 2) gg[i] = 1 + (int32_t)((uint32_t)gg[i] % 63);
            for (int count : {64, 61, 5, 0}) {
                for (const int32_t* ad : {(const int32_t*)nullptr, (const int32_t*)extra.data()}) {
                    auto want = gy, got = gy;
                    ref.sbrApplyGains(want.data(), gg.data(), amp.data(), noise.data(), ad, count);
                    t.sbrApplyGains(got.data(), gg.data(), amp.data(), noise.data(), ad, count);
                    ASSERT_EQ(got, want) << count;
                }
            }
            // Parametric-stereo mixing and band powers: full-range values,
            // matrices and gains (saturating mixes) and ordinary ones.
            const int P = kAacPsMixStride;
            auto ms = Values(rng, 2 * P, mag), md = Values(rng, 2 * P, mag),
                 mh = Values(rng, 4 * P, round % 2 ? INT32_MAX : 1 << 30),
                 mg = Values(rng, P, round % 3 ? 1 << 30 : INT32_MAX);
            for (int count : {P, 71, 70, 11, 1, 0}) {
                auto wantS = ms, gotS = ms;
                std::vector<int32_t> wantL(2 * P), gotL(2 * P);
                ref.psMix(wantS.data(), wantL.data(), md.data(), mh.data(), mg.data(), count);
                t.psMix(gotS.data(), gotL.data(), md.data(), mh.data(), mg.data(), count);
                ASSERT_EQ(gotS, wantS) << count;
                ASSERT_EQ(gotL, wantL) << count;
                std::vector<uint64_t> wantP(P), gotP(P);
                ref.psPower(ms.data(), wantP.data(), count);
                t.psPower(ms.data(), gotP.data(), count);
                ASSERT_EQ(gotP, wantP) << count;
            }
            // The FFT's first stages and the QMF analysis output rotation:
            // full-range values (wrapping and saturating sums) and quiet
            // ones, rotations of the tables' range, every shift the analysis
            // uses and the extremes.
            for (int h : {512, 64, 4}) {
                auto z = Values(rng, 2 * (size_t)h, mag), want = z;
                ref.fft4(want.data(), h);
                t.fft4(z.data(), h);
                ASSERT_EQ(z, want) << h;
            }
            auto rz = Values(rng, 128, mag), rw = Values(rng, 128, 1 << 30);
            for (int shift : {1, 28, 30, 45, 59, 62}) {
                std::vector<int32_t> v(128), wantV(128);
                for (int count : {32, 31, 1}) {
                    ref.qmfAnalysisPost(rz.data(), rw.data(), wantV.data(), count, shift);
                    t.qmfAnalysisPost(rz.data(), rw.data(), v.data(), count, shift);
                    ASSERT_EQ(v, wantV) << shift << " " << count;
                }
            }
            // The QMF analysis window over 16-bit samples, full-range taps.
            auto ax = Values(rng, 320, 32767), aw = Values(rng, 320, INT32_MAX);
            ax[3] = -32768;
            std::vector<int32_t> au(64), wantU(64);
            ref.qmfAnalysisWindow(ax.data(), aw.data(), wantU.data());
            t.qmfAnalysisWindow(ax.data(), aw.data(), au.data());
            ASSERT_EQ(au, wantU);
            // The SBR generator's covariances, filter and energies over full
            // rows: full-range values (wrapping sums, saturated outputs) and
            // ordinary ones, every band count a frame can ask for.
            auto low = Values(rng, 40 * 64, mag), high = Values(rng, 40 * 128, mag),
                 coef = Values(rng, 4 * kAacSbrFilterStride, round % 2 ? INT32_MAX : 1 << 29);
            // The hybrid filter: full-range inputs (wrapping sums) and quiet ones.
            auto hin = Values(rng, 26, mag), hg = Values(rng, 13 * 16, 1 << 30);
            std::vector<int32_t> hout(16), wantH(16);
            ref.psHybrid8(hin.data(), hg.data(), wantH.data());
            t.psHybrid8(hin.data(), hg.data(), hout.data());
            ASSERT_EQ(hout, wantH);
            // The inverse transform's rotations: values within 30 bits (the
            // lifted spectrum's range), full-range twiddles, every lift.
            auto ix = Values(rng, 1024, (1 << 30) - 1), iw = Values(rng, 1024, INT32_MAX);
            for (int h : {512, 64, 8}) {
                std::vector<int32_t> iz(1024), wantIz(1024);
                ref.cmulHi(ix.data(), iw.data(), wantIz.data(), h);
                t.cmulHi(ix.data(), iw.data(), iz.data(), h);
                ASSERT_EQ(iz, wantIz) << h;
                for (int up : {0, 1, 13, 30}) {
                    auto post = ix, wantPost = ix;
                    ref.imdctPost(wantPost.data(), iw.data(), h, up);
                    t.imdctPost(post.data(), iw.data(), h, up);
                    ASSERT_EQ(post, wantPost) << h << " " << up;
                }
            }
            // Requantisation over every scale factor: values within the power
            // table, past it and the extremes, every band tail.
            std::vector<int16_t> quant(40);
            std::uniform_int_distribution<int> small(-1024, 1024), any(-32768, 32767);
            for (size_t i = 0; i < quant.size(); i++)
                quant[i] = (int16_t)(i % 7 == 3 ? any(rng) : small(rng));
            quant[0] = -32768;
            quant[1] = 32767;
            quant[2] = 0;
            quant[9] = 1025;
            for (int sf = 0; sf < 256; sf += round % 2 ? 1 : 7)
                for (int n : {40, 36, 13, 12, 6, 4, 1}) {
                    std::vector<int32_t> dq(40, 7), wantDq(40, 7);
                    ref.dequant(quant.data() + 40 - n, wantDq.data(), n, sf);
                    t.dequant(quant.data() + 40 - n, dq.data(), n, sf);
                    ASSERT_EQ(dq, wantDq) << sf << " " << n;
                }
            for (int count : {32, 31, 5, 0}) {
                std::vector<int64_t> cov(8 * 32), wantCov(8 * 32);
                ref.sbrCovariance(low.data(), wantCov.data(), count);
                t.sbrCovariance(low.data(), cov.data(), count);
                ASSERT_EQ(cov, wantCov) << count;
                auto y = high, wantY = high;
                ref.sbrHfFilter(low.data(), wantY.data() + 6, coef.data(), count, 3, 38);
                t.sbrHfFilter(low.data(), y.data() + 6, coef.data(), count, 3, 38);
                ASSERT_EQ(y, wantY) << count;
                std::vector<int64_t> e(64), wantE(64);
                for (int bands : {count, 2 * count - 1}) {
                    if (bands < 0) continue;
                    ref.sbrEnergies(high.data() + 2, wantE.data(), bands, 2, 40);
                    t.sbrEnergies(high.data() + 2, e.data(), bands, 2, 40);
                    ASSERT_EQ(e, wantE) << bands;
                }
            }
        }
    }
}

// Whole streams (long and short blocks, both window shapes, SBR and
// parametric stereo) decode to the same samples at every level.
// The real-valued SBR entries: the real banks' small transforms, the
// synthesis's folding and join, the analysis's join, the generator's covariances and transposition,
// the envelope energies, the gain application and the alias reduction, on full-range (saturating,
// wrapping) and ordinary values, every band count from 0 up.
TEST(AacDsp, RealSbrEntriesMatchTheReferenceAtEveryLevel) {
    const AacDspTable& ref = AacDspAt(plat::SimdLevel::C);
    std::mt19937 rng(21);
    for (plat::SimdLevel level : kLevels) {
        const AacDspTable& t = AacDspAt(level);
        SCOPED_TRACE(plat::SimdLevelName(level));
        for (int round = 0; round < 12; round++) {
            int32_t mag = round % 3 == 0 ? INT32_MAX : (round % 3 == 1 ? 1 << 28 : 1000);
            for (int n : {8, 16})
                for (int shift : {1, 28, 36, 62}) {
                    auto x = Values(rng, (size_t)n, mag),
                         mt = Values(rng, (size_t)(n * n), 1 << 30);
                    std::vector<int32_t> want(n), got(n);
                    ref.qmfRealMatrix(x.data(), mt.data(), want.data(), n, shift);
                    t.qmfRealMatrix(x.data(), mt.data(), got.data(), n, shift);
                    ASSERT_EQ(got, want) << n << " " << shift;
                }
            // The synthesis's folding at every lift (silence, one unit,
            // the most negative value among full-range ones) and its join at
            // every scale, saturating lifts included.
            auto bands = Values(rng, 64, mag);
            std::vector<std::vector<int32_t>> foldCases = {bands, std::vector<int32_t>(64, 0),
                                                           std::vector<int32_t>(64, 0), bands};
            foldCases[2][63] = 1;
            foldCases[3][5] = INT32_MIN;
            for (const auto& in : foldCases) {
                std::vector<int32_t> want(64, -7), got(64, -9);
                int upWant = ref.qmfRealSynthSplit(in.data(), want.data(), want.data() + 32,
                                                   want.data() + 48, want.data() + 56);
                int upGot = t.qmfRealSynthSplit(in.data(), got.data(), got.data() + 32,
                                                got.data() + 48, got.data() + 56);
                ASSERT_EQ(upGot, upWant);
                ASSERT_EQ(got, want);
            }
            auto parts = Values(rng, 64, mag);
            for (int sh : {-6, -2, -1, 0, 1, 2, 13, 26, 31}) {
                std::vector<int32_t> want(128, -7), got(128, -9);
                const int32_t* p = parts.data();
                ref.qmfRealSynthJoin(p, p + 32, p + 48, p + 56, sh, want.data());
                t.qmfRealSynthJoin(p, p + 32, p + 48, p + 56, sh, got.data());
                ASSERT_EQ(got, want) << sh;
            }
            for (int rep = 0; rep < 2; rep++) {
                // Sums past 32 bits in the full-range rounds.
                auto in = Values(rng, 32, mag);
                if (rep) in[0] = in[16] = in[24] = INT32_MIN;
                std::vector<int32_t> want(32, -7), got(32, -9);
                ref.qmfRealAnalysisJoin(in.data(), in.data() + 16, in.data() + 24, want.data());
                t.qmfRealAnalysisJoin(in.data(), in.data() + 16, in.data() + 24, got.data());
                ASSERT_EQ(got, want);
            }
            auto low = Values(rng, 40 * 64, mag);
            auto coef = Values(rng, 2 * kAacSbrFilterStride, round % 2 ? INT32_MAX : 1 << 28);
            auto high = Values(rng, 40 * 128, mag);
            for (int count : {32, 31, 17, 9, 8, 3, 1, 0}) {
                std::vector<int64_t> wantC(8 * 32), gotC(8 * 32);
                ref.sbrCovarianceReal(low.data() + 1, wantC.data(), count);
                t.sbrCovarianceReal(low.data() + 1, gotC.data(), count);
                ASSERT_EQ(gotC, wantC) << count;
                auto wantY = high, gotY = high;
                ref.sbrHfFilterReal(low.data() + 2, wantY.data() + 5, coef.data(), count, 3, 38);
                t.sbrHfFilterReal(low.data() + 2, gotY.data() + 5, coef.data(), count, 3, 38);
                ASSERT_EQ(gotY, wantY) << count;
                std::vector<int64_t> wantE(64), gotE(64);
                ref.sbrEnergiesReal(high.data() + 3, wantE.data(), 2 * count, 2, 40);
                t.sbrEnergiesReal(high.data() + 3, gotE.data(), 2 * count, 2, 40);
                ASSERT_EQ(gotE, wantE) << count;
            }
            auto gy = Values(rng, 64, mag), gg = Values(rng, 128, INT32_MAX),
                 amp = Values(rng, 64, mag), noise = Values(rng, 128, 1 << 30),
                 extra = Values(rng, 64, mag);
            for (size_t i = 1; i < gg.size(); i += 2) gg[i] = 1 + (int32_t)((uint32_t)gg[i] % 63);
            for (int count : {64, 61, 5, 2, 1, 0})
                for (const int32_t* ad : {(const int32_t*)nullptr, (const int32_t*)extra.data()}) {
                    auto want = gy, got = gy;
                    ref.sbrApplyGainsReal(want.data(), gg.data(), amp.data(), noise.data(), ad,
                                          count);
                    t.sbrApplyGainsReal(got.data(), gg.data(), amp.data(), noise.data(), ad, count);
                    ASSERT_EQ(got, want) << count;
                }
            // Gains and energies below 2^30, degrees of aliasing up to 1.
            std::uniform_int_distribution<int32_t> q30(0, (1 << 30) - 1), q15(0, 32768);
            for (int count : {4, 3, 2, 1, 9}) {
                std::vector<int32_t> g(count), e(count), alpha(count);
                for (int k = 0; k < count; k++) {
                    g[k] = q30(rng);
                    e[k] = q30(rng);
                    alpha[k] = k == 0 ? 32768 : q15(rng);
                }
                int32_t group = q30(rng);
                auto want = g, got = g;
                int64_t wantSum = -1, gotSum = -2;
                ref.sbrAliasMix(want.data(), e.data(), alpha.data(), group, count, &wantSum);
                t.sbrAliasMix(got.data(), e.data(), alpha.data(), group, count, &gotSum);
                ASSERT_EQ(got, want) << count;
                ASSERT_EQ(gotSum, wantSum) << count;
            }
        }
    }
}

TEST(AacDsp, StreamsDecodeIdenticallyAtEveryLevel) {
    for (const char* name : {"lc44_stereo", "lc48_ms", "lc32_is", "he2_ps24", "he_real24"}) {
        auto data = ReadFixture(std::string(name) + ".aac");
        plat::ForceSimdLevel(plat::SimdLevel::C);
        Decoded want = DecodeFile(data, 2, 0);
        ASSERT_EQ(want.errors, 0) << name;
        for (plat::SimdLevel level : kLevels) {
            plat::ForceSimdLevel(level);
            Decoded got = DecodeFile(data, 2, 0);
            EXPECT_EQ(got.pcm, want.pcm) << name << " " << plat::SimdLevelName(level);
        }
    }
    plat::ForceSimdLevel(plat::SimdLevel::AVX2);
}

}  // namespace
