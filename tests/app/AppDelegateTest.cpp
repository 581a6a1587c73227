/*
 * Runs the real application delegate through a launch, update checks, incoming links and AliPay
 * returns, with a scripted server behind it. A test first sets the server's answer for a function
 * code such as 10007002, or installs a lambda in the shared LaunchServices. It then calls the
 * delegate and pumps the main run loop, because answers come back asynchronously. Results are read
 * from toasts, alerts, the root screen and the requests the server recorded. Much of the state is
 * process-wide: the fixture resets the services and the delegate, while log sinks, the URL opener
 * and Config values are put back by the tests that change them.
 */
#include "ShellTestSupport.h"
#include "app/RUXOAppDelegate.h"
#include "app/ScriptPatch.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UrlOpener.h"
#include "service/ClientSettings.h"
#include "tests/support/FakeOpener.h"

#include <algorithm>
#include <chrono>

// Three launch services are replaced by recorders that append a word to one shared list, so a test
// can check the order of the launch steps as well as the fact that they ran.
class AppDelegateTest : public ShellTest {
  protected:
    void SetUp() override {
        // The base goes first, so the services and the delegate set below are the ones that stand
        // when a test begins.
        ShellTest::SetUp();
        // Starting from the defaults leaves the services that are not replaced here as they
        // normally are. The lambdas capture this fixture, so they must not outlive it.
        LaunchServices::shared() = LaunchServices::defaults();
        LaunchServices::shared().setupLua = [this] { order.push_back("lua"); };
        LaunchServices::shared().startInAppPurchase = [this] { order.push_back("iap"); };
        LaunchServices::shared().checkGiftResources = [this] { order.push_back("gift"); };
        // The version the update tests compare with: an answer of 10000 means up to date, 10001
        // means a newer edition.
        plat::Bundle::Main().SetInfoValue("CFBundleVersion", "10000");
        ui::Application::sharedApplication().setDelegate(&appDelegate);
    }
    void TearDown() override {
        // The application holds a plain pointer to a member of this fixture, so it is cleared
        // before the member is destroyed.
        ui::Application::sharedApplication().setDelegate(nullptr);
        LaunchServices::shared() = LaunchServices::defaults();
        ShellTest::TearDown();
    }
    // Returns once the room list of the hall screen has arrived, so a test starts with the
    // launch's loading behind it. A failed ASSERT here leaves only this helper; the calling test
    // carries on with its next line.
    void Launch(std::map<std::string, std::string> options = {}) {
        ASSERT_TRUE(appDelegate.applicationDidFinishLaunchingWithOptions(
            &ui::Application::sharedApplication(), options));
        // The cast gives null while no hall screen is there, which counts as not ready yet. The
        // wait gives up after 10 seconds and fails.
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] {
                auto* hall = dynamic_cast<RUXORoomsViewController*>(
                    appDelegate.viewController->ruxoVCMgr->getSubViewController("RUXORooms"));
                return hall && !hall->arrOfRoomList.empty();
            },
            10));
    }
    // Counts the version checks that reached the server. The count includes the one made by the
    // launch, so tests compare it with an earlier value where that matters.
    size_t VersionRequests() { return service.EntranceRequests("10007002").size(); }
    RUXOAppDelegate appDelegate;
    std::vector<std::string> order;
};

