// The adapter partner accounts and their login page, against the fake
// service's adapter endpoints.

#include "AccountsTestSupport.h"
#include "accounts/DuviZeAuth.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/SinaWeiboAuth.h"
#include "accounts/WebAuthorizeView.h"
#include "app/RUXOAppDelegate.h"

using namespace accountstest;
using testsupport::Answer;

namespace {

// Used both to set the fake service's answer and to look up the requests it received.
constexpr const char* kProfilePath = "/m/durudariroveri/profile.php";

struct PartnerListener : OtherPlatformAuthDelegate {
    int authorized = 0, cancelled = 0;
    // An entry without a value is a profile that was refused or could not be read.
    std::vector<std::optional<nlohmann::json>> profiles;
    void otherPlatformDidAutherized(OtherPlatformAuth*) override { ++authorized; }
    void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth*,
                                                const std::optional<nlohmann::json>& p) override {
        profiles.push_back(p);
    }
    void otherPlatformDidAuthCancelled(OtherPlatformAuth*) override { ++cancelled; }
};

TEST(QueryValueTest, Cases) {
    // The name must match a whole key, so "mytoken" and "error_code" do not answer for "token" and
    // "code". Fragments are searched as well, an empty value differs from a missing one, and
    // malformed escapes such as "%zz%4" come back unchanged.
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {"http://h/extra?token=abc", "token", "abc"},
        {"http://h/extra?mytoken=abc", "token", std::nullopt},
        {"http://h/extra?mytoken=x&token=y&z=1", "token", "y"},
        {"http://h/extra?token=a%20b", "token", "a b"},
        {"http://h/extra#token=t", "token", "t"},
        {"http://h/extra?token=", "token", ""},
        {"http://h/extra?token=%zz%4", "token", "%zz%4"},
        {"http://h/cb?error_code=21330&code=9", "code", "9"},
    };
    for (const auto& [url, name, value] : cases) EXPECT_EQ(QueryValue(url, name), value) << url;
}

class PartnersTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        parent = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
        window->addSubview(parent);
        InstallPartnerFactories();
    }
    // The address the login page returns to; a test adds the query that carries the token.
    std::string callback() const { return service.BaseUrl() + "/extra"; }
    std::shared_ptr<ui::View> parent;
    PartnerListener listener;
};

TEST_F(PartnersTest, PageInsideTheParentEndsWithTheToken) {
    // The null head_url and the absent gender are deliberate: the profile must still arrive, with
    // an empty photo and gender 0.
    service.SetPathAnswer(kProfilePath, {200, R"({"ok":1,"data":{"uid":"k-77","username":"kb user",
                                   "client_type":1,"head_url":null}})"});
    auto partner = std::dynamic_pointer_cast<DuviZeAuth>(mgr().prepareVoroZud(&listener));
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->kind(), OtherPlatformAuth::Kind::VoroZud);
    partner->authorizeWithParentView(parent.get());
    auto page = partner->authView;
    ASSERT_TRUE(page);
    EXPECT_EQ(page->superview(), parent.get());
    EXPECT_EQ(page->frame(), (ui::Rect{0, 0, 540, 620}));
    EXPECT_EQ(page->closeButton->frame(), (ui::Rect{513, 0, 27, 27}));
    // An 11 point margin on the left and top leaves 540 - 22 = 518 by 620 - 21 = 599. The close
    // button starts at x = 540 - 27 = 513, so it overlaps the web view's top right corner.
    EXPECT_EQ(page->webView->frame(), (ui::Rect{11, 11, 518, 599}));
    EXPECT_EQ(page->loginUrl(), service.BaseUrl() + "/m/durudariroveri/login.php?callback=" +
                                    callback() + "&client_type=1");
    writePicture(parent.get(), "accounts_partner_page");

    // Other pages load; the callback without a token is swallowed.
    EXPECT_TRUE(page->webView->simulateNavigation(service.BaseUrl() + "/m/next.php"));
    // The result tells whether the web view may load the address. A callback is stopped even when
    // it brings no usable token, and nothing is reported.
    EXPECT_FALSE(page->webView->simulateNavigation(callback() + "?mytoken=abc"));
    EXPECT_EQ(listener.authorized, 0);
    EXPECT_FALSE(page->webView->simulateNavigation(callback() + "?token=a%20b"));
    // Checked without running the loop: the authorisation is reported during the navigation
    // itself, while the profile needs the request awaited below.
    EXPECT_EQ(listener.authorized, 1);
    ASSERT_TRUE(runUntil([&] { return !listener.profiles.empty(); }));
    EXPECT_EQ(page->superview(), nullptr);
    auto posts = service.RequestsTo(kProfilePath);
    ASSERT_EQ(posts.size(), 1u);
    // The token was unescaped from "a%20b" when it was read from the callback, so the server gets
    // the plain text.
    EXPECT_EQ(posts[0].form["token"], "a b");
    ASSERT_TRUE(listener.profiles[0]);
    const auto& p = *listener.profiles[0];
    EXPECT_EQ(p["uuid"], "k-77");
    EXPECT_EQ(p["name"], "kb user");
    EXPECT_EQ(p["photo"], "");
    EXPECT_EQ(p["gender"], 0);
    EXPECT_EQ(p["type"], 1);
}

