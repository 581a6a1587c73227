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
#include "app/Overlays.h"
#include "app/RUXOAppDelegate.h"
#include "app/ShellSeams.h"
#include "app/WebAuthorizeView.h"
#include "client/DesktopWindow.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Transitions.h"
#include "store/FirstRechargeManager.h"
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

// The room as a guest opens offline, so it tells that the network cannot be
// reached in a toast over the room for its 3 s; the key would close that
// first, as a finger on the back button would. It is closed at once here.
class BackKeyInRoom : public openroom::OpenRoomClient {
  protected:
    void SetUp() override {
        openroom::OpenRoomClient::SetUp();
        CloseToasts();
    }
    void OpenRoom(int roomId) {
        ASSERT_NO_FATAL_FAILURE(openroom::OpenRoomClient::OpenRoom(roomId));
        CloseToasts();
    }
    // Toasts (the progress overlay with its tag) still showing in `v`.
    static std::vector<ui::ProgressHUD*> ToastsIn(ui::View* v) {
        std::vector<ui::ProgressHUD*> toasts;
        if (v)
            for (const auto& s : v->subviews())
                if (auto* hud = dynamic_cast<ui::ProgressHUD*>(s.get());
                    hud && hud->tag() == ToastView::kTag && hud->isShowing())
                    toasts.push_back(hud);
        return toasts;
    }
    void CloseToasts() {
        for (ui::View* v : {Room() ? Room()->view() : nullptr, root->view()})
            for (auto* toast : ToastsIn(v)) toast->hide(false);
    }
};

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

// An action sheet over the room (the share panel's WeChat choice): the key
// touches its backdrop, which cancels the sheet and keeps the room.
TEST_F(BackKeyInRoom, CancelsAnActionSheetAsATouchOutsideDoes) {
    struct Answers : ui::ActionSheetDelegate {
        std::vector<std::string> heard;
        void actionSheetClickedButtonAtIndex(ui::ActionSheet*, int i) override {
            heard.push_back("clicked:" + std::to_string(i));
        }
        void actionSheetCancel(ui::ActionSheet*) override { heard.push_back("cancel"); }
        void actionSheetDidDismissWithButtonIndex(ui::ActionSheet*, int i) override {
            heard.push_back("didDismiss:" + std::to_string(i));
        }
    } answers;
    ASSERT_TRUE(Room());
    auto sheet = std::make_shared<ui::ActionSheet>(
        "", &answers, "Cancel", std::nullopt,
        std::vector<std::string>{"分享给微信好友", "分享到微信朋友圈"});
    sheet->showInView(Room()->view());
    Settle();
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"clicked:2", "didDismiss:2"}));
    EXPECT_FALSE(sheet->isOnScreen());
    ASSERT_TRUE(Room());
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_FALSE(Room());
}

