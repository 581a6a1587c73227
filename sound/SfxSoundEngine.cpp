/*
 * Plays short sounds through OpenAL from a table of buffers and a fixed pool of sources. Loading
 * fills a buffer slot, and playing picks a source from a group, attaches the slot's buffer and
 * starts it. Groups divide the pool between uses and carry their own blocked and non-interruptible
 * flags. The buffer table is guarded by mutexBufferLoad_, which is recursive because its methods
 * call one another. The mixer rate and device opener are read when an engine is constructed, so
 * they must be set before create().
 */
#include "sound/SfxSoundEngine.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "sound/SfxAsynchBufferLoader.h"
#include "sound/SfxAudioLoaders.h"
#include "sound/SfxSoundSource.h"
#include "sound/SfxUtilities.h"

namespace {

// Guards the three statics below, which the static setters write and initOpenAL() reads.
std::mutex s_classLock;
float s_mixerOutputRate = 44100.0f;
bool s_mixerOutputRateSet = false;
SfxSoundEngine::DeviceOpener s_deviceOpener;

// Seconds times rate per byte, that is one over the bytes in a frame: stereo 16-bit has 4 bytes,
// so 0.25. An unknown format gives 0 and so a duration of 0.
float DurationFactor(ALenum format) {
    switch (format) {
        case AL_FORMAT_MONO8:
            return 1.0f;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8:
            return 0.5f;
        case AL_FORMAT_STEREO16:
            return 0.25f;
        default:
            return 0.0f;
    }
}

std::shared_ptr<plat::OperationQueue> LoaderQueue() {
    // Made on the first asynchronous load and shared by all engines in the process.
    static std::shared_ptr<plat::OperationQueue> queue =
        plat::OperationQueue::Create("SfxAsynchBufferLoader");
    return queue;
}

}  // namespace

void SfxSoundEngine::setMixerSampleRate(float rate) {
    std::lock_guard<std::mutex> lock(s_classLock);
    s_mixerOutputRate = rate;
    s_mixerOutputRateSet = true;
}

void SfxSoundEngine::setDeviceOpener(DeviceOpener opener) {
    std::lock_guard<std::mutex> lock(s_classLock);
    s_deviceOpener = std::move(opener);
}

// Engines have to be owned by a shared_ptr, because loadBuffersAsynchronously() calls
// shared_from_this().
std::shared_ptr<SfxSoundEngine> SfxSoundEngine::create() {
    return std::shared_ptr<SfxSoundEngine>(new SfxSoundEngine());
}

SfxSoundEngine::SfxSoundEngine() {
    asynchLoadProgress_ = 0.0f;
    buffers_.resize(kSfxInitialBufferTotal);
    if (initOpenAL()) {
        const int all = sourceTotal_;
        // Starts with a single group, number 0, that owns each source generated.
        setUpSourceGroupsTotal(&all, 1);
        functioning_ = true;
        preMuteGain_ = masterGain();
        mute_ = false;
        enabled_ = true;
        testGetGain();
    } else {
        functioning_ = false;
    }
}

// Order matters: sources are detached and deleted before the buffers, since OpenAL will not delete
// a buffer still attached to a source. The context is then released as current before it is
// destroyed, and the device is closed last.
SfxSoundEngine::~SfxSoundEngine() {
    if (context_) {
        // Tear down in the engine's own context, whichever one was current.
        alcMakeContextCurrent(context_);
        stopAllSounds();
        freeSourceGroups();
        for (auto& s : sources_) {
            if (!s.usable) continue;
            alSourcei(s.sourceId, AL_BUFFER, 0);
            alDeleteSources(1, &s.sourceId);
        }
        for (auto& b : buffers_) alDeleteBuffers(1, &b.bufferId);
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }
    if (device_) alcCloseDevice(device_);
}

