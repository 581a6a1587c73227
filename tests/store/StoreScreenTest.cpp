/*
 * Drives the store screen inside a real shell against canned service answers: the membership
 * lists, the paged car list, both kinds of purchase and the way to the deposit screens. A purchase
 * runs from a button to a confirmation alert, then to a request whose TagCode decides between a
 * toast, a deposit alert and the first-deposit offer. The tests act on the store directly and run
 * the main loop until the answer shows. Balance, notification count and toasts carry over between
 * rounds of one test, so the loops compare with values taken before the round or with running
 * totals.
 */
#include "StoreTestSupport.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXOViewController.h"
#include "platform/net/Reachability.h"
#include "store/RUXODepositViewController.h"
#include "store/RUXOIAPViewController.h"
#include "store/RUXOStoreViewController.h"
#include "store/StoreServices.h"
#include "tests/support/golden/Golden.h"

namespace {

using testsupport::Answer;

// Two kinds; the price lists arrive as texts with escaped quotes.
constexpr const char* kPropList =
    R"({"TagCode":0,"propList":[)"
    R"({"propId":100001,"propName":"至尊VIP","propPriceList":"[{\\\"periodOfValidity\\\":1,\\\"propPrice\\\":30000},{\\\"periodOfValidity\\\":0,\\\"propPrice\\\":900000}]"},)"
    R"({"propId":100002,"propName":"VIP","propPriceList":"[{\\\"periodOfValidity\\\":1,\\\"propPrice\\\":10000},{\\\"periodOfValidity\\\":12,\\\"propPrice\\\":100000}]"}]})";

// Builds one answer page with ids first to first + count - 1. Car 1 costs 88000 before and now,
// car 2 is reduced from 60000 to 50000, and other ids cost 50000 both ways, so car 2 is the one
// with a price difference.
std::string CarPage(int first, int count, int pageTotal) {
    nlohmann::json cars = nlohmann::json::array();
    for (int i = first; i < first + count; ++i)
        cars.push_back({{"id", i},
                        {"name", "Car" + std::to_string(i)},
                        {"nowprice", i == 1 ? 88000 : 50000},
                        {"origprice", i == 2 ? 60000 : (i == 1 ? 88000 : 50000)}});
    return nlohmann::json{{"TagCode", 0}, {"pageTotal", pageTotal}, {"CarList", cars}}.dump();
}

// Adds the shell and the store to the base fixture. The store's view is placed straight into the
// root view rather than presented, so toasts and popups can be looked up from there.
class StoreScreenTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The purchase tests rely on this key: LoggedOutPurchaseAsksForLogin removes it and gets
        // the login alert in place of the confirmation.
        plat::UserDefaults::Standard().setIntegerForKey(-2, "otherLoginType");
        // Both answers are in place before the store exists. Tests that need another purchase
        // result replace the second one later.
        service.SetEntranceAnswer("10009001", Answer(200, kPropList));
        service.SetEntranceAnswer("10005010", Answer(200, R"({"TagCode":0})"));
        // The store reaches the root screen through the main tabs' manager.
        auto shell = std::make_shared<RUXOViewController>();
        // The shell takes over from the plain root screen of the base fixture. root and app.root
        // must follow it, because the toast helpers and the delegate read them and app.root is a
        // raw pointer.
        window->setRootViewController(shell);
        shell->view();
        root = shell;
        app.root = root.get();
        store = std::make_shared<RUXOStoreViewController>();
        // Set before viewPtr() is asked for, so that whatever loading the view starts can already
        // reach the manager. The pointer is not owned; the shell, held by root, keeps the manager
        // alive.
        store->vcMgr = shell->ruxoVCMgr.get();
        root->view()->addSubview(store->viewPtr());
    }
    void TearDown() override {
        plat::UserDefaults::Standard().removeObjectForKey("otherLoginType");
        StoreServices::shared() = StoreServices{};
        StoreTest::TearDown();
    }
    // The store can keep the list object after closing it, so being open is judged by whether the
    // list still has a superview.
    VIPPurchasePopupList* Popup() {
        auto* p = store->_vipPopupListView.get();
        return p && p->superview() ? p : nullptr;
    }
    // Opens the senior list, marks `row`, and presses the purchase button.
    void ChooseSenior(int row) {
        store->SeniorMemberPre(nullptr);
        // A failed ASSERT here leaves this helper but not the calling test, which is why callers
        // check for the alert themselves before using it.
        ASSERT_TRUE(RunUntil([&] { return Popup() != nullptr; }));
        Popup()->tblView->tapRowAtIndexPath({0, row});
        Popup()->btPurchase->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    std::shared_ptr<RUXOStoreViewController> store;
};

