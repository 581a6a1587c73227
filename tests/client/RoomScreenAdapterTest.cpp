// The room behind the root screen's seam answers for the room it shows.

#include <gtest/gtest.h>

#include "app/ShellSeams.h"
#include "client/ClientInstall.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/partners/MessageComposer.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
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

// Whether the room's message panel rose over a keyboard that comes up; the
// keyboard goes down again after, and the panel is back where it rests.
bool RisesOverKeyboard(room::RUXOVideoChatViewController* room) {
    const ui::Rect rest = room->viewMsgPanel->frame();
    auto& center = plat::NotificationCenter::Default();
    center.Post(ui::kKeyboardWillShowNotification, nullptr, ui::Rect{0, 396, 1024, 352});
    const bool rose = room->viewMsgPanel->frame().origin.y < rest.origin.y;
    center.Post(ui::kKeyboardWillHideNotification);
    EXPECT_EQ(room->viewMsgPanel->frame(), rest);
    return rose;
}

// The room is the adapter's child: it hears that it appears and disappears
// from the adapter, and follows the keyboard only while it shows.
TEST(RoomScreenAdapter, TheRoomHearsTheAdaptersAppearanceEvents) {
    auto adapter = MakeAdapter();
    ASSERT_TRUE(adapter);
    adapter->view();
    auto* room = adapter->room();
    ASSERT_TRUE(room);
    auto risesOverKeyboard = [room] { return RisesOverKeyboard(room); };
    EXPECT_FALSE(risesOverKeyboard());
    adapter->beginAppearanceTransition(true, true);
    adapter->endAppearanceTransition();
    EXPECT_TRUE(risesOverKeyboard());
    adapter->beginAppearanceTransition(false, true);
    EXPECT_FALSE(risesOverKeyboard());
    adapter->endAppearanceTransition();
    EXPECT_FALSE(risesOverKeyboard());
}

// Covered by a full-screen screen it presented (the share panel's text
// message composer), the room leaves the keyboard alone, which belongs to
// that screen now, and follows it again once it shows again. Its view is out
// of the window meanwhile, back in its place after, and it stays in its room.
TEST(RoomScreenAdapter, TheRoomCoveredByAFullScreenScreenLeavesTheKeyboardAlone) {
    auto adapter = MakeAdapter();
    ASSERT_TRUE(adapter);
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto home = std::make_shared<ui::ViewController>();
    window->setRootViewController(home);
    // The room hears that it appears as its view comes in.
    home->view()->addSubview(adapter->viewPtr());
    auto* room = adapter->room();
    ASSERT_TRUE(room);
    EXPECT_EQ(room->appearance(), ui::ViewController::Appearance::Appeared);
    EXPECT_TRUE(RisesOverKeyboard(room));

    auto composer = std::make_shared<partners::MessageComposeViewController>();
    ASSERT_TRUE(room->presentViewController(composer, false));
    EXPECT_FALSE(RisesOverKeyboard(room));
    EXPECT_EQ(adapter->view()->window(), nullptr);
    EXPECT_EQ(room->roomID, 88);
    room->dismissViewControllerAnimated(false);
    EXPECT_EQ(adapter->view()->superview(), home->view());
    EXPECT_TRUE(RisesOverKeyboard(room));
    adapter->view()->removeFromSuperview();
    EXPECT_FALSE(RisesOverKeyboard(room));
}

}  // namespace
