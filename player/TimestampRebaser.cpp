/*
 * Maps raw packet times to output times by adding one offset that both streams share, so moving it
 * for one moves the other too.
 */
#include "player/TimestampRebaser.h"

namespace {

constexpr int64_t kDefaultStepMs = 20;
constexpr int64_t kMaxStepMs = 1000;

bool Continuous(int64_t delta) {
    return delta >= -TimestampRebaser::MaxBackMs && delta <= TimestampRebaser::MaxForwardMs;
}

}  // namespace

void TimestampRebaser::Reset() {
    *this = TimestampRebaser();
}

uint32_t TimestampRebaser::Rebase(Stream stream, uint32_t raw) {
    Track& track = m_tracks[stream];
    if (!m_started) {
        m_started = true;
        m_offset = static_cast<int64_t>(Origin) - raw;
        m_latestOut = Origin;
    } else if (track.seen) {
        auto delta = static_cast<int64_t>(static_cast<int32_t>(raw - track.lastRaw));
        int64_t out = static_cast<int64_t>(raw) + m_offset;
        // The other stream may have moved the line already for the same jump.
        if (!Continuous(delta) && !Continuous(out - track.lastOut)) {
            int64_t step = track.step > 0 ? track.step : kDefaultStepMs;
            // With 15000 given out last, a step of 20 and a raw time of 0, the offset becomes
            // 15020 and so does this packet's time.
            m_offset = m_latestOut + step - static_cast<int64_t>(raw);
            ++m_discontinuities;
        }
    }
    int64_t out = static_cast<int64_t>(raw) + m_offset;
    // A time more than Origin below the first packet's would go negative and turn huge in the
    // unsigned result.
    if (out < 0) out = 0;
    if (track.seen) {
        int64_t step = out - track.lastOut;
        if (step > 0 && step <= kMaxStepMs) track.step = step;
    }
    track.seen = true;
    track.lastRaw = raw;
    track.lastOut = out;
    if (out > m_latestOut) m_latestOut = out;
    return static_cast<uint32_t>(out);
}
