// SBR rules one at a time: probing of damaged payloads, the limiter and the
// boost, smoothing, the low-power alias reduction and sinusoid leakage, and
// the places where the decoder's rule differs from a plainer one, each with
// the valid input that tells them apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/aac/AACDec.h"
#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacSbr.h"
#include "codecs/aac/SbrFixed.h"
#include "codecs/aac/SbrInternal.h"
#include "codecs/aac/SbrTables.h"
#include "tools/sbr-writer/SbrPayloadWriter.h"

namespace {

QmfFrame QuietFrame() {
    QmfFrame q;
    for (int c = 0; c < 2; c++) {
        q.re[c].assign(40 * 64, 1.0);
        q.im[c].assign(40 * 64, 0.5);
        q.psRe[c].assign(40 * 64, c ? 0.5 : 1.0);
        q.psIm[c].assign(40 * 64, 0.25);
    }
    return q;
}

SbrPayloadList OnePayload(const BitWriter& bits, int extensionType) {
    SbrPayloadList list = {};
    list.count = 1;
    SbrPayload& p = list.entry[0];
    p.elementKind = 0;
    p.extensionType = (uint16_t)extensionType;
    // The type nibble and the payload bits, as the fill element holds them.
    BitWriter all;
    all.put((uint32_t)extensionType, 4);
    all.append(bits);
    p.bytes = (uint16_t)all.bytes.size();
    memcpy(p.data, all.bytes.data(), all.bytes.size());
    return list;
}

// Probing tells parametric stereo from the first payload even when that
// payload's CRC failed: the stream is stereo all the same.
TEST(SbrProbe, PayloadWhoseCrcFailedIsStillParsed) {
    for (int badCrc : {-1, 0}) {
        SbrWriterConfig cfg;
        cfg.random = true;
        cfg.ps = true;
        cfg.crc = true;
        cfg.badCrc = badCrc;
        cfg.headerChanges = false;
        SbrPayloadWriter writer(cfg);
        SbrPayloadList list = OnePayload(writer.frame(QuietFrame(), 0, false), 14);
        SbrDecoder* d = SbrOpen(24000, 1024, 0, 1);
        ASSERT_NE(d, nullptr);
        int channels = 1;
        EXPECT_EQ(SbrDecodeFrame(d, &list, nullptr, &channels, 1), 0);
        EXPECT_TRUE(SbrFoundPs(d)) << "bad CRC " << badCrc;
        SbrClose(d);
    }
}

// The same through the configuration front end: a mono LC frame at 24 kHz
// (silent spectrum) with that payload in a fill element; probing for
// parametric stereo makes it a stereo stream at 48 kHz.
TEST(SbrProbe, StreamWhoseFirstPayloadFailsItsCrcOpensAsStereo) {
    for (int badCrc : {-1, 0}) {
        SbrWriterConfig cfg;
        cfg.random = true;
        cfg.ps = true;
        cfg.crc = true;
        cfg.badCrc = badCrc;
        cfg.headerChanges = false;
        SbrPayloadWriter writer(cfg);
        BitWriter payload = writer.frame(QuietFrame(), 0, false);
        BitWriter f;
        f.put(0, 3);    // single channel element
        f.put(0, 4);    // instance tag
        f.put(100, 8);  // global gain
        f.put(0, 1);    // reserved
        f.put(0, 2);    // one long window
        f.put(0, 1);    // window shape
        f.put(0, 6);    // no scale factor bands: silence
        f.put(0, 1);    // no prediction
        f.put(0, 3);    // no pulse, TNS or gain control data
        f.put(6, 3);    // fill element
        size_t bytes = (4 + payload.bits) / 8;
        ASSERT_LT(bytes, 128u);
        if (bytes < 15) {
            f.put((uint32_t)bytes, 4);
        } else {
            f.put(15, 4);
            f.put((uint32_t)(bytes - 14), 8);
        }
        f.put(14, 4);
        f.append(payload);
        f.put(7, 3);                          // end
        const uint8_t asc[2] = {0x13, 0x08};  // LC, 24000 Hz, mono
        AACDecConfigSource src = {asc, 2, 0, f.bytes.data(), (int32_t)f.bytes.size()};
        AACDecConfig out = {};
        ASSERT_EQ(AACDecGetConfig(0, &src, &out, 0, 2), 0);
        EXPECT_EQ(out.sampleRate, 48000);
        EXPECT_EQ(out.channels, 2) << "bad CRC " << badCrc;
        EXPECT_EQ(out.sbrFlags, 9) << "bad CRC " << badCrc;
        AACDecFreeConfig(&out);
    }
}

double Value(SbrFlt v) {
    return std::ldexp((double)v.m, v.e);
}

SbrFlt Flt(double v) {
    int e = 0;
    double m = std::frexp(v, &e);  // [0.5, 1)
    return SbrFltNorm((int64_t)std::llround(m * (double)(1LL << 40)), e - 40);
}

// One limiter band of one subband, noise and sinusoid 0 unless given; the
// expected gain after limiting and boosting.
struct LimitCase {
    const char* what;
    int limiterGains;
    bool transient;
    double eOrig, eCurr, g, qM, sM;
    double wantG, wantQ;
};

// The limit is bs_limiter_gains times the band's energy ratio; one of 2^33
// or more becomes 1.5 * 2^32 (not monotone: just below 2^33 it stays);
// bs_limiter_gains 3 (1e20) is capped the same way; the energy sums start
// at 2^-31, so a near-silent band is limited to about its own level. The
// boost brings the band to its transmitted energy, by at most 2.5119.
const LimitCase kLimitCases[] = {
    {"gains 0: limit 0.5012, then boosted back", 0, true, 1, 1, 4, 0, 0, 1.0, 0},
    {"gains 1: no limit below the ratio", 1, true, 1, 1, 0.5, 0, 0, 1.0, 0},
    {"gains 2, limit above 2^33: capped at 1.5 * 2^32", 2, true, std::ldexp(1, 40), 1,
     std::ldexp(1, 45), 0, 0, 1.5 * std::ldexp(1, 32) * 2.5118864, 0},
    {"gains 1, limit just below 2^33 stays", 1, true, 0.9 * std::ldexp(1, 33), 1, std::ldexp(1, 34),
     0, 0, 0.9 * std::ldexp(1, 33), 0},
    {"gains 3 is capped too", 3, true, std::ldexp(1, 40), std::ldexp(1, -20), std::ldexp(1, 50), 0,
     0, 1.5 * std::ldexp(1, 32) * 2.5118864, 0},
    {"the noise level follows the limited gain", 0, true, 1, 1, 4, 0.5, 0, 1.0, 0.5 / 4},
    {"boost capped at 2.5119", 3, true, 1, 1, 0.01, 0, 0, 0.025118864, 0},
    {"the band's energy sums start at 2^-31", 1, true, std::ldexp(1, -35), 0, 10, 0, 0,
     1.0625 * 2.5118864, 0},
    {"boost counts the noise outside transients", 3, false, 1, 1, 0.25, 0.25, 0, 0.5, 0.5},
    {"boost counts a sinusoid in place of the noise", 3, false, 1, 1, 0.25, 0.25, 0.5, 1.0 / 3,
     1.0 / 3},
};

TEST(SbrLimiter, LimitsAndBoostsOneBand) {
    for (const LimitCase& c : kLimitCases) {
        SbrFlt eOrig = Flt(c.eOrig), eCurr = Flt(c.eCurr), g = Flt(c.g);
        SbrFlt qM = c.qM ? Flt(c.qM) : SbrFlt{0, 0}, sM = c.sM ? Flt(c.sM) : SbrFlt{0, 0};
        SbrLimitAndBoost(c.limiterGains, c.transient, 1, &eOrig, &eCurr, &g, &qM, &sM);
        EXPECT_NEAR(Value(g) / c.wantG, 1.0, 1e-4) << c.what;
        if (c.wantQ) {
            EXPECT_NEAR(Value(qM) / c.wantQ, 1.0, 1e-4) << c.what;
        }
    }
}

// Real mode: which subbands the alias reduction draws together. kx 10,
// eight subbands; degrees are given for absolute subbands.
struct AliasCase {
    const char* what;
    std::vector<int> degreeAt;  // absolute subbands with a nonzero degree
    std::vector<int> sineAt;    // subbands (from kx) whose band has a sinusoid
    std::vector<std::pair<int, int>> groups;
};

const AliasCase kAliasCases[] = {
    {"no aliasing, no group", {}, {}, {}},
    {"two qualify, the next without sinusoid ends one later", {11, 12}, {}, {{0, 3}}},
    {"the next with a sinusoid ends there", {11, 12}, {2}, {{0, 2}}},
    {"a single one", {11}, {}, {{0, 2}}},
    {"a fourth qualifying subband ends the group and starts none",
     {11, 12, 13, 14, 15, 16, 17},
     {},
     {{0, 3}, {4, 8}}},
    {"a sinusoid's band never qualifies", {11, 12}, {0}, {{1, 3}}},
    {"open at the end closes at the last subband", {16, 17}, {}, {{5, 8}}},
};

TEST(SbrAliasReduction, Groups) {
    for (const AliasCase& c : kAliasCases) {
        int32_t degree[64] = {0};
        bool sine[64] = {false};
        for (int k : c.degreeAt) degree[k] = 16384;
        for (int k : c.sineAt) sine[k] = true;
        int start[64], end[64];
        int n = SbrAliasGroups(degree, 10, 8, sine, start, end);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < n; i++) got.push_back({start[i], end[i]});
        EXPECT_EQ(got, c.groups) << c.what;
    }
}

