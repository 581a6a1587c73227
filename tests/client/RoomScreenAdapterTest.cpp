// The room behind the root screen's seam answers for the room it shows.

#include <gtest/gtest.h>

#include "app/ShellSeams.h"
#include "client/ClientInstall.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/RunLoop.h"
#include "service/UserInfo.h"

namespace {

TEST(RoomScreenAdapter, ThePerformersNameIsTheOneTheRoomShows) {
    plat::RunLoop::Main().BindToCurrentThread();
    client::InstallClient();
    auto screen = VideoChatScreen::factory()();
    auto* adapter = dynamic_cast<RoomScreenAdapter*>(screen.get());
    ASSERT_TRUE(adapter);
    adapter->roomID = 88;
    adapter->nickName = "From the hall";
    adapter->view();
    EXPECT_EQ(adapter->performerNickName(), "From the hall");
    // The owner message renames the performer: the change-room question
    // must name the one now shown.
    room::RoomOwnerInfo owner;
    owner.roomOwnerInfo = std::make_shared<service::AudienceInfo>();
    owner.roomOwnerInfo->userId = 88;
    owner.roomOwnerInfo->nickname = "Lan";
    adapter->room()->onReceiveRoomOwnerInfoMsg(owner);
    EXPECT_EQ(adapter->performerNickName(), "Lan");
}

}  // namespace
