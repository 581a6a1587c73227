// SBR concealment keeps the level: CRC-protected streams with corrupted
// payloads (the frames are then decoded from the previous frame's record),
// at 3 dB amplitude resolution and with coupled stereo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/aac/AacTestSupport.h"

using namespace aactest;

namespace {

// Corrupts the SBR payload of the given frames (the byte before the last of
// each ADTS frame lies inside it).
std::vector<uint8_t> Corrupt(std::vector<uint8_t> d, std::initializer_list<int> frames) {
    auto pos = AdtsFrameOffsets(d);
    for (int f : frames) d[pos[(size_t)f + 1] - 2] ^= 0x10;
    return d;
}

// Level of the replicated band (15.5-20 kHz at 48 kHz output: noise, steady) in output frame f.
double HighLevel(const std::vector<int16_t>& pcm, int ch, size_t f) {
    return BandLevelDb(pcm, 2, ch, f * 2048, 2048, 48000, 15500, 20000);
}

struct ConcealCase {
    const char* name;
    int first;       // the first of two corrupted frames
    double balance;  // dB a channel may lose a frame as the balance moves (coupled)
};

class SbrConceal : public ::testing::TestWithParam<ConcealCase> {};

// The concealed frames continue the last envelope, one 3 dB step down a
// frame, a balance moving towards the centre: each channel's high band stays
// within 1.5 dB of that course from the level before the fault (the mean of
// the three frames before it), and the channels' difference only shrinks.
TEST_P(SbrConceal, ConcealedFramesKeepEachChannelsLevel) {
    const ConcealCase& c = GetParam();
    auto data = ReadFixture(std::string(c.name) + ".aac");
    ASSERT_FALSE(data.empty());
    Decoded clean = DecodeFile(data, 2, 0);
    Decoded bad = DecodeFile(Corrupt(data, {c.first, c.first + 1}), 2, 0);
    ASSERT_EQ(bad.errors, 0);
    ASSERT_EQ(bad.pcm.size(), clean.pcm.size());
    size_t f = (size_t)c.first;
    double before[2], diffBefore;
    for (int ch = 0; ch < 2; ch++) {
        before[ch] = 0;
        for (size_t b = f - 3; b < f; b++) before[ch] += HighLevel(clean.pcm, ch, b) / 3;
    }
    diffBefore = before[0] - before[1];
    for (size_t k = 0; k < 2; k++) {
        double got[2];
        for (int ch = 0; ch < 2; ch++) {
            got[ch] = HighLevel(bad.pcm, ch, f + k);
            EXPECT_GE(got[ch], before[ch] - (3.0 + c.balance) * (double)(k + 1) - 1.5)
                << c.name << " channel " << ch << " frame " << f + k;
            EXPECT_LE(got[ch], before[ch] + 1.5)
                << c.name << " channel " << ch << " frame " << f + k;
        }
        // Towards the centre: never across it, never further out.
        double diff = got[0] - got[1];
        EXPECT_GE(diff * (diffBefore < 0 ? -1 : 1), -1.5) << c.name << " frame " << f + k;
        EXPECT_LE(std::fabs(diff), std::fabs(diffBefore) + 1.5) << c.name << " frame " << f + k;
    }
}

// A coupled balance value moves by half a step (1.5 dB) a frame.
const ConcealCase kConcealCases[] = {{"he_amp3_24", 10, 0},
                                     {"he_amp3_24", 17, 0},
                                     {"he_coupled_crc24", 10, 1.5},
                                     {"he_coupled_crc24", 17, 1.5}};

INSTANTIATE_TEST_SUITE_P(Fixtures, SbrConceal, ::testing::ValuesIn(kConcealCases),
                         [](const ::testing::TestParamInfo<ConcealCase>& i) {
                             return std::string(i.param.name) + "_" + std::to_string(i.param.first);
                         });

}  // namespace

namespace {

// A stream whose first payload brings a header but fails its CRC: the frame
// begun without SBR ends concealed, so SBR waits for the next header (frame
// 8) and the frames before it are upsampled, exactly as in the same stream
// without payloads before that header (measured: above 104 dB from the
// third frame on; 10-15 dB when SBR stays on and conceals from nothing).
TEST(SbrStart, AFailedFirstFrameWaitsForTheNextHeader) {
    Decoded bad = DecodeFile(ReadFixture("he_badcrc24.aac"), 2, 0),
            late = DecodeFile(ReadFixture("he_late24.aac"), 2, 0);
    ASSERT_EQ(bad.pcm.size(), late.pcm.size());
    ASSERT_GE(bad.pcm.size(), 20u * 2048 * 2);
    for (size_t f = 2; f < 20; f++) {
        double p = 0, e = 0;
        for (size_t i = 2 * 2048 * f; i < 2 * 2048 * (f + 1); i++) {
            p += (double)late.pcm[i] * late.pcm[i];
            e += ((double)bad.pcm[i] - late.pcm[i]) * ((double)bad.pcm[i] - late.pcm[i]);
        }
        EXPECT_GT(10 * std::log10(p / std::max(e, 1.0)), 90.0) << "frame " << f;
    }
}

// A stream whose configuration signals SBR (output at twice the core rate)
// and whose first frames carry no SBR data: each frame still fills its time
// at the output rate, 2,048 sample frames of the upsampled core, exactly as
// the same frames give where SBR is assumed. As the core's 1,024 samples at
// the output rate, each would play in half its time, an octave high.
TEST(SbrStart, FramesBeforeTheFirstSbrDataFillTheirTime) {
    std::vector<uint8_t> ignored;
    auto frames = SplitAdts(ReadFixture("lc24_mono.aac"), &ignored);
    ASSERT_GE(frames.size(), 20u);
    auto decode = [&](const std::vector<uint8_t>& asc, int wantFlags) {
        AACDecConfigSource src = {asc.data(), (int32_t)asc.size(), 0, nullptr, 0};
        AACDecConfig cfg = {};
        EXPECT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), 0);
        EXPECT_EQ(cfg.sbrFlags, wantFlags);
        EXPECT_EQ(cfg.sampleRate, 48000);
        AACDecOutputFormat fmt = {2, 48000};
        AACDecHandle* h = AACDecOpen(&cfg, &fmt);
        std::vector<int16_t> pcm;
        for (size_t f = 0; f < frames.size() && h; f++) {
            Decoded d = DecodeWith(h, frames[f], 0, 1 << 16);
            EXPECT_EQ(d.pcm.size(), 2u * 2048) << "frame " << f;
            pcm.insert(pcm.end(), d.pcm.begin(), d.pcm.end());
        }
        if (h) AACDecClose(h);
        AACDecFreeConfig(&cfg);
        return pcm;
    };
    // Object type 5 at 24 kHz with SBR at 48 kHz over LC, one channel;
    // then plain LC at 24 kHz, where SBR is assumed.
    auto signalled = decode({0x2B, 0x09, 0x88, 0x00}, AACDEC_SBR_SIGNALLED | AACDEC_MONO_AS_STEREO);
    auto assumed = decode({0x13, 0x08}, AACDEC_SBR_ASSUMED | AACDEC_MONO_AS_STEREO);
    ASSERT_EQ(signalled.size(), frames.size() * 2 * 2048);
    EXPECT_TRUE(signalled == assumed);
}

}  // namespace
