#pragma once
// Work in flight that will hand something to the main loop: queued and
// running blocks, HTTP exchanges, downloads, WebSocket opening and closing.
// On a virtual clock the main loop's idle jump waits until none is counted,
// so time never runs past a timer while an answer is still on its way.

#include <array>
#include <cstddef>
#include <string>

namespace plat {

enum class PendingKind { Block, Http, Download, WebSocket, Other, Count_ };

// One piece of work in flight for as long as the token lives. Movable, so a
// token can ride along with the work from thread to thread.
class PendingWork {
  public:
    explicit PendingWork(PendingKind kind = PendingKind::Other);
    ~PendingWork();
    PendingWork(PendingWork&& other) noexcept;
    PendingWork& operator=(PendingWork&& other) noexcept;
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;

    static void Add(PendingKind kind, int delta);
    static size_t Count();
    // "2 blocks, 1 HTTP exchange" (for reports).
    static std::string Describe();

  private:
    PendingKind kind_;
    bool held_ = true;
};

// A background block that waits for the main loop (one of its timers, a
// scene's end) must not count as in flight meanwhile, or the idle jump would
// wait for it forever. It hands its share to whoever wakes it: from the
// moment Wake() runs it counts again, so the clock cannot run past the
// block's next step. Every call is made under the waiter's own lock:
//
//     std::unique_lock l(m);
//     while (!ready) { w.Enter(); cv.wait(l); w.Leave(); }   // the waiter
//     ready = true; w.Wake(); cv.notify_all();                // the waker
class MainLoopWait {
  public:
    void Enter();
    void Leave();
    void Wake();

    // Whether the calling thread runs a queued block that counts as in flight.
    static bool InCountedBlock();
    // The dispatch queues mark the blocks they run.
    static void SetInCountedBlock(bool counted);

  private:
    bool released_ = false;  // the waiter's share was given up
    bool took_ = false;      // the waiter's thread mark is to be restored
};

}  // namespace plat
