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
INSTANTIATE_TEST_SUITE_P(Inter, H264Fixture,
                         ::testing::Combine(::testing::Values("p_partitions", "p_ref4_slices",
                                                              "p_ref16_midrow", "p_deblock",
                                                              "p_resize", "p_640"),
                                            kLevels),
                         FixtureName);

TEST(H264FixtureCopy, CopyModeMatchesDescriptorMode) {
    const auto expected = ReadLines("p_ref4_slices.md5");
    const DecodeRun run = DecodeStream(ReadFixture("p_ref4_slices.264"), true, true);
    EXPECT_EQ(run.md5, expected);
}

}  // namespace
