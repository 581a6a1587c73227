/*
 * Works out how long a run of audio bytes plays and sends the player's formatted diagnostic lines
 * to the log.
 */
#include "player/PlayerTypes.h"

#include <cstdarg>
#include <cstdio>

#include "platform/foundation/Log.h"

// For example, 4096 bytes of 16-bit stereo at 44100 Hz are 1024 samples per channel, giving 23 ms.
// Formats not handled here, AAC among them, give 0, as do non-positive stream values.
uint32_t PcmDurationMs(const AudioStreamInfo& info, uint32_t fourcc, uint32_t bytes) {
    uint64_t b = bytes;
    if (fourcc == FOURCC_PCM) {
        if (info.bitsPerSample <= 0 || info.channels <= 0 || info.sampleRate <= 0) return 0;
        return static_cast<uint32_t>(b * 8 / static_cast<uint64_t>(info.bitsPerSample) /
                                     static_cast<uint64_t>(info.channels) * 1000 /
                                     static_cast<uint64_t>(info.sampleRate));
    }
    if (fourcc == FOURCC_IMAA) {
        if (info.channels <= 0 || info.sampleRate <= 0) return 0;
        // Four bits per sample: 1024 mono bytes at 8000 Hz are 2048 samples, or 256 ms.
        return static_cast<uint32_t>((b * 8 / 4) / static_cast<uint64_t>(info.channels) * 1000 /
                                     static_cast<uint64_t>(info.sampleRate));
    }
    if (fourcc == FOURCC_GSM6) {
        if (info.bitRate <= 0) return 0;
        return static_cast<uint32_t>(b * 8000 / static_cast<uint64_t>(info.bitRate));
    }
    return 0;
}

void PlayerPrintf(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer lines are cut to 511 characters and still terminated.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    plat::Log(plat::LogLevel::Debug, "player", line);
}
