// The login dialog and the auto-login against the fake service.

#include "AccountsTestSupport.h"
#include "accounts/AccountsInstall.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXORegistrationSuccessViewController.h"
#include "accounts/RUXORegistrationViewController.h"
#include "tests/support/golden/Golden.h"

using namespace accountstest;
using testsupport::Answer;
namespace keys = service::session_keys;

namespace {

// Drives RUXOLoginViewController against canned service answers, first as a presented dialog and
// then as an auto-login without a view. Input enters through the text fields, the partner rows,
// the partner callbacks or a saved login, and becomes a kLogin request; the outcome is read from
// mgr(), the stored defaults, toasts and the listeners' counts. An answer has to be set before the
// action that asks for it, and since answers arrive later, the tests wait on a listener, a toast
// or a request before they read shared state.
constexpr const char* kLogin = "10001013";
constexpr const char* kPartnerRegister = "10001006";

class LoginTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // The fake partners are set up before the dialog is built; the partner tests reach them
        // through partners[], qq() and sina().
        preparePartners();
        login = std::make_shared<RUXOLoginViewController>();
        login->loginStatusChangedDelegate = &status;
        present(login);
    }
    // Returns right after the tap, before any answer is in. Callers have to wait with runUntil or
    // waitForToast before they check a result.
    void fillAndSubmit(const std::string& name, const std::string& password) {
        type(login->nicknameLabel.get(), name);
        type(login->pswordLabel.get(), password);
        tap(login->loginButton.get());
    }
    // The dialog is presented from root, so root presenting nothing means that it has closed.
    bool dialogOpen() const { return root->presentedViewController() != nullptr; }

    std::shared_ptr<RUXOLoginViewController> login;
    StatusListener status;
};

TEST_F(LoginTest, PasswordLoginStoresTheLoginAndClosesTheDialog) {
    service.SetEntranceAnswer(
        kLogin, {200, R"({"TagCode":0,"userId":77,"token":"tk77","nickname":"Ann","money":1200})"});
    // Both pictures are taken before anything is typed, so the golden image holds the empty form.
    writePicture(login->navigationController()->view(), "accounts_login");
    EXPECT_TRUE(testsupport::MatchesGolden(login->navigationController()->view(), "login"));
    fillAndSubmit("ann", "secret1");
    ASSERT_TRUE(runUntil([&] { return status.changes > 0; }));

    auto requests = sent(kLogin);
    ASSERT_EQ(requests.size(), 1u);
    // A typed login goes out as type -2, and the same number is stored under kOtherLoginType
    // below. AutoLoginTest starts from that stored number.
    EXPECT_EQ(requests[0]["loginType"], -2);
    EXPECT_EQ(requests[0]["username"], "ann");
    EXPECT_EQ(requests[0]["psword"], "secret1");
    EXPECT_EQ(requests[0]["platform"], 4);

    auto me = mgr().userDetailInfo();
    EXPECT_EQ(me->userId, 77);
    EXPECT_EQ(me->token, "tk77");
    EXPECT_EQ(me->money, 1200);
    EXPECT_TRUE(mgr().isUserLogined());
    EXPECT_EQ(defaults().integerForKey(keys::kOtherLoginType), -2);
    EXPECT_EQ(defaults().stringForKey(keys::kUsername), "ann");
    // The password is a secret: the credential store only.
    EXPECT_FALSE(defaults().objectForKey(keys::kPassword).has_value());
    EXPECT_EQ(plat::CredentialStore::Shared().secretForKey(keys::kPassword), "secret1");
    // Closing runs as a transition; it has to settle before dialogOpen() can tell that the dialog
    // is gone.
    EXPECT_TRUE(settleTransitions());
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(status.changes, 1);
    EXPECT_EQ(firstRechargeChecks, 1);
    // A password login does not refresh the QQ membership. In PartnerProfileChoosesTheLoginKind
    // the login of kind 1 does.
    EXPECT_EQ(qq().vipUpdates, 0);
}

