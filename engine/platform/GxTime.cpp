/*
 * Splits the platform clock's reading into whole seconds and microseconds, and turns two such
 * readings back into a difference in seconds.
 */
#include "engine/platform/GxTime.h"

#include <cmath>

#include "platform/foundation/Clock.h"

namespace gx {

int GxTime::getTimeOfDay(gx_timeval* tp, void*) {
    if (!tp) return 0;
    double now = plat::Now();
    // A reading of 12.25 gives 12 seconds and 250000 microseconds.
    double whole = std::floor(now);
    tp->tv_sec = static_cast<long>(whole);
    tp->tv_usec = static_cast<long>((now - whole) * 1000000.0);
    if (tp->tv_usec >= 1000000) {
        tp->tv_sec += 1;
        tp->tv_usec -= 1000000;
    }
    return 0;
}

double GxTime::timersubGx(const gx_timeval* start, const gx_timeval* end) {
    return (end->tv_sec - start->tv_sec) + (end->tv_usec - start->tv_usec) / 1000000.0;
}

}  // namespace gx
