#pragma once
// The machine's sound device as an audio queue's sink: every written buffer
// is queued on a streaming OpenAL source of its own device and context, so
// the engine's sound effects keep their own.

#include <memory>

#include "platform/audio/AudioSink.h"

namespace plat::audio {

class DeviceAudioSink : public AudioSink {
  public:
    // Null when no device opens.
    static std::unique_ptr<DeviceAudioSink> Create();
    ~DeviceAudioSink() override;
    bool Open(const AudioFormat& format) override;
    void Write(const uint8_t* data, size_t bytes) override;
    void Close() override;

    // Buffers written and buffers dropped because the device fell behind.
    uint64_t BuffersQueued() const { return queued_; }
    uint64_t BuffersDropped() const { return dropped_; }

  private:
    struct Al;
    explicit DeviceAudioSink(std::unique_ptr<Al> al);
    std::unique_ptr<Al> al_;
    uint64_t queued_ = 0;
    uint64_t dropped_ = 0;
};

// A device sink, or the null sink where there is no device.
std::unique_ptr<AudioSink> MakeDeviceOrNullAudioSink();

}  // namespace plat::audio
