/*
 * Create() probes the file and hands out a player; the methods after it only change flags and
 * position, and tell the delegate when one is set. No clock runs here, so play() does not advance
 * the position.
 */
#include "platform/audio/AudioFilePlayer.h"

#include <sys/stat.h>

#include <cstdio>

namespace plat::audio {

std::shared_ptr<AudioFilePlayer> AudioFilePlayer::Create(const std::string& path,
                                                         std::string* error) {
    struct stat st;
    std::FILE* f = nullptr;
    // The file type is tested before opening, because fopen can succeed on a directory and can
    // block on a pipe.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (f = std::fopen(path.c_str(), "rb")) == nullptr) {
        if (error) *error = "cannot open audio file " + path;
        return nullptr;
    }
    std::fclose(f);
    if (error) error->clear();
    return std::shared_ptr<AudioFilePlayer>(new AudioFilePlayer(path));
}

bool AudioFilePlayer::prepareToPlay() {
    prepared_ = true;
    return true;
}

bool AudioFilePlayer::play() {
    prepared_ = true;
    playing_ = true;
    return true;
}

void AudioFilePlayer::pause() {
    playing_ = false;
}

void AudioFilePlayer::stop() {
    // Like a system player, stop keeps the position; only rewinding resets it.
    playing_ = false;
    prepared_ = false;
}

void AudioFilePlayer::FinishPlaying() {
    // State changes before the delegate is called, so a delegate may call play() from the callback
    // and have it last.
    playing_ = false;
    currentTime_ = 0.0;
    if (delegate_) delegate_->audioPlayerDidFinishPlayingSuccessfully(this, true);
}

void AudioFilePlayer::BeginInterruption() {
    playing_ = false;
    if (delegate_) delegate_->audioPlayerBeginInterruption(this);
}

void AudioFilePlayer::EndInterruption() {
    // Playback does not resume by itself; the delegate has to call play().
    if (delegate_) delegate_->audioPlayerEndInterruption(this);
}

}  // namespace plat::audio
