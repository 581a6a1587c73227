// Each step of the shell that opens, closes, pushes or pops a screen moves
// it as the shell asks: animated (still moving half way) or at once.

#include "ShellTestSupport.h"
#include "app/DialogNavigationController.h"
#include "tests/support/MotionCheck.h"

using testsupport::Moves;

namespace {

// Each step hands back the view that should move. Shared pointers are used because a closing
// step's view has to outlive the screen it belonged to while its motion is checked.
class ShellMotionTest : public ShellTest {
  protected:
    LeftMenuViewController* Menu() { return shell->leftMenuVC.get(); }
    // The view of the dialog a screen shows now.
    static ui::ViewPtr Shown(ui::ViewController* presenter) {
        // Null when the screen presents nothing, so a step that failed to open a dialog hands the
        // check a null view.
        auto* vc = presenter->presentedViewController();
        return vc ? vc->view()->shared_from_this() : nullptr;
    }
    static std::shared_ptr<ui::ViewController> Page() {
        auto vc = std::make_shared<RUXOBaseViewController>();
        vc->view()->setFrame(ui::Rect(0, 0, 500, 400));
        return vc;
    }
    // A dialog of the hall at rest, for the steps that close or move it.
    DialogNavigationController* RestingDialog() {
        // Opened without animation and then settled, so that the only motion left to measure is
        // the step's own. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(showFormSheetDlg(shell.get(), Page(), {500, 400}, false));
        EXPECT_TRUE(ui::SettleMotion());
        return DialogNavigationController::currentShowingDialog();
    }
};

TEST_F(ShellMotionTest, StepsMoveAsAsked) {
    // Plain pages stand in for the real screens. The makers are replaced before the shell starts,
    // and the fixture's SetUp restores the defaults for the next test.
    ShellScreens::shared().makeLoginScreen = [](std::function<void()>) { return Page(); };
    ShellScreens::shared().makeNameCard = [](int) { return Page(); };
    ShellScreens::shared().makeTaskList = [] { return Page(); };
    ShellScreens::shared().makeUserSearch = [] { return Page(); };
    StartShell();
    auto logIn = [] {
        auto& mgr = service::LoginUserInfoMgr::sharedInstance();
        mgr.saveLogin(-2, "u", "pw", std::nullopt);
        auto me = std::make_shared<service::MeInfo>();
        me->userId = 8;
        me->nickname = "Bob";
        mgr.setUserDetailInfo(me);
    };
    auto* hall = Hall();
    ui::ViewPtr kept;
    // The steps run in order and share state: each one starts from the screens the one before it
    // left open. The bool is true where the returned view comes in and false where it leaves.
    const testsupport::MotionStep steps[] = {
        {"the user panel opens the login", Moves::Animated, true,
         [&] {
             ui::Tap(Menu()->viewUser.get());
             return Shown(Menu());
         }},
        {"login or register closes what the menu shows", Moves::AtOnce, false,
         [&] {
             // Taken before the call, since afterwards the menu no longer presents this view and
             // Shown could not find it.
             kept = Shown(Menu());
             Menu()->helpToLoginOrRegister();
             return kept;
         }},
        {"login or register then opens the login", Moves::Animated, true,
         [&] {
             // The same call as in the step before, but now the menu shows nothing, so it opens
             // the login instead of closing a screen.
             Menu()->helpToLoginOrRegister();
             return Shown(Menu());
         }},
        {"logging out closes what the menu shows", Moves::AtOnce, false,
         [&] {
             kept = Shown(Menu());
             Menu()->helpToLoginOut();
             return kept;
         }},
        {"the user panel of a user opens the card", Moves::Animated, true,
         [&] {
             logIn();
             Menu()->updateUserViewWithAnimation(false);
             ui::Tap(Menu()->viewUser.get());
             return Shown(Menu());
         }},
        {"the hall's task button", Moves::Animated, true,
         [&] {
             // Clears the card of the previous step at once, so that its leaving adds no motion to
             // this step.
             Menu()->dismissViewControllerAnimated(false);
             hall->onTaskBtnClicked();
             return Shown(hall);
         }},
        {"the hall's search button", Moves::Animated, true,
         [&] {
             hall->dismissViewControllerAnimated(false);
             hall->onSearchBtnClicked();
             return Shown(hall);
         }},
        {"a dialog pushes", Moves::Animated, true,
         [&] {
             hall->dismissViewControllerAnimated(false);
             auto next = Page();
             RestingDialog()->pushViewController(next, true);
             return next->view()->shared_from_this();
         }},
        {"the dialog's back button pops", Moves::Animated, false,
         [&] {
             auto* dialog = DialogNavigationController::currentShowingDialog();
             // Read before the tap: once the pop is done, the top controller is the page
             // underneath.
             kept = dialog->topViewController()->view()->shared_from_this();
             ui::Tap(dialog->navigationBar()->leftItemView());
             return kept;
         }},
        {"the dialog's close button", Moves::Animated, false,
         [&] {
             auto* dialog = DialogNavigationController::currentShowingDialog();
             kept = dialog->view()->shared_from_this();
             ui::Tap(dialog->navigationBar()->rightItemView());
             return kept;
         }},
    };
    // EXPECT lets the remaining steps run after a failure, but as they build on each other, the
    // first failure reported is the one to look at.
    for (const auto& s : steps) EXPECT_TRUE(testsupport::MovesAsAsked(s));
}

}  // namespace
