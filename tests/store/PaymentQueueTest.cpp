// No paid order is lost: a purchase whose confirmation fails stays on the
// store's queue on disk and is confirmed at a later launch or when a deposit
// screen opens, and its coins are credited once.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "StoreTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "store/IAPLedger.h"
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
        // The server's wallet agrees with the balance the client starts with.
        wallet = std::make_shared<testsupport::FakeWallet>(1000);
        iap = std::make_unique<testsupport::FakeInAppPurchases>(service, options, wallet);
        plat::Config::Set(sk::kCatalogSetting, iap->catalogUrl());
        InAppPurchaseManager::getInstance()->initialize();
    }
    void TearDown() override {
        sk::PaymentQueue::setSaveFaultForTesting(false);
        InAppPurchaseManager::setWallClockForTesting(nullptr);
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

    static std::string QueuePath() {
        return plat::Bundle::Main().DataDirectory() + "/" + sk::kQueueFileName;
    }
    // The files of records set aside beside the queue, read and removed.
    static std::vector<nlohmann::json> TakeSetAside() {
        namespace fs = std::filesystem;
        std::vector<nlohmann::json> aside;
        for (auto& e : fs::directory_iterator(plat::Bundle::Main().DataDirectory()))
            if (e.path().filename().string().rfind(
                    std::string(sk::kQueueFileName) + ".unreadable-records-", 0) == 0) {
                std::ifstream in(e.path());
                aside.push_back(nlohmann::json::parse(in, nullptr, false));
                fs::remove(e.path());
            }
        return aside;
    }
    // Writes `count` paid transactions straight into the queue's file, as
    // earlier runs would have left them.
    static void WriteQueue(int count, const std::string& product = "coins.6") {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < count; ++i) {
            std::string id = "T" + std::to_string(100000 + i);
            list.push_back(
                {{"state", 1},
                 {"identifier", id},
                 {"receipt",
                  nlohmann::json{{"product-id", product}, {"transaction-id", id}, {"quantity", "1"}}
                      .dump()},
                 {"error", 0},
                 {"product", product},
                 {"quantity", 1},
                 {"note", iap::encodeNote({"O-" + std::to_string(i), 7})}});
        }
        std::ofstream(QueuePath()) << nlohmann::json{{"transactions", list}}.dump();
    }
    // Writes `count` failed payments into the queue's file, as the store
    // leaves them when a launch ends before they are handed over.
    static void WriteFailed(int count) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < count; ++i)
            list.push_back({{"key", "kfailed" + std::to_string(i)},
                            {"state", 2},
                            {"identifier", ""},
                            {"receipt", ""},
                            {"error", 0},
                            {"product", "coins.6"},
                            {"quantity", 1},
                            {"note", iap::encodeNote({"O-" + std::to_string(i), 7})}});
        std::ofstream(QueuePath()) << nlohmann::json{{"transactions", list}}.dump();
    }
    static void SetMoney(long long money) {
        service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money = money;
    }

    std::shared_ptr<testsupport::FakeWallet> wallet;
    std::unique_ptr<testsupport::FakeInAppPurchases> iap;
};

