/*
 * Runs WebSocket clients against a local test server and checks which events reach their delegate,
 * in what order and on which thread; the tests at the end check how the network status is forced
 * and how it is chosen from a list of links. Callbacks become strings in a recorder, which tests
 * wait for and compare, and the batch recorders add handling of several messages at a time. Events
 * arrive while the main loop runs, so a test has to pump it to see them. Before pushing, a test
 * waits for the open event and then for the server to register the connection, or the push could
 * find no one to send to.
 */
#include "platform/net/WebSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "tests/support/ws/WsTestServer.h"

namespace {

// Writes each callback as one string, for example "msg:small" or "close:4001:bye:clean". The error
// text of a failure is left out, so tests don't depend on its wording.
struct Recorder : plat::WebSocketDelegate {
    std::vector<std::string> events;
    bool onMainThread = true;
    void Note(std::string e) {
        // Once false it stays false, so a single callback off the main thread is still visible at
        // the end of the test.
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
    // The main loop is shared by all tests in the process, so it is reset before each one. A
    // failed assertion here makes GoogleTest skip the test body.
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        ASSERT_TRUE(server_.Start());
    }
    // Returns false if the condition doesn't hold within five seconds, so a missing event fails
    // the test instead of hanging it.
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

    // Two characters outside ASCII, six bytes in UTF-8, have to come back unchanged.
    server_.Push("你好");
    ASSERT_TRUE(Pump([&] { return rec_.Has("msg:你好"); }));
    ws->close();
    // Waits for any close event, so that a wrong code or reason shows up in the comparison below
    // and not as a timeout. The list already holds "open", so back() is valid.
    ASSERT_TRUE(Pump([&] { return rec_.events.back().rfind("close:", 0) == 0; }));
    // 1000 is the protocol's normal closure; the empty reason leaves two colons side by side.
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
    // Codes from 4000 to 4999 are left to applications, so this one can't be mistaken for a code
    // of the protocol itself.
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
    // Messages keep their order, so if the large one had been let through, it would already be in
    // the list by now and the count would be 3.
    ASSERT_TRUE(Pump([&] { return rec_.Has("msg:small"); }));
    EXPECT_EQ(rec_.events.size(), 2u);  // open, small
}

TEST_F(WebSocketTest, FailuresAreReported) {
    // A port with no expected listener, a scheme that isn't WebSocket and an address without a
    // host all have to end in the same event.
    for (const std::string& url : {std::string("ws://127.0.0.1:1/"),
                                   std::string("http://127.0.0.1/"), std::string("ws://")}) {
        // Declared before the socket, so it is destroyed after the socket that points to it.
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
    // The test hasn't pumped the loop since the push, so the message can't have been delivered
    // yet; clearing the delegate now has to suppress it.
    ws->setDelegate(nullptr);
    ws->close();
    ASSERT_TRUE(server_.WaitForClosed(1));
    // An event that must not come can't be waited for, so the loop gets a fifth of a second in
    // which a stray one would show.
    plat::RunLoop::Main().RunFor(0.2);
    EXPECT_EQ(rec_.events, std::vector<std::string>{"open"});

    // A socket dropped while open still closes on the wire.
    Recorder rec2;
    auto ws2 = plat::WebSocket::Create(server_.Url());
    ws2->setDelegate(&rec2);
    ws2->open();
    ASSERT_TRUE(Pump([&] { return rec2.Has("open"); }));
    ws2->close();
    // The test lets go of the socket before pumping the loop again, so the close has to complete
    // without its owner.
    ws2.reset();
    // The server's count runs over the whole test: the first socket was one, this is the second.
    EXPECT_TRUE(server_.WaitForClosed(2));
}

namespace {

// Takes messages in batches, and is slow at it: each batch costs a
// millisecond of real time, as a busy main loop does.
struct BatchRecorder : Recorder {
    std::vector<size_t> batches;
    size_t maxPosted = 0;
    bool closeAfterFirst = false;
    std::shared_ptr<plat::WebSocket>* socket = nullptr;
    std::optional<size_t> webSocketDidReceiveMessages(plat::WebSocket&,
                                                      const std::vector<std::string>& texts,
                                                      const std::function<bool()>&) override {
        // Noted before anything else, so the batch counts even when the socket is dropped further
        // down.
        batches.push_back(texts.size());
        for (const auto& t : texts) Note("msg:" + t);
        // Sampled while the batch is being handled, when tasks for further messages would be
        // piling up.
        maxPosted = std::max(maxPosted, plat::RunLoop::Main().PendingPostCount());
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < end) {
        }
        // Releases the test's own pointer from inside the socket's callback, which is the case the
        // dropping test is after.
        if (closeAfterFirst && socket) socket->reset();
        // The result is the number of messages taken; here that is the whole batch.
        return texts.size();
    }
};

}  // namespace

TEST_F(WebSocketTest, MessagesComeInBoundedBatchesInOrder) {
    plat::WebSocketOptions options;
    options.maxWaitingMessages = 100;
    auto ws = plat::WebSocket::Create(server_.Url(), options);
    BatchRecorder rec;
    ws->setDelegate(&rec);
    ws->open();
    ASSERT_TRUE(Pump([&] { return rec.Has("open"); }));
    ASSERT_TRUE(server_.WaitForConnections(1));
    const int kCount = 5000;
    for (int i = 0; i < kCount; ++i) server_.Push(std::to_string(i));
    // Delivered one by one, 5000 messages would cost five seconds of handling alone, which is all
    // that Pump allows, hence the longer limit. The extra event is "open", which also shifts the
    // index below by one.
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return rec.events.size() == kCount + 1; }, 60));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(rec.events[i + 1], "msg:" + std::to_string(i));
    // While the main loop is behind, the connection stops reading: no batch
    // is larger than the bound, and the loop's queue holds one task for them.
    EXPECT_LE(*std::max_element(rec.batches.begin(), rec.batches.end()), 100u);
    // Holds only if at least one batch carried more than one message.
    EXPECT_LT(rec.batches.size(), size_t(kCount));
    EXPECT_LE(rec.maxPosted, 2u);
    // A connection that stopped reading has to start again once the backlog is gone.
    server_.Push("after");
    ASSERT_TRUE(Pump([&] { return rec.Has("msg:after"); }));
}

