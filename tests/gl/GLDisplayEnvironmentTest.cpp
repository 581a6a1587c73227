// Opening the GL display writes nothing to the environment: by then other
// threads (the network, sound, the web engine) may be reading it, and a
// write while they read is undefined. The program chooses the rasterizer's
// threads once, at the start of main.
//
// This binary's setenv and unsetenv count the writes of the rasterizer's
// setting. Every test here starts where a program that chose nothing stands:
// the setting absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/gl/GLDisplay.h"
#include "tests/support/envwrites/EnvWrites.h"

namespace {

constexpr const char* kRasterThreads = "LP_NUM_THREADS";
using support::GetEnv;

// Runs before the first test, after the test main set its environment.
struct NoChoiceMade : ::testing::Environment {
    void SetUp() override {
        ::unsetenv(kRasterThreads);
        support::WatchEnvWrites(kRasterThreads);
    }
};
[[maybe_unused]] auto* const noChoiceMade = ::testing::AddGlobalTestEnvironment(new NoChoiceMade);

}  // namespace

TEST(GLDisplayEnvironment, OpeningTheDisplayWritesNothing) {
    ASSERT_TRUE(plat::gl::GLDisplay::Shared());
    EXPECT_EQ(support::EnvWrites(), 0);
    EXPECT_EQ(GetEnv(kRasterThreads), std::nullopt);
}

TEST(GLDisplayEnvironment, TheChoiceAtStartKeepsTheUsersOwn) {
    struct Case {
        std::optional<std::string> given, chosen;
    } cases[] = {{std::nullopt, "0"}, {"3", "3"}};
    for (const auto& c : cases) {
        if (c.given)
            ::setenv(kRasterThreads, c.given->c_str(), 1);
        else
            ::unsetenv(kRasterThreads);
        plat::gl::ChooseRasterThreads();
        EXPECT_EQ(GetEnv(kRasterThreads), c.chosen);
    }
    ::unsetenv(kRasterThreads);
}
