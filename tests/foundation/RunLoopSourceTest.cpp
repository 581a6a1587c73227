// The run loop with an outside source that it waits on through a descriptor:
// an idle loop sleeps until its timers or the source's own wake-up, and the
// source becoming ready ends a wait at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace {

// A source standing for the web engine's event loop: a pipe that other
// threads write to, and a wake-up of its own when asked for one.
struct PipeSource : plat::RunLoopSource {
    int fds[2] = {-1, -1};
    double ownTimeout = -1;
    int prepared = 0, dispatched = 0, bytes = 0;
    PipeSource() { EXPECT_EQ(pipe(fds), 0); }
    ~PipeSource() override {
        close(fds[0]);
        close(fds[1]);
    }
    void Prepare(std::vector<pollfd>& out, double& timeout) override {
        ++prepared;
        out.push_back({fds[0], POLLIN, 0});
        if (ownTimeout >= 0) timeout = std::min(timeout, ownTimeout);
    }
    bool Dispatch(const pollfd* answers, size_t count) override {
        ++dispatched;
        EXPECT_EQ(count, 1u);
        if (count < 1 || !(answers[0].revents & POLLIN)) return false;
        char buffer[64];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) bytes += static_cast<int>(n);
        return n > 0;
    }
};

class RunLoopSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loop.SetExternalSource(&source);
        loop.RunOnce(0);
    }
    plat::RunLoop loop;  // bound to this thread, on the process's real clock
    PipeSource source;
};

TEST_F(RunLoopSourceTest, IdleLoopWakesOnlyForItsTimers) {
    int fired = 0;
    loop.AddTimer(0.2, true, [&] { ++fired; });
    const auto wakes = loop.WakeCount();
    loop.RunFor(1.0);
    EXPECT_GE(fired, 4);
    EXPECT_LT(loop.WakeCount() - wakes, 50u);
    // Every look at the source was answered.
    EXPECT_EQ(source.prepared, source.dispatched);
}

TEST_F(RunLoopSourceTest, ReadySourceAndPostedWorkEndAWaitAtOnce) {
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        [[maybe_unused]] ssize_t n = write(source.fds[1], "ab", 2);
    });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3 && source.bytes < 2; ++i) loop.RunOnce(30);
    writer.join();
    EXPECT_EQ(source.bytes, 2);

    std::atomic<bool> ran{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        loop.Post([&] { ran = true; });
    });
    for (int i = 0; i < 3 && !ran; ++i) loop.RunOnce(30);
    poster.join();
    EXPECT_TRUE(ran);
    // Neither waited anywhere near its 30 s.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10);
    EXPECT_EQ(source.prepared, source.dispatched);
}

TEST_F(RunLoopSourceTest, SourceOwnWakeUpBoundsTheWait) {
    source.ownTimeout = 0.05;
    const auto start = std::chrono::steady_clock::now();
    const int before = source.dispatched;
    loop.RunOnce(30);  // nothing becomes ready: the source's wake-up ends the wait
    EXPECT_GT(source.dispatched, before);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10);
}

TEST_F(RunLoopSourceTest, SourceRemovedLoopStillWakesForPostsAndTimers) {
    loop.SetExternalSource(nullptr);
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.Post([&] { ran = true; });
    });
    for (int i = 0; i < 3 && !ran; ++i) loop.RunOnce(30);
    poster.join();
    EXPECT_TRUE(ran);
    bool fired = false;
    loop.AddTimer(0.05, false, [&] { fired = true; });
    for (int i = 0; i < 3 && !fired; ++i) loop.RunOnce(30);
    EXPECT_TRUE(fired);
}

}  // namespace

// The loop's frame timers (the engine's refresh, the window's pump) fire in
// one wake-up, and while they run the other timers and the source's own
// timeouts wait for the next refresh: the loop wakes once per refresh.
TEST_F(RunLoopSourceTest, FrameTimersShareTheirWakeUpsAndOthersJoinThem) {
    std::vector<std::uint64_t> wakesA, wakesB;
    loop.AddFrameTimer([&] { wakesA.push_back(loop.WakeCount()); });
    loop.RunFor(0.05);
    loop.AddFrameTimer([&] { wakesB.push_back(loop.WakeCount()); });
    int other = 0;
    loop.AddTimer(0.0237, true, [&] { ++other; });
    source.ownTimeout = 0.004;  // the web engine asks for a look every 4 ms
    const auto wakes = loop.WakeCount();
    loop.RunFor(1.0);
    const auto woke = loop.WakeCount() - wakes;
    EXPECT_GE(wakesB.size(), 40u);
    EXPECT_GE(other, 25);
    // About 60 refreshes; before, each timer and the source woke it itself.
    EXPECT_LE(woke, 75u);
    // Every fire of the later timer came in a wake-up of the first one.
    size_t shared = 0;
    for (auto w : wakesB) shared += std::count(wakesA.begin(), wakesA.end(), w) > 0;
    EXPECT_GE(shared + 2, wakesB.size());
    EXPECT_EQ(source.prepared, source.dispatched);
}

