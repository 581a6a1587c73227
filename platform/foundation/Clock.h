#pragma once
// One clock for every timer, delay and animation. Tests install a
// VirtualClock so time moves only when they say so.

#include <memory>
#include <mutex>

namespace plat {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds on a monotonic time line (the origin is arbitrary).
    virtual double Now() const = 0;
    virtual bool IsVirtual() const { return false; }
};

class MonotonicClock : public Clock {
  public:
    double Now() const override;
};

class VirtualClock : public Clock {
  public:
    explicit VirtualClock(double start = 1000.0) : now_(start) {}
    double Now() const override;
    bool IsVirtual() const override { return true; }
    void Advance(double seconds);
    // Moves the clock to t; a t in the past is ignored (time never runs back).
    void Set(double t);

  private:
    mutable std::mutex mutex_;
    double now_;
};

// The process clock. Clocks that were replaced stay alive, so a reference
// taken before a swap never dangles.
Clock& GetClock();
void SetClock(std::shared_ptr<Clock> clock);  // nullptr restores the monotonic clock
inline double Now() {
    return GetClock().Now();
}

// Wall-clock time in seconds since 1970, for dates shown to people and
// stored records (never for measuring intervals).
double WallTime();
// Replaces the source WallTime reads (tests: a time of day that is set
// while the program runs); nullptr restores the system's.
using WallTimeSource = double (*)();
void SetWallTimeSource(WallTimeSource source);

// Installs a fresh VirtualClock for the lifetime of the object.
class ScopedVirtualClock {
  public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    VirtualClock& clock() { return *clock_; }
    void Advance(double seconds) { clock_->Advance(seconds); }

  private:
    std::shared_ptr<VirtualClock> clock_;
};

}  // namespace plat
