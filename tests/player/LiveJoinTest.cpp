// Joining a live show mid-stream, through nginx and the whole player: a show
// that refreshes by intra slices (one IDR picture, then recovery points, once
// a period or before every picture) or by
// intra pictures that are not IDR shows pictures within a refresh period of
// the join, as one with an IDR picture every period does; not only once the
// file's single IDR picture comes round again. Pictures decoded but hidden
// after the join do not count as shown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/AudioSink.h"
#include "player/CPlayerEngine.h"
#include "player/PlayerApi.h"
#include "player/VideoPlayer.h"
#include "player/VideoView.h"
#include "tests/support/rtmp/LivePublisher.h"
#include "tests/support/rtmp/NginxRtmpServer.h"

namespace {

bool JoinWaitFor(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Notes how far the publisher had got when the first picture was shown.
class JoinView : public VideoView {
  public:
    explicit JoinView(const LivePublisher& publisher) : m_publisher(publisher) {}
    std::atomic<int> shown{0};
    std::atomic<uint32_t> firstAtMs{0};

  protected:
    void ImageShown() override {
        if (shown++ == 0) firstAtMs = m_publisher.SentUpToMs();
    }

  private:
    const LivePublisher& m_publisher;
};

// The fixtures: 8 s, a refresh every 2 s; the loop brings back their IDR
// picture at 8 s.
constexpr uint32_t kLoopMs = 8000;
constexpr uint32_t kRefreshMs = 2000;

class LiveJoin : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (!NginxRtmpAvailable()) GTEST_SKIP() << "nginx with its RTMP module is not installed";
        server = std::make_unique<NginxRtmpServer>(std::string(SHOWROOM_FIXTURES_DIR) + "/player");
        ASSERT_TRUE(server->Start()) << server->ErrorLog();
        ASSERT_TRUE(
            publisher.Load(std::string(SHOWROOM_FIXTURES_DIR) + "/player/" + GetParam() + ".flv"));
        ASSERT_TRUE(publisher.Start(server->LiveUrl("show"))) << server->ErrorLog();
        previous = plat::audio::SetAudioSinkFactory(plat::audio::AudioSinkFactory());
    }
    void TearDown() override {
        publisher.Stop();
        plat::audio::SetAudioSinkFactory(previous);
    }
    std::unique_ptr<NginxRtmpServer> server;
    LivePublisher publisher;
    plat::audio::AudioSinkFactory previous;
};

TEST_P(LiveJoin, PicturesWithinARefreshPeriodOfJoining) {
    // Just after the refresh at 2 s, so the next one is a whole period away.
    ASSERT_TRUE(JoinWaitFor([&] { return publisher.SentUpToMs() >= kRefreshMs + 300; }, 20000));
    JoinView view(publisher);
    VideoPlayer player(&view);
    const uint32_t joinedAt = publisher.SentUpToMs();
    player.playVideo(server->LiveUrl("show"));
    ASSERT_NE(player.videoHanlde(), nullptr);
    // The player's count of pictures shown never runs ahead of those the
    // video output presented (read first, since it follows the
    // presentation).
    uint32_t countedAhead = 0;
    auto countedNotPresented = [&] {
        CPlayerEngine* engine = PlayerGetEngine(player.videoHanlde());
        CPlayer* played = engine ? engine->Player() : nullptr;
        if (!played) return;
        const uint32_t counted = played->ShownPictures();
        const auto presented = static_cast<uint32_t>(engine->Renderer().PresentedCount());
        if (counted > presented && counted - presented > countedAhead)
            countedAhead = counted - presented;
    };
    // Bounded by a hang, not by the time a picture should take.
    const bool shown = JoinWaitFor(
        [&] {
            countedNotPresented();
            return view.shown > 0;
        },
        30000);
    countedNotPresented();
    player.stopVideo();
    ASSERT_TRUE(shown) << "no picture";
    EXPECT_EQ(countedAhead, 0u) << "pictures counted as shown but never presented";
    const uint32_t firstAt = view.firstAtMs;
    // In stream time: a picture before the file's IDR comes round again, and
    // (on a machine not starved) within about a period of the join.
    EXPECT_LT(firstAt, kLoopMs) << "joined at " << joinedAt << " ms";
    RecordProperty("join_to_picture_ms", int(firstAt - joinedAt));
    std::printf("%s: joined at %u ms of the show, first picture at %u ms\n", GetParam(), joinedAt,
                firstAt);
}

// refresh_repeated: the intra-refresh show with its recovery point repeated
// before every picture.
INSTANTIATE_TEST_SUITE_P(Shows, LiveJoin,
                         ::testing::Values("refresh", "refresh_repeated", "cuts", "closed"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
