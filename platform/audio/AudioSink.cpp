/*
 * Provides the replaceable factory for default sinks and a recorder that writes PCM to a WAVE
 * file. The recorder puts down a 44-byte header on Open, then appends samples and rewrites the
 * header in place after each write, so the sizes follow the data.
 */
#include "platform/audio/AudioSink.h"

#include <cstdio>
#include <mutex>

namespace plat::audio {

namespace {

std::mutex g_factoryMutex;
AudioSinkFactory g_factory;

void PutLe(uint8_t* p, uint32_t value, int bytes) {
    // Lowest byte first, whatever the host's byte order: 44100 (0xAC44) in 4 bytes becomes 44 AC
    // 00 00.
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

AudioSinkFactory SetAudioSinkFactory(AudioSinkFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    AudioSinkFactory previous = std::move(g_factory);
    g_factory = std::move(factory);
    return previous;
}

std::unique_ptr<AudioSink> MakeDefaultAudioSink() {
    AudioSinkFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        // The factory is copied so that it runs outside the lock and may itself call
        // SetAudioSinkFactory. If it returns null, the null sink is used.
        factory = g_factory;
    }
    if (factory) {
        if (auto sink = factory()) return sink;
    }
    return std::make_unique<NullAudioSink>();
}

WavRecorderSink::WavRecorderSink(std::string path) : path_(std::move(path)) {}

WavRecorderSink::~WavRecorderSink() {
    Close();
}

bool WavRecorderSink::Open(const AudioFormat& format) {
    // Closing first means a refused format also ends any earlier recording. An accepted one
    // reopens the same path and truncates it.
    Close();
    if (format.channels < 1 || (format.bitsPerChannel != 8 && format.bitsPerChannel != 16) ||
        format.sampleRate < 1)
        return false;
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) return false;
    format_ = format;
    dataBytes_ = 0;
    WriteHeader();
    return true;
}

void WavRecorderSink::WriteHeader() {
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'A', 'V',
                     'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,   1,   0};
    // A WAVE file's sizes are 32-bit; a longer recording keeps growing but
    // its header stops at the limit.
    uint32_t data = dataBytes_ > 0xffffffd0u ? 0xffffffd0u : static_cast<uint32_t>(dataBytes_);
    // The RIFF size leaves out its own first 8 bytes, so it is the remaining 36 header bytes plus
    // the data: 1000 data bytes give 1036.
    PutLe(h + 4, 36 + data, 4);
    PutLe(h + 22, static_cast<uint32_t>(format_.channels), 2);
    PutLe(h + 24, static_cast<uint32_t>(format_.sampleRate), 4);
    PutLe(h + 28, static_cast<uint32_t>(format_.BytesPerSecond()), 4);
    PutLe(h + 32, static_cast<uint32_t>(format_.BytesPerFrame()), 2);
    PutLe(h + 34, static_cast<uint32_t>(format_.bitsPerChannel), 2);
    h[36] = 'd';
    h[37] = 'a';
    h[38] = 't';
    h[39] = 'a';
    PutLe(h + 40, data, 4);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof(h), file_);
    // Back to the end, or the next samples would overwrite those just after the header.
    std::fseek(file_, 0, SEEK_END);
}

void WavRecorderSink::Write(const uint8_t* data, size_t bytes) {
    if (!file_ || bytes == 0) return;
    std::fwrite(data, 1, bytes, file_);
    dataBytes_ += bytes;
    WriteHeader();
    std::fflush(file_);
}

void WavRecorderSink::Close() {
    if (!file_) return;
    WriteHeader();
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace plat::audio
