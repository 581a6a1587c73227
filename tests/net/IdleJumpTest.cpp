// On a virtual clock the main loop's idle jump waits for exchanges in flight:
// an answer that is on its way arrives before a later timer, at the time it
// was asked for, however slowly the server answers.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/WebSocket.h"
#include "tests/support/fake/FakeService.h"

namespace {

struct FailNote : plat::WebSocketDelegate {
    std::function<void()> onEnd;
    void webSocketDidOpen(plat::WebSocket&) override { onEnd(); }
    void webSocketDidReceiveMessage(plat::WebSocket&, const std::string&) override {}
    void webSocketDidFailWithError(plat::WebSocket&, const std::string&) override { onEnd(); }
    void webSocketDidClose(plat::WebSocket&, int, const std::string&, bool) override { onEnd(); }
};

}  // namespace

TEST(IdleJumpTest, WaitsForAnExchangeInFlight) {
    plat::RunLoop::Main().BindToCurrentThread();
    plat::RunLoop::Main().Reset();
    testsupport::FakeService service;
    ASSERT_TRUE(service.Start());
    service.SetHang("*", true);
    plat::ScopedVirtualClock clock;

    std::shared_ptr<plat::HttpTask> task;
    std::shared_ptr<plat::WebSocket> socket;
    FailNote delegate;
    struct Case {
        const char* name;
        std::function<void(std::function<void()>)> start;
    } cases[] = {
        {"HTTP exchange",
         [&](std::function<void()> done) {
             plat::HttpRequest req;
             req.url = service.BaseUrl() + "/slow";
             task = plat::StartHttp(req, [done](plat::HttpResponse) { done(); });
         }},
        {"WebSocket opening",
         [&](std::function<void()> done) {
             delegate.onEnd = done;
             socket = plat::WebSocket::Create("ws://127.0.0.1:" + std::to_string(service.Port()) +
                                              "/chat");
             socket->setDelegate(&delegate);
             socket->open();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.ClearRequests();
        std::vector<std::string> seen;
        const double start = plat::Now();
        double answeredAt = 0;
        plat::DispatchAfter(1.0, [&] { seen.push_back("timer"); });
        c.start([&] {
            seen.push_back("answer");
            answeredAt = plat::Now();
        });
        // The server holds the request until it has it; meanwhile the main
        // loop is idle with a timer within reach.
        std::thread release([&] {
            service.WaitForRequests(1, 10);
            service.SetHang("*", false);
        });
        EXPECT_TRUE(plat::RunLoop::Main().RunUntil([&] { return seen.size() == 2; }, 5));
        release.join();
        service.SetHang("*", true);
        EXPECT_EQ(seen, (std::vector<std::string>{"answer", "timer"}));
        EXPECT_EQ(answeredAt, start);
    }
    if (socket) socket->setDelegate(nullptr);
    service.SetHang("*", false);
    plat::DispatchQueue::WaitIdle(10);
    plat::RunLoop::Main().Reset();
}
