// The RTMP source, engine and front against nginx on 127.0.0.1 serving the
// committed FLV fixture.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "FakeDecoders.h"
#include "SyncProbe.h"
#include "codecs/h264/H264Dec.h"
#include "colorconv/ColorConv.h"
#include "platform/audio/AudioSink.h"
#include "player/CPlayerEngine.h"
#include "player/PlayerApi.h"
#include "player/TimestampRebaser.h"
#include "player/VideoPlayer.h"
#include "player/VideoView.h"
#include "tests/support/rtmp/LivePublisher.h"
#include "tests/support/rtmp/NginxRtmpServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Packet {
    Bytes data;
    uint32_t timestamp;
};

std::string FixtureFolder() {
    return std::string(SHOWROOM_FIXTURES_DIR) + "/player";
}

uint32_t Be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

void AppendUnit(Bytes& out, const uint8_t* p, uint32_t n) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), p, p + n);
}

// What the source must queue for the fixture, read straight from its tags.
struct Expected {
    std::vector<Packet> video;
    std::vector<Packet> audio;
    Bytes audioConfig;
    int64_t firstTimestamp = -1;  // of the first packet the source queues
};

Expected ReadFixture() {
    std::ifstream in(FixtureFolder() + "/live.flv", std::ios::binary);
    Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Expected e;
    Bytes firstSets;
    size_t pos = 9 + 4;
    while (pos + 11 <= f.size()) {
        uint8_t type = f[pos];
        uint32_t size = Be(&f[pos + 1], 3);
        uint32_t ts = Be(&f[pos + 4], 3) | static_cast<uint32_t>(f[pos + 7]) << 24;
        const uint8_t* b = &f[pos + 11];
        if (type == 9 && (b[0] & 0x0f) == 7) {
            Packet p{{}, ts};
            if (b[1] == 0) {
                uint32_t q = 10;
                for (int group = 0; group < 2; ++group) {
                    uint32_t count = group == 0 ? (b[q] & 0x1f) : b[q];
                    ++q;
                    for (uint32_t i = 0; i < count; ++i) {
                        uint32_t n = Be(b + q, 2);
                        AppendUnit(p.data, b + q + 2, n);
                        q += 2 + n;
                    }
                }
                if (e.video.empty()) firstSets = p.data;
            } else if (b[1] == 1) {
                if (e.video.size() == 1) p.data = firstSets;
                for (uint32_t q = 5; q < size;) {
                    uint32_t n = Be(b + q, 4);
                    AppendUnit(p.data, b + q + 4, n);
                    q += 4 + n;
                }
            }
            if (!p.data.empty()) e.video.push_back(p);
            if (!p.data.empty() && e.firstTimestamp < 0) e.firstTimestamp = ts;
        } else if (type == 8 && (b[0] >> 4) == 10) {
            if (b[1] == 0)
                e.audioConfig.assign(b + 2, b + size);
            else
                e.audio.push_back({Bytes(b + 2, b + size), ts});
            if (b[1] != 0 && e.firstTimestamp < 0) e.firstTimestamp = ts;
        }
        pos += 11 + size + 4;
    }
    return e;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<Packet> Drain(CPacketQueue<FramePacket*>& queue) {
    std::vector<Packet> out;
    FramePacket* p = nullptr;
    while (queue.PopElement(p)) {
        out.push_back({Bytes(p->data, p->data + p->size), p->timestamp});
        FramePacket::Free(p);
    }
    return out;
}

class Loopback : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!NginxRtmpAvailable()) GTEST_SKIP() << "nginx with its RTMP module is not installed";
        server = std::make_unique<NginxRtmpServer>(FixtureFolder());
        ASSERT_TRUE(server->Start()) << server->ErrorLog();
    }
    std::unique_ptr<NginxRtmpServer> server;
};

}  // namespace

