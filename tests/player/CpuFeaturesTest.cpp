// The SIMD cap: the environment lowers the level, never raises it above what
// the processor has, and tests can step through every level.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/media/CpuFeatures.h"

using plat::SimdLevel;

TEST(CpuFeatures, CapLowersButNeverRaisesTheLevel) {
    const SimdLevel hw = plat::HardwareSimdLevel();
    struct Case {
        const char* cap;
        SimdLevel want;
    } cases[] = {
        {"c", SimdLevel::C},
        {"none", SimdLevel::C},
        {"SSE2", std::min(hw, SimdLevel::SSE2)},
        {"ssse3", std::min(hw, SimdLevel::SSSE3)},
        {"avx2", hw},
        {"bogus", hw},
        {"", hw},
    };
    for (const Case& c : cases) {
        setenv("SHOWROOM_SIMD", c.cap, 1);
        EXPECT_EQ(plat::ForceSimdLevel(SimdLevel::AVX2), c.want) << c.cap;
        EXPECT_EQ(plat::ActiveSimdLevel(), c.want) << c.cap;
    }
    unsetenv("SHOWROOM_SIMD");
    EXPECT_EQ(plat::ForceSimdLevel(SimdLevel::SSE2), std::min(hw, SimdLevel::SSE2));
    EXPECT_EQ(plat::ForceSimdLevel(SimdLevel::AVX2), hw);
    EXPECT_STREQ(plat::SimdLevelName(SimdLevel::SSSE3), "ssse3");
}
