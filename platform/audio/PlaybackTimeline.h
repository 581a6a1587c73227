#pragma once
// When each buffer of an output queue plays, on a monotonic time line in
// microseconds. A buffer starts where the last one ended, so the waking
// thread's small lateness never stretches the time line (which would play the
// stream slowly and drift against its pictures); only a real stall, later
// than a whole buffer, starts the time line again from now.

#include <cstdint>

namespace plat::audio {

class PlaybackTimeline {
  public:
    explicit PlaybackTimeline(double bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

    // A buffer of `bytes` begins at `now` or later; returns when it ends.
    int64_t Begin(int64_t now, uint64_t bytes);
    // Bytes whose play time has passed at `now` (within the buffer playing,
    // in proportion to the time spent in it).
    uint64_t HeardBytes(int64_t now) const;
    // The output stops at `now`: the buffer under way counts as heard (the
    // sink has it) and the next Begin starts the time line again.
    void Halt();

    int64_t Start() const { return start_; }
    int64_t End() const { return end_; }
    uint64_t Restarts() const { return restarts_; }

  private:
    int64_t DurationUs(uint64_t bytes) const;

    double bytesPerSecond_;
    bool started_ = false;
    int64_t start_ = 0;
    int64_t end_ = 0;
    uint64_t before_ = 0;   // bytes of the buffers before the one under way
    uint64_t current_ = 0;  // bytes of the buffer under way
    uint64_t restarts_ = 0;
};

}  // namespace plat::audio