// Two launches of the app over one data folder each keep an open order; each
// saves the queue in turn. Neither erases the other's order, so whichever
// exits before confirming loses nothing.
TEST_F(PaymentQueueTest, TwoProcessesOverOneDataFolderKeepBothOpenOrders) {
    sk::PaymentQueue::defaultQueue().reopen();
    ASSERT_TRUE(sk::PaymentQueue::defaultQueue().transactions().empty());
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    // The second process has read the same (empty) queue at its launch.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char c = 0;
        if (read(go[0], &c, 1) != 1) _exit(2);
        auto t = sk::StoreBackend::shared().addUnfinishedPurchase("coins.30",
                                                                  iap::encodeNote({"O-B", 7}));
        if (write(done[1], "x", 1) != 1) _exit(3);
        // Its next save (a payment that failed) comes after the first
        // process's next save.
        if (read(go[0], &c, 1) != 1) _exit(4);
        sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", "");
        _exit(t ? 0 : 5);
    }
    auto a =
        sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", iap::encodeNote({"O-A", 7}));
    ASSERT_EQ(write(go[1], "x", 1), 1);
    char c = 0;
    ASSERT_EQ(read(done[0], &c, 1), 1);
    // The first process saves again: a payment it finishes at once.
    auto other = sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", "");
    sk::PaymentQueue::defaultQueue().finishTransaction(other);
    ASSERT_TRUE(RunUntil([] { return QueuedOnDisk() == 2; }));
    ASSERT_EQ(write(go[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);

    // What the next launch finds: both orders (and the second process's
    // unfinished payment); the first process's finished one is gone.
    sk::PaymentQueue::defaultQueue().reopen();
    std::multiset<std::string> orders;
    for (auto& t : sk::PaymentQueue::defaultQueue().transactions())
        orders.insert(iap::decodeNote(t->payment.applicationUsername).orderId);
    EXPECT_EQ(orders, (std::multiset<std::string>{"", "O-A", "O-B"}));
    EXPECT_EQ(QueuedOnDisk(), 3u);
}

// The server credits an order, and the app dies before the queue is saved:
// the next launch confirms the order again. The server credits once, and the
// balance shown counts it once.
TEST_F(PaymentQueueTest, CrashBetweenTheServersCreditAndTheSaveCountsTheCreditOnce) {
    BuyWhileTheServerIsDown();
    ASSERT_EQ(QueuedOnDisk(), 1u);
    iap->setAvailable(true);
    sk::PaymentQueue::setSaveFaultForTesting(true);
    Relaunch();
    EXPECT_EQ(iap->credits(), 1);
    sk::PaymentQueue::setSaveFaultForTesting(false);
    ASSERT_EQ(QueuedOnDisk(), 1u);  // what the crashed run left on disk
    // The new launch logs in again: the balance is the server's.
    SetMoney(wallet->balance(7));
    ASSERT_EQ(Money(), 61000);
    const int confirmations = iap->confirmations();
    Relaunch();
    EXPECT_EQ(iap->confirmations(), confirmations + 1);
    EXPECT_EQ(iap->credits(), 1);
    EXPECT_EQ(Money(), 61000);
    EXPECT_EQ(QueuedOnDisk(), 0u);
}

// A queue of a thousand orders the server refuses: each is settled, and the
// user sees one alert for all of them.
TEST_F(PaymentQueueTest, ThousandRefusedOrdersGiveOneAlert) {
    WriteQueue(1000);
    service.SetEntranceAnswer(
        "10005032",
        testsupport::Answer(
            200,
            nlohmann::json{{"TagCode", testsupport::FakeInAppPurchases::kReceiptInvalid}}.dump()));
    Relaunch();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 1000; }));
    ASSERT_TRUE(
        RunUntil([] { return InAppPurchaseManager::getInstance()->confirmingCount() == 0; }));
    EXPECT_EQ(QueuedOnDisk(), 0u);
    EXPECT_EQ(Money(), 1000);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0]->message.find("T100000"), std::string::npos);
    EXPECT_NE(alerts[0]->message.find("1000"), std::string::npos);
    EXPECT_NE(alerts[0]->message.find("请提供给客服处理"), std::string::npos);
}

// Orders left open are confirmed at launch as one round over a few lanes,
// not one background queue (and thread) each.
TEST_F(PaymentQueueTest, OpenOrdersAtLaunchGoOutOverFourLanes) {
    WriteQueue(50);
    std::atomic<int> inFlight{0}, most{0};
    service.SetEntranceHandler("10005032", [&](const testsupport::RecordedRequest&) {
        const int now = ++inFlight;
        for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
        }
        // Held a moment so that requests sent together overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        --inFlight;
        return testsupport::Answer(200, R"({"TagCode":0,"showMoney":61000})");
    });
    Relaunch();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 50; }));
    ASSERT_TRUE(RunUntil([] { return QueuedOnDisk() == 0; }));
    EXPECT_GE(most, 2);
    EXPECT_LE(most, 4);
}

