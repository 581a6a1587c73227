// The aac-decode program: its streamed WAV equals the whole-file decode,
// standard output carries the same samples, and a long input decodes in
// bounded memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/aac/AacTestSupport.h"
#include "tests/aac/AacToolRunner.h"

using namespace aactest;

namespace {

struct ToolCase {
    const char* name;
    int channels, rate;
};

const ToolCase kToolCases[] = {
    {"lc44_stereo", 2, 44100}, {"lc24_mono", 2, 48000}, {"he2_ps24", 2, 48000}};

class AacDecodeTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(AacDecodeTool, StreamedWavEqualsWholeFileDecode) {
    const ToolCase& c = GetParam();
    std::string in = std::string(SHOWROOM_FIXTURES_DIR) + "/aac/" + c.name + ".aac";
    Decoded whole = DecodeFile(ReadFixture(std::string(c.name) + ".aac"), c.channels, c.rate);
    ASSERT_EQ(whole.errors, 0);
    std::string wavPath = TempPath(std::string(c.name) + ".wav");
    ASSERT_EQ(RunDecoder({in, wavPath}, "", nullptr), 0);
    auto wav = ReadAll(wavPath);
    remove(wavPath.c_str());
    ASSERT_EQ(wav.size(), 44 + 2 * whole.pcm.size());
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(Le32(wav, 24), (uint32_t)c.rate);
    EXPECT_EQ(wav[22], c.channels);
    EXPECT_EQ(Le32(wav, 40), 2 * whole.pcm.size());
    EXPECT_EQ(AsSamples(std::vector<uint8_t>(wav.begin() + 44, wav.end())), whole.pcm);

    // Standard output: the same bytes, with the sizes left open.
    std::string piped = TempPath(std::string(c.name) + ".out");
    ASSERT_EQ(RunDecoder({in, "-"}, piped, nullptr), 0);
    auto streamed = ReadAll(piped);
    remove(piped.c_str());
    ASSERT_EQ(streamed.size(), wav.size());
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), streamed.begin() + 44));
    EXPECT_TRUE(std::equal(wav.begin() + 8, wav.begin() + 40, streamed.begin() + 8));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AacDecodeTool, ::testing::ValuesIn(kToolCases),
                         [](const ::testing::TestParamInfo<ToolCase>& i) {
                             return std::string(i.param.name);
                         });

// Dynamic range data: the level stays as coded unless --drc asks for a
// share of the coded cut (6 dB here, all of it: half the amplitude).
TEST(AacDecodeToolDrc, CutOnlyWhenAskedFor) {
    std::string in = std::string(SHOWROOM_FIXTURES_DIR) + "/aac/drc44_ref.aac";
    Decoded plain = DecodeFile(ReadFixture("lc44_stereo.aac"), 2, 44100);
    ASSERT_EQ(plain.errors, 0);
    auto level = [](const std::vector<int16_t>& v) {
        double e = 0;
        for (int16_t x : v) e += (double)x * x;
        return 10 * std::log10(e / (double)v.size());
    };
    struct {
        const char* drc;
        double db;  // against the plain stream
    } cases[] = {{nullptr, 0}, {"0,1", 0}, {"1,0", -6.02}, {"0.5,0", -3.01}};
    for (auto& c : cases) {
        std::string out = TempPath("drc.wav");
        std::vector<std::string> args;
        if (c.drc) args = {"--drc", c.drc};
        args.push_back(in);
        args.push_back(out);
        ASSERT_EQ(RunDecoder(args, "", nullptr), 0) << (c.drc ? c.drc : "none");
        auto wav = ReadAll(out);
        remove(out.c_str());
        ASSERT_EQ(wav.size(), 44 + 2 * plain.pcm.size());
        auto pcm = AsSamples(std::vector<uint8_t>(wav.begin() + 44, wav.end()));
        if (!c.drc) {
            EXPECT_EQ(pcm, plain.pcm);
        }
        EXPECT_NEAR(level(pcm) - level(plain.pcm), c.db, 0.1) << (c.drc ? c.drc : "none");
    }
    EXPECT_EQ(RunDecoder({"--drc", "2,0", in, "-"}, "", nullptr), 2);
}

// Probing takes the levels the usage names and nothing else: another value
// is a usage error, not a silent 0 or an unknown probe mode.
TEST(AacDecodeToolProbe, TakesOnlyZeroOneOrTwo) {
    const std::string in = std::string(SHOWROOM_FIXTURES_DIR) + "/aac/he_mono24.aac";
    const std::string out = TempPath("probe.wav");
    for (const char* level : {"0", "1", "2"}) {
        EXPECT_EQ(RunDecoder({"--probe", level, in, out}, "", nullptr), 0) << level;
        remove(out.c_str());
    }
    for (const char* level : {"3", "-1", "x", "1x", "", "10"})
        EXPECT_EQ(RunDecoder({"--probe", level, in, out}, "", nullptr), 2) << '"' << level << '"';
    remove(out.c_str());
}

// Five minutes of stereo at 44.1 kHz (53 MB of samples) through the
// program: its peak resident size stays far below the output's size.
TEST(AacDecodeToolMemory, LongInputDecodesInBoundedMemory) {
    auto one = ReadFixture("lc44_stereo.aac");
    ASSERT_FALSE(one.empty());
    std::string in = TempPath("long.aac");
    FILE* f = fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 300; i++) ASSERT_EQ(fwrite(one.data(), 1, one.size(), f), one.size());
    fclose(f);
    std::string out = TempPath("long.wav");
    long rss = 0;
    int status = RunDecoder({in, out}, "", &rss);
    FILE* w = fopen(out.c_str(), "rb");
    long size = 0;
    if (w) {
        fseek(w, 0, SEEK_END);
        size = ftell(w);
        fclose(w);
    }
    remove(in.c_str());
    remove(out.c_str());
    EXPECT_EQ(status, 0);
    EXPECT_GT(size, 50L << 20);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's shadow and quarantine make the resident size
    // meaningless; the streaming itself is still exercised there.
    EXPECT_LT(rss, 16L << 10);
#else
    (void)rss;
#endif
}

}  // namespace