TEST_F(PartnersTest, RefusedProfilesAndCancel) {
    auto partner = std::dynamic_pointer_cast<DuviZeAuth>(mgr().prepareDuvize(&listener));
    ASSERT_TRUE(partner);
    // Three ways to fail: ok is 0 although data is present, the answer is not JSON, and ok is
    // missing. Each must still produce a report, but one without a profile.
    for (const char* answer : {R"({"ok":0,"data":{"uid":"x"}})", "<html>", R"({"data":{}})"}) {
        SCOPED_TRACE(answer);
        // Without this the wait below would end at once on the previous round's report.
        listener.profiles.clear();
        service.SetPathAnswer(kProfilePath, {200, answer});
        partner->authorizeWithParentView(parent.get());
        // This partner shares the login page with the one above and is told apart by client_type,
        // 2 here and 1 there.
        EXPECT_NE(partner->authView->loginUrl().find("client_type=2"), std::string::npos);
        partner->authView->webView->simulateNavigation(callback() + "?token=t");
        ASSERT_TRUE(runUntil([&] { return !listener.profiles.empty(); }));
        EXPECT_FALSE(listener.profiles[0].has_value());
    }
    partner->authorizeWithParentView(parent.get());
    tap(partner->authView->closeButton.get());
    EXPECT_EQ(listener.cancelled, 1);
    // The cancel is reported within the tap, but the page is given one turn of the run loop to
    // leave its parent.
    plat::RunLoop::Main().RunOnce(0);
    EXPECT_EQ(partner->authView->superview(), nullptr);
}

TEST_F(PartnersTest, LoginDialogThroughTheAdapterPage) {
    service.SetPathAnswer(kProfilePath,
                          {200, R"({"ok":1,"data":{"uid":"d-5","username":"dz","client_type":2,
                                   "head_url":"http://x/h.png"}})"});
    // The answer to the application's own login, which follows the partner's profile and makes
    // user 55 the current one.
    service.SetEntranceAnswer("10001013", {200, R"({"TagCode":0,"userId":55,"token":"t55"})"});
    auto login = std::make_shared<RUXOLoginViewController>();
    present(login);
    // Section 0, row 2 is the entry that starts this partner's login.
    login->otherLoginMethodTableView->tapRowAtIndexPath({0, 2});
    auto partner = std::dynamic_pointer_cast<DuviZeAuth>(mgr().duvize());
    ASSERT_TRUE(partner && partner->authView);
    // The page covers the whole dialog, because its parent is the navigation controller's view and
    // not the login controller's.
    EXPECT_EQ(partner->authView->superview(), login->navigationController()->view());
    partner->authView->webView->simulateNavigation(callback() + "?token=tok");
    ASSERT_TRUE(runUntil([&] { return mgr().userDetailInfo()->userId == 55; }));
    auto sent = this->sent("10001013");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["loginType"], 5);
    // The uuid sent is the uid from the partner's profile, and the same value is stored in the
    // defaults as checked below.
    EXPECT_EQ(sent[0]["uuid"], "d-5");
    EXPECT_EQ(defaults().stringForKey(service::session_keys::kOtherLoginUuid), "d-5");
    // The dialog leaves with a transition, so it has to finish before the root is checked.
    EXPECT_TRUE(settleTransitions());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Without a parent the page bounces in over the window: a dot grows a
// little too large, shrinks a little too small, then takes its own size,
// taking touches all the while: a tap on its middle reaches it at each step,
// and one on its close button closes it where the button lies in the window
// (growing, it is headed past the window's corner).
TEST_F(PartnersTest, APageBouncingInTakesTouches) {
    // Counting in place of cancelling keeps the page open, so its close button can be tapped in
    // more than one step.
    struct Page : WebAuthorizeView {
        int cancels = 0;
        void cancel() override { ++cancels; }
    };
    auto page = std::make_shared<Page>();
    page->show("about:blank");
    const struct {
        const char* step;
        // ends is counted in seconds from the start of the animation, not from the previous step;
        // scale is the size reached at that moment.
        double ends, scale;
        bool closeInWindow;
    } steps[] = {
        {"growing", 0.2, 1.1, false}, {"shrinking", 0.35, 0.9, true}, {"settling", 0.5, 1, true}};
    double now = 0;
    for (const auto& s : steps) {
        // Stops halfway through the step so the tap lands while the page is moving. The second
        // step lasts 0.35 - 0.2 = 0.15, so each half runs for 0.075.
        plat::RunLoop::Main().RunFor((s.ends - now) / 2);
        EXPECT_TRUE(ui::TapAt(page.get(), page->bounds().Center())) << s.step;
        if (s.closeInWindow) {
            const int before = page->cancels;
            EXPECT_TRUE(ui::Tap(page->closeButton.get())) << s.step;
            EXPECT_EQ(page->cancels, before + 1) << s.step;
        }
        plat::RunLoop::Main().RunFor((s.ends - now) / 2);
        // The presentation transform holds the size shown at this moment, and its a component is
        // the horizontal scale.
        EXPECT_NEAR(page->presentationTransform().a, s.scale, 1e-6) << s.step;
        now = s.ends;
    }
    EXPECT_TRUE(runUntil([] { return ui::View::runningAnimationCount() == 0; }));
    EXPECT_TRUE(page->transform().IsIdentity());
    page->hide();
    plat::RunLoop::Main().RunOnce(0);
}

TEST_F(PartnersTest, BecomingActiveReachesTheSinaWeiboLibrary) {
    auto sina = std::dynamic_pointer_cast<SinaWeiboAuth>(mgr().prepareSinaWeibo(&listener));
    ASSERT_TRUE(sina);
    RUXOAppDelegate delegate;
    delegate.applicationDidBecomeActive(&ui::Application::sharedApplication());
    // One activation of the application must reach the library exactly once.
    EXPECT_EQ(sina->sinaweibo->activations, 1);
}

}  // namespace