bool SfxSoundEngine::initOpenAL() {
    context_ = nullptr;
    float rate;
    DeviceOpener opener;
    {
        // The settings are copied and the lock dropped before the opener runs. The mutex is not
        // recursive, so an opener that called one of the setters under it would deadlock.
        std::lock_guard<std::mutex> lock(s_classLock);
        if (!s_mixerOutputRateSet) s_mixerOutputRate = 44100.0f;
        rate = s_mixerOutputRate;
        opener = s_deviceOpener;
    }
    SfxSetMixerOutputRate(rate);
    std::vector<ALCint> attributes;
    if (opener) {
        device_ = opener(attributes);
    } else {
        // The output driver was chosen at the start of main.
        device_ = alcOpenDevice(nullptr);
    }
    if (!device_) {
        plat::Log(plat::LogLevel::Warning, "sound", "no OpenAL device: sound effects are off");
        return false;
    }
    // OpenAL reads the attribute list up to a zero, so a list filled by the opener gets its
    // terminator here. An empty list is passed as null.
    if (!attributes.empty()) attributes.push_back(0);
    context_ = alcCreateContext(device_, attributes.empty() ? nullptr : attributes.data());
    if (context_) {
        alcMakeContextCurrent(context_);
        generateBuffersEndIndex(0, kSfxInitialBufferTotal - 1);
        generateSources();
    }
    alGetError();
    return true;
}

// Finds out how many sources the device grants by generating them one at a time until one fails or
// the limit is reached. sourceTotal_ ends as the count of usable entries, which sit at the front
// of sources_.
void SfxSoundEngine::generateSources() {
    sources_.assign(kSfxSourceLimit, _sourceInfo{});
    sourceTotal_ = 0;
    alGetError();
    while (sourceTotal_ < kSfxSourceLimit) {
        _sourceInfo& s = sources_[sourceTotal_];
        alGenSources(1, &s.sourceId);
        if (alGetError() != AL_NO_ERROR) {
            s.usable = false;
            break;
        }
        alSourcei(s.sourceId, AL_BUFFER, 0);
        if (alGetError() != AL_NO_ERROR) break;
        s.usable = true;
        ++sourceTotal_;
    }
    for (int i = sourceTotal_; i < kSfxSourceLimit; ++i) sources_[i].usable = false;
}

// Both indices are inclusive. A slot whose name cannot be generated is marked failed, and the rest
// are still tried.
void SfxSoundEngine::generateBuffersEndIndex(int startIndex, int endIndex) {
    alGetError();
    for (int i = startIndex; i <= endIndex; ++i) {
        alGenBuffers(1, &buffers_[i].bufferId);
        buffers_[i].data = nullptr;
        buffers_[i].state = alGetError() != AL_NO_ERROR ? kSfxBufferFailed : kSfxBufferEmpty;
    }
}

bool SfxSoundEngine::resizeBuffers(int increment) {
    const int oldTotal = static_cast<int>(buffers_.size());
    buffers_.resize(oldTotal + increment);
    generateBuffersEndIndex(oldTotal, oldTotal + increment - 1);
    return true;
}

int SfxSoundEngine::bufferTotal() {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    return static_cast<int>(buffers_.size());
}

// An id outside the table reads the same as a failed load.
int SfxSoundEngine::bufferState(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    if (soundId < 0 || soundId >= static_cast<int>(buffers_.size())) return kSfxBufferFailed;
    return buffers_[soundId].state;
}

ALuint SfxSoundEngine::sourceIdAtIndex(int sourceIndex) const {
    if (sourceIndex < 0 || sourceIndex >= sourceTotal_) return 0;
    return sources_[sourceIndex].sourceId;
}

// Hands out sources to the groups in order, without overlap. With 10 sources and definitions {8,
// 4}, the first group gets sources 0 to 7 and the second only 8 and 9.
bool SfxSoundEngine::setUpSourceGroupsTotal(const int* definitions, int total) {
    if (total <= 0) return false;
    sourceGroups_.assign(total, _sourceGroup{});
    int start = 0;
    for (int g = 0; g < total; ++g) {
        // Groups cannot hand out more sources than exist: a group past the end
        // gets what is left (possibly none).
        int count = definitions[g] < 0 ? 0 : definitions[g];
        if (count > sourceTotal_ - start) count = sourceTotal_ - start;
        _sourceGroup& group = sourceGroups_[g];
        group.totalSources = count;
        group.sourceStatuses.resize(count);
        // Each status packs the source index above a lock bit: source 5 is 10 when free and 11
        // when locked.
        for (int j = 0; j < count; ++j) group.sourceStatuses[j] = (start + j) << 1;
        start += count;
    }
    return true;
}