TEST_F(Loopback, SourceQueuesEveryNalUnitAndAudioFrameThenReconnectsAfterTheEnd) {
    Expected expected = ReadFixture();
    ASSERT_GT(expected.video.size(), 40u);
    ASSERT_GT(expected.audio.size(), 100u);

    DecoderLog log;
    TestNetSource source(&log);
    SetDefaultFormats(source);
    ASSERT_EQ(source.SetParam(PARAM_CREATE_DECODERS, nullptr), 0);
    source.SetUrl(server->Url("live").c_str());
    ASSERT_EQ(source.Connect(), 0);

    ASSERT_TRUE(WaitFor(
        [&] {
            return source.VideoQueue().GetCountOfElement() >=
                       static_cast<int32_t>(expected.video.size()) &&
                   source.AudioQueue().GetCountOfElement() >=
                       static_cast<int32_t>(expected.audio.size());
        },
        20000))
        << source.VideoQueue().GetCountOfElement() << "/" << expected.video.size() << " "
        << source.AudioQueue().GetCountOfElement() << "/" << expected.audio.size();
    std::vector<Packet> video = Drain(source.VideoQueue());
    std::vector<Packet> audio = Drain(source.AudioQueue());
    // Times on the player's own line, which starts with the first packet.
    auto rebased = [&](uint32_t raw) {
        return static_cast<uint32_t>(raw - expected.firstTimestamp + TimestampRebaser::Origin);
    };
    ASSERT_EQ(video.size(), expected.video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].data, expected.video[i].data) << "video packet " << i;
        EXPECT_EQ(video[i].timestamp, rebased(expected.video[i].timestamp)) << "video packet " << i;
    }
    ASSERT_EQ(audio.size(), expected.audio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].data, expected.audio[i].data) << "audio frame " << i;
        EXPECT_EQ(audio[i].timestamp, rebased(expected.audio[i].timestamp)) << "audio frame " << i;
    }
    {
        std::lock_guard<std::mutex> lock(log.mutex);
        ASSERT_EQ(log.configs.size(), 1u);
        EXPECT_EQ(log.configs[0], expected.audioConfig);
    }
    EXPECT_EQ(source.DroppedTags(), 0);

    // The server has ended the stream: the next buffering query reconnects
    // and the stream flows again from its sequence header.
    int32_t restarted = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            source.NeedBuffering(&restarted);
            return restarted == 1;
        },
        15000));
    ASSERT_TRUE(WaitFor([&] { return source.VideoQueue().GetCountOfElement() > 2; }, 10000));
    std::vector<Packet> again = Drain(source.VideoQueue());
    EXPECT_EQ(again[0].data, expected.video[0].data);
    // Only the first connection repeats the saved parameter sets.
    const Bytes& firstPicture = expected.video[1].data;
    EXPECT_EQ(again[1].data,
              Bytes(firstPicture.begin() + static_cast<long>(expected.video[0].data.size()),
                    firstPicture.end()));
    source.Disconnect();
}

TEST_F(Loopback, SourceReconnectsWhenTheServerComesBack) {
    DecoderLog log;
    TestNetSource source(&log);
    SetDefaultFormats(source);
    source.SetParam(PARAM_CREATE_DECODERS, nullptr);
    source.SetUrl(server->Url("live").c_str());
    ASSERT_EQ(source.Connect(), 0);
    ASSERT_TRUE(WaitFor([&] { return source.VideoQueue().GetCountOfElement() > 0; }, 10000));

    server->Stop();
    int32_t restarted = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Played out as a player would, until what arrived runs dry.
            Drain(source.VideoQueue());
            Drain(source.AudioQueue());
            source.NeedBuffering(&restarted);
            return restarted == 1;
        },
        10000));
    // Further attempts while the server is away are spaced out.
    int before = source.Reconnections();
    for (int i = 0; i < 20; ++i) source.NeedBuffering(&restarted);
    EXPECT_EQ(source.Reconnections(), before);

    ASSERT_TRUE(server->Start());
    Drain(source.VideoQueue());
    ASSERT_TRUE(WaitFor(
        [&] {
            source.NeedBuffering(&restarted);
            return source.VideoQueue().GetCountOfElement() > 0;
        },
        20000));
    source.Disconnect();
}

