#pragma once
// Sound effects over OpenAL: whole decoded sounds in a table of buffers
// addressed by small sound ids, played on up to 32 sources taken in rotation
// from source groups.

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound/SfxAudioTypes.h"

class SfxSoundSource;
class SfxBufferLoadRequest;

enum SfxBufferState { kSfxBufferEmpty = 0, kSfxBufferLoaded = 1, kSfxBufferFailed = 2 };

inline constexpr int kSfxSourceLimit = 32;
inline constexpr int kSfxInitialBufferTotal = 64;
inline constexpr int kSfxBufferGrowStep = 16;

struct _bufferInfo {
    ALuint bufferId = 0;
    int state = kSfxBufferEmpty;
    void* data = nullptr;  // OpenAL keeps its own copy of the samples
    ALenum format = 0;
    ALsizei sizeInBytes = 0;
    ALsizei frequency = 0;
};

struct _sourceInfo {
    bool usable = false;
    ALuint sourceId = 0;
    ALuint attachedBufferId = 0;
};

struct _sourceGroup {
    int startIndex = 0;
    int currentIndex = 0;
    int totalSources = 0;
    bool blocked = false;
    bool nonInterruptible = false;
    std::vector<int> sourceStatuses;  // source index * 2, lock flag in bit 0
};

class SfxSoundEngine : public SfxAudioInterruptProtocol,
                       public std::enable_shared_from_this<SfxSoundEngine> {
  public:
    // Opens the output device and makes the engine's context current. An engine
    // without a device is not functioning: it plays nothing and loads nothing.
    static std::shared_ptr<SfxSoundEngine> create();
    ~SfxSoundEngine() override;

    SfxSoundEngine(const SfxSoundEngine&) = delete;
    SfxSoundEngine& operator=(const SfxSoundEngine&) = delete;

    // Mixer rate for engines created later.
    static void setMixerSampleRate(float rate);
    // Replaces how engines open their output device (tests use a loopback
    // device); the opener may add context attributes (zero-terminated by the
    // engine). An empty function restores the default device.
    using DeviceOpener = std::function<ALCdevice*(std::vector<ALCint>& contextAttributes)>;
    static void setDeviceOpener(DeviceOpener opener);

    bool loadBufferFilePath(int soundId, const std::string& filePath);
    bool loadBufferFromDataSoundDataFormatSizeFreq(int soundId, const void* soundData,
                                                   ALenum format, ALsizei size, ALsizei freq);
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId);
    void loadBuffersAsynchronously(std::vector<std::shared_ptr<SfxBufferLoadRequest>> loadRequests);

    float bufferDurationInSeconds(int soundId);
    ALsizei bufferSizeInBytes(int soundId);
    ALsizei bufferFrequencyInHertz(int soundId);

    // An OpenAL source name, kSfxMuted or kSfxNoSource.
    ALuint playSoundSourceGroupIdPitchPanGainLoop(int soundId, int sourceGroupId, float pitch,
                                                  float pan, float gain, bool loop);
    void stopSound(ALuint sourceId);
    void pauseSound(ALuint sourceId);
    void resumeSound(ALuint sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();
    void stopSourceGroup(int sourceGroupId);

    // A handle that owns one source of the group until it is destroyed; null
    // when no source is free.
    std::shared_ptr<SfxSoundSource> soundSourceForSoundSourceGroupId(int soundId,
                                                                     int sourceGroupId);

    void defineSourceGroups(const std::vector<int>& sourceGroupDefinitions);
    void defineSourceGroupsTotal(const int* sourceGroupDefinitions, int total);
    void setSourceGroupNonInterruptibleIsNonInterruptible(int sourceGroupId,
                                                          bool isNonInterruptible);
    void setSourceGroupEnabledEnabled(int sourceGroupId, bool enabled);
    // Whether the group may play (a disabled group is blocked).
    bool sourceGroupEnabled(int sourceGroupId);

    float masterGain();
    void setMasterGain(float gain);
    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    ALCcontext* openALContext() const { return context_; }
    ALCdevice* openALDevice() const { return device_; }
    ALenum lastErrorCode() const { return lastErrorCode_; }
    bool functioning() const { return functioning_; }
    float asynchLoadProgress() const { return asynchLoadProgress_.load(); }
    void setAsynchLoadProgress(float progress) { asynchLoadProgress_.store(progress); }
    bool getGainWorks() const { return getGainWorks_; }
    int sourceTotal() const { return sourceTotal_; }
    int sourceGroupTotal() const { return static_cast<int>(sourceGroups_.size()); }
    int bufferTotal();
    // State of a table entry, kSfxBufferFailed outside the table.
    int bufferState(int soundId);
    ALuint sourceIdAtIndex(int sourceIndex) const;

  private:
    friend class SfxSoundSource;
    SfxSoundEngine();

    bool initOpenAL();
    void generateSources();
    void generateBuffersEndIndex(int startIndex, int endIndex);
    bool resizeBuffers(int increment);
    bool setUpSourceGroupsTotal(const int* definitions, int total);
    bool redefineSourceGroupsTotal(const int* definitions, int total);
    void freeSourceGroups();
    int getSourceIndexForSourceGroup(int sourceGroupId);
    void lockSourceLock(int sourceIndex, bool lock);
    bool soundSourceAttachToBufferSoundId(SfxSoundSource* soundSource, int soundId);
    void soundSourcePreRelease(SfxSoundSource* soundSource);
    void testGetGain();
    bool isPlaying(ALuint sourceId) const;

    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    std::vector<_bufferInfo> buffers_;
    std::vector<_sourceInfo> sources_;
    std::vector<_sourceGroup> sourceGroups_;
    int sourceTotal_ = 0;
    float preMuteGain_ = 1.0f;
    // Guards the buffer table: loads may run on a loader thread.
    std::recursive_mutex mutexBufferLoad_;
    // The engine's own lock, held while a bulk load is started.
    std::mutex selfLock_;
    bool mute_ = false;
    bool enabled_ = false;
    bool functioning_ = false;
    ALenum lastErrorCode_ = AL_NO_ERROR;
    std::atomic<float> asynchLoadProgress_{0.0f};
    bool getGainWorks_ = false;
};