TEST_F(StoreScreenTest, ComparisonTableAndPages) {
    EXPECT_TRUE(store->btShowVIP->isSelected());
    EXPECT_FALSE(store->viewVIP->isHidden());
    EXPECT_TRUE(store->viewCar->isHidden());
    // The table is filled by the store itself. The rows hold either a text or the name of a
    // picture, as rows 0 and 7 show.
    ASSERT_EQ(store->_arrVipTblData.size(), 10u);
    EXPECT_EQ(store->_arrVipTblData[0].lblVip2, "无");
    EXPECT_EQ(store->_arrVipTblData[7].lblVip1, "vip-1.png");
    EXPECT_EQ(store->_arrVipTblData[0].title, plat::Localized("vip_t1"));
    EXPECT_EQ(store->vipTblCompares->numberOfRowsInSection(0), 10);
    ui::WritePicture(store->view(), PicturePath("store-vip"));
    EXPECT_TRUE(testsupport::MatchesGolden(store->view(), "store"));
}

// A re-login after a superseded token loads the screen again: it adds no
// second backdrop under the lists.
TEST_F(StoreScreenTest, ReloginLoadsTheScreenAgainWithoutAddingViews) {
    const size_t views = store->roomList->subviews().size();
    store->autoLoginDidCompleted(true);
    store->autoLoginDidCompleted(true);
    EXPECT_EQ(store->roomList->subviews().size(), views);
    EXPECT_EQ(store->vipTblCompares->numberOfRowsInSection(0), 10);
}

// Follows one purchase from the list to the changed balance, then repeats it to check that neither
// the prop nor the price list request is doubled.
TEST_F(StoreScreenTest, MembershipPurchaseLowersTheBalanceAndAddsTheProp) {
    store->SeniorMemberPre(nullptr);  // loads the list first, then opens it
    ASSERT_TRUE(RunUntil([&] { return Popup() != nullptr; }));
    EXPECT_TRUE(store->vipBtListHigh->isSelected());
    EXPECT_EQ(Popup()->tblView->numberOfRowsInSection(0), 2);
    EXPECT_EQ(store->propInfoSeniorVip->propId, 100001);
    // The two price options of prop 100001 give two rows, and the list is sized to them: 2 x 44 =
    // 88.
    EXPECT_EQ(Popup()->tblView->frame().Height(), 88);
    Popup()->tblView->tapRowAtIndexPath({0, 0});
    // Row 0 is the first entry of the price list, one month for 30000, and marking it copies the
    // choice into the label behind the list.
    EXPECT_EQ(store->vipLblListHigh->text(), "1个月：30000秀币");
    ui::WritePicture(root->view(), PicturePath("store-vip-list"));
    Popup()->btPurchase->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // No loop runs between the press and these checks, so closing the list, releasing the button
    // and raising the alert must happen within the press itself.
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_FALSE(store->vipBtListHigh->isSelected());
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), RUXOStoreViewController::kConfirmAlertTag);
    // The text joins the prop, the price and the period of the marked row. A period of 0 takes the
    // lifetime wording instead, which MembershipAnswers checks.
    EXPECT_EQ(alert->title,
              "您准备购买的" + plat::Localized("SeniorVIP") + "需要30000秀币，有效期1个月。");
    alert->pressButtonAtIndex(1);
    // Read before the loop runs again, so it is the state right after the press and not after the
    // answer.
    EXPECT_FALSE(store->requestCurrent);
    ASSERT_TRUE(RunUntil([&] { return !RootToasts().empty(); }));
    EXPECT_EQ(RootToasts()[0], plat::Localized("Buy Success"));
    auto sent = LastParameter("10005010");
    ASSERT_TRUE(sent);
    // The request must carry the marked row's values together with the id and token of the user
    // that SetUp logged in.
    EXPECT_EQ((*sent)["propId"], 100001);
    EXPECT_EQ((*sent)["periodOfValidity"], 1);
    EXPECT_EQ((*sent)["propPrice"], 30000);
    EXPECT_EQ((*sent)["userId"], 7);
    EXPECT_EQ((*sent)["token"], "tok-7");
    // The price comes off the local figure once the service accepts, and the fake service does not
    // look at the balance, so 1000 becomes -29000.
    EXPECT_EQ(Money(), 1000 - 30000);
    EXPECT_EQ(notifications, 1);
    // A membership purchase names the store as the sender; CarPurchase expects a null object
    // instead.
    EXPECT_EQ(lastNotificationObject, store.get());
    // Buying the same prop again adds no second entry.
    ChooseSenior(0);
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    // The toast of the first purchase may still be showing, so the second one is recognised by its
    // notification.
    ASSERT_TRUE(RunUntil([&] { return notifications == 2; }));
    auto props = service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->props;
    ASSERT_TRUE(props);
    EXPECT_EQ(props->size(), 1u);
    EXPECT_EQ(service.EntranceRequests("10009001").size(), 1u);  // loaded once
}