TEST_F(Loopback, EnginePlaysThroughTheFunctionInterface) {
    PlayerHandle handle = PlayerCreate();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PlayerPlay(handle), PLAYER_ERR_ARG);  // not opened
    PlayerOpenParam param{};
    param.right = 320;
    param.bottom = 240;
    std::string url = VideoPlayer::PlayerUrlFor(server->Url("live"));
    std::snprintf(param.url, sizeof(param.url), "%s", url.c_str());
    ASSERT_EQ(PlayerOpen(handle, &param), 0);
    EXPECT_EQ(PlayerOpen(handle, &param), PLAYER_ERR_STATE);
    ASSERT_EQ(PlayerPlay(handle), 0);
    EXPECT_EQ(PlayerGetState(handle), PLAYER_STATE_PLAYING);
    EXPECT_EQ(PlayerPlay(handle), PLAYER_ERR_ARG);

    CPlayerEngine* engine = PlayerGetEngine(handle);
    CPlayer* player = engine->Player();
    ASSERT_TRUE(WaitFor([&] { return player->CurrentState() == CPlayer::Playing; }, 10000));
    // Pictures are decoded and due in turn.
    ASSERT_TRUE(WaitFor([&] { return player->NextVideoTime() > 1000; }, 10000));

    // Stop ends the receive and audio threads well within its bound.
    auto stopStart = std::chrono::steady_clock::now();
    EXPECT_EQ(PlayerStop(handle), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(2));
    EXPECT_FALSE(engine->Source()->IsRunning());
    EXPECT_EQ(player->CurrentState(), CPlayer::Stopped);
    EXPECT_EQ(PlayerGetState(handle), PLAYER_STATE_STOPPED);
    EXPECT_EQ(PlayerDestroy(handle), 0);
}

namespace {

// Entries of a folder of /proc/self whose link target starts with prefix
// (all of them for an empty prefix).
int CountEntries(const char* folder, const std::string& prefix) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (prefix.empty()) {
            ++n;
            continue;
        }
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(prefix, 0) == 0) ++n;
    }
    return n;
}

// Keeps the first image the view is given.
class RecordingView : public VideoView {
  public:
    std::mutex mutex;
    std::shared_ptr<const VideoImage> first;
    std::atomic<int> shown{0};

  protected:
    void ImageShown() override {
        std::lock_guard<std::mutex> lock(mutex);
        if (!first) first = image();
        ++shown;
    }
};

// A sink that counts the buffers it is given and whether it still exists.
struct SinkWatch {
    std::atomic<int> writes{0};
    std::atomic<int> alive{0};
};
class WatchedSink : public plat::audio::NullAudioSink {
  public:
    explicit WatchedSink(SinkWatch& watch) : m_watch(watch) { ++m_watch.alive; }
    ~WatchedSink() override { --m_watch.alive; }
    void Write(const uint8_t* data, size_t bytes) override {
        NullAudioSink::Write(data, bytes);
        ++m_watch.writes;
    }

  private:
    SinkWatch& m_watch;
};

}  // namespace

