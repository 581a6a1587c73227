#pragma once
// The main run loop: every screen, record, socket callback and the whole 2D
// engine change state on it. Other threads hand work over with Post() or
// DispatchSyncMain().

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plat {

// Work that arrives outside the loop's own queue (the web engine's event
// loop), waited on through its file descriptors. Every Prepare is followed by
// one Dispatch on the same thread, with the descriptors' answers.
class RunLoopSource {
  public:
    virtual ~RunLoopSource() = default;
    // Before a wait: appends the descriptors to wait on and lowers `timeout`
    // (seconds) to the source's own next wake-up, if it has one.
    virtual void Prepare(std::vector<pollfd>& fds, double& timeout) = 0;
    // After the wait, with the descriptors it appended (revents filled):
    // runs what became ready; whether anything ran.
    virtual bool Dispatch(const pollfd* fds, size_t count) = 0;
};

// Timers in Default mode fire only while the loop is in Default mode (a
// display link stops while a scroll view tracks a finger); Common timers
// fire in every mode.
enum class RunLoopMode { Default, Tracking, Common };

class RunLoop {
  public:
    using TimerId = std::uint64_t;

    // Posted work runs for at most this long (real time) per turn; other
    // long jobs on the loop cut themselves into slices of the same length.
    static constexpr double kSliceSeconds = 0.010;

    // The main loop; bound to the thread that first asks for it unless
    // BindToCurrentThread() moves it.
    static RunLoop& Main();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void BindToCurrentThread();
    bool IsCurrentThread() const;

    // Queues fn to run on the loop's thread, in posting order. Any thread.
    void Post(std::function<void()> fn);
    // Queues fn like Post, to run within `seconds`: a loop asleep until no
    // later than that is left to wake by itself and runs it then (a video
    // frame waits for the next refresh instead of waking the loop on its
    // own). Any thread.
    void PostWithin(double seconds, std::function<void()> fn);

    // A timer first due `interval` seconds from now on the process clock.
    // Repeating timers keep their phase and skip fires they missed.
    TimerId AddTimer(double interval, bool repeats, std::function<void()> fn,
                     RunLoopMode mode = RunLoopMode::Common);
    // The display's refresh period. Frame timers are due on its multiples on
    // the process clock, so the loop's frame timers (the engine's display
    // link, the window's pump) fire together in one wake-up.
    static constexpr double kFrameSeconds = 1.0 / 60;
    // The refresh nearest to `t` on the process clock (refreshes are numbered
    // from the clock's zero; a refresh that comes a little late keeps its
    // number), and the time of refresh `index`.
    static long long RefreshIndex(double t) { return std::llround(t / kFrameSeconds); }
    static double RefreshTime(long long index) {
        return static_cast<double>(index) * kFrameSeconds;
    }
    // A repeating timer due at every refresh from the next one on. While the
    // frame timers rest (NoteIdleRefresh), `restFd`, when given, is waited on
    // too: its becoming readable (the window system's connection) ends the
    // rest.
    TimerId AddFrameTimer(std::function<void()> fn, RunLoopMode mode = RunLoopMode::Common,
                          int restFd = -1);
    void CancelTimer(TimerId id);
    bool HasTimer(TimerId id) const;

    // Runs posted work and due timers once, waiting at most maxWait seconds
    // (on the process clock) for something to become due. Returns whether
    // anything ran.
    bool RunOnce(double maxWait);

    // Runs until cond() holds or `timeout` seconds pass on the process clock.
    // On a virtual clock an idle loop jumps the clock to its next timer, but
    // only once no work is in flight (PendingWork.h); a real-time guard (the
    // timeout, from 5 s up to 60 s) ends waits for other threads that never
    // answer.
    bool RunUntil(const std::function<bool()>& cond, double timeout);

    // Runs for exactly `seconds` of process time, firing what falls due.
    void RunFor(double seconds);

    // Work in flight that holds a virtual clock for this long (real seconds,
    // 30 by default) is reported to the stall handler, and the wait gives up
    // without jumping. The handler gets a description of the stall; the
    // default logs it as an error, test mains make it fail the running test.
    static void SetStallSeconds(double seconds);
    // Returns the handler it replaces.
    static std::function<void(const std::string&)> SetStallHandler(
        std::function<void(const std::string&)> handler);

    // Wakes a waiting loop so it looks at its state again. Any thread.
    void Wake();

    // Runs until Stop() (the application's main loop).
    void Run();
    void Stop();

    RunLoopMode CurrentMode() const { return mode_; }
    void SetCurrentMode(RunLoopMode mode) {
        mode_ = mode == RunLoopMode::Common ? RunLoopMode::Default : mode;
    }

    // The one outside source (not owned; nullptr removes it): looked at on
    // every turn and waited on with the loop's own work. Reset() keeps it.
    void SetExternalSource(RunLoopSource* source);

    // Waits that ended so far (the loop's wake-ups), and the longest a timer
    // fired after its deadline since the last call (seconds; a measure of how
    // long the loop was kept busy).
    std::uint64_t WakeCount() const { return wakes_; }
    double TakeWorstTimerLateness();

    // Drops all posted work and timers (tests call it between cases).
    void Reset();
    // Resets so far: what counts work waiting on the loop drops what an
    // earlier reset dropped.
    std::uint64_t ResetCount() const { return resets_; }

    size_t PendingPostCount() const;
    size_t TimerCount() const;
    // Posted blocks run, timers fired (frame timers not) and work noted so
    // far: a display redraws only after work that may have changed what it
    // shows.
    std::uint64_t WorkCount() const { return workCount_; }
    // A frame timer's callback that did more than look: counts as work. On
    // the loop's thread.
    void NoteWork() { ++workCount_; }
    // A frame timer's callback that needs no refresh until something else
    // happens, or none before `until` on the process clock (an animation of
    // 30 frames a second, a picture drawn at most so often). After a refresh
    // in which every frame timer said so and nothing asked for another, the
    // frame timers rest: the loop sleeps past the refreshes until the
    // earliest `until`, or until a post, another timer, the outside source, a
    // rest descriptor or RequestRefresh gives it something, and the frame
    // timers then fire at once (never twice within one refresh). On the
    // loop's thread.
    void NoteIdleRefresh(double until = kNever) {
        idleNoted_ = true;
        idleUntil_ = std::min(idleUntil_, until);
    }
    static constexpr double kNever = 1e300;
    // Something that asks for the next refresh without counting as work (a
    // view asking to be drawn again). On the loop's thread.
    void RequestRefresh() { refreshWanted_ = true; }
    // Whether the frame timers rest now.
    bool FramesResting();

  private:
    struct Timer {
        double deadline;
        double interval;
        bool repeats;
        RunLoopMode mode;
        std::shared_ptr<std::function<void()>> fn;
        bool onFrames = false;
        int restFd = -1;
        bool fired = false;  // a frame timer's first refresh came
    };

    // Timers ordered by deadline, one set per mode and kind, so the earliest
    // runnable timer is the first of a few sets however many wait (a flood
    // of animations leaves thousands). Equal deadlines fire in the order the
    // timers were added: ids grow.
    using DueKey = std::pair<double, TimerId>;
    std::set<DueKey>& DueSet(const Timer& t) {
        return due_[static_cast<int>(t.mode)][t.onFrames ? 1 : 0];
    }
    // The earliest timer of the sets runnable now (frame timers only when
    // `frames`); nullptr when none.
    const DueKey* EarliestDue(bool plain, bool frames) const;

    TimerId AddTimer(Timer t);
    bool RunPosted();
    bool FireDueTimer(double now);
    // The earliest runnable timer's deadline; `nextFrame`, when given, the
    // earliest frame timer's (negative without one).
    bool NextDeadline(double* deadline, double* nextFrame = nullptr);
    bool WaitReal(double seconds, bool onFrames = false);
    bool Await(double seconds, bool sleep, bool onFrames = false);
    void Kick();
    bool WaitForPendingWork(double maxWait);
    bool Stalled();
    void FinishRefresh();
    void EndRest();
    bool HasNewFrameTimer() const;

    double holdStart_ = 0;  // real time the idle jump was first held back

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, Timer> timers_;
    std::set<DueKey> due_[3][2];  // [mode][frame timer]: the deadlines of timers_
    TimerId nextTimer_ = 1;
    std::thread::id thread_;
    RunLoopSource* source_ = nullptr;
    std::vector<pollfd> fds_;
    int wakeFd_ = -1;         // eventfd that ends a wait in poll
    bool sleeping_ = false;   // in poll: other threads write wakeFd_ to wake it
    double sleepsUntil_ = 0;  // while sleeping_: when the wait ends by itself (real clock)
    std::uint64_t wakes_ = 0;
    std::uint64_t resets_ = 0;
    double worstLateness_ = 0;
    RunLoopMode mode_ = RunLoopMode::Default;
    bool stop_ = false;
    std::uint64_t workCount_ = 0;
    // The frame timers' rest (loop thread only): a refresh's frame timers
    // fired (`refreshFired_`), one of them did not say it was idle, the work
    // count just after them, and the rest with the work count it began at,
    // the refresh it ends at and when it ended.
    bool refreshFired_ = false;
    bool refreshBusy_ = false;
    bool refreshWanted_ = false;
    bool idleNoted_ = false;
    double idleUntil_ = kNever;     // the earliest refresh asked for by an idle frame timer
    double refreshUntil_ = kNever;  // the same for the whole refresh
    std::uint64_t refreshWork_ = 0;
    bool resting_ = false;
    std::uint64_t restWork_ = 0;
    double restUntil_ = kNever;
    double restEndedAt_ = -kNever;
};

// Runs fn on the main loop and waits for it; runs at once when already there.
void DispatchSyncMain(const std::function<void()>& fn);
void DispatchAsyncMain(std::function<void()> fn);
// Runs fn on the main loop after `seconds`.
RunLoop::TimerId DispatchAfter(double seconds, std::function<void()> fn);
bool IsMainThread();

}  // namespace plat
