// Leaving the room while one of its dialogs is open: whichever way the room
// is left, nothing it presented stays in the window once it is released.
#include "app/DialogNavigationController.h"
#include "app/ShellSeams.h"
#include "platform/ui/Transitions.h"
#include "room/panels/ChatRoomLeftRoomInfoManager.h"
#include "room/panels/RoomBox.h"
#include "tests/room/RoomScreenSupport.h"

namespace {

using json = nlohmann::json;

// Shares the way the account screens do: a dialog presented over the room.
struct DialogSharer : room::RoomSharer {
    RUXOBaseViewController* room;
    explicit DialogSharer(RUXOBaseViewController* r) : room(r) {}
    void shareToTarget(int, int, const std::string&, const gfx::ImagePtr&) override {
        auto dialog = std::make_shared<ui::ViewController>();
        dialog->view()->setFrame(ui::Rect(0, 0, 500, 400));
        showFormSheetDlg(room, dialog, dialog->view()->bounds().size, true);
    }
};

bool HoldsSheet(ui::View* v) {
    if (v->debugName == "sheet-cover") return true;
    for (auto& s : v->subviews())
        if (HoldsSheet(s.get())) return true;
    return false;
}

class RoomLeavingTest : public roomtest::RoomScreenTest {
  protected:
    void SetUp() override {
        RoomScreenTest::SetUp();
        ShellScreens::shared().makeNameCard = [](int) { return PlainScreen(); };
        ShellScreens::shared().makeRoomStore = [](const std::string&, ui::ViewController*, bool) {
            return PlainScreen();
        };
        room::RoomServices::shared().makeSharer = [](RUXOBaseViewController* r,
                                                     std::function<void()>) {
            return std::make_shared<DialogSharer>(r);
        };
    }

    void Open(const std::string& kind) {
        if (kind == "song" || kind == "dare") {
            screen->_leftButtonMgr->buttons()[3]->onTap();
            screen->_leftInfoPanelMgr->roomBox()->tableViewDidSelectRowAtIndexPath(
                nullptr, {0, kind == "song" ? 0 : 1});
        } else if (kind == "store") {
            screen->showStoreDialog("VIP会员", false);
        } else if (kind == "name card") {
            screen->onUserIconImageClicked(nullptr);
        } else if (kind == "share") {
            screen->shareBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
            ASSERT_TRUE(Pump([&] { return screen->noticeView != nullptr; }));
            for (auto& b : screen->shareView->subviews())
                if (b->tag() == 1)
                    dynamic_cast<ui::Control*>(b.get())->sendActionsForControlEvents(
                        ui::ControlEventTouchUpInside);
        }
    }