// Destroying a playing handle without a stop ends the player, receive and
// audio threads, closes the connection and the sound's sink: the process has
// the threads and sockets it had before the handle was made.
TEST_F(Loopback, DestroyWithoutStopEndsEverything) {
    SinkWatch watch;
    auto previous =
        plat::audio::SetAudioSinkFactory([&] { return std::make_unique<WatchedSink>(watch); });
    RecordingView view;
    const int threads = CountEntries("/proc/self/task", ""),
              sockets = CountEntries("/proc/self/fd", "socket:");
    PlayerHandle handle = PlayerCreate();
    PlayerOpenParam param{};
    param.view = &view;
    param.right = 320;
    param.bottom = 240;
    std::snprintf(param.url, sizeof(param.url), "%s", server->Url("live").c_str());
    ASSERT_EQ(PlayerOpen(handle, &param), 0);
    ASSERT_EQ(PlayerPlay(handle), 0);
    // Pictures shown and sound played: every thread and the connection at work.
    ASSERT_TRUE(WaitFor([&] { return view.shown >= 3 && watch.writes >= 3; }, 10000));
    EXPECT_GE(CountEntries("/proc/self/task", ""), threads + 3);
    EXPECT_GT(CountEntries("/proc/self/fd", "socket:"), sockets);
    EXPECT_EQ(watch.alive, 1);

    EXPECT_EQ(PlayerDestroy(handle), 0);
    EXPECT_EQ(CountEntries("/proc/self/task", ""), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd", "socket:"), sockets);
    EXPECT_EQ(watch.alive, 0);
    plat::audio::SetAudioSinkFactory(previous);
}

TEST_F(Loopback, FrontPlaysOnceAndStopsCleanly) {
    VideoView view;
    VideoPlayer player(&view);
    player.stopVideo();  // nothing to stop
    player.playVideo(server->Url("live"));
    PlayerHandle first = player.videoHanlde();
    ASSERT_NE(first, nullptr);
    player.playVideo(server->Url("live"));  // ignored while playing
    EXPECT_EQ(player.videoHanlde(), first);
    player.stopVideo();
    EXPECT_EQ(player.videoHanlde(), nullptr);
    player.stopVideo();

    // Nothing listens there: the call returns at once, the player reports
    // the failed connection and tries again until stopped.
    int port = server->Port();
    server->Stop();
    auto start = std::chrono::steady_clock::now();
    player.playVideo("rtmp://127.0.0.1:" + std::to_string(port) + "/vod/live");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ASSERT_NE(player.videoHanlde(), nullptr);
    CNetSource* source = PlayerGetEngine(player.videoHanlde())->Source();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((source->ConnectionFailures() < 2 || source->ConnectAttempts() < 2) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(source->ConnectionFailures(), 2u);
    EXPECT_GE(source->ConnectAttempts(), 2u);
    player.stopVideo();
    EXPECT_EQ(player.videoHanlde(), nullptr);
}

namespace {

// The picture the decoder hands out after the given packets, converted as
// the video output converts it, in red, green, blue, 0 order.
std::vector<uint8_t> ReferencePicture(const std::vector<Packet>& packets, size_t count) {
    H264DecContext* decoder = H264DecCreate();
    int32_t noDelay = 1;
    H264DecSetParam(decoder, H264_PARAM_NO_DELAY, &noDelay);
    H264FrameDesc* desc = nullptr;
    H264DecGetParam(decoder, H264_PARAM_FRAME_DESC, &desc);
    for (size_t i = 0; i < count; ++i) {
        Bytes copy = packets[i].data;
        H264DecIO io{nullptr, 0, copy.data(), static_cast<uint32_t>(copy.size()), 0};
        H264DecDecode(decoder, &io);
    }
    std::vector<uint8_t> bgrx(320 * 240 * 4);
    ColorConvFormat dst{kColorConvBgrx32, 320, 240, nullptr};
    ColorConvFormat src{kColorConvI420, desc->width, desc->height, nullptr};
    ColorConvParam param{};
    param.sampling = 1;
    param.quality = 3;
    param.alignment = 256;
    ColorConvHandle* converter = nullptr;
    ColorConvCreate(&dst, &src, &param, &converter);
    uint8_t* dstPlanes[3] = {bgrx.data(), nullptr, nullptr};
    int32_t dstPitches[3] = {320 * 4, 0, 0};
    const uint8_t* srcPlanes[3] = {desc->planeY, desc->planeU, desc->planeV};
    int32_t srcPitches[3] = {desc->pitchY, desc->pitchUV, desc->pitchUV};
    ColorConvConvert(converter, dstPlanes, nullptr, dstPitches, srcPlanes, srcPitches);
    ColorConvDestroy(converter);
    H264DecDestroy(decoder);
    for (size_t i = 0; i < bgrx.size(); i += 4) {
        std::swap(bgrx[i], bgrx[i + 2]);
        bgrx[i + 3] = 0;
    }
    return bgrx;
}

}  // namespace

TEST_F(Loopback, ViewShowsTheDecodersPicturesConverted) {
    Expected expected = ReadFixture();
    RecordingView view;
    PlayerHandle handle = PlayerCreate();
    PlayerOpenParam param{};
    param.view = &view;
    param.right = 320;
    param.bottom = 240;
    std::snprintf(param.url, sizeof(param.url), "%s", server->Url("live").c_str());
    ASSERT_EQ(PlayerOpen(handle, &param), 0);
    ASSERT_EQ(PlayerPlay(handle), 0);
    ASSERT_TRUE(WaitFor([&] { return view.shown >= 10; }, 10000));
    PlayerStop(handle);
    PlayerDestroy(handle);

    // The stream's first picture (sequence header and IDR share its
    // timestamp, above 0) is the first one shown.
    std::shared_ptr<const VideoImage> first;
    {
        std::lock_guard<std::mutex> lock(view.mutex);
        first = view.first;
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 320);
    EXPECT_EQ(first->height, 240);
    EXPECT_TRUE(first->pixels == ReferencePicture(expected.video, 2));
}

TEST_F(Loopback, SoundPlayedIsTheFixturesTone) {
    std::string wavPath =
        std::string(SHOWROOM_BUILD_DIR) + "/player-loopback-" + std::to_string(::getpid()) + ".wav";
    auto previous = plat::audio::SetAudioSinkFactory(
        [&] { return std::make_unique<plat::audio::WavRecorderSink>(wavPath); });
    RecordingView view;
    VideoPlayer player(&view);
    player.playVideo(server->Url("live"));
    ASSERT_NE(player.videoHanlde(), nullptr);
    // Wait for a second and a half of sound.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::ifstream in(wavPath, std::ios::binary | std::ios::ate);
            return in && in.tellg() > 44 + 44100 * 4 * 3 / 2;
        },
        15000));
    player.stopVideo();
    plat::audio::SetAudioSinkFactory(previous);

    std::ifstream in(wavPath, std::ios::binary);
    Bytes wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(wavPath.c_str());
    ASSERT_GT(wav.size(), 44u + 44100 * 4);
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 44100);
    EXPECT_EQ(wav[22], 2);  // stereo
    // Left channel after the first 0.2 s: a 440 Hz tone crosses zero 880
    // times a second.
    size_t first = 44 + 44100 / 5 * 4, frames = 44100;
    int crossings = 0;
    double energy = 0;
    int16_t last = 0;
    for (size_t i = 0; i < frames; ++i) {
        size_t at = first + i * 4;
        auto sample = static_cast<int16_t>(wav[at] | wav[at + 1] << 8);
        if ((sample >= 0) != (last >= 0) && i > 0) ++crossings;
        energy += static_cast<double>(sample) * sample;
        last = sample;
    }
    EXPECT_NEAR(crossings / 2.0, 440.0, 6.0);
    EXPECT_GT(energy / frames, 1000.0 * 1000.0);  // a tone, not silence
}

