// The registration form, the page after it and the login prompt.

#include "AccountsTestSupport.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "accounts/RUXOLoginPromptViewManager.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXORegistrationSuccessViewController.h"
#include "accounts/RUXORegistrationViewController.h"

using namespace accountstest;
namespace keys = service::session_keys;

namespace {

// Codes that name the two calls on the fake service, both for setting answers and for finding
// recorded requests.
constexpr const char* kRegister = "10001002";
constexpr const char* kUpdateAfterRegister = "10001008";

// Presents a fresh registration form for each test, with status counting how often the form and
// the page after it report a login change.
class RegistrationTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        form = std::make_shared<RUXORegistrationViewController>();
        form->loginStatusChangedDelegate = &status;
        present(form);
    }
    void clearToasts() {
        // Walks a copy of the subview list, because removeFromSuperview changes the original while
        // the loop runs.
        for (auto& v : std::vector<ui::ViewPtr>(form->view()->subviews()))
            if (v->tag() == ToastView::kTag) v->removeFromSuperview();
    }
    // Empties both fields first, since one form serves many attempts in a test. The text then goes
    // in through type rather than setText, so the fields' own input rules apply, such as the
    // refusal of a lone space.
    void submit(const std::string& name, const std::string& password) {
        form->nicknameLabel->setText("");
        form->pswordLabel->setText("");
        type(form->nicknameLabel.get(), name);
        type(form->pswordLabel.get(), password);
        tap(form->submitButton.get());
    }
    ui::NavigationController* nav() { return form->navigationController(); }

    std::shared_ptr<RUXORegistrationViewController> form;
    StatusListener status;
};

TEST_F(RegistrationTest, ValidationLimits) {
    struct Case {
        std::string name, password;
        std::string toast;  // "" means accepted (a request goes out)
    };
    // The same text serves a name that is too short and one that is too long; the password text is
    // likewise used at both ends.
    const std::string tooShort = plat::Localized("Username not long enough.");
    const std::string weak = plat::Localized("Password Not Long Enough");
    // Each limit is tried on both sides. Names of 3 to 20 characters pass, so 2 and 21 fail;
    // passwords of 6 to 16 pass, so 5 and 17 fail.
    const Case cases[] = {
        {"ab", "123456", tooShort},
        {std::string(21, 'a'), "123456", tooShort},
        {"abc", "12345", weak},
        {"abc", std::string(17, '1'), weak},
        {"用户名", "123456", ""},  // three characters
        {std::string(20, 'a'), std::string(16, '1'), ""},
        {"abc", "123456", ""},
    };
    // Accepted input is answered with a refusal on purpose: the form then stays open for the next
    // case, and the toast shows that the answer came back.
    service.SetEntranceAnswer(kRegister, {200, R"({"TagCode":1020103})"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.password);
        clearToasts();
        // Makes the counts below belong to this case alone.
        service.ClearRequests();
        submit(c.name, c.password);
        if (c.toast.empty()) {
            EXPECT_EQ(waitForToast(form->view()), plat::Localized("This name is inuse."));
            EXPECT_EQ(sent(kRegister).size(), 1u);
        } else {
            EXPECT_EQ(waitForToast(form->view()), c.toast);
            // Counts requests of every code, so refused input must send nothing whatever.
            EXPECT_EQ(service.RequestCount(), 0u);
        }
    }
}

TEST_F(RegistrationTest, SpacesTypedAloneAreIgnored) {
    // The text is entered as keystrokes, and the space, arriving as an insertion of its own, is
    // dropped.
    type(form->nicknameLabel.get(), "a b");
    EXPECT_EQ(form->nicknameLabel->text(), "ab");
    // Three characters inserted at once, as a paste would do, keep the space inside them: "ab"
    // becomes "abc d".
    form->nicknameLabel->replaceCharactersInRange(2, 0, "c d");
    EXPECT_EQ(form->nicknameLabel->text(), "abc d");
}

