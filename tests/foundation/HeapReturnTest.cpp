// Memory freed after a burst, which the allocator keeps, goes back to the
// system once it has lain unused for a while, checked on the virtual clock.

#include "platform/foundation/HeapReturn.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_RETURN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_RETURN_TEST_SANITIZED 1
#endif
#endif

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

// The process's own resident memory (pages not backed by files), in MB.
double OwnResidentMB() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0, shared = 0;
    const bool read = statm && std::fscanf(statm, "%lu %lu %lu", &size, &resident, &shared) == 3;
    if (statm) std::fclose(statm);
    return read ? double(resident - shared) * double(sysconf(_SC_PAGESIZE)) / double(kMB) : 0;
}

// Every return of this process goes through here: it counts the returns
// and those made on the thread that runs the main loop, then gives back.
std::atomic<int> g_trims{0}, g_trimsOnLoopThread{0};
std::atomic<std::thread::id> g_loopThread{};

}  // namespace

extern "C" int malloc_trim(size_t pad) noexcept {
    using Trim = int (*)(size_t);
    static const Trim real = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    ++g_trims;
    if (std::this_thread::get_id() == g_loopThread.load()) ++g_trimsOnLoopThread;
    return real ? real(pad) : 0;
}

namespace {

// Some 56 MB in blocks freed between blocks still in use (the heap's top
// stays taken, so nothing is trimmed as it is freed), with the program's own
// allocator settings. Returns the blocks kept.
std::vector<char*> FreedBurst(double* duringMB, double* freedMB) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    constexpr std::size_t kBlock = 96 * 1024, kBlocks = 600;
    std::vector<char*> burst, kept;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        burst.push_back(static_cast<char*>(std::malloc(kBlock)));
        std::memset(burst.back(), int(i), kBlock);
        kept.push_back(static_cast<char*>(std::malloc(64)));
    }
    *duringMB = OwnResidentMB();
    for (char* b : burst) std::free(b);
    *freedMB = OwnResidentMB();
    return kept;
}

}  // namespace

// A burst's blocks freed between blocks still in use (the heap's top stays
// taken, so nothing is trimmed as it is freed), with the program's own
// allocator settings: the memory stays resident until the checks find it
// unused at two checks in a row, then goes back.
TEST(HeapReturnTest, FreedBurstGoesBackOnceQuiet) {
#ifdef HEAP_RETURN_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator keeps its own heap";
#else
    plat::ScopedVirtualClock clock;
    auto& loop = plat::RunLoop::Main();
    loop.BindToCurrentThread();
    loop.Reset();

    double during = 0, freed = 0;
    const std::vector<char*> kept = FreedBurst(&during, &freed);
    EXPECT_GT(freed, during - 16) << "the allocator gave the burst back by itself";

    plat::HeapReturn::Start();
    loop.RunFor(plat::HeapReturn::kCheckSeconds * 1.5);
    EXPECT_EQ(plat::HeapReturn::Returns(), 0) << "given back at the first check";
    EXPECT_GT(OwnResidentMB(), during - 16);
    loop.RunFor(plat::HeapReturn::kCheckSeconds);
    EXPECT_EQ(plat::HeapReturn::Returns(), 1);
    EXPECT_LT(OwnResidentMB(), freed - 40)
        << "resident " << OwnResidentMB() << " MB, " << freed << " MB before";
    // The pages given back still count as free in the heap: no further
    // return without a new burst.
    loop.RunFor(plat::HeapReturn::kCheckSeconds * 5);
    EXPECT_EQ(plat::HeapReturn::Returns(), 1);

    for (char* k : kept) std::free(k);
    loop.Reset();
#endif
}

// Giving back walks every free block of the heaps (10-100 ms after a
// flood): the main loop only asks for it; the return runs on another thread.
TEST(HeapReturnTest, GivesBackOffTheMainLoop) {
#ifdef HEAP_RETURN_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator keeps its own heap";
#else
    plat::ScopedVirtualClock clock;
    auto& loop = plat::RunLoop::Main();
    loop.BindToCurrentThread();
    loop.Reset();
    g_loopThread = std::this_thread::get_id();

    double during = 0, freed = 0;
    const std::vector<char*> kept = FreedBurst(&during, &freed);
    const int before = plat::HeapReturn::Returns();
    plat::HeapReturn::Start();
    loop.RunUntil([&] { return plat::HeapReturn::Returns() > before; },
                  plat::HeapReturn::kCheckSeconds * 4);
    EXPECT_EQ(plat::HeapReturn::Returns(), before + 1);
    EXPECT_GE(g_trims.load(), 1);
    EXPECT_EQ(g_trimsOnLoopThread.load(), 0) << "the main loop gave memory back itself";
    EXPECT_GT(plat::HeapReturn::LongestReturnSeconds(), 0);

    for (char* k : kept) std::free(k);
    loop.Reset();
#endif
}

// The decision, check by check: free memory must lie unused at two checks
// in a row, and after a return the process must have grown again.
TEST(HeapReturnTest, GivesBackOncePerBurst) {
    constexpr std::size_t kFree = plat::HeapReturn::kFreeBytes;
    struct Check {
        std::size_t freeMB, residentMB;
        bool gives;
    };
    const Check checks[] = {
        {8, 200, false},   // little free: kept
        {40, 240, false},  // free once: a burst may still be going on
        {8, 200, false},   // used again
        {40, 240, false},  // free again
        {40, 240, true},   // at two checks in a row: given back
        {40, 150, false},  // the pages given back still count as free
        {40, 152, false},  //   ... and the process has not grown again
        {40, 156, false},  //
        {40, 158, true},   // grown by 8 MB since: given back again
        {kFree / kMB - 1, 250, false},
        {kFree / kMB - 1, 250, false},  // under the bound: kept
    };
    plat::HeapReturn decider;
    int n = 0;
    for (const Check& c : checks) {
        plat::HeapReturn::Figures f;
        f.freeBytes = c.freeMB * kMB;
        f.residentBytes = c.residentMB * kMB;
        const bool gives = decider.Decide(f);
        EXPECT_EQ(gives, c.gives) << "check " << n;
        if (gives) {
            f.residentBytes = (c.residentMB - 90) * kMB;
            decider.Returned(f);
        }
        ++n;
    }
}