// Refused purchases: two end in a toast and one in the first-deposit offer, which appears because
// SetUp marks the user as not yet having deposited.
TEST_F(StoreScreenTest, MembershipAnswers) {
    struct Case {
        const char* answer;
        std::string toast;
        bool offer;
    } cases[] = {
        {R"({"TagCode":5100105})", "您已经是该道具的终身用户，无需购买", false},
        {R"({"TagCode":77})", plat::Localized("Failed Purchase"), false},
        {R"({"TagCode":5100106})", "", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.answer);
        service.SetEntranceAnswer("10005010", Answer(200, c.answer));
        // Toasts of earlier rounds may still be on screen, so a new one is detected by the count
        // growing rather than by the list being non-empty.
        size_t toasts = RootToasts().size();
        // Row 1 is the option with period 0 and price 900000, hence the lifetime wording below.
        ChooseSenior(1);
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title,
                  "您准备购买的" + plat::Localized("SeniorVIP") + "需要900000秀币，终身有效。");
        alert->pressButtonAtIndex(1);
        if (c.offer) {
            ASSERT_TRUE(
                RunUntil([] { return FirstRechargeManager::sharedInstance()->noticeView(); }));
            // The manager is shared, so a notice left open would satisfy the wait of a later round
            // at once.
            FirstRechargeManager::sharedInstance()->hideNoticeView();
        } else {
            ASSERT_TRUE(RunUntil([&] { return RootToasts().size() > toasts; }));
            EXPECT_EQ(RootToasts().back(), c.toast);
        }
        // Nothing was bought in any round, so the balance still has its starting value and no
        // change was announced.
        EXPECT_EQ(Money(), 1000);
        EXPECT_EQ(notifications, 0);
    }
}

// Covers three presses that must not buy: the purchase button with no row marked, a second tap on
// the member button, and a touch outside the list.
TEST_F(StoreScreenTest, ListClosesWithoutPurchase) {
    store->OrdinaryMember(nullptr);
    ASSERT_TRUE(RunUntil([&] { return Popup() != nullptr; }));
    // Nothing marked (period 0 is not an option here): the button does nothing.
    Popup()->btPurchase->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(Popup());
    EXPECT_FALSE(ui::AlertView::topAlert());
    store->OrdinaryMember(nullptr);  // a second tap closes it
    EXPECT_FALSE(Popup());
    store->OrdinaryMember(nullptr);
    ASSERT_TRUE(Popup());
    Popup()->touchesEnded({});  // outside the list
    EXPECT_FALSE(Popup());
    EXPECT_FALSE(ui::AlertView::topAlert());
    EXPECT_TRUE(service.EntranceRequests("10005010").empty());
}

TEST_F(StoreScreenTest, LoggedOutPurchaseAsksForLogin) {
    plat::UserDefaults::Standard().removeObjectForKey("otherLoginType");
    ui::ViewController* loginFrom = nullptr;
    // Replaced so that the test records which screen the login dialog would open over. TearDown
    // puts the default services back.
    StoreServices::shared().showLoginDialog = [&](ui::ViewController* p) { loginFrom = p; };
    ChooseSenior(0);
    EXPECT_TRUE(Popup());  // stays open under the login alert
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), RUXOStoreViewController::kLoginAlertTag);
    EXPECT_EQ(alert->title, plat::Localized("Not Login"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "登录");
    alert->pressButtonAtIndex(1);
    // The login dialog is opened over the root screen that the store reaches through vcMgr, not
    // over the store itself.
    EXPECT_EQ(loginFrom, root.get());
}

