/*
 * Lays buffers end to end on a microsecond time line and interpolates within the current one.
 */
#include "platform/audio/PlaybackTimeline.h"

namespace plat::audio {

int64_t PlaybackTimeline::DurationUs(uint64_t bytes) const {
    return static_cast<int64_t>(static_cast<double>(bytes) * 1e6 / bytesPerSecond_ + 0.5);
}

int64_t PlaybackTimeline::Begin(int64_t now, uint64_t bytes) {
    int64_t duration = DurationUs(bytes);
    // With 100000 us buffers and end_ at 500000, a Begin at 530000 still starts at 500000; one at
    // 650000 restarts there.
    if (!started_ || now - end_ > duration) {
        // First buffer, or a stall longer than a buffer: start from now.
        if (started_) ++restarts_;
        start_ = now;
    } else {
        start_ = end_;
    }
    started_ = true;
    before_ += current_;
    current_ = bytes;
    end_ = start_ + duration;
    return end_;
}

uint64_t PlaybackTimeline::HeardBytes(int64_t now) const {
    if (now <= start_) return before_;
    if (now >= end_) return before_ + current_;
    // The checks above leave start_ < now < end_, so the divisor is never zero.
    return before_ +
           static_cast<uint64_t>(static_cast<double>(current_) * static_cast<double>(now - start_) /
                                 static_cast<double>(end_ - start_));
}

void PlaybackTimeline::Halt() {
    before_ += current_;
    current_ = 0;
    started_ = false;
}

}  // namespace plat::audio