TEST_F(RegistrationTest, TermsBoxGatesSubmit) {
    // The terms box starts ticked, so the first tap below clears it and disables the button.
    EXPECT_TRUE(form->submitButton->isEnabled());
    tap(form->licenseButton.get());
    EXPECT_FALSE(form->licenseButton->isSelected());
    EXPECT_FALSE(form->submitButton->isEnabled());
    submit("abc", "123456");
    // Lets the loop run for a while, so that a late toast or request would show up before the
    // checks for none.
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_TRUE(Toasts(form->view()).empty());
    EXPECT_EQ(service.RequestCount(), 0u);
    tap(form->licenseButton.get());
    EXPECT_TRUE(form->submitButton->isEnabled());
}

TEST_F(RegistrationTest, ShowPasswordFlipsSecureEntry) {
    // The password starts hidden; each tap flips the field, and the button's selected state goes
    // with the visible text.
    EXPECT_TRUE(form->pswordLabel->secureTextEntry);
    tap(form->showPasswordButton.get());
    EXPECT_FALSE(form->pswordLabel->secureTextEntry);
    EXPECT_TRUE(form->showPasswordButton->isSelected());
    tap(form->showPasswordButton.get());
    EXPECT_TRUE(form->pswordLabel->secureTextEntry);
}

TEST_F(RegistrationTest, RefusedRegistrations) {
    // Three codes have a text of their own. An unlisted code such as 7 and an empty body both fall
    // back to the general failure.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"TagCode":1020103})", plat::Localized("This name is inuse.")},
        {R"({"TagCode":1020105})", "您的注册次数已达到上限"},
        {R"({"TagCode":1020108})", "您已被加入黑名单限制注册"},
        {R"({"TagCode":7})", plat::Localized("Registration Failed")},
        {"", plat::Localized("Registration Failed")},
    };
    for (const auto& [answer, toast] : cases) {
        SCOPED_TRACE(answer);
        clearToasts();
        service.SetEntranceAnswer(kRegister, {200, answer});
        submit("newbie", "pass1234");
        EXPECT_EQ(waitForToast(form->view()), toast);
    }
    // Checked after all the refusals: none of them may report a change, log the user in or leave
    // the form.
    EXPECT_EQ(status.changes, 0);
    EXPECT_FALSE(mgr().isUserLogined());
    EXPECT_EQ(nav()->topViewController(), form.get());
}

