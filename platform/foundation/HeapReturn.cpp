#include "platform/foundation/HeapReturn.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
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
    std::size_t givenBack = 0;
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

// Hands the whole pages inside a slice back to the system; the bytes of
// them that were resident (a heap given back before is mostly not: those
// pages cost no call).
std::size_t GiveBackPages(void* slice, std::size_t usable) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(slice);
    if (usable < kHeadBytes + kTailBytes + page) return 0;
    const std::uintptr_t from = (p + kHeadBytes + page - 1) & ~(page - 1);
    const std::uintptr_t to = (p + usable - kTailBytes) & ~(page - 1);
    if (to <= from) return 0;
    const std::size_t pages = (to - from) / page;
    std::size_t resident = pages;
    unsigned char in[kSliceSizes[0] / 4096];
    if (pages <= sizeof in && mincore(reinterpret_cast<void*>(from), to - from, in) == 0) {
        resident = 0;
        for (std::size_t i = 0; i < pages; ++i) resident += in[i] & 1;
    }
    if (resident == 0) return 0;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0) return 0;
    return resident * page;
}

// Takes one slice; false once this pass has taken what it can: the
// smallest size had to grow the heap.
bool TakeSlice(Pass& p) {
    while (p.size < kSizes) {
        const std::size_t size = kSliceSizes[p.size];
        void* const end = sbrk(0);
        // The request that makes a block of exactly `size`.
        void* slice = std::malloc(size - sizeof(std::size_t));
        if (!slice) return false;
        // A slice past the break came from elsewhere than the heap (the
        // allocator maps memory when the break cannot move): as good as grown.
        if (sbrk(0) != end ||
            reinterpret_cast<std::uintptr_t>(slice) >= reinterpret_cast<std::uintptr_t>(end)) {
            // Nothing free inside the heap is this large any more.
            std::free(slice);
            ++p.size;
            continue;
        }
        const std::size_t usable = malloc_usable_size(slice);
        p.slices.push_back(slice);
        p.givenBack += GiveBackPages(slice, usable);
        return true;
    }
    return false;
}

void NoteTurn(HeapReturnState& s, double start) {
    const double took = RealSeconds() - start;
    if (took > s.longestTurn) s.longestTurn = took;
}

void EndPass(HeapReturnState& s, const HeapReturn::Figures& after) {
    const std::unique_ptr<Pass> p(s.pass);
    s.pass = nullptr;
    s.decider.Returned(after, p->givenBack);
    ++s.returns;
    s.givenBack += p->givenBack;
    Logf(LogLevel::Info, "memory",
         "gave back %zu MB of freed memory in %zu slices over %.1f s, the longest turn "
         "%.1f ms (%.1f ms running; resident %zu -> %zu MB)",
         p->givenBack >> 20, p->slices.size(), RealSeconds() - p->started, 1000 * p->longestTurn,
         1000 * p->longestTurnRunning, p->before.residentBytes >> 20, after.residentBytes >> 20);
}

// One turn of a pass: slices until kTurnSeconds from `start` (the loop
// turn's beginning, a check's included), then the loop's other work for as
// long again at least (a timer's turn: it fires once per loop turn, never
// twice before the frames due with it). The slices are freed the same way
// once taken.
void Turn(double start, double running) {
    HeapReturnState& s = Shared();
    if (!s.pass) return;
    Pass& p = *s.pass;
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
    ++s.turns;
    HeapReturn::Figures after;
    if (more)
        p.next = RunLoop::Main().AddTimer(HeapReturn::kTurnSeconds * 2, false,
                                          [] { Turn(RealSeconds(), ThreadSeconds()); });
    else
        after = HeapReturn::Read();
    const double took = RealSeconds() - start;
    if (took > p.longestTurn) {
        p.longestTurn = took;
        p.longestTurnRunning = ThreadSeconds() - running;
    }
    if (!more) EndPass(s, after);
    NoteTurn(s, start);
}

