// Memory freed after a burst, which the allocator keeps, goes back to the
// system once it has lain unused for a while, checked on the virtual clock.

#include "platform/foundation/HeapReturn.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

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
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);

    constexpr std::size_t kBlock = 96 * 1024, kBlocks = 600;  // some 56 MB
    std::vector<char*> burst, kept;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        burst.push_back(static_cast<char*>(std::malloc(kBlock)));
        std::memset(burst.back(), int(i), kBlock);
        kept.push_back(static_cast<char*>(std::malloc(64)));
    }
    const double during = OwnResidentMB();
    for (char* b : burst) std::free(b);
    burst.clear();
    const double freed = OwnResidentMB();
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
