/*
 * Declares a playable channel and the delegate interface through which it reports file changes and
 * the end of play. A channel is loaded first and then played; its settings may be changed before
 * or after that.
 */
#pragma once
// One music channel: a long file played by the platform's file player rather
// than decoded into an OpenAL buffer.

#include <memory>
#include <string>

#include "platform/audio/AudioFilePlayer.h"
#include "sound/SfxAudioTypes.h"

class SfxLongAudioSource;

// Both callbacks have empty bodies, so an implementer overrides just what it needs. The manager,
// for instance, handles the finish and ignores file changes.
class SfxLongAudioSourceDelegate {
  public:
    virtual ~SfxLongAudioSourceDelegate() = default;
    virtual void sfxAudioSourceDidFinishPlaying(SfxLongAudioSource* /*audioSource*/) {}
    virtual void sfxAudioSourceFileDidChange(SfxLongAudioSource* /*audioSource*/) {}
};

class SfxLongAudioSource : public SfxAudioInterruptProtocol,
                           public plat::audio::AudioFilePlayerDelegate {
  public:
    SfxLongAudioSource() = default;
    ~SfxLongAudioSource() override;

    void load(const std::string& filePath);
    void play();
    void stop();
    void pause();
    void rewind();
    void resume();
    bool isPlaying() const;

    float volume() const { return volume_; }
    void setVolume(float volume);
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;
    int numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int loops);

    plat::audio::AudioFilePlayer* audioSourcePlayer() const { return audioSourcePlayer_.get(); }
    const std::string& audioSourceFilePath() const { return audioSourceFilePath_; }
    SfxLongAudioSourceDelegate* delegate() const { return delegate_; }
    // Not owned: the delegate must outlive the channel or be reset to null first.
    void setDelegate(SfxLongAudioSourceDelegate* delegate) { delegate_ = delegate; }
    bool backgroundMusic() const { return backgroundMusic_; }
    // Marks the channel whose restart after an interruption depends on the manager's music
    // permission.
    void setBackgroundMusic(bool b) { backgroundMusic_ = b; }
    bool paused() const { return paused_; }
    bool systemPaused() const { return systemPaused_; }
    void setSystemPaused(bool b) { systemPaused_ = b; }
    int state() const { return state_; }

    // File player delegate.
    void audioPlayerDidFinishPlayingSuccessfully(plat::audio::AudioFilePlayer* player,
                                                 bool flag) override;
    void audioPlayerBeginInterruption(plat::audio::AudioFilePlayer* player) override;
    void audioPlayerEndInterruption(plat::audio::AudioFilePlayer* player) override;

  private:
    // Null until a load succeeds, and null again if a later load fails.
    std::shared_ptr<plat::audio::AudioFilePlayer> audioSourcePlayer_;
    std::string audioSourceFilePath_;
    int numberOfLoops_ = 0;
    // The wanted volume, kept through muting so that it can be restored.
    float volume_ = 1.0f;
    SfxLongAudioSourceDelegate* delegate_ = nullptr;
    bool mute_ = false;
    bool enabled_ = true;
    bool backgroundMusic_ = false;
    // Set by pause() and cleared by play(), stop(), rewind() and resume().
    bool paused_ = false;
    // Set from outside when the application resigns while this channel plays. It is separate from
    // paused_, so a track the user paused is not restarted on activation.
    bool systemPaused_ = false;
    int state_ = 0;  // 0 not loaded, 1 loaded
};