TEST_F(StoreScreenTest, CarPagesLoadOnScrollUntilThePageTotal) {
    int calls = 0;
    service.SetEntranceHandler("10005011", [&](const testsupport::RecordedRequest& r) {
        ++calls;
        int page = (*r.parameter)["pageIndex"];
        // Page 1 brings cars 1 to 18 and page 2 brings car 19 alone, with a page total of 2, so a
        // third request would be one too many.
        return Answer(200, page == 1 ? CarPage(1, 18, 2) : CarPage(19, 1, 2));
    });
    store->showCarView();
    EXPECT_TRUE(store->btShowCARS->isSelected());
    ASSERT_TRUE(RunUntil([&] { return store->BuyCararrOfList.size() == 18; }));
    auto first = LastParameter("10005011");
    EXPECT_EQ((*first)["numPerPage"], 18);
    EXPECT_EQ((*first)["sortMode"], "asc");
    EXPECT_EQ((*first)["pageIndex"], 1);
    // Three cars share a row: 18 cars make 6 rows, and the 19th later starts a seventh.
    EXPECT_EQ(store->BuyCarTableView->numberOfRowsInSection(0), 6);
    ui::WritePicture(store->view(), PicturePath("store-cars"));
    // The end of the list: one load, even when asked twice.
    store->tableViewWillDisplayCell(store->BuyCarTableView.get(), nullptr, {0, 5});
    store->tableViewWillDisplayCell(store->BuyCarTableView.get(), nullptr, {0, 5});
    ASSERT_TRUE(RunUntil([&] { return store->BuyCararrOfList.size() == 19; }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(store->BuyCarTableView->numberOfRowsInSection(0), 7);
    // The loading flag must be down again after the page arrives; otherwise the next check would
    // pass because of the flag and not because of the page total.
    EXPECT_FALSE(store->_CarJudgetheload);
    // Page total reached: no further load.
    store->tableViewWillDisplayCell(store->BuyCarTableView.get(), nullptr, {0, 6});
    // The condition is never true, so this simply runs the loop for 0.2 seconds and gives an
    // unwanted request time to be counted.
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(calls, 2);
    // The last row shows only its left tile; equal prices show no badge.
    auto cell = std::dynamic_pointer_cast<BuyCarCell>(
        store->tableViewCellForRowAtIndexPath(store->BuyCarTableView.get(), {0, 6}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->_leftCar->isHidden());
    EXPECT_TRUE(cell->_MiddleCar->isHidden());
    EXPECT_TRUE(cell->_rightCar->isHidden());
    auto row0 = std::dynamic_pointer_cast<BuyCarCell>(
        store->tableViewCellForRowAtIndexPath(store->BuyCarTableView.get(), {0, 0}));
    // The left tile is car 1 with equal prices; the middle one is car 2, reduced from 60000 to
    // 50000, and so shows the badge.
    EXPECT_TRUE(row0->_leftCar->_tejiaImage->isHidden());
    EXPECT_FALSE(row0->_MiddleCar->_tejiaImage->isHidden());
    EXPECT_EQ(row0->_leftCar->_carMoney->text(), "88000" + plat::Localized("Money"));
}

TEST_F(StoreScreenTest, FailedFirstCarPageShowsTheErrorViewAndRetries) {
    service.SetEntranceAnswer("10005011", Answer(200, R"({"TagCode":9})"));
    store->showCarView();
    // The error view is found by its tag and is itself the control that retries.
    ASSERT_TRUE(RunUntil([&] { return store->viewCar->viewWithTag(1001) != nullptr; }));
    // The good answer must be in place before the retry is pressed, since the press sends the
    // request again.
    service.SetEntranceAnswer("10005011", Answer(200, CarPage(1, 2, 1)));
    auto* retry = dynamic_cast<ui::Control*>(store->viewCar->viewWithTag(1001));
    ASSERT_TRUE(retry);
    retry->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(RunUntil([&] { return store->BuyCararrOfList.size() == 2; }));
    // A successful retry also has to remove the error view from above the list.
    EXPECT_EQ(store->viewCar->viewWithTag(1001), nullptr);
}

TEST_F(StoreScreenTest, CarPurchase) {
    service.SetEntranceAnswer("10005011", Answer(200, CarPage(1, 3, 1)));
    store->showCarView();
    ASSERT_TRUE(RunUntil([&] { return store->BuyCararrOfList.size() == 3; }));
    // money is the balance expected after the round, not the change. The first round pays 88000
    // and the others buy nothing, so the same figure stands in each row.
    struct Case {
        const char* answer;
        bool charged;  // deposited before
        long long money;
        std::string toast;
        bool depositAlert, offer;
    } cases[] = {
        {R"({"TagCode":0})", false, 1000 - 88000, plat::Localized("Buy Success"), false, false},
        {R"({"TagCode":5120101})", true, 1000 - 88000, "", true, false},
        {R"({"TagCode":5120101})", false, 1000 - 88000, "", false, true},
        {R"({"TagCode":4})", false, 1000 - 88000, plat::Localized("Failed Purchase"), false, false},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(n++);
        // The same TagCode 5120101 leads to the deposit alert for a user who has deposited before
        // and to the first-deposit offer for one who has not.
        plat::UserDefaults::Standard().setBoolForKey(c.charged, "isCharged");
        service.SetEntranceAnswer("10005012", Answer(200, c.answer));
        size_t toasts = RootToasts().size();
        int before = notifications;
        ui::Button b;
        // The store reads the car from the button's tag, which is an index into the loaded list: 0
        // is Car1.
        b.setTag(0);
        store->BuyCarPre(&b);
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "您准备购买的Car1需要88000秀币，有效期12个月。");
        // The confirmation alert carries the car's id as its tag. Ids that are not positive need
        // another value, as CarIdsOfZeroOrBelowStillBuyTheCar checks.
        EXPECT_EQ(alert->tag(), 1);
        alert->pressButtonAtIndex(1);
        EXPECT_FALSE(store->requestBuy);
        if (!c.toast.empty()) {
            ASSERT_TRUE(RunUntil([&] { return RootToasts().size() > toasts; }));
            EXPECT_EQ(RootToasts().back(), c.toast);
        } else if (c.depositAlert) {
            ASSERT_TRUE(RunUntil([&] {
                auto a = ui::AlertView::topAlert();
                return a && a->tag() == RUXOBaseViewController::kNotEnoughMoneyAlertTag;
            }));
            ui::AlertView::topAlert()->pressButtonAtIndex(1);
            // One row of the table reaches the deposit alert, so the running count is exactly 1
            // here.
            EXPECT_EQ(app.rechargeViews, 1);
        } else {
            ASSERT_TRUE(
                RunUntil([] { return FirstRechargeManager::sharedInstance()->noticeView(); }));
            FirstRechargeManager::sharedInstance()->hideNoticeView();
        }
        EXPECT_EQ(Money(), c.money);
        // n was already raised by SCOPED_TRACE above, so 1 means the first round, the one that
        // buys.
        EXPECT_EQ(notifications - before, n == 1 ? 1 : 0);
        auto sent = LastParameter("10005012");
        EXPECT_EQ((*sent)["carId"], 1);
        EXPECT_EQ((*sent)["validity"], 12);
        EXPECT_EQ((*sent)["accessMode"], 1);
        EXPECT_EQ((*sent)["giveTo"], 0);
        // Clears the alerts so that the next round's topAlert() is its own.
        ui::AlertView::dismissAllForTesting();
    }
    EXPECT_EQ(lastNotificationObject, nullptr);
}

// Car ids are the server's: a car numbered 0 or below is confirmed in an
// alert that no other alert of the store claims (0 is the login alert,
// negative tags the base screen's), so its OK buys that car.
TEST_F(StoreScreenTest, CarIdsOfZeroOrBelowStillBuyTheCar) {
    int loginDialogs = 0;
    StoreServices::shared().showLoginDialog = [&](ui::ViewController*) { ++loginDialogs; };
    service.SetEntranceAnswer("10005011", Answer(200, CarPage(-1, 2, 1)));  // ids -1 and 0
    service.SetEntranceAnswer("10005012", Answer(200, R"({"TagCode":0})"));
    store->showCarView();
    ASSERT_TRUE(RunUntil([&] { return store->BuyCararrOfList.size() == 2; }));
    // The list holds ids -1 and 0 in that order, so index 0 is car -1 and index 1 is car 0.
    for (int index : {0, 1}) {
        const int carId = index - 1;
        SCOPED_TRACE(carId);
        const long long before = Money();
        size_t toasts = RootToasts().size();
        ui::Button b;
        b.setTag(index);
        store->BuyCarPre(&b);
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_GT(alert->tag(), 0);
        alert->pressButtonAtIndex(1);
        ASSERT_TRUE(RunUntil([&] { return RootToasts().size() > toasts; }));
        EXPECT_EQ(RootToasts().back(), plat::Localized("Buy Success"));
        EXPECT_EQ((*LastParameter("10005012"))["carId"], carId);
        // Both cars cost 50000 and the balance carries over: 1000, then -49000, then -99000.
        EXPECT_EQ(Money(), before - 50000);
        ui::AlertView::dismissAllForTesting();
    }
    // A car alert mistaken for the login alert would have opened the login dialog.
    EXPECT_EQ(loginDialogs, 0);
}

// The store's deposit button (its not-enough-coins alert) goes through the
// application delegate, which opens the in-app purchase screen unless the
// device is jailbroken outside store review (then the channel chooser).
TEST_F(StoreScreenTest, DepositButtonOpensTheScreenTheDelegateChooses) {
    // Uses the application's own delegate in place of the fixture's recording one, since the
    // choice of screen is what is tested.
    RUXOAppDelegate delegate;
    delegate.viewController = std::make_shared<RUXOViewController>();
    window->setRootViewController(delegate.viewController);
    ui::Application::sharedApplication().setDelegate(&delegate);
    // A copy of the shared factories, put back at the end because the fixture's TearDown does not
    // restore them.
    auto launch = LaunchServices::shared();
    LaunchServices::shared().makeIAPScreen = [] {
        return std::static_pointer_cast<ui::ViewController>(
            std::make_shared<RUXOIAPViewController>());
    };
    LaunchServices::shared().makeDepositWayScreen = [] {
        return std::static_pointer_cast<ui::ViewController>(
            std::make_shared<RUXODepositWayViewController>());
    };
    plat::UserDefaults::Standard().setBoolForKey(true, "isCharged");
    struct Case {
        bool jailBroken, reviewing, inAppPurchase;
    } cases[] = {
        {false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.jailBroken << c.reviewing);
        service::LoginUserInfoMgr::sharedInstance().setJailBrokenForTesting(c.jailBroken);
        plat::UserDefaults::Standard().setBoolForKey(c.reviewing, "ReviewState");
        store->chargeOnNotEnoughMoney();
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        ASSERT_EQ(alert->tag(), RUXOBaseViewController::kNotEnoughMoneyAlertTag);
        alert->pressButtonAtIndex(1);
        auto* shown = delegate.viewController->presentedViewController();
        ASSERT_TRUE(shown);
        ui::ViewController* top = shown;
        // The screen may be presented inside a navigation controller, so the check looks at the
        // page on top of it.
        if (auto* nav = dynamic_cast<ui::NavigationController*>(shown))
            top = nav->topViewController();
        EXPECT_EQ(dynamic_cast<RUXOIAPViewController*>(top) != nullptr, c.inAppPurchase);
        EXPECT_EQ(dynamic_cast<RUXODepositWayViewController*>(top) != nullptr, !c.inAppPurchase);
        // Closed without motion so that the next round starts with nothing presented.
        delegate.viewController->dismissViewControllerAnimated(false);
        ui::AlertView::dismissAllForTesting();
    }
    service::LoginUserInfoMgr::sharedInstance().checkJailbroken();
    RunUntil([] { return false; }, 0.2);
    // The delegate is a local object and the application must not point at it after this test, so
    // the fixture's delegate and root screen return first.
    ui::Application::sharedApplication().setDelegate(&app);
    window->setRootViewController(root);
    LaunchServices::shared() = launch;
}

}  // namespace