// The groups are rebuilt from nothing, so lock bits and the blocked and non-interruptible flags
// are not carried over. A total of zero or less leaves no groups at all, and playing then finds no
// source.
bool SfxSoundEngine::redefineSourceGroupsTotal(const int* definitions, int total) {
    stopAllSounds();
    freeSourceGroups();
    return setUpSourceGroupsTotal(definitions, total);
}

void SfxSoundEngine::freeSourceGroups() {
    sourceGroups_.clear();
}

void SfxSoundEngine::defineSourceGroups(const std::vector<int>& sourceGroupDefinitions) {
    redefineSourceGroupsTotal(sourceGroupDefinitions.data(),
                              static_cast<int>(sourceGroupDefinitions.size()));
}

void SfxSoundEngine::defineSourceGroupsTotal(const int* sourceGroupDefinitions, int total) {
    redefineSourceGroupsTotal(sourceGroupDefinitions, total);
}

bool SfxSoundEngine::isPlaying(ALuint sourceId) const {
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

// Picks sources in rotation, starting after the one handed out last. Locked sources are skipped,
// and in a non-interruptible group so are playing ones; in other groups a playing source may be
// taken over. With 3 sources and startIndex 2, source slot 2 is tried first, and if chosen the
// next search starts at 0.
int SfxSoundEngine::getSourceIndexForSourceGroup(int sourceGroupId) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) {
        return static_cast<int>(kSfxNoSource);
    }
    _sourceGroup& g = sourceGroups_[sourceGroupId];
    if (g.totalSources <= 0) return static_cast<int>(kSfxNoSource);
    if (g.startIndex >= g.totalSources) g.startIndex = 0;
    g.currentIndex = g.startIndex;
    for (;;) {
        const int status = g.sourceStatuses[g.currentIndex];
        if ((status & 1) == 0) {
            const int sourceIndex = status >> 1;
            if (!g.nonInterruptible || !isPlaying(sources_[sourceIndex].sourceId)) {
                g.startIndex = g.currentIndex + 1;
                if (g.startIndex >= g.totalSources) g.startIndex = 0;
                return sourceIndex;
            }
        }
        if (++g.currentIndex >= g.totalSources) g.currentIndex = 0;
        // Back at the starting slot after a full lap: nothing in the group can be used.
        if (g.currentIndex == g.startIndex) return static_cast<int>(kSfxNoSource);
    }
}

// A source belongs to at most one group, so the search ends at the first match.
void SfxSoundEngine::lockSourceLock(int sourceIndex, bool lock) {
    for (auto& g : sourceGroups_) {
        for (int& status : g.sourceStatuses) {
            if ((status >> 1) == sourceIndex) {
                status = lock ? (status | 1) : (status & ~1);
                return;
            }
        }
    }
}

// Returns the OpenAL source id on success. kSfxMuted means the sound was held back by a disabled
// engine, a blocked group or a buffer that is not loaded; kSfxNoSource means a bad group, no
// source to use or a failed start.
ALuint SfxSoundEngine::playSoundSourceGroupIdPitchPanGainLoop(int soundId, int sourceGroupId,
                                                              float pitch, float pan, float gain,
                                                              bool loop) {
    if (!enabled_ || !functioning_) return kSfxMuted;
    ALuint bufferId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
        // An id outside the table has nothing loaded: played as muted.
        if (soundId < 0 || soundId >= static_cast<int>(buffers_.size())) return kSfxMuted;
        if (buffers_[soundId].state != kSfxBufferLoaded) return kSfxMuted;
        bufferId = buffers_[soundId].bufferId;
    }
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size()))
        return kSfxNoSource;
    if (sourceGroups_[sourceGroupId].blocked) return kSfxMuted;

    const int sourceIndex = getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == static_cast<int>(kSfxNoSource)) return kSfxNoSource;
    _sourceInfo& source = sources_[sourceIndex];
    const ALuint sid = source.sourceId;

    alGetError();
    // OpenAL refuses a new buffer on a source that is playing, so it is stopped first.
    if (isPlaying(sid)) alSourceStop(sid);
    alSourcei(sid, AL_BUFFER, static_cast<ALint>(bufferId));
    alSourcef(sid, AL_PITCH, pitch);
    alSourcei(sid, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(sid, AL_GAIN, gain);
    // Pan is the x position of the source. OpenAL positions only mono buffers, so stereo sounds
    // ignore it.
    alSource3f(sid, AL_POSITION, pan, 0.0f, 0.0f);
    // Clears errors left by the settings above, so that lastErrorCode_ and the result reflect the
    // play call alone.
    alGetError();
    alSourcePlay(sid);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ == AL_NO_ERROR) {
        // Remembered so that unloadBuffer() can find the sources that use a buffer.
        source.attachedBufferId = bufferId;
        return sid;
    }
    // A failed start with no current context is announced, so that listeners can react to the lost
    // context.
    if (alcGetCurrentContext() == nullptr)
        plat::NotificationCenter::Default().Post(kSfxN_BadAlContext);
    return kSfxNoSource;
}

