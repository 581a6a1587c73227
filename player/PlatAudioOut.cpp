/*
 * Plays PCM through a platform output queue whose three buffers rotate: the pull callback fills
 * one, it is enqueued, and the queue hands it back to be filled again. Create sets up queue and
 * buffers but leaves the stopping flag set; Start clears it and fills the buffers that are not
 * queued, which sets the rotation going. Pause halts the queue and leaves the flag alone, while
 * Stop sets it so that returning buffers are not refilled. Fills run on the queue's thread or on
 * the one calling Start, one at a time under callbackMutex.
 */
#include "player/PlatAudioOut.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/audio/AudioQueue.h"

namespace {

constexpr int kBufferCount = 3;

}  // namespace

struct PlatAudioOut {
    plat::audio::AudioFormat format;
    std::unique_ptr<plat::audio::AudioQueue> queue;
    plat::audio::AudioQueueBuffer* buffers[kBufferCount] = {};
    uint32_t bufferSize = 0;
    std::atomic<int32_t> state{0};  // 0 made, 1 started, 3 paused, 4 stopped
    // One fill at a time: the queue's thread and Start/Pause on the player
    // thread all run the callback.
    std::mutex callbackMutex;
    // Set until Start, so no callback pulls before then. Stop and Destroy write it without taking
    // callbackMutex and so do not wait for a pull in progress.
    std::atomic<bool> stopping{true};
    PlatAudioPull pull = nullptr;
    void* context = nullptr;
    uint32_t bytesPerSecond = 0;
};

namespace {

void Callback(PlatAudioOut* out, plat::audio::AudioQueue& queue,
              plat::audio::AudioQueueBuffer* buffer) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(out->callbackMutex);
    // Returning without enqueueing takes this buffer out of the rotation; a later Start finds it
    // unqueued and fills it again.
    if (out->stopping) {
        queue.Stop(false);
        return;
    }
    uint32_t length = static_cast<uint32_t>(buffer->data.size());
    // length goes in as the buffer's capacity and comes back as the bytes written. The callback's
    // return value is ignored: only a length of 0 marks that it had nothing.
    out->pull(buffer->data.data(), &length, 1, out->context);
    if (length > buffer->data.size()) length = static_cast<uint32_t>(buffer->data.size());
    if (length == 0) {
        // Silence keeps the buffer in the rotation.
        uint8_t zero = out->format.bitsPerChannel == 8 ? 0x80 : 0;
        // Unsigned 8-bit PCM has its midpoint at 0x80, so zero bytes would be an extreme level
        // there, not silence.
        std::memset(buffer->data.data(), zero, buffer->data.size());
        length = static_cast<uint32_t>(buffer->data.size());
    }
    buffer->byteCount = length;
    queue.EnqueueBuffer(buffer);
}

}  // namespace

// Codes end at 512 and rates begin at 8000, so one lookup can take either without ambiguity: 256
// and 44100 both give 44100, while 22000 gives 0.
int32_t PlatAudioRateFromCode(int32_t value) {
    static const int32_t kTable[][2] = {{1, 8000},    {2, 11025},  {4, 12000},  {8, 16000},
                                        {16, 22050},  {32, 24000}, {64, 32000}, {128, 36000},
                                        {256, 44100}, {512, 48000}};
    for (const auto& entry : kTable)
        if (value == entry[0] || value == entry[1]) return entry[1];
    return 0;
}

// The record is not a format to open as it stands: 895 matches neither column of the rate table,
// so PlatAudioOutCreate would return null for it.
int32_t PlatAudioDefaultCaps(PlatAudioFormat* caps) {
    if (!caps) return 2;
    *caps = PlatAudioFormat{1, 3, 3, 0, 895};
    return 0;
}

