/*
 * Gives the process a replaceable monotonic clock and, independently, a replaceable wall time.
 * GetClock hands out a plain reference, so SetClock moves the clock it replaces to a retired list
 * instead of freeing it. ScopedVirtualClock goes through SetClock at both ends and leaves a new
 * monotonic clock behind.
 */
#include "platform/foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace plat {

double MonotonicClock::Now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double VirtualClock::Now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

// Zero and negative steps are ignored, which keeps time from running back.
void VirtualClock::Advance(double seconds) {
    if (seconds <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    now_ += seconds;
}

void VirtualClock::Set(double t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (t > now_) now_ = t;
}

namespace {

struct ClockSlot {
    std::mutex mutex;
    std::vector<std::shared_ptr<Clock>> retired;
    std::shared_ptr<Clock> current = std::make_shared<MonotonicClock>();
    // Must be declared after `current`, from which it is initialised.
    Clock* raw = current.get();
};

ClockSlot& Slot() {
    static ClockSlot* slot = new ClockSlot();  // never destroyed: used from exit handlers
    return *slot;
}

}  // namespace

Clock& GetClock() {
    ClockSlot& s = Slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    return *s.raw;
}

void SetClock(std::shared_ptr<Clock> clock) {
    ClockSlot& s = Slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Nothing empties this list, so each swap keeps one more clock for the life of the process.
    s.retired.push_back(s.current);
    s.current = clock ? std::move(clock) : std::make_shared<MonotonicClock>();
    s.raw = s.current.get();
}

namespace {
std::atomic<WallTimeSource> g_wallTimeSource{nullptr};
}  // namespace

double WallTime() {
    // A single load serves both test and call, so a reset to nullptr cannot slip in between.
    if (WallTimeSource source = g_wallTimeSource.load()) return source();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void SetWallTimeSource(WallTimeSource source) {
    g_wallTimeSource = source;
}

ScopedVirtualClock::ScopedVirtualClock() : clock_(std::make_shared<VirtualClock>()) {
    SetClock(clock_);
}

ScopedVirtualClock::~ScopedVirtualClock() {
    SetClock(nullptr);
}

}  // namespace plat