// The reduction keeps each group's energy and moves gains towards the
// group's mean by the degree of aliasing.
TEST(SbrAliasReduction, KeepsTheGroupsEnergy) {
    int32_t degree[64] = {0};
    degree[11] = degree[12] = 32767;  // full aliasing: the gains become equal
    bool sine[64] = {false};
    SbrFlt eCurr[8], g[8];
    const double e[3] = {1, 4, 2}, g0[3] = {1, 0.25, 9};
    for (int k = 0; k < 8; k++) eCurr[k] = Flt(k < 3 ? e[k] : 1), g[k] = Flt(k < 3 ? g0[k] : 3);
    SbrAliasReduction(degree, 10, 8, sine, eCurr, g);
    double before = 0, after = 0;
    for (int k = 0; k < 3; k++) before += e[k] * g0[k], after += e[k] * Value(g[k]);
    EXPECT_NEAR(after / before, 1.0, 1e-3);
    EXPECT_NEAR(Value(g[0]) / Value(g[1]), 1.0, 2e-3);
    EXPECT_NEAR(Value(g[1]) / Value(g[2]), 1.0, 2e-3);
    for (int k = 3; k < 8; k++) EXPECT_EQ(Value(g[k]), 3.0) << k;  // outside the group
}

// Real mode: a sinusoid adds to its own subband at phases 0 and 2 and leaks
// into its neighbours at phases 1 and 3 (267/32768 of the difference of
// their neighbours), with the sign by the parity of the absolute subband.
struct LeakCase {
    const char* what;
    int kx, M, phase;
    std::vector<std::pair<int, int32_t>> sines;  // subband from kx, amplitude
    std::vector<std::pair<int, int32_t>> want;   // subband from kx (-1, M: outside)
};

const int32_t S = 1 << 20;
const int32_t L = (int32_t)((267LL * S) >> 15);  // 8544