// The refusals of a round in one alert: one refusal in the retry's own words;
// two or three with all their transaction ids; from four on the first three
// (in order) and "等".
TEST_F(PaymentQueueTest, RefusalAlertNamesUpToThreeTransactions) {
    service.SetEntranceAnswer(
        "10005032",
        testsupport::Answer(
            200,
            nlohmann::json{{"TagCode", testsupport::FakeInAppPurchases::kReceiptInvalid}}.dump()));
    const std::pair<int, std::string> cases[] = {
        {1, "再次确认订单失败。该笔交易号为T100000，请提供给客服处理。"},
        {2, "2笔订单确认失败，交易号为T100000、T100001，请提供给客服处理。"},
        {3, "3笔订单确认失败，交易号为T100000、T100001、T100002，请提供给客服处理。"},
        {4, "4笔订单确认失败，交易号为T100000、T100001、T100002等，请提供给客服处理。"},
        {9, "9笔订单确认失败，交易号为T100000、T100001、T100002等，请提供给客服处理。"},
    };
    for (const auto& [count, message] : cases) {
        SCOPED_TRACE(count);
        service.ClearRequests();
        WriteQueue(count);
        Relaunch();
        const size_t sent = size_t(count);
        ASSERT_TRUE(RunUntil([&] {
            return service.EntranceRequests("10005032").size() == sent &&
                   ui::AlertView::topAlert() != nullptr;
        }));
        auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->message, message);
        ui::AlertView::dismissAllForTesting();
    }
}

// An answer code the app does not know is no verdict: the order is retried
// at later launches for a week; after that it is kept (with its receipt)
// and reported once, never dropped silently.
TEST_F(PaymentQueueTest, UnknownCodeIsRetriedForAWeekThenKeptAndReported) {
    double now = 1.8e9;
    InAppPurchaseManager::setWallClockForTesting([&now] { return now; });
    BuyWhileTheServerIsDown();
    const std::string id =
        sk::PaymentQueue::defaultQueue().transactions().at(0)->transactionIdentifier;
    service.SetEntranceAnswer("10005032", testsupport::Answer(200, R"({"TagCode":5049999})"));
    const double day = 24 * 3600;
    for (double wait : {0.0, 3 * day, 3.9 * day}) {
        SCOPED_TRACE(wait / day);
        now += wait;
        const size_t sent = service.EntranceRequests("10005032").size();
        Relaunch();
        EXPECT_EQ(service.EntranceRequests("10005032").size(), sent + 1);
        EXPECT_EQ(QueuedOnDisk(), 1u);
        EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
        EXPECT_TRUE(InAppPurchaseManager::getInstance()->keptPurchases().empty());
    }
    now += 0.2 * day;  // a week since the first unknown answer
    Relaunch();
    EXPECT_EQ(QueuedOnDisk(), 0u);
    EXPECT_EQ(InAppPurchaseManager::getInstance()->keptPurchases(), std::vector<std::string>{id});
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message, "再次确认订单失败。该笔交易号为" + id + "，请提供给客服处理。");
    EXPECT_EQ(Money(), 1000);
    ui::AlertView::dismissAllForTesting();
    // Kept across launches, reported once, not sent again.
    const size_t sent = service.EntranceRequests("10005032").size();
    Relaunch();
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(service.EntranceRequests("10005032").size(), sent);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(InAppPurchaseManager::getInstance()->keptPurchases(), std::vector<std::string>{id});
}

