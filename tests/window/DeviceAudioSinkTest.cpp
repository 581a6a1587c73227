#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/DeviceAudioSink.h"

namespace {

// What the device wrote: the first channel of its 16-bit WAVE file.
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
    for (size_t i = start + 8; i + 1 < bytes.size(); i += 2 * channels)
        out.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

// Sign changes per second over the part of the signal that is not silence.
double CrossingsPerSecond(const std::vector<int16_t>& s, int rate) {
    size_t first = s.size(), last = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 2000) first = std::min(first, i), last = i;
    if (first >= last) return 0;
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings * double(rate) / double(last - first);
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

    // The device mixes in real time: poll the file until the whole tone is in.
    std::vector<int16_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto loud = [&] {
        return std::count_if(out.begin(), out.end(), [](int16_t v) { return std::abs(v) > 2000; });
    };
    while (loud() < 10 * frames * 8 / 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        out = FirstChannelOfWave(wav);
    }
    sink->Close();
    sink.reset();
    // Half a second of the 441 Hz tone: 882 sign changes per second.
    EXPECT_GE(loud(), 10 * frames * 8 / 10);
    EXPECT_NEAR(CrossingsPerSecond(out, 44100), 882, 10);
    std::filesystem::remove_all(dir);
}

}  // namespace