    void Leave(const std::string& way) {
        if (way == "close alert") {
            chat.Push(json{{"MsgTag", 30000003}, {"errCode", 3}}.dump());
            ASSERT_TRUE(Pump([&] { return screen->WSCloseCode == 3; }));
            chat.CloseAll(1000, "bye");
            auto alert = WaitAlert();
            ASSERT_TRUE(alert);
            alert->pressButtonAtIndex(0);
        } else if (way == "close code above 10") {
            chat.Push(json{{"MsgTag", 30000003}, {"errCode", 12}}.dump());
            ASSERT_TRUE(Pump([&] { return screen->WSCloseCode == 12; }));
            chat.CloseAll(1000, "bye");
            ASSERT_TRUE(Pump([&] { return !parent.calls.empty(); }));
        } else if (way == "token changed, cancel") {
            chat.Push(R"({"MsgTag":20020107})");
            auto alert = WaitAlert();
            ASSERT_TRUE(alert);
            ASSERT_EQ(alert->tag(), -1);
            alert->pressButtonAtIndex(0);
        }
    }
};

TEST_F(RoomLeavingTest, NoDialogOutlivesTheRoom) {
    for (const std::string kind : {"song", "dare", "store", "name card", "share"}) {
        for (const std::string way :
             {"close alert", "close code above 10", "token changed, cancel"}) {
            SCOPED_TRACE(kind + " / " + way);
            LogIn(7, "tok");
            Enter();
            Stream();
            Open(kind);
            std::weak_ptr<ui::ViewController> dialog = screen->presentedViewControllerPtr();
            ASSERT_FALSE(dialog.expired());
            ASSERT_TRUE(HoldsSheet(window.get()));

            Leave(way);
            EXPECT_EQ(parent.calls, std::vector<std::string>{"hide"});
            // The dialog slides out before it is gone.
            ASSERT_TRUE(Pump([] { return ui::RunningTransitionCount() == 0; }));
            EXPECT_FALSE(screen->presentedViewController());
            EXPECT_FALSE(HoldsSheet(window.get()));

            // The root screen lets the room go at the end of its slide.
            screen->view()->removeFromSuperview();
            screen.reset();
            plat::RunLoop::Main().RunFor(0.1);
            EXPECT_TRUE(dialog.expired());
            EXPECT_FALSE(HoldsSheet(window.get()));
            EXPECT_EQ(DialogNavigationController::currentShowingDialog(), nullptr);
            parent.calls.clear();
            ui::AlertView::dismissAllForTesting();
        }
    }
}

// A name card that notes how it went away.
struct NotingScreen : ui::ViewController {
    std::vector<bool>* went = nullptr;
    void viewWillDisappear(bool animated) override { went->push_back(animated); }
};

// Another room is chosen while a dialog is open: the dialog closes as its own
// close button closes it (animated, no longer the dialog shown), not only
// once the room has gone.
TEST_F(RoomLeavingTest, ChangingRoomClosesTheDialogThroughItsCloseButton) {
    std::vector<bool> went;
    ShellScreens::shared().makeNameCard = [&went](int) {
        auto vc = std::make_shared<NotingScreen>();
        vc->went = &went;
        vc->view()->setFrame(ui::Rect(0, 0, 400, 500));
        return vc;
    };
    int nextRoom = 100;
    for (const std::string kind : {"song", "dare", "store", "name card", "share"}) {
        SCOPED_TRACE(kind);
        LogIn(7, "tok");
        Enter();
        Stream();
        Open(kind);
        std::weak_ptr<ui::ViewController> dialog = screen->presentedViewControllerPtr();
        ASSERT_FALSE(dialog.expired());
        ASSERT_EQ(DialogNavigationController::currentShowingDialog(), dialog.lock().get());

        screen->changeRoom(++nextRoom);
        EXPECT_EQ(DialogNavigationController::currentShowingDialog(), nullptr);
        ASSERT_TRUE(Pump([] { return ui::RunningTransitionCount() == 0; }));
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_FALSE(HoldsSheet(window.get()));
        if (kind == "name card") {
            EXPECT_EQ(went, std::vector<bool>{true});
        }
        ASSERT_TRUE(WaitFrame("{\"MsgTag\":10010201,\"roomId\":" + std::to_string(nextRoom) +
                              ",\"userId\":7,\"token\":\"tok\",\"platform\":4,"
                              "\"softVersion\":10000}"));
        plat::RunLoop::Main().RunFor(0.1);
        EXPECT_TRUE(dialog.expired());

        screen->onBack(nullptr);
        screen->view()->removeFromSuperview();
        screen.reset();
        plat::RunLoop::Main().RunFor(0.1);
        parent.calls.clear();
    }
}

}  // namespace

namespace {

// A list popover still fading out after a touch outside when the room is left
// and let go of (faster than the fade): it calls nothing in the room any more.
TEST_F(RoomLeavingTest, APopoverFadingOutHoldsNoRoomLeftBehind) {
    LogIn(7, "tok");
    Enter();
    Stream();
    screen->showPopoverForViewWithArrayAndWidth(screen->countLabel.get(), {"1", "10", "99"}, 120);
    std::shared_ptr<ui::PopoverController> popover = screen->curPopover;
    ASSERT_TRUE(popover);
    ASSERT_TRUE(Pump([] { return ui::RunningTransitionCount() == 0; }));
    popover->touchOutside();
    screen->onBack(nullptr);
    std::weak_ptr<ui::ViewController> gone = screen;
    screen->view()->removeFromSuperview();
    screen.reset();
    ASSERT_TRUE(gone.expired());
    // Checked before the fade ends: a popover still pointing at the room
    // would call into what was freed.
    ASSERT_EQ(popover->delegate, nullptr);
    ASSERT_TRUE(Pump([] { return ui::RunningTransitionCount() == 0; }));
    EXPECT_EQ(popover->frameView()->window(), nullptr);
}

}  // namespace
