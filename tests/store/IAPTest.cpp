#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "StoreTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/net/Reachability.h"
#include "store/RUXOIAPViewController.h"
#include "store/StoreHelpers.h"

namespace {

using testsupport::Answer;

std::string IapQueuePath() {
    return plat::Bundle::Main().DataDirectory() + "/" + sk::kQueueFileName;
}

// Another launch holding the payment queue's file lock while it lives.
class IapQueueLock {
  public:
    IapQueueLock()
        : fd_(::open((IapQueuePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~IapQueueLock() { release(); }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// The notes of the payments in the queue's file, as the next launch reads them.
std::vector<iap::PaymentNote> IapNotesOnDisk() {
    std::ifstream in(IapQueuePath());
    auto j = nlohmann::json::parse(in, nullptr, false);
    std::vector<iap::PaymentNote> notes;
    if (j.is_object() && j.contains("transactions") && j["transactions"].is_array())
        for (auto& t : j["transactions"]) notes.push_back(iap::decodeNote(t.value("note", "")));
    return notes;
}

class IAPTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        InAppPurchaseManager::getInstance()->initialize();
        sk::StoreBackend::shared().setProducts({
            {"coins30", "300000秀币", "", 30, "zh_CN@currency=CNY"},
            {"coins6", "60000秀币", "", 6, "zh_CN@currency=CNY"},
            {"coins12", "120000秀币", "", 12, "zh_CN@currency=CNY"},
        });
        service.SetEntranceAnswer(
            "10005034",
            Answer(200,
                   R"({"TagCode":0,"productList":[{"productId":"coins30"},)"
                   R"({"productId":"coins6"},{"productId":"coins12"},{"productId":"gone"}]})"));
        service.SetEntranceAnswer("10005014",
                                  Answer(200, R"({"TagCode":0,"content":"充值多送10%"})"));
        service.SetEntranceAnswer("10005031", Answer(200, R"({"TagCode":0,"orderId":"O-1"})"));
        // "showMoney": the user's balance after the credit.
        service.SetEntranceAnswer("10005032", Answer(200, R"({"TagCode":0,"showMoney":61000})"));
    }

    std::shared_ptr<RUXOIAPViewController> Open() {
        auto screen = std::make_shared<RUXOIAPViewController>();
        EXPECT_TRUE(showFormSheetDlg(root.get(), screen, gfx::Size{540, 620}, false));
        return screen;
    }
    std::shared_ptr<RUXOIAPViewController> OpenLoaded() {
        auto screen = Open();
        EXPECT_TRUE(RunUntil([&] { return screen->products.size() == 3 && !screen->loadingView; }));
        EXPECT_TRUE(RunUntil([&] { return !screen->infoLabel->text().empty(); }));
        return screen;
    }
    void Buy(RUXOIAPViewController* screen, int row) {
        ui::Button b;
        b.setTag(row);
        screen->onBuyBtnClicked(&b);
    }
    // A new launch over the queue on disk, observing from the start.
    void Relaunch() {
        InAppPurchaseManager::releaseInstance();
        sk::PaymentQueue::defaultQueue().reopen();
        InAppPurchaseManager::getInstance()->initialize();
    }
    // The confirmations' "skipVerify", in the order sent.
    std::vector<int> SkipVerifySent() {
        std::vector<int> skips;
        for (auto& r : service.EntranceRequests("10005032"))
            skips.push_back(r.parameter ? r.parameter->value("skipVerify", -1) : -1);
        return skips;
    }
};

TEST(BalanceTextTest, CommasEveryThreeDigits) {
    struct Case {
        long long money;
        const char* text;
    } cases[] = {{0, "0秀币"},        {100, "100秀币"},           {999, "999秀币"},
                 {1000, "1,000秀币"}, {1234567, "1,234,567秀币"}, {-1500, "-1,500秀币"},
                 {-123, "-123秀币"}};
    for (auto& c : cases) EXPECT_EQ(store::balanceText(c.money), c.text) << c.money;
}

TEST_F(IAPTest, ProductsSortedByPriceWithPromotion) {
    auto screen = OpenLoaded();
    EXPECT_EQ(screen->title(), plat::Localized("Deposit"));
    EXPECT_EQ(screen->nameLabel->text(), "Lin");
    EXPECT_EQ(screen->moneyLabel->text(), "1,000秀币");
    ASSERT_EQ(screen->products.size(), 3u);
    EXPECT_EQ(screen->products[0]->price, 6);
    EXPECT_EQ(screen->products[1]->price, 12);
    EXPECT_EQ(screen->products[2]->price, 30);
    EXPECT_EQ(screen->productsTableView->numberOfRowsInSection(0), 3);
    EXPECT_EQ(screen->infoLabel->text(),
              "充值多送10%（访问SHOW.EXAMPLE.COM或联系官方代理可享更多充值优惠！）");
    // The store was asked for exactly the server's identifiers.
    ASSERT_EQ(sk::StoreBackend::shared().productRequests().size(), 1u);
    EXPECT_EQ(sk::StoreBackend::shared().productRequests()[0],
              (std::set<std::string>{"coins30", "coins6", "coins12", "gone"}));
    ui::WritePicture(screen->navigationController()->view(), PicturePath("iap"));
    // The domain is the deployment's, in capitals.
    root->dismissViewControllerAnimated(false);
    plat::Config::Set(plat::config_keys::kPromotionDomain, "shows.example.org");
    EXPECT_EQ(OpenLoaded()->infoLabel->text(),
              "充值多送10%（访问SHOWS.EXAMPLE.ORG或联系官方代理可享更多充值优惠！）");
    plat::Config::Clear(plat::config_keys::kPromotionDomain);
}

TEST_F(IAPTest, PurchaseConfirmsTheReceiptAndCreditsTheCoins) {
    auto screen = OpenLoaded();
    Buy(screen.get(), 0);
    ASSERT_TRUE(RunUntil([&] { return !RootToasts().empty(); }));
    EXPECT_EQ(RootToasts()[0], plat::Localized("DepositSuccess"));
    auto order = LastParameter("10005031");
    ASSERT_TRUE(order);
    EXPECT_EQ((*order)["userId"], 7);
    EXPECT_EQ((*order)["token"], "tok-7");
    EXPECT_EQ((*order)["productId"], "coins6");
    EXPECT_EQ((*order)["referrerId"], 0);
    auto ok = LastParameter("10005032");
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["orderId"], "O-1");
    EXPECT_EQ((*ok)["iphoneChargeId"], screen->transactionId);
    EXPECT_FALSE(screen->transactionId.empty());
    EXPECT_NE((*ok)["receiptData"].get<std::string>().find("coins6"), std::string::npos);
    EXPECT_EQ((*ok)["skipVerify"], 0);
    EXPECT_FALSE(ok->contains("userId"));
    EXPECT_FALSE(ok->contains("token"));
    EXPECT_EQ(Money(), 61000);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(lastNotificationObject, nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);  // the dialog closed
    EXPECT_TRUE(sk::PaymentQueue::defaultQueue().transactions().empty());
    // First deposit: the reward dialog shows and the flag is set.
    EXPECT_TRUE(FirstRechargeManager::sharedInstance()->alertView());
    EXPECT_FALSE(FirstRechargeManager::sharedInstance()->isFirstRecharge());
}

TEST_F(IAPTest, ConfirmationRetry) {
    struct Case {
        bool reviewing;
        bool retrySucceeds;
    } cases[] = {{true, true}, {false, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.reviewing);
        plat::UserDefaults::Standard().setBoolForKey(c.reviewing, "ReviewState");
        service.ClearRequests();
        int calls = 0;
        const long long before = Money();
        service.SetEntranceHandler(
            "10005032", [&calls, c, before](const testsupport::RecordedRequest&) {
                ++calls;
                if (calls == 2 && c.retrySucceeds)
                    return Answer(
                        200, nlohmann::json{{"TagCode", 0}, {"showMoney", before + 500}}.dump());
                return Answer(200, R"({"TagCode":5})");
            });
        auto screen = OpenLoaded();
        Buy(screen.get(), 1);
        ASSERT_TRUE(RunUntil([&] { return ui::AlertView::topAlert() != nullptr; }));
        auto alert = ui::AlertView::topAlert();
        EXPECT_EQ(alert->message,
                  "支付已经完成，但是确认订单失败，请检查网络连接后点击“确定”按钮重试。");
        EXPECT_EQ(alert->delegate, screen.get());
        alert->pressButtonAtIndex(0);
        ASSERT_TRUE(RunUntil([&] { return calls == 2 && !screen->loadingView; }));
        auto sent = service.EntranceRequests("10005032");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ((*sent[0].parameter)["skipVerify"], c.reviewing ? 1 : 0);
        EXPECT_EQ((*sent[1].parameter)["skipVerify"], 0);
        EXPECT_EQ((*sent[1].parameter)["iphoneChargeId"], (*sent[0].parameter)["iphoneChargeId"]);
        if (c.retrySucceeds) {
            EXPECT_EQ(Money(), before + 500);
            EXPECT_EQ(RootToasts().back(), plat::Localized("DepositSuccess"));
        } else {
            auto last = ui::AlertView::topAlert();
            ASSERT_TRUE(last);
            EXPECT_EQ(last->message, "再次确认订单失败。该笔交易号为" + screen->transactionId +
                                         "，请提供给客服处理。");
            EXPECT_EQ(last->delegate, nullptr);
            EXPECT_EQ(Money(), before);
        }
        ui::AlertView::dismissAllForTesting();
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(IAPTest, StoreAndOrderFailures) {
    struct Case {
        const char* name;
        sk::StoreBackend::Outcome outcome;
        int code;
        std::string orderAnswer;
        bool toast;
    } cases[] = {
        {"cancelled", sk::StoreBackend::Outcome::Cancel, 0, R"({"TagCode":0,"orderId":"O"})",
         false},
        {"failed", sk::StoreBackend::Outcome::Fail, sk::kErrorPaymentInvalid,
         R"({"TagCode":0,"orderId":"O"})", true},
        {"order refused", sk::StoreBackend::Outcome::Purchase, 0, R"({"TagCode":3})", true},
        // Success without an order to confirm the payment against is a failed
        // order: no payment starts.
        {"no order id", sk::StoreBackend::Outcome::Purchase, 0, R"({"TagCode":0})", true},
        {"empty order id", sk::StoreBackend::Outcome::Purchase, 0, R"({"TagCode":0,"orderId":""})",
         true},
        {"null order id", sk::StoreBackend::Outcome::Purchase, 0, R"({"TagCode":0,"orderId":null})",
         true},
        {"object order id", sk::StoreBackend::Outcome::Purchase, 0,
         R"({"TagCode":0,"orderId":{"id":"O"}})", true},
        {"negative order id", sk::StoreBackend::Outcome::Purchase, 0,
         R"({"TagCode":0,"orderId":-4})", true},
        {"order id past 128 bytes", sk::StoreBackend::Outcome::Purchase, 0,
         R"({"TagCode":0,"orderId":")" + std::string(129, 'O') + R"("})", true},
        // The order travels with the payment in a note of bounded size that
        // escapes control characters six bytes each: 100 of them made a note
        // the next launch could not read.
        {"order id of control characters", sk::StoreBackend::Outcome::Purchase, 0,
         R"({"TagCode":0,"orderId":")" +
             [] {
                 std::string s;
                 for (int i = 0; i < 100; ++i) s += "\\u0001";
                 return s;
             }() +
             R"("})",
         true},
        {"order id with a line break", sk::StoreBackend::Outcome::Purchase, 0,
         R"({"TagCode":0,"orderId":"O-\n1"})", true},
        // Nested past the JSON reader's bound: no answer.
        {"deep order answer", sk::StoreBackend::Outcome::Purchase, 0,
         R"({"TagCode":0,"orderId":"O","x":)" + std::string(100000, '[') +
             std::string(100000, ']') + "}",
         true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.ClearRequests();
        sk::StoreBackend::shared().setOutcome(c.outcome, c.code);
        service.SetEntranceAnswer("10005031", Answer(200, c.orderAnswer));
        auto screen = OpenLoaded();
        Buy(screen.get(), 0);
        ASSERT_TRUE(RunUntil([&] { return !screen->loadingView; }));
        RunUntil([&] { return !Toasts(screen->view()).empty(); }, 0.5);
        EXPECT_EQ(Toasts(screen->view()),
                  c.toast ? std::vector<std::string>{plat::Localized("DepositFailed")}
                          : std::vector<std::string>{});
        EXPECT_TRUE(service.EntranceRequests("10005032").empty());
        EXPECT_TRUE(sk::PaymentQueue::defaultQueue().transactions().empty());
        EXPECT_EQ(Money(), 1000);
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(IAPTest, PaymentsNotAllowed) {
    sk::StoreBackend::shared().setCanMakePayments(false);
    auto screen = OpenLoaded();
    Buy(screen.get(), 0);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "您没有权限购买该产品");
    EXPECT_FALSE(screen->loadingView);
    EXPECT_TRUE(service.EntranceRequests("10005031").empty());
}

TEST_F(IAPTest, NoNetworkLoadsNothing) {
    plat::Reachability::ScopedOverride offline(plat::NetworkStatus::NotReachable);
    auto screen = Open();
    EXPECT_EQ(Toasts(screen->view()), std::vector<std::string>{plat::Localized("NoNetwork")});
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(service.RequestCount(), 0u);
}

TEST_F(IAPTest, ProductListWithoutAnswerShowsLoadingFailed) {
    service.SetEntranceAnswer("10005034", Answer(200, R"({"TagCode":0,"productList":[]})"));
    auto screen = Open();
    ASSERT_TRUE(RunUntil([&] { return !Toasts(screen->view()).empty(); }));
    EXPECT_EQ(Toasts(screen->view())[0], plat::Localized("Loading Failed"));
    EXPECT_TRUE(screen->products.empty());
}

// A purchase that lands while no deposit screen is shown (left over from an
// earlier run) is confirmed at launch with its own order, then finished.
TEST_F(IAPTest, PurchaseWithoutScreenIsConfirmedAtLaunch) {
    auto left =
        sk::StoreBackend::shared().addUnfinishedPurchase("coins12", iap::encodeNote({"O-77", 7}));
    InAppPurchaseManager::releaseInstance();
    InAppPurchaseManager::getInstance()->initialize();  // as at launch
    ASSERT_TRUE(RunUntil([] { return sk::PaymentQueue::defaultQueue().transactions().empty(); }));
    auto ok = LastParameter("10005032");
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["iphoneChargeId"], left->transactionIdentifier);
    EXPECT_EQ((*ok)["orderId"], "O-77");
    EXPECT_EQ(service.EntranceRequests("10005032").size(), 1u);
    EXPECT_EQ(Money(), 61000);
    EXPECT_EQ(RootToasts().back(), plat::Localized("DepositSuccess"));
}

// In review mode a transaction's first confirmation skips the receipt check,
// and no other does, whoever sends it and in whichever launch: the mark
// stays with the stored payment. The payment here was stored before the
// mark existed: it loads as before, its order and user intact.
TEST_F(IAPTest, BackgroundConfirmationSkipsVerifyOnceInReview) {
    plat::UserDefaults::Standard().setBoolForKey(true, "ReviewState");
    service.SetEntranceAnswer("10005032", Answer(200, R"({"TagCode":5049999})"));
    sk::StoreBackend::shared().addUnfinishedPurchase(
        "coins12", service::Json{{"orderId", "O-77"}, {"userId", 7}}.dump());
    auto* m = InAppPurchaseManager::getInstance();
    m->confirmPendingTransactions();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 1; }));
    ASSERT_TRUE(RunUntil([&] { return m->confirmingCount() == 0; }));
    m->confirmPendingTransactions();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 2; }));
    ASSERT_TRUE(RunUntil([&] { return m->confirmingCount() == 0; }));
    Relaunch();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 3; }));
    EXPECT_EQ(SkipVerifySent(), (std::vector<int>{1, 0, 0}));
    for (auto& r : service.EntranceRequests("10005032"))
        EXPECT_EQ((*r.parameter)["orderId"], "O-77");
    auto queued = sk::PaymentQueue::defaultQueue().transactions();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(iap::decodeNote(queued[0]->payment.applicationUsername).userId, 7);
}

