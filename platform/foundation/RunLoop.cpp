#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <cmath>
#include <future>

#include "platform/foundation/Clock.h"

namespace plat {
namespace {

double RealNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RunLoop& RunLoop::Main() {
    static RunLoop* loop = new RunLoop();  // lives for the whole run
    return *loop;
}

RunLoop::RunLoop() : thread_(std::this_thread::get_id()) {}

void RunLoop::BindToCurrentThread() {
    std::lock_guard<std::mutex> lock(mutex_);
    thread_ = std::this_thread::get_id();
}

bool RunLoop::IsCurrentThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

void RunLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(fn));
    }
    wake_.notify_all();
}

RunLoop::TimerId RunLoop::AddTimer(double interval, bool repeats, std::function<void()> fn,
                                   RunLoopMode mode) {
    if (!(interval >= 0)) interval = 0;  // NaN and negatives fire at once
    if (repeats && interval < 1e-4) interval = 1e-4;
    Timer t{GetClock().Now() + interval, interval, repeats, mode,
            std::make_shared<std::function<void()>>(std::move(fn))};
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextTimer_++;
        timers_.emplace(id, std::move(t));
    }
    wake_.notify_all();
    return id;
}

void RunLoop::CancelTimer(TimerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.erase(id);
}

bool RunLoop::HasTimer(TimerId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

bool RunLoop::TimerRunnable(const Timer& t) const {
    return t.mode == RunLoopMode::Common || t.mode == mode_;
}

bool RunLoop::RunPosted() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(posted_);
    }
    for (auto& fn : batch) {
        if (fn) fn();
    }
    return !batch.empty();
}

bool RunLoop::FireDueTimer(double now) {
    std::shared_ptr<std::function<void()>> fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto best = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (!TimerRunnable(it->second) || it->second.deadline > now) continue;
            if (best == timers_.end() || it->second.deadline < best->second.deadline) best = it;
        }
        if (best == timers_.end()) return false;
        fn = best->second.fn;
        if (best->second.repeats) {
            Timer& t = best->second;
            double missed = std::floor((now - t.deadline) / t.interval);
            t.deadline += (missed + 1) * t.interval;
        } else {
            timers_.erase(best);
        }
    }
    (*fn)();
    return true;
}

bool RunLoop::NextDeadline(double* deadline) const {
    std::lock_guard<std::mutex> lock(mutex_);
    bool found = false;
    for (const auto& [id, t] : timers_) {
        if (!TimerRunnable(t)) continue;
        if (!found || t.deadline < *deadline) *deadline = t.deadline;
        found = true;
    }
    return found;
}

void RunLoop::WaitReal(double seconds) {
    if (seconds <= 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds),
                   [&] { return !posted_.empty() || stop_; });
}

bool RunLoop::RunOnce(double maxWait) {
    bool ran = RunPosted();
    double now = GetClock().Now();
    // Fire every timer due now; one that keeps re-arming into the past still
    // lets posted work run in between.
    for (int i = 0; i < 64 && FireDueTimer(now); ++i) {
        ran = true;
        ran |= RunPosted();
    }
    if (ran || maxWait <= 0) return ran;

    Clock& clock = GetClock();
    double next = 0;
    bool hasNext = NextDeadline(&next);
    if (clock.IsVirtual()) {
        // Idle on virtual time: jump to the next timer within reach, else give
        // other threads a moment of real time to post.
        if (hasNext && next - now <= maxWait) {
            static_cast<VirtualClock&>(clock).Set(next);
            RunOnce(0);
            return true;
        }
        WaitReal(std::min(maxWait, 0.01));
        return RunPosted();
    }
    double wait = maxWait;
    if (hasNext) wait = std::min(wait, std::max(0.0, next - now));
    WaitReal(wait);
    ran = RunPosted();
    for (int i = 0; i < 64 && FireDueTimer(GetClock().Now()); ++i) ran = true;
    return ran;
}

bool RunLoop::RunUntil(const std::function<bool()>& cond, double timeout) {
    Clock& clock = GetClock();
    const double deadline = clock.Now() + timeout;
    // Guards waits on other threads when the process clock is virtual.
    const double realDeadline = RealNow() + std::min(std::max(timeout, 5.0), 60.0);
    while (true) {
        if (cond()) return true;
        double now = clock.Now();
        if (now >= deadline || RealNow() >= realDeadline) return cond();
        RunOnce(clock.IsVirtual() ? deadline - now : std::min(deadline - now, 0.05));
    }
}

void RunLoop::RunFor(double seconds) {
    Clock& clock = GetClock();
    const double end = clock.Now() + seconds;
    while (true) {
        double now = clock.Now();
        if (now >= end) break;
        if (clock.IsVirtual()) {
            RunPosted();
            for (int i = 0; i < 64 && FireDueTimer(now); ++i) RunPosted();
            double next = 0;
            if (NextDeadline(&next) && next <= end) {
                static_cast<VirtualClock&>(clock).Set(next);
            } else {
                static_cast<VirtualClock&>(clock).Set(end);
            }
        } else {
            RunOnce(std::min(end - now, 0.05));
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
}

void RunLoop::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.clear();
    timers_.clear();
    mode_ = RunLoopMode::Default;
    stop_ = false;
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