const LeakCase kLeakCases[] = {
    {"phase 0 adds to its own subband", 20, 6, 0, {{2, S}}, {{2, S}, {1, 0}, {3, 0}}},
    {"phase 2 subtracts", 20, 6, 2, {{2, S}}, {{2, -S}, {1, 0}, {3, 0}}},
    {"phase 1: neighbours, odd subbands add", 20, 6, 1, {{2, S}}, {{1, -L}, {2, 0}, {3, L}}},
    {"phase 3: the opposite", 20, 6, 3, {{2, S}}, {{1, L}, {2, 0}, {3, -L}}},
    {"even kx flips the signs", 21, 6, 1, {{2, S}}, {{1, L}, {3, -L}}},
    {"into the low band below kx", 20, 6, 1, {{0, S}}, {{-1, -L}, {1, L}}},
    {"into the subband at kmax", 20, 6, 1, {{5, S}}, {{4, L}, {6, -L}}},
    {"none above kmax at the top of the range", 40, 24, 1, {{23, S}}, {{22, L}, {24, 0}}},
};

TEST(SbrSinusoidLeakage, Table) {
    for (const LeakCase& c : kLeakCases) {
        int32_t amp[64] = {0}, add[64];
        for (auto [m, a] : c.sines) amp[m] = a;
        int32_t below = 7, above = 7;
        SbrSineAddReal(c.kx, c.M, c.phase, amp, add, &below, &above);
        for (auto [m, v] : c.want) {
            int32_t got = m < 0 ? below : (m >= c.M ? above : add[m]);
            EXPECT_EQ(got, v) << c.what << ", subband " << m;
        }
    }
}

// Once more than 16 subbands of the slot carried a sinusoid, the rest of the
// slot takes no leakage.
TEST(SbrSinusoidLeakage, StopsAfterSixteenSinusoids) {
    int32_t amp[64] = {0}, add[64], below, above;
    for (int m = 0; m < 20; m++) amp[m] = (m + 1) * 1000;
    SbrSineAddReal(20, 20, 1, amp, add, &below, &above);
    for (int m = 1; m < 16; m++) EXPECT_NE(add[m], 0) << m;
    for (int m = 16; m < 20; m++) EXPECT_EQ(add[m], 0) << m;
    EXPECT_EQ(above, 0);
}

// The envelope adjuster of one complex channel on a flat high band: every
// generated value is 2^16, so a subband's output over its input is the gain
// the slot applied.
struct Adjuster {
    SbrDecoder d = {};
    std::unique_ptr<SbrChannel> c = std::make_unique<SbrChannel>();
    SbrFrameData f = {};
    static constexpr int32_t kIn = 1 << 16;

    explicit Adjuster(int smoothingMode, int xoverBand = 0) {
        d.coreRate = 24000;
        d.header = SbrHeader{1, 5, 9, xoverBand, 2, 1, 2, 2, 2, 1, smoothingMode};
        SbrBandHeader b{48000, 5, 9, xoverBand, 2, 1, 2};
        EXPECT_EQ(SbrDeriveTables(&b, &d.tables), 0);
        EXPECT_EQ(SbrBuildPatches(&d), 0);
        d.kx = d.tables.kx;
        d.kmax = d.tables.kmax;
        c->firstFrame = 1;
        c->prev.endBorder = 16;
    }
    // Envelopes by their borders and gains; returns the gain of each QMF
    // slot in the middle subband.
    std::vector<double> frame(const std::vector<int>& borders, const std::vector<double>& gains) {
        f.nEnv = (int)gains.size();
        for (int l = 0; l <= f.nEnv; l++) f.tE[l] = borders[(size_t)l];
        for (int l = 0; l < f.nEnv; l++) {
            f.r[l] = 1;
            // The estimated energy of a value of 2^16 is 2^24.
            for (int b = 0; b < d.tables.nHigh; b++)
                f.eOrig[l][b] = Flt(std::ldexp(gains[(size_t)l] * gains[(size_t)l], 24));
        }
        f.lA = -1;
        f.nQ = 1;
        f.tQ[0] = f.tE[0];
        f.tQ[1] = f.tE[f.nEnv];
        for (int q = 0; q < 5; q++) f.qOrig[0][q] = Flt(std::ldexp(1, -60));
        for (int r = 0; r < 40; r++)
            for (int k = 0; k < 128; k++) c->y[r][k] = k >= 2 * d.kx && !(k & 1) ? kIn : 0;
        SbrAdjustEnvelope(&d, c.get(), &f, false);
        int m = (d.kx + d.kmax) / 2;
        std::vector<double> out;
        for (int l = 2 * f.tE[0]; l < 2 * f.tE[f.nEnv]; l++)
            out.push_back((double)c->y[l + 2][2 * m] / kIn);
        return out;
    }
};

// bs_smoothing_mode 1: the new gain applies from the envelope's first slot;
// 0: the first four slots move towards it.
TEST(SbrSmoothing, ModeOneDoesNotSmooth) {
    for (int mode : {0, 1}) {
        Adjuster a(mode);
        auto first = a.frame({0, 16}, {1});
        EXPECT_NEAR(first[0], 1.0, 1e-3);  // the first frame starts from its own gains
        auto g = a.frame({0, 16}, {4});
        if (mode == 1) {
            for (int l = 0; l < 32; l++) EXPECT_NEAR(g[(size_t)l], 4.0, 4e-3) << l;
        } else {
            EXPECT_NEAR(g[0], 2.0, 4e-3);  // 1/3 of the new gain, 2/3 of the old
            EXPECT_LT(g[1], g[2]);
            EXPECT_LT(g[3], 4.0 - 0.05);
            for (int l = 4; l < 32; l++) EXPECT_NEAR(g[(size_t)l], 4.0, 4e-3) << l;
        }
    }
}

