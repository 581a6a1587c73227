#include "platform/foundation/HeapReturn.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "platform/foundation/Log.h"

namespace plat {

namespace {

struct HeapReturnState {
    HeapReturn decider;
    RunLoop::TimerId timer = 0;
    int returns = 0;
};

HeapReturnState& Shared() {
    static HeapReturnState state;
    return state;
}

void CheckHeap() {
    HeapReturnState& s = Shared();
    const HeapReturn::Figures before = HeapReturn::Read();
    if (!s.decider.Decide(before)) return;
    malloc_trim(0);
    const HeapReturn::Figures after = HeapReturn::Read();
    s.decider.Returned(after);
    ++s.returns;
    Logf(LogLevel::Info, "memory", "gave back %zu MB of freed memory",
         before.residentBytes > after.residentBytes
             ? (before.residentBytes - after.residentBytes) >> 20
             : 0);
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
    s.timer = RunLoop::Main().AddTimer(kCheckSeconds, true, CheckHeap);
}

int HeapReturn::Returns() {
    return Shared().returns;
}

}  // namespace plat
