#include "platform/foundation/HeapReturn.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace plat {

namespace {

struct HeapReturnState {
    // The decider is the background check's own: one check runs at a time.
    HeapReturn decider;
    std::shared_ptr<DispatchQueue> queue;
    RunLoop::TimerId timer = 0;
    std::atomic<bool> checking{false};
    std::atomic<int> returns{0};
    std::atomic<double> longest{0};
};

HeapReturnState& Shared() {
    // Never destroyed: a check may still run on its queue at exit.
    static auto* state = new HeapReturnState;
    return *state;
}

// On the background queue.
void CheckHeap(HeapReturnState& s) {
    const HeapReturn::Figures before = HeapReturn::Read();
    if (!s.decider.Decide(before)) return;
    const auto start = std::chrono::steady_clock::now();
    malloc_trim(0);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const HeapReturn::Figures after = HeapReturn::Read();
    s.decider.Returned(after);
    if (took > s.longest.load()) s.longest = took;
    ++s.returns;
    Logf(LogLevel::Info, "memory", "gave back %zu MB of freed memory in %.0f ms",
         before.residentBytes > after.residentBytes
             ? (before.residentBytes - after.residentBytes) >> 20
             : 0,
         1000 * took);
}

// On the main loop: a check still running lets this one pass.
void PostCheck() {
    HeapReturnState& s = Shared();
    if (s.checking.exchange(true)) return;
    s.queue->Async([&s] {
        CheckHeap(s);
        s.checking = false;
    });
}

}  // namespace

bool HeapReturn::Decide(const Figures& now) {
    const bool freeNow = now.freeBytes >= kFreeBytes;
    const bool give =
        freeNow && freeBefore_ && now.residentBytes >= residentAfterReturn_ + kGrowthBytes;
    freeBefore_ = freeNow && !give;
    return give;
}

void HeapReturn::Returned(const Figures& after) {
    residentAfterReturn_ = after.residentBytes;
}

HeapReturn::Figures HeapReturn::Read() {
    Figures f;
    const struct mallinfo2 heap = mallinfo2();
    f.freeBytes = heap.fordblks;
    // Resident pages less those backed by files: what the process itself holds.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long size = 0, resident = 0, shared = 0;
        if (std::fscanf(statm, "%lu %lu %lu", &size, &resident, &shared) == 3 && resident >= shared)
            f.residentBytes = std::size_t(resident - shared) * std::size_t(sysconf(_SC_PAGESIZE));
        std::fclose(statm);
    }
    return f;
}

void HeapReturn::Start() {
    HeapReturnState& s = Shared();
    if (s.timer && RunLoop::Main().HasTimer(s.timer)) return;
    if (!s.queue) s.queue = DispatchQueue::CreateSerial("heap-return");
    s.timer = RunLoop::Main().AddTimer(kCheckSeconds, true, PostCheck);
}

int HeapReturn::Returns() {
    return Shared().returns;
}

double HeapReturn::LongestReturnSeconds() {
    return Shared().longest;
}

}  // namespace plat
