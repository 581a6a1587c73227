#pragma once
// Memory the allocator keeps after a burst goes back to the system once the
// heap is quiet again. The program keeps freed memory at the heap's top (its
// frame buffers come from the heap instead of fresh pages at every frame),
// and memory freed inside the heap stays with the process too: after a chat
// flood some 95 MB stayed resident minutes later with nothing using it.
//
// A check every kCheckSeconds on the run loop reads the process's own
// resident memory and nothing else: no allocator statistics, which walk
// every free block of every heap under its lock (12 ms with 100,000 free
// blocks, 58 ms with 500,000, after a flood). Whether memory lies free only
// a pass can find out, so passes come two ways, each at a check where the
// process grew no more than kQuietGrowthBytes since the one before (a burst
// is over):
// - growth: the process stood at least kAboveLevelBytes above its level at
//   two checks in a row. The level is the resident memory at Start and
//   after each pass, lower when the process shrank since; memory in use
//   that a pass found stays in it, so the checks do not chase it.
// - a look again: memory in use when a pass ran may be freed later without
//   the process growing. kLookAgainChecks after a pass that gave back at
//   least kFoundBytes (a burst was on) another pass looks; after one that
//   found less, twice as long as the last wait, up to kLookAgainMaxChecks.
//   A look after a pass whose memory came straight back (half of it resident
//   again: memory the process keeps using, as a quiet room's frames) is
//   left out and the next one waits twice as long, so a quiet process
//   settles to no passes instead of giving back and taking again.
// A pass over a heap whose memory is in use ends after a few slices.
//
// The pages go back in slices on the main loop, at most kTurnSeconds of work
// a loop turn, the check's own included, and then as long for the loop's
// other work at least: the pass takes slices of free memory from the heap
// (the allocator serves them from its free blocks, best fit, before its
// top), hands each slice's whole pages back to the system where any of them
// is resident and keeps the slices until the pass ends, so no block is taken
// twice. A size of slice is taken until the heap had to grow for one (nothing
// free inside is left that size), then the next, smaller one; after the
// smallest, the slices are freed. The allocator's own whole-heap return is not used: it holds the
// main heap's lock for all of its walk (1.6 s on a busy machine after a flood), and every main-loop
// allocation waits for it, whichever thread calls it. Everything here is the main thread's.

#include <cstddef>

#include "platform/foundation/RunLoop.h"

namespace plat {

class HeapReturn {
  public:
    static constexpr double kCheckSeconds = 10;
    // How far above the level the process must stand for a pass.
    static constexpr std::size_t kAboveLevelBytes = std::size_t(32) << 20;
    // The most it may grow from one check to the next for the burst to count as over.
    static constexpr std::size_t kQuietGrowthBytes = std::size_t(8) << 20;
    // Looks again: soon after a pass that gave back kFoundBytes, else later each time.
    static constexpr std::size_t kFoundBytes = std::size_t(8) << 20;
    static constexpr int kLookAgainChecks = 3, kLookAgainMaxChecks = 60;
    // The work of one turn on the main loop, on the real clock.
    static constexpr double kTurnSeconds = 0.002;

    struct Figures {
        std::size_t residentBytes = 0;  // the process's own (anonymous) resident memory
    };

    // Starts the checks on the current thread's run loop, the level at the
    // resident memory now; again after a loop reset dropped them.
    static void Start();
    // The passes so far that ended, and whether one is going on.
    static int Returns();
    static bool Returning();
    // Bytes handed back to the system by all passes so far (resident pages a
    // slice covered whole), and the loop turns they took.
    static std::size_t GivenBackBytes();
    static long Turns();
    // The longest the heap return held the main loop in one turn so far
    // (real time): a check, with the turn of a pass it began or resumed,
    // or a turn of a pass.
    static double LongestTurnSeconds();

    // One check's decision from the figures read: whether to give back now.
    bool Decide(const Figures& now);
    // At Start: the level is the resident memory now; no look is due.
    void SetLevel(const Figures& now);
    // After a pass: the resident memory then, and the bytes it gave back.
    void Returned(const Figures& after, std::size_t givenBackBytes);

    // The figures of this process now; reads no allocator statistics.
    static Figures Read();

  private:
    std::size_t level_ = 0;
    std::size_t residentBefore_ = 0;  // at the check before (or the pass)
    bool aboveBefore_ = false;
    long checks_ = 0;
    int lookEvery_ = 0;          // checks from a pass to the next look; 0: none due
    long lookAt_ = 0;            // the check at which a look is due
    std::size_t lastGiven_ = 0;  // by the last pass
};

}  // namespace plat
