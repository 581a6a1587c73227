// The room behind the root screen's seam answers for the room it shows.

#include <gtest/gtest.h>

#include "app/ShellSeams.h"
#include "client/ClientInstall.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextInput.h"
#include "service/UserInfo.h"

namespace {

// The room screen the client puts behind the root screen's seam, for room 88.
std::shared_ptr<RoomScreenAdapter> MakeAdapter() {
    plat::RunLoop::Main().BindToCurrentThread();
    client::InstallClient();
    auto adapter = std::dynamic_pointer_cast<RoomScreenAdapter>(VideoChatScreen::factory()());
    if (adapter) adapter->roomID = 88;
    return adapter;
}

TEST(RoomScreenAdapter, ThePerformersNameIsTheOneTheRoomShows) {
    auto adapter = MakeAdapter();
    ASSERT_TRUE(adapter);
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

// The room is the adapter's child: it hears that it appears and disappears
// from the adapter, and follows the keyboard only while it shows.
TEST(RoomScreenAdapter, TheRoomHearsTheAdaptersAppearanceEvents) {
    auto adapter = MakeAdapter();
    ASSERT_TRUE(adapter);
    adapter->view();
    auto* room = adapter->room();
    ASSERT_TRUE(room);
    const ui::Rect rest = room->viewMsgPanel->frame();
    auto& center = plat::NotificationCenter::Default();
    // Whether the message panel rose over a keyboard that comes up; the
    // keyboard goes down again after.
    auto risesOverKeyboard = [&] {
        center.Post(ui::kKeyboardWillShowNotification, nullptr, ui::Rect{0, 396, 1024, 352});
        const bool rose = room->viewMsgPanel->frame().origin.y < rest.origin.y;
        center.Post(ui::kKeyboardWillHideNotification);
        EXPECT_EQ(room->viewMsgPanel->frame(), rest);
        return rose;
    };
    EXPECT_FALSE(risesOverKeyboard());
    adapter->beginAppearanceTransition(true, true);
    adapter->endAppearanceTransition();
    EXPECT_TRUE(risesOverKeyboard());
    adapter->beginAppearanceTransition(false, true);
    EXPECT_FALSE(risesOverKeyboard());
    adapter->endAppearanceTransition();
    EXPECT_FALSE(risesOverKeyboard());
}

}  // namespace
