// Each step of the store's screens that opens, closes, pushes or pops a
// screen moves it as the screen asks: animated (still moving half way) or
// at once.

#include "StoreTestSupport.h"
#include "app/ShellSeams.h"
#include "store/RUXODepositSuccessViewController.h"
#include "store/RUXODepositViewController.h"
#include "store/StoreHelpers.h"
#include "store/TaskListViewController.h"
#include "tests/support/MotionCheck.h"

using testsupport::Moves;

namespace {

// The factories in ShellScreens are shared by the whole process, so a test that replaces one must
// leave them as it found them.
class StoreMotionTest : public StoreTest {
  protected:
    void TearDown() override {
        ShellScreens::shared() = saved;
        StoreTest::TearDown();
    }
    // The view of the page on top of the dialog a screen is in.
    static ui::ViewPtr Top(ui::ViewController* vc) {
        // A screen outside a navigation stack gives null here. The shared pointer keeps the view
        // alive while its motion is measured, even if its controller lets go of it.
        auto* nav = vc->navigationController();
        auto* top = nav ? nav->topViewController() : nullptr;
        return top ? top->view()->shared_from_this() : nullptr;
    }
    // Shows a screen in a dialog at rest; answers the dialog's view.
    ui::ViewPtr Rest(const std::shared_ptr<ui::ViewController>& vc) {
        // Whatever an earlier step left presented goes first, without motion, and the new dialog
        // is settled before returning, so the motion measured next belongs to the step alone.
        root->dismissViewControllerAnimated(false);
        EXPECT_TRUE(showFormSheetDlg(root.get(), vc, gfx::Size{540, 560}, false));
        EXPECT_TRUE(ui::SettleMotion());
        return root->presentedViewController()->view()->shared_from_this();
    }
    static void tap(ui::Control* c) {
        c->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    // Copied when the fixture is constructed, which is before SetUp and before the test body
    // replaces a factory.
    const ShellScreens saved = ShellScreens::shared();
};

TEST_F(StoreMotionTest, StepsMoveAsAsked) {
    service.SetEntranceAnswer("10005014", testsupport::Answer(200, R"({"TagCode":0,"ratio":15})"));
    ShellScreens::shared().makeAnnouncement = [](const std::string&, const std::string&) {
        return std::make_shared<ui::ViewController>();
    };
    auto chooser = std::make_shared<RUXODepositWayViewController>();
    std::shared_ptr<RUXODepositViewController> amount;
    ui::ViewPtr kept;
    // The steps share chooser, amount and kept by reference and must run in this order: the first
    // fills amount, the second continues from it, and the third closes the dialog the first one
    // opened.
    const testsupport::MotionStep steps[] = {
        {"a deposit channel pushes its amounts", Moves::Animated, true,
         [&] {
             Rest(chooser);
             tap(chooser->_UppayButton.get());
             amount = std::dynamic_pointer_cast<RUXODepositViewController>(
                 chooser->navigationController()->viewControllers().back());
             return Top(chooser.get());
         }},
        {"the amount's next button pushes the confirmation", Moves::Animated, true,
         [&] {
             // A null view reports that the first step pushed no amount screen or that its amounts
             // did not arrive in time.
             if (!amount || !RunUntil([&] { return !amount->depositArray.empty(); }))
                 return ui::ViewPtr();
             amount->onNextButton(nullptr);
             return Top(chooser.get());
         }},
        {"a deposit that succeeds closes its dialog", Moves::AtOnce, false,
         [&] {
             // The view is taken before the close, since afterwards root no longer presents the
             // dialog that leads to it.
             kept = root->presentedViewController()->view()->shared_from_this();
             store::depositSucceeded(chooser.get(), "ok");
             return kept;
         }},
        {"the tasks' recommendation pushes its page", Moves::Animated, true,
         [&] {
             auto tasks = std::make_shared<TaskListViewController>();
             Rest(tasks);
             tap(tasks->_appRecommendButton.get());
             return Top(tasks.get());
         }},
        {"accepting the first-deposit offer closes the screen it was over", Moves::AtOnce, false,
         [&] {
             // The offer is shown over root while this dialog is up, so accepting it has a screen
             // to close.
             kept = Rest(std::make_shared<RUXOBaseViewController>());
             auto* m = FirstRechargeManager::sharedInstance();
             m->showFirstRechargeView(root->view(), true, root.get());
             m->clickedConfirmButton(m->noticeView());
             return kept;
         }},
    };
    for (const auto& s : steps) EXPECT_TRUE(testsupport::MovesAsAsked(s));
}

}  // namespace