// Frame timers that find nothing to do rest: the loop sleeps through the
// refreshes until a post, the source, a timer, a rest descriptor or a request
// comes, then fires them at once, once.
TEST_F(RunLoopSourceTest, IdleFrameTimersRestUntilSomethingComes) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    int refreshes = 0, requestsA = 0, requestsB = 0;
    std::vector<double> firedAt;
    loop.AddFrameTimer([&] {
        ++refreshes;
        firedAt.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
        if (requestsA > 0 && requestsA-- == 1) loop.RequestRefresh();  // a new picture
        loop.NoteIdleRefresh();
    });
    loop.AddFrameTimer(
        [&] {
            // The window's pump: input read is work to draw, no rest yet.
            char buffer[16];
            if (read(input[0], buffer, sizeof buffer) > 0) return;
            if (requestsB > 0 && requestsB-- == 1) loop.RequestRefresh();
            loop.NoteIdleRefresh();
        },
        plat::RunLoopMode::Common, input[0]);
    ASSERT_EQ(fcntl(input[0], F_SETFL, O_NONBLOCK), 0);
    auto quiet = [&](double seconds) {
        const int before = refreshes;
        const auto wakes = loop.WakeCount();
        loop.RunFor(seconds);
        EXPECT_LE(loop.WakeCount() - wakes, 3u) << "asleep through the refreshes";
        return refreshes - before;
    };
    loop.RunFor(0.1);
    EXPECT_TRUE(loop.FramesResting());
    EXPECT_EQ(quiet(0.5), 0);

    struct Case {
        const char* what;
        std::function<void()> poke;  // from another thread
        int refreshes;
    } cases[] = {
        {"a post", [&] { loop.Post([] {}); }, 1},
        {"the source", [&] { EXPECT_EQ(write(source.fds[1], "x", 1), 1); }, 1},
        {"a timer", [&] { loop.AddTimer(0, false, [] {}); }, 1},
        {"input on the rest descriptor", [&] { EXPECT_EQ(write(input[1], "k", 1), 1); }, 2},
        // What a frame timer asks is answered by those after it in the same
        // refresh (the window shows the engine's new picture), or by the next.
        {"a request the later frame timer answers", [&] { loop.Post([&] { requestsA = 1; }); }, 1},
        {"a request in the last frame timer", [&] { loop.Post([&] { requestsB = 1; }); }, 2},
    };
    for (const Case& c : cases) {
        const int before = refreshes;
        double pokedAt = 0;
        std::thread poker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pokedAt =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            c.poke();
        });
        loop.RunUntil([&] { return refreshes > before; }, 5);
        poker.join();
        ASSERT_GT(refreshes, before) << c.what;
        EXPECT_LT(firedAt[before] - pokedAt, 0.25) << c.what << ": at once, on a loaded machine";
        loop.RunFor(0.1);
        EXPECT_EQ(refreshes - before, c.refreshes) << c.what;
        EXPECT_TRUE(loop.FramesResting()) << c.what;
        EXPECT_EQ(quiet(0.3), 0) << c.what;
    }
    close(input[0]);
    close(input[1]);
}

// An idle frame timer that wants a refresh later (a picture drawn at most so
// often) gets that one, on the refreshes' grid, and none in between.
TEST_F(RunLoopSourceTest, AnIdleFrameTimerGetsTheRefreshItAskedFor) {
    std::vector<double> at;
    loop.AddFrameTimer([&] {
        at.push_back(plat::Now());
        loop.NoteIdleRefresh(plat::Now() + 0.1);
    });
    loop.RunFor(0.05);
    const size_t before = at.size();
    const auto wakes = loop.WakeCount();
    loop.RunFor(1.0);
    EXPECT_NEAR(static_cast<double>(at.size() - before), 10, 2);
    EXPECT_LE(loop.WakeCount() - wakes, 14u);
    for (size_t i = before + 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], 0.1 - plat::RunLoop::kFrameSeconds / 2) << "none between";
}

// Work posted to run within a refresh waits for it instead of waking the
// loop, but is never left behind a longer sleep.
TEST_F(RunLoopSourceTest, PostWithinJoinsTheNextRefreshAndWakesALongSleep) {
    int refreshes = 0;
    const auto frameTimer = loop.AddFrameTimer([&] { ++refreshes; });
    std::atomic<int> ran{0};
    std::atomic<double> worst{0};
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
            const auto at = std::chrono::steady_clock::now();
            loop.PostWithin(plat::RunLoop::kFrameSeconds, [&, at] {
                const double late =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
                worst = std::max(worst.load(), late);
                ++ran;
            });
        }
        done = true;
    });
    const auto wakes = loop.WakeCount();
    const int before = refreshes;
    loop.RunUntil([&] { return done && ran == 20; }, 5);
    poster.join();
    EXPECT_EQ(ran, 20);
    // The posts woke nothing of their own: about a wake-up per refresh.
    EXPECT_LE(loop.WakeCount() - wakes, static_cast<std::uint64_t>(refreshes - before) + 4);
    EXPECT_LT(worst, 0.25) << "within about a refresh, on a loaded machine";

    loop.CancelTimer(frameTimer);
    std::atomic<bool> late{false};
    std::thread again([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.PostWithin(plat::RunLoop::kFrameSeconds, [&] { late = true; });
    });
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3 && !late; ++i) loop.RunOnce(30);
    again.join();
    EXPECT_TRUE(late);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10);
}

// On a clock that is not virtual a run lasts its whole timeout: nothing of
// real time cuts it short (a timed run of the program past 60 s ended at
// 60 s). A clock at half the real speed makes 3 s of it take 6 s of real
// time, longer than the shortest real-time guard.
TEST_F(RunLoopSourceTest, RunUntilLastsItsTimeoutOnAProcessClockThatIsNotVirtual) {
    struct HalfSpeedClock : plat::Clock {
        double Now() const override {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count() /
                   2;
        }
    };
    plat::SetClock(std::make_shared<HalfSpeedClock>());
    const double start = plat::Now();
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 3));
    const double lasted = plat::Now() - start;
    plat::SetClock(nullptr);
    EXPECT_GE(lasted, 3);
}