// Reading and decoding happen before the buffer lock is taken, so a slow file does not block other
// users of the table. A failed decode passes a null pointer, which marks the slot failed.
bool SfxSoundEngine::loadBufferFilePath(int soundId, const std::string& filePath) {
    if (filePath.empty()) return false;
    const std::string path = SfxUtilities::fullPathFromRelativePath(filePath);
    SfxAudioData data;
    const bool decoded = SfxLoadAudioFileData(path, data);
    return loadBufferFromDataSoundDataFormatSizeFreq(
        soundId, decoded ? data.samples.data() : nullptr, data.format,
        static_cast<ALsizei>(data.samples.size()), data.frequency);
}

bool SfxSoundEngine::loadBufferFromDataSoundDataFormatSizeFreq(int soundId, const void* soundData,
                                                               ALenum format, ALsizei size,
                                                               ALsizei freq) {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    if (!functioning_ || soundId < 0) return false;
    const int total = static_cast<int>(buffers_.size());
    if (soundId >= total) {
        // Grows in whole steps, just far enough to include soundId. If the step were 50 and the
        // table held 100, id 160 would give (60 / 50 + 1) * 50 = 100 more slots.
        const int increment = ((soundId - total) / kSfxBufferGrowStep + 1) * kSfxBufferGrowStep;
        if (!resizeBuffers(increment)) return false;
    }
    _bufferInfo& entry = buffers_[soundId];
    if (!soundData) {
        entry.state = kSfxBufferFailed;
        return false;
    }
    // A slot that is loaded or failed is first emptied, which gives it a fresh buffer name and
    // stops sources still using the old one.
    if (entry.state != kSfxBufferEmpty && !unloadBuffer(soundId)) return false;
    _bufferInfo& b = buffers_[soundId];
    alGetError();
    // OpenAL copies the samples, so the caller may free its memory once this returns.
    alBufferData(b.bufferId, format, soundData, size, freq);
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) {
        b.state = kSfxBufferFailed;
        return false;
    }
    b.format = format;
    b.sizeInBytes = size;
    b.frequency = freq;
    b.state = kSfxBufferLoaded;
    return true;
}

// Empties a slot but keeps it in the table with a new buffer name, ready for the next load.
bool SfxSoundEngine::unloadBuffer(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    if (soundId < 0 || soundId >= static_cast<int>(buffers_.size())) return false;
    _bufferInfo& b = buffers_[soundId];
    for (int i = 0; i < sourceTotal_; ++i) {
        _sourceInfo& s = sources_[i];
        // Detach the buffer from the sources using it, because OpenAL rejects deleting a buffer
        // that is still attached.
        if (s.attachedBufferId != b.bufferId) continue;
        alSourceStop(s.sourceId);
        alGetError();
        alSourcei(s.sourceId, AL_BUFFER, 0);
        if (alGetError() == AL_NO_ERROR) s.attachedBufferId = 0;
    }
    alGetError();
    alDeleteBuffers(1, &b.bufferId);
    if ((lastErrorCode_ = alGetError()) != AL_NO_ERROR) {
        b.state = kSfxBufferFailed;
        return false;
    }
    alGenBuffers(1, &b.bufferId);
    if ((lastErrorCode_ = alGetError()) != AL_NO_ERROR) {
        b.state = kSfxBufferFailed;
        return false;
    }
    b.state = kSfxBufferEmpty;
    b.format = 0;
    b.sizeInBytes = 0;
    b.frequency = 0;
    return true;
}