TEST_F(RegistrationTest, SuccessLogsInAndThePageAfterItClosesTheDialog) {
    // Stored as text, but expected in the request as the number 601.
    plat::Bundle::Main().SetInfoValue("StoreID", "601");
    // Plants a guest id beforehand, so that its removal by a successful registration can be seen.
    defaults().setIntegerForKey(99, keys::kGuestUserId);
    service.SetEntranceAnswer(kRegister,
                              {200, R"({"TagCode":0,"loginResult":{"userId":501,"token":"t501",
                     "nickname":"newbie","gender":0},
                     "getRecommendedListResult":{"roomList":[{"userId":8,"roomId":80}]}})"});
    submit("newbie", "pass 1234");
    // The first change is reported by the registration itself; the page after it reports the
    // second one.
    ASSERT_TRUE(runUntil([&] { return status.changes == 1; }));

    auto r = sent(kRegister);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["username"], "newbie");
    EXPECT_EQ(r[0]["psword"], "pass1234");  // the lone space was refused
    EXPECT_EQ(r[0]["channel"], 601);
    EXPECT_TRUE(r[0]["deviceUId"].is_string());

    EXPECT_EQ(mgr().userDetailInfo()->userId, 501);
    EXPECT_EQ(defaults().integerForKey(keys::kOtherLoginType), -2);
    EXPECT_EQ(defaults().stringForKey(keys::kUsername), "newbie");
    EXPECT_FALSE(defaults().objectForKey(keys::kPassword).has_value());
    // The password goes to the credential store and must not appear in the plain defaults, unlike
    // the user name.
    EXPECT_EQ(plat::CredentialStore::Shared().secretForKey(keys::kPassword), "pass1234");
    EXPECT_FALSE(defaults().objectForKey(keys::kGuestUserId).has_value());
    EXPECT_EQ(firstRechargeChecks, 1);
    // The recommended room list of the answer becomes the followArray; it has to exist before it
    // is read through on the next line.
    ASSERT_TRUE(form->myUserInfo->followArray);
    EXPECT_EQ((*form->myUserInfo->followArray)[0]->userId, 8);

    auto* page = dynamic_cast<RUXORegistrationSuccessViewController*>(nav()->topViewController());
    ASSERT_NE(page, nullptr);
    // Registration is complete at this point, so the page offers no way back to the form.
    EXPECT_TRUE(page->navigationItem().hidesBackButton);
    EXPECT_EQ(page->userIdLabel->text(), "501");
    EXPECT_EQ(page->nicknameLabel->text(), "newbie");
    // Gender 0 from the answer selects the female button; the tap below switches to 1.
    EXPECT_TRUE(page->femaleButton->isSelected());
    EXPECT_FALSE(page->maleButton->isSelected());
    writePicture(nav()->view(), "accounts_registration_success");

    tap(page->maleButton.get());
    EXPECT_TRUE(page->maleButton->isSelected());
    EXPECT_FALSE(page->femaleButton->isSelected());
    // The tap changes only the local record. The service learns of it when the enter button sends
    // the update.
    EXPECT_EQ(page->myInfo->gender, 1);
    service.SetEntranceAnswer(kUpdateAfterRegister, {200, R"({"TagCode":12})"});
    tap(page->enterButton.get());
    ASSERT_TRUE(runUntil([&] { return status.changes == 2; }));
    auto u = sent(kUpdateAfterRegister);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0]["userId"], 501);
    EXPECT_EQ(u[0]["token"], "t501");
    EXPECT_EQ(u[0]["gender"], 1);
    EXPECT_EQ(u[0]["nickname"], "newbie");
    // Nobody was picked on the page, so the recommended user 8 is not followed on its own.
    EXPECT_EQ(u[0]["followedIds"], "");
    // A refused update closes the dialog all the same.
    EXPECT_TRUE(settleTransitions());
    // Checked only after the transitions have settled, since the dialog may still be on its way
    // out when the change is reported.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(RegistrationTest, SuccessWithoutLoginResultStillShowsThePage) {
    // The code says success but there is no loginResult, so the page falls back to the id 0. The
    // login type is still stored and the change still reported.
    service.SetEntranceAnswer(kRegister, {200, R"({"TagCode":0})"});
    submit("newbie", "pass1234");
    ASSERT_TRUE(runUntil([&] { return status.changes == 1; }));
    auto* page = dynamic_cast<RUXORegistrationSuccessViewController*>(nav()->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->userIdLabel->text(), "0");
    EXPECT_EQ(defaults().integerForKey(keys::kOtherLoginType), -2);
}

TEST_F(RegistrationTest, FormPicture) {
    type(form->nicknameLabel.get(), "newbie");
    type(form->pswordLabel.get(), "secret");
    writePicture(nav()->view(), "accounts_registration");
}

TEST_F(RegistrationTest, LicenseLinkOpensTheTermsPage) {
    tap(form->licenseLinkButton.get());
    auto* page = dynamic_cast<RUXOAnnouncementViewController*>(nav()->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "使用条款和隐私政策");
    ASSERT_TRUE(page->strUrl);
    // The page loads asynchronously; its content has to be there before the text is searched and
    // the loading view is expected to be gone.
    ASSERT_TRUE(runUntil([&] { return !page->webView->pageContent().empty(); }));
    EXPECT_NE(page->webView->pageContent().find("使用条款"), std::string::npos);
    EXPECT_FALSE(page->loadingView);
}

