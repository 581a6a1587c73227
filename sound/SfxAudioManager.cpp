/*
 * Creates and tears down the single audio manager and connects the platform's audio session, the
 * OpenAL context, the sound engine and two music channels. A mode is turned into a session
 * category plus a flag that says whether background music may start, and the music calls consult
 * that flag. Interruptions and application events arrive through delegates and notifications; they
 * deactivate the session or stop channels, and the matching end event restores them. File-level
 * statics hold the instance and its configuration under one lock, which does not protect the
 * manager's own members.
 */
#include "sound/SfxAudioManager.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <thread>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "sound/SfxSoundEngine.h"

namespace {

// Guards the statics below. It must be recursive: initAsynchronously() calls configure() while
// holding it, and code run during construction or by the creation notification may ask for the
// manager again on the same thread.
std::recursive_mutex s_classLock;
std::unique_ptr<SfxAudioManager> s_sharedManager;
SfxManagerState s_state = SfxManagerState::Uninitialised;
SfxAudioManagerMode s_configuredMode = SfxAudioManagerMode::FxPlusMusicIfNoOtherAudio;
bool s_configured = false;
// Empty means the interruption retry really sleeps.
std::function<void(double)> s_sleeper;

// After the first failed attempt up to 10 more follow, 0.5 seconds apart, so regaining the session
// can take about 5 seconds.
constexpr int kActivationRetries = 10;
constexpr double kActivationRetryDelay = 0.5;

}  // namespace

// The manager is built while the lock is held, so other threads asking for it wait until it is
// complete. The instance and state are stored before the notification is posted, so an observer
// that calls back finds the finished manager.
SfxAudioManager* SfxAudioManager::sharedManager() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    if (!s_sharedManager) {
        if (!s_configured) s_configuredMode = SfxAudioManagerMode::FxPlusMusicIfNoOtherAudio;
        s_sharedManager.reset(new SfxAudioManager(s_configuredMode));
        s_state = SfxManagerState::Initialised;
        plat::NotificationCenter::Default().Post(kSfxN_AudioManagerInitialised);
    }
    return s_sharedManager.get();
}

SfxAudioManager* SfxAudioManager::existingManager() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    return s_sharedManager.get();
}

SfxManagerState SfxAudioManager::sharedManagerState() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    return s_state;
}

// Only stores the mode for the next creation. A manager that already exists keeps its mode until
// setMode() is called on it.
void SfxAudioManager::configure(SfxAudioManagerMode mode) {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    s_configuredMode = mode;
    s_configured = true;
}

// Moves the state to Initialising under the lock, so a second call returns early and does not
// queue another creation. If some caller reaches sharedManager() before the queued block runs,
// that caller builds the manager and the block merely finds it.
void SfxAudioManager::initAsynchronously(SfxAudioManagerMode mode) {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    if (s_state != SfxManagerState::Uninitialised) return;
    s_state = SfxManagerState::Initialising;
    configure(mode);
    // Static, so the queue outlives this call and the block waiting in it.
    static std::shared_ptr<plat::OperationQueue> queue =
        plat::OperationQueue::Create("SfxAsynchInitialiser");
    queue->AddOperationWithBlock([] { SfxAudioManager::sharedManager(); });
}

// Ownership is moved out under the lock, but the destructor runs after the inner scope has
// released it. Other threads therefore see no manager while the old one shuts down, and are not
// held up by its teardown.
void SfxAudioManager::end() {
    std::unique_ptr<SfxAudioManager> doomed;
    {
        std::lock_guard<std::recursive_mutex> lock(s_classLock);
        doomed = std::move(s_sharedManager);
    }
}

void SfxAudioManager::setRetrySleeper(std::function<void(double)> sleeper) {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    s_sleeper = std::move(sleeper);
}

