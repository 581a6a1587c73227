#pragma once
// Whole-file decoders that turn a sound file into PCM for an OpenAL buffer.

#include <AL/al.h>

#include <cstdint>
#include <string>
#include <vector>

// Decoded samples, interleaved, in the OpenAL `format` at `frequency` Hz.
struct SfxAudioData {
    std::vector<std::uint8_t> samples;
    ALenum format = 0;
    ALsizei frequency = 0;
};

// Bounds on what a sound file may make us allocate.
inline constexpr std::uint64_t kSfxMaxSoundFileBytes = 64ull << 20;
inline constexpr std::uint64_t kSfxMaxDecodedBytes = 128ull << 20;

// Linear PCM from a WAV file: 1 or 2 channels, 8 or 16 bits, little-endian.
// False (no data) for anything else or a damaged file.
bool SfxLoadPcmFileData(const std::string& path, SfxAudioData& out);

// A compressed file (MP3) decoded to 16-bit PCM at its own rate and channel
// count. False for a file that cannot be decoded.
bool SfxLoadDecodedFileData(const std::string& path, SfxAudioData& out);

// "wav" (any case) or no extension: the PCM reader; anything else: the decoder.
bool SfxLoadAudioFileData(const std::string& path, SfxAudioData& out);

// Asks the OpenAL implementation for a mixer output rate where it offers the
// extension for it; nothing otherwise.
void SfxSetMixerOutputRate(double rate);
