#pragma once
// A handle on one OpenAL source of the sound engine, locked to the handle for
// its lifetime so the engine's rotation does not take it over.

#include <AL/al.h>

#include <memory>

#include "sound/SfxAudioTypes.h"

class SfxSoundEngine;

class SfxSoundSource : public SfxAudioTransportProtocol, public SfxAudioInterruptProtocol {
  public:
    SfxSoundSource(ALuint sourceId, int sourceIndex, std::weak_ptr<SfxSoundEngine> soundEngine);
    // Unlocks the source in the engine (when the engine still exists).
    ~SfxSoundSource() override;

    SfxSoundSource(const SfxSoundSource&) = delete;
    SfxSoundSource& operator=(const SfxSoundSource&) = delete;

    float pitch();
    void setPitch(float pitch);
    float gain();
    void setGain(float gain);
    float pan();
    void setPan(float pan);
    bool looping();
    void setLooping(bool looping);
    bool isPlaying();
    int soundId() const { return soundId_; }
    // Attaches the buffer of `soundId` to the source.
    void setSoundId(int soundId);
    float durationInSeconds();
    ALenum lastError() const { return lastError_; }

    bool play() override;
    bool pause() override;
    bool stop() override;
    bool rewind() override;

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    ALuint sourceId() const { return sourceId_; }
    int sourceIndex() const { return sourceIndex_; }

  private:
    friend class SfxSoundEngine;
    bool checkError();

    ALuint sourceId_;
    int sourceIndex_;
    std::weak_ptr<SfxSoundEngine> engine_;
    int soundId_ = -1;
    float preMuteGain_ = 1.0f;
    bool enabled_ = true;
    bool mute_ = false;
    ALenum lastError_ = AL_NO_ERROR;
};
