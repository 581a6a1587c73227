// Starting the web engine writes nothing to the environment: by then other
// threads (the network, sound, GL) may be reading it, and a write while they
// read is undefined. The program makes the engine's choice once, at the start
// of main.
//
// This binary's setenv and unsetenv count the writes of the accessibility
// bus setting. Every test here starts where a program that chose nothing
// stands: the setting absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebEngine.h"
#include "tests/support/envwrites/EnvWrites.h"

namespace {

constexpr const char* kBus = "WEBKIT_A11Y_BUS_ADDRESS";
using support::GetEnv;

// Runs before the first test, after the test main set its environment.
struct NoChoiceMade : ::testing::Environment {
    void SetUp() override {
        ::unsetenv(kBus);
        support::WatchEnvWrites(kBus);
    }
};
[[maybe_unused]] auto* const noChoiceMade = ::testing::AddGlobalTestEnvironment(new NoChoiceMade);

}  // namespace

TEST(WebEngineEnvironment, StartingTheEngineWritesNothing) {
    plat::RunLoop::Main().BindToCurrentThread();
    ASSERT_TRUE(ui::WebEngineAvailable());
    EXPECT_EQ(support::EnvWrites(), 0);
    EXPECT_EQ(GetEnv(kBus), std::nullopt);
}

TEST(WebEngineEnvironment, TheChoiceAtStartKeepsTheUsersOwn) {
    struct Case {
        std::optional<std::string> given, chosen;
    } cases[] = {{std::nullopt, ""}, {"unix:path=/run/a11y", "unix:path=/run/a11y"}};
    for (const auto& c : cases) {
        if (c.given)
            ::setenv(kBus, c.given->c_str(), 1);
        else
            ::unsetenv(kBus);
        ui::ChooseWebEngineEnvironment();
        EXPECT_EQ(GetEnv(kBus), c.chosen);
    }
    ::unsetenv(kBus);
}
