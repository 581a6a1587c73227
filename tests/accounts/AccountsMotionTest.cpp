// Each step of the account screens that opens, closes, pushes or pops a
// screen moves it as the screen asks: animated (still moving half way) or
// at once.

#include "AccountsTestSupport.h"
#include "accounts/MoreSettingsViewController.h"
#include "accounts/RUXOAttentionListViewController.h"
#include "accounts/RUXOFeedbackViewController.h"
#include "accounts/RUXOLoginPromptViewManager.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "accounts/RUXOPasswordViewController.h"
#include "accounts/RUXORegistrationViewController.h"
#include "tests/support/MotionCheck.h"

using namespace accountstest;
using testsupport::Moves;

namespace {

// Runs the account screens through seven steps that open, push or pop a screen and checks whether
// each one moves animated or at once. Each step is a lambda that sets its screens up at rest,
// triggers one action and returns the view whose motion is to be judged. The steps run in table
// order and depend on it: the password and feedback steps work in the dialog that the settings
// step opened, and the password step pops the very page that the settings step pushed.
class AccountsMotionTest : public AccountsTest {
  protected:
    // The view of the page on top of the dialog a screen is in.
    static ui::ViewPtr Top(ui::ViewController* vc) {
        auto* nav = vc->navigationController();
        auto* top = nav ? nav->topViewController() : nullptr;
        // A shared pointer keeps the view alive after the step returns; without a navigation
        // controller or a top page the result is null.
        return top ? top->view()->shared_from_this() : nullptr;
    }
    // Shows a screen in a dialog at rest.
    template <class Screen>
    std::shared_ptr<Screen> Rest(std::shared_ptr<Screen> vc) {
        // Whatever dialog an earlier step left open goes first, without motion, and the new one is
        // settled before it is returned, so the only motion left to judge is the one the step
        // itself starts.
        root->dismissViewControllerAnimated(false);
        present(vc);
        EXPECT_TRUE(ui::SettleMotion());
        return vc;
    }
};

TEST_F(AccountsMotionTest, StepsMoveAsAsked) {
    logIn();
    preparePartners();
    // Shared by the settings, password and feedback steps, so it has to outlive each single
    // lambda.
    auto menu = std::make_shared<MoreSettingsViewController>();
    ui::ViewPtr kept;
    RUXOLoginPromptViewManager prompt(root.get());
    // The flag after the expected motion is true for steps that bring a view in and false for
    // those that take one away.
    const testsupport::MotionStep steps[] = {
        {"the login's register button pushes the form", Moves::Animated, true,
         [&] {
             auto login = Rest(std::make_shared<RUXOLoginViewController>());
             tap(login->registerButton.get());
             return Top(login.get());
         }},
        {"the form's terms link pushes the page", Moves::Animated, true,
         [&] {
             auto form = Rest(std::make_shared<RUXORegistrationViewController>());
             form->onLicenseLinkButton(nullptr);
             return Top(form.get());
         }},
        {"the login prompt opens the registration", Moves::Animated, true,
         [&] {
             root->dismissViewControllerAnimated(false);
             prompt.showRegisterPanel();
             auto* vc = root->presentedViewController();
             return vc ? vc->view()->shared_from_this() : nullptr;
         }},
        {"the settings' password row pushes the page", Moves::Animated, true,
         [&] {
             Rest(menu);
             menu->_SettingTableView->reloadData();
             menu->_SettingTableView->tapRowAtIndexPath({0, 0});
             return Top(menu.get());
         }},
        {"a changed password pops the page", Moves::Animated, false,
         [&] {
             auto* page = dynamic_cast<RUXOIPadPasswordViewController*>(
                 menu->navigationController()->topViewController());
             // Without the page pushed by the step before there is nothing to pop, so a null view
             // is returned instead of going through a null pointer.
             if (!page) return ui::ViewPtr();
             // Held before the tap, since popping may release the page while its view is still to
             // be judged.
             kept = page->view()->shared_from_this();
             service.SetEntranceAnswer("10001005", {200, R"({"TagCode":0})"});
             page->_oldPasswordTextField->setText("pw");
             page->_newPasswordTextField->setText("new-pw");
             tap(page->btConfirm.get());
             // The pop follows the service's answer, so the loop is pumped until the page leaves
             // the top of the stack; the pointer is only compared, never followed.
             runUntil([&] { return menu->navigationController()->topViewController() != page; });
             return kept;
         }},
        {"sent feedback pops the page", Moves::Animated, false,
         [&] {
             auto page = std::make_shared<RUXOIPadFeedbackViewController>();
             // Pushed without animation and settled, so that the pop after sending is the only
             // movement.
             menu->navigationController()->pushViewController(page, false);
             ui::SettleMotion();
             kept = page->view()->shared_from_this();
             service.SetEntranceAnswer("10007001", {200, R"({"TagCode":0})"});
             page->_feedBackTextView->becomeFirstResponder();
             page->_feedBackTextView->insertText("hello");
             tap(page->btConfirm.get());
             runUntil(
                 [&] { return menu->navigationController()->topViewController() != page.get(); });
             return kept;
         }},
        {"a card over the list it came from pops both at once", Moves::AtOnce, false,
         [&] {
             auto card = Rest(std::make_shared<RUXONewNameCardViewController>());
             auto* nav = card->navigationController();
             auto first = std::make_shared<RUXOBaseViewController>();
             auto list = std::make_shared<RUXOAttentionListViewController>();
             // With the list directly below the card, popping both leaves the first screen on top.
             nav->setViewControllers({first, list, card}, false);
             ui::SettleMotion();
             kept = card->view()->shared_from_this();
             card->popNameCardAndFansFollowsViewController();
             return kept;
         }},
    };
    // A failed step is reported and the later ones still run.
    for (const auto& s : steps) EXPECT_TRUE(testsupport::MovesAsAsked(s));
}

}  // namespace
