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
// count as free). Giving back walks every free block of the heaps and takes
// 10-100 ms after a flood: the check and the return run on a background
// queue, one at a time, never on the main loop (the allocator still holds
// each heap's lock while it gives that heap back, so a main loop that
// allocates meanwhile waits for the main heap's part). Start() and the
// timer are the main thread's; Returns() and LongestReturnSeconds() any
// thread's.

#include <cstddef>

#include "platform/foundation/RunLoop.h"

namespace plat {

class HeapReturn {
  public:
    static constexpr double kCheckSeconds = 10;
    static constexpr std::size_t kFreeBytes = std::size_t(32) << 20;
    static constexpr std::size_t kGrowthBytes = std::size_t(8) << 20;

    struct Figures {
        std::size_t freeBytes = 0;      // free within the allocator's heaps
        std::size_t residentBytes = 0;  // the process's own (anonymous) resident memory
    };

    // Starts the checks on the current thread's run loop; once.
    static void Start();
    // The checks so far that gave memory back.
    static int Returns();
    // The longest a check that gave memory back took so far (its own
    // thread's time, not the main loop's).
    static double LongestReturnSeconds();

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