// A stored note too long to take the mark stays as it is, so the payment
// still reads back at the next launch; its confirmations check the receipt.
TEST_F(IAPTest, ANoteTooLongForTheMarkIsKeptAsItIs) {
    plat::UserDefaults::Standard().setBoolForKey(true, "ReviewState");
    service.SetEntranceAnswer("10005032", Answer(200, R"({"TagCode":5049999})"));
    const std::string note(500, 'O');
    sk::StoreBackend::shared().addUnfinishedPurchase("coins12", note);
    for (size_t launch = 1; launch <= 2; ++launch) {
        Relaunch();
        ASSERT_TRUE(
            RunUntil([&] { return service.EntranceRequests("10005032").size() == launch; }));
        ASSERT_TRUE(
            RunUntil([] { return InAppPurchaseManager::getInstance()->confirmingCount() == 0; }));
    }
    EXPECT_EQ(SkipVerifySent(), (std::vector<int>{0, 0}));
    auto queued = sk::PaymentQueue::defaultQueue().transactions();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->payment.applicationUsername, note);
}

// The deposit screen's first attempt skips the check in review mode; the
// confirmation when the screen opens again, and the one at the next launch,
// do not.
TEST_F(IAPTest, ScreenThenBackgroundSkipsVerifyOnceInReview) {
    plat::UserDefaults::Standard().setBoolForKey(true, "ReviewState");
    service.SetEntranceAnswer("10005032", Answer(200, R"({"TagCode":5049999})"));
    auto* m = InAppPurchaseManager::getInstance();
    {
        auto screen = OpenLoaded();
        Buy(screen.get(), 0);
        ASSERT_TRUE(RunUntil([] { return ui::AlertView::topAlert() != nullptr; }));
        ui::AlertView::dismissAllForTesting();
        root->dismissViewControllerAnimated(false);
    }
    auto again = OpenLoaded();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 2; }));
    ASSERT_TRUE(RunUntil([&] { return m->confirmingCount() == 0; }));
    root->dismissViewControllerAnimated(false);
    Relaunch();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 3; }));
    EXPECT_EQ(SkipVerifySent(), (std::vector<int>{1, 0, 0}));
    for (auto& r : service.EntranceRequests("10005032"))
        EXPECT_EQ((*r.parameter)["orderId"], "O-1");
}

