#include "platform/foundation/RunLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PendingWork.h"

namespace plat {
namespace {

double RealNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::mutex stallMutex;
std::function<void(const std::string&)> stallHandler;
std::atomic<double> stallSeconds{30};

void ReportStall(double heldFor) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the virtual clock stood still for %.0f s at %.3f: work in flight never ended (",
                  heldFor, GetClock().Now());
    std::string message = text + PendingWork::Describe() + ")";
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(stallMutex);
        handler = stallHandler;
    }
    if (handler)
        handler(message);
    else
        Log(LogLevel::Error, "runloop", message);
}

}  // namespace

RunLoop& RunLoop::Main() {
    static RunLoop* loop = new RunLoop();  // lives for the whole run
    return *loop;
}

RunLoop::RunLoop()
    : thread_(std::this_thread::get_id()), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RunLoop::~RunLoop() {
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Ends a wait in poll. The caller saw sleeping_ under the lock; a write that
// lands after the wait ended only makes the next wait end at once, and that
// wait drains it.
void RunLoop::Kick() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void RunLoop::BindToCurrentThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::this_thread::get_id();
}

bool RunLoop::IsCurrentThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

void RunLoop::Post(std::function<void()> fn) {
    PostWithin(0, std::move(fn));
}

void RunLoop::PostWithin(double seconds, std::function<void()> fn) {
    bool polling, kick;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(fn));
        polling = sleeping_;
        // Virtual time moves only when the loop looks: wake it at once.
        kick = polling && (GetClock().IsVirtual() || sleepsUntil_ > RealNow() + seconds);
        if (kick) sleeping_ = false;  // one write wakes it
    }
    // A wait on the condition (no wake-up descriptor) ends as for Post.
    if (!polling || kick) wake_.notify_all();
    if (kick) Kick();
}

namespace {
// The first refresh strictly after `now`; the same double for every timer.
double NextFrameAfter(double now) {
    double k = std::floor(now / RunLoop::kFrameSeconds) + 1;
    if (k * RunLoop::kFrameSeconds <= now) ++k;
    return k * RunLoop::kFrameSeconds;
}
}  // namespace

RunLoop::TimerId RunLoop::AddFrameTimer(std::function<void()> fn, RunLoopMode mode, int restFd) {
    Timer t{NextFrameAfter(GetClock().Now()),
            kFrameSeconds,
            true,
            mode,
            std::make_shared<std::function<void()>>(std::move(fn)),
            true,
            restFd};
    // Until it has fired once it keeps the frame timers from resting.
    return AddTimer(std::move(t));
}

RunLoop::TimerId RunLoop::AddTimer(double interval, bool repeats, std::function<void()> fn,
                                   RunLoopMode mode) {
    if (!(interval >= 0)) interval = 0;  // NaN and negatives fire at once
    if (repeats && interval < 1e-4) interval = 1e-4;
    return AddTimer(Timer{GetClock().Now() + interval, interval, repeats, mode,
                          std::make_shared<std::function<void()>>(std::move(fn))});
}

RunLoop::TimerId RunLoop::AddTimer(Timer t) {
    TimerId id;
    bool kick;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextTimer_++;
        const Timer& added = timers_.emplace(id, std::move(t)).first->second;
        DueSet(added).emplace(added.deadline, id);
        kick = sleeping_;
        sleeping_ = false;
    }
    wake_.notify_all();
    if (kick) Kick();
    return id;
}

void RunLoop::CancelTimer(TimerId id) {
    std::shared_ptr<std::function<void()>> fn;  // let go of outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    fn = std::move(it->second.fn);
    DueSet(it->second).erase({it->second.deadline, id});
    timers_.erase(it);
}

bool RunLoop::HasTimer(TimerId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

const RunLoop::DueKey* RunLoop::EarliestDue(bool plain, bool frames) const {
    const DueKey* best = nullptr;
    const int modes[2] = {static_cast<int>(RunLoopMode::Common), static_cast<int>(mode_)};
    for (int m : modes)
        for (int f = 0; f < 2; ++f) {
            if (f ? !frames : !plain) continue;
            const auto& set = due_[m][f];
            if (!set.empty() && (!best || *set.begin() < *best)) best = &*set.begin();
        }
    return best;
}

bool RunLoop::RunPosted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(posted_);
    }
    if (batch.empty()) return false;
    // A long backlog runs in slices: timers, the web engine and drawing get
    // their turn in between, and the rest goes first next turn.
    const double end = RealNow() + kSliceSeconds;
    size_t ran = 0;
    while (ran < batch.size()) {
        auto fn = std::move(batch[ran++]);
        ++workCount_;
        if (fn) fn();
        if (ran < batch.size() && RealNow() >= end) break;
    }
    if (ran < batch.size()) {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.insert(posted_.begin(), std::make_move_iterator(batch.begin() + ran),
                       std::make_move_iterator(batch.end()));
    }
    return true;
}

