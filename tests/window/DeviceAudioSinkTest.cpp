#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/DeviceAudioSink.h"

namespace {

// What the device wrote: the first channel of its 16-bit WAVE file, which
// may still be growing.
std::vector<int16_t> FirstChannelOfWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> out;
    if (bytes.size() < 44) return out;
    const int channels = std::max(1, bytes[22] | (bytes[23] << 8));
    // The samples follow the "data" chunk's header, wherever the format chunk ends.
    size_t start = 12;
    while (start + 8 <= bytes.size() && std::memcmp(&bytes[start], "data", 4) != 0)
        start += 8 + (bytes[start + 4] | (bytes[start + 5] << 8) | (bytes[start + 6] << 16));
    for (size_t i = start + 8; i + 2 * channels <= bytes.size(); i += 2 * channels)
        out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

constexpr int kFrames = 2205;  // 50 ms at 44.1 kHz

// Buffer b: a 441 Hz tone whose loudness tells the buffers apart. Its
// samples keep clear of zero, so no sample can pass for silence.
std::vector<int16_t> ToneBuffer(int b) {
    std::vector<int16_t> stereo(kFrames * 2);
    for (int i = 0; i < kFrames; ++i)
        stereo[2 * i] = stereo[2 * i + 1] = static_cast<int16_t>(
            (6000 + 1000 * b) * std::sin(2 * M_PI * 441 * (i + 0.25) / 44100.0));
    return stereo;
}

// How much of the sent sound (first channel, buffer after buffer) the device
// wrote, in order and sample for sample. The mixer works in floating point
// and dithers its output: a sample moves by two steps at most, and silence
// shows as -1, 0 or 1. Silence may come only before a buffer, where the
// device ran dry waiting for it.
struct Heard {
    size_t samples = 0;
    std::string fault;
};

Heard Compare(const std::vector<int16_t>& out, int buffers) {
    Heard h;
    const size_t total = static_cast<size_t>(buffers) * kFrames;
    std::vector<int16_t> buffer;
    for (size_t i = 0; i < out.size() && h.fault.empty(); ++i) {
        const bool silent = std::abs(out[i]) <= 1;
        if (h.samples == total) {
            if (!silent) h.fault = "sound after the last buffer at " + std::to_string(i);
            continue;
        }
        if (silent && h.samples % kFrames == 0) continue;
        if (h.samples % kFrames == 0) buffer = ToneBuffer(static_cast<int>(h.samples / kFrames));
        const int sent = buffer[2 * (h.samples % kFrames)];
        if (std::abs(out[i] - sent) > 2)
            h.fault = "sample " + std::to_string(h.samples) + " sent as " + std::to_string(sent) +
                      " written as " + std::to_string(out[i]) + " at " + std::to_string(i);
        else
            ++h.samples;
    }
    return h;
}

// The device here is OpenAL's file writer: what reaches the device lands in
// a WAVE file, so the sink's output can be read back.
class DeviceAudioSinkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() /
               ("showroom-sink-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string conf = (dir_ / "alsoft.conf").string();
        // The library reads its configuration once a process; every device
        // opened after that writes its own file at the same path.
        std::ofstream(conf) << "[general]\nsample-type = int16\nfrequency = 44100\n"
                            << "[wave]\nfile = " << Wave() << "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    static std::string Wave() { return (dir_ / "out.wav").string(); }

    void SetUp() override {
        sink_ = plat::audio::DeviceAudioSink::Create();
        ASSERT_NE(sink_, nullptr);
        ASSERT_TRUE(sink_->Open(plat::audio::AudioFormat{}));
    }

    void WriteBuffer(int b) {
        const auto tone = ToneBuffer(b);
        sink_->Write(reinterpret_cast<const uint8_t*>(tone.data()), tone.size() * 2);
    }

    // The device mixes in real time: reads the file until `done` holds or
    // ten seconds pass.
    std::vector<int16_t> WaitForWave(const std::function<bool(const std::vector<int16_t>&)>& done) {
        std::vector<int16_t> out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done(out = FirstChannelOfWave(Wave())) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return out;
    }

    // Waits until the first `buffers` buffers are written whole, or a fault shows.
    Heard WaitToHear(int buffers) {
        return Compare(WaitForWave([&](const std::vector<int16_t>& out) {
                           const Heard h = Compare(out, buffers);
                           return !h.fault.empty() || h.samples == size_t(buffers) * kFrames;
                       }),
                       buffers);
    }

    static inline std::filesystem::path dir_;
    std::unique_ptr<plat::audio::DeviceAudioSink> sink_;
};

TEST_F(DeviceAudioSinkTest, WrittenSoundReachesTheDevice) {
    EXPECT_FALSE(sink_->Open({44100, 6, 16}));  // more channels than the sink plays
    ASSERT_TRUE(sink_->Open(plat::audio::AudioFormat{}));
    for (int b = 0; b < 10; ++b) WriteBuffer(b);
    EXPECT_EQ(sink_->BuffersQueued(), 10u);
    EXPECT_EQ(sink_->BuffersDropped(), 0u);

    const Heard heard = WaitToHear(10);
    EXPECT_EQ(heard.fault, "");
    EXPECT_EQ(heard.samples, 10u * kFrames);
}

// Buffers come at the rate they play, so a writer held up for longer than the
// device holds runs it dry; what is written after that must still play, whole
// and in order.
TEST_F(DeviceAudioSinkTest, SoundWrittenAfterTheDeviceRanDryStillPlays) {
    WriteBuffer(0);
    WriteBuffer(1);
    // Played out and stopped: the mixer wrote on past the second buffer's end.
    auto out = WaitForWave([](const std::vector<int16_t>& out) {
        const Heard h = Compare(out, 2);
        return !h.fault.empty() || (h.samples == 2u * kFrames && std::abs(out.back()) <= 1);
    });
    ASSERT_EQ(Compare(out, 2).samples, 2u * kFrames) << Compare(out, 2).fault;

    // One buffer alone waits for a second to start with; then the rest follow.
    for (int b = 2; b < 10; ++b) WriteBuffer(b);
    const Heard heard = WaitToHear(10);
    EXPECT_EQ(heard.fault, "");
    EXPECT_EQ(heard.samples, 10u * kFrames);
    EXPECT_EQ(sink_->BuffersDropped(), 0u);
}

}  // namespace
