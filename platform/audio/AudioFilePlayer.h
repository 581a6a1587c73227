#pragma once
// A player for one long audio file (music). The client plays no music, so no
// samples are decoded or sent anywhere: the player checks the file, keeps the
// transport state (playing, paused, position, volume, loops) and reports the
// end of play when told to (tests) as a real player would.

#include <memory>
#include <string>

namespace plat::audio {

class AudioFilePlayer;

class AudioFilePlayerDelegate {
  public:
    virtual ~AudioFilePlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlayingSuccessfully(AudioFilePlayer* /*player*/,
                                                         bool /*flag*/) {}
    virtual void audioPlayerBeginInterruption(AudioFilePlayer* /*player*/) {}
    virtual void audioPlayerEndInterruption(AudioFilePlayer* /*player*/) {}
};

class AudioFilePlayer {
  public:
    // A player for the file at `path`; null (with `error` set) when the file
    // cannot be opened as a regular file.
    static std::shared_ptr<AudioFilePlayer> Create(const std::string& path,
                                                   std::string* error = nullptr);

    const std::string& path() const { return path_; }
    bool prepareToPlay();
    bool play();
    void pause();
    void stop();
    bool isPlaying() const { return playing_; }

    double currentTime() const { return currentTime_; }
    void setCurrentTime(double t) { currentTime_ = t < 0 ? 0 : t; }
    float volume() const { return volume_; }
    void setVolume(float v) { volume_ = v; }
    // -1 loops forever, 0 plays once.
    int numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int n) { numberOfLoops_ = n; }

    // Not owned.
    void setDelegate(AudioFilePlayerDelegate* delegate) { delegate_ = delegate; }
    AudioFilePlayerDelegate* delegate() const { return delegate_; }

    // Test controls: the file played to its end; an interruption began / ended.
    void FinishPlaying();
    void BeginInterruption();
    void EndInterruption();

  private:
    explicit AudioFilePlayer(std::string path) : path_(std::move(path)) {}

    std::string path_;
    bool prepared_ = false;
    bool playing_ = false;
    double currentTime_ = 0.0;
    float volume_ = 1.0f;
    int numberOfLoops_ = 0;
    AudioFilePlayerDelegate* delegate_ = nullptr;
};

}  // namespace plat::audio