// Returns null for an unknown rate or sample size as well as for missing arguments. The caller
// owns the result and ends it with PlatAudioOutDestroy; context must stay valid until then, since
// fills pass it to pull.
PlatAudioOut* PlatAudioOutCreate(const PlatAudioFormat* format, uint32_t bufferSize,
                                 PlatAudioPull pull, void* context) {
    if (!format || !pull || bufferSize == 0 || format->channels < 1) return nullptr;
    int32_t rate = PlatAudioRateFromCode(format->sampleRate);
    if (rate == 0) return nullptr;
    int bits = 0;
    if (format->sampleSize == 1 || format->sampleSize == 8)
        bits = 8;
    else if (format->sampleSize == 2 || format->sampleSize == 16)
        bits = 16;
    else
        return nullptr;
    auto out = std::make_unique<PlatAudioOut>();
    out->format.sampleRate = rate;
    out->format.channels = format->channels;
    out->format.bitsPerChannel = bits;
    out->bufferSize = bufferSize;
    out->pull = pull;
    out->context = context;
    out->bytesPerSecond = static_cast<uint32_t>(bits * rate * format->channels / 8);
    // The lambda keeps this plain pointer. It stays good after release() because the record itself
    // does not move, and Destroy ends the queue before deleting it.
    PlatAudioOut* raw = out.get();
    out->queue = plat::audio::AudioQueue::NewOutput(
        out->format, [raw](plat::audio::AudioQueue& queue, plat::audio::AudioQueueBuffer* buffer) {
            Callback(raw, queue, buffer);
        });
    if (!out->queue) return nullptr;
    for (auto& buffer : out->buffers) buffer = out->queue->AllocateBuffer(bufferSize);
    return out.release();
}

int32_t PlatAudioOutStart(PlatAudioOut* out) {
    if (!out) return 2;
    // Has to come before the fills: with the flag still set, Callback would stop the queue instead
    // of filling.
    out->stopping = false;
    for (auto* buffer : out->buffers) {
        // Buffers still waiting to play keep their samples.
        if (!out->queue->IsQueued(buffer)) Callback(out, *out->queue, buffer);
    }
    if (out->queue->Start()) out->state = 1;
    return 0;
}

int32_t PlatAudioOutPause(PlatAudioOut* out) {
    if (!out) return 2;
    // Halts at once and pulls nothing more: what is queued plays on Start,
    // and the stream's packets stay queued for the buffering to count.
    if (!out->queue->Stop(true)) return PLAT_AUDIO_ERR_RESET;
    out->state = 3;
    return 0;
}

int32_t PlatAudioOutStop(PlatAudioOut* out) {
    if (!out) return 2;
    // Set before the queue is stopped, so a buffer returned in between is not refilled.
    out->stopping = true;
    out->state = 4;
    // Nothing returns to stop the queue once every buffer has played.
    out->queue->Stop(false);
    return 0;
}

int32_t PlatAudioOutDestroy(PlatAudioOut* out) {
    if (!out) return 0;
    out->stopping = true;
    // Ends the audio thread before the record goes.
    out->queue.reset();
    delete out;
    return 0;
}

// Maps 0 to 100 onto the queue's 0 to 1, so 50 becomes 0.5. A value outside the range returns 2
// and leaves the volume as it was.
int32_t PlatAudioOutSetVolume(PlatAudioOut* out, float volume) {
    if (!out) return 2;
    if (volume < 0.0f || volume > 100.0f) return 2;
    return out->queue->SetVolume(volume / 100.0f) ? 0 : PLAT_AUDIO_ERR_VOLUME;
}

int32_t PlatAudioOutGetVolume(PlatAudioOut* out, float* volume) {
    if (!out || !volume) return 2;
    *volume = out->queue->Volume() * 100.0f;
    return 0;
}

uint64_t PlatAudioOutBytesPlayed(PlatAudioOut* out) {
    return out ? out->queue->BytesPlayed() : 0;
}

uint64_t PlatAudioOutBytesHeard(PlatAudioOut* out) {
    return out ? out->queue->BytesHeard() : 0;
}
