/*
 * Exercises audio playback from the platform layer up: a source of numbered PCM packets feeds the
 * player's output through the source manager, and a recorder sink writes what would be heard to a
 * WAV file. Comparing bytes of that file with the packet numbers shows order, loss and silence.
 * Playback runs against the clock while a test waits on the played byte count, and the file is
 * read after Uninitialize. The time line and the position map are tested on their own, with
 * made-up times and byte counts.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioQueue.h"
#include "platform/audio/PlaybackTimeline.h"
#include "player/AudioPositionMap.h"
#include "player/CMediaPlatAudioOutput.h"
#include "player/CNetSourceMgr.h"
#include "player/PlatAudioOut.h"

namespace {

using Clock = std::chrono::steady_clock;

// The predicate is tried before the deadline is looked at, so a condition that already holds
// succeeds even with a timeout of 0. It runs on the calling thread about every 2 ms, while
// playback goes on.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Audio packets of 1024 16-bit stereo frames whose every byte is the
// packet's number; the format can be changed as the first audio tag would.
class PcmSource : public INetSource {
  public:
    // Packets still to be handed out. Each successful GetAudioData takes one; at zero it returns
    // an error, and the output is expected to play silence.
    std::atomic<int32_t> packets{0};
    // Gives each packet its fill byte. The first packet is filled with 1, which keeps sound
    // distinct from silence (0) for up to 255 packets; the 256th would wrap to 0.
    std::atomic<int32_t> served{0};
    std::mutex mutex;
    // Guarded by the mutex, because a test rewrites it after the source manager has started.
    AudioStreamInfo info{FOURCC_AAC, 0, 2, 16, 0, 44100, 0, 0};
    int32_t packetBytes = 4096;

    int32_t SetVideoInfo(const VideoStreamInfo*) override { return 0; }
    int32_t SetAudioInfo(const AudioStreamInfo*) override { return 0; }
    int32_t PushAudioData(const uint8_t*, int32_t, int32_t*, uint32_t) override { return 0; }
    int32_t PushVideoData(const uint8_t*, int32_t, uint32_t) override { return 0; }
    int32_t GetAudioInfo(AudioStreamInfo* out) override {
        std::lock_guard<std::mutex> lock(mutex);
        *out = info;
        return 0;
    }
    int32_t GetVideoInfo(VideoStreamInfo*) override { return PLAYER_ERR_ABSENT; }
    int32_t GetVideoFrame(int32_t, int32_t, VideoFrameInfo*, uint32_t*, uint32_t*) override {
        return PLAYER_ERR_STATE;
    }
    int32_t GetAudioData(uint8_t* out, int32_t capacity, int32_t* length, uint32_t* ts,
                         uint32_t* duration) override {
        if (packets <= 0) return PLAYER_ERR_STATE;
        --packets;
        // A packet larger than the caller's buffer is cut to its capacity and the rest is gone, so
        // the tests' byte counts rely on a buffer that takes the whole packet.
        int32_t n = packetBytes < capacity ? packetBytes : capacity;
        std::memset(out, static_cast<uint8_t>(++served), static_cast<size_t>(n));
        *length = n;
        *ts = 0;
        *duration = 23;
        return 0;
    }
    int32_t SetParam(int32_t, void*) override { return 0; }
    int32_t GetParam(int32_t id, void* out) override {
        *static_cast<int32_t*>(out) = id == PARAM_HAS_AUDIO ? 1 : 0;
        return 0;
    }
    int32_t NeedBuffering(int32_t*) override { return 0; }
    int32_t Flush() override { return 0; }
    int32_t IsBuffering(int32_t*) override { return 0; }
};

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Reads a little-endian WAV header field: the bytes 44 AC 00 00 (hex) give 0x44 + 0xAC * 256 = 68
// + 44032 = 44100.
uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24u;
}

// Redirects sound to a WAV file for the lifetime of the object. The factory captures this, so the
// object must outlive any output that may still ask for a sink. The process id in the path keeps
// test processes running at the same time apart.
class WavCapture {
  public:
    WavCapture()
        : path_(std::string(SHOWROOM_BUILD_DIR) + "/player-audio-test-" +
                std::to_string(::getpid()) + ".wav") {
        previous_ = plat::audio::SetAudioSinkFactory(
            [this] { return std::make_unique<plat::audio::WavRecorderSink>(path_); });
    }
    ~WavCapture() {
        // The old factory goes back first, so no new sink can be given the path that is about to
        // be deleted.
        plat::audio::SetAudioSinkFactory(previous_);
        std::remove(path_.c_str());
    }
    std::vector<uint8_t> Read() const { return ReadFile(path_); }

  private:
    std::string path_;
    plat::audio::AudioSinkFactory previous_;
};

}  // namespace

TEST(PlatAudioLayer, RatesAndSampleSizes) {
    struct Case {
        // A small code and the plain rate it stands for both map to that rate, and an unsupported
        // value maps to 0.
        int32_t in, rate;
    } cases[] = {{1, 8000},      {8000, 8000},   {16, 22050},  {22050, 22050},
                 {128, 36000},   {36000, 36000}, {256, 44100}, {512, 48000},
                 {48000, 48000}, {96000, 0},     {44000, 0},   {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(PlatAudioRateFromCode(c.in), c.rate) << c.in;
    PlatAudioFormat caps{};
    EXPECT_EQ(PlatAudioDefaultCaps(&caps), 0);
    EXPECT_EQ(caps.sampleRate, 895);

    auto pull = [](uint8_t*, uint32_t* length, int32_t, void*) -> int32_t {
        *length = 0;
        return 0;
    };
    PlatAudioFormat bad{1, 2, 24, 0, 44100};
    EXPECT_EQ(PlatAudioOutCreate(&bad, 4096, pull, nullptr), nullptr);
    // Sample size is back to 16 bits here, so the rate alone can cause the refusal; the format
    // before it had a good rate and a bad sample size.
    PlatAudioFormat badRate{1, 2, 16, 0, 96000};
    EXPECT_EQ(PlatAudioOutCreate(&badRate, 4096, pull, nullptr), nullptr);
    EXPECT_EQ(PlatAudioOutCreate(nullptr, 4096, pull, nullptr), nullptr);
    EXPECT_EQ(PlatAudioOutDestroy(nullptr), 0);
}

TEST(PlatAudioLayer, PlaysAtTheFormatsRateAndKeepsEveryBufferInTheRotation) {
    std::atomic<int> fills{0};
    auto pull = [](uint8_t*, uint32_t* length, int32_t, void* context) -> int32_t {
        // An empty pull must still send its buffer round again. If such buffers dropped out, the
        // played count would stall and the wait below would time out.
        ++*static_cast<std::atomic<int>*>(context);
        *length = 0;  // nothing to play: silence goes out instead
        return 0;
    };
    PlatAudioFormat format{1, 2, 16, 0, 8000};  // 32000 bytes per second
    // A buffer of 3200 bytes lasts 0.1 s at this format. The counter passed as context has to live
    // until the output is destroyed.
    PlatAudioOut* out = PlatAudioOutCreate(&format, 3200, pull, &fills);
    ASSERT_NE(out, nullptr);
    auto start = Clock::now();
    ASSERT_EQ(PlatAudioOutStart(out), 0);
    ASSERT_TRUE(WaitFor([&] { return PlatAudioOutBytesPlayed(out) >= 16000; }));
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // 16000 bytes are half a second; the fifth buffer starts after 0.4 s.
    EXPECT_GE(elapsed.count(), 380);
    EXPECT_GE(fills.load(), 5);

    float volume = 0;
    EXPECT_EQ(PlatAudioOutSetVolume(out, 50), 0);
    EXPECT_EQ(PlatAudioOutGetVolume(out, &volume), 0);
    EXPECT_FLOAT_EQ(volume, 50);
    // A value above 100 is refused with code 2.
    EXPECT_EQ(PlatAudioOutSetVolume(out, 101), 2);
    EXPECT_EQ(PlatAudioOutStop(out), 0);
    EXPECT_EQ(PlatAudioOutDestroy(out), 0);
}

TEST(AudioOutput, PlaysPulledPcmThenSilenceIntoTheRecorder) {
    WavCapture wav;
    PcmSource source;
    CNetSourceMgr mgr(&source);
    ASSERT_EQ(mgr.Start(), 0);
    CMediaPlatAudioOutput output;
    AudioStreamInfo info{FOURCC_AAC, 0, 2, 16, 0, 44100, 0, 0};
    ASSERT_EQ(output.Initialize(&info, &mgr, nullptr), 0);
    EXPECT_EQ(output.BufferSize(), 4096u);
    EXPECT_EQ(output.Stop(), 0);  // never started

    // Set before Start, so the first buffer already finds sound; packets arriving later would
    // leave silence at the head of the file and shift the comparison below.
    source.packets = 5;
    ASSERT_EQ(output.Start(), 0);
    EXPECT_EQ(output.Start(), 0);
    // Eight buffers are five of sound and three of silence, enough to show that playback outlasts
    // the source.
    ASSERT_TRUE(WaitFor([&] { return PlatAudioOutBytesPlayed(output.Layer()) >= 8 * 4096; }));
    EXPECT_EQ(output.Stop(), 0);
    EXPECT_EQ(output.Uninitialize(), 0);
    EXPECT_EQ(output.Uninitialize(), PLAYER_ERR_STATE);

    std::vector<uint8_t> file = wav.Read();
    ASSERT_GE(file.size(), 44u + 8 * 4096);
    EXPECT_EQ(Le32(&file[24]), 44100u);
    // In a WAV file with a 44-byte header, offset 24 holds the sample rate and offset 40 the size
    // of the sound data, which must account for the rest of the file.
    EXPECT_EQ(Le32(&file[40]), file.size() - 44);
    // Five packets in order, then silence.
    for (int packet = 0; packet < 8; ++packet) {
        uint8_t want = packet < 5 ? static_cast<uint8_t>(packet + 1) : 0;
        // Every 512th byte is looked at, eight in each buffer, so a buffer put together from two
        // packets would be noticed.
        for (int i = 0; i < 4096; i += 512)
            ASSERT_EQ(file[44 + static_cast<size_t>(packet) * 4096 + static_cast<size_t>(i)], want)
                << "buffer " << packet;
    }
}

TEST(AudioOutput, RemadeForTheStreamsRealFormatAndPausesCleanly) {
    WavCapture wav;
    PcmSource source;
    CNetSourceMgr mgr(&source);
    ASSERT_EQ(mgr.Start(), 0);  // PCM buffer sized for the default format
    CMediaPlatAudioOutput output;
    AudioStreamInfo info{FOURCC_AAC, 0, 2, 16, 0, 44100, 0, 0};
    ASSERT_EQ(output.Initialize(&info, &mgr, nullptr), 0);

    // The first audio tag said 22050 Hz mono.
    {
        std::lock_guard<std::mutex> lock(source.mutex);
        source.info.sampleRate = 22050;
        source.info.channels = 1;
    }
    source.packets = 3;
    // Start takes up the source's current format in place of the one given to Initialize. At 1024
    // mono frames of 2 bytes the buffer shrinks from 4096 to 2048 bytes.
    ASSERT_EQ(output.Start(), 0);
    EXPECT_EQ(output.InputFormat().sampleRate, 22050);
    EXPECT_EQ(output.BufferSize(), 2048u);
    // Each 4096-byte pull now fills two buffers; nothing is lost.
    ASSERT_TRUE(WaitFor([&] { return PlatAudioOutBytesPlayed(output.Layer()) >= 7 * 2048; }));
    EXPECT_EQ(output.Pause(), 0);
    EXPECT_EQ(output.State(), CMediaPlatAudioOutput::Paused);
    EXPECT_EQ(output.Start(), 0);
    EXPECT_EQ(output.Uninitialize(), 0);

    std::vector<uint8_t> file = wav.Read();
    ASSERT_GE(file.size(), 44u + 7 * 2048);
    EXPECT_EQ(Le32(&file[24]), 22050u);
    for (int buffer = 0; buffer < 7; ++buffer) {
        // Three packets fill six buffers: buffers 0 and 1 hold 1, buffers 2 and 3 hold 2, buffers
        // 4 and 5 hold 3, and the seventh is silence.
        uint8_t want = buffer < 6 ? static_cast<uint8_t>(buffer / 2 + 1) : 0;
        EXPECT_EQ(file[44 + static_cast<size_t>(buffer) * 2048 + 100], want) << buffer;
    }
}

TEST(AudioOutput, UnsupportedRateIsRefused) {
    PcmSource source;
    CNetSourceMgr mgr(&source);
    CMediaPlatAudioOutput output;
    AudioStreamInfo info{FOURCC_AAC, 0, 2, 16, 0, 96000, 0, 0};
    EXPECT_EQ(output.Initialize(&info, &mgr, nullptr), AUDIO_ERR_NO_OUTPUT);
    // A refused Initialize leaves the output unable to start, and Start gives the same code again.
    EXPECT_EQ(output.Start(), AUDIO_ERR_NO_OUTPUT);
    EXPECT_EQ(output.Initialize(nullptr, &mgr, nullptr), PLAYER_ERR_NULL);
}

TEST(PlaybackTimeline, LatenessBelowABufferNeverStretchesTheTimeLine) {
    // 4096 bytes of 16-bit stereo at 44100 Hz: 23220 us a buffer.
    plat::audio::PlaybackTimeline timeline(44100 * 4);
    const int64_t buffer = 23220;
    int64_t end = timeline.Begin(1000000, 4096);
    EXPECT_EQ(end, 1000000 + buffer);
    // A minute of buffers, each woken up to 20 ms late.
    for (int i = 1; i < 2584; ++i) {
        // The multiplier scatters the delays (7919, 15838, 3757 us and so on), all under 20000 and
        // so shorter than a buffer. A line that began anew at each wake would add them up and end
        // many seconds late.
        int64_t wake = end + (i * 7919) % 20000;
        end = timeline.Begin(wake, 4096);
    }
    // 2584 buffers are 60.0 s of sound: the line ends there, not later.
    EXPECT_NEAR(static_cast<double>(end - 1000000), 2584 * 4096 * 1e6 / (44100 * 4), 1000.0);
    EXPECT_EQ(timeline.Restarts(), 0u);
    // Half a buffer before the end, 2583 buffers are done and 11610 us of the last one have
    // sounded, which is 2048 bytes.
    EXPECT_EQ(timeline.HeardBytes(end - buffer / 2), 2583u * 4096 + 2048);

    // A real stall starts the line again from the moment play resumes.
    int64_t resumed = end + 3 * buffer;
    // Three buffers late is more than the line absorbs, so the gap stays in it and the restart is
    // counted.
    EXPECT_EQ(timeline.Begin(resumed, 4096), resumed + buffer);
    EXPECT_EQ(timeline.Restarts(), 1u);
    // Halted mid-buffer: the buffer under way counts as heard, no more.
    timeline.Halt();
    EXPECT_EQ(timeline.HeardBytes(resumed + 1), 2585u * 4096);
    EXPECT_EQ(timeline.HeardBytes(resumed + 10 * buffer), 2585u * 4096);
}

TEST(AudioPositionMap, TheSampleHeardCarriesItsStreamTime) {
    // At 176400 bytes a second, 1764 bytes are 10 ms and 4096 bytes are 23.2 ms, which is why the
    // second stamp below is 10023.
    AudioPositionMap map(44100 * 4);
    uint32_t ms = 0;
    map.AppendSilence(4096);
    EXPECT_FALSE(map.Position(100, &ms));  // no sound yet
    map.AppendSound(4096, 10000);
    map.AppendSound(2048, 10023);  // the start of a pull that did not fit
    map.AppendSound(2048, 10034);
    map.AppendSilence(4096);  // the queue ran dry
    map.AppendSound(4096, 12000);
    // The silence from byte 12288 to 16384 holds the time where the sound before it ended: 10034
    // plus 2048 bytes, or 11.6 ms, gives 10045. Sound resumes at byte 16384 with its own stamp, so
    // 1764 bytes further on reads 12010.
    struct Case {
        uint64_t heard;
        uint32_t ms;
    } cases[] = {{4096, 10000},  {4096 + 1764, 10010}, {8192, 10023},  {10240, 10034},
                 {12287, 10045}, {13000, 10045},       {16383, 10045}, {16384 + 1764, 12010}};
    for (const Case& c : cases) {
        ASSERT_TRUE(map.Position(c.heard, &ms)) << c.heard;
        EXPECT_EQ(ms, c.ms) << c.heard;
    }
    EXPECT_EQ(map.Written(), 20480u);
}