// ---- Login prompt ----

struct HostScreen : RUXOBaseViewController, LoginStatusChangedDelegate {
    // Counts the login changes that the manager passes on to its host.
    int changes = 0;
    void loginStatusChanged() override { ++changes; }
};

class LoginPromptTest : public AccountsTest {};

TEST_F(LoginPromptTest, PromptButtonOpensTheLoginDialog) {
    auto host = std::make_shared<HostScreen>();
    // The host's view is put into the window directly instead of being presented, so its
    // presentedViewController starts empty and shows only what the manager opens.
    window->addSubview(host->viewPtr());
    RUXOLoginPromptViewManager manager(host.get());
    manager.showLoginPrompt(host->view());
    ASSERT_TRUE(manager.noticeView);
    ASSERT_NE(manager.btLoginOrRegister, nullptr);
    EXPECT_EQ(manager.noticeView->noticeMode, 6);
    EXPECT_EQ(manager.noticeView->noticeView->layer().cornerRadius, 6);
    EXPECT_EQ(manager.noticeView->superview(), host->view());
    writePicture(host->view(), "accounts_login_prompt");

    tap(manager.btLoginOrRegister);
    // The prompt goes away with the tap itself, while the dialog is looked for after one more turn
    // of the main loop.
    EXPECT_FALSE(manager.noticeView);
    plat::RunLoop::Main().RunOnce(0);
    auto* dialog = dynamic_cast<DialogNavigationController*>(host->presentedViewController());
    ASSERT_NE(dialog, nullptr);
    auto* login = dynamic_cast<RUXOLoginViewController*>(dialog->topViewController());
    ASSERT_NE(login, nullptr);
    // The login screen reports to the manager, not to the host. The call below stands for that
    // report and must reach the host exactly once.
    EXPECT_EQ(login->loginStatusChangedDelegate, &manager);
    manager.loginStatusChanged();
    EXPECT_EQ(host->changes, 1);
}

TEST_F(LoginPromptTest, TapOutsideClosesThePromptAndOpensNothing) {
    auto host = std::make_shared<HostScreen>();
    window->addSubview(host->viewPtr());
    RUXOLoginPromptViewManager manager(host.get());
    manager.showLoginPrompt(host->view());
    // Keeps the panel alive: the manager drops its own reference on closing, and the superview is
    // read after that.
    auto panel = manager.noticeView;
    ui::Touch touch;
    // The touch belongs to the outer panel itself rather than to the notice inside it, which is
    // what makes it a tap outside.
    touch.view = panel.get();
    panel->touchesBegan({&touch});
    EXPECT_FALSE(manager.noticeView);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(LoginPromptTest, PanelsWithAndWithoutAHost) {
    // Without a host there is nothing to present on and no one to inform. These calls have no
    // expectations after them; the test passes if they simply return.
    RUXOLoginPromptViewManager orphan(nullptr);
    orphan.showLoginPanel();
    orphan.showRegisterPanel();
    orphan.loginStatusChanged();  // nobody to tell

    // A host that does not answer loginStatusChanged is not told.
    auto plain = std::make_shared<RUXOBaseViewController>();
    window->addSubview(plain->viewPtr());
    // This host can present a dialog but is not a LoginStatusChangedDelegate. The manager must
    // still open the panel, take the form's report and then let it end there.
    RUXOLoginPromptViewManager manager(plain.get());
    manager.showRegisterPanel();
    auto* dialog = dynamic_cast<DialogNavigationController*>(plain->presentedViewController());
    ASSERT_NE(dialog, nullptr);
    auto* form = dynamic_cast<RUXORegistrationViewController*>(dialog->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->loginStatusChangedDelegate, &manager);
    manager.loginStatusChanged();
}

}  // namespace
