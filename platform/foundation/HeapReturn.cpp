#include "platform/foundation/HeapReturn.h"

#include <malloc.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/foundation/Log.h"

namespace plat {

namespace {

// Slice sizes, largest first: a size is taken until the heap had to grow for
// one (no free block inside is left that large), then the next. The smaller
// ones reach the pieces left between blocks still in use; below 8 KB a slice
// rarely covers a whole page.
constexpr std::size_t kSliceSizes[] = {std::size_t(64) << 10, std::size_t(16) << 10,
                                       std::size_t(8) << 10};
constexpr std::size_t kSizes = sizeof kSliceSizes / sizeof kSliceSizes[0];
// What the allocator writes into a free block (its links) and the next
// block's header: pages touching these stay, or freeing the slice would
// bring them back at once.
constexpr std::size_t kHeadBytes = 64, kTailBytes = 16;

// This thread's own running time: a turn's work without the time the
// system gave other threads meanwhile.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double RealSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Pass {
    std::vector<void*> slices;
    std::size_t target = 0, taken = 0, givenBack = 0;
    std::size_t size = 0;  // index into kSliceSizes
    bool freeing = false;
    std::size_t freed = 0;
    HeapReturn::Figures before;
    double started = 0;
    double longestTurn = 0, longestTurnRunning = 0;
    RunLoop::TimerId next = 0;
};

struct HeapReturnState {
    HeapReturn decider;
    RunLoop::TimerId timer = 0;
    Pass* pass = nullptr;
    int returns = 0;
    std::size_t givenBack = 0;
    long turns = 0;
    double longestTurn = 0;
};

HeapReturnState& Shared() {
    static HeapReturnState state;
    return state;
}

// Hands the whole pages inside a slice back to the system.
std::size_t GiveBackPages(void* slice, std::size_t usable) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(slice);
    if (usable < kHeadBytes + kTailBytes + page) return 0;
    const std::uintptr_t from = (p + kHeadBytes + page - 1) & ~(page - 1);
    const std::uintptr_t to = (p + usable - kTailBytes) & ~(page - 1);
    if (to <= from) return 0;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0) return 0;
    return to - from;
}

// Takes one slice; false once this pass has taken what it can.
bool TakeSlice(Pass& p) {
    while (p.size < kSizes) {
        const std::size_t size = kSliceSizes[p.size];
        void* const end = sbrk(0);
        // The request that makes a block of exactly `size`.
        void* slice = std::malloc(size - sizeof(std::size_t));
        if (!slice) return false;
        if (sbrk(0) != end) {
            // Nothing free inside the heap is this large any more.
            std::free(slice);
            ++p.size;
            continue;
        }
        const std::size_t usable = malloc_usable_size(slice);
        p.slices.push_back(slice);
        p.taken += usable;
        p.givenBack += GiveBackPages(slice, usable);
        return p.taken < p.target;
    }
    return false;
}

void Turn();

void EndPass(HeapReturnState& s) {
    Pass& p = *s.pass;
    const HeapReturn::Figures after = HeapReturn::Read();
    s.decider.Returned(after);
    ++s.returns;
    s.givenBack += p.givenBack;
    Logf(LogLevel::Info, "memory",
         "gave back %zu MB of freed memory in %zu slices over %.1f s, the longest turn "
         "%.1f ms (%.1f ms running; resident %zu -> %zu MB)",
         p.givenBack >> 20, p.slices.size(), RealSeconds() - p.started, 1000 * p.longestTurn,
         1000 * p.longestTurnRunning, p.before.residentBytes >> 20, after.residentBytes >> 20);
    delete s.pass;
    s.pass = nullptr;
}

// One turn of a pass: slices for kTurnSeconds, then the loop's other work
// for as long again at least (a timer's turn: it fires once per loop turn,
// never twice before the frames due with it). The slices are freed the same
// way once taken.
void Turn() {
    HeapReturnState& s = Shared();
    if (!s.pass) return;
    Pass& p = *s.pass;
    const double start = RealSeconds(), running = ThreadSeconds();
    bool more = true;
    do {
        if (!p.freeing) {
            if (!TakeSlice(p)) p.freeing = true;
        } else if (p.freed < p.slices.size()) {
            std::free(p.slices[p.freed++]);
        } else {
            more = false;
        }
    } while (more && RealSeconds() - start < HeapReturn::kTurnSeconds);
    const double took = RealSeconds() - start;
    ++s.turns;
    if (took > s.longestTurn) s.longestTurn = took;
    if (took > p.longestTurn) {
        p.longestTurn = took;
        p.longestTurnRunning = ThreadSeconds() - running;
    }
    if (!more) {
        EndPass(s);
        return;
    }
    p.next = RunLoop::Main().AddTimer(HeapReturn::kTurnSeconds * 2, false, Turn);
}

void Check() {
    HeapReturnState& s = Shared();
    if (s.pass) {
        // A loop reset dropped the next turn's timer: go on from here.
        if (!RunLoop::Main().HasTimer(s.pass->next)) Turn();
        return;
    }
    const HeapReturn::Figures now = HeapReturn::Read();
    if (!s.decider.Decide(now)) return;
    s.pass = new Pass;
    s.pass->target = now.freeBytes;
    s.pass->before = now;
    s.pass->started = RealSeconds();
    s.pass->slices.reserve(now.freeBytes / kSliceSizes[0] + 64);
    Turn();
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
    s.timer = RunLoop::Main().AddTimer(kCheckSeconds, true, Check);
}

int HeapReturn::Returns() {
    return Shared().returns;
}

bool HeapReturn::Returning() {
    return Shared().pass != nullptr;
}

std::size_t HeapReturn::GivenBackBytes() {
    return Shared().givenBack;
}

long HeapReturn::Turns() {
    return Shared().turns;
}

double HeapReturn::LongestTurnSeconds() {
    return Shared().longestTurn;
}

}  // namespace plat
