// The demo service's live stream: a room plays it on and on, without the
// stream ending and the player reconnecting every few seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "player/CPlayerEngine.h"
#include "player/PlayerApi.h"
#include "player/VideoPlayer.h"
#include "player/VideoView.h"
#include "tests/support/rtmp/NginxRtmpServer.h"
#include "tools/demo-service/DemoStack.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

TEST(DemoStream, PlaysTwentySecondsWithoutReconnecting) {
    if (!NginxRtmpAvailable()) GTEST_SKIP() << "nginx with its RTMP module is not installed";
    demo::DemoStack stack(SHOWROOM_FIXTURES_DIR);
    std::string error;
    ASSERT_TRUE(stack.Start(error, 0)) << error;
    VideoView view;
    VideoPlayer player(&view);
    player.playVideo(stack.StreamUrl());
    ASSERT_NE(player.videoHanlde(), nullptr);
    CPlayerEngine* engine = PlayerGetEngine(player.videoHanlde());
    CPlayer* playing = engine->Player();
    ASSERT_TRUE(WaitUntil([&] { return playing->ShownPictures() > 0; }, 20000));
    const uint32_t first = playing->NextVideoTime();
    // Twenty seconds of the stream's own time, however slowly the machine
    // plays it.
    ASSERT_TRUE(WaitUntil([&] { return playing->NextVideoTime() - first >= 20000; }, 90000))
        << "stream time " << playing->NextVideoTime() - first << " ms";
    EXPECT_EQ(engine->Source()->Reconnections(), 0);
    player.stopVideo();
}
