// The desktop back key closes the topmost dialog shown, whoever presented
// it, and leaves the room only when no dialog shows; as a finger on the back
// button would, it reaches nothing while an alert shows, closes a popover on
// top as a touch outside does, and cancels a room's notice dialog as a touch
// on its dimmed area does. Pressed while a dialog still moves, it closes the
// dialog from where it shows, a second press while the dialog leaves finds
// nothing more to go back from, and the dialog ends closed.
#include <gtest/gtest.h>

#include "accounts/RUXONewNameCardViewController.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegate.h"
#include "app/ShellSeams.h"
#include "client/DesktopWindow.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Transitions.h"
#include "store/RUXOStoreViewController.h"
#include "tests/client/ClientLaunch.h"
#include "tests/client/OpenRoomClient.h"

namespace {

TEST(BackKey, ClosesADialogThatStillMoves) {
    clientlaunch::UseProgramResources();
    plat::ScopedVirtualClock clock;
    auto& loop = plat::RunLoop::Main();
    loop.Reset();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    RUXOAppDelegate app;  // not launched: no room to leave
    for (double after : {-1.0, 0.0, ui::kTransitionSeconds / 2}) {
        SCOPED_TRACE(after < 0 ? "in the turn it opens" : "while it rises");
        auto page = std::make_shared<ui::ViewController>();
        page->view()->setFrame(ui::Rect(0, 0, 500, 400));
        ASSERT_TRUE(showFormSheetDlg(root.get(), page, {500, 400}, true));
        auto* dialog = DialogNavigationController::currentShowingDialog();
        ASSERT_TRUE(dialog);
        ui::View* container = dialog->view()->superview();
        ui::View* cover = container->superview();
        if (after >= 0) {
            loop.RunOnce(0);
            loop.RunFor(after);
        }
        const ui::Point shown = container->presentationCenter();
        EXPECT_TRUE(client::GoBack(app));
        EXPECT_EQ(DialogNavigationController::currentShowingDialog(), nullptr);
        EXPECT_FALSE(client::GoBack(app));
        loop.RunOnce(0);
        // On from where it showed, or never shown at all.
        if (after < 0) {
            EXPECT_TRUE(cover->isHidden());
        } else {
            EXPECT_EQ(container->presentationCenter(), shown);
        }
        EXPECT_FALSE(cover->isUserInteractionEnabled());
        ASSERT_TRUE(loop.RunUntil([] { return ui::RunningTransitionCount() == 0; }, 5));
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(page->view()->window(), nullptr);
        EXPECT_EQ(window->subviews().size(), 1u);  // the root screen's view alone
    }
    loop.Reset();
}

using BackKeyInRoom = openroom::OpenRoomClient;

// The room's store dialog asks a guest to log in, and the login dialog opens
// over it from the root screen: the key closes the login dialog, then the
// store's, and only then leaves the room.
TEST_F(BackKeyInRoom, ClosesStackedDialogsTopFirstBeforeLeavingTheRoom) {
    Room()->showStoreDialog("VIP会员", false);
    Settle();
    auto* store = FirstPageOf<RUXOStoreViewController>(Room());
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->isUserLogined());
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    // The alert holds every touch until it is answered: the key does nothing.
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(DialogsShown().size(), 1u);
    alert->pressButtonAtIndex(1);
    Settle();
    ASSERT_EQ(DialogsShown().size(), 2u);
    ASSERT_FALSE(TopDialogIs<RUXOStoreViewController>());

    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_EQ(DialogsShown().size(), 1u);
    EXPECT_TRUE(TopDialogIs<RUXOStoreViewController>());
    ASSERT_TRUE(Room());

    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_TRUE(DialogsShown().empty());
    ASSERT_TRUE(Room());

    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_FALSE(Room());
}

// A performer's card shown by the root screen, as a push notice shows it,
// whose deposit button asks the root screen for a deposit dialog it cannot
// show over the card: the card still shows, and the key closes it.
TEST_F(BackKeyInRoom, ClosesACardWhoseDepositDialogWasRefused) {
    auto card = ShellScreens::shared().makeNameCard(kRoom);
    auto* nameCard = dynamic_cast<RUXONewNameCardViewController*>(card.get());
    ASSERT_TRUE(nameCard);
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    ASSERT_TRUE(showFormSheetDlg(root, card, card->view()->frame().size, true));
    Settle();
    nameCard->onChargeBtnClicked(nullptr);
    Settle();
    ASSERT_EQ(DialogsShown().size(), 1u);
    ASSERT_TRUE(TopDialogIs<RUXONewNameCardViewController>());

    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_TRUE(DialogsShown().empty());
    EXPECT_TRUE(Room());
}

// A popover over the room: the key touches its backdrop, as a finger on the
// back button would, which closes the popover and keeps the room.
TEST_F(BackKeyInRoom, ClosesAPopoverAsATouchOutsideDoes) {
    ASSERT_TRUE(Room());
    Room()->showPopoverForViewWithArrayAndWidth(Room()->view(), {"1", "10", "99"}, 120);
    Settle();
    ASSERT_TRUE(Room()->popoverOpen());
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    ASSERT_TRUE(Room());
    EXPECT_FALSE(Room()->popoverOpen());
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_FALSE(Room());
}

// A card shown over an open popover (only code can do that, a push notice
// say): the card is on top, so the key closes it and leaves the popover.
TEST_F(BackKeyInRoom, ClosesWhatIsOnTopOfAPopoverFirst) {
    Room()->showPopoverForViewWithArrayAndWidth(Room()->view(), {"1", "10", "99"}, 120);
    Settle();
    ASSERT_TRUE(Room()->popoverOpen());
    auto card = ShellScreens::shared().makeNameCard(kRoom);
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    ASSERT_TRUE(showFormSheetDlg(root, card, card->view()->frame().size, true));
    Settle();
    ASSERT_EQ(DialogsShown().size(), 1u);

    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_TRUE(DialogsShown().empty());
    EXPECT_TRUE(Room()->popoverOpen());
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    ASSERT_TRUE(Room());
    EXPECT_FALSE(Room()->popoverOpen());
}

// The room's notice dialogs lie in the room's view over a dimmed area that
// cancels when touched, so the back button is out of a finger's reach: the
// key cancels the notice and keeps the room.
TEST_F(BackKeyInRoom, CancelsARoomNoticeAsATouchOnItsDimmedAreaDoes) {
    Room()->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::string("分享"), std::make_shared<ui::View>(ui::Rect(0, 0, 240, 44)), "取消",
        std::string("确定"), room::RUXOVideoChatViewController::kShareNoticeMode);
    Settle();
    ASSERT_TRUE(Room()->noticeView);
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    ASSERT_TRUE(Room());
    EXPECT_FALSE(Room()->noticeView);
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_FALSE(Room());
}

}  // namespace
