#pragma once
// An output audio queue: the owner allocates buffers, fills and enqueues
// them; the queue's own thread plays them in order into a sink at the
// format's rate and hands each played buffer back through the callback, on
// that thread, to be filled again.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioSink.h"
#include "platform/audio/PlaybackTimeline.h"

namespace plat::audio {

struct AudioQueueBuffer {
    std::vector<uint8_t> data;  // capacity = data.size()
    size_t byteCount = 0;       // bytes to play
};

class AudioQueue {
  public:
    using Callback = std::function<void(AudioQueue& queue, AudioQueueBuffer* buffer)>;

    // Null when the format is not linear PCM of 8 or 16 bits or the sink
    // refuses it. Without a sink the default sink is used.
    static std::unique_ptr<AudioQueue> NewOutput(const AudioFormat& format, Callback callback,
                                                 std::unique_ptr<AudioSink> sink = nullptr);
    ~AudioQueue();
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

    // Buffers belong to the queue and live until it is destroyed.
    AudioQueueBuffer* AllocateBuffer(size_t capacity);
    bool EnqueueBuffer(AudioQueueBuffer* buffer);
    bool Start();
    // Immediate: stops at once, keeping queued buffers and pulling nothing
    // (the buffer under way counts as played). Otherwise the queued buffers
    // play out first.
    bool Stop(bool immediate);
    // Hands every buffer not yet played back to the callback (on the calling
    // thread); the queue keeps running.
    bool Reset();
    bool SetVolume(float volume);  // 0..1
    float Volume() const;
    bool IsRunning() const;
    // Whether the buffer waits in the queue to be played.
    bool IsQueued(const AudioQueueBuffer* buffer) const;
    const AudioFormat& Format() const { return format_; }
    // Bytes handed to the sink so far.
    uint64_t BytesPlayed() const;
    // Bytes whose play time has passed: the position of the sample being
    // heard, in bytes from the first one.
    uint64_t BytesHeard() const;
    // Times the time line started again after a stall while running.
    uint64_t Restarts() const;

  private:
    AudioQueue(const AudioFormat& format, Callback callback, std::unique_ptr<AudioSink> sink);
    void ThreadMain();
    void ApplyVolume(std::vector<uint8_t>& samples, size_t bytes, float volume) const;

    AudioFormat format_;
    Callback callback_;
    std::unique_ptr<AudioSink> sink_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<AudioQueueBuffer*> queued_;
    std::vector<std::unique_ptr<AudioQueueBuffer>> buffers_;
    bool running_ = false;
    bool stopWhenDrained_ = false;
    bool quit_ = false;
    float volume_ = 1.0f;
    uint64_t bytesPlayed_ = 0;
    PlaybackTimeline timeline_;
    std::thread thread_;
};

}  // namespace plat::audio
