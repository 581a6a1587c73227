// Sound and pictures together: the real source and player thread, fed by a
// scripted publisher and played by an audio output whose sample heard moves
// at exactly its rate on a virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeDecoders.h"
#include "player/AudioPositionMap.h"
#include "player/CNetSourceMgr.h"
#include "player/CPlayer.h"
#include "player/TimestampRebaser.h"

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t VirtualNow() {
    return g_now.load();
}

constexpr uint32_t kBytesPerSecond = 44100 * 4;
constexpr uint32_t kBufferBytes = 4096;  // one AAC frame of 16-bit stereo

// Pulls through the stream manager as the platform output does, keeping
// three buffers written ahead of the sample heard.
class VirtualOutput : public CMediaAudioOutput {
  public:
    int32_t Initialize(const AudioStreamInfo*, CNetSourceMgr* mgr, CMediaClock*) override {
        m_mgr = mgr;
        m_map.Reset(kBytesPerSecond);
        return 0;
    }
    int32_t Uninitialize() override { return 0; }
    int32_t Start() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_playing) return 0;
        m_playing = true;
        m_startMs = g_now;
        Pump();
        return 0;
    }
    int32_t Pause() override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_playing) return 0;
        m_heardBefore = Heard();
        m_playing = false;
        ++pauses;
        return 0;
    }
    int32_t Stop() override { return Pause(); }
    int32_t SetVolume(float) override { return 0; }
    int32_t GetVolume(float*) override { return 0; }
    int32_t GetPosition(uint32_t* ms) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_map.Position(Heard(), ms) ? 0 : PLAYER_ERR_STATE;
    }
    // Test thread, after each step of the clock.
    void Pump() {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        while (m_playing && m_map.Written() < Heard() + 3 * kBufferBytes) {
            uint8_t* pcm = nullptr;
            int32_t n = 0;
            uint32_t ts = 0;
            if (m_mgr->PullAudio(&pcm, &n, &ts) == 0 && n > 0) {
                m_map.AppendSound(static_cast<uint32_t>(n), ts);
            } else {
                m_map.AppendSilence(kBufferBytes);
                ++silentBuffers;
            }
        }
    }
    std::atomic<int> pauses{0};
    std::atomic<int> silentBuffers{0};

  private:
    uint64_t Heard() const {
        if (!m_playing) return m_heardBefore;
        return m_heardBefore + static_cast<uint64_t>(g_now - m_startMs) * kBytesPerSecond / 1000;
    }

    std::recursive_mutex m_mutex;
    CNetSourceMgr* m_mgr = nullptr;
    AudioPositionMap m_map;
    bool m_playing = false;
    uint32_t m_startMs = 0;
    uint64_t m_heardBefore = 0;
};

struct Shown {
    uint32_t timestamp;  // the picture's time
    uint32_t clock;      // the sound's time when it was shown
    uint32_t wall;       // virtual wall time
};

class SyncPlayer : public CPlayer {
  public:
    SyncPlayer() : CPlayer(&VirtualNow) {}
    VirtualOutput* output = nullptr;
    std::mutex mutex;
    std::vector<Shown> shown;

  protected:
    CMediaAudioOutput* MakeAudioOutput() override { return output = new VirtualOutput; }
    void PictureShown(uint32_t timestamp, uint32_t clock) override {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back({timestamp, clock, g_now});
    }
};

const uint8_t kIdr[] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
const uint8_t kInter[] = {0, 0, 0, 1, 0x41, 0x9a, 0x02, 0x03};
const uint8_t kAac[] = {0x21, 0x10, 0x04, 0x60};

class PlayerSync : public ::testing::Test {
  protected:
    void SetUp() override {
        g_now = 1000;
        SetDefaultFormats(source);
        ASSERT_EQ(player.Open(&source), 0);
        ASSERT_NE(player.output, nullptr);
    }
    void TearDown() override { player.Stop(); }

