#include "platform/net/WebSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "tests/support/ws/WsTestServer.h"

namespace {

struct Recorder : plat::WebSocketDelegate {
    std::vector<std::string> events;
    bool onMainThread = true;
    void Note(std::string e) {
        onMainThread = onMainThread && plat::IsMainThread();
        events.push_back(std::move(e));
    }
    void webSocketDidOpen(plat::WebSocket&) override { Note("open"); }
    void webSocketDidReceiveMessage(plat::WebSocket&, const std::string& text) override {
        Note("msg:" + text);
    }
    void webSocketDidFailWithError(plat::WebSocket&, const std::string&) override { Note("fail"); }
    void webSocketDidClose(plat::WebSocket&, int code, const std::string& reason,
                           bool clean) override {
        Note("close:" + std::to_string(code) + ":" + reason + ":" + (clean ? "clean" : "unclean"));
    }
    bool Has(const std::string& e) const {
        for (const auto& x : events)
            if (x == e) return true;
        return false;
    }
};

class WebSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        ASSERT_TRUE(server_.Start());
    }
    bool Pump(const std::function<bool()>& cond) {
        return plat::RunLoop::Main().RunUntil(cond, 5.0);
    }

    support::WsTestServer server_;
    Recorder rec_;
};

}  // namespace

TEST_F(WebSocketTest, OpensSendsReceivesAndClosesCleanly) {
    auto ws = plat::WebSocket::Create(server_.Url("/chat"));
    ws->setDelegate(&rec_);
    EXPECT_FALSE(ws->send("too early"));  // not open yet: nothing is sent
    ws->open();
    ASSERT_TRUE(Pump([&] { return rec_.Has("open"); }));
    ASSERT_TRUE(server_.WaitForConnections(1));  // the server registers it after answering
    EXPECT_EQ(ws->readyState(), plat::WebSocketState::Open);
    EXPECT_EQ(ws->url(), server_.Url("/chat"));
    EXPECT_TRUE(ws->send(R"({"MsgTag":10010299})"));
    ASSERT_TRUE(server_.WaitForFrames(1));
    EXPECT_EQ(server_.Received(), std::vector<std::string>{R"({"MsgTag":10010299})"});

    server_.Push("你好");
    ASSERT_TRUE(Pump([&] { return rec_.Has("msg:你好"); }));
    ws->close();
    ASSERT_TRUE(Pump([&] { return rec_.events.back().rfind("close:", 0) == 0; }));
    EXPECT_EQ(rec_.events.back(), "close:1000::clean");
    EXPECT_TRUE(server_.WaitForClosed(1));
    EXPECT_TRUE(rec_.onMainThread);
}

TEST_F(WebSocketTest, ServerCloseCodeAndReasonReachTheDelegate) {
    auto ws = plat::WebSocket::Create(server_.Url());
    ws->setDelegate(&rec_);
    ws->open();
    ASSERT_TRUE(Pump([&] { return rec_.Has("open"); }));
    ASSERT_TRUE(server_.WaitForConnections(1));  // the server registers it after answering
    server_.CloseAll(4001, "bye");
    ASSERT_TRUE(Pump([&] { return rec_.Has("close:4001:bye:clean"); }));
    EXPECT_EQ(ws->readyState(), plat::WebSocketState::Closed);
    EXPECT_FALSE(ws->send("after close"));
}

TEST_F(WebSocketTest, OversizedMessageIsDroppedAndTheConnectionGoesOn) {
    plat::WebSocketOptions options;
    options.maxMessageBytes = 1000;
    auto ws = plat::WebSocket::Create(server_.Url(), options);
    ws->setDelegate(&rec_);
    ws->open();
    ASSERT_TRUE(Pump([&] { return rec_.Has("open"); }));
    ASSERT_TRUE(server_.WaitForConnections(1));  // the server registers it after answering
    server_.Push(std::string(200000, 'x'));
    server_.Push("small");
    ASSERT_TRUE(Pump([&] { return rec_.Has("msg:small"); }));
    EXPECT_EQ(rec_.events.size(), 2u);  // open, small
}

TEST_F(WebSocketTest, FailuresAreReported) {
    for (const std::string& url : {std::string("ws://127.0.0.1:1/"),
                                   std::string("http://127.0.0.1/"), std::string("ws://")}) {
        Recorder rec;
        auto ws = plat::WebSocket::Create(url);
        ws->setDelegate(&rec);
        ws->open();
        ASSERT_TRUE(Pump([&] { return rec.Has("fail"); })) << url;
        EXPECT_EQ(ws->readyState(), plat::WebSocketState::Closed) << url;
    }
}

TEST_F(WebSocketTest, NoEventsAfterTheDelegateIsClearedOrTheSocketDropped) {
    auto ws = plat::WebSocket::Create(server_.Url());
    ws->setDelegate(&rec_);
    ws->open();
    ASSERT_TRUE(Pump([&] { return rec_.Has("open"); }));
    ASSERT_TRUE(server_.WaitForConnections(1));  // the server registers it after answering
    server_.Push("queued");
    ASSERT_TRUE(server_.WaitForConnections(1));
    ws->setDelegate(nullptr);
    ws->close();
    ASSERT_TRUE(server_.WaitForClosed(1));
    plat::RunLoop::Main().RunFor(0.2);
    EXPECT_EQ(rec_.events, std::vector<std::string>{"open"});

    // A socket dropped while open still closes on the wire.
    Recorder rec2;
    auto ws2 = plat::WebSocket::Create(server_.Url());
    ws2->setDelegate(&rec2);
    ws2->open();
    ASSERT_TRUE(Pump([&] { return rec2.Has("open"); }));
    ws2->close();
    ws2.reset();
    EXPECT_TRUE(server_.WaitForClosed(2));
}

#include "platform/net/Reachability.h"

TEST(Reachability, OverrideWinsAndRestores) {
    using plat::NetworkStatus;
    using plat::Reachability;
    auto machine = Reachability::CurrentStatus();
    {
        Reachability::ScopedOverride none(NetworkStatus::NotReachable);
        EXPECT_FALSE(Reachability::isInternetReachable());
        EXPECT_FALSE(Reachability::isLocalWiFiReachable());
        {
            Reachability::ScopedOverride wifi(NetworkStatus::ReachableViaWiFi);
            EXPECT_TRUE(Reachability::isInternetReachable());
            EXPECT_TRUE(Reachability::isLocalWiFiReachable());
        }
        EXPECT_EQ(Reachability::CurrentStatus(), NetworkStatus::NotReachable);
    }
    EXPECT_EQ(Reachability::CurrentStatus(), machine);
}