// The session category is chosen before the sound engine is created. Channel 0 becomes the
// background music and is the one channel that gets the manager as its delegate, so its end of
// play is what reaches the completion listener.
SfxAudioManager::SfxAudioManager(SfxAudioManagerMode mode) : mode_(mode) {
    plat::audio::AudioSession::Shared().SetDelegate(this);
    setMode(mode);
    soundEngine_ = SfxSoundEngine::create();
    for (int i = 0; i < 2; ++i) {
        auto channel = std::make_shared<SfxLongAudioSource>();
        channel->setBackgroundMusic(i == 0);
        audioSourceChannels_.push_back(std::move(channel));
    }
    backgroundMusic_ = audioSourceChannels_[0].get();
    backgroundMusic_->setDelegate(this);
    // The handler captures this, so the destructor has to remove the observer.
    plat::NotificationCenter::Default().AddObserver(
        this, kSfxN_BadAlContext, nullptr,
        [this](const plat::Notification&) { badAlContextHandler(); });
}

// Stops the music while the channels still exist and drops this reference to the engine, which
// lives on if someone else holds soundEngineRef(). Observers are removed before the members they
// use are gone.
SfxAudioManager::~SfxAudioManager() {
    stopBackgroundMusic();
    soundEngine_.reset();
    plat::NotificationCenter::Default().RemoveObserver(this);
    auto& session = plat::audio::AudioSession::Shared();
    // Another object may have taken over as delegate since construction; its registration is left
    // in place.
    if (session.Delegate() == this) session.SetDelegate(nullptr);
    audioSessionSetActive(false);
    // This raw pointer refers to an element of audioSourceChannels_, so it is cleared before the
    // vector releases it.
    backgroundMusic_ = nullptr;
    audioSourceChannels_.clear();
}

// Derives the category and the music flag together and then applies the category. It does not
// start or stop a channel; a changed flag takes effect at the next play or resume.
void SfxAudioManager::setMode(SfxAudioManagerMode mode) {
    using Cat = plat::audio::AudioSessionCategory;
    mode_ = mode;
    switch (mode) {
        case SfxAudioManagerMode::FxOnly:
            audioSessionCategory_ = Cat::Ambient;
            willPlayBackgroundMusic_ = false;
            break;
        case SfxAudioManagerMode::FxPlusMusic:
            audioSessionCategory_ = Cat::SoloAmbient;
            willPlayBackgroundMusic_ = true;
            break;
        case SfxAudioManagerMode::MediaPlayback:
            audioSessionCategory_ = Cat::Playback;
            willPlayBackgroundMusic_ = true;
            break;
        case SfxAudioManagerMode::PlayAndRecord:
            audioSessionCategory_ = Cat::PlayAndRecord;
            willPlayBackgroundMusic_ = true;
            break;
        default:  // FxPlusMusicIfNoOtherAudio and unknown modes
            // The answer is taken at this moment only. With other audio running, the category
            // becomes Ambient and own music is held back; otherwise music may play under
            // SoloAmbient. Calling setMode() again asks afresh.
            if (isOtherAudioPlaying()) {
                audioSessionCategory_ = Cat::Ambient;
                willPlayBackgroundMusic_ = false;
            } else {
                audioSessionCategory_ = Cat::SoloAmbient;
                willPlayBackgroundMusic_ = true;
            }
            break;
    }
    audioSessionSetCategory(audioSessionCategory_);
}

bool SfxAudioManager::audioSessionSetCategory(plat::audio::AudioSessionCategory category) {
    return plat::audio::AudioSession::Shared().SetCategory(category);
}

// The flag changes only when the session accepts the request, so after a refusal it still shows
// the last accepted state.
bool SfxAudioManager::audioSessionSetActive(bool active) {
    if (plat::audio::AudioSession::Shared().SetActive(active)) {
        audioSessionActive_ = active;
        return true;
    }
    return false;
}

bool SfxAudioManager::isOtherAudioPlaying() {
    return plat::audio::AudioSession::Shared().IsOtherAudioPlaying();
}