    // A publisher at `fps` whose clock reads `raw` at this moment; sends
    // what falls due in each step, sound every 1024 samples.
    void Publish(uint32_t ms, int fps, uint32_t raw) {
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            while (m_nextAudio <= t + kStepMs) {
                int32_t used = 0;
                source.PushAudioData(kAac, sizeof(kAac), &used, raw + m_nextAudio);
                m_audioSent += 1024.0 * 1000 / 44100;
                m_nextAudio = static_cast<uint32_t>(m_audioSent);
            }
            while (m_nextVideo <= t + kStepMs) {
                bool key = m_pictures % fps == 0;
                source.PushVideoData(key ? kIdr : kInter, 8, raw + m_nextVideo);
                ++m_pictures;
                m_videoSent += 1000.0 / fps;
                m_nextVideo = static_cast<uint32_t>(m_videoSent);
            }
            Step();
        }
        // The publisher's own clock restarts for the next call.
        m_nextAudio -= ms;
        m_nextVideo -= ms;
        m_audioSent -= ms;
        m_videoSent -= ms;
    }
    // Time passes with nothing sent.
    void Silence(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 50) Step(50);
    }
    void Step(uint32_t ms = kStepMs) {
        g_now += ms;
        if (player.output) player.output->Pump();
        // Two whole turns of the player thread, then every picture now due.
        uint32_t loops = player.Loops();
        ASSERT_TRUE(Wait([&] { return player.Loops() >= loops + 2; }));
        ASSERT_TRUE(Wait([&] { return !PictureDue(); }));
    }
    bool PictureDue() {
        if (player.CurrentState() != CPlayer::Playing || !player.output) return false;
        uint32_t next = 0, now = 0;
        if (source.GetParam(PARAM_NEXT_VIDEO_TIME, &next) != 0) return false;
        if (player.output->GetPosition(&now) != 0) return false;
        return static_cast<int32_t>(next - now) <= 0;
    }
    static bool Wait(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    std::vector<Shown> ShownSince(uint32_t wall) {
        std::lock_guard<std::mutex> lock(player.mutex);
        std::vector<Shown> out;
        for (const Shown& s : player.shown)
            if (s.wall >= wall) out.push_back(s);
        return out;
    }
    // Every picture shown at its time: not before it, and before the next.
    void ExpectOnTime(const std::vector<Shown>& shown, uint32_t frameMs) {
        for (const Shown& s : shown) {
            auto late = static_cast<int32_t>(s.clock - s.timestamp);
            EXPECT_GE(late, 0) << "picture " << s.timestamp;
            EXPECT_LT(late, static_cast<int32_t>(frameMs)) << "picture " << s.timestamp;
        }
    }

    static constexpr uint32_t kStepMs = 10;
    DecoderLog log;
    TestNetSource source{&log};
    SyncPlayer player;
    uint32_t m_nextAudio = 0, m_nextVideo = 0;
    double m_audioSent = 0, m_videoSent = 0;
    int m_pictures = 0;
};

}  // namespace

TEST_F(PlayerSync, JoiningAnHourIntoAShowShowsPicturesAtOnce) {
    // The server hands on the publisher's times: a keyframe at 60 s is
    // queued before play.
    Publish(100, 25, 60000);
    uint32_t play = g_now;
    ASSERT_EQ(player.Play(), 0);
    Publish(1000, 25, 60100);
    std::vector<Shown> shown = ShownSince(0);
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown[0].wall - play, 1000u);
    EXPECT_EQ(shown[0].timestamp, TimestampRebaser::Origin);
    ExpectOnTime(shown, 40);
    EXPECT_EQ(player.DroppedPictures(), 0u);
    EXPECT_GE(shown.size(), 24u);
}

