#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"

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
