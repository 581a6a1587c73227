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

void DeviceAudioSink::Write(const uint8_t* data, size_t bytes) {
    if (!al_->source || bytes == 0) return;
    const Al::Use use(*al_);
    ALint processed = 0;
    alGetSourcei(al_->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(al_->source, 1, &b);
        al_->free.push_back(b);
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
    alSourceQueueBuffers(al_->source, 1, &buffer);
    ++queued_;
    // Buffers arrive at the rate they play: start with one in reserve, and
    // again after the device ran dry, so the source never starves between two.
    ALint state = 0, queued = 0;
    alGetSourcei(al_->source, AL_SOURCE_STATE, &state);
    alGetSourcei(al_->source, AL_BUFFERS_QUEUED, &queued);
    if (state != AL_PLAYING && queued >= 2) {
        alSourcePlay(al_->source);
    }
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