TEST_F(LoginTest, RefusalsAndFailures) {
    // One submit of the form and what must follow. A case with no answer must be refused locally,
    // before a request goes out.
    struct Case {
        const char* name;
        const char* password;
        bool network;
        std::optional<std::string> answer;  // nothing: no request expected
        std::string toast;
        int statusChanges;
    };
    // The name is checked before the password, so two empty fields ask for the username. All
    // answers arrive with HTTP 200, so the body decides: code 1030102 gets its own toast and
    // leaves the listener untouched, while 1070103, 5 and a body that is not JSON give the general
    // toast and one status change.
    const Case cases[] = {
        {"", "pw", true, std::nullopt, plat::Localized("Please Enter Username"), 0},
        {"", "", true, std::nullopt, plat::Localized("Please Enter Username"), 0},
        {"ann", "", true, std::nullopt, plat::Localized("Please Enter Password"), 0},
        {"ann", "pw", false, std::nullopt, plat::Localized("NoNetwork"), 0},
        {"ann", "pw", true, R"({"TagCode":1030102})", plat::Localized("UsernamePasswordError"), 0},
        {"ann", "pw", true, R"({"TagCode":1070103})", plat::Localized("Login Failed"), 1},
        {"ann", "pw", true, R"({"TagCode":5})", plat::Localized("Login Failed"), 1},
        {"ann", "pw", true, "<html>busy</html>", plat::Localized("Login Failed"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password + " " + c.answer.value_or("-"));
        // One dialog serves the whole table, so requests, counter, fields and old toasts are
        // cleared here. A toast left from the case before could otherwise satisfy waitForToast at
        // once.
        service.ClearRequests();
        status.changes = 0;
        login->nicknameLabel->setText("");
        login->pswordLabel->setText("");
        // Loops over a copy because removeFromSuperview changes the list of subviews.
        for (auto& v : std::vector<ui::ViewPtr>(login->view()->subviews()))
            if (v->tag() == ToastView::kTag) v->removeFromSuperview();
        if (c.answer) service.SetEntranceAnswer(kLogin, {200, *c.answer});
        // The override lasts for this pass of the loop only, so an offline case does not affect
        // the next one.
        plat::Reachability::ScopedOverride net(c.network ? plat::NetworkStatus::ReachableViaWiFi
                                                         : plat::NetworkStatus::NotReachable);
        fillAndSubmit(c.name, c.password);
        EXPECT_EQ(waitForToast(login->view()), c.toast);
        if (c.answer) {
            // The toast alone does not show that the work is over. Draining the queues and then
            // running the main loop once lets a surplus request or status change show up before
            // the counts are read.
            ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
            plat::RunLoop::Main().RunOnce(0);
            EXPECT_EQ(sent(kLogin).size(), 1u);
        } else {
            EXPECT_EQ(service.RequestCount(), 0u);
        }
        EXPECT_EQ(status.changes, c.statusChanges);
        EXPECT_FALSE(mgr().isUserLogined());
        EXPECT_EQ(mgr().userDetailInfo()->userId, 0);
        EXPECT_TRUE(dialogOpen());
    }
    EXPECT_EQ(firstRechargeChecks, 0);
}

// The second Return submits a form that is still empty, so the toast asking for a username is the
// proof that the submit ran.
TEST_F(LoginTest, ReturnKeyMovesOnAndSubmits) {
    login->nicknameLabel->becomeFirstResponder();
    login->nicknameLabel->pressReturn();
    EXPECT_TRUE(login->pswordLabel->isFirstResponder());
    login->pswordLabel->pressReturn();
    EXPECT_EQ(waitForToast(login->view()), plat::Localized("Please Enter Username"));
    // Tapping this button must not reach the service either; the count below covers both the empty
    // submit and this tap.
    tap(login->forgetPswordButton.get());
    EXPECT_EQ(service.RequestCount(), 0u);
}

TEST_F(LoginTest, PartnerRowsAuthorizeInsideTheDialog) {
    auto* table = login->otherLoginMethodTableView.get();
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "用快播账号登录");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->textLabel()->text(), "用快玩账号登录");
    auto* first = table->cellForRowAtIndexPath({0, 0});
    // The label gets its position during layout, so layout is forced before the frame is read.
    first->setNeedsLayout();
    first->layoutIfNeeded();
    EXPECT_EQ(first->textLabel()->frame().origin.x, 70);
    // Maps a table row to an index in partners[]. The first two are swapped: row 0 is partners[1]
    // and row 1 is partners[0]; rows 2 and 3 match their index.
    const int order[] = {1, 0, 2, 3};  // rows: QQ, Sina Weibo, then the adapter accounts
    for (int row = 0; row < 4; ++row) {
        table->tapRowAtIndexPath({0, row});
        auto& partner = *partners[order[row]];
        ASSERT_EQ(partner.authorizeParents.size(), 1u) << row;
        // The parent is the navigation controller's view, not the login screen's own, so the
        // partner's page is placed at the level of the whole dialog.
        EXPECT_EQ(partner.authorizeParents[0], login->navigationController()->view());
        EXPECT_EQ(partner.delegate, login.get());
    }
    // Leaving the dialog takes the screen away from every partner.
    login->viewWillDisappear(false);
    for (auto& p : partners) EXPECT_EQ(p->delegate, nullptr);

    // Row 1 was already tapped once in the loop. Offline the tap must not start another
    // authorization, so the count stays at 1.
    plat::Reachability::ScopedOverride off(plat::NetworkStatus::NotReachable);
    table->tapRowAtIndexPath({0, 1});
    EXPECT_EQ(sina().authorizeParents.size(), 1u);
}

