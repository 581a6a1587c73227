// The player thread's state machine and media clock against a scripted
// source and a virtual wall clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "player/CMediaClock.h"
#include "player/CPlayer.h"
#include "player/CVideoRenderer.h"

namespace {

std::atomic<uint32_t> g_wallMs{0};
uint32_t VirtualWall() {
    return g_wallMs.load();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A picture the scripted decoder hands out, or decodes but hides (as it
// does after a join at a recovery point or an intra picture).
struct ScriptedPicture {
    uint32_t timestamp, duration;
    bool hidden = false;
};

class ScriptedSource : public INetSource {
  public:
    std::atomic<int32_t> audioPackets{0};
    std::atomic<int32_t> restartNext{0};
    std::atomic<int32_t> needBufferingCalls{0};
    std::atomic<int32_t> videoFrames{0};
    std::mutex mutex;
    std::deque<ScriptedPicture> pictures;
    H264FrameDesc desc{};
    uint8_t samples[320 * 240 * 3 / 2] = {};

    int32_t SetVideoInfo(const VideoStreamInfo*) override { return 0; }
    int32_t SetAudioInfo(const AudioStreamInfo*) override { return 0; }
    int32_t PushAudioData(const uint8_t*, int32_t, int32_t*, uint32_t) override { return 0; }
    int32_t PushVideoData(const uint8_t*, int32_t, uint32_t) override { return 0; }
    int32_t GetAudioInfo(AudioStreamInfo* info) override {
        *info = AudioStreamInfo{FOURCC_AAC, 0, 2, 16, 0, 44100, 0, 0};
        return 0;
    }
    int32_t GetVideoInfo(VideoStreamInfo* info) override {
        *info = VideoStreamInfo{FOURCC_H264, 0, 320, 240, {0, 0, 0}};
        return 0;
    }
    int32_t GetVideoFrame(int32_t, int32_t, VideoFrameInfo*, uint32_t* ts,
                          uint32_t* duration) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (pictures.empty()) return PLAYER_ERR_STATE;
        *ts = pictures.front().timestamp;
        *duration = pictures.front().duration;
        desc = H264FrameDesc{};
        desc.kindCode = 2;
        if (pictures.front().hidden) {
            desc.emptyCode = 2;
        } else {
            desc.width = 320;
            desc.height = 240;
            desc.pitchY = 320;
            desc.pitchUV = 160;
            desc.frameBytes = sizeof(samples);
            desc.planeY = samples;
            desc.planeU = samples + 320 * 240;
            desc.planeV = samples + 320 * 240 * 5 / 4;
        }
        pictures.pop_front();
        ++videoFrames;
        return 0;
    }
    int32_t GetAudioData(uint8_t*, int32_t, int32_t*, uint32_t*, uint32_t*) override {
        return PLAYER_ERR_STATE;
    }
    int32_t SetParam(int32_t, void*) override { return 0; }
    int32_t GetParam(int32_t id, void* out) override {
        if (id == PARAM_NEXT_VIDEO_TIME) {
            std::lock_guard<std::mutex> lock(mutex);
            if (pictures.empty()) return PLAYER_ERR_STATE;
            *static_cast<uint32_t*>(out) = pictures.front().timestamp;
            return 0;
        }
        if (id == PARAM_HAS_AUDIO || id == PARAM_HAS_VIDEO) *static_cast<int32_t*>(out) = 1;
        if (id == PARAM_FRAME_DESC) *static_cast<H264FrameDesc**>(out) = &desc;
        return 0;
    }
    int32_t NeedBuffering(int32_t* restarted) override {
        *restarted = restartNext.exchange(0);
        ++needBufferingCalls;
        return audioPackets < 4;
    }
    int32_t Flush() override { return 0; }
    int32_t IsBuffering(int32_t* restarted) override {
        *restarted = 0;
        return audioPackets < 16;
    }
};

// The player with an output that plays nothing: the scripted source has no
// sound to give.
class QuietOutput : public CMediaAudioOutput {
  public:
    int32_t Initialize(const AudioStreamInfo*, CNetSourceMgr*, CMediaClock*) override { return 0; }
    int32_t Uninitialize() override { return 0; }
    int32_t Start() override { return 0; }
    int32_t Pause() override { return 0; }
    int32_t Stop() override { return 0; }
    int32_t SetVolume(float) override { return 0; }
    int32_t GetVolume(float*) override { return 0; }
};

class TestPlayer : public CPlayer {
  public:
    using CPlayer::CPlayer;
    std::atomic<uint32_t> shownHooks{0};

  protected:
    CMediaAudioOutput* MakeAudioOutput() override { return new QuietOutput; }
    void PictureShown(uint32_t, uint32_t) override { ++shownHooks; }
};

}  // namespace

TEST(MediaClock, PausesResumesAndMoves) {
    g_wallMs = 1000;
    CMediaClock clock(&VirtualWall);
    EXPECT_EQ(clock.Now(), 0u);  // not running
    clock.Start(0, false);
    g_wallMs = 1250;
    EXPECT_EQ(clock.Now(), 250u);
    clock.Pause();
    g_wallMs = 5000;
    EXPECT_EQ(clock.Now(), 250u);
    clock.Resume();
    g_wallMs = 5100;
    EXPECT_EQ(clock.Now(), 350u);
    clock.Set(2000);
    g_wallMs = 5110;
    EXPECT_EQ(clock.Now(), 2010u);
    g_wallMs = 4000;  // wall time going back never runs the clock backwards
    EXPECT_EQ(clock.Now(), 2010u);
    clock.Reset();
    EXPECT_EQ(clock.Now(), 0u);
    EXPECT_FALSE(clock.IsRunning());
}

TEST(PlayerState, BuffersPlaysPacesPicturesAndStops) {
    g_wallMs = 0;
    ScriptedSource source;
    source.pictures = {{1000, 60}, {1060, 60}, {1120, 60}, {1180, 60}};
    CVideoRenderer renderer;
    renderer.Setup(nullptr, 320, 240, 1);
    TestPlayer player(&VirtualWall);
    ASSERT_EQ(player.Open(&source), 0);
    EXPECT_EQ(player.CurrentState(), CPlayer::Opened);
    player.SetParam(PARAM_VIDEO_OUTPUT, &renderer);

    // Too little audio: Play returns at once in the buffering state.
    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.CurrentState(), CPlayer::Buffering);
    EXPECT_EQ(player.RequestedState(), CPlayer::Buffering);

