#pragma once
// The process's audio session: the category that says how our sound mixes
// with other applications', activation, interruptions, and the output route.
// There is no system mixer here; the state is kept and the calls answer as a
// session would, and tests can raise interruptions and other audio.

#include <mutex>
#include <string>

namespace plat::audio {

enum class AudioSessionCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

const char* AudioSessionCategoryName(AudioSessionCategory category);

class AudioSessionDelegate {
  public:
    virtual ~AudioSessionDelegate() = default;
    virtual void beginInterruption() {}
    virtual void endInterruption() {}
};

class AudioSession {
  public:
    static AudioSession& Shared();

    // The delegate is not owned; set null before it goes away.
    void SetDelegate(AudioSessionDelegate* delegate);
    AudioSessionDelegate* Delegate() const;

    bool SetCategory(AudioSessionCategory category, std::string* error = nullptr);
    AudioSessionCategory Category() const;

    // Fails (with an error text) while an interruption lasts or when a test
    // asked for failures.
    bool SetActive(bool active, std::string* error = nullptr);
    bool IsActive() const;

    // Whether another application plays audio.
    bool IsOtherAudioPlaying() const;
    // The current output route, e.g. "Speaker"; empty when there is none.
    std::string AudioRoute() const;

    // Test controls.
    void SetOtherAudioPlaying(bool playing);
    void SetAudioRoute(std::string route);
    void FailNextActivations(int count);
    // Deactivates the session and tells the delegate; the end tells it again.
    void BeginInterruption();
    void EndInterruption();
    bool IsInterrupted() const;
    // Back to the starting state (tests).
    void Reset();

  private:
    AudioSession() = default;

    mutable std::mutex mutex_;
    AudioSessionDelegate* delegate_ = nullptr;
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbient;
    bool active_ = false;
    bool otherAudioPlaying_ = false;
    bool interrupted_ = false;
    int failActivations_ = 0;
    std::string route_ = "Speaker";
};

}  // namespace plat::audio