// An order paid for another user (or for no known user) is confirmed, but
// its coins are not shown as the logged-in user's: not by the deposit
// screen's own confirmation, not by the one at launch.
TEST_F(PaymentQueueTest, AnotherUsersOrderIsNotCreditedToTheLoggedInUser) {
    service.SetEntranceAnswer("10005032",
                              testsupport::Answer(200, R"({"TagCode":0,"showMoney":99000})"));
    struct Case {
        const char* name;
        bool screen;  // the deposit screen's confirmation, else the launch's
        int userId;
        bool credited;
    } cases[] = {{"screen, other user", true, 8, false},  {"screen, no user", true, 0, false},
                 {"launch, other user", false, 8, false}, {"launch, no user", false, 0, false},
                 {"screen, this user", true, 7, true},    {"launch, this user", false, 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMoney(1000);
        const int notifiedBefore = notifications;
        const size_t sent = service.EntranceRequests("10005032").size();
        const std::string note = c.userId ? iap::encodeNote({"O-X", c.userId}) : std::string("O-X");
        if (c.screen) {
            auto screen = OpenLoaded();
            // The store reports a purchase to the shown screen.
            auto t = sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", note);
            screen->didCompleteTransaction(t);
            ASSERT_TRUE(RunUntil([&] {
                return sk::PaymentQueue::defaultQueue().transactions().empty() &&
                       !screen->loadingView;
            }));
            root->dismissViewControllerAnimated(false);
        } else {
            sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", note);
            Relaunch();
        }
        EXPECT_GT(service.EntranceRequests("10005032").size(), sent);
        EXPECT_EQ(QueuedOnDisk(), 0u);
        EXPECT_EQ(Money(), c.credited ? 99000 : 1000);
        // Nor any other success step of it.
        EXPECT_EQ(notifications > notifiedBefore, c.credited);
        ui::AlertView::dismissAllForTesting();
    }
    // The user's own order, with a "showMoney" that is no balance: settled,
    // the balance stays.
    for (const char* answer : {R"({"TagCode":0,"showMoney":-5})",
                               R"({"TagCode":0,"showMoney":"x"})", R"({"TagCode":0})"}) {
        SCOPED_TRACE(answer);
        SetMoney(1000);
        service.SetEntranceAnswer("10005032", testsupport::Answer(200, answer));
        sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", iap::encodeNote({"O-Y", 7}));
        Relaunch();
        EXPECT_EQ(QueuedOnDisk(), 0u);
        EXPECT_EQ(Money(), 1000);
    }
}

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
        // The client shows the server's balance, as after a login.
        SetMoney(wallet->balance(7));
        const long long start = Money();
        const int creditsBefore = iap->credits();
        BuyWhileTheServerIsDown();
        EXPECT_EQ(Money(), start);
        EXPECT_EQ(iap->credits(), creditsBefore);
        ASSERT_EQ(QueuedOnDisk(), 1u);

        for (int i = 0; i < c.launchesWhileDown; ++i) {
            Relaunch();
            EXPECT_EQ(QueuedOnDisk(), 1u);
            EXPECT_EQ(Money(), start);
        }
        iap->setAvailable(true);
        if (c.refused)
            service.SetEntranceAnswer(
                "10005032",
                testsupport::Answer(
                    200,
                    nlohmann::json{{"TagCode", testsupport::FakeInAppPurchases::kReceiptInvalid}}
                        .dump()));
        int notificationsBefore = notifications;
        Relaunch();
        EXPECT_EQ(QueuedOnDisk(), 0u);
        EXPECT_TRUE(sk::PaymentQueue::defaultQueue().transactions().empty());
        if (c.refused) {
            EXPECT_EQ(Money(), start);
            auto alert = ui::AlertView::topAlert();
            ASSERT_TRUE(alert);
            EXPECT_NE(alert->message.find("请提供给客服处理"), std::string::npos);
        } else {
            EXPECT_EQ(iap->credits(), creditsBefore + 1);
            EXPECT_EQ(Money(), start + 60000);
            EXPECT_EQ(notifications, notificationsBefore + 1);
            EXPECT_EQ(RootToasts().back(), plat::Localized("DepositSuccess"));
        }
        // Nothing is left for a further launch to credit.
        Relaunch();
        EXPECT_EQ(Money(), c.refused ? start : start + 60000);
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
    auto previous = plat::SetLogSink([&](plat::LogLevel, std::string_view, std::string_view m) {
        std::lock_guard<std::mutex> lock(mutex);
        logged.emplace_back(m);
    });
    auto screen = OpenLoaded();
    plat::SetLogSink(previous);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(screen->products.size(), 2u);
    std::vector<std::string> titles, prices;
    for (int row = 0; row < 2; ++row) {
        auto cell =
            screen->tableViewCellForRowAtIndexPath(screen->productsTableView.get(), {0, row});
        titles.push_back(cell->textLabel()->text());
        for (auto& sub : cell->contentView()->subviews())
            if (auto* b = dynamic_cast<ui::Button*>(sub.get()))
                prices.push_back(b->titleForState(ui::ControlStateNormal).value_or(""));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"60000秀币", "300000秀币"}));
    EXPECT_EQ(prices, (std::vector<std::string>{"¥6.00", "¥30.00"}));
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Invalid product id: coins.gone"),
              logged.end());
}

