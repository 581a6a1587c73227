// Opening the sound engine's device writes nothing to the environment: by
// then other threads (the network, the web engine, GL) may be reading it, and
// a write while they read is undefined. The program chooses the output driver
// once, at the start of main.
//
// This binary's setenv and unsetenv count the writes of the driver setting. Every test here starts
// where a program that chose nothing stands: the setting absent, no sound server named.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/audio/OutputDriver.h"
#include "sound/SfxSoundEngine.h"
#include "tests/support/envwrites/EnvWrites.h"

namespace {

constexpr const char* kDrivers = "ALSOFT_DRIVERS";
using support::GetEnv;

// Runs before the first test, after the test main set its environment.
struct NoChoiceMade : ::testing::Environment {
    void SetUp() override {
        ::unsetenv(kDrivers);
        ::unsetenv("PULSE_SERVER");
        ::setenv("XDG_RUNTIME_DIR", ::testing::TempDir().c_str(), 1);
        support::WatchEnvWrites(kDrivers);
    }
};
[[maybe_unused]] auto* const noChoiceMade = ::testing::AddGlobalTestEnvironment(new NoChoiceMade);

}  // namespace

TEST(SoundOutputEnvironment, OpeningTheEngineWritesNothing) {
    auto engine = SfxSoundEngine::create();
    ASSERT_TRUE(engine);
    EXPECT_EQ(support::EnvWrites(), 0);
    EXPECT_EQ(GetEnv(kDrivers), std::nullopt);
}

TEST(SoundOutputEnvironment, TheChoiceAtStartKeepsTheUsersOwnAndAServer) {
    const bool card = std::filesystem::exists("/dev/snd");
    struct Case {
        std::optional<std::string> given, server;
        std::optional<std::string> chosen;
    } cases[] = {
        {"pulse", std::nullopt, "pulse"},
        {std::nullopt, "unix:/nowhere", std::nullopt},
        {std::nullopt, std::nullopt, card ? std::nullopt : std::optional<std::string>("null")},
    };
    for (const auto& c : cases) {
        if (c.given)
            ::setenv(kDrivers, c.given->c_str(), 1);
        else
            ::unsetenv(kDrivers);
        if (c.server)
            ::setenv("PULSE_SERVER", c.server->c_str(), 1);
        else
            ::unsetenv("PULSE_SERVER");
        plat::audio::ChooseOutputDriver();
        EXPECT_EQ(GetEnv(kDrivers), c.chosen)
            << c.given.value_or("-") << " " << c.server.value_or("-");
    }
    ::unsetenv(kDrivers);
    ::unsetenv("PULSE_SERVER");
}
