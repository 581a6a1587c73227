// The settings menu with its pages, and the props and cars list.

#include "AccountsTestSupport.h"
#include "accounts/BindAccountViewController.h"
#include "accounts/MoreSettingsViewController.h"
#include "accounts/MyPropsViewController.h"
#include "accounts/OnSoftwareViewController.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "accounts/RUXOFeedbackViewController.h"
#include "accounts/RUXOPasswordViewController.h"
#include "platform/ui/AlertView.h"

using namespace accountstest;
namespace keys = service::session_keys;

namespace {

// Each code serves twice: SetEntranceAnswer files the scripted reply under it, and sent() uses it
// to pick out the requests made for it.
constexpr const char* kChangePassword = "10001005";
constexpr const char* kFeedback = "10007001";
constexpr const char* kMyProps = "10005019";

// Counts the calls the menu makes to its delegate. The comma expression raises the counter first
// and then returns true, so the menu is told that the request was handled.
struct MenuDelegate : MoreSettingsDelegate {
    int logins = 0, logouts = 0;
    bool helpToLoginOrRegister() override { return ++logins, true; }
    bool helpToLoginOut() override { return ++logouts, true; }
};

// Builds the menu but leaves presenting it to each test, because the login has to be in place
// before the menu appears: its button caption and its rows depend on it. What would leave the
// application ends up in opened and updateChecks, where a test can look at it.
class SettingsTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        menu = std::make_shared<MoreSettingsViewController>();
        menu->delegate = &menuDelegate;
        // Returning true reports the address as opened, while the test only records it.
        ui::Application::sharedApplication().setURLHandler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        AccountServices::shared().checkUpdate = [this](ui::ViewController* vc) {
            updateChecks.push_back(vc);
        };
    }
    // The handler captures this fixture and sits in the shared application object, so it has to go
    // before the fixture is destroyed.
    void TearDown() override {
        ui::Application::sharedApplication().setURLHandler(nullptr);
        AccountsTest::TearDown();
    }
    // Hides the base logIn. The base call sets up the session, then saveLogin records how the user
    // came in. The tests use type -2 with a password for an ordinary account and type 1 without
    // one for a partner login.
    void logIn(int loginType, const std::optional<std::string>& password) {
        AccountsTest::logIn();
        mgr().saveLogin(loginType, "me", password, "uuid");
    }
    // Goes through the navigation controller, so call it only after present(menu).
    ui::ViewController* top() { return menu->navigationController()->topViewController(); }
    // A shown table has loaded its rows; then the tap.
    void select(int section, int row) {
        menu->_SettingTableView->reloadData();
        menu->_SettingTableView->tapRowAtIndexPath({section, row});
    }

    std::shared_ptr<MoreSettingsViewController> menu;
    MenuDelegate menuDelegate;
    std::vector<std::string> opened;
    // These pointers are only compared with the menu's address, never used to reach the object.
    std::vector<ui::ViewController*> updateChecks;
};

// A guest gets the same toast from the three rows that need an account, and no page is pushed. The
// remaining rows are left out here because they work without a login or are not part of this rule.
TEST_F(SettingsTest, GuestIsAskedToLogIn) {
    present(menu);
    EXPECT_EQ(menu->_backBtnLogoutImg->currentTitle(), "登录／注册");
    writePicture(menu->navigationController()->view(), "accounts_settings");
    for (auto [section, row] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 2}}) {
        // Walks a copy of the list, since removing a view changes the list being walked. Without
        // the removal, the toast of the previous row would satisfy waitForToast for the next one.
        for (auto& v : std::vector<ui::ViewPtr>(menu->view()->subviews()))
            if (v->tag() == ToastView::kTag) v->removeFromSuperview();
        select(section, row);
        EXPECT_EQ(waitForToast(menu->view()), plat::Localized("Not Login"));
        EXPECT_EQ(top(), menu.get());
    }
    // The same button serves login and logout. For a guest it goes straight to the delegate, with
    // no question in between.
    tap(menu->_backBtnLogoutImg.get());
    EXPECT_EQ(menuDelegate.logins, 1);
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
}