bool RunLoop::FramesResting() {
    if (resting_ && (workCount_ != restWork_ || refreshWanted_ || GetClock().Now() >= restUntil_ ||
                     HasNewFrameTimer()))
        EndRest();
    return resting_;
}

// A frame timer added since the last refresh (by any thread, in any order
// within a turn) gets the next refresh, whatever the others said.
bool RunLoop::HasNewFrameTimer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const int modes[2] = {static_cast<int>(RunLoopMode::Common), static_cast<int>(mode_)};
    for (int m : modes)
        for (const auto& [deadline, id] : due_[m][1])
            if (auto it = timers_.find(id); it != timers_.end() && !it->second.fired) return true;
    return false;
}

void RunLoop::EndRest() {
    if (!resting_) return;
    resting_ = false;
    restEndedAt_ = GetClock().Now();
}

// The end of a turn's timers: frame timers that all found nothing to do rest
// from here on. What was asked of them during the refresh is answered by the
// next refresh: the one they asked for, or else the next on the grid.
void RunLoop::FinishRefresh() {
    if (!refreshFired_) return;
    refreshFired_ = false;
    if (!refreshBusy_ && !(refreshWanted_ && refreshUntil_ >= kNever) && !HasNewFrameTimer()) {
        resting_ = true;
        restWork_ = refreshWork_;  // work after the refresh ends the rest at once
        // A refresh asked for later is the one nearest on the refreshes' grid
        // (the time asked is counted from a refresh that came a little late).
        restUntil_ = refreshUntil_ >= kNever ? kNever : RefreshTime(RefreshIndex(refreshUntil_));
    }
    refreshBusy_ = refreshWanted_ = false;
}

bool RunLoop::FireDueTimer(double now) {
    std::shared_ptr<std::function<void()>> fn;
    const bool resting = FramesResting();
    bool frame = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const DueKey* first = EarliestDue(true, !resting);
        if (!first || first->first > now) return false;
        const TimerId id = first->second;
        auto best = timers_.find(id);
        fn = best->second.fn;
        Timer& t = best->second;
        DueSet(t).erase({t.deadline, id});
        // Rested frame timers are late only from the rest's end.
        const double due = t.onFrames ? std::max(t.deadline, restEndedAt_) : t.deadline;
        worstLateness_ = std::max(worstLateness_, now - due);
        if (t.onFrames) {
            // A refresh is no work by itself: what it did says so (NoteWork).
            t.deadline = NextFrameAfter(now);
            t.fired = true;
            frame = true;
            DueSet(t).emplace(t.deadline, id);
        } else {
            ++workCount_;
            if (t.repeats) {
                t.deadline += (std::floor((now - t.deadline) / t.interval) + 1) * t.interval;
                DueSet(t).emplace(t.deadline, id);
            } else {
                timers_.erase(best);
            }
        }
    }
    if (!frame) {
        (*fn)();
        return true;
    }
    if (!refreshFired_) {
        refreshFired_ = true;
        refreshBusy_ = false;
        refreshUntil_ = kNever;
    }
    // What was asked before this frame timer is answered by it and by the
    // frame timers after it in this refresh, else by the next refresh.
    refreshWanted_ = false;
    idleNoted_ = false;
    idleUntil_ = kNever;
    (*fn)();
    if (!idleNoted_) refreshBusy_ = true;
    refreshUntil_ = std::min(refreshUntil_, idleUntil_);
    refreshWork_ = workCount_;
    return true;
}

bool RunLoop::NextDeadline(double* deadline, double* nextFrame) {
    const bool resting = FramesResting();
    std::lock_guard<std::mutex> lock(mutex_);
    bool found = false;
    if (nextFrame) *nextFrame = -1;
    if (resting && restUntil_ < kNever) {
        // The refresh an idle frame timer asked for: a deadline like any
        // timer's, so earlier timers still wake the loop themselves.
        *deadline = restUntil_;
        found = true;
    }
    if (const DueKey* first = EarliestDue(true, !resting)) {
        if (!found || first->first < *deadline) *deadline = first->first;
        found = true;
    }
    if (nextFrame && !resting)
        if (const DueKey* frame = EarliestDue(false, true)) *nextFrame = frame->first;
    return found;
}

void RunLoop::SetStallSeconds(double seconds) {
    stallSeconds = seconds;
}