TEST_F(AppDelegateTest, LaunchOrderAndTheLaterChecks) {
    // The answer is in place before the launch, since the start-up check may go out while Launch()
    // is still pumping the loop. Its version equals the bundle's, so no update alert is due.
    service.SetEntranceAnswer("10007002", {200, R"({"TagCode":0,"latestVersionCode":10000})"});
    Launch({{"remoteNotification", R"({"type":"Activity","url":"http://promo/launch"})"}});
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(), "http://promo/launch");
    // (The idle virtual clock may already have run the later checks.)
    ASSERT_GE(order.size(), 2u);
    // Only the first two entries are compared, because "gift" may already be third. The size check
    // above keeps begin() + 2 inside the list.
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 2),
              (std::vector<std::string>{"lua", "iap"}));
    EXPECT_EQ(ui::Window::keyWindow(), appDelegate.window());
    EXPECT_EQ(appDelegate.getRootViewController(), appDelegate.viewController.get());
    EXPECT_EQ(appDelegate.getAppType(), 2);
    // Moves time past the delay of the later checks, in case the launch did not already run them.
    RunFor(1.1);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return VersionRequests() == 1; }, 10));
    EXPECT_EQ(order.back(), "gift");
    auto sent = service.EntranceRequests("10007002")[0];
    // The bundle holds the version as the text "10000"; the request carries it as a number.
    EXPECT_EQ((*sent.parameter)["versionCode"], 10000);
    // The background work ends first, then the main loop gets a turn to show its outcome. Without
    // both steps the missing toast below could just mean that the answer had not been handled yet.
    plat::DispatchQueue::WaitIdle(5);
    RunFor(0.1);
    // A start-up check never toasts.
    EXPECT_TRUE(Toasts(appDelegate.viewController->view()).empty());
    ui::WritePicture(appDelegate.window(), "app_launch");
}

// Each row is one server answer and what the user sees for it: a toast, or an alert whose last
// button opens the store page.
TEST_F(AppDelegateTest, ManualUpdateChecks) {
    Launch();
    // "Immediately Update" reaches the desktop's opener.
    testsupport::FakeOpener opener;
    ui::Application::sharedApplication().setURLOpener(ui::OpenInDesktopBrowser);
    // The expected links pile up over the rows and are compared as a whole list. The first alert
    // row expects one link and the second expects two, so a page opened twice or not at all shows
    // up at its own row.
    std::vector<std::string> browsed;
    plat::Config::Set(plat::config_keys::kAppStoreHost, "store.example");
    plat::Config::Set(plat::config_keys::kAppStoreID, "987654321");
    // A refusing TagCode and a body that is not JSON end in the same failure toast. For the newer
    // version 10001, checkResult 3 gives an alert with a single button, while checkResult 1 gives
    // two, so that update can be declined.
    struct Case {
        const char* answer;
        const char* toast;  // nullptr: an alert instead
        const char* alertTitle;
        int buttons;
    } cases[] = {
        {R"({"TagCode":0,"latestVersionCode":10000})", "当前已是最新版本", nullptr, 0},
        {R"({"TagCode":7})", "检测更新失败", nullptr, 0},
        {"not json", "检测更新失败", nullptr, 0},
        {R"({"TagCode":0,"latestVersionCode":10001,"checkResult":3,"latestVersionDesc":"d"})",
         nullptr, "重要更新", 1},
        {R"({"TagCode":0,"latestVersionCode":10001,"checkResult":1,"latestVersionDesc":"d"})",
         nullptr, "升级提示", 2},
    };
    // The test keeps the screen alive, because checkUpdate() takes a plain pointer. Its view hangs
    // under the root view, and the toasts are looked for on the screen's own view.
    auto screen = std::make_shared<RUXOBaseViewController>();
    appDelegate.viewController->view()->addSubview(screen->viewPtr());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // A toast left from the row before would end the wait below at once. The loop walks a copy
        // of the list, since removing a view changes the list it is in.
        for (auto& s : std::vector<ui::ViewPtr>(screen->view()->subviews()))
            if (s->tag() == ToastView::kTag) s->removeFromSuperview();
        ui::AlertView::dismissAllForTesting();
        service.SetEntranceAnswer("10007002", {200, c.answer});
        appDelegate.checkUpdate(screen.get());
        // Either outcome ends the wait, so a wrong kind of answer fails in the checks that follow
        // and does not run into the time limit.
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] { return !Toasts(screen->view()).empty() || ui::AlertView::topAlert(); }, 10));
        if (c.toast) {
            EXPECT_EQ(Toasts(screen->view())[0], c.toast);
            continue;
        }
        auto alert = ui::AlertView::topAlert();
        EXPECT_EQ(alert->title, c.alertTitle);
        EXPECT_EQ(alert->message, "d");
        EXPECT_EQ(alert->numberOfButtons(), c.buttons);
        ASSERT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
        // The last button is the one that updates: index 0 when there is one button, index 1 when
        // there are two.
        alert->pressButtonAtIndex(c.buttons - 1);
        // The edition's own page in the store, not the distribution channel's number.
        browsed.push_back(
            "https://store.example/WebObjects/MZStore.woa/wa/viewSoftwareUpdate?id=987654321&mt=8");
        EXPECT_EQ(opener.Opened(browsed.size()), browsed);
    }
    ui::Application::sharedApplication().setURLOpener(nullptr);
    // Offline: the "NoNetwork" toast and no request.
    plat::Reachability::ScopedOverride offline(plat::NetworkStatus::NotReachable);
    // The launch and the rows above have already made requests, so the offline check is measured
    // against the count at this point.
    size_t before = VersionRequests();
    appDelegate.checkUpdate(nullptr);
    RunFor(1);
    EXPECT_EQ(VersionRequests(), before);
    // With the two settings cleared, storeLink() falls back to its own host and to id 0, which the
    // links below show. They also show that 5.1 and 6.0 get different page names and that the mt
    // parameter is left out for 6.0.
    plat::Config::Clear(plat::config_keys::kAppStoreHost);
    plat::Config::Clear(plat::config_keys::kAppStoreID);
    EXPECT_EQ(RUXOAppDelegate::storeLink(5.1),
              "https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewSoftwareUpdate?id=0&mt=8");
    EXPECT_EQ(RUXOAppDelegate::storeLink(6.0),
              "https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewSoftware?id=0");
}

