// Memory freed after a burst, which the allocator keeps, goes back to the
// system once it has lain unused for a while, checked on the virtual clock.

#include "platform/foundation/HeapReturn.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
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

// Sets the program's own allocator settings.
void ProgramAllocatorSettings() {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

// The pattern of a burst's block: never zero, so a page given back (it
// reads zeros) shows.
int Pattern(std::size_t block) {
    return int(block % 255) + 1;
}

}  // namespace

// A burst of some 56 MB in blocks with blocks kept between them (the heap's
// top stays taken, so nothing is trimmed as they are freed), made just
// after the checks start on a virtual clock and an empty main loop, with the
// program's own allocator settings. The kept blocks, and the burst unless a
// case freed it, are freed after the case.
class HeapReturnBurstTest : public ::testing::Test {
  protected:
    static constexpr std::size_t kBlock = 96 * 1024, kBlocks = 600;

    void SetUp() override {
#ifdef HEAP_RETURN_TEST_SANITIZED
        GTEST_SKIP() << "the sanitizers' allocator keeps its own heap";
#else
        loop.BindToCurrentThread();
        loop.Reset();
        ProgramAllocatorSettings();
        // What earlier cases left free goes back before the level is
        // taken: the burst would fill it without the process growing.
        malloc_trim(0);
        plat::HeapReturn::Start();
        for (std::size_t i = 0; i < kBlocks; ++i) {
            burst.push_back(static_cast<char*>(std::malloc(kBlock)));
            std::memset(burst.back(), Pattern(i), kBlock);
            kept.push_back(static_cast<char*>(std::malloc(64)));
        }
        during = OwnResidentMB();
#endif
    }
    void TearDown() override {
        for (char* b : burst) std::free(b);
        for (char* k : kept) std::free(k);
        loop.Reset();
    }
    // Frees the burst's blocks, between the blocks kept.
    void FreeBurst() {
        for (char* b : burst) std::free(b);
        burst.clear();
        freed = OwnResidentMB();
    }

    plat::ScopedVirtualClock clock;
    plat::RunLoop& loop = plat::RunLoop::Main();
    double during = 0;  // resident MB with the burst in use
    double freed = 0;   // resident MB just after it was freed
    std::vector<char*> burst, kept;
};

// The burst freed: the memory stays resident until the checks find the
// process above its level at two checks in a row, then goes back.
TEST_F(HeapReturnBurstTest, FreedBurstGoesBackOnceQuiet) {
    FreeBurst();
    EXPECT_GT(freed, during - 16) << "the allocator gave the burst back by itself";

    const int before = plat::HeapReturn::Returns();
    loop.RunFor(plat::HeapReturn::kCheckSeconds * 1.5);
    EXPECT_EQ(plat::HeapReturn::Returns(), before) << "given back at the first check";
    EXPECT_GT(OwnResidentMB(), during - 16);
    // The second check begins the return; its slices take a number of loop
    // turns, a refresh apart.
    loop.RunUntil([&] { return plat::HeapReturn::Returns() > before; },
                  plat::HeapReturn::kCheckSeconds * 4);
    EXPECT_EQ(plat::HeapReturn::Returns(), before + 1);
    EXPECT_LT(OwnResidentMB(), freed - 40)
        << "resident " << OwnResidentMB() << " MB, " << freed << " MB before";
    // The looks after it find nothing more: what went back is not resident.
    const std::size_t given = plat::HeapReturn::GivenBackBytes();
    loop.RunFor(plat::HeapReturn::kCheckSeconds * 10);
    EXPECT_GT(plat::HeapReturn::Returns(), before + 1) << "no look after a burst";
    EXPECT_LT(plat::HeapReturn::GivenBackBytes() - given, 4 * kMB);
    EXPECT_LT(OwnResidentMB(), freed - 40);
}