std::function<void(const std::string&)> RunLoop::SetStallHandler(
    std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(stallMutex);
    std::swap(stallHandler, handler);
    return handler;
}

void RunLoop::Wake() {
    bool kick;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kick = sleeping_;
        sleeping_ = false;
        wake_.notify_all();
    }
    if (kick) Kick();
}

double RunLoop::TakeWorstTimerLateness() {
    std::lock_guard<std::mutex> lock(mutex_);
    double worst = worstLateness_;
    worstLateness_ = 0;
    return worst;
}

// Virtual time stands still while work is in flight: wait (in real time) for
// the work to end or to post something, running what it posts.
bool RunLoop::WaitForPendingWork(double maxWait) {
    if (holdStart_ == 0) holdStart_ = RealNow();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::duration<double>(std::min(maxWait, 0.05)),
                       [&] { return !posted_.empty() || stop_ || PendingWork::Count() == 0; });
    }
    return RunPosted();
}

bool RunLoop::Stalled() {
    if (holdStart_ == 0 || PendingWork::Count() == 0) return false;
    double held = RealNow() - holdStart_;
    if (held < stallSeconds.load()) return false;
    ReportStall(held);
    holdStart_ = 0;
    return true;
}

void RunLoop::SetExternalSource(RunLoopSource* source) {
    source_ = source;
}

// One wait in poll on the wake-up descriptor and the source's descriptors, up
// to `seconds` or the source's own next wake-up; `sleep` false only looks.
// Whether the source ran anything.
bool RunLoop::Await(double seconds, bool sleep, bool onFrames) {
    if (!source_ && (!sleep || seconds <= 0)) return false;
    fds_.clear();
    fds_.push_back({wakeFd_, POLLIN, 0});
    // While the frame timers rest, their descriptors end the rest.
    if (sleep && FramesResting()) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int modes[2] = {static_cast<int>(RunLoopMode::Common), static_cast<int>(mode_)};
        for (int m : modes)
            for (const auto& [deadline, id] : due_[m][1])
                if (auto it = timers_.find(id); it != timers_.end() && it->second.restFd >= 0)
                    fds_.push_back({it->second.restFd, POLLIN, 0});
    }
    const size_t own = fds_.size();
    RunLoopSource* source = source_;
    if (source) {
        double due = seconds;
        source->Prepare(fds_, due);
        // On refreshes the wait already ends at the next one: a source's own
        // timeout waits for it as the loop's timers do, unless it is due now.
        if (due >= 0 && !(onFrames && due > 0)) seconds = std::min(seconds, due);
    }
    if (!sleep || seconds < 0) seconds = 0;
    if (seconds > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!posted_.empty() || stop_) {
            seconds = 0;
        } else {
            sleeping_ = true;
            sleepsUntil_ = RealNow() + seconds;
        }
    }
    timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((seconds - double(ts.tv_sec)) * 1e9);
    if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
    int n = ppoll(fds_.data(), fds_.size(), &ts, nullptr);
    if (seconds > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        sleeping_ = false;
        ++wakes_;
    }
    if (n < 0)
        for (auto& f : fds_) f.revents = 0;  // interrupted: the source sees nothing ready
    if (fds_[0].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
    }
    for (size_t i = 1; i < own; ++i)
        if (fds_[i].revents) EndRest();
    // The source's Dispatch may run a nested turn of this loop, which reuses fds_.
    if (!source) return false;
    std::vector<pollfd> answers(fds_.begin() + static_cast<std::ptrdiff_t>(own), fds_.end());
    // What the source ran may want the frames (a page's new picture).
    if (!source->Dispatch(answers.data(), answers.size())) return false;
    EndRest();
    return true;
}

bool RunLoop::WaitReal(double seconds, bool onFrames) {
    if (seconds <= 0 && !source_) return false;
    if (!source_ && wakeFd_ < 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                       [&] { return !posted_.empty() || stop_; });
        ++wakes_;
        return false;
    }
    return Await(seconds, true, onFrames);
}