TEST(StoreCatalogTest, HostileCataloguesAreBounded) {
    EXPECT_FALSE(sk::ParseCatalog("not json"));
    EXPECT_FALSE(sk::ParseCatalog(R"({"products":{}})"));
    EXPECT_FALSE(sk::ParseCatalog(std::string(sk::kMaxCatalogBytes + 1, ' ')));
    // Nested past the JSON reader's bound: no catalogue at all.
    EXPECT_FALSE(sk::ParseCatalog(R"({"products":[{"productIdentifier":"a","price":6},)" +
                                  std::string(100000, '[') + std::string(100000, ']') + "]}"));
    auto list = sk::ParseCatalog(
        R"({"products":[{"productIdentifier":"a","price":6,"localizedTitle":"A"},)"
        R"({"productIdentifier":"b","price":-1},{"productIdentifier":"c","price":"6"},)"
        R"({"price":3},7,{"productIdentifier":"d","price":null}]})");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].productIdentifier, "a");
    EXPECT_EQ((*list)[0].localizedTitle, "A");
}

// A queue file that cannot be read is moved aside, never overwritten: what
// it held stays for a person to recover, and the queue goes on in a new file.
TEST_F(PaymentQueueTest, UnreadableQueueFileIsSetAsideNotOverwritten) {
    namespace fs = std::filesystem;
    const fs::path dir = plat::Bundle::Main().DataDirectory();
    for (const std::string text :
         {"not json", R"({"transactions":{}})", "[1,2]", R"({"transactions":[)"}) {
        SCOPED_TRACE(text);
        std::ofstream(QueuePath()) << text;
        sk::PaymentQueue::defaultQueue().reopen();
        EXPECT_TRUE(sk::PaymentQueue::defaultQueue().transactions().empty());
        auto t = sk::StoreBackend::shared().addUnfinishedPurchase("coins.6",
                                                                  iap::encodeNote({"O-1", 7}));
        EXPECT_EQ(QueuedOnDisk(), 1u);
        std::vector<std::string> aside;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(std::string(sk::kQueueFileName) + ".unreadable-",
                                                   0) == 0) {
                std::ifstream in(e.path());
                aside.emplace_back(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
                fs::remove(e.path());
            }
        EXPECT_EQ(aside, std::vector<std::string>{text});
        sk::PaymentQueue::defaultQueue().finishTransaction(t);
        EXPECT_TRUE(RunUntil([] { return QueuedOnDisk() == 0; }));
    }
}

// Records the queue cannot read are moved once, with a log line, to a file
// of their own beside the queue for a person to recover; later saves no
// longer carry them. Records of failed payments without identifiers are told
// apart.
TEST_F(PaymentQueueTest, UnreadableRecordsAreSetAsideOnce) {
    const nlohmann::json unreadable = nlohmann::json::array(
        {7, "text", {{"state", 9}}, {{"state", 2}, {"error", 4}, {"product", "a"}, {"note", ""}}});
    nlohmann::json list = unreadable;
    list.push_back({{"state", 2},
                    {"identifier", ""},
                    {"receipt", ""},
                    {"error", 4},
                    {"product", "a"},
                    {"note", ""}});
    std::ofstream(QueuePath()) << nlohmann::json{{"transactions", list}}.dump();
    std::vector<std::string> logged;
    auto previous =
        plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view message) {
            if (tag == "storekit") logged.emplace_back(message);
        });
    sk::PaymentQueue::defaultQueue().reopen();
    auto t =
        sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", iap::encodeNote({"O-1", 7}));
    sk::PaymentQueue::defaultQueue().finishTransaction(t);
    sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", iap::encodeNote({"O-2", 7}));
    plat::SetLogSink(previous);
    EXPECT_EQ(QueuedOnDisk(), 2u);  // the failed payment and the open order
    const std::vector<nlohmann::json> aside = TakeSetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0]["transactions"], unreadable);
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& m) {
                                return m.find("4 unreadable records") != std::string::npos;
                            }),
              1);
}