bool SfxSoundEngine::validateBufferId(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    return soundId >= 0 && soundId < static_cast<int>(buffers_.size());
}

// Returns -1 for a bad id or a slot with no rate, such as an empty one. For example, 176400 bytes
// of stereo 16-bit at 44100 give 0.25 * 4 = 1 second.
float SfxSoundEngine::bufferDurationInSeconds(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    if (!validateBufferId(soundId)) return -1.0f;
    const _bufferInfo& b = buffers_[soundId];
    // Samples per second need a rate; floating point keeps fractions of a second.
    if (b.frequency <= 0) return -1.0f;
    return DurationFactor(b.format) *
           (static_cast<float>(b.sizeInBytes) / static_cast<float>(b.frequency));
}

ALsizei SfxSoundEngine::bufferSizeInBytes(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    return validateBufferId(soundId) ? buffers_[soundId].sizeInBytes : -1;
}

ALsizei SfxSoundEngine::bufferFrequencyInHertz(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
    return validateBufferId(soundId) ? buffers_[soundId].frequency : -1;
}

void SfxSoundEngine::loadBuffersAsynchronously(
    std::vector<std::shared_ptr<SfxBufferLoadRequest>> loadRequests) {
    std::lock_guard<std::mutex> lock(selfLock_);
    // Progress restarts for the new batch before it is queued.
    asynchLoadProgress_ = 0.0f;
    LoaderQueue()->AddOperation(
        std::make_shared<SfxAsynchBufferLoader>(std::move(loadRequests), shared_from_this()));
}

void SfxSoundEngine::stopSound(ALuint sourceId) {
    if (!functioning_) return;
    alSourceStop(sourceId);
    alGetError();
}

void SfxSoundEngine::pauseSound(ALuint sourceId) {
    if (!functioning_) return;
    alSourcePause(sourceId);
    alGetError();
}

void SfxSoundEngine::resumeSound(ALuint sourceId) {
    if (!functioning_) return;
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    // Only a paused source is started: alSourcePlay would restart a playing one from the beginning
    // and set a stopped one going again.
    if (state == AL_PAUSED) alSourcePlay(sourceId);
    alGetError();
}

void SfxSoundEngine::stopAllSounds() {
    for (int i = 0; i < sourceTotal_; ++i) alSourceStop(sources_[i].sourceId);
    alGetError();
}

void SfxSoundEngine::pauseAllSounds() {
    for (int i = 0; i < sourceTotal_; ++i) alSourcePause(sources_[i].sourceId);
    alGetError();
}

void SfxSoundEngine::resumeAllSounds() {
    for (int i = 0; i < sourceTotal_; ++i) {
        ALint state = 0;
        alGetSourcei(sources_[i].sourceId, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED) alSourcePlay(sources_[i].sourceId);
    }
    alGetError();
}

void SfxSoundEngine::stopSourceGroup(int sourceGroupId) {
    if (!functioning_ || sourceGroupId < 0 ||
        sourceGroupId >= static_cast<int>(sourceGroups_.size()))
        return;
    // Shifting out the lock bit leaves the source index, so locked sources in the group are
    // stopped too.
    for (int status : sourceGroups_[sourceGroupId].sourceStatuses)
        alSourceStop(sources_[status >> 1].sourceId);
    alGetError();
}