bool RunLoop::RunOnce(double maxWait) {
    bool ran = RunPosted();
    // A look at the outside source without waiting; a busy one gets a few
    // looks per turn.
    for (int i = 0; i < 4 && source_ && Await(0, false); ++i) ran = true;
    double now = GetClock().Now();
    // Fire every timer due now; one that keeps re-arming into the past still
    // lets posted work run in between.
    for (int i = 0; i < 64 && FireDueTimer(now); ++i) {
        ran = true;
        ran |= RunPosted();
    }
    FinishRefresh();
    if (ran || maxWait <= 0) return ran;

    Clock& clock = GetClock();
    double next = 0, frame = -1;
    bool hasNext = NextDeadline(&next, &frame);
    if (clock.IsVirtual()) {
        if (PendingWork::Count() > 0) return WaitForPendingWork(0.05);
        holdStart_ = 0;
        // Idle on virtual time: jump to the next timer within reach, else give
        // other threads a moment of real time to post.
        if (hasNext && next - now <= maxWait) {
            static_cast<VirtualClock&>(clock).Set(next);
            RunOnce(0);
            return true;
        }
        const bool sourceRan = WaitReal(std::min(maxWait, 0.01));
        return RunPosted() || sourceRan;
    }
    // With a frame timer the loop wakes on refreshes only: a timer due
    // between two fires with the next one, at most a refresh late.
    const bool onFrames = frame >= 0;
    if (onFrames) next = frame;
    double wait = maxWait;
    if (hasNext) wait = std::min(wait, std::max(0.0, next - now));
    ran = WaitReal(wait, onFrames);
    ran |= RunPosted();
    for (int i = 0; i < 64 && FireDueTimer(GetClock().Now()); ++i) ran = true;
    FinishRefresh();
    return ran;
}

bool RunLoop::RunUntil(const std::function<bool()>& cond, double timeout) {
    Clock& clock = GetClock();
    const double deadline = clock.Now() + timeout;
    // Guards waits on other threads when the process clock is virtual; work
    // in flight holds it up to the stall bound. On a real clock the deadline
    // itself is real: a run lasts its whole timeout, however long.
    const double realDeadline = RealNow() + std::min(std::max(timeout, 5.0), 60.0);
    holdStart_ = 0;
    while (true) {
        if (cond()) return true;
        double now = clock.Now();
        if (now >= deadline) return cond();
        if (clock.IsVirtual()) {
            if (Stalled()) return cond();
            if (RealNow() >= realDeadline && PendingWork::Count() == 0) return cond();
        }
        RunOnce(clock.IsVirtual() ? deadline - now : std::min(deadline - now, 0.05));
    }
}

void RunLoop::RunFor(double seconds) {
    Clock& clock = GetClock();
    const double end = clock.Now() + seconds;
    holdStart_ = 0;
    while (true) {
        double now = clock.Now();
        if (now >= end) break;
        if (clock.IsVirtual()) {
            RunPosted();
            for (int i = 0; i < 64 && FireDueTimer(now); ++i) RunPosted();
            FinishRefresh();
            if (PendingWork::Count() > 0) {
                if (Stalled()) return;
                WaitForPendingWork(0.05);
                continue;
            }
            holdStart_ = 0;
            double next = 0;
            if (NextDeadline(&next) && next <= end) {
                static_cast<VirtualClock&>(clock).Set(next);
            } else {
                static_cast<VirtualClock&>(clock).Set(end);
            }
        } else {
            RunOnce(end - now);
        }
    }
    RunOnce(0);
}

void RunLoop::Run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }
    while (true) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) break;
        }
        RunOnce(0.25);
    }
}

void RunLoop::Stop() {
    bool kick;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        kick = sleeping_;
        sleeping_ = false;
    }
    wake_.notify_all();
    if (kick) Kick();
}

void RunLoop::Reset() {
    // What the dropped work holds (a PendingWork token among it) is let go of
    // outside the lock.
    std::deque<std::function<void()>> posted;
    std::map<TimerId, Timer> timers;
    std::lock_guard<std::mutex> lock(mutex_);
    posted.swap(posted_);
    timers.swap(timers_);
    for (auto& byMode : due_)
        for (auto& set : byMode) set.clear();
    mode_ = RunLoopMode::Default;
    stop_ = false;
    holdStart_ = 0;
    refreshFired_ = refreshBusy_ = refreshWanted_ = idleNoted_ = resting_ = false;
    ++resets_;
}

size_t RunLoop::PendingPostCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_.size();
}

size_t RunLoop::TimerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
}

void DispatchSyncMain(const std::function<void()>& fn) {
    RunLoop& main = RunLoop::Main();
    if (main.IsCurrentThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto future = done.get_future();
    main.Post([&] {
        fn();
        done.set_value();
    });
    future.wait();
}

void DispatchAsyncMain(std::function<void()> fn) {
    RunLoop::Main().Post(std::move(fn));
}

RunLoop::TimerId DispatchAfter(double seconds, std::function<void()> fn) {
    return RunLoop::Main().AddTimer(seconds, false, std::move(fn), RunLoopMode::Common);
}

bool IsMainThread() {
    return RunLoop::Main().IsCurrentThread();
}

}  // namespace plat