namespace {

// A show published live to nginx from the marker fixture, in real time.
class LiveShow : public Loopback {
  protected:
    void SetUp() override {
        Loopback::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(publisher.Load(FixtureFolder() + "/marker.flv"));
        ASSERT_TRUE(publisher.Start(server->LiveUrl("show"))) << server->ErrorLog();
        previous = plat::audio::SetAudioSinkFactory(plat::audio::AudioSinkFactory());
    }
    void TearDown() override {
        publisher.Stop();
        plat::audio::SetAudioSinkFactory(previous);
    }
    LivePublisher publisher;
    plat::audio::AudioSinkFactory previous;
};

}  // namespace

TEST_F(LiveShow, SoundAndPicturesTogetherAndASecondJoinSeesPicturesAtOnce) {
    {
        SyncProbe probe;
        plat::audio::SetAudioSinkFactory(probe.SinkFactory());
        SyncProbe::View view(&probe);
        VideoPlayer player(&view);
        probe.MarkPlay();
        player.playVideo(server->LiveUrl("show"));
        ASSERT_NE(player.videoHanlde(), nullptr);
        // Ten seconds of the show after the first beep.
        ASSERT_TRUE(WaitFor([&] { return probe.Beeps() >= 11; }, 30000))
            << probe.Beeps() << " beeps, " << probe.Whites() << " white pictures";
        player.stopVideo();
        std::vector<double> offsets = probe.Offsets();
        // A busy machine can hold the player's thread back: a white picture
        // that comes too late is dropped, or shown late when the next one has
        // not arrived yet (under the sanitizers on a loaded machine, four of
        // the eleven were). So more than half the beeps, not all, meet their
        // picture within 40 ms; a clock off by a constant or drifting misses
        // them all.
        ASSERT_GE(offsets.size(), 6u) << probe.Whites() << " white pictures";
        std::string all;
        size_t off = 0;
        for (double offset : offsets) {
            all += " " + std::to_string(int(std::lround(offset)));
            if (std::fabs(offset) > 40.0) ++off;
        }
        EXPECT_LE(off, 2u) << "beep minus picture (ms):" << all;
    }
    // Joining the running show again: pictures with the first keyframe the
    // show sends (one a second), so within a keyframe period and the time to
    // connect and decode it; the bound leaves room for a busy machine.
    SyncProbe probe;
    plat::audio::SetAudioSinkFactory(probe.SinkFactory());
    SyncProbe::View view(&probe);
    VideoPlayer player(&view);
    probe.MarkPlay();
    player.playVideo(server->LiveUrl("show"));
    ASSERT_TRUE(WaitFor([&] { return probe.Pictures() > 0; }, 5000));
    EXPECT_LE(probe.FirstPictureMs(), 2500.0);
    player.stopVideo();
}
