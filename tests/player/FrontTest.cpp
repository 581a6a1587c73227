/*
 * Checks the player's front without a stream server: address rewriting, calls refused by state,
 * and the hand-over of images to the view. The view test replaces the main thread with a vector of
 * tasks that it runs by index. It can therefore swap the pending image or destroy the view between
 * posting an update and running it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/PlayerApi.h"
#include "player/VideoPlayer.h"
#include "player/VideoView.h"

TEST(VideoPlayerUrl, RewritesEveryRtmpSchemeAndRefusesWhatDoesNotFit) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"rtmp://h:1935/live/room7", "http://h:1935/live/room7.flv"},
        {"rtmpt://h/live/a", "httpt://h/live/a.flv"},
        {"rtmps://h/live/a", "https://h/live/a.flv"},
        {"rtmpe://h/live/a", "httpe://h/live/a.flv"},
        {"http://h/live/a", "http://h/live/a"},
        {"RTMP://h/live/a", "RTMP://h/live/a"},
        {"rtmp://h/" + std::string(498, 'x'), "http://h/" + std::string(498, 'x') + ".flv"},
        {"rtmp://h/" + std::string(499, 'x'), ""},
    };
    // The rows expect only the leading lower-case rtmp to change, so the s of rtmps carries over
    // into https. The length limit applies to the result: 9 + 498 + 4 = 511 characters pass, one
    // more is refused.
    for (const Case& c : cases) EXPECT_EQ(VideoPlayer::PlayerUrlFor(c.in), c.out) << c.in;
}

TEST(PlayerApi, RefusesNullHandlesAndPlayOutOfState) {
    PlayerOpenParam param{};
    EXPECT_EQ(PlayerOpen(nullptr, &param), PLAYER_ERR_ARG);
    EXPECT_EQ(PlayerPlay(nullptr), PLAYER_ERR_ARG);
    EXPECT_EQ(PlayerStop(nullptr), PLAYER_ERR_ARG);
    EXPECT_EQ(PlayerDestroy(nullptr), PLAYER_ERR_ARG);

    PlayerHandle handle = PlayerCreate();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PlayerGetState(handle), PLAYER_STATE_CREATED);
    EXPECT_EQ(PlayerOpen(handle, nullptr), PLAYER_ERR_ARG);
    EXPECT_EQ(PlayerPlay(handle), PLAYER_ERR_ARG);
    EXPECT_EQ(PlayerGetState(handle), PLAYER_STATE_CREATED);
    // Stop succeeds on a player that was never opened and still moves it to the stopped state,
    // where play stays refused.
    EXPECT_EQ(PlayerStop(handle), 0);
    EXPECT_EQ(PlayerGetState(handle), PLAYER_STATE_STOPPED);
    EXPECT_EQ(PlayerPlay(handle), PLAYER_ERR_ARG);
    EXPECT_EQ(PlayerDestroy(handle), 0);
}

TEST(PlayerApi, AnAddressWithoutAHostLeavesNoHandle) {
    VideoView view;
    VideoPlayer player(&view);
    player.playVideo("rtmp:///live/a");
    EXPECT_EQ(player.videoHanlde(), nullptr);
}

TEST(VideoViewHandOver, EachUpdateShowsTheImagePendingWhenItRuns) {
    auto view = std::make_shared<VideoView>();
    std::vector<std::function<void()>> mainQueue;
    view->setMainThreadPoster([&](std::function<void()> task) { mainQueue.push_back(task); });

    auto first = std::make_shared<VideoImage>();
    first->width = 1;
    auto second = std::make_shared<VideoImage>();
    second->width = 2;
    view->setImageForUpdate(first);
    view->updateView();
    view->setImageForUpdate(second);
    view->updateView();
    EXPECT_EQ(view->image(), nullptr);  // nothing shown until the main thread runs
    // Expires only if neither the view nor a queued task still holds the replaced image.
    std::weak_ptr<const VideoImage> firstGone = first;
    first.reset();
    mainQueue[0]();
    EXPECT_EQ(view->image(), second);
    EXPECT_TRUE(firstGone.expired());
    // No new image has been set since the first task ran, so this one must keep the shown image,
    // not clear it.
    mainQueue[1]();
    EXPECT_EQ(view->image(), second);

    // A view gone before its update runs is left alone.
    view->updateView();
    std::weak_ptr<VideoView> gone = view;
    view.reset();
    EXPECT_TRUE(gone.expired());
    mainQueue[2]();

    // So is one held without shared ownership (a member of a screen).
    auto plain = std::make_unique<VideoView>();
    plain->setMainThreadPoster([&](std::function<void()> task) { mainQueue.push_back(task); });
    plain->setImageForUpdate(second);
    plain->updateView();
    // Two tasks are queued so that index 3 runs while the view lives and index 4 after its
    // destruction.
    plain->updateView();
    mainQueue[3]();
    EXPECT_EQ(plain->image(), second);
    plain.reset();
    mainQueue[4]();  // the address sanitizer build would catch a use here
}