TEST_F(LoginTest, PartnerProfileChoosesTheLoginKind) {
    // The partner and the type in its profile together decide the loginType that is sent. Partner
    // 2 gives 3 for type 0 but 5 for type 2; partner 3 gives 4 for type 1 and 0 for type 3.
    struct Case {
        int partner;
        std::optional<int> type;  // nothing: the profile does not say
        int loginType;
    };
    // A profile without a type reads as type 0.
    const Case cases[] = {
        {0, 0, 2}, {1, 0, 1}, {2, 0, 3}, {3, 1, 4}, {2, 2, 5}, {2, std::nullopt, 3}, {3, 3, 0}};
    service.SetEntranceAnswer(kLogin, {200, R"({"TagCode":0,"userId":9,"token":"t9"})"});
    for (const Case& c : cases) {
        // Folds the case into one number for the trace: partner 3 with type 3 reads 33, and
        // partner 2 without a type reads 20 - 1 = 19.
        SCOPED_TRACE(c.partner * 10 + c.type.value_or(-1));
        service.ClearRequests();
        // Follows the order of a real partner login: first the news that access was granted, then
        // the profile. The kLogin request is expected after the second call.
        login->otherPlatformDidAutherized(partners[c.partner].get());
        // The gender is given as the string "1", yet the user info must hold the number 1 at the
        // end.
        nlohmann::json profile = {{"uuid", "u-" + std::to_string(c.partner)},
                                  {"name", "Nick"},
                                  {"photo", "http://x/p.jpg"},
                                  {"gender", "1"}};
        if (c.type) profile["type"] = *c.type;
        login->otherPlatformDidAutherizedWithUserInfo(partners[c.partner].get(), profile);
        ASSERT_TRUE(service.WaitForRequests(1, 10));
        auto requests = sent(kLogin);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["loginType"], c.loginType);
        EXPECT_EQ(requests[0]["uuid"], "u-" + std::to_string(c.partner));
        // Accepts a missing psword as well as one that is null; what must not appear is a password
        // string.
        EXPECT_FALSE(requests[0].contains("psword") && requests[0]["psword"].is_string());
        // Lets this case's answer be handled to the end before the next one clears the requests,
        // so that a late result cannot land in the wrong case.
        ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
        plat::RunLoop::Main().RunOnce(0);
    }
    // Of the seven cases one has loginType 1, so the membership is refreshed once. The uuid comes
    // from the last case, partner 3, and the nickname from the profile because the service's
    // answer has none.
    EXPECT_EQ(qq().vipUpdates, 1);
    EXPECT_EQ(defaults().stringForKey(keys::kOtherLoginUuid), "u-3");
    EXPECT_EQ(mgr().userDetailInfo()->nickname, "Nick");
    EXPECT_EQ(mgr().userDetailInfo()->gender, 1);
}