// The smoothed gain of a slot is the standard's window over the last five
// gains. After an envelope of one time slot (two QMF slots, which a
// variable grid allows: borders 0, 8, 9, 17, that is lead border 0, trail
// border 17 and a relative border of 8 from each) the window still reaches
// the envelope before it; a recursion that remembers only the last
// envelope's gain gives 5.667 where the window gives 5.226.
TEST(SbrSmoothing, WindowOverTheLastFiveGains) {
    const double h[5] = {1.0 / 3, 0.30150283239582, 0.21816949906249, 0.11516383427084,
                         0.03183050093751};
    Adjuster a(0);
    a.frame({0, 16}, {1});
    auto g = a.frame({0, 8, 9, 17}, {1, 4, 9});
    ASSERT_EQ(g.size(), 34u);
    // Raw gains per QMF slot, this frame's after four of the last frame's.
    std::vector<double> raw = {1, 1, 1, 1};
    for (int l = 0; l < 34; l++) raw.push_back(l < 16 ? 1 : (l < 18 ? 4 : 9));
    for (int l = 16; l < 22; l++) {
        double want = 0;
        for (int j = 0; j < 5; j++) want += h[j] * raw[(size_t)(l + 4 - j)];
        EXPECT_NEAR(g[(size_t)l] / want, 1.0, 3e-3) << "slot " << l;
    }
    // The one-value recursion that matches the window after a single step.
    const double c[4] = {21845 / 32768.0, 17949 / 32768.0, 13191 / 32768.0, 7096 / 32768.0};
    double hist = 4;  // the short envelope's gain
    double recursive = c[0] * hist + (1 - c[0]) * 9;
    EXPECT_NEAR(recursive, 5.667, 1e-3);
    EXPECT_NEAR(g[18], 5.226, 0.02);
    EXPECT_GT(std::fabs(g[18] - recursive), 0.4);
}

// A sinusoid that was present in the last frame is present from the first
// envelope; a new one from the transient envelope. The memory is counted
// from the highest band, so a new crossover band (which moves only the
// lowest band) keeps the highest band's sinusoid going.
TEST(SbrSinusoids, MemoryCountsFromTheHighestBand) {
    Adjuster wide(1, 0), narrow(1, 1);
    const SbrFreqTables &t0 = wide.d.tables, &t1 = narrow.d.tables;
    ASSERT_EQ(t1.nHigh, t0.nHigh - 1);
    SbrPrevFrame prev = {};
    SbrFrameData f = {};
    f.lA = 2;
    int start[64];
    f.addHarmonic[t0.nHigh - 1] = 1;
    SbrSinusoidStarts(t0, &f, &prev, start);
    int top0 = ((t0.fHigh[t0.nHigh - 1] + t0.fHigh[t0.nHigh]) >> 1) - t0.kx;
    EXPECT_EQ(start[top0], 2);  // new: from the transient envelope
    memset(f.addHarmonic, 0, sizeof(f.addHarmonic));
    f.addHarmonic[t1.nHigh - 1] = 1;  // the same band under the new crossover
    f.addHarmonic[t1.nHigh - 2] = 1;  // and a new one below it
    SbrSinusoidStarts(t1, &f, &prev, start);
    int top1 = ((t1.fHigh[t1.nHigh - 1] + t1.fHigh[t1.nHigh]) >> 1) - t1.kx;
    int next1 = ((t1.fHigh[t1.nHigh - 2] + t1.fHigh[t1.nHigh - 1]) >> 1) - t1.kx;
    EXPECT_EQ(start[top1], 0);
    EXPECT_EQ(start[next1], 2);
    for (int m = 0; m < 64; m++)
        if (m != top1 && m != next1) {
            EXPECT_EQ(start[m], 5) << m;
        }
}

// Patch construction by a plainer procedure (a goal band per rate, the
// closest master band in a direction, at most 64 rounds), which the
// decoder's loop (the standard's) replaces. 0, or the error.
struct PlainPatches {
    int n = 0;
    int srcStart[7], bands[7];
};

int ClosestEntry(int goal, const uint8_t* table, int n, bool up) {
    if (goal <= table[0]) return table[0];
    if (goal >= table[n]) return table[n];
    if (up) {
        for (int i = 1; i <= n; i++)
            if (table[i] >= goal) return table[i];
        return table[n];
    }
    for (int i = n - 1; i >= 0; i--)
        if (table[i] <= goal) return table[i];
    return table[0];
}

int BuildPlainPatches(const SbrFreqTables& t, int outputRate, PlainPatches* p) {
    int k0 = t.fMaster[0], kx = t.kx, usb = t.kmax;
    if (k0 < 5) return 1;
    int goal = (2048000 + outputRate / 2) / outputRate;
    int desired = ClosestEntry(goal, t.fMaster, t.nMaster, true);
    if (std::abs(desired - usb) < 4) desired = usb;
    int sourceStart = kx - k0 + 1, targetStop = kx;
    p->n = 0;
    for (int rounds = 0; targetStop < usb; rounds++) {
        if (rounds == 64) return 1;
        int numBands = desired - targetStop;
        if (numBands >= k0 - sourceStart) {
            int distance = (targetStop - sourceStart) & ~1;
            numBands = ClosestEntry(k0 + distance, t.fMaster, t.nMaster, false) - targetStop;
        }
        int distance = numBands + targetStop - k0;
        distance += distance & 1;
        if (numBands > 0) {
            if (p->n == 6) return -1;
            p->srcStart[p->n] = targetStop - distance;
            p->bands[p->n] = numBands;
            targetStop += numBands;
            p->n++;
        }
        sourceStart = 1;
        if (std::abs(desired - targetStop) < 3) desired = usb;
    }
    if (p->n > 1 && p->bands[p->n - 1] <= 2) p->n--;
    return 0;
}

