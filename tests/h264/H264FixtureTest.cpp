// Every fixture stream decodes to exactly the frames the reference decoder
// produced (MD5 per frame), with and without output delay.
#include <gtest/gtest.h>

#include "tests/h264/H264TestSupport.h"

namespace {

class H264Fixture : public ::testing::TestWithParam<const char*> {};

TEST_P(H264Fixture, BitExactWithoutDelay) {
    const std::string name = GetParam();
    const auto expected = ReadLines(name + ".md5");
    ASSERT_FALSE(expected.empty());
    const DecodeRun run = DecodeStream(ReadFixture(name + ".264"), true, false);
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.md5, expected);
}

TEST_P(H264Fixture, BitExactWithReorderWaitAndDrain) {
    const std::string name = GetParam();
    const auto expected = ReadLines(name + ".md5");
    const DecodeRun run = DecodeStream(ReadFixture(name + ".264"), false, false);
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.md5, expected);
}

INSTANTIATE_TEST_SUITE_P(Intra, H264Fixture,
                         ::testing::Values("intra_qp", "intra_deblock", "intra_chroma_qp",
                                           "intra_sizes", "intra_slices"));
INSTANTIATE_TEST_SUITE_P(Inter, H264Fixture,
                         ::testing::Values("p_partitions", "p_ref4_slices", "p_ref16_midrow",
                                           "p_deblock", "p_resize", "p_640"));

TEST(H264FixtureCopy, CopyModeMatchesDescriptorMode) {
    const auto expected = ReadLines("p_ref4_slices.md5");
    const DecodeRun run = DecodeStream(ReadFixture("p_ref4_slices.264"), true, true);
    EXPECT_EQ(run.md5, expected);
}

}  // namespace
