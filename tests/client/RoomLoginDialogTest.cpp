// The login and registration dialogs a guest opens from a room belong to the
// room: a failed connection's retry alert cancelled under one keeps the room,
// and leaving the room or changing to another closes it.
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXORegistrationViewController.h"
#include "room/ChatWebViewManager.h"
#include "tests/client/OpenRoomClient.h"

namespace {

class RoomLoginDialog : public openroom::OpenRoomClient {
  protected:
    // The ways a guest in the room reaches a login or registration dialog.
    struct Way {
        const char* name;
        std::function<void(room::RUXOVideoChatViewController*)> open;
        bool registration;
    };
    static std::vector<Way> Ways() {
        return {
            {"the prompt's button",
             [](room::RUXOVideoChatViewController* room) {
                 room->onAddMoneyBtnClicked(nullptr);  // a guest is asked to log in first
                 ui::Button* button = PromptButton(room->view());
                 ASSERT_TRUE(button);
                 button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
             },
             false},
            {"the chat page's log-in link",
             [](room::RUXOVideoChatViewController* room) {
                 room->onEventClicked(room::ChatWebViewManager::kEventLogin);
             },
             false},
            {"the chat page's register link",
             [](room::RUXOVideoChatViewController* room) {
                 room->onEventClicked(room::ChatWebViewManager::kEventRegister);
             },
             true},
        };
    }

    void OpenDialog(const Way& way) {
        way.open(Room());
        Settle();
        ASSERT_EQ(DialogsShown().size(), 1u);
        if (way.registration)
            ASSERT_TRUE(TopDialogIs<RUXORegistrationViewController>());
        else
            ASSERT_TRUE(TopDialogIs<RUXOLoginViewController>());
    }
};

TEST_F(RoomLoginDialog, CancellingTheRetryAlertUnderItKeepsTheRoom) {
    for (const auto& way : Ways()) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(OpenDialog(way));
        Room()->showErrorAlertView("服务器连接异常");
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        ASSERT_EQ(alert->tag(), room::RUXOVideoChatViewController::kRetryAlertTag);
        alert->pressButtonAtIndex(0);  // "取消"
        Settle();
        EXPECT_TRUE(Room());
        EXPECT_EQ(DialogsShown().size(), 1u);
        for (auto* frame : DialogsShown()) frame->onCloseDialog(nullptr);
        Settle();
        ASSERT_TRUE(Room());
    }
}

TEST_F(RoomLoginDialog, TheDialogGoesWhenTheRoomIsLeftOrChanged) {
    int nextRoom = kRoom + 1;
    for (const auto& way : Ways()) {
        for (const std::string leave : {"back", "another room"}) {
            SCOPED_TRACE(std::string(way.name) + " / " + leave);
            if (!Room()) {
                ASSERT_NO_FATAL_FAILURE(OpenRoom(nextRoom++));
            }
            ASSERT_NO_FATAL_FAILURE(OpenDialog(way));
            // The dialog's first page, as a login still under way holds it.
            const std::shared_ptr<ui::ViewController> page =
                DialogsShown().back()->viewControllers().front();
            if (leave == "back")
                Room()->onBack(nullptr);
            else
                root->videoChatVC->changeRoom(nextRoom++);
            Settle();
            EXPECT_EQ(Room() != nullptr, leave != "back");
            EXPECT_TRUE(DialogsShown().empty());
            EXPECT_FALSE(root->presentedViewController());
            for (auto* frame : DialogsShown()) frame->onCloseDialog(nullptr);
            Settle();
            // A login that ends after the room went still has someone to tell.
            LoginStatusChangedDelegate* told = nullptr;
            if (auto* login = dynamic_cast<RUXOLoginViewController*>(page.get()))
                told = login->loginStatusChangedDelegate;
            if (auto* reg = dynamic_cast<RUXORegistrationViewController*>(page.get()))
                told = reg->loginStatusChangedDelegate;
            ASSERT_TRUE(told);
            told->loginStatusChanged();
        }
    }
}

}  // namespace