// Every header at every rate: the decoder builds patches wherever the tables
// derive, covering kx .. kmax (less a dropped last patch of one or two
// bands) from sources inside the low band. The plainer
// procedure refuses 1,190 valid headers at 88.2 and 96 kHz and builds other
// patches for 1,133 more.
TEST(SbrPatches, EveryHeaderAtEveryRateHasPatches) {
    const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000};
    int built = 0, refused = 0, refusedByBoth = 0, plainRefused = 0, plainRefusedHigh = 0,
        differ = 0, differAt[3] = {0, 0, 0};
    for (int rate : rates)
        for (int start = 0; start < 16; start++)
            for (int stop = 0; stop < 16; stop++)
                for (int xover = 0; xover < 8; xover++)
                    for (int scale = 0; scale < 4; scale++)
                        for (int alter = 0; alter < 2; alter++) {
                            SbrDecoder d = {};
                            d.coreRate = rate / 2;
                            d.header.limiterBands = 0;
                            SbrBandHeader b{rate, start, stop, xover, scale, alter, 2};
                            if (SbrDeriveTables(&b, &d.tables) != 0) continue;
                            const SbrFreqTables& t = d.tables;
                            PlainPatches plain;
                            int plainResult = BuildPlainPatches(t, rate, &plain);
                            if (SbrBuildPatches(&d) != 0) {
                                refused++;
                                refusedByBoth += plainResult != 0;
                                continue;
                            }
                            built++;
                            const SbrPatches& p = d.patches;
                            int next = t.kx;
                            for (int i = 0; i < p.num; i++) {
                                ASSERT_EQ(p.tgtStart[i], next);
                                ASSERT_GE(p.srcStart[i], 1);
                                ASSERT_LE(p.srcStart[i] + p.bands[i], t.kx);
                                ASSERT_EQ((p.tgtStart[i] - p.srcStart[i]) % 2, 0);
                                next += p.bands[i];
                            }
                            // A last patch of one or two bands is dropped.
                            ASSERT_LE(next, t.kmax);
                            ASSERT_LE(t.kmax - next, 2);
                            if (plainResult != 0) {
                                plainRefused++;
                                plainRefusedHigh += rate >= 88200;
                                continue;
                            }
                            bool same = plain.n == p.num;
                            for (int i = 0; same && i < p.num; i++)
                                same = plain.srcStart[i] == p.srcStart[i] &&
                                       plain.bands[i] == p.bands[i];
                            differ += !same;
                            if (!same) differAt[rate == 96000 ? 0 : rate == 88200 ? 1 : 2]++;
                        }
    // Measured: 81,397 headers with patches, 121 that neither can serve
    // (sources below band 1, or a seventh patch).
    EXPECT_EQ(built, 81397);
    EXPECT_EQ(refused, 121);
    EXPECT_EQ(refusedByBoth, refused);
    // The plainer procedure: 1,190 valid headers refused, all at 88.2 and
    // 96 kHz, and other patches for 1,133 more (554 of them at 88.2 and 96
    // kHz), e.g. 96 kHz, start 1, stop 5, linear: after four patches of
    // four bands it drops the last two bands where the loop patches them.
    EXPECT_EQ(plainRefused, 1190);
    EXPECT_EQ(plainRefusedHigh, plainRefused);
    EXPECT_EQ(differ, 1133);
    EXPECT_EQ(differAt[0] + differAt[1], 554);
}

// The code of value v in one of the decoder's trees.
bool PutCode(BitWriter* w, const uint16_t* tree, int v, int node = 0, uint32_t code = 0,
             int len = 0) {
    for (int bit = 0; bit < 2; bit++) {
        int child = bit ? (tree[node] & 0xFF) : (tree[node] >> 8);
        uint32_t c = (code << 1) | (uint32_t)bit;
        if (child & 0x80) {
            if ((child & 0x7F) - 64 == v) {
                w->put(c, len + 1);
                return true;
            }
        } else if (PutCode(w, tree, v, child, c, len + 1)) {
            return true;
        }
    }
    return false;
}

// The default header's tables at 48 kHz output, for parsing and delta
// decoding without a stream.
struct Tables {
    SbrDecoder* d = SbrOpen(24000, 1024, 0, 1);
    Tables() {
        SbrBandHeader b{48000, 5, 9, 0, 2, 1, 2};
        EXPECT_EQ(SbrDeriveTables(&b, &d->tables), 0);
    }
    ~Tables() { SbrClose(d); }
    // One channel's element data after the grid: one envelope at high
    // resolution coded in frequency (1.5 dB steps), one noise floor.
    void channelData(BitWriter* w, int first) const {
        w->put((uint32_t)first, 7);
        for (int k = 1; k < d->tables.nHigh; k++) PutCode(w, kSbrTreeEnv15Freq, 0);
    }
    void noise(BitWriter* w) const {
        w->put(10, 5);
        for (int k = 1; k < d->tables.nQ; k++) PutCode(w, kSbrTreeEnv30Freq, 0);
    }
    void grid(BitWriter* w) const {
        w->put(0, 2);  // FIXFIX
        w->put(0, 2);  // one envelope
        w->put(1, 1);  // high resolution
    }
};

size_t ParsedBits(const BitWriter& w, SbrDecoder* d, bool pair) {
    AacBitReader br;
    EXPECT_EQ(AacBitReaderInit(&br, w.bytes.data(), w.bytes.size()), 0);
    SbrFrameData f0 = {}, f1 = {};
    d->psParsedThisElement = 0;
    int r = pair ? SbrParseChannelPair(d, &f0, &f1, &br) : SbrParseSingleChannel(d, &f0, &br);
    EXPECT_EQ(r, 1);
    return AacBitPosition(&br);
}

