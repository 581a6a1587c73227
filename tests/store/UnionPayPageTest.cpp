// The UnionPay payment page drawn by the real web engine against the fake
// UnionPay: its pay and cancel buttons, tapped where the page draws them,
// reach the UnionPay object's delegate with the library's result text.

#include "StoreTestSupport.h"
#include "platform/foundation/Config.h"
#include "platform/ui/WebView.h"
#include "service/PaymentRequests.h"
#include "store/RUXOUPPayPlugin.h"
#include "store/StoreHelpers.h"
#include "tests/support/fake/FakeUnionPay.h"

namespace {

// Keeps every result in order instead of just the last, so a payment that reports twice fails the
// comparison with a one-element list.
struct ResultRecorder : RUXOUPPayPluginDelegate {
    std::vector<std::string> results;
    void RUXOUPPayResult(const std::string& result) override { results.push_back(result); }
};

// Adds a wallet of 1000 coins and a fake UnionPay to the store fixture, and turns the real web
// engine on for the length of each test.
class UnionPayPageTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        wallet = std::make_shared<testsupport::FakeWallet>(1000);
        unionPay = std::make_unique<testsupport::FakeUnionPay>(service, wallet);
        // The page takes its host from this setting, so it has to point to the fake before any
        // page is opened.
        plat::Config::Set(partners::UPPay::kHostSetting, unionPay->host());
        ui::WebView::setEngineEnabled(true);
    }
    void TearDown() override {
        // The engine switch and the host setting are shared by the whole process, so both are
        // undone for the tests that follow.
        ui::WebView::setEngineEnabled(false);
        plat::Config::Clear(partners::UPPay::kHostSetting);
        StoreTest::TearDown();
    }
    // A UnionPay order of 100 yuan from the service: its trade number.
    std::string NewTrade() {
        service::HttpRequestUnionPayParam order;
        order.userId = 7;
        order.payMoney = 10000;
        auto answer = store::sendRequest(order);
        // ASSERT can't be used in a function that returns a value. A refused order is therefore
        // recorded as a failure here and the caller receives an empty string.
        EXPECT_EQ(store::tagCode(answer), 0);
        return answer && answer->contains("tradeNumber") ? (*answer)["tradeNumber"].get<std::string>()
                                                         : std::string();
    }
    // Null when nothing is presented or when it is another kind of screen. It is looked up afresh
    // at each use because the page closes itself.
    partners::UPPayViewController* Page() {
        return dynamic_cast<partners::UPPayViewController*>(root->presentedViewController());
    }
    std::shared_ptr<testsupport::FakeWallet> wallet;
    std::unique_ptr<testsupport::FakeUnionPay> unionPay;
};

TEST_F(UnionPayPageTest, PayCancelAndDeclinedCardReachTheDelegate) {
    // The wallet is shared by the three cases, so the successful payment comes last: cancel and
    // fail leave 1000, then the order adds 100000 and makes 101000.
    struct Case {
        const char* button;
        bool declining;
        const char* result;
        long long balance;  // the wallet afterwards
    } cases[] = {{testsupport::FakeUnionPay::kCancelId, false, "cancel", 1000},
                 {testsupport::FakeUnionPay::kPayId, true, "fail", 1000},
                 {testsupport::FakeUnionPay::kPayId, false, "success", 101000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        unionPay->setDeclining(c.declining);
        // Declared before the plugin, which is given only its address, so the recorder outlives
        // the plugin at the end of the pass.
        ResultRecorder recorder;
        auto plugin = std::make_shared<RUXOUPPayPlugin>();
        plugin->delegate = &recorder;
        plugin->showFromViewController(NewTrade(), root.get());
        ASSERT_TRUE(Page());
        std::optional<ui::Rect> button;
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] {
                auto* page = Page();
                // Until the page has loaded and been drawn at least once, a button's position
                // can't be relied on. The real engine takes its time, hence the limit of 60.
                if (!page || page->webView->isLoading() || page->webView->enginePictureCount() == 0)
                    return false;
                button = page->webView->elementFrame(c.button);
                return button.has_value();
            },
            60));
        ASSERT_TRUE(ui::TapAt(Page()->webView.get(), button->Center()));
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !recorder.results.empty(); }, 60));
        EXPECT_EQ(recorder.results, std::vector<std::string>{c.result});
        EXPECT_EQ(Page(), nullptr);  // the page closed itself
        EXPECT_EQ(wallet->balance(7), c.balance);
    }
}

// A payment that cannot start (no trade number) fails at once, with no page.
TEST_F(UnionPayPageTest, BadTradeNumberFailsWithoutAPage) {
    ResultRecorder recorder;
    auto plugin = std::make_shared<RUXOUPPayPlugin>();
    plugin->delegate = &recorder;
    // A text with path steps in it is not accepted as a trade number, so no page may be built from
    // it.
    plugin->showFromViewController("../../x", root.get());
    EXPECT_EQ(Page(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return !recorder.results.empty(); }));
    EXPECT_EQ(recorder.results, std::vector<std::string>{"fail"});
}

}  // namespace