// The edition's version code is read from its text as far as it is a
// number, and a number past the int range stops at its end.
TEST_F(AppDelegateTest, VersionCodesAreReadWithinTheIntRange) {
    Launch();
    // A refused check ends in a toast, which gives the loop below a visible sign that the check is
    // over.
    service.SetEntranceAnswer("10007002", {200, R"({"TagCode":7})"});
    auto screen = std::make_shared<RUXOBaseViewController>();
    appDelegate.viewController->view()->addSubview(screen->viewPtr());
    // Reading stops at the first character that is no digit, so "12b" gives 12 and plain words
    // give 0. 4294967296 is 2 to the power 32: cut down to 32 bits it would become 0, so this row
    // tells stopping at the limit from wrapping round.
    struct Case {
        const char* text;
        long long sent;
    } cases[] = {{"10000", 10000},
                 {"not a number", 0},
                 {"12b", 12},
                 {"99999999999", 2147483647},
                 {"4294967296", 2147483647},
                 {"-99999999999", -2147483648LL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (auto& v : std::vector<ui::ViewPtr>(screen->view()->subviews()))
            if (v->tag() == ToastView::kTag) v->removeFromSuperview();
        plat::Bundle::Main().SetInfoValue("CFBundleVersion", c.text);
        // The wait needs a request beyond this count as well as a toast. The last recorded request
        // is then the one made for this row's text.
        const size_t before = VersionRequests();
        appDelegate.checkUpdate(screen.get());
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] { return VersionRequests() > before && !Toasts(screen->view()).empty(); }, 10));
        EXPECT_EQ((*service.EntranceRequests("10007002").back().parameter)["versionCode"], c.sent);
    }
    // Puts back the version that the fixture set.
    plat::Bundle::Main().SetInfoValue("CFBundleVersion", "10000");
}

// A screen closed while its check is under way: a newer edition's alert still
// shows (a forced update is not lost); a toast has no screen left to show on.
TEST_F(AppDelegateTest, ManualUpdateCheckOutlivesItsScreen) {
    Launch();
    struct Case {
        const char* answer;
        const char* alertTitle;  // nullptr: nothing shows
    } cases[] = {
        {R"({"TagCode":0,"latestVersionCode":10001,"checkResult":3,"latestVersionDesc":"d"})",
         "重要更新"},
        {R"({"TagCode":0,"latestVersionCode":10001,"checkResult":1,"latestVersionDesc":"d"})",
         "升级提示"},
        {R"({"TagCode":0,"latestVersionCode":10000})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ui::AlertView::dismissAllForTesting();
        service.SetEntranceAnswer("10007002", {200, c.answer});
        const size_t before = VersionRequests();
        {
            // This pointer is the test's own hold on the screen and ends with the block, while
            // checkUpdate() was given only a plain pointer. The answer therefore has to be handled
            // without relying on that pointer still being valid.
            auto screen = std::make_shared<RUXOBaseViewController>();
            appDelegate.viewController->view()->addSubview(screen->viewPtr());
            appDelegate.checkUpdate(screen.get());
            screen->view()->removeFromSuperview();
        }  // the answer arrives after the screen has gone
        ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));  // the request has its answer
        // The answer is in, but the main loop has to run before an alert can appear.
        RunFor(0.1);
        EXPECT_EQ(VersionRequests(), before + 1);
        auto alert = ui::AlertView::topAlert();
        if (!c.alertTitle) {
            // This answer would give the "up to date" toast. It must not move to the root screen
            // just because the screen that asked is gone.
            EXPECT_FALSE(alert);
            EXPECT_TRUE(Toasts(appDelegate.viewController->view()).empty());
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, c.alertTitle);
    }
    ui::AlertView::dismissAllForTesting();
}

