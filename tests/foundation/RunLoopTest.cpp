#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PendingWork.h"

using plat::RunLoop;
using plat::RunLoopMode;

class RunLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::Main().BindToCurrentThread();
        RunLoop::Main().Reset();
    }
    void TearDown() override { RunLoop::Main().Reset(); }
    plat::ScopedVirtualClock clock_;
};

TEST_F(RunLoopTest, TimersFireInDeadlineOrderOnVirtualTime) {
    std::vector<std::string> fired;
    auto& loop = RunLoop::Main();
    loop.AddTimer(3.0, false, [&] { fired.push_back("c"); });
    loop.AddTimer(1.0, false, [&] { fired.push_back("a"); });
    loop.AddTimer(2.0, false, [&] { fired.push_back("b"); });
    double start = plat::Now();
    loop.RunFor(2.5);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
    EXPECT_DOUBLE_EQ(plat::Now() - start, 2.5);
    loop.RunFor(1.0);
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(RunLoopTest, RepeatingTimerKeepsPhaseAndCanCancelItself) {
    auto& loop = RunLoop::Main();
    int count = 0;
    RunLoop::TimerId id = 0;
    std::vector<double> times;
    double start = plat::Now();
    id = loop.AddTimer(0.5, true, [&] {
        times.push_back(plat::Now() - start);
        if (++count == 4) loop.CancelTimer(id);
    });
    loop.RunFor(10);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(times, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    EXPECT_FALSE(loop.HasTimer(id));
}

TEST_F(RunLoopTest, DefaultModeTimersWaitWhileTracking) {
    auto& loop = RunLoop::Main();
    int defaultFires = 0, commonFires = 0;
    loop.AddTimer(
        0.25, true, [&] { ++defaultFires; }, RunLoopMode::Default);
    loop.AddTimer(
        0.25, true, [&] { ++commonFires; }, RunLoopMode::Common);
    loop.SetCurrentMode(RunLoopMode::Tracking);
    loop.RunFor(1.0);
    EXPECT_EQ(defaultFires, 0);
    EXPECT_EQ(commonFires, 4);
    loop.SetCurrentMode(RunLoopMode::Default);
    loop.RunFor(0.5);
    // The three missed fires collapse into one, then the old phase goes on.
    EXPECT_EQ(defaultFires, 3);
}

// A flood of animations leaves a timer each: a hundred thousand waiting
// timers still fire in deadline order, equal deadlines in the order they were
// added, cancelled ones never, and each fire costs no walk over the others
// (the walk made this test take hours).
TEST_F(RunLoopTest, AHundredThousandTimersFireInOrderAndCancelledOnesNever) {
    auto& loop = RunLoop::Main();
    constexpr int kTimers = 100000;
    std::vector<int> fired;
    fired.reserve(kTimers);
    std::vector<RunLoop::TimerId> ids(kTimers);
    std::vector<double> due(kTimers);
    unsigned seed = 12345;
    for (int i = 0; i < kTimers; ++i) {
        seed = seed * 1103515245u + 12345u;
        due[i] = double((seed >> 8) % 500) / 100;  // 500 deadlines: many equal ones
        ids[i] = loop.AddTimer(due[i], false, [&fired, i] { fired.push_back(i); });
    }
    // Every third goes before it fires: half at once, half from inside a
    // timer due just before it.
    int cancellers = 0;
    for (int i = 0; i < kTimers; i += 3) {
        if (i % 2 || due[i] == 0) {
            loop.CancelTimer(ids[i]);
        } else {
            loop.AddTimer(due[i] - 0.005, false, [&loop, id = ids[i]] { loop.CancelTimer(id); });
            ++cancellers;
        }
    }
    EXPECT_EQ(loop.TimerCount(), size_t(kTimers - (kTimers + 2) / 3 + 2 * cancellers));
    loop.RunFor(6);
    std::vector<int> expected;
    for (int i = 0; i < kTimers; ++i)
        if (i % 3) expected.push_back(i);
    // Stable: equal deadlines keep the order in which the timers were added.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return due[a] < due[b]; });
    EXPECT_EQ(fired.size(), expected.size());
    EXPECT_TRUE(fired == expected);
    EXPECT_EQ(loop.TimerCount(), 0u);
}

TEST_F(RunLoopTest, RunUntilJumpsToTimersAndStopsAtTimeout) {
    auto& loop = RunLoop::Main();
    bool done = false;
    plat::DispatchAfter(3.0, [&] { done = true; });
    double start = plat::Now();
    EXPECT_TRUE(loop.RunUntil([&] { return done; }, 5.0));
    EXPECT_DOUBLE_EQ(plat::Now() - start, 3.0);
    bool never = false;
    plat::DispatchAfter(30.0, [&] { never = true; });
    EXPECT_FALSE(loop.RunUntil([&] { return never; }, 1.0));
    EXPECT_FALSE(never);
}

// A frame timer added while the others rest, or in the turn in which they
// decide to, gets the next refresh: it never waits for the later refresh an
// idle one asked for.
TEST_F(RunLoopTest, NewFrameTimerGetsTheNextRefreshWhileOthersRest) {
    auto& loop = RunLoop::Main();
    int idleRefreshes = 0;
    std::function<void()> inIdle;  // runs inside the idle timer's next refresh
    loop.AddFrameTimer([&] {
        ++idleRefreshes;
        if (auto f = std::exchange(inIdle, nullptr)) f();
        loop.NoteIdleRefresh(plat::Now() + 1.0);  // a picture at most once a second
    });
    double addedAt = 0, firedAt = 0;
    RunLoop::TimerId added = 0;
    auto addFrameTimer = [&] {
        addedAt = plat::Now();
        added = loop.AddFrameTimer([&] {
            if (firedAt == 0) firedAt = plat::Now();
            loop.NoteIdleRefresh();
        });
    };
    struct Case {
        const char* name;
        std::function<void()> add;
    } cases[] = {
        {"posted work run in the idle timer's turn", [&] { loop.Post(addFrameTimer); }},
        {"work the idle timer posts", [&] { inIdle = [&] { loop.Post(addFrameTimer); }; }},
        {"another thread", [&] { std::thread(addFrameTimer).join(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        firedAt = 0;
        const int before = idleRefreshes;
        ASSERT_TRUE(loop.RunUntil([&] { return idleRefreshes > before; }, 3));
        ASSERT_TRUE(loop.FramesResting());
        c.add();
        ASSERT_TRUE(loop.RunUntil([&] { return firedAt > 0; }, 3));
        EXPECT_LE(firedAt - addedAt, 1.5 * RunLoop::kFrameSeconds);
        loop.CancelTimer(added);
    }
}

TEST_F(RunLoopTest, WorkerHopsToMainThreadSynchronously) {
    auto& loop = RunLoop::Main();
    const auto mainId = std::this_thread::get_id();
    std::atomic<int> step{0};
    std::thread::id ranOn;
    bool sawMain = false;
    std::thread worker([&] {
        EXPECT_FALSE(plat::IsMainThread());
        plat::DispatchSyncMain([&] {
            ranOn = std::this_thread::get_id();
            sawMain = plat::IsMainThread();
            step = 1;
        });
        // Runs only after the main thread finished the block.
        EXPECT_EQ(step.load(), 1);
        plat::DispatchAsyncMain([&] { step = 2; });
    });
    EXPECT_TRUE(loop.RunUntil([&] { return step.load() == 2; }, 5.0));
    worker.join();
    EXPECT_EQ(ranOn, mainId);
    EXPECT_TRUE(sawMain);
}

TEST_F(RunLoopTest, PostedWorkRunsInOrderAndSyncOnMainRunsInline) {
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) RunLoop::Main().Post([&, i] { order.push_back(i); });
    plat::DispatchSyncMain([&] { order.push_back(-1); });
    RunLoop::Main().RunOnce(0);
    EXPECT_EQ(order, (std::vector<int>{-1, 0, 1, 2, 3, 4}));
}

// A queued block that waits for a main-loop timer does not hold the clock
// while it waits, and holds it again from the moment the timer wakes it: its
// answer lands at the timer's time, before the next timer.
TEST_F(RunLoopTest, BlockWaitingForTheMainLoopHandsOverItsShare) {
    std::vector<std::string> seen;
    std::vector<double> at;
    auto note = [&](const char* what) {
        seen.push_back(what);
        at.push_back(plat::Now());
    };
    std::string stall;
    auto previous = RunLoop::SetStallHandler([&](const std::string& what) { stall = what; });
    RunLoop::SetStallSeconds(5);
    struct Wait {
        std::mutex m;
        std::condition_variable cv;
        plat::MainLoopWait mainWait;
        bool fired = false;
    };
    auto wait = std::make_shared<Wait>();
    const double start = plat::Now();
    plat::DispatchAfter(1.0, [&, wait] {
        note("timer");
        std::lock_guard<std::mutex> lock(wait->m);
        wait->fired = true;
        wait->mainWait.Wake();
        wait->cv.notify_all();
    });
    plat::DispatchAfter(1.5, [&] { note("later timer"); });
    plat::DispatchQueue::Global()->Async([&, wait] {
        {
            std::unique_lock<std::mutex> lock(wait->m);
            while (!wait->fired) {
                wait->mainWait.Enter();
                wait->cv.wait(lock);
                wait->mainWait.Leave();
            }
        }
        // Slow work after the wake: the clock must not run on meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        plat::DispatchAsyncMain([&] { note("answer"); });
    });
    EXPECT_TRUE(RunLoop::Main().RunUntil([&] { return seen.size() == 3; }, 10));
    EXPECT_EQ(seen, (std::vector<std::string>{"timer", "answer", "later timer"}));
    ASSERT_EQ(at.size(), 3u);
    EXPECT_DOUBLE_EQ(at[1] - start, 1.0);
    EXPECT_EQ(stall, "");
    EXPECT_TRUE(plat::DispatchQueue::WaitIdle(10));
    RunLoop::SetStallSeconds(30);
    RunLoop::SetStallHandler(previous);
}

// Work that never ends holds the clock until the stall bound, then the wait
// fails with a report instead of jumping.
TEST_F(RunLoopTest, WorkThatNeverEndsIsReportedAndTheClockStaysPut) {
    std::string stall;
    auto previous = RunLoop::SetStallHandler([&](const std::string& what) { stall = what; });
    RunLoop::SetStallSeconds(0.2);
    bool fired = false;
    plat::DispatchAfter(1.0, [&] { fired = true; });
    const double start = plat::Now();
    {
        plat::PendingWork never(plat::PendingKind::Other);
        EXPECT_FALSE(RunLoop::Main().RunUntil([&] { return fired; }, 5));
        EXPECT_EQ(plat::Now(), start);
        EXPECT_NE(stall.find("1 other"), std::string::npos) << stall;
        stall.clear();
        RunLoop::Main().RunFor(2);
        EXPECT_FALSE(fired);
        EXPECT_NE(stall, "");
    }
    EXPECT_TRUE(RunLoop::Main().RunUntil([&] { return fired; }, 5));
    EXPECT_DOUBLE_EQ(plat::Now() - start, 1.0);
    RunLoop::SetStallSeconds(30);
    RunLoop::SetStallHandler(previous);
}

TEST_F(RunLoopTest, LongBacklogLetsTimersRunBetweenItsTasks) {
    auto& loop = RunLoop::Main();
    std::vector<std::string> order;
    loop.AddTimer(0, false, [&] { order.push_back("timer"); });
    // Each task takes a few milliseconds of real time, as a slow handler does.
    auto busy = [] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
        while (std::chrono::steady_clock::now() < end) {
        }
    };
    const int kTasks = 100;
    for (int i = 0; i < kTasks; ++i)
        loop.Post([&, i] {
            busy();
            order.push_back(std::to_string(i));
            if (i == 0) loop.Post([&] { order.push_back("later"); });
        });
    ASSERT_TRUE(loop.RunUntil([&] { return order.size() == kTasks + 2; }, 60));
    const auto timer = std::find(order.begin(), order.end(), "timer") - order.begin();
    EXPECT_GT(timer, 0);
    EXPECT_LT(timer, kTasks / 2);  // long before the backlog was through
    // The backlog keeps its order, and work posted meanwhile comes after it.
    std::vector<std::string> tasks;
    for (const auto& e : order)
        if (e != "timer") tasks.push_back(e);
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(tasks[i], std::to_string(i));
    EXPECT_EQ(tasks.back(), "later");
}