// The allocator's own whole-heap return holds the main heap's lock for all
// of its walk, so every main-loop allocation waits for it whichever thread
// calls it: the pass gives the pages back in slices instead, a little work a
// loop turn, and never calls it. The slices' pages go back (their bytes near
// what lay free), over several turns, none of them long; the bound is what a
// whole-heap return after this burst exceeds on a busy machine (1.4 s).
TEST_F(HeapReturnBurstTest, GivesBackInShortTurnsOfTheMainLoop) {
    FreeBurst();
    const int before = plat::HeapReturn::Returns();
    const std::size_t givenBefore = plat::HeapReturn::GivenBackBytes();
    const long turnsBefore = plat::HeapReturn::Turns();
    const int trimsBefore = g_trims.load();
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

// The burst kept in use: the checks cannot tell it from memory freed, so a
// pass looks. It finds the burst taken (its slices come from what lies
// free) and leaves every page in use as it was; the level it leaves keeps
// the checks from chasing the same memory, and the looks after it come
// further apart each time.
TEST_F(HeapReturnBurstTest, MemoryInUseIsNotChased) {
    const int before = plat::HeapReturn::Returns();
    loop.RunUntil([&] { return plat::HeapReturn::Returns() > before; },
                  plat::HeapReturn::kCheckSeconds * 4);
    EXPECT_EQ(plat::HeapReturn::Returns(), before + 1);
    const std::size_t given = plat::HeapReturn::GivenBackBytes();
    constexpr int kChecks = 30;
    loop.RunFor(plat::HeapReturn::kCheckSeconds * kChecks);
    const int looks = plat::HeapReturn::Returns() - before - 1;
    EXPECT_LE(looks, 4) << "memory in use chased: " << looks << " passes in " << kChecks
                        << " checks";
    EXPECT_LT(plat::HeapReturn::GivenBackBytes() - given, 4 * kMB);
    EXPECT_FALSE(plat::HeapReturn::Returning());

    std::vector<char> expected(kBlock);
    std::size_t spoilt = 0;
    for (std::size_t i = 0; i < burst.size(); ++i) {
        std::memset(expected.data(), Pattern(i), kBlock);
        if (std::memcmp(burst[i], expected.data(), kBlock) != 0) ++spoilt;
    }
    EXPECT_EQ(spoilt, 0u) << "blocks in use lost their contents";
}

// The burst still in use when a pass ran (a flood goes on for minutes, and
// the process stops growing long before it ends), freed after it: the
// process does not grow, so no check can see it; the look after the pass
// finds it and gives it back.
TEST_F(HeapReturnBurstTest, MemoryFreedAfterAPassGoesBack) {
    const int before = plat::HeapReturn::Returns();
    loop.RunUntil([&] { return plat::HeapReturn::Returns() > before; },
                  plat::HeapReturn::kCheckSeconds * 4);
    ASSERT_EQ(plat::HeapReturn::Returns(), before + 1);
    FreeBurst();
    EXPECT_GT(freed, during - 16);
    loop.RunUntil([&] { return plat::HeapReturn::Returns() > before + 1; },
                  plat::HeapReturn::kCheckSeconds * (plat::HeapReturn::kLookAgainChecks + 1));
    EXPECT_EQ(plat::HeapReturn::Returns(), before + 2);
    EXPECT_LT(OwnResidentMB(), freed - 40)
        << "resident " << OwnResidentMB() << " MB, " << freed << " MB before";
}

// After a flood the heap holds very many free blocks between blocks in use.
// The allocator's statistics walk every one of them under the heap's lock
// (here some 250,000: tens of ms, where a refresh is 16.7 ms), so a check
// reads none: it takes a small part of one such walk timed in this process
// now (a loaded machine or a sanitizer slows both alike).
TEST(HeapReturnCheckTest, TakesASmallPartOfAHeapWalk) {
#ifdef HEAP_RETURN_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator keeps its own heap";
#else
    plat::ScopedVirtualClock clock;
    plat::RunLoop& loop = plat::RunLoop::Main();
    loop.BindToCurrentThread();
    loop.Reset();
    constexpr std::size_t kBlocks = 500000, kBlock = 200;
    std::vector<char*> blocks(kBlocks);
    for (char*& b : blocks) {
        b = static_cast<char*>(std::malloc(kBlock));
        b[0] = 1;
    }
    // Every other block, in no order: the free ones cannot merge, and the
    // allocator's lists of them go all over the heap.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < kBlocks; i += 2) order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const std::size_t i : order) {
        std::free(blocks[i]);
        blocks[i] = nullptr;
    }
    // The level takes in the heap as it is: the checks below are checks only.
    plat::HeapReturn::Start();

    auto seconds = [](auto&& what) {
        const auto start = std::chrono::steady_clock::now();
        what();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Half a period on: each run below holds one check.
    loop.RunFor(plat::HeapReturn::kCheckSeconds / 2);
    double walk = 1e9, check = 1e9;
    for (int i = 0; i < 3; ++i) {
        walk = std::min(walk, seconds([] {
                            const struct mallinfo2 heap = mallinfo2();
                            ASSERT_GT(heap.fordblks, 0u);
                        }));
        check = std::min(check, seconds([&] { loop.RunFor(plat::HeapReturn::kCheckSeconds); }));
    }
    EXPECT_LT(check, walk / 5) << "a check took " << 1000 * check << " ms, a walk of the heap "
                               << 1000 * walk << " ms";
    EXPECT_FALSE(plat::HeapReturn::Returning());

    for (char* b : blocks) std::free(b);
    loop.Reset();
#endif
}

// The decision, check by check: a pass at a check where the process grew
// little since the one before, when it stood well above its level at two
// checks in a row, or when a look is due: soon after a pass that gave back
// much, later after each that gave back little. After a pass the level is
// where the pass left the process; it follows the process down.
TEST(HeapReturnTest, PassesOnGrowthAndLooksAgain) {
    using plat::HeapReturn;
    constexpr std::size_t kAbove = HeapReturn::kAboveLevelBytes / kMB;
    constexpr std::size_t kQuiet = HeapReturn::kQuietGrowthBytes / kMB;
    constexpr std::size_t kFound = HeapReturn::kFoundBytes / kMB;
    constexpr int kSoon = HeapReturn::kLookAgainChecks, kLatest = HeapReturn::kLookAgainMaxChecks;
    struct Check {
        std::size_t residentMB;
        bool gives;
        std::size_t afterMB = 0, givenMB = 0;  // of the pass it began
        int times = 1;                         // the same check so many times
    };
    const Check checks[] = {
        {200 + kAbove - 1, false},              // under the bound
        {200 + kAbove - 1, false},              //   ... at two checks: kept
        {240, false},                           // above once: a burst may still be going on
        {200, false},                           // back at the level
        {240, false},                           // above again
        {240 + kQuiet + 1, false},              // and still growing
        {240 + kQuiet + 1, true, 150, kFound},  // quiet at last: a pass that found a burst
        {152, false, 0, 0, kSoon - 1},          //
        {153, true, 150, kFound - 1},           // a look soon after: it finds little
        {150, false, 0, 0, 2 * kSoon - 1},      //
        {150 + kQuiet + 1, false},              // the next look, twice as late, waits while
        {150 + kQuiet + 2, true, 155, 0},       //   the process grows
        {155, false, 0, 0, 4 * kSoon - 1},      //
        {155, true, 155, 0},                    // then four times as late
        {190, false},                           // above the level the pass left, growing
        {191, true, 190, 1},                    // twice, quiet: a pass, which found memory in use
        {195, false, 0, 0, 16 * kSoon - 1},     //   ... and the checks do not chase it
        {195, true, 195, 0},                    // the look after it: sixteen times as late
        {195, false, 0, 0, kLatest - 1},        //
        {195, true, 195, 0},                    // then at the latest
        {195, false, 0, 0, kLatest - 1},        //
        {195, true, 195, 0},                    //   ... and again
        {120, false},                           // the process shrank: the level follows
        {160, false},                           // a burst above the lower level
        {0, false},                             // a figure not read is no check
        {161, true, 125, kFound},               // two checks in a row above: a pass
        {125, false, 0, 0, kSoon - 1},          //
        {125, true, 125, 0},                    // it found a burst: a look soon after
    };
    HeapReturn decider;
    HeapReturn::Figures f;
    f.residentBytes = 200 * kMB;
    decider.SetLevel(f);
    int n = 0;
    for (const Check& c : checks) {
        for (int k = 0; k < c.times; ++k, ++n) {
            f.residentBytes = c.residentMB * kMB;
            const bool gives = decider.Decide(f);
            EXPECT_EQ(gives, c.gives && k == c.times - 1) << "check " << n;
            if (gives) {
                f.residentBytes = c.afterMB * kMB;
                decider.Returned(f, c.givenMB * kMB);
            }
        }
    }
}

// A quiet room: each pass gives back about 9 MB of frame memory that the
// process takes again before the next check. The looks that chased it gave
// it back every 30 s for as long as the room stayed open; memory that does
// not come back is still looked for soon after.
TEST(HeapReturnTest, MemoryThatComesStraightBackIsNotChased) {
    using plat::HeapReturn;
    constexpr std::size_t kFound = HeapReturn::kFoundBytes / kMB;
    constexpr int kHour = 3600 / int(HeapReturn::kCheckSeconds);
    struct Case {
        const char* what;
        std::size_t backMB;  // of each pass's kFound + 1 MB, resident again at the next check
        int mostPasses;      // in an hour after the first pass
    };
    const Case cases[] = {
        {"all of it comes back", kFound + 1, 1},
        {"half of it comes back", (kFound + 1) / 2 + 1, 1},
        {"none of it comes back", 0, kHour},
    };
    for (const Case& c : cases) {
        HeapReturn decider;
        HeapReturn::Figures f;
        f.residentBytes = 200 * kMB;
        decider.SetLevel(f);
        // A burst that ended: two checks above the level and a first pass.
        f.residentBytes = 260 * kMB;
        EXPECT_FALSE(decider.Decide(f)) << c.what;
        ASSERT_TRUE(decider.Decide(f)) << c.what;
        const std::size_t resident = 260 - kFound - 1;
        f.residentBytes = resident * kMB;
        decider.Returned(f, (kFound + 1) * kMB);
        int passes = 0;
        for (int check = 0; check < kHour; ++check) {
            f.residentBytes = (resident + c.backMB) * kMB;
            if (decider.Decide(f)) {
                ++passes;
                f.residentBytes = resident * kMB;
                decider.Returned(f, (kFound + 1) * kMB);
            }
        }
        if (c.mostPasses < kHour)
            EXPECT_LE(passes, c.mostPasses) << c.what;
        else
            EXPECT_GE(passes, kHour / HeapReturn::kLookAgainChecks - 1) << c.what;
    }
}
