/*
 * Keeps the process-wide audio session state behind one mutex and answers activation requests from
 * it. An interruption deactivates the session and blocks activation until it ends; a counter can
 * also make activations fail on demand. The delegate is read under the lock but called after its
 * release, so it may call back into the session.
 */
#include "platform/audio/AudioSession.h"

namespace plat::audio {

const char* AudioSessionCategoryName(AudioSessionCategory category) {
    switch (category) {
        case AudioSessionCategory::Ambient:
            return "Ambient";
        case AudioSessionCategory::SoloAmbient:
            return "SoloAmbient";
        case AudioSessionCategory::Playback:
            return "Playback";
        case AudioSessionCategory::Record:
            return "Record";
        case AudioSessionCategory::PlayAndRecord:
            return "PlayAndRecord";
    }
    return "";
}

AudioSession& AudioSession::Shared() {
    static AudioSession session;
    return session;
}

void AudioSession::SetDelegate(AudioSessionDelegate* delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = delegate;
}

AudioSessionDelegate* AudioSession::Delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_;
}

bool AudioSession::SetCategory(AudioSessionCategory category, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The category is only recorded: it is accepted in any state and changes neither activation
    // nor route.
    category_ = category;
    if (error) error->clear();
    return true;
}

AudioSessionCategory AudioSession::Category() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return category_;
}

bool AudioSession::SetActive(bool active, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only activation can fail; deactivating succeeds even during an interruption and uses up no
    // planned failure. After FailNextActivations(2), two activations fail and the third succeeds,
    // unless an interruption is on. A refused call leaves active_ as it was.
    if (active && (interrupted_ || failActivations_ > 0)) {
        if (failActivations_ > 0) --failActivations_;
        if (error) *error = "audio session cannot be activated now";
        return false;
    }
    active_ = active;
    if (error) error->clear();
    return true;
}

bool AudioSession::IsActive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

bool AudioSession::IsOtherAudioPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return otherAudioPlaying_;
}

std::string AudioSession::AudioRoute() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return route_;
}

void AudioSession::SetOtherAudioPlaying(bool playing) {
    std::lock_guard<std::mutex> lock(mutex_);
    otherAudioPlaying_ = playing;
}

void AudioSession::SetAudioRoute(std::string route) {
    std::lock_guard<std::mutex> lock(mutex_);
    route_ = std::move(route);
}

void AudioSession::FailNextActivations(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative count is stored as 0, which cancels failures still pending.
    failActivations_ = count < 0 ? 0 : count;
}

void AudioSession::BeginInterruption() {
    AudioSessionDelegate* delegate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
        active_ = false;
        delegate = delegate_;
    }
    // The state has already changed, so a delegate that asks sees an inactive, interrupted
    // session. The mutex is not recursive; calling this under the lock would deadlock such a
    // delegate.
    if (delegate) delegate->beginInterruption();
}

void AudioSession::EndInterruption() {
    AudioSessionDelegate* delegate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared before the delegate is told, so it can reactivate from its callback. Nothing
        // here restores active_; someone must call SetActive(true).
        interrupted_ = false;
        delegate = delegate_;
    }
    if (delegate) delegate->endInterruption();
}

bool AudioSession::IsInterrupted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interrupted_;
}

void AudioSession::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The delegate is dropped without a call, even if an interruption was on.
    delegate_ = nullptr;
    category_ = AudioSessionCategory::SoloAmbient;
    active_ = false;
    otherAudioPlaying_ = false;
    interrupted_ = false;
    failActivations_ = 0;
    route_ = "Speaker";
}

}  // namespace plat::audio
