/*
 * Checks the order, concurrency and limits of the dispatch and operation queues with real threads.
 * Blocks stop at a Gate, which holds the queue in a known state while the test looks at it;
 * WaitFor polls for states that other threads bring about. Blocks capture the test's locals by
 * reference, so each test waits for its work to finish before those locals go. Counters shared
 * with running blocks are atomic or kept under a mutex.
 */
#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using plat::DispatchQueue;
using plat::OperationQueue;

namespace {

// A latch the test opens to let blocked operations finish.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // The predicate covers both a spurious wake-up and a gate opened before anyone waits. Nothing
    // closes the gate again, so late arrivals pass straight through.
    void Wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return open; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        // Several blocks may wait at one gate, so all are woken, and after the lock is let go so
        // that they can take it.
        cv.notify_all();
    }
};

// Returns false on timeout instead of failing, so the caller can still open its gate. The
// condition runs on the calling thread while blocks change what it reads, so it needs atomics or a
// lock.
template <typename F>
bool WaitFor(F cond, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(DispatchQueue, SerialQueueRunsBlocksOneAtATimeInOrder) {
    auto q = DispatchQueue::CreateSerial("test.serial");
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 50; ++i) {
        q->Async([&, i] {
            // fetch_add returns the old value: anything but 0 means another block is between here
            // and the fetch_sub.
            if (inside.fetch_add(1) != 0) overlapped = true;
            {
                std::lock_guard<std::mutex> lock(m);
                order.push_back(i);
            }
            inside.fetch_sub(1);
        });
    }
    // Serves as a barrier: on a serial queue this empty block runs after the 50 before it, so
    // order can then be read without the lock.
    q->Sync([] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(q->Label(), "test.serial");
}

TEST(DispatchQueue, SerialQueueFinishesWorkAfterItsOwnerLetsGo) {
    std::atomic<int> ran{0};
    {
        // The only handle held here goes at the closing brace, perhaps with blocks still waiting;
        // ran is declared outside because they outlive it.
        auto q = DispatchQueue::CreateSerial("test.released");
        for (int i = 0; i < 10; ++i) q->Async([&] { ran++; });
    }
    EXPECT_TRUE(WaitFor([&] { return ran.load() == 10; }));
}

TEST(DispatchQueue, GlobalQueueRunsBlockingWorkConcurrently) {
    // Blocking requests share the pool: many blocked blocks must not starve others.
    Gate gate;
    std::atomic<int> started{0};
    for (int i = 0; i < 12; ++i) {
        DispatchQueue::Global()->Async([&] {
            started++;
            gate.Wait();
        });
    }
    // All 12 are now held at the gate, so the block below needs a thread beyond theirs.
    EXPECT_TRUE(WaitFor([&] { return started.load() == 12; }));
    std::atomic<bool> other{false};
    DispatchQueue::Global(plat::QueuePriority::High)->Async([&] { other = true; });
    EXPECT_TRUE(WaitFor([&] { return other.load(); }));
    gate.Open();
    // The blocks use gate and started, so they must be done before the test returns.
    EXPECT_TRUE(DispatchQueue::WaitIdle(5));
}

// Workers woken for earlier blocks may not have taken them yet when the next
// block comes: a burst larger than the idle workers must still give every
// block a thread, or a block waits behind ones that wait for it (or for the
// main loop). Each round leaves one idle worker fewer than its burst.
TEST(DispatchQueue, EveryBlockOfABurstGetsAThreadWhileIdleWorkersWake) {
    for (int burst = 2; burst <= 24; ++burst) {
        Gate gate;
        std::atomic<int> started{0};
        for (int i = 0; i < burst; ++i) {
            DispatchQueue::Global()->Async([&] {
                started++;
                gate.Wait();
            });
        }
        const bool all = WaitFor([&] { return started.load() == burst; });
        // Read before the gate opens, since blocks that start late would raise the count and hide
        // the shortfall.
        const int seen = started.load();
        gate.Open();
        ASSERT_TRUE(DispatchQueue::WaitIdle(10));
        // Asserted only after the gate has opened and the pool is idle: an assert returns at once,
        // and blocks still waiting would be left with a gate that is gone.
        ASSERT_TRUE(all) << seen << " of " << burst << " blocks started";
    }
}

TEST(OperationQueue, LimitSuspendResumeAndCount) {
    auto q = OperationQueue::Create("gifts", 2);
    std::vector<size_t> counts;
    std::mutex cm;
    q->SetOperationCountObserver([&](size_t n) {
        std::lock_guard<std::mutex> lock(cm);
        counts.push_back(n);
    });
    // Suspended before the first add, so the count can reach exactly 5 with none started.
    q->SetSuspended(true);
    Gate gate;
    std::atomic<int> running{0}, maxRunning{0}, done{0};
    for (int i = 0; i < 5; ++i) {
        q->AddOperationWithBlock([&] {
            int now = ++running;
            int prev = maxRunning.load();
            // Raises the maximum without a lock. A failed exchange reloads prev, so the loop ends
            // once this block's figure is stored or another's is at least as high.
            while (now > prev && !maxRunning.compare_exchange_weak(prev, now)) {
            }
            gate.Wait();
            --running;
            ++done;
        });
    }
    EXPECT_EQ(q->OperationCount(), 5u);
    EXPECT_EQ(running.load(), 0);  // suspended: nothing starts
    q->SetSuspended(false);
    EXPECT_TRUE(WaitFor([&] { return running.load() == 2; }));
    gate.Open();
    EXPECT_TRUE(q->WaitUntilAllOperationsAreFinished(5));
    EXPECT_EQ(done.load(), 5);
    EXPECT_EQ(maxRunning.load(), 2);
    EXPECT_EQ(q->OperationCount(), 0u);
    // The observer writes counts under this lock from whichever thread changes the count.
    std::lock_guard<std::mutex> lock(cm);
    ASSERT_FALSE(counts.empty());
    // The observer hears of the first add as 1 and of the last finish as 0.
    EXPECT_EQ(counts.front(), 1u);
    EXPECT_EQ(counts.back(), 0u);
}

TEST(OperationQueue, CancelAllDropsWaitingAndFlagsRunning) {
    auto q = OperationQueue::Create("awards", 1);
    Gate gate;
    std::atomic<bool> started{false};
    auto first = std::make_shared<plat::BlockOperation>([&] {
        started = true;
        gate.Wait();
    });
    std::atomic<int> laterRan{0};
    q->AddOperation(first);
    for (int i = 0; i < 3; ++i) q->AddOperationWithBlock([&] { laterRan++; });
    // The first operation must be running before the cancel, or it would be dropped with the
    // waiting ones.
    EXPECT_TRUE(WaitFor([&] { return started.load(); }));
    q->CancelAllOperations();
    EXPECT_TRUE(first->IsCancelled());
    // The three waiting operations leave the count at once. The running one is only flagged: it
    // stays counted until its block returns.
    EXPECT_EQ(q->OperationCount(), 1u);
    gate.Open();
    EXPECT_TRUE(q->WaitUntilAllOperationsAreFinished(5));
    EXPECT_EQ(laterRan.load(), 0);
    EXPECT_TRUE(first->IsFinished());
}

TEST(OperationQueue, WaitingBoundDropsTheOldestWaiting) {
    auto q = OperationQueue::Create("gifts", 1);
    q->SetMaxWaitingOperationCount(2);
    Gate gate;
    std::atomic<bool> started{false};
    std::mutex m;
    std::vector<int> ran;
    q->AddOperationWithBlock([&] {
        started = true;
        gate.Wait();
    });
    // Until it starts, the blocker would itself count as waiting and could be the oldest one
    // dropped.
    EXPECT_TRUE(WaitFor([&] { return started.load(); }));
    // Keeps the operations alive so that a dropped one can still be asked for its state.
    std::vector<std::shared_ptr<plat::BlockOperation>> ops;
    for (int i = 0; i < 5; ++i) {
        ops.push_back(std::make_shared<plat::BlockOperation>([&, i] {
            std::lock_guard<std::mutex> lock(m);
            ran.push_back(i);
        }));
        // 0 and 1 fill the two waiting places; then adding 2 drops 0, 3 drops 1 and 4 drops 2,
        // which leaves 3 and 4.
        q->AddOperation(ops.back());
    }
    EXPECT_EQ(q->OperationCount(), 3u);  // the running one and two waiting
    EXPECT_EQ(q->DroppedOperationCount(), 3u);
    // A dropped operation counts as finished as well as cancelled, though its block never ran.
    EXPECT_TRUE(ops[0]->IsCancelled() && ops[0]->IsFinished());
    gate.Open();
    EXPECT_TRUE(q->WaitUntilAllOperationsAreFinished(5));
    EXPECT_EQ(ran, (std::vector<int>{3, 4}));
}
