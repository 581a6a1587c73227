// Play returns at once and Stop ends a playback within its bound while the
// connection hangs: a server that accepts and never answers, one whose
// backlog is full so the connection is never accepted, and a host name whose
// look-up takes seconds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "player/CPlayerEngine.h"
#include "player/RtmpConnection.h"
#include "tests/support/LoopbackListener.h"

namespace {

using Clock = std::chrono::steady_clock;

int ConnectNonBlocking(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    return fd;
}

// Plays `port`, which must return at once since the connection is made on
// the receive thread, stops once the connection attempt has begun and hangs,
// and gives the time Stop took.
Clock::duration StopWhileConnecting(int port, const std::function<bool()>& hung) {
    CPlayerEngine engine;
    PlayerOpenParam param{};
    param.right = 320;
    param.bottom = 240;
    std::snprintf(param.url, sizeof(param.url), "rtmp://127.0.0.1:%d/live/show", port);
    EXPECT_EQ(engine.Open(&param), 0);
    auto playStart = Clock::now();
    EXPECT_EQ(engine.Play(), 0);
    EXPECT_LT(Clock::now() - playStart, std::chrono::milliseconds(500));
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!(engine.Source()->ConnectAttempts() >= 1 && hung()) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(engine.Source()->ConnectAttempts(), 1u);
    EXPECT_EQ(engine.Source()->ConnectionFailures(), 0u) << "the connection did not hang";
    auto start = Clock::now();
    engine.Stop();
    auto took = Clock::now() - start;
    EXPECT_FALSE(engine.Source()->IsRunning());
    // Giving up on request is no failure to report.
    EXPECT_EQ(engine.Source()->ConnectionFailures(), 0u);
    engine.Close();
    return took;
}

}  // namespace

TEST(StalledConnect, StopEndsAConnectionTheServerNeverAnswers) {
    int port = 0;
    int listener = testsupport::ListenOnLoopback(4, &port);
    ASSERT_GE(listener, 0);
    std::atomic<int> accepted{-1};
    std::thread server([&] { accepted = accept(listener, nullptr, nullptr); });
    auto took = StopWhileConnecting(port, [&] { return accepted.load() >= 0; });
    EXPECT_LT(took, std::chrono::seconds(2));
    server.join();
    close(accepted);
    close(listener);
}

TEST(StalledConnect, StopEndsAConnectionNeverAccepted) {
    int port = 0;
    int listener = testsupport::ListenOnLoopback(0, &port);
    ASSERT_GE(listener, 0);
    // Fill the backlog: later connections are never answered.
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) fillers.push_back(ConnectNonBlocking(port));
    pollfd first{fillers[0], POLLOUT, 0};
    ASSERT_EQ(poll(&first, 1, 5000), 1);
    auto took = StopWhileConnecting(port, [] { return true; });
    EXPECT_LT(took, std::chrono::seconds(2));
    for (int fd : fillers) close(fd);
    close(listener);
}

namespace {
std::atomic<bool> g_lookupStarted{false};
// A name server that takes its time: the look-up answers after 3 s.
int SlowResolver(const char* host, const char* port, const addrinfo* hints, addrinfo** found) {
    g_lookupStarted = true;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return getaddrinfo(host, port, hints, found);
}
}  // namespace

TEST(StalledConnect, StopEndsAConnectionWhoseHostLookUpHangs) {
    g_lookupStarted = false;
    RtmpConnection::SetResolverForTesting(&SlowResolver);
    auto took = StopWhileConnecting(1935, [] { return g_lookupStarted.load(); });
    RtmpConnection::SetResolverForTesting(nullptr);
    EXPECT_LT(took, std::chrono::milliseconds(500));
}
