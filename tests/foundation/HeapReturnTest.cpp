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

// The allocator's whole-heap return, counted whenever this process calls it.
std::atomic<int> g_trims{0};

}  // namespace

extern "C" int malloc_trim(size_t pad) noexcept {
    using Trim = int (*)(size_t);
    static const Trim real = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
    ++g_trims;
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

// A burst freed just before each case, on a virtual clock and an empty main
// loop; the blocks kept between its blocks are freed after the case.
class HeapReturnBurstTest : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef HEAP_RETURN_TEST_SANITIZED
        GTEST_SKIP() << "the sanitizers' allocator keeps its own heap";
#else
        loop.BindToCurrentThread();
        loop.Reset();
        kept = FreedBurst(&during, &freed);
#endif
    }
    void TearDown() override {
        for (char* k : kept) std::free(k);
        loop.Reset();
    }

    plat::ScopedVirtualClock clock;
    plat::RunLoop& loop = plat::RunLoop::Main();
    double during = 0;  // resident MB with the burst in use
    double freed = 0;   // resident MB just after it was freed
    std::vector<char*> kept;
};

// A burst's blocks freed between blocks still in use (the heap's top stays
// taken, so nothing is trimmed as it is freed), with the program's own
// allocator settings: the memory stays resident until the checks find it
// unused at two checks in a row, then goes back.
TEST_F(HeapReturnBurstTest, FreedBurstGoesBackOnceQuiet) {
    EXPECT_GT(freed, during - 16) << "the allocator gave the burst back by itself";

    plat::HeapReturn::Start();
    loop.RunFor(plat::HeapReturn::kCheckSeconds * 1.5);
    EXPECT_EQ(plat::HeapReturn::Returns(), 0) << "given back at the first check";
    EXPECT_GT(OwnResidentMB(), during - 16);
    // The second check begins the return; its slices take a number of loop
    // turns, a refresh apart.
    loop.RunUntil([] { return plat::HeapReturn::Returns() > 0; },
                  plat::HeapReturn::kCheckSeconds * 4);
    EXPECT_EQ(plat::HeapReturn::Returns(), 1);
    EXPECT_LT(OwnResidentMB(), freed - 40)
        << "resident " << OwnResidentMB() << " MB, " << freed << " MB before";
    // The pages given back still count as free in the heap: no further
    // return without a new burst.
    loop.RunFor(plat::HeapReturn::kCheckSeconds * 5);
    EXPECT_EQ(plat::HeapReturn::Returns(), 1);
}

// The allocator's own whole-heap return holds the main heap's lock for all
// of its walk, so every main-loop allocation waits for it whichever thread
// calls it: the pass gives the pages back in slices instead, a little work a
// loop turn, and never calls it. The slices' pages go back (their bytes near
// what lay free), over several turns, none of them long; the bound is what a
// whole-heap return after this burst exceeds on a busy machine (1.4 s).
TEST_F(HeapReturnBurstTest, GivesBackInShortTurnsOfTheMainLoop) {
    const int before = plat::HeapReturn::Returns();
    const std::size_t givenBefore = plat::HeapReturn::GivenBackBytes();
    const long turnsBefore = plat::HeapReturn::Turns();
    const int trimsBefore = g_trims.load();
    plat::HeapReturn::Start();
    loop.RunUntil([&] { return plat::HeapReturn::Returns() > before; },
                  plat::HeapReturn::kCheckSeconds * 4);
    ASSERT_EQ(plat::HeapReturn::Returns(), before + 1);
    EXPECT_EQ(g_trims.load(), trimsBefore) << "the whole heap was given back at once";

    const double givenMB = double(plat::HeapReturn::GivenBackBytes() - givenBefore) / double(kMB);
    EXPECT_GT(givenMB, 45) << "of some 56 MB freed";
    EXPECT_LT(OwnResidentMB(), freed - 40)
        << "resident " << OwnResidentMB() << " MB, " << freed << " MB before";
    EXPECT_GT(plat::HeapReturn::Turns() - turnsBefore, 1) << "given back in one turn";
    // A turn works for 2 ms; on a busy machine the system may hold the
    // thread between its slices for some tens of ms more.
    EXPECT_LT(plat::HeapReturn::LongestTurnSeconds(), 0.5);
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
