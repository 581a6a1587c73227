// The main run loop with the web engine's event loop (the default GLib main
// context) as its source: an idle loop sleeps until something is due instead
// of looking every few milliseconds, and whatever the engine's side makes
// ready (an idle added from another thread, a descriptor, a GLib timeout)
// ends the wait at once.

#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebEngine.h"

namespace {

// Times this thread left the processor so far (each sleep of the loop is one).
long ThreadSwitches() {
    std::ifstream status("/proc/thread-self/status");
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class GLibLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& loop = plat::RunLoop::Main();
        loop.BindToCurrentThread();
        loop.Reset();
        // Starting the engine makes its event loop the run loop's source.
        if (!ui::WebEngineAvailable()) GTEST_SKIP() << "the web engine cannot start here";
        // Whatever the engine left ready runs first.
        for (int i = 0; i < 20; ++i) loop.RunOnce(0);
    }
    void TearDown() override { plat::RunLoop::Main().Reset(); }
};

TEST_F(GLibLoopTest, IdleLoopWithTheEngineSleepsUntilItsTimers) {
    auto& loop = plat::RunLoop::Main();
    // A GLib source with a far timeout and a run loop timer a few times a
    // second: the loop wakes for those, not every few milliseconds.
    guint far = g_timeout_add_seconds(
        60, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    int fired = 0;
    auto timer = loop.AddTimer(0.25, true, [&] { ++fired; });
    const long before = ThreadSwitches();
    const auto start = std::chrono::steady_clock::now();
    loop.RunFor(1.0);
    const long woke = ThreadSwitches() - before;
    const double took = Seconds(start);
    loop.CancelTimer(timer);
    g_source_remove(far);
    EXPECT_GE(fired, 3);
    EXPECT_LT(woke, 50) << "over " << took << " s";
}

struct Flag {
    std::atomic<bool> set{false};
};

gboolean SetFlag(gpointer data) {
    static_cast<Flag*>(data)->set = true;
    return G_SOURCE_REMOVE;
}

TEST_F(GLibLoopTest, EngineWorkEndsAWaitAtOnce) {
    auto& loop = plat::RunLoop::Main();
    // An idle added from another thread while the loop sleeps (the engine's
    // threads hand their results over so).
    {
        Flag flag;
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            g_idle_add(&SetFlag, &flag);
        });
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3 && !flag.set; ++i) loop.RunOnce(30);
        other.join();
        EXPECT_TRUE(flag.set);
        EXPECT_LT(Seconds(start), 10);
    }
    // A descriptor the context waits on becomes readable.
    {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        Flag flag;
        guint watch = g_unix_fd_add(
            pipeFds[0], G_IO_IN,
            [](gint fd, GIOCondition, gpointer data) -> gboolean {
                char c;
                [[maybe_unused]] ssize_t n = read(fd, &c, 1);
                static_cast<Flag*>(data)->set = true;
                return G_SOURCE_CONTINUE;
            },
            &flag);
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            [[maybe_unused]] ssize_t n = write(pipeFds[1], "x", 1);
        });
        for (int i = 0; i < 3 && !flag.set; ++i) loop.RunOnce(30);
        other.join();
        EXPECT_TRUE(flag.set);
        g_source_remove(watch);
        close(pipeFds[0]);
        close(pipeFds[1]);
    }
    // The context's own timeout ends the wait when it is due.
    {
        Flag flag;
        g_timeout_add(100, &SetFlag, &flag);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3 && !flag.set; ++i) loop.RunOnce(30);
        EXPECT_TRUE(flag.set);
        EXPECT_LT(Seconds(start), 10);
    }
    // Work posted to the run loop from another thread ends a wait as before.
    {
        std::atomic<bool> ran{false};
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            loop.Post([&] { ran = true; });
        });
        for (int i = 0; i < 3 && !ran; ++i) loop.RunOnce(30);
        other.join();
        EXPECT_TRUE(ran);
    }
}

}  // namespace
