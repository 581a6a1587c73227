#pragma once
// Memory the allocator keeps after a burst goes back to the system once the
// heap is quiet again. The program keeps freed memory at the heap's top (its
// frame buffers come from the heap instead of fresh pages at every frame),
// and memory freed inside the heap stays with the process too: after a chat
// flood some 95 MB stayed resident minutes later with nothing using it. A
// check every kCheckSeconds on the run loop reads the allocator's free bytes
// and the process's own resident memory; once at least kFreeBytes lay free
// at two checks in a row, the free pages are given back, and again only
// after the process has grown by kGrowthBytes since (pages given back still
// count as free).
//
// The pages go back in slices on the main loop, at most kTurnSeconds of work
// a loop turn, and then as long for the loop's other work at least: the pass takes slices of free
// memory from the heap (the allocator serves them from its free blocks, best fit, before its top),
// hands each slice's whole pages back to the system and keeps the slices until the pass ends, so no
// block is taken twice. It ends once it has taken what lay free when it began, or when the last and
// smallest size of slice had to grow the heap (nothing free inside is left
// that size). The allocator's own whole-heap return is not used: it holds
// the main heap's lock for all of its walk (1.6 s on a busy machine after a
// flood), and every main-loop allocation waits for it, whichever thread
// calls it. Everything here is the main thread's.

#include <cstddef>

#include "platform/foundation/RunLoop.h"

namespace plat {

class HeapReturn {
  public:
    static constexpr double kCheckSeconds = 10;
    static constexpr std::size_t kFreeBytes = std::size_t(32) << 20;
    static constexpr std::size_t kGrowthBytes = std::size_t(8) << 20;
    // The work of one turn of a pass on the main loop, on the real clock.
    static constexpr double kTurnSeconds = 0.002;

    struct Figures {
        std::size_t freeBytes = 0;      // free within the allocator's heaps
        std::size_t residentBytes = 0;  // the process's own (anonymous) resident memory
    };

    // Starts the checks on the current thread's run loop; once.
    static void Start();
    // The passes so far that ended, and whether one is going on.
    static int Returns();
    static bool Returning();
    // Bytes handed back to the system by all passes so far (pages a slice
    // covered whole), and the loop turns they took.
    static std::size_t GivenBackBytes();
    static long Turns();
    // The longest a turn of a pass held the main loop so far (real time).
    static double LongestTurnSeconds();

    // One check's decision from the figures read: whether to give back now.
    bool Decide(const Figures& now);
    // After giving back: the process's resident memory then.
    void Returned(const Figures& after);

    // The figures of this process now.
    static Figures Read();

  private:
    bool freeBefore_ = false;
    std::size_t residentAfterReturn_ = 0;
};

}  // namespace plat
