// The player's audio layer: an output queue of three buffers on its own
// audio thread, filled by a pull callback.
#pragma once

#include <cstdint>

struct PlatAudioFormat {
    int32_t formatTag;  // 1: PCM
    int32_t channels;
    int32_t sampleSize;  // 1 or 8: 8 bits; 2 or 16: 16 bits
    int32_t reserved;
    int32_t sampleRate;  // a rate in Hz or a rate code (see PlatAudioRateFromCode)
};

// Fills `data` with up to *length bytes (kind 1) and sets *length to the
// bytes written.
using PlatAudioPull = int32_t (*)(uint8_t* data, uint32_t* length, int32_t kind, void* context);

struct PlatAudioOut;

enum : int32_t {
    PLAT_AUDIO_ERR_VOLUME = 0x6002,
    PLAT_AUDIO_ERR_GET_VOLUME = 0x6003,
    PLAT_AUDIO_ERR_RESET = 0x6005,
};

// Rate for a rate or a rate code; 0 when neither.
int32_t PlatAudioRateFromCode(int32_t value);
int32_t PlatAudioDefaultCaps(PlatAudioFormat* caps);
PlatAudioOut* PlatAudioOutCreate(const PlatAudioFormat* format, uint32_t bufferSize,
                                 PlatAudioPull pull, void* context);
int32_t PlatAudioOutStart(PlatAudioOut* out);
int32_t PlatAudioOutPause(PlatAudioOut* out);
int32_t PlatAudioOutStop(PlatAudioOut* out);
int32_t PlatAudioOutDestroy(PlatAudioOut* out);
int32_t PlatAudioOutSetVolume(PlatAudioOut* out, float volume);
int32_t PlatAudioOutGetVolume(PlatAudioOut* out, float* volume);
// Bytes handed to the sink so far (0 for null).
uint64_t PlatAudioOutBytesPlayed(PlatAudioOut* out);
// Bytes whose play time has passed: the position of the sample heard now.
uint64_t PlatAudioOutBytesHeard(PlatAudioOut* out);
