#pragma once
// Frame timing reads the process clock, so tests can run frames on a virtual clock.

namespace gx {

struct gx_timeval {
    long tv_sec;
    long tv_usec;
};

class GxTime {
  public:
    // Fills whole seconds and microseconds of the process clock; returns 0.
    static int getTimeOfDay(gx_timeval* tp, void* tzp);
    // Seconds between two readings.
    static double timersubGx(const gx_timeval* start, const gx_timeval* end);
};

}  // namespace gx
