// No paid order is lost: a purchase whose confirmation fails stays on the
// store's queue on disk and is confirmed at a later launch or when a deposit
// screen opens, and its coins are credited once.

#include <algorithm>
#include <fstream>
#include <mutex>

#include "StoreTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "store/RUXOIAPViewController.h"
#include "store/StoreHelpers.h"
#include "tests/support/fake/FakeInAppPurchases.h"

namespace {

class PaymentQueueTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        testsupport::FakeIAPOptions options;
        options.products = {{"coins.6", "60000秀币", 6, "zh_CN@currency=CNY", 60000},
                            {"coins.30", "300000秀币", 30, "zh_CN@currency=CNY", 300000}};
        options.unsoldIds = {"coins.gone"};
        iap = std::make_unique<testsupport::FakeInAppPurchases>(service, options);
        plat::Config::Set(sk::kCatalogSetting, iap->catalogUrl());
        InAppPurchaseManager::getInstance()->initialize();
    }
    void TearDown() override {
        plat::Config::Clear(sk::kCatalogSetting);
        StoreTest::TearDown();
    }

    std::shared_ptr<RUXOIAPViewController> OpenLoaded() {
        auto screen = std::make_shared<RUXOIAPViewController>();
        EXPECT_TRUE(showFormSheetDlg(root.get(), screen, gfx::Size{540, 620}, false));
        EXPECT_TRUE(RunUntil([&] { return screen->products.size() == 2 && !screen->loadingView; }));
        return screen;
    }
    void Buy(RUXOIAPViewController* screen, int row) {
        ui::Button b;
        b.setTag(row);
        screen->onBuyBtnClicked(&b);
    }
    // A purchase of the cheapest product whose confirmation finds the server
    // down: the retry alert stays unanswered and the dialog is closed.
    void BuyWhileTheServerIsDown() {
        iap->setAvailable(false);
        auto screen = OpenLoaded();
        Buy(screen.get(), 0);
        ASSERT_TRUE(RunUntil([&] { return ui::AlertView::topAlert() != nullptr; }));
        ui::AlertView::dismissAllForTesting();
        root->dismissViewControllerAnimated(false);
    }
    // What a new launch finds: a fresh manager over the queue read back from
    // the data folder, observing from launch on.
    void Relaunch() {
        InAppPurchaseManager::releaseInstance();
        sk::PaymentQueue::defaultQueue().reopen();
        const size_t before = service.EntranceRequests("10005032").size();
        InAppPurchaseManager::getInstance()->initialize();
        if (QueuedOnDisk() > 0) {
            EXPECT_TRUE(
                RunUntil([&] { return service.EntranceRequests("10005032").size() > before; }));
        }
        EXPECT_TRUE(
            RunUntil([] { return InAppPurchaseManager::getInstance()->confirmingCount() == 0; }));
    }
    // Transactions in the queue's file, read as the next launch would.
    static size_t QueuedOnDisk() {
        std::ifstream in(plat::Bundle::Main().DataDirectory() + "/" + sk::kQueueFileName);
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_object() || !j.contains("transactions")) return 0;
        return j["transactions"].size();
    }

    std::unique_ptr<testsupport::FakeInAppPurchases> iap;
};

