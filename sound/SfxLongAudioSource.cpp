/*
 * Drives one platform file player and keeps the settings and pause marks that must outlast it.
 * Loading another file replaces the player, so volume and loop count are stored here as well. The
 * remaining calls accept a missing player, which lets the object be configured before a load.
 * Player callbacks are passed on to the delegate or, after an interruption, lead to a restart.
 */
#include "sound/SfxLongAudioSource.h"

#include "platform/foundation/Log.h"
#include "sound/SfxAudioManager.h"
#include "sound/SfxUtilities.h"

// The player is shared and may outlive this object, so its pointer back here is cleared.
SfxLongAudioSource::~SfxLongAudioSource() {
    if (audioSourcePlayer_) audioSourcePlayer_->setDelegate(nullptr);
}

void SfxLongAudioSource::load(const std::string& filePath) {
    // Loading the current file again keeps its player and just returns to the start. pause() sets
    // paused_ and rewind() clears it, so the channel ends up not paused.
    if (state_ == 1 && filePath == audioSourceFilePath_) {
        pause();
        rewind();
    } else {
        if (state_ == 1) {
            audioSourceFilePath_.clear();
            // Detach before releasing: if the old player is still held elsewhere, its late
            // callbacks must not be taken for the new file's.
            if (audioSourcePlayer_) audioSourcePlayer_->setDelegate(nullptr);
            audioSourcePlayer_.reset();
        }
        audioSourceFilePath_ = filePath;
        std::string error;
        audioSourcePlayer_ = plat::audio::AudioFilePlayer::Create(
            SfxUtilities::fullPathFromRelativePath(filePath), &error);
        if (audioSourcePlayer_) {
            audioSourcePlayer_->prepareToPlay();
            audioSourcePlayer_->setDelegate(this);
            if (delegate_) delegate_->sfxAudioSourceFileDidChange(this);
        } else {
            plat::Logf(plat::LogLevel::Warning, "sound", "%s", error.c_str());
        }
    }
    if (audioSourcePlayer_) {
        audioSourcePlayer_->setVolume(volume_);
        // A loop count set before loading, or for the previous file, is carried over to the new
        // player.
        audioSourcePlayer_->setNumberOfLoops(numberOfLoops_);
    }
    state_ = 1;
}

void SfxLongAudioSource::play() {
    if (!enabled_) return;
    // A deliberate start settles any pending restart, so activation does not resume the channel a
    // second time.
    systemPaused_ = false;
    paused_ = false;
    if (audioSourcePlayer_) audioSourcePlayer_->play();
}

void SfxLongAudioSource::stop() {
    // systemPaused_ is left untouched on purpose of the resign sequence: the manager sets it just
    // before calling this and reads it on activation.
    paused_ = false;
    if (audioSourcePlayer_) audioSourcePlayer_->stop();
}

void SfxLongAudioSource::pause() {
    paused_ = true;
    if (audioSourcePlayer_) audioSourcePlayer_->pause();
}

void SfxLongAudioSource::rewind() {
    // Also ends the paused state, so after pausing and rewinding, the manager's
    // resumeBackgroundMusic() does not start the track.
    paused_ = false;
    if (audioSourcePlayer_) audioSourcePlayer_->setCurrentTime(0.0);
}

void SfxLongAudioSource::resume() {
    paused_ = false;
    if (audioSourcePlayer_) audioSourcePlayer_->play();
}

bool SfxLongAudioSource::isPlaying() const {
    // A load that could not create a player also ends in state 1, so the pointer is tested too.
    if (state_ == 0 || !audioSourcePlayer_) return false;
    return audioSourcePlayer_->isPlaying();
}

void SfxLongAudioSource::setVolume(float volume) {
    volume_ = volume;
    // While muted the new volume is only stored. With volume 0.8 and mute on, the player is at 0;
    // setVolume(0.5) leaves it there, and unmuting then gives 0.5.
    if (state_ == 1 && !mute_ && audioSourcePlayer_) audioSourcePlayer_->setVolume(volume);
}

void SfxLongAudioSource::setMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    if (audioSourcePlayer_) audioSourcePlayer_->setVolume(mute ? 0.0f : volume_);
}

void SfxLongAudioSource::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Disabling halts the track and returns it to the start. Enabling only permits play() again
    // and does not restart anything.
    if (!enabled) {
        pause();
        rewind();
    }
}

void SfxLongAudioSource::setNumberOfLoops(int loops) {
    if (audioSourcePlayer_) audioSourcePlayer_->setNumberOfLoops(loops);
    numberOfLoops_ = loops;
}

void SfxLongAudioSource::audioPlayerDidFinishPlayingSuccessfully(plat::audio::AudioFilePlayer*,
                                                                 bool) {
    if (delegate_) delegate_->sfxAudioSourceDidFinishPlaying(this);
}

// Nothing is recorded here; the choice to restart is made when the interruption ends.
void SfxLongAudioSource::audioPlayerBeginInterruption(plat::audio::AudioFilePlayer*) {}

void SfxLongAudioSource::audioPlayerEndInterruption(plat::audio::AudioFilePlayer*) {
    if (backgroundMusic_) {
        // Uses existingManager() so that a late callback does not create a manager. Background
        // music restarts only with the manager's permission, and other channels restart directly;
        // either way play() refuses while disabled.
        SfxAudioManager* manager = SfxAudioManager::existingManager();
        if (manager && manager->willPlayBackgroundMusic()) play();
    } else {
        play();
    }
}
