#pragma once
// The effects and music facade over the audio manager: effects by file name,
// background music forwarded to the manager's first channel.

#include <AL/al.h>

#include <memory>
#include <string>

#include "sound/SfxAudioTypes.h"

class SfxAudioManager;
class SfxSoundEngine;
class SfxBufferManager;
class SfxSoundSource;

class SfxPlayer : public SfxAudioInterruptProtocol {
  public:
    // The one instance, created (with the audio manager) on first call.
    static SfxPlayer* sharedEngine();
    // Tears down the instance, the buffer manager and the audio manager.
    static void end();
    // The instance if one exists; never creates it.
    static SfxPlayer* existingEngine();

    ~SfxPlayer() override;
    SfxPlayer(const SfxPlayer&) = delete;
    SfxPlayer& operator=(const SfxPlayer&) = delete;

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath);
    void playBackgroundMusicLoop(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();
    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);

    // The OpenAL source playing the effect, kSfxMuted or kSfxNoSource.
    ALuint playEffectLoop(const std::string& filePath, bool loop);
    ALuint playEffectLoopPitchPanGain(const std::string& filePath, bool loop, float pitch,
                                      float pan, float gain);
    void stopEffect(ALuint soundId);
    void pauseEffect(ALuint soundId);
    void resumeEffect(ALuint soundId);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);
    std::shared_ptr<SfxSoundSource> soundSourceForFile(const std::string& filePath);
    float effectsVolume();
    void setEffectsVolume(float volume);

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    static SfxAudioManager* audioManager();
    static SfxSoundEngine* soundEngine();
    static SfxBufferManager* bufferManager();

  private:
    SfxPlayer();
    bool mute_ = false;
    bool enabled_ = true;
};