    // The 16th audio packet starts play. With no sound being heard the
    // clock starts at the first picture, which is due at once.
    source.audioPackets = 16;
    ASSERT_TRUE(WaitFor([&] { return player.CurrentState() == CPlayer::Playing; }));
    ASSERT_TRUE(WaitFor([&] { return player.ShownPictures() == 1; }));

    // The next picture is decoded ahead but shown at its own time, not
    // before.
    g_wallMs = 59;
    int calls = source.needBufferingCalls;
    ASSERT_TRUE(WaitFor([&] { return source.needBufferingCalls > calls + 3; }));
    EXPECT_EQ(source.videoFrames, 2);
    EXPECT_EQ(player.NextVideoTime(), 1060u);
    EXPECT_EQ(player.ShownPictures(), 1u);
    g_wallMs = 60;
    ASSERT_TRUE(WaitFor([&] { return player.ShownPictures() == 2; }));

    // Running low on audio: buffering, with the clock frozen.
    source.audioPackets = 3;
    ASSERT_TRUE(WaitFor([&] { return player.CurrentState() == CPlayer::Buffering; }));
    uint32_t frozen = player.Clock().Now();
    g_wallMs = 9000;
    EXPECT_EQ(player.Clock().Now(), frozen);

    // Back to play: the clock resumes from where it stood.
    source.audioPackets = 16;
    ASSERT_TRUE(WaitFor([&] { return player.CurrentState() == CPlayer::Playing; }));
    EXPECT_GE(player.Clock().Now(), frozen);
    EXPECT_GE(player.Clock().Now(), player.NextVideoTime() - 60);

