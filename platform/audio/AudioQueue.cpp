/*
 * Plays caller-filled buffers in order on a thread the queue owns, pacing them by the clock rather
 * than by the sink. EnqueueBuffer adds to a deque; ThreadMain takes the front buffer, scales a
 * copy by the volume, writes it to the sink, runs the callback, then sleeps until the time
 * PlaybackTimeline gave for the buffer's end. One mutex guards the deque, flags, volume, counters
 * and timeline, while the sink and the callback are called without it.
 */
#include "platform/audio/AudioQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace plat::audio {

std::unique_ptr<AudioQueue> AudioQueue::NewOutput(const AudioFormat& format, Callback callback,
                                                  std::unique_ptr<AudioSink> sink) {
    if (!callback || format.channels < 1 || format.sampleRate < 1 ||
        (format.bitsPerChannel != 8 && format.bitsPerChannel != 16))
        return nullptr;
    if (!sink) sink = MakeDefaultAudioSink();
    if (!sink->Open(format)) return nullptr;
    return std::unique_ptr<AudioQueue>(
        new AudioQueue(format, std::move(callback), std::move(sink)));
}

AudioQueue::AudioQueue(const AudioFormat& format, Callback callback,
                       std::unique_ptr<AudioSink> sink)
    : format_(format),
      callback_(std::move(callback)),
      sink_(std::move(sink)),
      timeline_(format.BytesPerSecond()) {
    // The thread starts in the constructor body, once every member it reads is initialised;
    // running_ is still false, so it waits for Start.
    thread_ = std::thread([this] { ThreadMain(); });
}

AudioQueue::~AudioQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        running_ = false;
    }
    wake_.notify_all();
    // The join comes before Close so that the thread cannot be inside Write when the sink closes.
    if (thread_.joinable()) thread_.join();
    sink_->Close();
}

AudioQueueBuffer* AudioQueue::AllocateBuffer(size_t capacity) {
    auto buffer = std::make_unique<AudioQueueBuffer>();
    // byteCount stays 0 here, so EnqueueBuffer refuses the buffer until the owner sets how much of
    // it to play.
    buffer->data.assign(capacity, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

bool AudioQueue::EnqueueBuffer(AudioQueueBuffer* buffer) {
    if (!buffer || buffer->byteCount == 0 || buffer->byteCount > buffer->data.size()) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(queued_.begin(), queued_.end(), buffer) != queued_.end()) return false;
        // Only the pointer is stored. The bytes and byteCount are read when the buffer's turn
        // comes, so the owner must leave both alone until the callback returns it.
        queued_.push_back(buffer);
    }
    wake_.notify_all();
    return true;
}

bool AudioQueue::Start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
        stopWhenDrained_ = false;
    }
    wake_.notify_all();
    return true;
}

bool AudioQueue::Stop(bool immediate) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With nothing queued there is nothing to drain, so even a gentle stop takes effect here
        // and cuts short the thread's wait on the buffer under way.
        if (immediate || queued_.empty()) {
            if (running_) timeline_.Halt();
            running_ = false;
        } else
            stopWhenDrained_ = true;
    }
    wake_.notify_all();
    return true;
}

bool AudioQueue::Reset() {
    std::deque<AudioQueueBuffer*> unplayed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping the deque out lets the callback enqueue again without deadlock, and buffers it
        // puts back are not handed out twice by this loop.
        unplayed.swap(queued_);
    }
    for (AudioQueueBuffer* buffer : unplayed) callback_(*this, buffer);
    return true;
}

bool AudioQueue::SetVolume(float volume) {
    if (volume < 0.0f || volume > 1.0f) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    volume_ = volume;
    return true;
}

float AudioQueue::Volume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

bool AudioQueue::IsRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool AudioQueue::IsQueued(const AudioQueueBuffer* buffer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(queued_.begin(), queued_.end(), buffer) != queued_.end();
}

uint64_t AudioQueue::BytesPlayed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytesPlayed_;
}

namespace {

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

uint64_t AudioQueue::BytesHeard() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeline_.HeardBytes(NowUs());
}

uint64_t AudioQueue::Restarts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeline_.Restarts();
}

void AudioQueue::ApplyVolume(std::vector<uint8_t>& samples, size_t bytes, float volume) const {
    if (volume >= 1.0f) return;
    if (format_.bitsPerChannel == 16) {
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            // Samples are little-endian: bytes 00 80 make -32768, which at volume 0.5 becomes
            // -16384 and is stored as 00 C0.
            auto s = static_cast<int16_t>(samples[i] | samples[i + 1] << 8);
            auto v = static_cast<int16_t>(static_cast<float>(s) * volume);
            samples[i] = static_cast<uint8_t>(v);
            samples[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        }
    } else {
        for (size_t i = 0; i < bytes; ++i)
            samples[i] = static_cast<uint8_t>(128 + (samples[i] - 128) * volume);
    }
}

void AudioQueue::ThreadMain() {
    std::vector<uint8_t> scratch;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        wake_.wait(lock, [&] { return quit_ || (running_ && !queued_.empty()); });
        if (quit_) break;
        AudioQueueBuffer* buffer = queued_.front();
        queued_.pop_front();
        size_t bytes = buffer->byteCount;
        float volume = volume_;
        // The copy keeps the volume scaling out of the owner's data.
        scratch.assign(buffer->data.begin(), buffer->data.begin() + static_cast<long>(bytes));
        bytesPlayed_ += bytes;
        auto playEnd = std::chrono::steady_clock::time_point(
            std::chrono::microseconds(timeline_.Begin(NowUs(), bytes)));
        lock.unlock();

        ApplyVolume(scratch, bytes, volume);
        sink_->Write(scratch.data(), bytes);
        callback_(*this, buffer);

        lock.lock();
        // An enqueue also notifies wake_, but the predicate sends the thread back to sleep; only
        // quitting or stopping ends the wait before playEnd.
        wake_.wait_until(lock, playEnd, [&] { return quit_ || !running_; });
        if (stopWhenDrained_ && queued_.empty()) {
            running_ = false;
            stopWhenDrained_ = false;
        }
    }
}

}  // namespace plat::audio
