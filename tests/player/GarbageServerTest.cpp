// A stream server that answers with garbage: the room's window goes on
// drawing (the connection, its handshake and every read run off the main
// thread), the client's memory stays flat whatever the garbage claims, and
// the player reports the failed connection and tries again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "player/CPlayerEngine.h"
#include "player/PlayerApi.h"
#include "player/VideoPlayer.h"
#include "player/VideoView.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/rtmp/GarbageRtmpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Mode = GarbageRtmpServer::Mode;

constexpr double kTickSeconds = 0.010;
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kGrowthBound = (size_t(50) + 256) << 20;  // the sanitizer's quarantine
// Every step of the player runs several times slower under the sanitizers; a
// main thread that waited on the network would still be held for seconds.
constexpr auto kMaxLate = std::chrono::milliseconds(300);
#else
constexpr size_t kGrowthBound = size_t(50) << 20;
constexpr auto kMaxLate = std::chrono::milliseconds(100);
#endif

struct Row {
    const char* name;
    Mode mode;
    uint32_t claim;
};

// The peak resident size, sampled from a thread of its own so a frozen main
// thread cannot hide it.
class PeakMemory {
  public:
    PeakMemory() : m_start(testsupport::ResidentBytes()), m_peak(m_start) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                size_t now = testsupport::ResidentBytes();
                if (now > m_peak) m_peak = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PeakMemory() {
        m_stop = true;
        m_thread.join();
    }
    size_t Growth() const { return m_peak.load() - m_start; }

  private:
    size_t m_start;
    std::atomic<size_t> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// How long the calling thread has waited for a processor while it could
// run, from the scheduler's own figures; 0 where the kernel keeps none.
std::chrono::nanoseconds RunQueueWait() {
    unsigned long long running = 0, waiting = 0;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(f, "%llu %llu", &running, &waiting) != 2) waiting = 0;
        std::fclose(f);
    }
    return std::chrono::nanoseconds(waiting);
}

class GarbageServer : public ::testing::TestWithParam<Row> {};

}  // namespace

TEST_P(GarbageServer, WindowKeepsDrawingMemoryStaysFlatAndThePlayerReportsTheFailure) {
    const Row row = GetParam();
    plat::RunLoop& loop = plat::RunLoop::Main();
    loop.BindToCurrentThread();
    GarbageRtmpServer server(row.mode, row.claim);
    ASSERT_TRUE(server.Start());

    VideoView view;
    VideoPlayer player(&view);
    auto failures = [&] {
        CPlayerEngine* engine = PlayerGetEngine(player.videoHanlde());
        return engine && engine->Source() ? engine->Source()->ConnectionFailures() : 0u;
    };

    PeakMemory memory;
    // The window's own beat: how late it ever comes is how long the main
    // thread was held. Time it spent waiting for a processor that other
    // work on a busy machine had is no holding of the player's: it is taken
    // out of each gap.
    Clock::time_point last = Clock::now();
    std::chrono::nanoseconds lastWait = RunQueueWait();
    Clock::duration worst{};
    auto tick = loop.AddTimer(kTickSeconds, true, [&] {
        Clock::time_point now = Clock::now();
        const std::chrono::nanoseconds wait = RunQueueWait();
        worst = std::max(worst, (now - last) - (wait - lastWait));
        last = now;
        lastWait = wait;
    });
    loop.Post([&] { player.playVideo(server.Url("show")); });
    // The garbage ends the connection, the player says so and connects again.
    const bool retried =
        loop.RunUntil([&] { return failures() >= 1 && server.Connections() >= 2; }, 10.0);
    loop.Post([&] { player.stopVideo(); });
    loop.RunFor(0.1);
    loop.CancelTimer(tick);

    EXPECT_TRUE(retried) << "failures " << failures() << ", connections " << server.Connections();
    EXPECT_GT(server.GarbageSent(), 0u);
    EXPECT_LE(worst, std::chrono::milliseconds(10) + kMaxLate)
        << "the main loop was held for "
        << std::chrono::duration_cast<std::chrono::milliseconds>(worst).count() << " ms";
    EXPECT_LT(memory.Growth(), kGrowthBound) << "grew " << (memory.Growth() >> 20) << " MiB";
    EXPECT_EQ(player.videoHanlde(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GarbageServer,
    ::testing::Values(Row{"RandomBytesForAHandshake", Mode::RandomBytes, 0},
                      Row{"RandomBytesAfterAValidHandshake", Mode::HandshakeThenRandom, 0},
                      Row{"RandomBytesOnceThePlayStarted", Mode::PlayThenRandom, 0},
                      Row{"AMessageClaiming16MBThatTrickles", Mode::ClaimThenTrickle, 0xffffff}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
