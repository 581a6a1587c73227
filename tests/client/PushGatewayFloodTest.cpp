// What a push gateway sends comes from outside at any rate: a flood of
// frames it cannot use makes one log line a second, not one per frame, and
// the good frame after it still arrives.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/push/PushService.h"
#include "tests/support/ws/WsTestServer.h"

namespace {

TEST(PushGatewayFlood, UnusableTokensAreCountedNotLoggedOneByOne) {
    plat::RunLoop::Main().BindToCurrentThread();
    support::WsTestServer gateway;
    ASSERT_TRUE(gateway.Start());
    constexpr int kFrames = 20000;
    // The one usable frame goes last, behind 20000 that alternate between an empty token and one
    // that is not hex, so its arrival shows the flood did not block it.
    gateway.SetScript(
        [](int, const std::string&, const std::function<void(const std::string&)>& reply) {
            for (int i = 0; i < kFrames; ++i)
                reply(i % 2 ? R"({"token":"zz"})" : R"({"token":""})");
            reply(R"({"token":"0aff"})");
        });
    // Guards lines, since the sink may be called from a thread other than the test's.
    std::mutex mutex;
    std::vector<std::string> lines;
    plat::LogSink previous =
        plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view m) {
            std::lock_guard<std::mutex> lock(mutex);
            if (tag == "push") lines.emplace_back(m);
        });
    std::vector<std::uint8_t> token;
    plat::PushService::Handlers handlers;
    handlers.token = [&](const std::vector<std::uint8_t>& t) { token = t; };
    plat::PushService push(gateway.Url("/push"), "device", handlers);
    // Started before registration, so the time allowed for log lines covers the whole flood.
    const auto start = std::chrono::steady_clock::now();
    push.registerDevice();
    const bool arrived = plat::RunLoop::Main().RunUntil([&] { return !token.empty(); }, 60);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Restored before the first assertion that can return early, because the sink refers to locals
    // of this test.
    plat::SetLogSink(previous);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(token, (std::vector<std::uint8_t>{0x0a, 0xff}));
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(lines.empty());
    // The cast drops the fraction: a run of 3.7 seconds allows 2 + 3 = 5 lines, whatever the
    // number of frames.
    EXPECT_LE(lines.size(), 2 + static_cast<size_t>(seconds)) << lines.back();
    EXPECT_NE(lines.front().find("unusable tokens"), std::string::npos) << lines.front();
    gateway.Stop();
}

}  // namespace