// Visits the rows of both sections in order as a logged-in user. A row that pushes a page is
// followed by a pop without animation, so that the next tap again starts with the menu on top.
TEST_F(SettingsTest, RowsOpenTheirPages) {
    logIn(-2, "pw");
    present(menu);
    EXPECT_EQ(menu->_backBtnLogoutImg->currentTitle(), plat::Localized("Logout"));
    auto* nav = menu->navigationController();

    select(0, 0);
    EXPECT_NE(dynamic_cast<RUXOIPadPasswordViewController*>(top()), nullptr);
    nav->popViewControllerAnimated(false);

    select(0, 1);
    EXPECT_NE(dynamic_cast<BindAccountViewController*>(top()), nullptr);
    nav->popViewControllerAnimated(false);

    select(1, 0);
    auto* page = dynamic_cast<RUXOAnnouncementViewController*>(top());
    // An assertion that stops the test, because the next lines read through the pointer.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "精品应用推荐");
    EXPECT_EQ(page->strUrl, service.BaseUrl() + "/m/recommend/iphone.php");
    nav->popViewControllerAnimated(false);

    // This row hands an address to the application instead of pushing a page, so there is nothing
    // to pop afterwards.
    select(1, 1);
    ASSERT_EQ(opened.size(), 1u);
    // rfind with start position 0 can match only at the beginning, which makes this a test for the
    // prefix.
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    // Compares the address up to "id=" and leaves the id itself open.
    EXPECT_NE(opened[0].find(
                  "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id="),
              std::string::npos);

    select(1, 2);
    EXPECT_NE(dynamic_cast<RUXOIPadFeedbackViewController*>(top()), nullptr);
    nav->popViewControllerAnimated(false);

    // The update check receives the menu itself as the controller to work from.
    select(1, 3);
    ASSERT_EQ(updateChecks.size(), 1u);
    EXPECT_EQ(updateChecks[0], menu.get());

    select(1, 4);
    auto* about = dynamic_cast<OnSoftwareViewController*>(top());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->_versionLabel->text(),
              "版本: " + plat::Bundle::Main().InfoString("CFBundleShortVersionString"));
    tap(about->_enterWebsiteBtn.get());
    // opened already holds the review address from row 1 of this section, so the website is looked
    // up as the last entry.
    EXPECT_EQ(opened.back(), service.BaseUrl() + "/");
}

// Button 0 of the alert keeps the session and button 1 confirms. The delegate hears of the logout
// only after the confirmation.
TEST_F(SettingsTest, LogoutAsksFirst) {
    logIn(-2, "pw");
    present(menu);
    tap(menu->_backBtnLogoutImg.get());
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "您确定要退出当前帐号吗？");
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(menuDelegate.logouts, 0);
    // The first alert is gone, so this tap has to raise a new one for the next line to press.
    tap(menu->_backBtnLogoutImg.get());
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    EXPECT_EQ(menuDelegate.logouts, 1);
}

// A partner login has no password stored here that could be changed. The row explains this in a
// toast and the menu stays on top, although the user is logged in.
TEST_F(SettingsTest, PartnerLoginCannotChangeThePassword) {
    logIn(1, std::nullopt);
    present(menu);
    select(0, 0);
    EXPECT_EQ(waitForToast(menu->view()),
              plat::Localized("Can Not Change Pwd Becouse Login By Other Platform"));
    EXPECT_EQ(top(), menu.get());
}

// Runs one page through its stages in order: refusals made on the page, showing the passwords, a
// refusal by the service, and success. The stages build on each other, since the text fields and
// the stored password carry over.
TEST_F(SettingsTest, PasswordChange) {
    logIn(-2, "old-pw");
    present(menu);
    select(0, 0);
    auto* page = dynamic_cast<RUXOIPadPasswordViewController*>(top());
    ASSERT_NE(page, nullptr);
    writePicture(menu->navigationController()->view(), "accounts_password");
    struct Case {
        const char* oldPw;
        const char* newPw;
        std::string toast;
    };
    // The third entry is the stored "old-pw" without its last letter, so a comparison that accepts
    // a mere beginning would be noticed.
    const Case refusals[] = {
        {"", "n", plat::Localized("TextFieldEmpty")},
        {"old-pw", "", plat::Localized("TextFieldEmpty")},
        {"old-p", "new", plat::Localized("WrongOldPwd")},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(std::string(c.oldPw) + "/" + c.newPw);
        // The first two cases expect the same text, so a toast left over from the first would let
        // the second pass without a new one.
        for (auto& v : std::vector<ui::ViewPtr>(page->view()->subviews()))
            if (v->tag() == ToastView::kTag) v->removeFromSuperview();
        page->_oldPasswordTextField->setText(c.oldPw);
        page->_newPasswordTextField->setText(c.newPw);
        tap(page->btConfirm.get());
        EXPECT_EQ(waitForToast(page->view()), c.toast);
    }
    // All three refusals are decided on the page, before anything reaches the service.
    EXPECT_EQ(service.RequestCount(), 0u);

    // One tap uncovers both fields.
    tap(page->_passwordShow.get());
    EXPECT_FALSE(page->_oldPasswordTextField->secureTextEntry);
    EXPECT_FALSE(page->_newPasswordTextField->secureTextEntry);

    // The HTTP status is 200, yet a TagCode other than 0 makes the change fail.
    service.SetEntranceAnswer(kChangePassword, {200, R"({"TagCode":5})"});
    page->_oldPasswordTextField->setText("old-pw");
    page->_newPasswordTextField->setText("new-pw");
    clearToasts(page->view());
    tap(page->btConfirm.get());
    EXPECT_EQ(waitForToast(page->view()), "修改密码失败");
    auto r = sent(kChangePassword);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["oldpwd"], "old-pw");
    EXPECT_EQ(r[0]["newpwd"], "new-pw");
    // The test typed only the two passwords; the user id and token are added from the session.
    EXPECT_EQ(r[0]["userId"], 7);
    EXPECT_EQ(r[0]["token"], "tk7");

    service.SetEntranceAnswer(kChangePassword, {200, R"({"TagCode":0})"});
    // Fetched before the tap because success pops the page. The success toast is then looked for
    // on the navigation controller's view, which outlives the page, and page is not used again.
    auto* nav = menu->navigationController();
    // Sends the same two passwords again. This gets past the check of the old one only if the
    // failed attempt left "old-pw" stored.
    tap(page->btConfirm.get());
    ASSERT_TRUE(runUntil([&] { return top() == menu.get(); }));
    EXPECT_EQ(waitForToast(nav->view()), plat::Localized("PwdChangeSuccess"));
    // After success the new password is in the credential store, and the user defaults must hold
    // nothing under the same key.
    EXPECT_EQ(plat::CredentialStore::Shared().secretForKey(keys::kPassword), "new-pw");
    EXPECT_FALSE(defaults().objectForKey(keys::kPassword).has_value());
}

