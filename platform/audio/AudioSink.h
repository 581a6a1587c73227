#pragma once
// Where an audio queue's samples go. There is no sound device here: the null
// sink drops them and the WAV recorder writes them to a file; the queue paces
// both at the format's real rate from the monotonic clock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::audio {

// Packed linear PCM.
struct AudioFormat {
    double sampleRate = 44100;
    int channels = 2;
    int bitsPerChannel = 16;  // 8 (unsigned) or 16 (signed)

    int BytesPerFrame() const { return channels * bitsPerChannel / 8; }
    double BytesPerSecond() const { return sampleRate * BytesPerFrame(); }
};

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // False when the sink cannot take this format.
    virtual bool Open(const AudioFormat& format) = 0;
    // Called on the queue's thread as each buffer starts playing.
    virtual void Write(const uint8_t* data, size_t bytes) = 0;
    virtual void Close() {}
};

class NullAudioSink : public AudioSink {
  public:
    bool Open(const AudioFormat&) override { return true; }
    void Write(const uint8_t*, size_t bytes) override { written_ += bytes; }
    uint64_t BytesWritten() const { return written_; }

  private:
    uint64_t written_ = 0;
};

// Writes a RIFF WAVE file; the header's sizes are kept current after every
// write, so the file is valid at any moment.
class WavRecorderSink : public AudioSink {
  public:
    explicit WavRecorderSink(std::string path);
    ~WavRecorderSink() override;
    bool Open(const AudioFormat& format) override;
    void Write(const uint8_t* data, size_t bytes) override;
    void Close() override;

  private:
    void WriteHeader();

    std::string path_;
    FILE* file_ = nullptr;
    AudioFormat format_;
    uint64_t dataBytes_ = 0;
};

using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>()>;

// The sink new output queues get; the null sink unless set. An empty factory
// restores the default. Returns the previous factory.
AudioSinkFactory SetAudioSinkFactory(AudioSinkFactory factory);
std::unique_ptr<AudioSink> MakeDefaultAudioSink();

}  // namespace plat::audio