// Links go to a handler chosen by their scheme, and the handler's own answer becomes the
// delegate's result.
TEST_F(AppDelegateTest, UrlRouting) {
    Launch();
    std::vector<std::string> partner;
    LaunchServices::shared().sinaWeiboHandleOpenURL = [&](const std::string& u) {
        partner.push_back("weibo " + u);
        return true;
    };
    LaunchServices::shared().weiXinHandleOpenURL = [&](const std::string& u) {
        partner.push_back("wx " + u);
        return false;
    };
    auto& app = ui::Application::sharedApplication();
    EXPECT_TRUE(appDelegate.applicationHandleOpenURL(&app, "sinaweibohdsso123://x"));
    EXPECT_FALSE(appDelegate.applicationHandleOpenURL(&app, "wx123://pay"));
    EXPECT_EQ(partner, (std::vector<std::string>{"weibo sinaweibohdsso123://x", "wx wx123://pay"}));
    // No handler takes an ordinary web address, so it is refused.
    EXPECT_FALSE(appDelegate.applicationHandleOpenURL(&app, "http://other"));
    // The scheme is compared with its case: the same words in capitals do not open a room.
    EXPECT_FALSE(appDelegate.applicationHandleOpenURL(&app, "GAXIN.ruxo.room://1"));
    // With no room shown yet the link opens the room screen straight away, taking 123 from the
    // text after "://".
    EXPECT_TRUE(appDelegate.applicationHandleOpenURL(&app, "gaxin.ruxo.room://123"));
    ASSERT_TRUE(appDelegate.viewController->videoChatVC);
    EXPECT_EQ(appDelegate.viewController->videoChatVC->roomID, 123);
}