// Every kCheckSeconds: the resident memory only, a few microseconds. A pass
// it begins (or resumes) has its first turn in the same loop turn, within
// the same budget.
void Check() {
    const double start = RealSeconds(), running = ThreadSeconds();
    HeapReturnState& s = Shared();
    if (s.pass) {
        // A loop reset dropped the next turn's timer: go on from here.
        if (!RunLoop::Main().HasTimer(s.pass->next)) return Turn(start, running);
        return NoteTurn(s, start);
    }
    const HeapReturn::Figures now = HeapReturn::Read();
    if (!s.decider.Decide(now)) return NoteTurn(s, start);
    s.pass = new Pass;
    s.pass->before = now;
    s.pass->started = start;
    s.pass->slices.reserve(4096);
    Turn(start, running);
}

}  // namespace

bool HeapReturn::Decide(const Figures& now) {
    if (now.residentBytes == 0) return false;  // not read: no figure to judge by
    ++checks_;
    // Memory the process gave up since by other ways (the allocator's own
    // trim at the top, a mapped block unmapped) no burst can have left free.
    if (now.residentBytes < level_) level_ = now.residentBytes;
    const bool quiet = now.residentBytes <= residentBefore_ + kQuietGrowthBytes;
    const bool above = now.residentBytes >= level_ + kAboveLevelBytes;
    bool lookDue = lookEvery_ > 0 && checks_ >= lookAt_;
    // What a pass that found a burst gave back and the process has taken
    // half of again was no burst's leftover but memory it keeps using (a
    // quiet room's frames): looking again would only give it back to be
    // taken again. Such a look waits twice as long each time instead.
    if (lookDue && lastGiven_ >= kFoundBytes && now.residentBytes >= level_ + lastGiven_ / 2) {
        lookDue = false;
        lookEvery_ = std::min(2 * lookEvery_, kLookAgainMaxChecks);
        lookAt_ = checks_ + lookEvery_;
    }
    const bool give = quiet && ((above && aboveBefore_) || lookDue);
    aboveBefore_ = above && !give;
    residentBefore_ = now.residentBytes;
    return give;
}

void HeapReturn::SetLevel(const Figures& now) {
    if (now.residentBytes == 0) return;
    level_ = residentBefore_ = now.residentBytes;
    aboveBefore_ = false;
    lookEvery_ = 0;
    lastGiven_ = 0;
}

void HeapReturn::Returned(const Figures& after, std::size_t givenBackBytes) {
    if (after.residentBytes != 0) level_ = residentBefore_ = after.residentBytes;
    aboveBefore_ = false;
    lastGiven_ = givenBackBytes;
    lookEvery_ = givenBackBytes >= kFoundBytes || lookEvery_ == 0
                     ? kLookAgainChecks
                     : std::min(2 * lookEvery_, kLookAgainMaxChecks);
    lookAt_ = checks_ + lookEvery_;
}

HeapReturn::Figures HeapReturn::Read() {
    Figures f;
    // Resident pages less those backed by files: what the process itself
    // holds. Read into the stack: a check asks nothing of the allocator.
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return f;
    char text[160];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return f;
    text[got] = 0;
    char* at = text;
    unsigned long fields[3] = {};
    for (unsigned long& field : fields) {
        char* after = nullptr;
        errno = 0;
        field = std::strtoul(at, &after, 10);
        if (after == at || errno != 0) return f;
        at = after;
    }
    const unsigned long resident = fields[1], shared = fields[2];
    if (resident >= shared)
        f.residentBytes = std::size_t(resident - shared) * std::size_t(sysconf(_SC_PAGESIZE));
    return f;
}

void HeapReturn::Start() {
    HeapReturnState& s = Shared();
    if (s.timer && RunLoop::Main().HasTimer(s.timer)) return;
    s.decider.SetLevel(Read());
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
