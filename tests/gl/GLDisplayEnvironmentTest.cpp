// Opening the GL display writes nothing to the environment: by then other
// threads (the network, sound, the web engine) may be reading it, and a
// write while they read is undefined. The program chooses the rasterizer's
// threads once, at the start of main.
//
// This binary's setenv and unsetenv count the writes of the rasterizer's
// setting on their way to the C library's own. Every test here starts where
// a program that chose nothing stands: the setting absent.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/gl/GLDisplay.h"

namespace {

constexpr const char* kRasterThreads = "LP_NUM_THREADS";
std::atomic<int> rasterWrites{0};

void Count(const char* name) {
    if (name && std::strcmp(name, kRasterThreads) == 0) ++rasterWrites;
}

// Runs before the first test, after the test main set its environment.
struct NoChoiceMade : ::testing::Environment {
    void SetUp() override {
        ::unsetenv(kRasterThreads);
        rasterWrites = 0;
    }
};
[[maybe_unused]] auto* const noChoiceMade = ::testing::AddGlobalTestEnvironment(new NoChoiceMade);

std::optional<std::string> Get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) noexcept {
    using Fn = int (*)(const char*, const char*, int);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "setenv"));
    Count(name);
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) noexcept {
    using Fn = int (*)(const char*);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "unsetenv"));
    Count(name);
    return real(name);
}

TEST(GLDisplayEnvironment, OpeningTheDisplayWritesNothing) {
    ASSERT_TRUE(plat::gl::GLDisplay::Shared());
    EXPECT_EQ(rasterWrites, 0);
    EXPECT_EQ(Get(kRasterThreads), std::nullopt);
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
        EXPECT_EQ(Get(kRasterThreads), c.chosen);
    }
    ::unsetenv(kRasterThreads);
}