// Room links come from any web page. A number that is no room opens nothing,
// whatever it would mean as an alert tag: with the user logged in and a room
// shown, each is refused with one log line, and were a question shown, its
// button changes nothing (-1 was the "logged in elsewhere" alert, whose
// Cancel logs out; -2 the low balance alert, whose second button deposits).
// A room's number, the largest too, asks first and changes to that room.
TEST_F(AppDelegateTest, RoomLinksOpenOnlyRooms) {
    Launch();
    // A known user is logged in, so a logout or a new login caused by a link would show in the
    // user id checked in each row.
    auto me = std::make_shared<service::MeInfo>();
    me->userId = 77;
    me->token = "tok";
    service::LoginUserInfoMgr::sharedInstance().setUserDetailInfo(me);
    auto& app = ui::Application::sharedApplication();
    // The first link opens a room without asking. From here on a link to a room finds one already
    // shown and must ask before changing.
    ASSERT_TRUE(appDelegate.applicationHandleOpenURL(&app, "gaxin.ruxo.room://123"));
    auto* root = appDelegate.viewController.get();
    auto* room = dynamic_cast<RecordingVideoChatScreen*>(root->videoChatVC.get());
    ASSERT_TRUE(room);
    // Collects warnings from the "links" tag only, so lines logged by other parts do not disturb
    // the count.
    std::vector<std::string> warnings;
    // The sink writes to a local list, so the former sink has to be put back before this test
    // returns.
    auto old =
        plat::SetLogSink([&](plat::LogLevel level, std::string_view tag, std::string_view message) {
            if (level >= plat::LogLevel::Warning && tag == "links") warnings.emplace_back(message);
        });
    struct Case {
        const char* room;  // after "gaxin.ruxo.room://"
        int opened;        // the room changed to after the question's OK; 0: refused
        int button;        // pressed should a question show
    } cases[] = {
        {"-1", 0, 0},
        {"-1", 0, 1},
        {"-2", 0, 1},
        {"0", 0, 1},
        {"abc", 0, 1},  // no digits: room 0
        {"", 0, 1},
        {"-99999999999999999999", 0, 1},
        {"124", 124, 1},
        {"99999999999999999999", 2147483647, 1},  // past the int range: the largest
    };
    std::vector<int> changed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        warnings.clear();
        const std::string link = std::string("gaxin.ruxo.room://") + c.room;
        // The result follows the row: true when a question is asked, false when the number is
        // refused.
        EXPECT_EQ(appDelegate.applicationHandleOpenURL(&app, link), c.opened != 0);
        auto alert = ui::AlertView::topAlert();
        if (c.opened) {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title, "您确定要离开  的房间进入新的房间吗？");
            EXPECT_TRUE(warnings.empty());
            // The list grows over the rows: empty through the refused ones, then 124, then 124 and
            // 2147483647. A refused link that still changed the room would add an entry nobody
            // expects.
            changed.push_back(c.opened);
        } else {
            EXPECT_FALSE(alert);
            EXPECT_EQ(warnings.size(), 1u);
        }
        if (alert) alert->pressButtonAtIndex(c.button);
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
        EXPECT_EQ(room->changedRooms, changed);
        // Changing rooms keeps the same screen object; the room is changed inside it.
        EXPECT_EQ(root->videoChatVC.get(), room);
        EXPECT_EQ(service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->userId, 77);
        // A deposit screen would be presented on the root screen, so nothing presented means that
        // no refused number led there.
        EXPECT_EQ(root->presentedViewController(), nullptr);
        RunFor(0.1);
    }
    plat::SetLogSink(old);
    EXPECT_TRUE(autoLogins.empty());
}

// The question keeps the room it asks for beside it: a newer question
// replaces one still shown, and OK opens the room it asked for.
TEST_F(AppDelegateTest, ANewerRoomQuestionReplacesTheOneShown) {
    Launch();
    auto& app = ui::Application::sharedApplication();
    // Opens the room without a question, so that the two links after it have a room to leave.
    ASSERT_TRUE(appDelegate.applicationHandleOpenURL(&app, "gaxin.ruxo.room://123"));
    auto* room =
        dynamic_cast<RecordingVideoChatScreen*>(appDelegate.viewController->videoChatVC.get());
    ASSERT_TRUE(room);
    ASSERT_TRUE(appDelegate.applicationHandleOpenURL(&app, "gaxin.ruxo.room://200"));
    // Holding the alert here lets the test press its button after it has been replaced.
    auto first = ui::AlertView::topAlert();
    ASSERT_TRUE(appDelegate.applicationHandleOpenURL(&app, "gaxin.ruxo.room://300"));
    EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    EXPECT_FALSE(first->isVisible());
    first->pressButtonAtIndex(1);  // an old question answers nothing
    EXPECT_TRUE(room->changedRooms.empty());
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    // Room 200 never appears: neither the old alert nor the new one may lead to it.
    EXPECT_EQ(room->changedRooms, std::vector<int>{300});
}