TEST_F(WebSocketTest, DroppingTheSocketInsideABatchStopsTheRest) {
    auto ws = plat::WebSocket::Create(server_.Url());
    BatchRecorder rec;
    rec.closeAfterFirst = true;
    rec.socket = &ws;
    ws->setDelegate(&rec);
    ws->open();
    ASSERT_TRUE(Pump([&] { return rec.Has("open"); }));
    ASSERT_TRUE(server_.WaitForConnections(1));
    for (int i = 0; i < 50; ++i) server_.Push(std::to_string(i));
    ASSERT_TRUE(Pump([&] { return !rec.batches.empty(); }));
    EXPECT_FALSE(ws);
    // Nobody called close(): dropping the last pointer has to be enough for the server to see the
    // end.
    EXPECT_TRUE(server_.WaitForClosed(1));
    plat::RunLoop::Main().RunFor(0.2);
    EXPECT_EQ(rec.batches.size(), 1u);
}

namespace {

// Handles each message slowly (two milliseconds of real time, as a busy room
// does) and only while the socket says the turn goes on. The first time a
// turn stops with messages left, it sets a timer on the main loop, which
// notes how many were still waiting when it fired and then does `atTimer`.
struct SlowTaker : Recorder {
    // Both describe the latest turn only, so their difference is what that turn left waiting.
    size_t given = 0, handled = 0;
    bool timerSet = false;
    std::optional<size_t> waitingAtTimer;
    std::function<void()> atTimer;
    std::optional<size_t> webSocketDidReceiveMessages(plat::WebSocket&,
                                                      const std::vector<std::string>& texts,
                                                      const std::function<bool()>& more) override {
        given = texts.size();
        handled = 0;
        // The socket is asked before each message, so a turn can also end without handling one.
        while (handled < texts.size() && more()) {
            Note("msg:" + texts[handled++]);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
            while (std::chrono::steady_clock::now() < end) {
            }
        }
        if (handled < given && !timerSet) {
            timerSet = true;
            // The timer holds a plain pointer to this recorder, so a test has to keep the recorder
            // alive until "timer" is noted.
            plat::RunLoop::Main().AddTimer(0, false, [this] {
                // If the latest turn was given 60 messages and took 5, this notes 55.
                waitingAtTimer = given - handled;
                Note("timer");
                if (atTimer) atTimer();
            });
        }
        // A smaller number than was given leaves the rest with the socket, which has to offer them
        // again in a later turn.
        return handled;
    }
};

}  // namespace

