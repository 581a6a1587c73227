// The login and registration dialogs a guest opens from a room belong to the
// room: a failed connection's retry alert cancelled under one keeps the room,
// and leaving the room or changing to another closes it. A dialog opened
// while the retry alert is up goes beneath the alert.
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXORegistrationViewController.h"
#include "app/ShellSeams.h"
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

// A profile card opened while the room's connection-error alert is up (as a
// push notice opens one) goes beneath the alert: the alert takes the
// touches, the desktop back key does nothing while the alert is up or fades
// out, and closes the card once the alert has gone.
TEST_F(RoomLoginDialog, ACardOpenedDuringTheRetryAlertGoesBeneathIt) {
    Room()->showErrorAlertView("服务器连接异常");
    Settle();
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    auto card = ShellScreens::shared().makeNameCard(kRoom);
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    ASSERT_TRUE(showFormSheetDlg(root, card, card->view()->frame().size, true));
    Settle();
    ASSERT_EQ(DialogsShown().size(), 1u);
    EXPECT_EQ(app.window()->subviews().back().get(), alert->coverView()) << "the alert on top";
    EXPECT_FALSE(ui::Tap(card->view())) << "the card takes no touch";
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_EQ(DialogsShown().size(), 1u) << "the key does nothing while the alert is up";
    EXPECT_TRUE(alert->isVisible());

    ui::Button* retry = nullptr;
    for (auto& v : alert->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->tag() == 1) retry = b;
    ASSERT_TRUE(retry);
    EXPECT_TRUE(ui::Tap(retry)) << "the alert takes the touch";
    plat::RunLoop::Main().RunOnce(0);
    ASSERT_TRUE(alert->isOnScreen()) << "it fades out";
    EXPECT_TRUE(client::GoBack(app));
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([] { return !ui::AlertView::anyOnScreen(); }, 5));
    Settle();
    EXPECT_EQ(DialogsShown().size(), 1u) << "nor while it fades out";
    ui::AlertView::dismissAllForTesting();  // a retry with no network may ask again
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_TRUE(DialogsShown().empty()) << "once it has gone, the key closes the card";
    EXPECT_TRUE(Room());
}

}  // namespace
