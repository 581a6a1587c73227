#include "platform/foundation/ThrottledLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace plat {

struct ThrottledLog::State {
    State(LogLevel l, const char* t, std::string w, double i)
        : level(l), tag(t), what(std::move(w)), interval(i) {}

    // The pending count's line, which then counts as written; its time is
    // that from the first occurrence counted to the latest. Under `mutex`.
    std::optional<std::string> TakeLine(double now) {
        if (pending == 0) return std::nullopt;
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, ": %llu in %.1f s, latest ",
                      static_cast<unsigned long long>(pending), lastNote - firstPending);
        // Appended, not formatted: a NUL in the description is shown, not
        // an end of the line.
        std::string line = what + numbers + latest;
        logged = true;
        lastLine = now;
        pending = 0;
        return line;
    }
    void Write(const std::optional<std::string>& line) const {
        if (line) Log(level, tag, *line);
    }

    const LogLevel level;
    const char* const tag;
    const std::string what;
    const double interval;

    mutable std::mutex mutex;
    bool logged = false;
    double lastLine = 0;
    double firstPending = 0;
    double lastNote = 0;
    uint64_t pending = 0;
    uint64_t total = 0;
    std::string latest;
    RunLoop::TimerId quietTimer = 0;
};

namespace {

using StatePtr = std::shared_ptr<ThrottledLog::State>;

// Every live throttled log, for the flush at exit. Never destroyed, so the
// flush finds it whatever else the exit has already taken down.
struct ThrottledLogRegistry {
    std::mutex mutex;
    std::vector<std::weak_ptr<ThrottledLog::State>> logs;
};

ThrottledLogRegistry& Registry() {
    static ThrottledLogRegistry* registry = [] {
        auto* r = new ThrottledLogRegistry;
        std::atexit(FlushThrottledLogs);
        return r;
    }();
    return *registry;
}

void Register(const StatePtr& state) {
    ThrottledLogRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase_if(r.logs, [](const std::weak_ptr<ThrottledLog::State>& w) { return w.expired(); });
    r.logs.push_back(state);
}

void ArmQuietTimer(const StatePtr& state, double after);

// Writes the pending count once nothing was noted for the interval; a note
// that came meanwhile moves the check to the interval after it.
void OnQuietTimer(const std::weak_ptr<ThrottledLog::State>& weak) {
    const StatePtr state = weak.lock();
    if (!state) return;
    std::optional<std::string> line;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->quietTimer = 0;
        if (state->pending == 0) return;
        const double now = Now();
        const double quiet = now - state->lastNote;
        // A clock that ran back (a test's clock replaced) counts as quiet.
        // The margin keeps rounding of the deadline from re-arming forever.
        if (quiet >= state->interval - 1e-6 || quiet < 0)
            line = state->TakeLine(now);
        else
            ArmQuietTimer(state, state->interval - quiet);
    }
    state->Write(line);
}

// Under the state's mutex.
void ArmQuietTimer(const StatePtr& state, double after) {
    RunLoop& loop = RunLoop::Main();
    // A loop that was reset (between tests) dropped the timer.
    if (state->quietTimer && loop.HasTimer(state->quietTimer)) return;
    std::weak_ptr<ThrottledLog::State> weak = state;
    state->quietTimer = loop.AddTimer(after, false, [weak] { OnQuietTimer(weak); });
}

}  // namespace

ThrottledLog::ThrottledLog(LogLevel level, const char* tag, std::string what, double interval)
    : state_(std::make_shared<State>(level, tag, std::move(what), interval)) {
    Register(state_);
}

ThrottledLog::~ThrottledLog() {
    Flush();
    RunLoop::TimerId timer;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        timer = state_->quietTimer;
        state_->quietTimer = 0;
    }
    if (timer) RunLoop::Main().CancelTimer(timer);
}

void ThrottledLog::Note(const std::string& latest) {
    std::optional<std::string> line;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        State& s = *state_;
        const double now = Now();
        if (s.pending == 0) s.firstPending = now;
        ++s.pending;
        ++s.total;
        s.latest = latest;
        s.lastNote = now;
        // A clock that ran back (a test's clock replaced) counts as time passed.
        if (!s.logged || now - s.lastLine >= s.interval || now < s.lastLine)
            line = s.TakeLine(now);
        else
            ArmQuietTimer(state_, s.interval);
    }
    state_->Write(line);
}

void ThrottledLog::Flush() {
    std::optional<std::string> line;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        line = state_->TakeLine(Now());
    }
    state_->Write(line);
}

uint64_t ThrottledLog::total() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->total;
}

void FlushThrottledLogs() {
    std::vector<StatePtr> live;
    {
        ThrottledLogRegistry& r = Registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& weak : r.logs)
            if (auto s = weak.lock()) live.push_back(std::move(s));
    }
    for (const auto& s : live) {
        std::optional<std::string> line;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            line = s->TakeLine(Now());
        }
        s->Write(line);
    }
}

}  // namespace plat