// Muting is inferred from an empty audio route.
bool SfxAudioManager::isDeviceMuted() {
    return plat::audio::AudioSession::Shared().AudioRoute().empty();
}

// Valid channels are 0 and 1; any other number gives null. The pointer is not owning, so a caller
// that may outlast the manager should use audioSourceRefForChannel().
SfxLongAudioSource* SfxAudioManager::audioSourceForChannel(int channel) {
    if (channel < 0 || channel >= static_cast<int>(audioSourceChannels_.size())) return nullptr;
    return audioSourceChannels_[channel].get();
}

std::shared_ptr<SfxLongAudioSource> SfxAudioManager::audioSourceRefForChannel(int channel) {
    if (channel < 0 || channel >= static_cast<int>(audioSourceChannels_.size())) return nullptr;
    return audioSourceChannels_[channel];
}

SfxLongAudioSource* SfxAudioManager::audioSourceLoadChannel(const std::string& filePath,
                                                            int channel) {
    SfxLongAudioSource* source = audioSourceForChannel(channel);
    if (source) source->load(filePath);
    return source;
}

bool SfxAudioManager::isBackgroundMusicPlaying() {
    return backgroundMusic_ && backgroundMusic_->isPlaying();
}

void SfxAudioManager::preloadBackgroundMusic(const std::string& filePath) {
    backgroundMusic_->load(filePath);
}

// The file is loaded and its loop count set even when music is not allowed or the manager is
// muted; only the start is skipped. A count of -1 repeats without end, 0 plays once.
void SfxAudioManager::playBackgroundMusicLoop(const std::string& filePath, bool loop) {
    backgroundMusic_->load(filePath);
    backgroundMusic_->setNumberOfLoops(loop ? -1 : 0);
    if (willPlayBackgroundMusic_ && !mute_) backgroundMusic_->play();
}

void SfxAudioManager::stopBackgroundMusic() {
    if (backgroundMusic_) backgroundMusic_->stop();
}

void SfxAudioManager::pauseBackgroundMusic() {
    backgroundMusic_->pause();
}

void SfxAudioManager::resumeBackgroundMusic() {
    if (!willPlayBackgroundMusic_ || mute_) return;
    // Only a paused track is resumed, so this does not start one that was stopped or has not been
    // played.
    if (backgroundMusic_->paused()) backgroundMusic_->resume();
}

void SfxAudioManager::rewindBackgroundMusic() {
    backgroundMusic_->rewind();
}

void SfxAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener) {
    backgroundMusicCompletionListener_ = std::move(listener);
}

void SfxAudioManager::setMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    soundEngine_->setMute(mute);
    for (auto& c : audioSourceChannels_) c->setMute(mute);
}

void SfxAudioManager::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    soundEngine_->setEnabled(enabled);
    for (auto& c : audioSourceChannels_) c->setEnabled(enabled);
}

void SfxAudioManager::setResignBehaviorAutoHandle(SfxResignBehavior resignBehavior,
                                                  bool autoHandle) {
    resignBehavior_ = resignBehavior;
    // The flag prevents a second registration, which would run each handler twice. The behaviour
    // above is updated on every call, so it can be changed after the observers are in place.
    if (autoHandle && !isObservingAppEvents_) {
        isObservingAppEvents_ = true;
        auto& nc = plat::NotificationCenter::Default();
        nc.AddObserver(this, kSfxUIApplicationWillResignActiveNotification, nullptr,
                       [this](const plat::Notification&) { applicationWillResignActive(); });
        nc.AddObserver(this, kSfxUIApplicationDidBecomeActiveNotification, nullptr,
                       [this](const plat::Notification&) { applicationDidBecomeActive(); });
        nc.AddObserver(this, kSfxUIApplicationWillTerminateNotification, nullptr,
                       [this](const plat::Notification&) { applicationWillTerminate(); });
    }
}

