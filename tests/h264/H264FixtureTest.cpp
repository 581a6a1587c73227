// Every fixture stream decodes to exactly the frames the reference decoder
// produced (MD5 per frame), with and without output delay, at every SIMD level
// of the routine table.
#include <gtest/gtest.h>

#include <tuple>

#include "platform/media/CpuFeatures.h"
#include "tests/h264/H264TestSupport.h"

namespace {

class H264Fixture : public ::testing::TestWithParam<std::tuple<const char*, plat::SimdLevel>> {
  protected:
    void SetUp() override {
        const plat::SimdLevel level = std::get<1>(GetParam());
        if (plat::ForceSimdLevel(level) != level) GTEST_SKIP() << "level not available here";
    }
    void TearDown() override { plat::ForceSimdLevel(plat::SimdLevel::AVX2); }
};

const auto kLevels = ::testing::Values(plat::SimdLevel::C, plat::SimdLevel::SSE2,
                                       plat::SimdLevel::SSSE3, plat::SimdLevel::AVX2);

std::string FixtureName(const ::testing::TestParamInfo<H264Fixture::ParamType>& info) {
    return std::string(std::get<0>(info.param)) + "_" +
           plat::SimdLevelName(std::get<1>(info.param));
}

TEST_P(H264Fixture, BitExactWithoutDelay) {
    const std::string name = std::get<0>(GetParam());
    const auto expected = ReadLines(name + ".md5");
    ASSERT_FALSE(expected.empty());
    const DecodeRun run = DecodeStream(ReadFixture(name + ".264"), true, false);
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.md5, expected);
}

TEST_P(H264Fixture, BitExactWithReorderWaitAndDrain) {
    const std::string name = std::get<0>(GetParam());
    const auto expected = ReadLines(name + ".md5");
    const DecodeRun run = DecodeStream(ReadFixture(name + ".264"), false, false);
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.md5, expected);
}

INSTANTIATE_TEST_SUITE_P(Intra, H264Fixture,
                         ::testing::Combine(::testing::Values("intra_qp", "intra_deblock",
                                                              "intra_chroma_qp", "intra_sizes",
                                                              "intra_slices"),
                                            kLevels),
                         FixtureName);
// p_ref16_far's last picture is predicted from its 16th reference: a decoder
// that keeps 15 short-term pictures gets it wrong.
INSTANTIATE_TEST_SUITE_P(Inter, H264Fixture,
                         ::testing::Combine(::testing::Values("p_partitions", "p_ref4_slices",
                                                              "p_ref16_midrow", "p_ref16_far",
                                                              "p_deblock", "p_resize", "p_640"),
                                            kLevels),
                         FixtureName);

TEST(H264FixtureCopy, CopyModeMatchesDescriptorMode) {
    const auto expected = ReadLines("p_ref4_slices.md5");
    const DecodeRun run = DecodeStream(ReadFixture("p_ref4_slices.264"), true, true);
    EXPECT_EQ(run.md5, expected);
}

// Every sequence parameter set of the stream relabelled to another level_idc.
// The level byte follows the NAL header, profile and constraint bytes, none of
// which can hold an emulation-prevention byte in a Baseline stream.
std::vector<uint8_t> Relabelled(std::vector<uint8_t> data, uint8_t level) {
    int seen = 0;
    for (size_t i = 0; i + 6 < data.size(); ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 31) == 7) {
            data[i + 6] = level;
            ++seen;
        }
    EXPECT_GT(seen, 0);
    return data;
}

// Live encoders under-state levels: a stream labelled too low for its picture
// size or reference count, or with a level_idc no table knows, decodes to the
// same pictures as the stream labelled right.
TEST(H264FixtureLevel, MislabelledLevelsDecodeAsLabelledRight) {
    const struct {
        const char* name;
        uint8_t level;
    } cases[] = {{"p_640", 10},        {"p_640", 11},    {"p_640", 9},
                 {"p_640", 0},         {"p_640", 255},   {"p_ref16_midrow", 10},
                 {"p_ref4_slices", 9}, {"p_resize", 10}, {"intra_sizes", 12}};
    for (const auto& k : cases) {
        const auto expected = ReadLines(std::string(k.name) + ".md5");
        const auto data = Relabelled(ReadFixture(std::string(k.name) + ".264"), k.level);
        for (const bool noDelay : {true, false}) {
            const DecodeRun run = DecodeStream(data, noDelay, false);
            EXPECT_EQ(run.errors, 0) << k.name << " at " << int(k.level) << " delay " << !noDelay;
            EXPECT_EQ(run.md5, expected)
                << k.name << " at " << int(k.level) << " delay " << !noDelay;
        }
    }
}

}  // namespace