TEST_F(LoginTest, FailedPartnerLoginToasts) {
    // The first callback puts up the loading view and the second takes it down again, even when no
    // profile came. A missing profile ends the login before the service is asked.
    login->otherPlatformDidAutherized(&qq());
    EXPECT_TRUE(login->loadingView);
    login->otherPlatformDidAutherizedWithUserInfo(&qq(), std::nullopt);
    EXPECT_FALSE(login->loadingView);
    EXPECT_EQ(waitForToast(login->view()), plat::Localized("Login Failed"));
    EXPECT_EQ(service.RequestCount(), 0u);
}

TEST_F(LoginTest, UnknownPartnerAccountIsRegisteredOnTheSpot) {
    // The post made after the registration is put together from these two values: the text, then
    // the address inside full-width brackets.
    plat::Bundle::Main().SetInfoValue("AppShareString", "Come and watch");
    plat::Bundle::Main().SetInfoValue("AppShareUrl", "http://h/d");
    // A guest id left from earlier use; it must be gone from the defaults once the registration
    // has gone through.
    defaults().setIntegerForKey(555, keys::kGuestUserId);
    // The code that a typed login shows as a plain failure means something else for a partner
    // account: the dialog goes on to kPartnerRegister with the same profile.
    service.SetEntranceAnswer(kLogin, {200, R"({"TagCode":1070103})"});
    // The room list holds a null and a userId given as a string. The null is skipped and "6" is
    // read as 6, so three entries become a followArray of two.
    service.SetEntranceAnswer(
        kPartnerRegister,
        {200, R"({"TagCode":0,"loginResult":{"userId":31,"token":"t31","nickname":"Weibo Nick"},
                 "getRecommendedListResult":{"roomList":[{"userId":5,"nickname":"A"},null,
                 {"userId":"6","nickname":"B","portrait_path_128":"p6"}]}})"});
    nlohmann::json profile = {
        {"uuid", "wb-1"}, {"name", "Weibo Nick"}, {"photo", "http://x/p.jpg"}, {"gender", 0}};
    login->otherPlatformDidAutherizedWithUserInfo(&sina(), profile);
    ASSERT_TRUE(runUntil([&] { return status.changes > 0; }));

    auto reg = sent(kPartnerRegister);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0]["uuid"], "wb-1");
    EXPECT_EQ(reg[0]["openPlatform"], 2);
    EXPECT_EQ(reg[0]["nickname"], "Weibo Nick");
    EXPECT_EQ(reg[0]["gender"], 0);
    EXPECT_EQ(reg[0]["photo"], "http://x/p.jpg");

    EXPECT_EQ(mgr().userDetailInfo()->userId, 31);
    EXPECT_EQ(defaults().integerForKey(keys::kOtherLoginType), 2);
    EXPECT_EQ(defaults().stringForKey(keys::kOtherLoginUuid), "wb-1");
    EXPECT_FALSE(defaults().objectForKey(keys::kGuestUserId).has_value());
    ASSERT_EQ(sina().shared.size(), 1u);
    EXPECT_EQ(sina().shared[0].first, "Come and watch（地址http://h/d）");
    EXPECT_EQ(sina().shared[0].second, "banner-1.jpg");
    auto follow = mgr().userDetailInfo()->followArray;
    ASSERT_TRUE(follow);
    ASSERT_EQ(follow->size(), 2u);
    EXPECT_EQ((*follow)[1]->userId, 6);
    EXPECT_EQ((*follow)[1]->portrait_path_128, "p6");

    // After the registration the success page is on top of the same navigation controller, so the
    // dialog stays open instead of closing as it does after a password login.
    auto* page = dynamic_cast<RUXORegistrationSuccessViewController*>(
        login->navigationController()->topViewController());
    ASSERT_NE(page, nullptr);
    // The listener has been told by now, and the page gets no pointer to it, so the page cannot
    // report the same login again; the count below stays at 1.
    EXPECT_EQ(page->loginStatusChangedDelegate, nullptr);
    EXPECT_EQ(page->myInfo, mgr().userDetailInfo());
    EXPECT_EQ(firstRechargeChecks, 1);
    EXPECT_EQ(status.changes, 1);
}