TEST_F(WebSocketTest, ABacklogIsHandledInSlicesThatLetTimersRun) {
    enum class AtTimer { Nothing, ClearDelegate, DropSocket };
    // The server lives through all three rounds and keeps counting, so each round waits for one
    // connection more.
    size_t connections = 0;
    for (AtTimer action : {AtTimer::Nothing, AtTimer::ClearDelegate, AtTimer::DropSocket}) {
        SCOPED_TRACE(static_cast<int>(action));
        auto ws = plat::WebSocket::Create(server_.Url());
        SlowTaker rec;
        if (action == AtTimer::ClearDelegate) rec.atTimer = [&] { ws->setDelegate(nullptr); };
        if (action == AtTimer::DropSocket) rec.atTimer = [&] { ws.reset(); };
        ws->setDelegate(&rec);
        ws->open();
        ASSERT_TRUE(Pump([&] { return rec.Has("open"); }));
        ASSERT_TRUE(server_.WaitForConnections(++connections));
        const int kCount = 60;  // 120 ms of handling: many slices
        for (int i = 0; i < kCount; ++i) server_.Push(std::to_string(i));
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] {
                // With nothing done at the timer, the end is known: "open", 60 messages and
                // "timer" make 62 events. In the other cases the number of messages isn't known
                // beforehand, so an empty queue marks the end, by which time any stray delivery
                // has had its chance to show.
                return rec.Has("timer") && plat::RunLoop::Main().PendingPostCount() == 0 &&
                       (action != AtTimer::Nothing || rec.events.size() == kCount + 2);
            },
            60));
        // The timer came while part of the backlog still waited.
        ASSERT_TRUE(rec.waitingAtTimer);
        EXPECT_GT(*rec.waitingAtTimer, 0u);
        // Every message came once, in order, up to the end or the timer.
        std::vector<std::string> messages;
        for (const auto& e : rec.events)
            if (e.rfind("msg:", 0) == 0) messages.push_back(e);
        // Message i has to carry the number i, so a gap, a repeat or a swap fails at the first
        // wrong place.
        for (size_t i = 0; i < messages.size(); ++i)
            ASSERT_EQ(messages[i], "msg:" + std::to_string(i));
        if (action == AtTimer::Nothing) {
            EXPECT_EQ(messages.size(), size_t(kCount));
        } else {
            // Nothing after the timer let go: the rest stopped.
            EXPECT_EQ(rec.events.back(), "timer");
            EXPECT_LT(messages.size(), size_t(kCount));
        }
        // The recorder was declared after the socket and would be destroyed first, so the socket
        // is let go while its delegate still exists.
        ws.reset();
    }
}

#include "platform/net/Reachability.h"

TEST(Reachability, OverrideWinsAndRestores) {
    using plat::NetworkStatus;
    using plat::Reachability;
    // Whatever the machine reports is taken as the reference, so the test doesn't depend on a
    // network being present.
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
        // The end of the inner override brings back the outer one, not the machine's own status.
        EXPECT_EQ(Reachability::CurrentStatus(), NetworkStatus::NotReachable);
    }
    EXPECT_EQ(Reachability::CurrentStatus(), machine);
}

// A wired or wireless local link is the local network, whatever else is up;
// only modem and tethering links are the mobile network.
TEST(Reachability, OnlyModemAndTetheringLinksAreMobile) {
    using plat::NetworkStatus;
    using plat::Reachability;
    using Link = Reachability::Link;
    const Link eth{"enp3s0", "", 1, false, true};
    const Link wlan{"wlp2s0", "wlan", 1, true, true};
    const Link modem{"wwan0", "wwan", 65534, false, true};
    const Link ppp{"ppp0", "", 512, false, true};
    const Link qmi{"rmnet_data0", "", 519, false, true};
    // Differs from eth in its name alone, so the name has to be enough to mark it as mobile.
    const Link phone{"usb0", "", 1, false, true};
    // Apart from its name, only the last field differs from eth; that has to make it count for
    // nothing.
    const Link ethDown{"eth1", "", 1, false, false};
    struct Case {
        std::vector<Link> links;
        NetworkStatus status;
    };
    // The mixed lists carry the rule: a local link wins even when a modem is listed first, and a
    // local link that is down doesn't hide a mobile one. An empty list means not reachable.
    const Case cases[] = {
        {{eth}, NetworkStatus::ReachableViaWiFi},
        {{wlan}, NetworkStatus::ReachableViaWiFi},
        {{modem}, NetworkStatus::ReachableViaWWAN},
        {{ppp}, NetworkStatus::ReachableViaWWAN},
        {{qmi}, NetworkStatus::ReachableViaWWAN},
        {{phone}, NetworkStatus::ReachableViaWWAN},
        {{modem, eth}, NetworkStatus::ReachableViaWiFi},
        {{ethDown, ppp}, NetworkStatus::ReachableViaWWAN},
        {{ethDown}, NetworkStatus::NotReachable},
        {{}, NetworkStatus::NotReachable},
    };
    for (const Case& c : cases) {
        // back() must not be called on an empty list, hence the fixed word. Only the last link is
        // named, so the modem and eth pair appears as enp3s0.
        SCOPED_TRACE(c.links.empty() ? std::string("none") : c.links.back().name);
        EXPECT_EQ(Reachability::StatusOfLinks(c.links), c.status);
    }
}
