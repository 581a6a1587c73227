#pragma once
// Which entries of a server's list to keep when it sends more than a strip
// shows: the newest, in list order.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace room {

// The places of the newest `max` of a list whose entries carry `times`
// (milliseconds since 1970), in list order: by time when every entry has
// one (above 0), else the first ones, since the service sends its lists
// newest first. Of equal times the one nearer the front is newer.
inline std::vector<size_t> NewestEntries(const std::vector<double>& times, size_t max) {
    std::vector<size_t> kept(times.size());
    for (size_t i = 0; i < kept.size(); ++i) kept[i] = i;
    if (kept.size() <= max) return kept;
    const bool timed =
        std::all_of(times.begin(), times.end(), [](double t) { return std::isfinite(t) && t > 0; });
    if (timed) {
        std::stable_sort(kept.begin(), kept.end(),
                         [&times](size_t a, size_t b) { return times[a] > times[b]; });
        kept.resize(max);
        std::sort(kept.begin(), kept.end());
    } else {
        kept.resize(max);
    }
    return kept;
}

}  // namespace room