// A return from AliPay passes three gates in turn: the status, the signature with its success
// flag, and the balance query. The rows stop at different gates and show the toast and balance
// that result.
TEST_F(AppDelegateTest, DepositScreenAndAliPayReturns) {
    Launch();
    ASSERT_TRUE(appDelegate.showRechargeView());
    auto* shown = appDelegate.viewController->presentedViewController();
    ASSERT_TRUE(shown);
    // Taken away without animation before the payment returns, whose toasts are looked for on the
    // root screen.
    appDelegate.viewController->dismissViewControllerAnimated(false);

    auto me = std::make_shared<service::MeInfo>();
    me->userId = 3;
    // The user starts with 10 coins and the balance query answers 60, so a balance of 60 proves
    // that the query was made and its answer used.
    me->money = 10;
    service::LoginUserInfoMgr::sharedInstance().setUserDetailInfo(me);
    service.SetEntranceAnswer("10005030", {200, R"({"TagCode":0,"money":60})"});
    // Status 6001 ends without a toast and 4000 with the failure toast. Status 9000 alone is not
    // enough: the third row fails on its signature and the fourth on success="false". The balance
    // carries over from row to row, so the row that raises it to 60 has to stay last.
    struct Case {
        int status;
        const char* result;
        bool verifies;
        const char* toast;  // on the root screen; nullptr: none
        int64_t balance;
    } cases[] = {
        {6001, "", false, nullptr, 10},
        {4000, "", false, "充值失败", 10},
        {9000, "a&success=\"true\"", false, "充值失败", 10},
        {9000, "a&success=\"false\"", true, "充值失败", 10},
        {9000, "a&success=\"true\"", true, "充值成功", 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + c.result);
        auto* rootView = appDelegate.viewController->view();
        for (auto& s : std::vector<ui::ViewPtr>(rootView->subviews()))
            if (s->tag() == ToastView::kTag) s->removeFromSuperview();
        LaunchServices::shared().parseAliPayURL = [&](const std::string&) {
            return AliPayResult{c.status, c.result, "sig"};
        };
        // Accepts only the sign value that parseAliPayURL returned, so the row passes only if the
        // delegate hands that value on.
        LaunchServices::shared().verifyAliPay = [&](const std::string&, const std::string& sign,
                                                    const std::string&) {
            return c.verifies && sign == "sig";
        };
        std::vector<std::string> logged;
        // The sink is in place only during the call, so the success line has to be written before
        // the call returns. It refers to a list local to this pass of the loop and must be gone
        // when the pass ends.
        auto previous = plat::SetLogSink(
            [&](plat::LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
        EXPECT_TRUE(appDelegate.applicationHandleOpenURL(&ui::Application::sharedApplication(),
                                                         "alixpay123://result"));
        plat::SetLogSink(previous);
        // Success is logged only for a return whose signature holds.
        EXPECT_EQ(
            std::count(logged.begin(), logged.end(), "AliPay Succeed: " + std::string(c.result)),
            c.balance == 60 ? 1 : 0);
        if (c.toast) {
            ASSERT_TRUE(
                plat::RunLoop::Main().RunUntil([&] { return !Toasts(rootView).empty(); }, 10));
            EXPECT_EQ(Toasts(rootView)[0], c.toast);
        } else {
            // A missing toast cannot be waited for, so the loop runs for half a second and the
            // screen is then checked.
            RunFor(0.5);
            EXPECT_TRUE(Toasts(rootView).empty());
        }
        EXPECT_EQ(service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money, c.balance);
    }
    // A negative balance in the query's answer is no balance: the coins have
    // not arrived and the balance shown stays.
    service.SetEntranceAnswer("10005030", {200, R"({"TagCode":0,"money":-5})"});
    // The last row left its success toast on the screen; it has to go, or the wait below would end
    // on it.
    auto* rootView = appDelegate.viewController->view();
    for (auto& s : std::vector<ui::ViewPtr>(rootView->subviews()))
        if (s->tag() == ToastView::kTag) s->removeFromSuperview();
    LaunchServices::shared().parseAliPayURL = [](const std::string&) {
        return AliPayResult{9000, "b&success=\"true\"", "sig"};
    };
    LaunchServices::shared().verifyAliPay = [](const std::string&, const std::string&,
                                               const std::string&) { return true; };
    EXPECT_TRUE(appDelegate.applicationHandleOpenURL(&ui::Application::sharedApplication(),
                                                     "alixpay123://result"));
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !Toasts(rootView).empty(); }, 10));
    EXPECT_EQ(Toasts(rootView)[0],
              "充值已经成功，但由于网络原因，秀币还没有到账，请稍后重新登录查看。如果问题仍然存在,"
              "请联系客服。");
    // 60 is the balance left by the last row, neither lowered to -5 nor set to 0.
    EXPECT_EQ(service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money, 60);
}

