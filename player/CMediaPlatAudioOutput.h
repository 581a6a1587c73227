// The player's audio output: plays the PCM it pulls from the stream manager
// through the audio layer, silence when there is none.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/media/CMMutex.h"
#include "player/AudioPositionMap.h"
#include "player/CMediaAudioOutput.h"
#include "player/PlatAudioOut.h"

class CMediaPlatAudioOutput : public CMediaAudioOutput {
  public:
    enum State : int32_t {
        NotInitialized = 0,
        Initialized = 1,
        Playing = 2,
        Paused = 3,
        Stopped = 6
    };

    CMediaPlatAudioOutput() = default;
    ~CMediaPlatAudioOutput() override;

    int32_t Initialize(const AudioStreamInfo* info, CNetSourceMgr* source,
                       CMediaClock* clock) override;
    int32_t Uninitialize() override;
    // Remakes the layer first when the stream's real format differs from
    // the one it was made for.
    int32_t Start() override;
    int32_t Pause() override;
    int32_t Stop() override;
    int32_t SetVolume(float volume) override;
    int32_t GetVolume(float* volume) override;
    int32_t GetPosition(uint32_t* ms) override;

    int32_t State() const { return m_state; }
    const AudioStreamInfo& InputFormat() const { return m_input; }
    uint32_t BufferSize() const { return m_bufferSize; }
    PlatAudioOut* Layer() const { return m_layer; }

  private:
    static int32_t OnBuffer(uint8_t* data, uint32_t* length, int32_t kind, void* self);
    int32_t FillBuffer(uint8_t* data, uint32_t* length);
    int32_t MakeLayer(const AudioStreamInfo& info);
    uint32_t BytesToMs(uint32_t bytes) const;

    CNetSourceMgr* m_source = nullptr;
    std::atomic<PlatAudioOut*> m_layer{nullptr};
    AudioStreamInfo m_input{};
    int32_t m_output[5] = {};  // tag, channels, bits, reserved, rate
    std::atomic<int32_t> m_state{NotInitialized};
    // Start, Pause and Stop come from the player thread, Stop and
    // Uninitialize from the main thread.
    std::recursive_mutex m_opMutex;
    std::vector<uint8_t> m_silence;
    uint32_t m_bufferSize = 0;
    // PCM pulled but not yet played, when a pull gives more than a buffer.
    std::vector<uint8_t> m_pending;
    uint32_t m_pendingMs = 0;  // stream time of the pending PCM
    AudioPositionMap m_positions;
    CMediaClock* m_clock = nullptr;
};