// Parametric stereo data belongs to a single channel element: there it is
// parsed and makes the stream stereo; in a channel pair element its bits
// stay unread, so the payload fails its length check and is not used.
TEST(SbrExtension, ParametricStereoOnlyInASingleChannelElement) {
    Tables t;
    SbrDecoder* d = t.d;
    // A channel pair, uncoupled, with an 8-bit extension of id 2.
    BitWriter cpe;
    cpe.put(0, 1);  // no reserved bits
    cpe.put(0, 1);  // not coupled
    t.grid(&cpe);
    t.grid(&cpe);
    cpe.put(0, 4);  // frequency deltas for both
    cpe.put(0, 2 * 2 * d->tables.nQ);
    t.channelData(&cpe, 40);
    t.channelData(&cpe, 40);
    t.noise(&cpe);
    t.noise(&cpe);
    cpe.put(0, 2);  // no sinusoids
    cpe.put(1, 1);
    cpe.put(1, 4);  // one byte
    cpe.put(2, 2);  // parametric stereo
    cpe.put(0, 6);
    d->channelMode = 2;
    EXPECT_EQ(ParsedBits(cpe, d, true), cpe.bits - 6);
    EXPECT_EQ(d->channelMode, 2);

    // A single channel element with the same extension holding a short
    // parametric stereo element (no header, fixed grid, one envelope).
    BitWriter sce;
    sce.put(0, 1);
    t.grid(&sce);
    sce.put(0, 2);
    sce.put(0, 2 * d->tables.nQ);
    t.channelData(&sce, 40);
    t.noise(&sce);
    sce.put(0, 1);
    sce.put(1, 1);
    sce.put(1, 4);
    sce.put(2, 2);
    sce.put(0, 1);  // no header
    sce.put(0, 1);  // frame class 0
    sce.put(1, 2);  // one envelope
    sce.put(0, 2);  // the rest of the byte
    d->channelMode = 1;
    EXPECT_EQ(ParsedBits(sce, d, false), sce.bits);
    EXPECT_EQ(d->channelMode, 3);
    EXPECT_TRUE(SbrFoundPs(d));
}

// A coupled pair's element data, delta decoded: f0 the level, f1 the balance
// channel, one envelope at high resolution and one noise floor each.
struct Coupled {
    Tables t;
    SbrFrameData f0 = {}, f1 = {};
    SbrPrevFrame p0 = {}, p1 = {};
    Coupled(int ampRes, int end) {
        for (SbrFrameData* f : {&f0, &f1}) {
            f->nEnv = 1;
            f->tE[1] = 16;
            f->r[0] = 1;
            f->lA = -1;
            f->nQ = 1;
            f->tQ[1] = 16;
            f->ampRes = ampRes;
            f->noise[0][0] = 10;
        }
        f0.coupling = 1;
        f1.coupling = 2;
        for (SbrPrevFrame* p : {&p0, &p1}) {
            p->endBorder = end;
            p->ampRes = ampRes;
            for (int k = 0; k < 48; k++) p->env[k] = 30;
        }
    }
    // Frequency coded: the first value, the rest equal.
    void freq(SbrFrameData* f, int v) {
        f->dfEnv[0] = 0;
        f->env[0][0] = v;
        for (int k = 1; k < t.d->tables.nHigh; k++) f->env[0][k] = 0;
    }
    void run() {
        t.d->errorFlag = 0;
        t.d->prevErrorFlag = 0;
        SbrDequantise(t.d, &f0, &p0, &f1, &p1);
    }
};

// Balance values are read doubled; their range check is the energies' one
// (35 at 3 dB resolution): a coupled pair's balance of 40 is refused.
TEST(SbrEnvelopeRange, BalanceValuesShareTheEnergiesLimit) {
    for (int balance : {24, 34, 36, 40}) {
        Coupled c(1, 16);
        c.freq(&c.f0, 30);
        c.freq(&c.f1, balance);
        c.run();
        EXPECT_EQ(c.t.d->errorFlag, balance > 35 ? 1 : 0) << balance;
    }
}

// The last frame's envelope is brought into the form this frame codes
// against (energies or balance values) only where the first envelope is
// stretched back to the last frame's end; otherwise a time-delta coded
// balance envelope adds to the last values as they are.
TEST(SbrEnvelopeCoupling, LastFrameConvertedOnlyWhenStretched) {
    Coupled c(1, 16);
    c.freq(&c.f0, 30);
    c.f1.dfEnv[0] = 1;
    for (int k = 0; k < c.t.d->tables.nHigh; k++) c.f1.env[0][k] = 2;
    c.run();
    EXPECT_EQ(c.t.d->errorFlag, 0);
    EXPECT_EQ(c.p1.env[0], 32);
    EXPECT_EQ(c.p1.coupling, 0);
}

// Where the balance channel's last values are brought to the centre, the
// centre is that of its resolution: 24 at 1.5 dB steps (12 would pan it by
// 18 dB). A stretched first envelope whose values are out of range is
// concealed from the centre and stays next to it.
TEST(SbrEnvelopeCoupling, BalanceCentreOfTheResolution) {
    for (int ampRes : {0, 1}) {
        Coupled c(ampRes, 18);  // the last frame ended 2 time slots into this one
        c.freq(&c.f0, 30);
        c.freq(&c.f1, 80);  // above the limit: concealed
        c.run();
        EXPECT_EQ(c.t.d->errorFlag, 1);
        int centre = ampRes ? 12 : 24, step = ampRes ? 1 : 2;
        EXPECT_EQ(c.p1.coupling, 2);
        EXPECT_EQ(c.p1.env[0], centre + step) << ampRes;
    }
}

// The packed 16-bit mantissa/exponent arithmetic as the reference of the
// decoder's 30-bit values: a coupled pair's energies (the level split by
// the balance) and the square roots of gains agree within the packed
// values' resolution.
double Packed(int16_t m, int16_t e) {
    return m / 32768.0 * std::ldexp(1.0, e);
}

// 2^(k / a) as a packed pair, a = 1 or 2.
void Pow2Packed(int k, int ampRes, int16_t* m, int16_t* e) {
    if (ampRes || !(k & 1)) {
        *m = 0x4000;
        *e = (int16_t)((ampRes ? k : k / 2) + 1);
    } else {
        *m = 0x5A82;  // 1/sqrt 2
        *e = (int16_t)((k + 1) / 2);
    }
}