// Covers the empty text, an unreadable answer and success. The page closes only in the last case,
// so the text survives a failure and can be sent again.
TEST_F(SettingsTest, Feedback) {
    logIn(-2, "pw");
    present(menu);
    select(1, 2);
    auto* page = dynamic_cast<RUXOIPadFeedbackViewController*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->placeholder->isHidden());
    tap(page->btConfirm.get());
    EXPECT_EQ(waitForToast(page->view()), plat::Localized("TextFieldEmpty"));

    page->_feedBackTextView->becomeFirstResponder();
    page->_feedBackTextView->insertText("   ");
    // Three spaces already count as text for the placeholder, as they do for the check behind the
    // confirm button.
    EXPECT_TRUE(page->placeholder->isHidden());
    // Status 200 with a body that is no JSON must end in the failure toast.
    service.SetEntranceAnswer(kFeedback, {200, "not json"});
    clearToasts(page->view());
    tap(page->btConfirm.get());
    EXPECT_EQ(waitForToast(page->view()), plat::Localized("Feedback failed"));
    auto r = sent(kFeedback);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["content"], "   ");  // only the empty text is refused
    EXPECT_EQ(r[0]["userId"], 7);

    service.SetEntranceAnswer(kFeedback, {200, R"({"TagCode":0})"});
    // Nothing is typed again: the spaces from the failed attempt are still in the field, otherwise
    // this tap would be refused as empty.
    tap(page->btConfirm.get());
    ASSERT_TRUE(runUntil([&] { return top() == menu.get(); }));
}

// ---- Props and cars ----

class PropsTest : public AccountsTest {
  protected:
    // Sets the owner and the mode before presenting, as the title and the request depend on them.
    // User id 0 means the own list: OwnPropsAndCars passes 0 and finds 7 in the request.
    std::shared_ptr<MyPropsViewController> open(int userId, bool carsOnly) {
        auto vc = std::make_shared<MyPropsViewController>();
        vc->userId = userId;
        vc->bOnlyCarList = carsOnly;
        present(vc);
        return vc;
    }
    // Returns null while no such label is shown. The tests use that both to wait for the label and
    // to check that it is absent.
    static ui::Label* EmptyLabel(MyPropsViewController* vc) {
        return vc->view()->viewWithTagAs<ui::Label>(MyPropsViewController::kEmptyLabelTag);
    }
};

