// Base of the player's audio outputs.
#pragma once

#include <cstdint>

#include "player/PlayerTypes.h"

class CNetSourceMgr;
class CMediaClock;

class CMediaAudioOutput {
  public:
    virtual ~CMediaAudioOutput() = default;
    virtual int32_t Initialize(const AudioStreamInfo* info, CNetSourceMgr* source,
                               CMediaClock* clock) = 0;
    virtual int32_t Uninitialize() = 0;
    virtual int32_t Start() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t SetVolume(float volume) = 0;
    virtual int32_t GetVolume(float* volume) = 0;
    virtual int32_t GetAudioDevice(void**) { return 0; }
    // Stream time (ms) of the sample being heard: 0, or PLAYER_ERR_STATE
    // while no sound has been written.
    virtual int32_t GetPosition(uint32_t*) { return PLAYER_ERR_STATE; }
    virtual int32_t Reserved1() { return 0; }
    virtual int32_t Reserved2() { return 0; }
};

// Result of Initialize when the platform output cannot be made.
constexpr int32_t AUDIO_ERR_NO_OUTPUT = 0x7033;

// The output the player makes for a playback; null without memory.
CMediaAudioOutput* CreatePlatAudioOutput();