// The longest order id, of characters the stored note escapes, still reads
// back at the next launch and is confirmed there with its order.
TEST_F(IAPTest, ALongEscapedOrderIdReadsBackAtTheNextLaunch) {
    service.SetEntranceAnswer("10005032", Answer(200, R"({"TagCode":5049999})"));
    const std::string id = std::string(64, '"') + std::string(64, '\\');
    service.SetEntranceAnswer("10005031",
                              Answer(200, service::Json{{"TagCode", 0}, {"orderId", id}}.dump()));
    {
        auto screen = OpenLoaded();
        Buy(screen.get(), 0);
        ASSERT_TRUE(RunUntil([] { return ui::AlertView::topAlert() != nullptr; }));
        ui::AlertView::dismissAllForTesting();
        root->dismissViewControllerAnimated(false);
    }
    Relaunch();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 2; }));
    for (auto& r : service.EntranceRequests("10005032")) EXPECT_EQ((*r.parameter)["orderId"], id);
    ASSERT_EQ(IapNotesOnDisk().size(), 1u);
    EXPECT_EQ(IapNotesOnDisk()[0].orderId, id);
}

// The queue takes only a payment whose note it can read back at the next
// launch; one with a longer note is refused, not taken and then lost.
TEST_F(IAPTest, APaymentWithANoteTooLongToReadBackIsRefused) {
    auto& queue = sk::PaymentQueue::defaultQueue();
    const size_t bound = sk::PaymentQueue::kMaxNoteBytes;
    EXPECT_FALSE(queue.addPayment({"coins12", 1, std::string(bound + 1, 'O')}));
    EXPECT_TRUE(queue.transactions().empty());
    EXPECT_TRUE(queue.addPayment({"coins12", 1, std::string(bound, 'O')}));
    EXPECT_EQ(queue.transactions().size(), 1u);
    EXPECT_TRUE(RunUntil([&] { return queue.transactions().empty(); }));
}