TEST_F(PaymentQueueTest, OrderPaidWhileTheServerIsDownIsConfirmedAtALaterLaunch) {
    struct Case {
        const char* name;
        int launchesWhileDown;
        bool refused;  // the server refuses the receipt once it is back
    } cases[] = {{"one restart", 0, false},
                 {"two launches before the server is back", 1, false},
                 {"refused definitively", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money = 1000;
        const int creditsBefore = iap->credits();
        BuyWhileTheServerIsDown();
        EXPECT_EQ(Money(), 1000);
        EXPECT_EQ(iap->credits(), creditsBefore);
        ASSERT_EQ(QueuedOnDisk(), 1u);

        for (int i = 0; i < c.launchesWhileDown; ++i) {
            Relaunch();
            EXPECT_EQ(QueuedOnDisk(), 1u);
            EXPECT_EQ(Money(), 1000);
        }
        iap->setAvailable(true);
        if (c.refused)
            service.SetEntranceAnswer(
                "10005032",
                testsupport::Answer(
                    200, nlohmann::json{{"TagCode", testsupport::FakeInAppPurchases::kReceiptInvalid}}
                             .dump()));
        int notificationsBefore = notifications;
        Relaunch();
        EXPECT_EQ(QueuedOnDisk(), 0u);
        EXPECT_TRUE(sk::PaymentQueue::defaultQueue().transactions().empty());
        if (c.refused) {
            EXPECT_EQ(Money(), 1000);
            auto alert = ui::AlertView::topAlert();
            ASSERT_TRUE(alert);
            EXPECT_NE(alert->message.find("请提供给客服处理"), std::string::npos);
        } else {
            EXPECT_EQ(iap->credits(), creditsBefore + 1);
            EXPECT_EQ(Money(), 61000);
            EXPECT_EQ(notifications, notificationsBefore + 1);
            EXPECT_EQ(RootToasts().back(), plat::Localized("DepositSuccess"));
        }
        // Nothing is left for a further launch to credit.
        Relaunch();
        EXPECT_EQ(Money(), c.refused ? 1000 : 61000);
        EXPECT_EQ(iap->credits(), creditsBefore + (c.refused ? 0 : 1));
        ui::AlertView::dismissAllForTesting();
    }
}

// Opening the deposit screen retries without the user's help; the screen
// stays open and shows the new balance.
TEST_F(PaymentQueueTest, OpeningTheDepositScreenConfirmsAnOpenOrder) {
    BuyWhileTheServerIsDown();
    ASSERT_EQ(InAppPurchaseManager::getInstance()->pendingCount(), 1u);
    iap->setAvailable(true);
    auto screen = OpenLoaded();
    ASSERT_TRUE(RunUntil([&] { return QueuedOnDisk() == 0 && Money() == 61000; }));
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(iap->credits(), 1);
    EXPECT_EQ(Money(), 61000);
    EXPECT_EQ(screen->moneyLabel->text(), "61,000秀币");
    EXPECT_EQ(root->presentedViewController() != nullptr, true);
    // A later purchase on the same screen is its own order, credited once.
    Buy(screen.get(), 1);
    ASSERT_TRUE(RunUntil([&] { return root->presentedViewController() == nullptr; }));
    EXPECT_EQ(iap->credits(), 2);
    EXPECT_EQ(Money(), 361000);
    EXPECT_EQ(QueuedOnDisk(), 0u);
}

// The store's catalogue comes from the setting: rows carry the store's
// localized prices; an id the store does not sell is logged, not shown.
TEST_F(PaymentQueueTest, CatalogueFromConfiguration) {
    std::mutex mutex;
    std::vector<std::string> logged;
    auto previous =
        plat::SetLogSink([&](plat::LogLevel, std::string_view, std::string_view m) {
            std::lock_guard<std::mutex> lock(mutex);
            logged.emplace_back(m);
        });
    auto screen = OpenLoaded();
    plat::SetLogSink(previous);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(screen->products.size(), 2u);
    std::vector<std::string> titles, prices;
    for (int row = 0; row < 2; ++row) {
        auto cell = screen->tableViewCellForRowAtIndexPath(screen->productsTableView.get(), {0, row});
        titles.push_back(cell->textLabel()->text());
        for (auto& sub : cell->contentView()->subviews())
            if (auto* b = dynamic_cast<ui::Button*>(sub.get())) prices.push_back(b->titleForState(ui::ControlStateNormal).value_or(""));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"60000秀币", "300000秀币"}));
    EXPECT_EQ(prices, (std::vector<std::string>{"¥6.00", "¥30.00"}));
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Invalid product id: coins.gone\n"),
              logged.end());
}

TEST(StoreCatalogTest, HostileCataloguesAreBounded) {
    EXPECT_FALSE(sk::ParseCatalog("not json"));
    EXPECT_FALSE(sk::ParseCatalog(R"({"products":{}})"));
    EXPECT_FALSE(sk::ParseCatalog(std::string(sk::kMaxCatalogBytes + 1, ' ')));
    auto list = sk::ParseCatalog(
        R"({"products":[{"productIdentifier":"a","price":6,"localizedTitle":"A"},)"
        R"({"productIdentifier":"b","price":-1},{"productIdentifier":"c","price":"6"},)"
        R"({"price":3},7,{"productIdentifier":"d","price":null}]})");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].productIdentifier, "a");
    EXPECT_EQ((*list)[0].localizedTitle, "A");
}

}  // namespace