// A popover or an action sheet still unseen or fading in holds a finger and
// does nothing with it: the key does nothing either (the thing stays, the
// room too), and closes it once it shows.
TEST_F(BackKeyInRoom, APressWhileASheetOrPopoverComesInDoesNothing) {
    auto& loop = plat::RunLoop::Main();
    struct Case {
        const char* name;
        bool popover;
        double after;  // seconds from the request; below 0: in its turn
    } cases[] = {
        {"popover, unseen", true, -1},
        {"popover, fading in", true, ui::PopoverController::kFadeSeconds / 2},
        {"action sheet, unseen", false, -1},
        {"action sheet, fading in", false, ui::ActionSheet::kFadeSeconds / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ui::ActionSheet> sheet;
        if (c.popover) {
            Room()->showPopoverForViewWithArrayAndWidth(Room()->view(), {"1", "10", "99"}, 120);
        } else {
            sheet = std::make_shared<ui::ActionSheet>("", nullptr, "Cancel", std::nullopt,
                                                      std::vector<std::string>{"分享给微信好友"});
            sheet->showInView(Room()->view());
        }
        const auto shows = [&] { return sheet ? sheet->isVisible() : Room()->popoverOpen(); };
        if (c.after >= 0) {
            loop.RunOnce(0);
            loop.RunFor(c.after);
        }
        EXPECT_FALSE(client::GoBack(app));
        EXPECT_TRUE(shows());
        Settle();
        ASSERT_TRUE(Room());
        ASSERT_TRUE(shows());
        EXPECT_TRUE(client::GoBack(app));
        Settle();
        EXPECT_FALSE(shows());
        ASSERT_TRUE(Room());
    }
}

// While a screen moves anywhere in the window (here a navigation's push
// beside the room) no finger reaches the back button: the key leaves nothing.
TEST_F(BackKeyInRoom, APressWhileAScreenMovesInTheWindowLeavesNothing) {
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    nav->view()->setFrame(ui::Rect(600, 400, 300, 200));
    app.window()->addSubview(nav->viewPtr());
    Settle();
    nav->pushViewController(std::make_shared<ui::ViewController>(), true);
    plat::RunLoop::Main().RunFor(ui::kTransitionSeconds / 2);
    ASSERT_TRUE(app.window()->holdsTouches());
    EXPECT_FALSE(client::GoBack(app));
    EXPECT_FALSE(root->roomLeaving());
    Settle();
    nav->view()->removeFromSuperview();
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

// A room sliding in takes no touch, so a finger on its back button reaches
// the screen beneath: the key leaves nothing until the slide has ended.
TEST_F(BackKeyInRoom, APressWhileTheRoomSlidesInLeavesNothing) {
    auto& loop = plat::RunLoop::Main();
    struct Case {
        const char* name;
        double after;  // seconds after the room was asked for
        bool leaves;
    } cases[] = {
        {"in the turn it is asked", -1, false},
        {"as its slide starts", 0, false},
        {"half way", RUXOViewController::kSlideDuration / 2, false},
        {"just before its end", RUXOViewController::kSlideDuration - 0.01, false},
        {"once it has slid in", RUXOViewController::kSlideDuration + 0.01, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Room()) client::LeaveRoom(app);
        Settle();
        ASSERT_FALSE(Room());
        service::UserRoomInfo info;
        info.roomId = kRoom;
        root->showVideoChatViewController(info);
        ASSERT_TRUE(Room());
        if (c.after >= 0) loop.RunFor(c.after);
        CloseToasts();
        EXPECT_TRUE(client::GoBack(app));
        EXPECT_EQ(root->roomLeaving(), c.leaves);
        Settle();
        EXPECT_EQ(Room() == nullptr, c.leaves);
    }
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

namespace {

class BackKeyOverTheRoom : public BackKeyInRoom {
  protected:
    // A thing shown over the room, as the room or the app shows it, and
    // whether it still shows.
    struct Thing {
        const char* name;
        std::function<void(BackKeyOverTheRoom&)> show;
        std::function<bool(BackKeyOverTheRoom&)> shows;
        bool fades;  // leaves with a motion (a presented screen, a popover)
    };

    static std::vector<Thing> Things() {
        using C = BackKeyOverTheRoom;
        return {
            {"room notice",
             [](C& c) {
                 c.Room()->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
                     std::string("分享"), std::make_shared<ui::View>(ui::Rect(0, 0, 240, 44)),
                     "取消", std::string("确定"),
                     room::RUXOVideoChatViewController::kShareNoticeMode);
             },
             [](C& c) { return c.Room()->noticeView && c.Room()->noticeView->superview(); }, false},
            {"login prompt (赠送 as a guest)",
             [](C& c) { c.Room()->onSendGiftBtnClicked(nullptr); },
             [](C& c) { return PromptButton(c.Room()->view()) != nullptr; }, false},
            {"first-deposit offer (a gift not paid for)",
             [](C& c) {
                 plat::UserDefaults::Standard().removeObjectForKey("isCharged");
                 c.Room()->onReceiveNotEnoughMoneyMsg();
             },
             [](C&) {
                 auto* notice = FirstRechargeManager::sharedInstance()->noticeView();
                 return notice && notice->superview();
             },
             false},
            {"toast", [](C& c) { c.Room()->showToastView("直播结束"); },
             [](C& c) { return !ToastsIn(c.Room()->view()).empty(); }, false},
            {"toast on the root screen",
             [](C& c) { c.Room()->showToastViewOnRootViewController("直播结束"); },
             [](C& c) { return !ToastsIn(c.root->view()).empty(); }, false},
            {"name card",
             [](C& c) {
                 auto card = ShellScreens::shared().makeNameCard(kRoom);
                 card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
                 ASSERT_TRUE(showFormSheetDlg(c.root, card, card->view()->frame().size, true));
             },
             [](C& c) { return c.DialogsShown().size() == 1; }, true},
            {"popover",
             [](C& c) {
                 c.Room()->showPopoverForViewWithArrayAndWidth(c.Room()->view(), {"1", "10", "99"},
                                                               120);
             },
             [](C& c) { return c.Room()->popoverOpen(); }, true},
            {"dialog presented by the room",
             [](C& c) {
                 auto page = std::make_shared<ui::ViewController>();
                 page->view()->setFrame(ui::Rect(0, 0, 500, 400));
                 ASSERT_TRUE(showFormSheetDlg(c.Room(), page, {500, 400}, true));
             },
             [](C& c) { return c.DialogsShown().size() == 1; }, true},
        };
    }
};

// The key touches whatever lies over the room as a finger on the back button
// would: it cancels or closes that thing, and the room stays; only with
// nothing over it does the room go.
TEST_F(BackKeyOverTheRoom, ClosesWhatLiesOverTheRoomAndKeepsTheRoom) {
    for (const Thing& thing : Things()) {
        SCOPED_TRACE(thing.name);
        if (!Room()) {
            ASSERT_NO_FATAL_FAILURE(OpenRoom(kRoom));
        }
        thing.show(*this);
        Settle();
        ASSERT_TRUE(thing.shows(*this));
        EXPECT_TRUE(client::GoBack(app));
        Settle();
        ASSERT_TRUE(Room());
        EXPECT_FALSE(thing.shows(*this));
        EXPECT_TRUE(client::GoBack(app));
        Settle();
        EXPECT_FALSE(Room());
    }
}

// A second press while what the first closed still leaves (its fade) is
// spent on that motion: the room stays. While a presented screen leaves, a
// finger on the back button reaches nothing either (no touch reaches the
// window until the screen has gone).
TEST_F(BackKeyOverTheRoom, ASecondPressDuringTheFadeKeepsTheRoom) {
    auto& loop = plat::RunLoop::Main();
    for (const Thing& thing : Things()) {
        if (!thing.fades) continue;
        SCOPED_TRACE(thing.name);
        thing.show(*this);
        Settle();
        ASSERT_TRUE(thing.shows(*this));
        const bool presented = !DialogsShown().empty();
        EXPECT_TRUE(client::GoBack(app));
        loop.RunFor(0.05);
        ASSERT_GT(ui::RunningTransitionCount(), 0);
        if (presented) {
            ui::View* back = Room()->backBtn.get();
            const ui::Point at = back->convertPointToView(back->bounds().Center(), nullptr);
            app.window()->sendTouch(at, ui::TouchPhase::Began);
            app.window()->sendTouch(at, ui::TouchPhase::Ended);
            EXPECT_FALSE(root->roomLeaving());
        }
        EXPECT_FALSE(client::GoBack(app));
        Settle();
        ASSERT_TRUE(Room());
        EXPECT_FALSE(thing.shows(*this));
        EXPECT_FALSE(root->roomLeaving());
    }
}

// A room sliding out is no room: a room asked for meanwhile (a push notice
// of a performer gone live) opens once the slide ends, without the question
// whether to leave the room; and the question asked before the room went
// still opens the new room when answered.
class ChangeRoomWhileLeaving : public BackKeyInRoom {
  protected:
    static constexpr int kNext = kRoom + 1;
    void AskFor(int roomId) {
        service::UserRoomInfo info;
        info.roomId = roomId;
        app.showVideoChatViewController(info);
    }
    int OpenRoomId() const { return root->videoChatVC ? root->videoChatVC->roomID : 0; }
};

TEST_F(ChangeRoomWhileLeaving, EscapeThenANoticeOpensTheNewRoomAfterTheSlide) {
    auto& loop = plat::RunLoop::Main();
    struct Case {
        const char* name;
        double after;  // seconds into the slide when the notice comes
        int room;
    } cases[] = {
        {"at once", 0, kNext},
        {"half way", 0.2, kNext},
        {"the room being left", 0, kRoom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (OpenRoomId() != kRoom) {
            if (Room()) client::LeaveRoom(app);
            Settle();
            ASSERT_NO_FATAL_FAILURE(OpenRoom(kRoom));
        }
        ASSERT_TRUE(client::GoBack(app));
        ASSERT_TRUE(root->roomLeaving());
        loop.RunFor(c.after);
        AskFor(c.room);
        EXPECT_FALSE(ui::AlertView::topAlert());
        // A second press meanwhile finds no room to leave.
        EXPECT_FALSE(client::GoBack(app));
        Settle();
        EXPECT_FALSE(ui::AlertView::topAlert());
        ASSERT_TRUE(Room());
        EXPECT_EQ(Room()->roomID, c.room);
        EXPECT_FALSE(root->roomLeaving());
        EXPECT_TRUE(Room()->view()->window());
    }
}

TEST_F(ChangeRoomWhileLeaving, TheQuestionAnsweredAfterTheRoomWentOpensTheNewRoom) {
    for (const bool slideEnded : {false, true}) {
        SCOPED_TRACE(slideEnded ? "after the slide" : "during the slide");
        if (!Room()) {
            ASSERT_NO_FATAL_FAILURE(OpenRoom(kRoom));
        }
        AskFor(kNext);
        auto question = ui::AlertView::topAlert();
        ASSERT_TRUE(question);
        // The question holds the key.
        EXPECT_TRUE(client::GoBack(app));
        Settle();
        ASSERT_TRUE(Room());
        EXPECT_TRUE(question->isVisible());
        // The room goes under it, as its own alert answered or a kick would
        // take it.
        Room()->onBack(nullptr);
        if (slideEnded) {
            Settle();
            ASSERT_FALSE(root->videoChatVC);
        }
        question->pressButtonAtIndex(1);  // "OK"
        Settle();
        ASSERT_TRUE(Room());
        EXPECT_EQ(Room()->roomID, kNext);
        EXPECT_FALSE(ui::AlertView::topAlert());
        client::LeaveRoom(app);
        Settle();
    }
}

}  // namespace

namespace {

// A page over the whole window (a partner's authorisation, shown on the
// window's own backdrop) lies over the back button too: the press lands on
// its backdrop, which does nothing, and the room stays under it.
TEST_F(BackKeyInRoom, APageOverTheWholeWindowTakesThePress) {
    auto page = std::make_shared<WebAuthorizeView>();
    page->show("about:blank");
    Settle();
    ASSERT_TRUE(page->window());
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    ASSERT_TRUE(Room());
    EXPECT_FALSE(root->roomLeaving());
    EXPECT_TRUE(page->window());
    page->hide();
    Settle();
    ASSERT_FALSE(page->window());
    EXPECT_TRUE(client::GoBack(app));
    Settle();
    EXPECT_FALSE(Room());
}

}  // namespace