// Review mode skips the receipt check on a first confirmation only once its
// mark is on disk: while another launch holds the queue's file the mark
// cannot be saved, so the first confirmation checks the receipt, and so does
// a launch that finds no mark.
TEST_F(IAPTest, TheFirstConfirmationChecksTheReceiptWhileItsMarkCannotBeSaved) {
    plat::UserDefaults::Standard().setBoolForKey(true, "ReviewState");
    service.SetEntranceAnswer("10005032", Answer(200, R"({"TagCode":5049999})"));
    auto* m = InAppPurchaseManager::getInstance();
    {
        SCOPED_TRACE("in the background");
        sk::StoreBackend::shared().addUnfinishedPurchase("coins12", iap::encodeNote({"O-77", 7}));
        IapQueueLock other;
        m->confirmPendingTransactions();
        ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 1; }));
        ASSERT_TRUE(RunUntil([&] { return m->confirmingCount() == 0; }));
        // This launch ends before the lock is free: the next one finds no mark.
        Relaunch();
        m = InAppPurchaseManager::getInstance();
        ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 2; }));
        ASSERT_TRUE(RunUntil([&] { return m->confirmingCount() == 0; }));
        EXPECT_EQ(SkipVerifySent(), (std::vector<int>{0, 0}));
        other.release();
        ASSERT_TRUE(RunUntil([] {
            auto notes = IapNotesOnDisk();
            return notes.size() == 1 && notes[0].firstConfirmationSent;
        }));
    }
    auto& queue = sk::PaymentQueue::defaultQueue();
    queue.finishTransactions(queue.transactions());
    queue.flush();
    service.ClearRequests();
    Relaunch();
    m = InAppPurchaseManager::getInstance();
    {
        SCOPED_TRACE("from the deposit screen");
        IapQueueLock other;
        auto screen = OpenLoaded();
        Buy(screen.get(), 0);
        ASSERT_TRUE(RunUntil([] { return ui::AlertView::topAlert() != nullptr; }));
        ui::AlertView::dismissAllForTesting();
        root->dismissViewControllerAnimated(false);
        EXPECT_EQ(SkipVerifySent(), (std::vector<int>{0}));
        other.release();
        ASSERT_TRUE(RunUntil([] {
            auto notes = IapNotesOnDisk();
            return notes.size() == 1 && notes[0].firstConfirmationSent;
        }));
        Relaunch();
        ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 2; }));
        EXPECT_EQ(SkipVerifySent(), (std::vector<int>{0, 0}));
    }
}