// A queue file of nothing but records this launch cannot read: the launch
// sets them aside at once with one line, though it has nothing of its own to
// save, and the next launch finds a clean queue and says nothing.
TEST_F(PaymentQueueTest, UnreadableRecordsAloneAreSetAsideAtLaunch) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i)
        list.push_back({{"state", 9}, {"identifier", std::to_string(i)}});
    std::ofstream(QueuePath()) << nlohmann::json{{"transactions", list}}.dump();
    std::vector<std::string> logged;
    auto previous =
        plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view message) {
            if (tag == "storekit") logged.emplace_back(message);
        });
    sk::PaymentQueue::defaultQueue().reopen();
    const std::vector<std::string> firstLaunch = logged;
    logged.clear();
    sk::PaymentQueue::defaultQueue().reopen();
    plat::SetLogSink(previous);
    ASSERT_EQ(firstLaunch.size(), 1u);
    EXPECT_NE(firstLaunch[0].find("2000 unreadable records"), std::string::npos);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(QueuedOnDisk(), 0u);
    const std::vector<nlohmann::json> aside = TakeSetAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0]["transactions"], list);
}

// Everything finished in one turn of the main loop goes in one save: the
// failed payments a launch is handed (saved as the hand-over ends, so a
// launch that ends right after it leaves none of them for the next), and
// payments finished one by one outside a hand-over (saved once the loop has
// run). A save each held the window about 15 s for 1,000 failed payments.
TEST_F(PaymentQueueTest, FinishesOfOneTurnAreSavedOnce) {
    auto& queue = sk::PaymentQueue::defaultQueue();
    for (int count : {2, 300}) {
        SCOPED_TRACE(count);
        WriteFailed(count);
        InAppPurchaseManager::releaseInstance();
        queue.reopen();
        ASSERT_EQ(queue.transactions().size(), size_t(count));
        const int saves = queue.lockTriesForTesting();
        InAppPurchaseManager::getInstance()->initialize();
        // The turns up to the hand-over and no further.
        for (int turn = 0; turn < 100 && !queue.transactions().empty(); ++turn)
            plat::RunLoop::Main().RunOnce(0);
        ASSERT_TRUE(queue.transactions().empty());
        EXPECT_EQ(queue.lockTriesForTesting(), saves + 1);
        EXPECT_EQ(QueuedOnDisk(), 0u);
        EXPECT_TRUE(sk::PaymentQueue(plat::Bundle::Main().DataDirectory()).transactions().empty());
    }
    std::vector<sk::TransactionPtr> paid;
    for (int i = 0; i < 5; ++i)
        paid.push_back(sk::StoreBackend::shared().addUnfinishedPurchase(
            "coins.6", iap::encodeNote({"O-" + std::to_string(i), 7})));
    ASSERT_EQ(QueuedOnDisk(), 5u);
    const int saves = queue.lockTriesForTesting();
    for (auto& t : paid) queue.finishTransaction(t);
    ASSERT_TRUE(RunUntil([] { return plat::RunLoop::Main().PendingPostCount() == 0; }));
    EXPECT_EQ(queue.lockTriesForTesting(), saves + 1);
    EXPECT_EQ(QueuedOnDisk(), 0u);
}