TEST_F(LoginTest, FailedPartnerRegistration) {
    service.SetEntranceAnswer(kLogin, {200, R"({"TagCode":1070103})"});
    // A TagCode of 0 does not suffice: without a loginResult there is no user to log in, so the
    // first answer fails like the error code and the unreadable body.
    for (const char* answer : {R"({"TagCode":0})", R"({"TagCode":3})", "oops"}) {
        SCOPED_TRACE(answer);
        service.SetEntranceAnswer(kPartnerRegister, {200, answer});
        for (auto& v : std::vector<ui::ViewPtr>(login->view()->subviews()))
            if (v->tag() == ToastView::kTag) v->removeFromSuperview();
        login->otherPlatformDidAutherizedWithUserInfo(&qq(), nlohmann::json{{"uuid", "q"}});
        EXPECT_EQ(waitForToast(login->view()), plat::Localized("Registration Failed"));
    }
    // The refused login that led to the registration is not reported, and neither is the failed
    // registration, so the listener hears nothing.
    EXPECT_EQ(status.changes, 0);
    EXPECT_FALSE(mgr().isUserLogined());
    EXPECT_TRUE(sina().shared.empty());
}

TEST_F(LoginTest, RegisterButtonPushesTheFormWithTheSameListener) {
    tap(login->registerButton.get());
    auto* form = dynamic_cast<RUXORegistrationViewController*>(
        login->navigationController()->topViewController());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->loginStatusChangedDelegate, &status);
}

// ---- Auto-login ----

class AutoLoginTest : public AccountsTest {
  protected:
    // Starts an auto-login on a controller that is never presented. Both listeners are set before
    // autoLogin() so that the outcome has somewhere to go. The caller may drop the returned
    // pointer while the request is running.
    std::shared_ptr<RUXOLoginViewController> start() {
        auto vc = std::make_shared<RUXOLoginViewController>();
        vc->delegate = &listener;
        vc->loginStatusChangedDelegate = &status;
        vc->autoLogin();
        return vc;
    }
    AutoLoginListener listener;
    StatusListener status;
};

