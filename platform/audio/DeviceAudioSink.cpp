#include "platform/audio/DeviceAudioSink.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

#include "platform/foundation/Log.h"

namespace plat::audio {

namespace {
// A backlog larger than this means the device is not draining; later
// buffers are dropped rather than piling up latency.
constexpr ALint kMaxQueuedBuffers = 32;
}  // namespace

struct DeviceAudioSink::Al {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALenum format = 0;
    ALsizei rate = 0;
    std::vector<ALuint> free;
    std::vector<ALuint> all;
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;

    // Unqueues this many buffers from the queue's head for reuse.
    void TakeBack(ALint count);

    // The queue's thread and the opener's both work in this sink's context,
    // without touching the process-wide current context; the thread lets go
    // of it again, since a thread that ends holding a context leaks it.
    struct Use {
        const Al& al;
        explicit Use(const Al& a) : al(a) { al.setThreadContext(al.context); }
        ~Use() { al.setThreadContext(nullptr); }
    };
};

std::unique_ptr<DeviceAudioSink> DeviceAudioSink::Create() {
    auto al = std::make_unique<Al>();
    if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) return nullptr;
    al->setThreadContext = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(
        alcGetProcAddress(nullptr, "alcSetThreadContext"));
    if (!al->setThreadContext) return nullptr;
    al->device = alcOpenDevice(nullptr);
    if (!al->device) return nullptr;
    al->context = alcCreateContext(al->device, nullptr);
    if (!al->context) {
        alcCloseDevice(al->device);
        return nullptr;
    }
    return std::unique_ptr<DeviceAudioSink>(new DeviceAudioSink(std::move(al)));
}

DeviceAudioSink::DeviceAudioSink(std::unique_ptr<Al> al) : al_(std::move(al)) {}

DeviceAudioSink::~DeviceAudioSink() {
    Close();
    alcDestroyContext(al_->context);
    alcCloseDevice(al_->device);
}

bool DeviceAudioSink::Open(const AudioFormat& f) {
    Close();
    if (f.sampleRate < 1 || f.sampleRate > 384000) return false;
    if (f.channels == 1) {
        al_->format = f.bitsPerChannel == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    } else if (f.channels == 2) {
        al_->format = f.bitsPerChannel == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    } else {
        return false;
    }
    if (f.bitsPerChannel != 8 && f.bitsPerChannel != 16) return false;
    al_->rate = static_cast<ALsizei>(f.sampleRate);
    const Al::Use use(*al_);
    alGetError();
    alGenSources(1, &al_->source);
    if (alGetError() != AL_NO_ERROR) {
        al_->source = 0;
        return false;
    }
    return true;
}

namespace {

ALint SourceInt(ALuint source, ALenum what) {
    ALint v = 0;
    alGetSourcei(source, what, &v);
    return v;
}

}  // namespace

void DeviceAudioSink::Al::TakeBack(ALint count) {
    while (count-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
        if (b) free.push_back(b);
    }
}

void DeviceAudioSink::Write(const uint8_t* data, size_t bytes) {
    if (!al_->source || bytes == 0) return;
    const Al::Use use(*al_);
    const ALuint source = al_->source;
    // A stopped source counts every buffer it holds as processed, played or
    // not. It was playing when the last write ended (see below), so stopping
    // means it ran dry after playing all of them: take them back and rewind,
    // so what is queued from now on waits instead of counting as played.
    if (SourceInt(source, AL_SOURCE_STATE) == AL_STOPPED) {
        al_->TakeBack(SourceInt(source, AL_BUFFERS_QUEUED));
        alSourceRewind(source);
    } else {
        al_->TakeBack(SourceInt(source, AL_BUFFERS_PROCESSED));
    }
    ALuint buffer = 0;
    if (!al_->free.empty()) {
        buffer = al_->free.back();
        al_->free.pop_back();
    } else if (static_cast<ALint>(al_->all.size()) < kMaxQueuedBuffers) {
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) buffer = 0;
        if (buffer) al_->all.push_back(buffer);
    }
    if (!buffer) {
        ++dropped_;
        return;
    }
    alBufferData(buffer, al_->format, data, static_cast<ALsizei>(bytes), al_->rate);
    alSourceQueueBuffers(source, 1, &buffer);
    ++queued_;
    const ALint state = SourceInt(source, AL_SOURCE_STATE);
    if (state == AL_STOPPED) {
        // It ran dry just before this buffer joined: the ones ahead of it
        // played, this one did not. Playing now would start over from the
        // queue's head, so keep only this one, waiting.
        al_->TakeBack(SourceInt(source, AL_BUFFERS_QUEUED) - 1);
        alSourceRewind(source);
    }
    // Buffers arrive at the rate they play: start with one in reserve, and
    // again after the device ran dry, so the source never starves between two.
    if (state != AL_PLAYING && SourceInt(source, AL_BUFFERS_QUEUED) >= 2) alSourcePlay(source);
}

void DeviceAudioSink::Close() {
    if (!al_->source) return;
    plat::Logf(plat::LogLevel::Debug, "audio", "sound device: %llu buffers played, %llu dropped",
               static_cast<unsigned long long>(queued_), static_cast<unsigned long long>(dropped_));
    const Al::Use use(*al_);
    alSourceStop(al_->source);
    alSourcei(al_->source, AL_BUFFER, 0);
    alDeleteSources(1, &al_->source);
    if (!al_->all.empty()) alDeleteBuffers(static_cast<ALsizei>(al_->all.size()), al_->all.data());
    al_->all.clear();
    al_->free.clear();
    al_->source = 0;
}

std::unique_ptr<AudioSink> MakeDeviceOrNullAudioSink() {
    if (auto sink = DeviceAudioSink::Create()) return sink;
    plat::Log(plat::LogLevel::Info, "audio", "no sound device: the player's sound is dropped");
    return std::make_unique<NullAudioSink>();
}

}  // namespace plat::audio