// A first envelope that must start where the last frame ended is stretched
// or shortened to it and keeps the energy it had over its coded length: per
// time slot it moves by the length ratio, in its own steps (3 or 1.5 dB).
// Both channels of an uncoupled pair, two envelopes each.
TEST(SbrEnvelopeStretch, FirstEnvelopeKeepsItsEnergy) {
    struct {
        int end;     // the last frame's end border
        int first;   // the first envelope's coded start
        int steps3;  // the change in 3 dB steps (1.5 dB steps: twice it)
    } cases[] = {
        {19, 0, 2},   // four time slots become one: 6 dB more a slot
        {16, 2, -1},  // two become four: 3 dB less
        {17, 0, 0},   // four become three: less than a step
    };
    for (auto& cs : cases)
        for (int ampRes : {0, 1}) {
            Coupled c(ampRes, cs.end);
            for (SbrFrameData* f : {&c.f0, &c.f1}) {
                f->coupling = 0;
                f->nEnv = 2;
                f->tE[0] = f->tQ[0] = cs.first;
                f->tE[1] = 4;
                f->tE[2] = 16;
                f->r[1] = 1;
                c.freq(f, 20);
                f->dfEnv[1] = 0;
                f->env[1][0] = 20;
            }
            c.run();
            int want = 20 + (ampRes ? cs.steps3 : 2 * cs.steps3);
            for (SbrFrameData* f : {&c.f0, &c.f1}) {
                EXPECT_EQ(f->tE[0], cs.end - 16);
                for (int k = 0; k < c.t.d->tables.nHigh; k++) {
                    ASSERT_EQ(f->env[0][k], want) << cs.end << " amp " << ampRes << " band " << k;
                    ASSERT_EQ(f->env[1][k], 20);
                }
            }
            EXPECT_EQ(c.t.d->errorFlag, 0);
        }
}

// Channel 1 of a pair cannot be decoded (a time-coded first envelope that
// does not meet the last frame's end): channel 0, decoded already, is
// concealed again so both channels fade alike, each one step from its last
// envelope (channel 0's the one it has just decoded); its noise floor stays
// as decoded.
TEST(SbrEnvelopeConceal, ChannelZeroConcealedAgainWhenChannelOneFails) {
    for (int ampRes : {0, 1}) {
        Coupled c(ampRes, 16);
        c.f0.coupling = c.f1.coupling = 0;
        c.freq(&c.f0, 20);
        c.f0.noise[0][0] = 7;
        c.f1.dfEnv[0] = 1;
        c.f1.tE[0] = c.f1.tQ[0] = 2;  // the last frame ended at 0
        c.run();
        EXPECT_EQ(c.t.d->errorFlag, 1);
        int s = ampRes ? 1 : 2;
        ASSERT_EQ(c.f0.nEnv, 1);
        ASSERT_EQ(c.f1.nEnv, 1);
        for (int k = 0; k < c.t.d->tables.nHigh; k++) {
            EXPECT_EQ(c.f0.env[0][k], 20 - s) << "amp " << ampRes << " band " << k;
            EXPECT_EQ(c.p0.env[k], 20 - s) << "amp " << ampRes << " band " << k;
            EXPECT_EQ(c.f1.env[0][k], 30 - s) << "amp " << ampRes << " band " << k;
        }
        for (int k = 0; k < c.t.d->tables.nQ; k++) EXPECT_EQ(c.f0.noise[0][k], 7) << k;
    }
}

TEST(SbrPackedReference, CoupledEnergiesAndRoots) {
    for (int ampRes : {0, 1}) {
        int pan = ampRes ? 12 : 24;
        for (int level : {0, 7, ampRes ? 35 : 70})
            for (int bal = 0; bal <= 2 * pan; bal += ampRes ? 2 : 4) {
                Coupled c(ampRes, 16);
                c.freq(&c.f0, level);
                c.freq(&c.f1, bal);
                c.run();
                ASSERT_EQ(c.t.d->errorFlag, 0);
                int16_t lm, le;
                Pow2Packed(level + (ampRes ? 7 : 14), ampRes, &lm, &le);
                for (int side = 0; side < 2; side++) {
                    int16_t xm, xe, qm, qe;
                    Pow2Packed(side ? bal - pan : pan - bal, ampRes, &xm, &xe);
                    uint32_t s = SbrMantExpAdd(xm, xe, 0x4000, 1);
                    SbrMantExpDiv(lm, le, (int16_t)(s & 0xFFFF), (int16_t)(s >> 16), &qm, &qe);
                    SbrFlt got = (side ? c.f1 : c.f0).eOrig[0][0];
                    EXPECT_NEAR(Value(got) / Packed(qm, qe), 1.0, 5e-3)
                        << ampRes << " " << level << " " << bal << " " << side;
                }
            }
    }
    for (int e = -20; e <= 20; e++)
        for (int m = 0x4000; m < 0x8000; m += 0x3FF) {
            int16_t rm = (int16_t)m, re = (int16_t)e;
            SbrMantExpSqrt(&rm, &re);
            SbrFlt root = SbrFltSqrt(Flt(Packed((int16_t)m, (int16_t)e)));
            EXPECT_NEAR(Value(root) / Packed(rm, re), 1.0, 4e-3) << m << " " << e;
        }
}

// The SBR header of the tables above (start 5, stop 9, scale 2, alter 1,
// noise bands 2) with the given limiter settings.
void PutHeader(BitWriter* w, int limiterBands, int limiterGains) {
    w->put(1, 1);  // bs_amp_res
    w->put(5, 4);  // start
    w->put(9, 4);  // stop
    w->put(0, 3);  // crossover band
    w->put(0, 2);  // reserved
    w->put(0, 1);  // no extra 1: scale 2, alter 1, noise bands 2
    w->put(1, 1);  // extra 2
    w->put((uint32_t)limiterBands, 2);
    w->put((uint32_t)limiterGains, 2);
    w->put(1, 1);  // interpolation
    w->put(1, 1);  // smoothing
}

