#pragma once
// Codes, notification names and the small interfaces shared by the audio
// objects.

#include <cstdint>

// The two results of playing an effect that are not an OpenAL source name.
inline constexpr std::uint32_t kSfxMuted = 0xFEEDBAB;
inline constexpr std::uint32_t kSfxNoSource = 0xFEEDFAC;

// Posted (no object) when playing fails and no OpenAL context is current.
inline constexpr const char* kSfxN_BadAlContext = "kSfxN_BadAlContext";
// Posted (no object) when a bulk buffer load ends.
inline constexpr const char* kSfxN_AsynchLoadComplete = "kSfxN_AsynchLoadComplete";
// Posted (no object) when the audio manager has been created.
inline constexpr const char* kSfxN_AudioManagerInitialised = "kSfxN_AudioManagerInitialised";

// Mute and enable switches of an audio object.
class SfxAudioInterruptProtocol {
  public:
    virtual ~SfxAudioInterruptProtocol() = default;
    virtual bool mute() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// Transport of a playable object; each answers whether it worked.
class SfxAudioTransportProtocol {
  public:
    virtual ~SfxAudioTransportProtocol() = default;
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    virtual bool rewind() = 0;
};
