#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/DeviceAudioSink.h"

namespace {

// Largest sample magnitude in the 16-bit data of a WAVE file the device wrote.
int PeakOfWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    int peak = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

// The device here is OpenAL's file writer: what reaches the device lands in
// a WAVE file, so the sink's output can be read back.
TEST(DeviceAudioSinkTest, WrittenSoundReachesTheDevice) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("showroom-sink-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "out.wav").string(), conf = (dir / "alsoft.conf").string();
    std::ofstream(conf) << "[general]\nsample-type = int16\nfrequency = 44100\n"
                        << "[wave]\nfile = " << wav << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    auto sink = plat::audio::DeviceAudioSink::Create();
    ASSERT_NE(sink, nullptr);
    plat::audio::AudioFormat stereo16;
    EXPECT_FALSE(sink->Open({44100, 6, 16}));  // more channels than the sink plays
    ASSERT_TRUE(sink->Open(stereo16));

    // Ten buffers of a 441 Hz tone at half scale, 50 ms each.
    const int frames = 2205;
    std::vector<int16_t> tone(frames * 2);
    for (int i = 0; i < frames; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            static_cast<int16_t>(16384 * std::sin(2 * M_PI * 441 * i / 44100.0));
    for (int b = 0; b < 10; ++b)
        sink->Write(reinterpret_cast<const uint8_t*>(tone.data()), tone.size() * 2);
    EXPECT_EQ(sink->BuffersQueued(), 10u);
    EXPECT_EQ(sink->BuffersDropped(), 0u);

    // The device mixes in real time: poll the file until the tone shows up.
    int peak = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peak < 16000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        peak = PeakOfWave(wav);
    }
    sink->Close();
    sink.reset();
    EXPECT_GE(peak, 16000);
    EXPECT_LE(peak, 16500);
    std::filesystem::remove_all(dir);
}

}  // namespace
