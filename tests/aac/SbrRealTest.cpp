// Real-valued (low-power) SBR of two-channel streams: the real QMF banks
// against their definitions, and two-channel HE-AAC streams against ffmpeg's
// float decoder (which decodes them with complex values) by band energies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "codecs/aac/SbrQmf.h"
#include "codecs/aac/SbrTables.h"
#include "tests/aac/AacTestSupport.h"

using namespace aactest;

namespace {

const double kPi = 3.14159265358979323846;

// Analysis then synthesis, both real, gives the input back at twice the rate
// with the complex banks' delay.
TEST(SbrQmfReal, AnalysisThenSynthesisReconstructs) {
    SbrQmfAnalysis a;
    SbrQmfSynthesis s;
    SbrQmfAnalysisReset(&a);
    SbrQmfSynthesisReset(&s);
    const int frames = 8, n = 1024 * frames;
    std::vector<int16_t> in = QmfTestSignal(n), out(2 * n);
    std::vector<int32_t> x(32 * 64);
    for (int f = 0; f < frames; f++) {
        SbrQmfAnalyseReal(&a, &in[f * 1024], x.data(), 64, 32);
        for (int l = 0; l < 32; l++)
            SbrQmfSynthesiseSlotReal(&s, &x[l * 64], &out[f * 2048 + 64 * l]);
    }
    EXPECT_GT(QmfRoundTripSnr(in, out, 2, 578), 55.0);
}

// The analysis against its definition in doubles: the complex analysis's
// windowed block u, then 2 sum_n u[n] cos(pi (k + 0.5)(2n - 96) / 64).
TEST(SbrQmfReal, AnalysisFollowsItsDefinition) {
    std::mt19937 rng(12);
    for (int mag : {32767, 40}) {
        std::uniform_int_distribution<int> d(-mag, mag);
        std::vector<int16_t> in(2048);
        for (int16_t& v : in) v = (int16_t)d(rng);
        SbrQmfAnalysis a;
        SbrQmfAnalysisReset(&a);
        std::vector<int32_t> x(32 * 64);
        SbrQmfAnalyseReal(&a, in.data(), x.data(), 64, 32);
        SbrQmfAnalyseReal(&a, in.data() + 1024, x.data(), 64, 32);
        for (int l = 0; l < 32; l += 5) {
            double u[64];
            QmfWindowedBlock(in, 1024 + 32 * l + 31, kSbrQmfWindow, kSbrQmfFracBits, u);
            for (int k = 0; k < 32; k++) {
                double want = 0;
                for (int n = 0; n < 64; n++)
                    want += 2 * u[n] * std::cos(kPi * (k + 0.5) * (2 * n - 96) / 64);
                // u keeps 4 fractional bits: up to 2 * 64 units off.
                ASSERT_NEAR(x[l * 64 + k], want, 130) << mag << " slot " << l << " band " << k;
            }
        }
    }
}

// The synthesis's new block against its definition, 1/32 of sum_k x_k
// cos(pi (k + 0.5)(2n - 64) / 128), on ordinary, quiet and full-range slots.
TEST(SbrQmfReal, SynthesisFollowsItsDefinition) {
    std::mt19937 rng(13);
    for (int32_t mag : {1 << 22, 300, INT32_MAX}) {
        std::uniform_int_distribution<int32_t> d(-mag, mag);
        for (int round = 0; round < 20; round++) {
            int32_t x[64];
            for (int32_t& v : x) v = d(rng);
            if (round == 0)
                for (int i = 0; i < 64; i++) x[i] = i % 3 ? -mag : mag;
            SbrQmfSynthesis s;
            SbrQmfSynthesisReset(&s);
            int16_t out[64];
            SbrQmfSynthesiseSlotReal(&s, x, out);
            for (int n = 0; n < 128; n++) {
                double want = 0;
                for (int k = 0; k < 64; k++)
                    want += x[k] * std::cos(kPi * (k + 0.5) * (2 * n - 64) / 128);
                // Full-range slots saturate.
                want = std::min(std::max(want / 32, -2147483648.0), 2147483647.0);
                ASSERT_NEAR(SbrQmfNewest(&s)[n], want, 2.0 + mag * 2e-6) << mag << " n " << n;
            }
        }
    }
}

// Per-band energies of 2048-sample blocks of each channel: the share of
// (block, band) pairs within tol dB of the reference, over 16 bands across
// the output band, each taken where it holds more than 1/10000 of the
// block's energy in the reference.
double BandsWithin(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, double rate,
                   double tol) {
    int total = 0, good = 0;
    size_t blocks = ref.size() / 2 / 2048;
    const int kBands = 16;
    for (size_t b = 1; b < blocks; b++)
        for (int ch = 0; ch < 2; ch++) {
            double all = BandLevelDb(ref, 2, ch, b * 2048, 2048, rate, 0, rate / 2);
            for (int i = 0; i < kBands; i++) {
                double lo = rate / 2 * i / kBands, hi = rate / 2 * (i + 1) / kBands;
                double r = BandLevelDb(ref, 2, ch, b * 2048, 2048, rate, lo, hi);
                if (r < all - 40) continue;
                double g = BandLevelDb(got, 2, ch, b * 2048, 2048, rate, lo, hi);
                total++;
                if (std::fabs(g - r) <= tol) good++;
            }
        }
    return total ? (double)good / total : 0;
}

struct RealCase {
    const char* name;
    double minSnr;    // dB against the reference
    double within15;  // share of bands and blocks within 1.5 dB
    double within3;   // within 3 dB
};

// Two-channel streams take real-valued processing where the reference
// decoder takes complex values: the replicated band's waveform differs (so
// the SNR mostly measures how much of the signal lies above the core band),
// its level follows the reference band by band. Measured (SNR dB, share
// within 1.5 dB, within 3 dB): he_real24 15.1, 0.84, 0.92; he_dual24 (a
// pair as two single-channel elements) 12.6, 0.84, 0.94; he_stereo22 16.2,
// 0.78, 0.89; coupled 18.3, 0.91, 0.96; coupled with CRC 21.6, 0.86, 0.99;
// random payloads (every grid class, resolution, coupling, sinusoids, start
// bands down to 1.4 kHz) -0.9, 0.52, 0.72. Bounds: SNR 3 dB and the shares
// 0.03 below the measurements.
const RealCase kRealCases[] = {
    {"he_real24", 12.1, 0.81, 0.89},        {"he_dual24", 9.6, 0.81, 0.91},
    {"he_stereo22", 13.2, 0.75, 0.86},      {"he_coupled24", 15.3, 0.88, 0.93},
    {"he_coupled_crc24", 18.6, 0.83, 0.96}, {"he_random22", -3.9, 0.49, 0.69}};

class SbrRealStreams : public ::testing::TestWithParam<RealCase> {};

TEST_P(SbrRealStreams, FollowTheReferenceBandByBand) {
    const RealCase& c = GetParam();
    FixtureDecode f = DecodeFixture(c.name);
    ASSERT_TRUE(f.read);
    ASSERT_EQ(f.d.errors, 0);
    ASSERT_EQ(f.d.pcm.size(), f.ref.size());
    EXPECT_GE(SnrDb(f.ref, f.d.pcm, 2), c.minSnr);
    EXPECT_GE(BandsWithin(f.ref, f.d.pcm, f.rate, 1.5), c.within15);
    EXPECT_GE(BandsWithin(f.ref, f.d.pcm, f.rate, 3.0), c.within3);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SbrRealStreams, ::testing::ValuesIn(kRealCases),
                         [](const ::testing::TestParamInfo<RealCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace

namespace {

// The largest step from one sample to the next of channel ch in [from, to).
int MaxStep(const std::vector<int16_t>& v, size_t from, size_t to, int ch) {
    int m = 0;
    for (size_t i = from + 1; i < to; i++)
        m = std::max(m, std::abs(v[2 * i + (size_t)ch] - v[2 * (i - 1) + (size_t)ch]));
    return m;
}

// A new first SBR band every fifth frame (4.5 and 6 kHz in turn), with the
// frame before each change ending at its end or two time slots into the
// next frame (whose carried slots then hold bands that change sides): no
// click at the switch (the largest sample step within 256 samples of it no
// more than 1.25 times the reference's there), and the level of the frame,
// and of the band between the two first bands, follows the reference
// (measured: steps up to 1.02 times the reference's, levels within 0.01 and
// 0.6 dB).
TEST(SbrKxChange, NoClickAndLevelsContinue) {
    for (const char* name : {"he_kx24", "he_kx_overhang24"}) {
        auto data = ReadFixture(std::string(name) + ".aac");
        auto ref = AsSamples(ReadFixture(std::string(name) + ".pcm"));
        Decoded d = DecodeFile(data, 2, 0);
        ASSERT_EQ(d.errors, 0) << name;
        ASSERT_EQ(d.pcm.size(), ref.size()) << name;
        for (size_t f = 5; (f + 1) * 2048 <= ref.size() / 2; f += 5) {
            size_t at = f * 2048;
            int got = MaxStep(d.pcm, at - 256, at + 256, 0),
                want = MaxStep(ref, at - 256, at + 256, 0);
            double all = BandLevelDb(d.pcm, 2, 0, at, 2048, 48000, 0, 16000) -
                         BandLevelDb(ref, 2, 0, at, 2048, 48000, 0, 16000);
            double moved = BandLevelDb(d.pcm, 2, 0, at, 2048, 48000, 4600, 5900) -
                           BandLevelDb(ref, 2, 0, at, 2048, 48000, 4600, 5900);
            EXPECT_LE(got, 1.25 * want) << name << " frame " << f;
            EXPECT_NEAR(all, 0, 0.5) << name << " frame " << f;
            EXPECT_NEAR(moved, 0, 1.5) << name << " frame " << f;
        }
    }
}

// The bands that change sides at a new first band: those the last frame's
// envelope reached into the carried slots move with their values, those it
// did not reach, and the generator's history of them, start silent. Within
// 512 samples of every change the output follows the reference (one mono
// stream, complex processing; measured 43.4 dB for the stream whose frames
// end at their ends, 35.3 dB when the analysis values stay there; 60.6 dB
// where the envelope reached in, 34.7 dB when no band moves its values).
TEST(SbrKxChange, CarriedBandsMoveWithTheFirstBand) {
    struct {
        const char* name;
        double minSnr;
    } cases[] = {{"he_kx24", 42.0}, {"he_kx_overhang24", 59.0}};
    for (auto& c : cases) {
        auto ref = AsSamples(ReadFixture(std::string(c.name) + ".pcm"));
        Decoded d = DecodeFile(ReadFixture(std::string(c.name) + ".aac"), 2, 0);
        ASSERT_EQ(d.pcm.size(), ref.size()) << c.name;
        double p = 0, e = 0;
        for (size_t f = 5; (f + 1) * 2048 <= ref.size() / 2; f += 5)
            for (size_t i = f * 2048 - 512; i < f * 2048 + 512; i++) {
                double r = ref[2 * i], g = d.pcm[2 * i];
                p += r * r;
                e += (r - g) * (r - g);
            }
        EXPECT_GT(10 * std::log10(p / std::max(e, 1.0)), c.minSnr) << c.name;
    }
}

// At a change of the channel count at frame `at`: no click (the largest
// sample step within 256 samples no more than 1.25 times that of either
// stream decoded alone there), and the levels of the two frames after it,
// overall and above the core band, within 1 and 2 dB of the range the two
// streams decoded alone span there.
// Channel 1's levels are left out with levels1 false.
void ExpectSmoothSwitch(const Decoded& d, const Decoded& a, const Decoded& b, size_t at,
                        bool levels1 = true) {
    size_t x = at * 2048;
    for (int ch = 0; ch < 2; ch++) {
        int want =
            std::max(MaxStep(a.pcm, x - 256, x + 256, ch), MaxStep(b.pcm, x - 256, x + 256, ch));
        EXPECT_LE(MaxStep(d.pcm, x - 256, x + 256, ch), 1.25 * want)
            << "frame " << at << " channel " << ch;
        for (size_t f = at; f < at + 2 && (ch == 0 || levels1); f++)
            for (double lo : {0.0, 6000.0}) {
                double tol = lo == 0 ? 1.0 : 2.0;
                double got = BandLevelDb(d.pcm, 2, ch, f * 2048, 2048, 48000, lo, 16000);
                double la = BandLevelDb(a.pcm, 2, ch, f * 2048, 2048, 48000, lo, 16000);
                double lb = BandLevelDb(b.pcm, 2, ch, f * 2048, 2048, 48000, lo, 16000);
                EXPECT_GE(got, std::min(la, lb) - tol) << "frame " << f << " channel " << ch;
                EXPECT_LE(got, std::max(la, lb) + tol) << "frame " << f << " channel " << ch;
            }
    }
}

// One source as a stereo and as a mono stream, spliced frame by frame: stereo,
// then mono from frame 16, whose payloads carry a header and need no earlier
// frame (the channels merged, real to complex processing).
TEST(SbrChannelChanges, StereoToMonoHasNoClickAndKeepsItsLevel) {
    auto mono = ReadFixture("he_one_mono24.aac"), stereo = ReadFixture("he_one_stereo24.aac");
    auto m = AdtsFrameOffsets(mono), s = AdtsFrameOffsets(stereo);
    size_t frames = std::min(m.size(), s.size()) - 1;
    ASSERT_GE(frames, 24u);
    std::vector<uint8_t> spliced;
    for (size_t f = 0; f < frames; f++) {
        bool st = f < 16;
        const auto& src = st ? stereo : mono;
        const auto& pos = st ? s : m;
        spliced.insert(spliced.end(), src.begin() + (long)pos[f], src.begin() + (long)pos[f + 1]);
    }
    Decoded d = DecodeFile(spliced, 2, 0), dm = DecodeFile(mono, 2, 0),
            ds = DecodeFile(stereo, 2, 0);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.pcm.size(), frames * 2048 * 2);
    ExpectSmoothSwitch(d, dm, ds, 16);
}

// The mono stream's core twice, as two single-channel elements with a
// payload each: a two-channel stream (real processing) like a channel pair.
// The same with its channel count changing: frames 6 to 11 carry the first
// element only (two channels to one and back, the second channel starting
// again from the first), frames 16 to 19 no payload for the second element
// (a stereo core with one SBR channel: the down-mix, processed real, in both
// channels). Every switch against the mono and the two-element stream
// decoded alone. Where the second element returns (frame 12) its core
// resumes with the overlap of its last frame before the gap, a step in the
// stream itself that every decoder passes on: its level there is not
// compared (measured: 3.9 dB above the other channel above 6 kHz in that
// frame; the largest step at every switch at most that of the streams
// alone).
TEST(SbrChannelChanges, SingleChannelElementsComeAndGoWithoutClicks) {
    auto mono = ReadFixture("he_one_mono24.aac"), dual = ReadFixture("he_dual24.aac");
    auto sw = ReadFixture("he_dual_switch24.aac");
    Decoded d = DecodeFile(sw, 2, 0), dm = DecodeFile(mono, 2, 0), dd = DecodeFile(dual, 2, 0);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.pcm.size(), dd.pcm.size());
    ASSERT_GE(d.pcm.size(), 22u * 2048 * 2);
    for (size_t at : {6, 12, 16, 20}) ExpectSmoothSwitch(d, dm, dd, at, at != 12);
    // Both output channels carry the one SBR channel while there is one.
    for (size_t i = 6 * 2048; i < 20 * 2048; i++) {
        if (i < 12 * 2048 || i >= 16 * 2048) {
            ASSERT_EQ(d.pcm[2 * i], d.pcm[2 * i + 1]) << i;
        }
    }
}

}  // namespace