// The deposit screen confirms a transaction with the order kept with it, or
// with none when it has none, as the confirmations in the background do: the
// order this screen started last belongs to another payment.
TEST_F(IAPTest, AConfirmationNamesOnlyItsTransactionsOwnOrder) {
    service.SetEntranceAnswer("10005032", Answer(200, R"({"TagCode":5049999})"));
    auto* m = InAppPurchaseManager::getInstance();
    auto screen = OpenLoaded();
    Buy(screen.get(), 0);
    ASSERT_TRUE(RunUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    ui::AlertView::dismissAllForTesting();
    ASSERT_TRUE(RunUntil([&] { return m->confirmingCount() == 0; }));
    const std::string bought = screen->transactionId;
    // A payment left open without an order, handed over while the screen is shown.
    auto left =
        sk::StoreBackend::shared().addUnfinishedPurchase("coins12", iap::encodeNote({"", 7}));
    m->onTransactionCompleted(left);
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 2; }));
    ASSERT_TRUE(RunUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    ui::AlertView::dismissAllForTesting();
    root->dismissViewControllerAnimated(false);
    // The next launch confirms both in the background.
    Relaunch();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005032").size() == 4; }));
    std::vector<std::pair<std::string, std::string>> sent;
    for (auto& r : service.EntranceRequests("10005032"))
        sent.emplace_back((*r.parameter)["iphoneChargeId"], (*r.parameter)["orderId"]);
    std::sort(sent.begin() + 2, sent.end());
    std::vector<std::pair<std::string, std::string>> expected{{bought, "O-1"},
                                                              {left->transactionIdentifier, ""}};
    auto background = expected;
    std::sort(background.begin(), background.end());
    expected.insert(expected.end(), background.begin(), background.end());
    EXPECT_EQ(sent, expected);
}

