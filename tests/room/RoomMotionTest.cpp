// Each step of the room that opens, closes or swaps a dialog or a popover
// moves it as the room asks: animated (still moving half way) or at once.

#include "app/ShellSeams.h"
#include "platform/ui/PopoverController.h"
#include "tests/room/RoomScreenSupport.h"
#include "tests/support/MotionCheck.h"

namespace {

using testsupport::Moves;

// Drives one room screen through six openings and closings in a row, each given as a row of a step
// table. A row's function triggers the change and returns the view to watch: the new one for an
// opening, the outgoing one for a closing. The rows share the screen and `kept`, so each starts
// from what the row before left.
class RoomMotionTest : public roomtest::RoomScreenTest {
  protected:
    void SetUp() override {
        RoomScreenTest::SetUp();
        ShellScreens::shared().makeNameCard = [](int) { return PlainScreen(); };
    }
    // The view of the dialog the room shows now.
    ui::ViewPtr Shown() {
        auto* vc = screen->presentedViewController();
        return vc ? vc->view()->shared_from_this() : nullptr;
    }
    // Null while no popover is up, as Shown() is with no dialog.
    ui::ViewPtr Popover() {
        return screen->curPopover ? screen->curPopover->frameView()->shared_from_this() : nullptr;
    }
    void ShowPopover() {
        screen->popType = 2;
        screen->showPopoverForViewWithArrayAndWidth(screen->countLabel.get(), {"1", "2"}, 150);
    }
};

TEST_F(RoomMotionTest, StepsMoveAsAsked) {
    Enter();
    Stream();
    ui::ViewPtr kept;
    const testsupport::MotionStep steps[] = {
        {"the performer's icon opens the card", Moves::Animated, true,
         [&] {
             screen->onUserIconImageClicked(nullptr);
             return Shown();
         }},
        {"the store's deposit closes the room's dialog", Moves::AtOnce, false,
         [&] {
             // Held before the call, since once the dialog is closed Shown() can no longer reach
             // it.
             kept = Shown();
             screen->helpToRechage();
             return kept;
         }},
        {"an audience member's card", Moves::Animated, true,
         [&] {
             screen->dismissViewControllerAnimated(false);
             screen->onAudienceViewUserClicked(5);
             return Shown();
         }},
        {"a popover comes in", Moves::Animated, true,
         [&] {
             screen->dismissViewControllerAnimated(false);
             ShowPopover();
             return Popover();
         }},
        {"a new popover sends the shown one away", Moves::Animated, false,
         [&] {
             // Taken first: after ShowPopover() the room's current popover is the new one.
             kept = Popover();
             ShowPopover();
             return kept;
         }},
        {"reconnecting closes the popover", Moves::Animated, false,
         [&] {
             ShowPopover();
             // Lets the opening finish, so movement seen next belongs to the closing.
             ui::SettleMotion();
             kept = Popover();
             screen->reopenWS();
             return kept;
         }},
    };
    // EXPECT carries on after a failed row, so later failures may only follow from it.
    for (const auto& s : steps) EXPECT_TRUE(testsupport::MovesAsAsked(s));
}

}  // namespace