// Sets the Ambient category directly on the session and leaves audioSessionCategory_ and mode_ as
// they were, so that activation can work out the proper category again.
void SfxAudioManager::applicationWillResignActive() {
    resigned_ = true;
    audioSessionSetCategory(plat::audio::AudioSessionCategory::Ambient);
    switch (resignBehavior_) {
        case SfxResignBehavior::StopAll:
            for (auto& c : audioSourceChannels_) c->stop();
            break;
        case SfxResignBehavior::PauseAndResume:
            for (auto& c : audioSourceChannels_) {
                // The mark is set before stop() because stopping ends isPlaying(). It survives the
                // stop, since stop() clears paused_ but not systemPaused_.
                if (c->isPlaying()) c->setSystemPaused(true);
                c->stop();
            }
            break;
        default:
            break;
    }
}

void SfxAudioManager::applicationDidBecomeActive() {
    // Activation without an earlier resign has nothing to restore.
    if (!resigned_) return;
    resigned_ = false;
    // Must come before the resume loop: it refreshes willPlayBackgroundMusic_, so in
    // FxPlusMusicIfNoOtherAudio mode channels stay silent if another application began playing
    // meanwhile.
    setMode(mode_);
    if (resignBehavior_ == SfxResignBehavior::PauseAndResume && willPlayBackgroundMusic_) {
        for (auto& c : audioSourceChannels_) {
            if (c->systemPaused()) {
                c->resume();
                // resume() leaves this mark alone, so it is cleared here; otherwise the next
                // activation would start the channel again.
                c->setSystemPaused(false);
            }
        }
    }
}

void SfxAudioManager::applicationWillTerminate() {
    stopBackgroundMusic();
}

void SfxAudioManager::beginInterruption() {
    audioSessionInterrupted();
}

void SfxAudioManager::endInterruption() {
    audioSessionResumed();
}

// The flag makes repeated begin events harmless and pairs this method with audioSessionResumed(),
// which acts only while it is set.
void SfxAudioManager::audioSessionInterrupted() {
    if (interrupted_) return;
    interrupted_ = true;
    audioSessionSetActive(false);
    if (alcGetCurrentContext() != nullptr) {
        // Leaves no context current during the interruption. audioSessionResumed() and
        // badAlContextHandler() take a null context as the sign that it still has to be restored.
        alcMakeContextCurrent(nullptr);
        alGetError();
    }
}

// Reactivates the session first and then restores the engine's OpenAL context. The retries block
// the calling thread.
void SfxAudioManager::audioSessionResumed() {
    if (!interrupted_) return;
    interrupted_ = false;
    bool active = audioSessionSetActive(true);
    // Copied under the lock and called outside it, so waiting does not block threads that need the
    // shared manager.
    std::function<void(double)> sleeper;
    {
        std::lock_guard<std::recursive_mutex> lock(s_classLock);
        sleeper = s_sleeper;
    }
    for (int retry = 0; !active && retry < kActivationRetries; ++retry) {
        if (sleeper) {
            sleeper(kActivationRetryDelay);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(kActivationRetryDelay));
        }
        active = audioSessionSetActive(true);
    }
    if (!active)
        plat::Log(plat::LogLevel::Warning, "sound", "audio session could not be activated again");
    // Attempted even if activation failed, but a context that is already current is not replaced.
    if (alcGetCurrentContext() == nullptr && soundEngine_ && soundEngine_->openALContext()) {
        alcMakeContextCurrent(soundEngine_->openALContext());
        // Reads and discards a pending error so that a later check does not report it as its own.
        alGetError();
    }
}

// A second way out of an interruption: when playing fails for want of a context and no end event
// has cleared the flag, the failure itself triggers the restore. Outside an interruption it does
// nothing.
void SfxAudioManager::badAlContextHandler() {
    if (interrupted_ && alcGetCurrentContext() == nullptr) audioSessionResumed();
}

void SfxAudioManager::sfxAudioSourceDidFinishPlaying(SfxLongAudioSource*) {
    if (backgroundMusicCompletionListener_) backgroundMusicCompletionListener_();
}