// Transactions in progress are neither reported nor finished; restored ones
// report the purchase they restore.
TEST_F(IAPTest, TransactionDispatchByState) {
    struct Recorder : InAppPurchaseManagerDelegate {
        std::vector<std::string> calls;
        void didReceiveProductsResponse(const std::vector<sk::ProductPtr>*) override {}
        void didCompleteTransaction(const sk::TransactionPtr& t) override {
            calls.push_back(t ? "complete:" + t->transactionIdentifier : "complete:null");
        }
        void didCancelTransaction() override { calls.push_back("cancel"); }
    } recorder;
    auto* m = InAppPurchaseManager::getInstance();
    m->setDelegate(&recorder);
    auto make = [](sk::TransactionState s, int code = 0) {
        auto t = std::make_shared<sk::PaymentTransaction>();
        t->transactionState = s;
        t->errorCode = code;
        t->transactionIdentifier = "T" + std::to_string(int(s)) + "-" + std::to_string(code);
        return t;
    };
    auto restored = make(sk::TransactionState::Restored);
    restored->originalTransaction = make(sk::TransactionState::Purchased);
    restored->originalTransaction->transactionIdentifier = "ORIG";
    // Without the purchase it restores, it stands for itself.
    auto alone = make(sk::TransactionState::Restored, 1);
    m->paymentQueueUpdatedTransactions(
        &sk::PaymentQueue::defaultQueue(),
        {make(sk::TransactionState::Purchasing), make(sk::TransactionState::Purchased),
         make(sk::TransactionState::Failed, sk::kErrorPaymentCancelled),
         make(sk::TransactionState::Failed, sk::kErrorUnknown), restored, alone});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"complete:T1-0", "cancel", "complete:null",
                                                        "complete:ORIG", "complete:T3-1"}));
    m->setDelegate(nullptr);
}

}  // namespace
