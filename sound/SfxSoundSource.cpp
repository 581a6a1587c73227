/*
 * Wraps one OpenAL source: pitch, gain, pan and transport calls go straight to AL on the source
 * name, and an error read after them is kept in lastError_. The engine is held weakly, so
 * attaching a buffer, asking for a duration and handing the source back do their work only while
 * it still exists. Muting is a flag plus a remembered gain, because an AL source has no mute of
 * its own.
 */
#include "sound/SfxSoundSource.h"

#include <AL/alc.h>

#include "platform/foundation/NotificationCenter.h"
#include "sound/SfxSoundEngine.h"

SfxSoundSource::SfxSoundSource(ALuint sourceId, int sourceIndex,
                               std::weak_ptr<SfxSoundEngine> soundEngine)
    : sourceId_(sourceId), sourceIndex_(sourceIndex), engine_(std::move(soundEngine)) {
    alGetSourcef(sourceId_, AL_GAIN, &preMuteGain_);
    lastError_ = alGetError();
}

SfxSoundSource::~SfxSoundSource() {
    if (auto engine = engine_.lock()) engine->soundSourcePreRelease(this);
}

// alGetError returns the first error recorded since the last read and clears it, so an error left
// unread by an earlier AL call can surface here.
bool SfxSoundSource::checkError() {
    lastError_ = alGetError();
    return lastError_ == AL_NO_ERROR;
}

float SfxSoundSource::pitch() {
    ALfloat v = 1.0f;
    alGetSourcef(sourceId_, AL_PITCH, &v);
    checkError();
    return v;
}

void SfxSoundSource::setPitch(float pitch) {
    alSourcef(sourceId_, AL_PITCH, pitch);
    checkError();
}

float SfxSoundSource::gain() {
    // AL holds 0 while muted, so the gain that unmuting will restore is reported instead.
    if (mute_) return preMuteGain_;
    ALfloat v = 0.0f;
    alGetSourcef(sourceId_, AL_GAIN, &v);
    checkError();
    return v;
}

void SfxSoundSource::setGain(float gain) {
    if (mute_) {
        preMuteGain_ = gain;
        return;
    }
    alSourcef(sourceId_, AL_GAIN, gain);
    checkError();
}

float SfxSoundSource::pan() {
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    alGetSource3f(sourceId_, AL_POSITION, &x, &y, &z);
    checkError();
    return x;
}

void SfxSoundSource::setPan(float pan) {
    alSource3f(sourceId_, AL_POSITION, pan, 0.0f, 0.0f);
    checkError();
}

bool SfxSoundSource::looping() {
    ALint v = AL_FALSE;
    alGetSourcei(sourceId_, AL_LOOPING, &v);
    checkError();
    return v == AL_TRUE;
}

void SfxSoundSource::setLooping(bool looping) {
    alSourcei(sourceId_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    checkError();
}

bool SfxSoundSource::isPlaying() {
    ALint state = 0;
    alGetSourcei(sourceId_, AL_SOURCE_STATE, &state);
    checkError();
    return state == AL_PLAYING;
}

void SfxSoundSource::setSoundId(int soundId) {
    if (auto engine = engine_.lock()) engine->soundSourceAttachToBufferSoundId(this, soundId);
}

float SfxSoundSource::durationInSeconds() {
    auto engine = engine_.lock();
    return engine ? engine->bufferDurationInSeconds(soundId_) : -1.0f;
}

bool SfxSoundSource::play() {
    if (!enabled_) return false;
    alSourcePlay(sourceId_);
    if (checkError()) return true;
    // A failed play with no current context is announced to the app; other failures only show in
    // lastError_.
    if (alcGetCurrentContext() == nullptr)
        plat::NotificationCenter::Default().Post(kSfxN_BadAlContext);
    return false;
}

bool SfxSoundSource::pause() {
    alSourcePause(sourceId_);
    return checkError();
}

bool SfxSoundSource::stop() {
    alSourceStop(sourceId_);
    return checkError();
}

bool SfxSoundSource::rewind() {
    alSourceRewind(sourceId_);
    return checkError();
}

void SfxSoundSource::setMute(bool mute) {
    if (mute == mute_) return;
    if (mute) {
        // gain() and setGain() both branch on mute_, so the flag goes up only after the real gain
        // is saved and 0 written; unmuting drops it first, or setGain would only store the value.
        preMuteGain_ = gain();
        setGain(0.0f);
        mute_ = true;
    } else {
        mute_ = false;
        setGain(preMuteGain_);
    }
}

void SfxSoundSource::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) stop();
}