// A header that changes only bs_limiter_bands builds the tables again: the
// limiter bands in force after each frame are those of its header (one
// band, then two, then three per octave, then one again), whatever the
// header before. The limiter gains and the smoothing need no new tables.
TEST(SbrHeader, LimiterBandsChangeBuildsNewTables) {
    Tables t;
    // The limiter tables each setting gives for this header and its patches.
    SbrFreqTables want[4];
    int numPatches = 0;
    {
        SbrDecoder* p = SbrOpen(24000, 1024, 0, 0);
        ASSERT_NE(p, nullptr);
        p->tables = t.d->tables;
        ASSERT_EQ(SbrBuildPatches(p), 0);
        numPatches = p->patches.num;
        for (int lb = 0; lb < 4; lb++) {
            p->header.limiterBands = lb;
            ASSERT_EQ(SbrBuildPatches(p), 0);
            want[lb] = p->tables;
        }
        SbrClose(p);
    }
    ASSERT_GT(numPatches, 1);
    ASSERT_NE(want[1].nLim, want[3].nLim);
    SbrDecoder* d = SbrOpen(24000, 1024, 0, 0);
    ASSERT_NE(d, nullptr);
    std::vector<int16_t> pcm(2 * kAacChannelStride, 0);
    for (int lb : {1, 2, 3, 1}) {
        BitWriter w;
        w.put(1, 1);  // a header
        PutHeader(&w, lb, 2);
        w.put(0, 1);  // single channel element: no reserved bits
        t.grid(&w);
        w.put(0, 2);  // frequency deltas
        w.put(0, 2 * t.d->tables.nQ);
        t.channelData(&w, 40);
        t.noise(&w);
        w.put(0, 2);  // no sinusoids, no extension
        SbrPayloadList list = OnePayload(w, 13);
        int channels = 1;
        ASSERT_EQ(SbrDecodeFrame(d, &list, pcm.data() + kAacHistory, &channels, 0), 0);
        ASSERT_EQ(d->state, 2) << lb;
        EXPECT_EQ(SbrFrameDamaged(d), 0) << lb;
        ASSERT_EQ(d->tables.nLim, want[lb].nLim) << lb;
        for (int k = 0; k <= d->tables.nLim; k++)
            EXPECT_EQ(d->tables.fLim[k], want[lb].fLim[k]) << lb << " band " << k;
    }
    SbrClose(d);

    // The parser's answer: new tables for the limiter bands, not for the
    // limiter gains.
    SbrDecoder* h = t.d;
    auto parse = [&](int limiterBands, int limiterGains) {
        BitWriter w;
        PutHeader(&w, limiterBands, limiterGains);
        AacBitReader br;
        EXPECT_EQ(AacBitReaderInit(&br, w.bytes.data(), w.bytes.size()), 0);
        return SbrParseHeader(h, &br, 0);
    };
    EXPECT_EQ(parse(2, 2), 1);  // no tables yet
    h->state = 2;
    EXPECT_EQ(parse(2, 2), 0);
    EXPECT_EQ(parse(2, 3), 0);
    EXPECT_EQ(parse(3, 3), 1);
    EXPECT_EQ(parse(3, 3), 0);
}

// A channel pair after mono SBR: channel 1 starts from channel 0's record
// in channel 0's form (energies), not marked as a balance channel. A pair
// frame that must be concealed then fades both channels alike from the
// mono envelope; a balance mark would move channel 1 towards the balance
// centre instead (up from a quiet band, and held there frame after frame).
TEST(SbrPairAfterMono, ChannelOneTakesChannelZerosRecordAsEnergies) {
    Tables t;
    SbrDecoder* d = SbrOpen(24000, 1024, 0, 0);
    ASSERT_NE(d, nullptr);
    std::vector<int16_t> pcm(2 * kAacChannelStride, 0);
    const int quiet = 10;  // below the balance centre (24 at 1.5 dB steps)
    for (int frame = 0; frame < 2; frame++) {
        BitWriter w;
        w.put(1, 1);  // a header
        PutHeader(&w, 2, 2);
        w.put(0, 1);  // single channel element: no reserved bits
        t.grid(&w);   // one envelope: 1.5 dB steps
        w.put(0, 2);  // frequency deltas
        w.put(0, 2 * t.d->tables.nQ);
        t.channelData(&w, quiet);
        t.noise(&w);
        w.put(0, 2);
        SbrPayloadList list = OnePayload(w, 13);
        int channels = 1;
        ASSERT_EQ(SbrDecodeFrame(d, &list, pcm.data() + kAacHistory, &channels, 0), 0);
        ASSERT_EQ(d->state, 2);
        ASSERT_EQ(SbrFrameDamaged(d), 0);
    }
    ASSERT_EQ(d->ch[0]->prev.env[0], quiet);
    // A pair whose payload fails its CRC: concealed.
    BitWriter bad;
    bad.put(0x3FF, 10);  // a CRC that does not match
    bad.put(0, 30);
    SbrPayloadList list = OnePayload(bad, 14);
    list.entry[0].elementKind = 1;
    int channels = 2;
    for (int frame = 0; frame < 3; frame++) {
        ASSERT_EQ(SbrDecodeFrame(d, &list, pcm.data() + kAacHistory, &channels, 0), 0);
        EXPECT_EQ(SbrFrameDamaged(d), 1);
        int want = quiet - 2 * (frame + 1);
        for (int k = 0; k < d->tables.nHigh; k++) {
            ASSERT_EQ(d->frame[0].env[0][k], want) << "frame " << frame << " band " << k;
            ASSERT_EQ(d->frame[1].env[0][k], want) << "frame " << frame << " band " << k;
        }
        EXPECT_EQ(d->ch[1]->prev.coupling, 0);
    }
    SbrClose(d);
}

}  // namespace