class PlayerSyncRate : public PlayerSync, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerSyncRate, EveryPictureShownOnTime) {
    int fps = GetParam();
    ASSERT_EQ(player.Play(), 0);
    Publish(1500, fps, 3000);
    std::vector<Shown> shown = ShownSince(0);
    ExpectOnTime(shown, 1000 / static_cast<uint32_t>(fps));
    EXPECT_EQ(player.DroppedPictures(), 0u);
    // Play starts after about a seventh of a second; from then on every
    // picture comes in turn.
    EXPECT_GE(shown.size(), static_cast<size_t>(fps) * 5 / 4);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i].timestamp - shown[i - 1].timestamp, 1000u / fps + 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, PlayerSyncRate, ::testing::Values(25, 30, 60));

TEST_F(PlayerSync, AFiveSecondGapThenSoundAtTheOutputsRateRecoversInSync) {
    ASSERT_EQ(player.Play(), 0);
    Publish(1000, 25, 0);
    ASSERT_EQ(player.CurrentState(), CPlayer::Playing);
    Silence(5000);
    // The output paused instead of playing silence and pulling on.
    EXPECT_EQ(player.CurrentState(), CPlayer::Buffering);
    EXPECT_GE(player.output->pauses, 1);
    uint32_t back = g_now;
    Publish(2500, 25, 6000);
    EXPECT_EQ(player.CurrentState(), CPlayer::Playing);
    std::vector<Shown> shown = ShownSince(back);
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown[0].wall - back, 2000u);
    ExpectOnTime(shown, 40);
    // And it stays in sync: the last second shows all its pictures.
    EXPECT_GE(ShownSince(g_now - 1000).size(), 24u);
}

TEST_F(PlayerSync, APublisherRestartingAtZeroCarriesOn) {
    ASSERT_EQ(player.Play(), 0);
    Publish(1000, 30, 40000);
    uint32_t restart = g_now;
    Publish(1500, 30, 0);
    EXPECT_EQ(source.Discontinuities(), 1u);
    EXPECT_EQ(player.CurrentState(), CPlayer::Playing);
    std::vector<Shown> shown = ShownSince(restart);
    EXPECT_GE(shown.size(), 44u);
    ExpectOnTime(shown, 34);
    EXPECT_EQ(player.DroppedPictures(), 0u);
}

namespace {

// A stream of pictures alone: the clock runs at wall-clock speed.
class VideoOnlySync : public PlayerSync {
  protected:
    void SetUp() override {
        g_now = 1000;
        VideoStreamInfo video{FOURCC_H264, 0, 320, 240, {0, 0, 0}};
        source.SetVideoInfo(&video);
        ASSERT_EQ(player.Open(&source), 0);
        ASSERT_EQ(player.output, nullptr);
    }
    // Pictures only, at `fps`, the publisher's clock reading `raw` now.
    void PublishPictures(uint32_t ms, int fps, uint32_t raw) {
        double sent = 0;
        for (uint32_t t = 0; t < ms; t += kStepMs) {
            while (static_cast<uint32_t>(sent) <= t + kStepMs) {
                bool key = m_pictures % fps == 0;
                source.PushVideoData(key ? kIdr : kInter, 8, raw + static_cast<uint32_t>(sent));
                ++m_pictures;
                sent += 1000.0 / fps;
            }
            Step();
        }
    }
};

}  // namespace

TEST_F(VideoOnlySync, PicturesAfterAGapInTheStreamPlayAtOnce) {
    ASSERT_EQ(player.Play(), 0);
    PublishPictures(1000, 25, 0);
    ASSERT_GE(ShownSince(0).size(), 20u);
    // The publisher sends nothing for two seconds; the queue runs dry.
    for (int i = 0; i < 200; ++i) Step();
    uint32_t back = g_now;
    PublishPictures(1000, 25, 3000);
    std::vector<Shown> shown = ShownSince(back);
    ASSERT_FALSE(shown.empty());
    // The first new picture comes as soon as it is there, not once the
    // paused clock has caught up with the gap.
    EXPECT_LE(shown[0].wall - back, 100u);
    EXPECT_GE(shown.size(), 20u);
}