TEST_F(AutoLoginTest, SavedLoginsAreSentAgain) {
    preparePartners();
    struct Case {
        int storedType;
        int loginType;
    };
    // Stored type 100 is the legacy kind and is sent as -2, like a password login; the other types
    // are sent as they were stored.
    for (Case c : {Case{-2, -2}, Case{100, -2}, Case{1, 1}, Case{4, 4}}) {
        SCOPED_TRACE(c.storedType);
        service.ClearRequests();
        // Name, password and uuid are stored in all four cases, so the checks below show that the
        // login type picks which of them goes into the request.
        mgr().saveLogin(c.storedType, "bob", "pw-bob", "uuid-9");
        listener.results.clear();
        service.SetEntranceAnswer(kLogin, {200, R"({"TagCode":0,"userId":12,"token":"t12"})"});
        {
            auto vc = start();
            EXPECT_FALSE(vc->isViewLoaded());
        }  // the request keeps the controller alive
        ASSERT_TRUE(runUntil([&] { return !listener.results.empty(); }));
        EXPECT_TRUE(listener.results[0]);
        auto r = sent(kLogin);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0]["loginType"], c.loginType);
        if (c.loginType == -2) {
            EXPECT_EQ(r[0]["username"], "bob");
            EXPECT_EQ(r[0]["psword"], "pw-bob");
        } else {
            EXPECT_EQ(r[0]["uuid"], "uuid-9");
        }
        // Nothing stored again: the legacy kind stays as it was.
        EXPECT_EQ(defaults().integerForKey(keys::kOtherLoginType), c.storedType);
        EXPECT_EQ(mgr().userDetailInfo()->userId, 12);
    }
    // One of the four cases is a QQ login, hence one membership refresh, while the deposit check
    // and the status change come once per case.
    EXPECT_EQ(qq().vipUpdates, 1);
    EXPECT_EQ(firstRechargeChecks, 4);
    EXPECT_EQ(status.changes, 4);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AutoLoginTest, TheProgramsAutomaticLoginTakesTheDialogsWholePath) {
    // Start-up, token and room re-logins all run this one: a QQ login
    // refreshes the membership and checks for a first deposit, as a login
    // typed in the dialog does.
    preparePartners();
    // A partner login is repeated from its type and uuid; name and password are not needed.
    mgr().saveLogin(1, std::nullopt, std::nullopt, "uuid-9");
    service.SetEntranceAnswer(kLogin, {200, R"({"TagCode":0,"userId":12,"token":"t12"})"});
    std::vector<bool> results;
    RunAutoLogin([&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(mgr().userDetailInfo()->userId, 12);
    EXPECT_EQ(qq().vipUpdates, 1);
    EXPECT_EQ(firstRechargeChecks, 1);
    // A failed one reports NO and checks nothing.
    service.SetEntranceAnswer(kLogin, {200, R"({"TagCode":9})"});
    RunAutoLogin([&](bool ok) { results.push_back(ok); });
    // The results pile up in one vector, so the second answer is there when the size reaches 2.
    ASSERT_TRUE(runUntil([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(firstRechargeChecks, 1);
}

// Checks that a failed auto-login gives its listener a NO and leaves the view unloaded. The status
// listener follows the same rule as in the dialog: code 1030102 does not reach it, the other codes
// used here do, once.
TEST_F(AutoLoginTest, FailuresReportNo) {
    struct Case {
        int storedType;
        const char* answer;
        int statusChanges;
    };
    // An unregistered partner account is no registration here: the caller
    // (and its "logging in" overlay) hears of the failure.
    for (Case c : {Case{-2, R"({"TagCode":1030102})", 0}, Case{-2, R"({"TagCode":9})", 1},
                   Case{-2, R"({"TagCode":1070103})", 1}, Case{1, R"({"TagCode":1070103})", 1},
                   Case{2, R"({"TagCode":1070103})", 1}}) {
        SCOPED_TRACE(std::to_string(c.storedType) + c.answer);
        mgr().saveLogin(c.storedType, "bob", "pw", "uuid-9");
        listener.results.clear();
        status.changes = 0;
        service.SetEntranceAnswer(kLogin, {200, c.answer});
        auto vc = start();
        ASSERT_TRUE(runUntil([&] { return !listener.results.empty(); }));
        EXPECT_FALSE(listener.results[0]);
        EXPECT_EQ(status.changes, c.statusChanges);
        EXPECT_FALSE(vc->isViewLoaded());
    }
    EXPECT_EQ(firstRechargeChecks, 0);
    // Types 1 and 2 got the code that makes the dialog register a partner account, so an empty
    // list here shows that auto-login does not take that path.
    EXPECT_TRUE(sent(kPartnerRegister).empty());
}

}  // namespace