// A save never waits without a limit for another launch holding the queue's
// lock: it returns and saves again once the lock is free.
TEST_F(PaymentQueueTest, ABusyQueueFileIsSavedLaterWithoutWaiting) {
    const int fd = ::open((QueuePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // Another launch's save that ends only after 5 s.
    std::atomic<bool> released{false};
    std::thread other([&] {
        for (int i = 0; i < 500 && !released; ++i) ::usleep(10000);
        released = true;
        ::close(fd);
    });
    sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", iap::encodeNote({"O-1", 7}));
    const bool returnedFirst = !released;
    released = true;
    other.join();
    EXPECT_TRUE(returnedFirst);
    EXPECT_TRUE(RunUntil([] { return QueuedOnDisk() == 1; }));
}

// What saves killed before their rename left beside the queue and in the
// ledger goes at launch.
TEST_F(PaymentQueueTest, LaunchRemovesWhatEndedSavesLeft) {
    namespace fs = std::filesystem;
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string tail = ".tmp-" + std::to_string(child) + "-00000000deadbeef";
    const std::string ledger = plat::Bundle::Main().DataDirectory() + "/iap-ledger";
    fs::create_directories(ledger);
    const std::string leftovers[] = {QueuePath() + tail, ledger + "/T1.json" + tail};
    for (auto& f : leftovers) std::ofstream(f) << "receipt";
    Relaunch();
    for (auto& f : leftovers) EXPECT_FALSE(fs::exists(f)) << f;
}

// Only an integer "TagCode" is the server's verdict on a paid order: an
// empty answer, a null, a text or a fraction leaves the order open on disk
// under the retry rules (the ledger counts it), credits nothing, and the
// deposit screen's own confirmation offers its retry.
TEST_F(PaymentQueueTest, AnAnswerWithoutAnIntegerCodeLeavesThePaidOrderOpen) {
    for (const char* answer :
         {"{}", R"({"TagCode":null,"showMoney":99000})", R"({"TagCode":"0","showMoney":99000})",
          R"({"TagCode":0.0,"showMoney":99000})"}) {
        SCOPED_TRACE(answer);
        service.SetEntranceAnswer("10005032", testsupport::Answer(200, answer));
        auto open = sk::StoreBackend::shared().addUnfinishedPurchase("coins.6",
                                                                     iap::encodeNote({"O-9", 7}));
        Relaunch();
        EXPECT_EQ(QueuedOnDisk(), 1u);
        EXPECT_EQ(Money(), 1000);
        auto record = iap::Ledger().read(open->transactionIdentifier);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->attempts, 1);
        EXPECT_FALSE(record->kept);

        auto screen = OpenLoaded();
        ASSERT_TRUE(
            RunUntil([] { return InAppPurchaseManager::getInstance()->confirmingCount() == 0; }));
        Buy(screen.get(), 0);
        ASSERT_TRUE(RunUntil([&] { return ui::AlertView::topAlert() != nullptr; }));
        EXPECT_EQ(ui::AlertView::topAlert()->message,
                  "支付已经完成，但是确认订单失败，请检查网络连接后点击“确定”按钮重试。");
        EXPECT_EQ(QueuedOnDisk(), 2u);
        EXPECT_EQ(Money(), 1000);
        EXPECT_TRUE(RootToasts().empty());
        ui::AlertView::dismissAllForTesting();
        root->dismissViewControllerAnimated(false);
        sk::PaymentQueue::defaultQueue().finishTransactions(
            sk::PaymentQueue::defaultQueue().transactions());
        std::filesystem::remove_all(plat::Bundle::Main().DataDirectory() + "/iap-ledger");
    }
}

// The ledger names its files after transaction ids the store chose: any id
// stays inside the ledger's folder, and a file that is not a record is none.
TEST(IAPLedgerTest, HostileIdsAndFiles) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("iap-ledger-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    iap::Ledger ledger(dir.string());
    const std::string ids[] = {"../../escape", "/etc/passwd", std::string(5000, 'x'),
                               "a b\nc",       "一二三",      "plain-1"};
    for (const auto& id : ids) {
        iap::LedgerRecord r;
        r.transactionId = id;
        r.kept = true;
        r.receipt = std::string(1000, 'r');
        ASSERT_TRUE(ledger.write(r)) << id;
        auto back = ledger.read(id);
        ASSERT_TRUE(back) << id;
        EXPECT_EQ(back->receipt, r.receipt);
    }
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, std::size(ids));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.json"));
    EXPECT_EQ(ledger.kept().size(), std::size(ids));
    // Garbage and oversized files in the folder are not records.
    std::ofstream(dir / "junk.json") << "{\"transaction\":";
    std::ofstream(dir / "big.json") << std::string(1u << 20, ' ');
    EXPECT_EQ(ledger.kept().size(), std::size(ids));
    for (const auto& id : ids) ledger.remove(id);
    EXPECT_TRUE(ledger.kept().empty());
    fs::remove_all(dir);
}

}  // namespace