TEST_F(AppDelegateTest, AliPayReturnGoesToTheInstalledHandlerWithTheWaitingScreen) {
    Launch();
    std::vector<std::pair<std::string, ui::ViewController*>> handed;
    // An installed handler is given the link as it came and a weak pointer to the screen. Locking
    // that pointer gives null once the screen is gone.
    LaunchServices::shared().aliPayReturn = [&](const std::string& url,
                                                std::weak_ptr<ui::ViewController> screen) {
        handed.emplace_back(url, screen.lock().get());
    };
    auto waiting = std::make_shared<RUXOBaseViewController>();
    // Registers the screen that waits for the payment. The delegate does not keep it alive, which
    // the null in the second return shows.
    EXPECT_TRUE(appDelegate.setModalViewController(waiting));
    EXPECT_TRUE(appDelegate.applicationHandleOpenURL(&ui::Application::sharedApplication(),
                                                     "alixpay123://result"));
    waiting.reset();  // a screen that is gone is never reported to
    EXPECT_TRUE(appDelegate.applicationHandleOpenURL(&ui::Application::sharedApplication(),
                                                     "alixpay123://again"));
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].first, "alixpay123://result");
    EXPECT_NE(handed[0].second, nullptr);
    EXPECT_EQ(handed[1].second, nullptr);
}

TEST_F(AppDelegateTest, ASilentServerHoldsTheLaunchAtMostTheNetworkWait) {
    // The script patch and the review check both go to a server that never
    // answers; the window appears after the launch's short wait all the same.
    LaunchServices::shared().setupLua = [] { ScriptPatch::setupLua(); };
    // With the stored review state removed, the launch has nothing saved to go by and has to ask
    // the server.
    auto& d = plat::UserDefaults::Standard();
    d.removeObjectForKey(service::session_keys::kHaveCheckReviewState);
    d.removeObjectForKey(service::session_keys::kReviewState);
    plat::Bundle::Main().SetInfoValue("StoreID", "601");
    // The version is part of the patch's path, so 1.0.0 here has to match the path made to hang
    // below.
    plat::Bundle::Main().SetInfoValue("CFBundleShortVersionString", "1.0.0");
    service.SetHang(testsupport::FakeService::kEntrancePath, true);
    service.SetHang("/Share/iOSPatch/ipad/patch_1.0.0.zip", true);

    // Measured on the real clock, because a virtual clock would not show a launch that blocks the
    // thread.
    const auto start = std::chrono::steady_clock::now();
    // Called directly, since Launch() also waits for the room list and that wait would be counted
    // in the time.
    ASSERT_TRUE(appDelegate.applicationDidFinishLaunchingWithOptions(
        &ui::Application::sharedApplication(), {}));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // (The rest of the launch builds the root screen, slower on a loaded
    // machine; a launch held by the silent server would take the transport's
    // whole time-out, which is the bound.)
    EXPECT_LT(took, service::clientSettings().requestTimeout);
    EXPECT_EQ(ui::Window::keyWindow(), appDelegate.window());

    // Until the answer the stored state stands: unchecked counts as in review.
    auto* menu = appDelegate.viewController->leftMenuVC.get();
    EXPECT_TRUE(service::LoginUserInfoMgr::sharedInstance().isReviewing());
    // The menu has four rows while in review and five afterwards, which makes the row count a
    // visible sign of the state.
    EXPECT_EQ(menu->menu->numberOfRowsInSection(0), 4);

    // The answer comes late and takes effect when it arrives.
    service.SetEntranceAnswer("10007005", {200, R"({"TagCode":0,"version":"0.9.0"})"});
    // The answer was set before the hold is lifted, so the request still waiting gets that answer.
    service.SetHang(testsupport::FakeService::kEntrancePath, false);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return menu->menu->numberOfRowsInSection(0) == 5; }, 10));
    EXPECT_TRUE(d.boolForKey(service::session_keys::kHaveCheckReviewState));
    EXPECT_FALSE(service::LoginUserInfoMgr::sharedInstance().isReviewing());
    // The menu was rebuilt with one more row; its first row must still be there and be marked as
    // selected.
    auto* cell = menu->menu->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_TRUE(dynamic_cast<MenuButton*>(cell->contentView()->subviews()[0].get())->isSelected());
    // Lets the patch download finish and waits for the background queues, so that no work of this
    // test runs on into the next.
    service.SetHang("/Share/iOSPatch/ipad/patch_1.0.0.zip", false);
    plat::DispatchQueue::WaitIdle(15);
}