// Reserves a source for the caller and wraps it in a handle. The handle gets only a weak pointer,
// so it does not keep the engine alive. Returns null when no source is available or the buffer
// cannot be attached.
std::shared_ptr<SfxSoundSource> SfxSoundEngine::soundSourceForSoundSourceGroupId(
    int soundId, int sourceGroupId) {
    if (!functioning_) return nullptr;
    const int sourceIndex = getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == static_cast<int>(kSfxNoSource)) return nullptr;
    auto handle = std::make_shared<SfxSoundSource>(sources_[sourceIndex].sourceId, sourceIndex,
                                                   weak_from_this());
    // Locked from here until soundSourcePreRelease(), so the group search passes over this source
    // meanwhile.
    lockSourceLock(sourceIndex, true);
    if (!soundSourceAttachToBufferSoundId(handle.get(), soundId))
        return nullptr;  // unlocks as it goes
    // A source keeps settings from its last use, so they are put back to neutral for the new
    // owner.
    handle->setPitch(1.0f);
    handle->setPan(0.0f);
    handle->setGain(1.0f);
    handle->setLooping(false);
    return handle;
}

// Binds the handle's source to another buffer. The source bookkeeping and the handle's soundId_
// change only after OpenAL accepts the buffer.
bool SfxSoundEngine::soundSourceAttachToBufferSoundId(SfxSoundSource* soundSource, int soundId) {
    ALuint bufferId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutexBufferLoad_);
        if (soundId < 0 || soundId >= static_cast<int>(buffers_.size())) return false;
        bufferId = buffers_[soundId].bufferId;
    }
    const ALuint sid = soundSource->sourceId();
    alGetError();
    if (isPlaying(sid)) alSourceStop(sid);
    alSourcei(sid, AL_BUFFER, static_cast<ALint>(bufferId));
    lastErrorCode_ = alGetError();
    if (lastErrorCode_ != AL_NO_ERROR) return false;
    sources_[soundSource->sourceIndex()].attachedBufferId = bufferId;
    soundSource->soundId_ = soundId;
    return true;
}

void SfxSoundEngine::soundSourcePreRelease(SfxSoundSource* soundSource) {
    lockSourceLock(soundSource->sourceIndex(), false);
}

void SfxSoundEngine::testGetGain() {
    if (sourceTotal_ < 1) return;
    const ALuint sid = sources_[0].sourceId;
    alSourcef(sid, AL_GAIN, 0.0f);
    alSourcef(sid, AL_GAIN, 0.7f);
    ALfloat value = 0.0f;
    alGetSourcef(sid, AL_GAIN, &value);
    getGainWorks_ = value == 0.7f;
    alGetError();
}

// While muted the listener gain is 0, so the remembered value is reported instead.
float SfxSoundEngine::masterGain() {
    if (mute_) return preMuteGain_;
    ALfloat gain = 1.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

void SfxSoundEngine::setMasterGain(float gain) {
    if (mute_) {
        // Kept for later: with gain 0.8, muting, setting 0.5 and unmuting gives 0.5, and the sound
        // stays silent until then.
        preMuteGain_ = gain;
    } else {
        alListenerf(AL_GAIN, gain);
    }
}

void SfxSoundEngine::setMute(bool mute) {
    if (mute == mute_) return;
    if (mute) {
        // Must run while mute_ is still false, or masterGain() would return the old stored value.
        // That is why mute_ changes last.
        preMuteGain_ = masterGain();
        alListenerf(AL_GAIN, 0.0f);
    } else {
        alListenerf(AL_GAIN, preMuteGain_);
    }
    mute_ = mute;
}

void SfxSoundEngine::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Disabling stops the sounds for good; enabling again only allows new ones to play.
    if (!enabled) stopAllSounds();
}

// Affects later source searches only; sounds already playing go on. An unknown group is ignored.
void SfxSoundEngine::setSourceGroupNonInterruptibleIsNonInterruptible(int sourceGroupId,
                                                                      bool isNonInterruptible) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) return;
    sourceGroups_[sourceGroupId].nonInterruptible = isNonInterruptible;
}

void SfxSoundEngine::setSourceGroupEnabledEnabled(int sourceGroupId, bool enabled) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) return;
    // Disabling a group blocks it and silences it; enabling lets it play again.
    sourceGroups_[sourceGroupId].blocked = !enabled;
    if (!enabled) stopSourceGroup(sourceGroupId);
}

bool SfxSoundEngine::sourceGroupEnabled(int sourceGroupId) {
    if (sourceGroupId < 0 || sourceGroupId >= static_cast<int>(sourceGroups_.size())) return false;
    return !sourceGroups_[sourceGroupId].blocked;
}
