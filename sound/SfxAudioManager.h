/*
 * Ties together the session mode, the sound engine and the music channels behind one instance
 * reached through static functions. Configuration should come before the first sharedManager()
 * call, since that call fixes the starting mode. Afterwards the mode decides whether music may
 * play, while mute and enable are passed on to the engine and both channels. Session interruptions
 * reach it through the delegate methods, and application events do so once automatic handling is
 * requested or when the owner calls the handlers itself.
 */
#pragma once
// The one audio manager: picks the audio-session category from a mode, owns
// the sound engine and two music channels, and handles interruptions and
// (when asked) the application's resign and activate events.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "sound/SfxAudioTypes.h"
#include "sound/SfxLongAudioSource.h"

class SfxSoundEngine;

// Any other value behaves as FxPlusMusicIfNoOtherAudio.
enum class SfxAudioManagerMode {
    FxOnly = 0,
    FxPlusMusic = 1,
    FxPlusMusicIfNoOtherAudio = 2,
    MediaPlayback = 3,
    PlayAndRecord = 4,
};

// PauseAndResume stops playing channels and marks them for restart on activation; StopAll leaves
// no mark. With Ignore the channels are untouched, though the session category still changes.
enum class SfxResignBehavior { Ignore = 0, PauseAndResume = 1, StopAll = 2 };

// Initialising covers the time between initAsynchronously() and the end of creation.
enum class SfxManagerState { Uninitialised = 0, Initialising = 1, Initialised = 2 };

// These strings match UIKit's own notification names, and observers are found by name, so the
// spelling must not change.
inline constexpr const char* kSfxUIApplicationWillResignActiveNotification =
    "UIApplicationWillResignActiveNotification";
inline constexpr const char* kSfxUIApplicationDidBecomeActiveNotification =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kSfxUIApplicationWillTerminateNotification =
    "UIApplicationWillTerminateNotification";

// Serves as delegate for the background channel and the audio session, and offers the same mute
// and enable switches as the objects it controls.
class SfxAudioManager : public SfxLongAudioSourceDelegate,
                        public SfxAudioInterruptProtocol,
                        public plat::audio::AudioSessionDelegate {
  public:
    // Created on first call in the configured mode (FxPlusMusicIfNoOtherAudio
    // unless configured), posting "kSfxN_AudioManagerInitialised".
    static SfxAudioManager* sharedManager();
    // The instance if one exists; never creates it.
    static SfxAudioManager* existingManager();
    static SfxManagerState sharedManagerState();
    static void configure(SfxAudioManagerMode mode);
    static void initAsynchronously(SfxAudioManagerMode mode);
    // Destroys the instance; the next sharedManager() builds a new one.
    static void end();
    // How the interruption retry waits (seconds); tests replace the real sleep.
    static void setRetrySleeper(std::function<void(double)> sleeper);

    // Public because the std::unique_ptr that owns the instance deletes it.
    ~SfxAudioManager() override;
    // Not copyable: the session, the notification center and the music channel refer to this
    // object by its address.
    SfxAudioManager(const SfxAudioManager&) = delete;
    SfxAudioManager& operator=(const SfxAudioManager&) = delete;

    void setMode(SfxAudioManagerMode mode);
    bool audioSessionSetCategory(plat::audio::AudioSessionCategory category);
    bool audioSessionSetActive(bool active);
    bool isOtherAudioPlaying();
    bool isDeviceMuted();
    plat::audio::AudioSessionCategory audioSessionCategory() const { return audioSessionCategory_; }

    SfxLongAudioSource* audioSourceForChannel(int channel);
    // Shares ownership, so the channel stays valid after end(); the raw pointer above does not.
    std::shared_ptr<SfxLongAudioSource> audioSourceRefForChannel(int channel);
    SfxLongAudioSource* audioSourceLoadChannel(const std::string& filePath, int channel);
    bool isBackgroundMusicPlaying();
    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusicLoop(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    // Called when the background music ends (listener not owned).
    void setBackgroundMusicCompletionListener(std::function<void()> listener);

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    SfxSoundEngine* soundEngine() const { return soundEngine_.get(); }
    // For users that must keep the engine alive beyond the manager, such as a running buffer load.
    const std::shared_ptr<SfxSoundEngine>& soundEngineRef() const { return soundEngine_; }
    bool willPlayBackgroundMusic() const { return willPlayBackgroundMusic_; }
    SfxLongAudioSource* backgroundMusic() const { return backgroundMusic_; }
    bool isInterrupted() const { return interrupted_; }
    bool audioSessionActive() const { return audioSessionActive_; }

    void setResignBehaviorAutoHandle(SfxResignBehavior resignBehavior, bool autoHandle);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Audio-session delegate.
    void beginInterruption() override;
    void endInterruption() override;
    // The two delegate methods above forward to this pair, which ignores calls that do not match
    // the current interrupted state.
    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();

    void sfxAudioSourceDidFinishPlaying(SfxLongAudioSource* audioSource) override;

  private:
    // Private, so instances come from sharedManager(). That is also why it uses new there:
    // std::make_unique could not reach this constructor.
    explicit SfxAudioManager(SfxAudioManagerMode mode);

    std::shared_ptr<SfxSoundEngine> soundEngine_;
    // Filled with two entries by the constructor and not resized until destruction; index 0 is the
    // background music.
    std::vector<std::shared_ptr<SfxLongAudioSource>> audioSourceChannels_;
    // Not owned; points at the object held by the first channel entry.
    SfxLongAudioSource* backgroundMusic_ = nullptr;
    // Kept so that activation can apply the same mode again after a resign.
    SfxAudioManagerMode mode_;
    // The category last chosen by setMode(). While the application is resigned the session itself
    // is set to Ambient and this value differs from it.
    plat::audio::AudioSessionCategory audioSessionCategory_ =
        plat::audio::AudioSessionCategory::SoloAmbient;
    // Permission derived from the mode, not a sign that music is playing.
    bool willPlayBackgroundMusic_ = false;
    bool mute_ = false;
    bool enabled_ = true;
    bool resigned_ = false;
    bool interrupted_ = false;
    // Result of the last activation or deactivation the session accepted.
    bool audioSessionActive_ = false;
    bool isObservingAppEvents_ = false;
    SfxResignBehavior resignBehavior_ = SfxResignBehavior::Ignore;
    std::function<void()> backgroundMusicCompletionListener_;
};
