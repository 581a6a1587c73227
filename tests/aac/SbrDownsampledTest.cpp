// Down-sampled SBR: output at the core rate through the 32-band synthesis,
// with the SBR band and parametric stereo in it; and an AudioSpecificConfig
// that signals SBR at the core rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codecs/aac/SbrQmf.h"
#include "tests/aac/AacTestSupport.h"

using namespace aactest;

namespace {

// Analysis then the 32-band synthesis gives the input back at the same rate,
// 289 samples later.
TEST(SbrQmf, AnalysisThenDownsampledSynthesisReconstructs) {
    SbrQmfAnalysis a;
    SbrQmfSynthesis s;
    SbrQmfAnalysisReset(&a);
    SbrQmfSynthesisReset(&s);
    const int frames = 8, n = 1024 * frames;
    std::vector<int16_t> in = QmfTestSignal(n), out(n);
    std::vector<int32_t> x(32 * 64);
    for (int f = 0; f < frames; f++) {
        SbrQmfAnalyse(&a, &in[f * 1024], x.data(), 64, 32);
        for (int l = 0; l < 32; l++) {
            int32_t slot[128] = {0};
            std::copy(&x[l * 64], &x[l * 64] + 64, slot);
            SbrQmfSynthesiseSlot32(&s, slot, &out[f * 1024 + 32 * l]);
        }
    }
    double best = -100;
    int bestLag = 0;
    for (int lag = 250; lag < 330; lag++) {
        double snr = QmfRoundTripSnr(in, out, 1, lag);
        if (snr > best) best = snr, bestLag = lag;
    }
    EXPECT_EQ(bestLag, 289);
    EXPECT_GT(best, 55.0);
}

// A channel pair's side signal (L - R) as a one-channel sequence.
std::vector<int16_t> Side(const std::vector<int16_t>& v) {
    std::vector<int16_t> s(v.size() / 2);
    for (size_t i = 0; i < s.size(); i++) s[i] = (int16_t)((v[2 * i] - v[2 * i + 1]) / 2);
    return s;
}

struct DsCase {
    const char* name;
    bool ps;
};

class SbrDownsampled : public ::testing::TestWithParam<DsCase> {};

// Cores at 32 kHz whose SBR runs at 64 kHz play at the core rate, with the
// reference decoder's core band (it plays them at 64 kHz) and parametric
// stereo's side signal there, block by block. Their SBR band is not compared:
// with this header (start band 14, stop band 28 at 64 kHz) the reference
// decoder leaves subbands 24 and 25 (12-13 kHz) empty and 19, 20 and 23 some
// 6-8 dB low, while the source the payloads were made from has its noise
// floor there and our output follows it within 1 dB (the last patch, of two
// subbands, is dropped as the patch rules say, so 13-14 kHz stays empty in
// both); the same source and core with stop bands 0, 2, 6 and 9 decode alike
// in both decoders. The down-sampled output itself is checked against the
// full-rate decode below.
TEST_P(SbrDownsampled, PlaysAtTheCoreRate) {
    const DsCase& c = GetParam();
    FixtureDecode f = DecodeFixture(c.name);
    ASSERT_TRUE(f.read);
    const Decoded& d = f.d;
    const std::vector<int16_t>& ref = f.ref;
    ASSERT_EQ(d.errors, 0);
    EXPECT_EQ(f.rate, 32000);
    ASSERT_EQ(d.pcm.size(), ref.size() / 2);
    auto side = Side(d.pcm), refSide = Side(ref);
    size_t blocks = d.pcm.size() / 2 / 2048;
    for (size_t b = 1; b + 1 < blocks; b++) {
        for (int ch = 0; ch < 2; ch++) {
            double core = BandLevelDb(d.pcm, 2, ch, b * 2048, 2048, 32000, 200, 6500);
            double coreRef = BandLevelDb(ref, 2, ch, b * 4096, 4096, 64000, 200, 6500);
            EXPECT_NEAR(core, coreRef, 1.0) << c.name << " block " << b << " channel " << ch;
        }
        if (c.ps) {
            double s = BandLevelDb(side, 1, 0, b * 2048, 2048, 32000, 200, 6500);
            double sRef = BandLevelDb(refSide, 1, 0, b * 4096, 4096, 64000, 200, 6500);
            EXPECT_NEAR(s, sRef, 2.0) << c.name << " block " << b << " side";
        }
    }
}

const DsCase kDsCases[] = {{"hed_mono32", false}, {"hed_stereo32", false}, {"hed_ps32", true}};

INSTANTIATE_TEST_SUITE_P(Fixtures, SbrDownsampled, ::testing::ValuesIn(kDsCases),
                         [](const ::testing::TestParamInfo<DsCase>& i) {
                             return std::string(i.param.name);
                         });

// Raw frames of an ADTS stream with an AudioSpecificConfig that signals SBR
// explicitly: object type 5, the core's rate index and mono, the extension
// rate index, then LC.
Decoded DecodeRawWithSbrRate(const std::vector<uint8_t>& adts, int coreIndex, int extIndex,
                             AACDecConfig* cfg) {
    std::vector<uint8_t> raw;
    for (auto& f : SplitAdts(adts, nullptr)) raw.insert(raw.end(), f.begin(), f.end());
    uint32_t bits = (5u << 20) | ((uint32_t)coreIndex << 16) | (1u << 12) |
                    ((uint32_t)extIndex << 8) | (2u << 3);  // 25 bits, then 7 zero bits
    const uint8_t asc[4] = {(uint8_t)(bits >> 17), (uint8_t)(bits >> 9), (uint8_t)(bits >> 1),
                            (uint8_t)(bits << 7)};
    AACDecConfigSource src = {asc, 4, 0, nullptr, 0};
    Decoded d;
    if (AACDecGetConfig(0, &src, cfg, 0, 0) != 0) {
        d.errors = -1;
        return d;
    }
    AACDecOutputFormat fmt = {2, 0};
    AACDecHandle* h = AACDecOpen(cfg, &fmt);
    if (!h) {
        d.errors = -2;
        return d;
    }
    d = DecodeWith(h, raw, 0, 1 << 16);
    AACDecClose(h);
    return d;
}

// A configuration that signals SBR with an extension rate equal to a core
// rate below 32 kHz (24 kHz both, 22.05 kHz both) asks for SBR at the core
// rate: it decodes down-sampled (mono, parametric stereo, stereo), and below
// the core's Nyquist rate, SBR band included, it sounds as the full-rate decode
// of the same frames does (which follows the reference decoder at 68 dB and
// more).
TEST(SbrDownsampledConfig, ExtensionRateEqualToTheCoreRateDecodesAtTheCoreRate) {
    struct Stream {
        const char* name;
        int core, coreIndex, fullIndex;
    };
    for (Stream st : {Stream{"he_mono24", 24000, 6, 3}, Stream{"he2_ps24", 24000, 6, 3},
                      Stream{"he_stereo22", 22050, 7, 4}}) {
        const char* name = st.name;
        double rate = st.core;
        auto data = ReadFixture(std::string(name) + ".aac");
        ASSERT_FALSE(data.empty());
        AACDecConfig ds = {}, full = {};
        Decoded low = DecodeRawWithSbrRate(data, st.coreIndex, st.coreIndex, &ds);
        Decoded high = DecodeRawWithSbrRate(data, st.coreIndex, st.fullIndex, &full);
        ASSERT_EQ(low.errors, 0) << name;
        ASSERT_EQ(high.errors, 0) << name;
        EXPECT_EQ(ds.sampleRate, st.core) << name;
        EXPECT_EQ(full.sampleRate, 2 * st.core) << name;
        ASSERT_EQ(low.pcm.size() * 2, high.pcm.size()) << name;
        auto sideLow = Side(low.pcm), sideHigh = Side(high.pcm);
        for (size_t b = 1; b + 1 < low.pcm.size() / 2 / 2048; b++) {
            for (int ch = 0; ch < 2; ch++)
                for (double lo : {500.0, 5000.0, 8000.0, 10000.0}) {
                    double hi = lo < 1000 ? 5000 : lo + (lo < 9000 ? 3000 : 1000);
                    // The stereo stream's real values alias at the core's
                    // Nyquist rate, where the 32-band synthesis has no upper
                    // neighbour band to cancel them (measured up to 1.4 dB).
                    double tol = lo > 9000 && st.core == 22050 ? 2.0 : 1.0;
                    EXPECT_NEAR(BandLevelDb(low.pcm, 2, ch, b * 2048, 2048, rate, lo, hi),
                                BandLevelDb(high.pcm, 2, ch, b * 4096, 4096, 2 * rate, lo, hi), tol)
                        << name << " block " << b << " channel " << ch << " from " << lo;
                }
            EXPECT_NEAR(BandLevelDb(sideLow, 1, 0, b * 2048, 2048, rate, 500, 10800),
                        BandLevelDb(sideHigh, 1, 0, b * 4096, 4096, 2 * rate, 500, 10800), 0.5)
                << name << " block " << b << " side";
        }
        AACDecFreeConfig(&ds);
        AACDecFreeConfig(&full);
    }
}

}  // namespace