TEST_F(PropsTest, LeftTimeTexts) {
    // Times are milliseconds, cut down to whole hours and split into days. 25 * 3600000 gives 1
    // day 1 hour, while 59 minutes give no whole hour and count as expired. Only exactly -1 means
    // for life; other negative values are expired. 1e300 is held at 1,000,000,000,000 hours:
    // 41666666666 days are 999999999984 hours, plus 16.
    const std::pair<double, std::string> cases[] = {
        {25 * 3600000.0, "有效期：还剩1天1小时"},
        {59 * 60000.0, "已过期"},
        {0, "已过期"},
        {-1, "有效期:终身"},
        {-2, "已过期"},
        {-3600000.0 * 30, "已过期"},
        {1e300, "有效期：还剩41666666666天16小时"},
        {(30 * 24 + 5) * 3600000.0 + 1, "有效期：还剩30天5小时"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(MyPropsViewController::leftTimeText(ms), text) << ms;
}

TEST_F(PropsTest, OwnPropsAndCars) {
    auto me = std::make_shared<service::MeInfo>();
    me->userId = 7;
    mgr().setUserDetailInfo(me);
    plat::UserDefaults::Standard().setBoolForKey(true,
                                                 service::session_keys::kHaveCheckReviewState);
    plat::UserDefaults::Standard().setBoolForKey(false, service::session_keys::kReviewState);
    // 90000000 ms are 25 hours, shown as 1 day 1 hour, and 3600000 ms are 0 days 1 hour. The null
    // behind the car must be skipped, which leaves one car.
    service.SetEntranceAnswer(
        kMyProps, {200, R"({"TagCode":0,"props":{"userPropList":[{"propId":1,"propName":"VIP",
            "leftTime":90000000}]},"cars":{"CarList":[{"carId":3,"name":"Roadster",
            "nowPrice":"5000","leftTime":3600000},null]}})"});
    auto vc = open(0, false);
    EXPECT_EQ(vc->title(), plat::Localized("My Parps"));
    ASSERT_TRUE(runUntil([&] { return vc->_CarsArrOfList.size() == 1; }));
    auto r = sent(kMyProps);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["userId"], 7);
    EXPECT_FALSE(r[0].contains("token"));
    // Props and cars share one section, the props first, so the car is row 1.
    ASSERT_EQ(vc->_MyPropsTableView->numberOfRowsInSection(0), 2);
    auto* prop = dynamic_cast<MyPropsCell*>(vc->_MyPropsTableView->cellForRowAtIndexPath({0, 0}));
    auto* car = dynamic_cast<MyPropsCell*>(vc->_MyPropsTableView->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(prop && car);
    EXPECT_EQ(prop->_PropsName->text(), "VIP");
    EXPECT_EQ(prop->_PropsTime->text(), "有效期：还剩1天1小时");
    // A prop without a price leaves the label empty; the car's price arrives as a string and is
    // shown with its unit.
    EXPECT_EQ(prop->_PropsPrice->text(), "");
    EXPECT_EQ(car->_PropsName->text(), "Roadster");
    EXPECT_EQ(car->_PropsTime->text(), "有效期：还剩0天1小时");
    EXPECT_EQ(car->_PropsPrice->text(), "价格：5000秀币");
    EXPECT_EQ(EmptyLabel(vc.get()), nullptr);
    writePicture(vc->navigationController()->view(), "accounts_props");
}

// An empty list and a failed request must look different: the first puts up a label worded for the
// owner and the mode, the second shows only a toast.
TEST_F(PropsTest, EmptyListsAndFailures) {
    struct Case {
        int userId;
        bool carsOnly;
        const char* answer;
        std::string title, empty;
    };
    // Holds a prop but no cars, so a page limited to cars must still call itself empty.
    const char* propsOnly = R"({"TagCode":0,"props":{"userPropList":[{"propId":1}]}})";
    // Pairs the own list (0) and another user's (42) with both modes. The third answer lacks both
    // lists entirely, and the fourth has an empty car list and no props; both count as empty, not
    // as failures.
    const Case cases[] = {
        {42, true, propsOnly, "TA的汽车", "TA还没有汽车"},
        {0, true, propsOnly, "我的汽车", "您还没有汽车，请去商城购买"},
        {42, false, R"({"TagCode":0})", "TA的道具", "TA还没有道具"},
        {0, false, R"({"TagCode":0,"cars":{"CarList":[]}})", plat::Localized("My Parps"),
         "您还没有道具，请去商城购买"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.empty);
        service.SetEntranceAnswer(kMyProps, {200, c.answer});
        auto vc = open(c.userId, c.carsOnly);
        EXPECT_EQ(vc->title(), c.title);
        ASSERT_TRUE(runUntil([&] { return EmptyLabel(vc.get()) != nullptr; }));
        EXPECT_EQ(EmptyLabel(vc.get())->text(), c.empty);
        // Takes the page down so that the next case can present its own from the same root.
        root->dismissViewControllerAnimated(false);
    }
    service.SetEntranceAnswer(kMyProps, {200, R"({"TagCode":30001005})"});
    auto vc = open(42, true);
    EXPECT_EQ(waitForToast(vc->view()), plat::Localized("Loading Failed"));
    EXPECT_EQ(EmptyLabel(vc.get()), nullptr);
}

}  // namespace