    // A reconnection while playing: the source keeps one time line, so the
    // clock only waits.
    source.audioPackets = 0;
    source.restartNext = 1;
    ASSERT_TRUE(WaitFor([&] { return player.CurrentState() == CPlayer::Buffering; }));
    // Paused where it stood, not started again from zero: wall time passing
    // while the stream comes back moves no picture.
    EXPECT_TRUE(player.Clock().IsRunning());
    const uint32_t waiting = player.Clock().Now();
    EXPECT_GE(waiting, frozen);
    g_wallMs += 5000;
    EXPECT_EQ(player.Clock().Now(), waiting);

    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(player.CurrentState(), CPlayer::Stopped);
    EXPECT_EQ(player.Stop(), 0);  // already stopped
}

TEST(PlayerState, ASourceLossIsBufferingUntilTheFirstNewPicture) {
    g_wallMs = 0;
    ScriptedSource source;
    source.pictures = {{1000, 60}};
    CVideoRenderer renderer;
    renderer.Setup(nullptr, 320, 240, 1);
    TestPlayer player(&VirtualWall);
    ASSERT_EQ(player.Open(&source), 0);
    player.SetParam(PARAM_VIDEO_OUTPUT, &renderer);
    source.audioPackets = 16;
    ASSERT_EQ(player.Play(), 0);
    ASSERT_TRUE(WaitFor([&] { return player.ShownPictures() == 1; }));
    EXPECT_EQ(player.CurrentState(), CPlayer::Playing);

    // The connection is lost and the source reconnects.
    source.audioPackets = 0;
    source.restartNext = 1;
    ASSERT_TRUE(WaitFor([&] { return player.CurrentState() == CPlayer::Buffering; }));
    // Sound comes back first: still no new picture, still buffering.
    source.audioPackets = 16;
    ASSERT_TRUE(WaitFor([&] { return player.RequestedState() == CPlayer::Playing; }));
    uint32_t loops = player.Loops();
    ASSERT_TRUE(WaitFor([&] { return player.Loops() > loops + 10; }));
    EXPECT_EQ(player.CurrentState(), CPlayer::Buffering);
    // A picture the decoder hides (the new connection joined at a recovery
    // point, say) leaves the pane as it was: nothing new is shown.
    {
        std::lock_guard<std::mutex> lock(source.mutex);
        source.pictures.push_back({1060, 60, true});
    }
    g_wallMs = 100;
    ASSERT_TRUE(WaitFor([&] { return source.videoFrames == 2; }));
    loops = player.Loops();
    ASSERT_TRUE(WaitFor([&] { return player.Loops() > loops + 10; }));
    EXPECT_EQ(player.CurrentState(), CPlayer::Buffering);
    EXPECT_EQ(player.ShownPictures(), 1u);
    EXPECT_EQ(player.DroppedPictures(), 0u);
    // The first picture of the new connection ends it.
    {
        std::lock_guard<std::mutex> lock(source.mutex);
        source.pictures.push_back({1120, 60});
    }
    g_wallMs = 200;
    ASSERT_TRUE(WaitFor([&] { return player.CurrentState() == CPlayer::Playing; }));
    EXPECT_EQ(player.ShownPictures(), 2u);
    EXPECT_EQ(player.shownHooks, 2u);

    // A plain shortage of sound, with no reconnection, plays on as soon as
    // the source has enough.
    source.audioPackets = 0;
    ASSERT_TRUE(WaitFor([&] { return player.CurrentState() == CPlayer::Buffering; }));
    source.audioPackets = 16;
    ASSERT_TRUE(WaitFor([&] { return player.CurrentState() == CPlayer::Playing; }));
    EXPECT_EQ(player.ShownPictures(), 2u);
    EXPECT_EQ(player.Stop(), 0);
}

TEST(PlayerState, PlayAndStopOutOfOrder) {
    ScriptedSource source;
    CPlayer notOpened;
    EXPECT_EQ(notOpened.Stop(), PLAYER_ERR_PLAY_STATE);

    source.audioPackets = 16;
    TestPlayer player(&VirtualWall);
    ASSERT_EQ(player.Open(&source), 0);
    ASSERT_EQ(player.Play(), 0);  // enough audio: waits for the thread
    EXPECT_EQ(player.CurrentState(), CPlayer::Playing);
    EXPECT_EQ(player.Play(), 0);
    EXPECT_EQ(player.Stop(), 0);
    // Play may follow a stop on the same player.
    ASSERT_EQ(player.Play(), 0);
    EXPECT_EQ(player.CurrentState(), CPlayer::Playing);
}
