/*
 * Tests the confirmation screen's payment for each of the four channels, from the press of the
 * confirm button to the toast, the balance and the closing of the dialog. Open puts a confirmation
 * screen with a ready order on the root screen; canned service answers, a recording UnionPay
 * plugin and a replaceable Alipay client stand at the other end. For Alipay returns the tests sign
 * the result text with a fresh RSA key whose public half is placed in the bundle. Balance,
 * configuration, plugin factory and Alipay client outlive a single case, so loops and tests put
 * them back before the next one relies on them.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <regex>

#include "StoreTestSupport.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/partners/AlipayClient.h"
#include "service/ClientSettings.h"
#include "store/RUXODepositSuccessViewController.h"
#include "store/StoreHelpers.h"

namespace {

using testsupport::Answer;

// A fresh RSA key pair; signs like the Alipay client and hands out the public key.
struct RsaKeys {
    RsaKeys() { key = EVP_RSA_gen(1024); }
    ~RsaKeys() { EVP_PKEY_free(key); }
    std::string publicPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        // The pointer leads into the BIO's own memory, so the text is copied before the BIO is
        // freed.
        std::string pem(data, size_t(n));
        BIO_free(bio);
        return pem;
    }
    // Returns the Base64 text of an RSA signature over the SHA-1 digest of the text. A 1024-bit
    // key gives 128 signature bytes, which become 4 * ((128 + 2) / 3) = 172 characters.
    std::string sign(const std::string& text) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key);
        size_t len = 0;
        // With a null buffer this call just reports the room a signature needs. The second call,
        // with the buffer in place, signs and sets len to the length written.
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size());
        std::vector<unsigned char> sig(len);
        EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size());
        EVP_MD_CTX_free(ctx);
        std::string b64(4 * ((len + 2) / 3), '\0');
        // EVP_EncodeBlock also writes a zero byte after the text. It falls on the string's own
        // terminator, so the string needs no extra room and its size stays right.
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), sig.data(), int(len));
        return b64;
    }
    EVP_PKEY* key = nullptr;
};

// Percent-encodes a query value. Base64 signatures hold plus signs, slashes and equals signs, and
// the result text holds quotes and ampersands; unescaped, these would be split up or altered when
// the URL is parsed. A quote becomes %22 and an equals sign %3D.
std::string Encode(const std::string& s) {
    std::string out;
    char buf[4];
    // The bytes are taken as unsigned, since isalnum is undefined for negative values and %02X
    // would print a negative one with more than two digits.
    for (unsigned char c : s) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += char(c);
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Builds the URL with which the Alipay client comes back to the app. The signature covers the
// result text before encoding, so callers sign the plain text and leave the escaping to this
// function.
std::string ReturnUrl(int status, const std::string& result, const std::string& sign) {
    return "alixpay.2088000000000000://safepay/?status=" + std::to_string(status) +
           "&result=" + Encode(result) + "&sign_type=RSA&sign=" + Encode(sign);
}

// Fixture that swaps the UnionPay plugin for one that records the trade numbers it is given. The
// factory is shared by the whole process, so it is changed in SetUp and given back in TearDown.
class DepositTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        plugin = std::make_shared<RecordingUPPayPlugin>();
        UPPayPlugin::factory() = [this] { return plugin; };
    }
    void TearDown() override {
        // The installed factory captures this fixture and must not outlive it.
        UPPayPlugin::factory() = UPPayPlugin::defaultFactory();
        StoreTest::TearDown();
    }
    // Shows a confirmation screen for an order of the given class. The way has to match that
    // class: 1 Alipay, 2 UnionPay, 3 a phone card, 4 PayPal. payMoney is in hundredths, so 10000
    // is 100 元.
    template <class Order>
    std::shared_ptr<RUXODepositSuccessViewController> Open(int way, int payMoney) {
        auto order = std::make_shared<Order>();
        order->userId = 7;
        order->token = "tok-7";
        order->payMoney = payMoney;
        auto screen = std::make_shared<RUXODepositSuccessViewController>();
        // Order and way are set before the screen is shown, because its labels are worked out from
        // them.
        screen->httpRequestParam = order;
        screen->depositWay = way;
        EXPECT_TRUE(showFormSheetDlg(root.get(), screen, gfx::Size{540, 400}, false));
        return screen;
    }
    std::shared_ptr<RecordingUPPayPlugin> plugin;
};

// A card is settled by the service's answer alone. TagCode must be the integer 0 for a success;
// the toast then goes to the root screen and the dialog closes. Otherwise the toast appears on the
// dialog, which stays open. A success changes the shown balance just when showmoney is a number
// that is not negative.
TEST_F(DepositTest, CardAnswers) {
    struct Case {
        const char* answer;
        long long money;
        std::string screenToast, rootToast;
    } cases[] = {
        {R"({"TagCode":0,"showmoney":52000})", 52000, "", plat::Localized("DepositSuccess")},
        {R"({"TagCode":1,"errcode":207})", 1000, plat::Localized("CardTpyeError"), ""},
        {R"({"TagCode":1,"errcode":205})", 1000, plat::Localized("DepositFailed"), ""},
        // A success without a readable balance keeps the one shown.
        {R"({"TagCode":0})", 1000, "", plat::Localized("DepositSuccess")},
        {R"({"TagCode":0,"showmoney":"52000"})", 1000, "", plat::Localized("DepositSuccess")},
        // A negative balance is no balance.
        {R"({"TagCode":0,"showmoney":-5})", 1000, "", plat::Localized("DepositSuccess")},
        // No integer verdict is no success.
        {R"({"showmoney":52000})", 1000, plat::Localized("DepositFailed"), ""},
        {R"({"TagCode":"0","showmoney":52000})", 1000, plat::Localized("DepositFailed"), ""},
    };
    plat::Config::Set(plat::config_keys::kCardGatewayNumber, "424242");
    for (auto& c : cases) {
        SCOPED_TRACE(c.answer);
        service.SetEntranceAnswer("10005017", Answer(200, c.answer));
        auto screen = Open<service::HttpRequestShenZhouFuParam>(3, 10000);
        EXPECT_EQ(screen->sourceLabel->text(), "中国移动充值卡");
        // Exactly one of the two expected toasts is set in a case, and it also says where to look:
        // a root toast stands for a success.
        ui::View* toastsOn = c.rootToast.empty() ? screen->view() : root->view();
        const size_t toastsBefore = Toasts(toastsOn).size();
        screen->okButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // The root screen keeps the toasts of earlier cases: wait for a new one.
        ASSERT_TRUE(RunUntil([&] { return Toasts(toastsOn).size() > toastsBefore; }));
        EXPECT_EQ(Toasts(toastsOn).back(), c.rootToast.empty() ? c.screenToast : c.rootToast);
        EXPECT_EQ(Money(), c.money);
        auto sent = LastParameter("10005017");
        ASSERT_TRUE(sent);
        // The order number is three groups joined by hyphens: eight digits, the configured gateway
        // number and twelve digits.
        EXPECT_TRUE(std::regex_match((*sent)["orderId"].get<std::string>(),
                                     std::regex(R"(\d{8}-424242-\d{12})")));
        EXPECT_EQ((*sent)["payMoney"], 10000);
        EXPECT_EQ(root->presentedViewController() == nullptr, !c.rootToast.empty());
        // After a refusal the dialog is still up and has to go before the next case opens its own.
        root->dismissViewControllerAnimated(false);
        // The user's details are a process-wide object. Without the reset, the 52000 of the first
        // case would be read as the unchanged balance of the following ones.
        service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money = 1000;
    }
    // Four of the eight cases are successes, and each posts one notification, also when the answer
    // named no usable balance.
    EXPECT_EQ(notifications, 4);
    plat::Config::Clear(plat::config_keys::kCardGatewayNumber);
}

// Sends the app return URLs that differ in one point each and checks which of them leads to a
// credit. It takes status 9000, a signature that fits the bundled public key and a quoted success
// mark in the signed text. The new balance comes from a query to the service, not from the URL.
TEST_F(DepositTest, AlipayReturnNeedsAValidSignature) {
    RsaKeys keys, otherKeys;
    plat::Bundle::Main().SetInfoValue("RSA public key", keys.publicPem());
    service.SetEntranceAnswer("10005028",
                              Answer(200, R"({"TagCode":0,"signData":"order-signed"})"));
    service.SetEntranceAnswer("10005030", Answer(200, R"({"TagCode":0,"money":31000})"));
    const std::string paid = R"(partner="2088"&out_trade_no="A1"&success="true")";
    struct Case {
        const char* name;
        std::string url;
        bool credited;
        bool failedToast;
    } cases[] = {
        {"left by the user", ReturnUrl(6001, paid, keys.sign(paid)), false, false},
        {"signed by another key", ReturnUrl(9000, paid, otherKeys.sign(paid)), false, true},
        {"text changed after signing",
         ReturnUrl(9000, R"(partner="2088"&out_trade_no="A2"&success="true")", keys.sign(paid)),
         false, true},
        {"no success mark",
         ReturnUrl(9000, R"(partner="2088"&success=true)",
                   keys.sign(R"(partner="2088"&success=true)")),
         false, true},
        {"unsigned", ReturnUrl(9000, paid, ""), false, true},
        {"paid", ReturnUrl(9000, paid, keys.sign(paid)), true, false},
    };
    plat::Config::Set(plat::config_keys::kAlipayPartnerID, "2088123412341234");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check for no balance query looks at recorded requests, so each case starts with an
        // empty record.
        service.ClearRequests();
        auto screen = Open<service::HttpRequestAliPayParam>(1, 30000);
        EXPECT_EQ(screen->sourceLabel->text(), "支付宝");
        screen->okButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // The loading view goes away once the order call has been answered and the signed order
        // handed to the client. The client's recorded values are not ready before that.
        ASSERT_TRUE(RunUntil([&] { return !screen->loadingView; }));
        EXPECT_EQ(alipay::AlipayClient::shared().lastSignData, "order-signed");
        // The scheme by which the client finds its way back is the fixed prefix followed by the
        // configured partner ID.
        EXPECT_EQ(alipay::AlipayClient::shared().lastScheme, "alixpay.2088123412341234");
        std::vector<std::string> logged;
        // Collects log messages while the return is handled. The sink refers to a vector of this
        // loop pass, so the previous sink is put back right after the call.
        auto previous = plat::SetLogSink(
            [&](plat::LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
        store::onAliPayReturn(c.url, screen);
        plat::SetLogSink(previous);
        // The log line holds the result text as it was before encoding, which shows that the URL's
        // value was decoded.
        const bool loggedSuccess =
            std::find(logged.begin(), logged.end(), "AliPay Succeed: " + paid) != logged.end();
        EXPECT_EQ(loggedSuccess, c.credited);
        if (c.credited) {
            ASSERT_TRUE(RunUntil([&] { return !RootToasts().empty(); }));
            EXPECT_EQ(RootToasts().back(), plat::Localized("DepositSuccess"));
            EXPECT_EQ(Money(), 31000);
            EXPECT_EQ(notifications, 1);
            EXPECT_EQ(root->presentedViewController(), nullptr);
        } else {
            // The condition never holds, so the run loop turns for the whole time limit. A balance
            // query or toast that arrives late would be seen by the checks below.
            RunUntil([] { return false; }, 0.2);
            EXPECT_TRUE(service.EntranceRequests("10005030").empty());
            EXPECT_EQ(Toasts(screen->view()),
                      c.failedToast ? std::vector<std::string>{plat::Localized("DepositFailed")}
                                    : std::vector<std::string>{});
            EXPECT_EQ(Money(), 1000);
            root->dismissViewControllerAnimated(false);
        }
    }
    plat::Config::Clear(plat::config_keys::kAlipayPartnerID);
    // A failed return after the waiting screen has gone is told on the root screen.
    const size_t rootToasts = RootToasts().size();
    store::onAliPayReturn(ReturnUrl(9000, paid, ""), {});
    ASSERT_EQ(RootToasts().size(), rootToasts + 1);
    EXPECT_EQ(RootToasts().back(), plat::Localized("DepositFailed"));
}

// Covers the answers the Alipay client gives straight away, before any return URL. A rejected
// signature ends in a failure toast; a missing client brings up an alert that leads to its store
// page. The same screen is used for both, so a failed attempt must leave the confirm button
// working.
TEST_F(DepositTest, AlipayPayCallResults) {
    service.SetEntranceAnswer("10005028", Answer(200, R"({"TagCode":0,"signData":"s"})"));
    alipay::AlipayClient::shared().nextPayAnswer = alipay::kPayBadSignature;
    auto screen = Open<service::HttpRequestAliPayParam>(1, 30000);
    screen->okButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(RunUntil([&] { return !Toasts(screen->view()).empty(); }));
    EXPECT_EQ(Toasts(screen->view())[0], plat::Localized("DepositFailed"));
    alipay::AlipayClient::shared().nextPayAnswer = alipay::kPayClientMissing;
    screen->okButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(RunUntil([&] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->tag(),
              RUXODepositSuccessViewController::kAlipayInstallAlertTag);
    EXPECT_EQ(ui::AlertView::topAlert()->message, "您还没有安装支付宝快捷支付，请先安装。");
    // Its button opens the client's store page.
    const size_t opened = ui::Application::sharedApplication().openedURLCount();
    ui::AlertView::topAlert()->pressButtonAtIndex(0);
    ASSERT_EQ(ui::Application::sharedApplication().openedURLCount(), opened + 1);
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(),
              RUXODepositSuccessViewController::kAlipayStoreLink);
    // The client object is shared, so its answer is set back for the tests that expect a normal
    // hand-over.
    alipay::AlipayClient::shared().nextPayAnswer = alipay::kPayHandedOver;
    // The return reports to this screen, which the delegate does not keep alive.
    EXPECT_EQ(app.modal.lock(), screen);
}

// The plugin's word "success" is not enough for a credit; the balance has to rise. The screen
// first asks 10005030, and if that shows no more than the 1000 already known, or fails, it asks
// 10005027 about this order. If neither brings a higher balance, the user is told that the coins
// have not arrived yet.
TEST_F(DepositTest, UnionPayResultChecksTheBalance) {
    service.SetEntranceAnswer("10005026",
                              Answer(200, R"({"TagCode":0,"orderId":"U1","tradeNumber":"T9"})"));
    struct Case {
        const char* money;
        const char* result;
        long long balance;
        bool resultQuery;
        std::string toast;
    } cases[] = {
        {R"({"TagCode":0,"money":41000})", R"({"TagCode":0,"money":1})", 41000, false,
         plat::Localized("DepositSuccess")},
        {R"({"TagCode":0,"money":1000})", R"({"TagCode":0,"money":42000})", 42000, true,
         plat::Localized("DepositSuccess")},
        {R"({"TagCode":3})", R"({"TagCode":3})", 1000, true, store::kNotArrivedText},
        // A negative "money" is no balance: the coins have not arrived.
        {R"({"TagCode":0,"money":-5})", R"({"TagCode":0,"money":-5})", 1000, true,
         store::kNotArrivedText},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.money);
        service.ClearRequests();
        service.SetEntranceAnswer("10005030", Answer(200, c.money));
        service.SetEntranceAnswer("10005027", Answer(200, c.result));
        auto screen = Open<service::HttpRequestUnionPayParam>(2, 10000);
        // A layout with the confirm action in the navigation bar pays in the dialog.
        screen->okButton->removeFromSuperview();
        screen->onOKButton(nullptr);
        ASSERT_TRUE(RunUntil([&] { return !plugin->tradeNumbers.empty(); }));
        EXPECT_EQ(plugin->tradeNumbers.back(), "T9");
        // Plays the plugin's callback by hand; the recording plugin just keeps trade numbers.
        screen->RUXOUPPayResult("success");
        ASSERT_TRUE(RunUntil([&] { return !Toasts(screen->view()).empty(); }));
        EXPECT_EQ(Toasts(screen->view())[0], c.toast);
        EXPECT_EQ(Money(), c.balance);
        auto queries = service.EntranceRequests("10005027");
        EXPECT_EQ(queries.size(), c.resultQuery ? 1u : 0u);
        if (c.resultQuery) {
            // The query names the order number from the service's first answer, not the trade
            // number given to the plugin.
            EXPECT_EQ((*queries[0].parameter)["orderId"], "U1");
        }
        // Unlike the card and Alipay successes, this path posts no notification.
        EXPECT_EQ(notifications, 0);
        // The plugin is shared by all cases of the test. An old trade number would end the next
        // case's wait at once.
        plugin->tradeNumbers.clear();
        root->dismissViewControllerAnimated(false);
        service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money = 1000;
    }
}

// Pressing the button in the dialog closes the dialog and passes order and trade number to the
// app, which pays on the root screen. The plugin in the dialog must stay unused, or the payment
// would be started twice.
TEST_F(DepositTest, UnionPayFromTheConfirmButtonPaysOnTheRootScreen) {
    service.SetEntranceAnswer("10005026",
                              Answer(200, R"({"TagCode":0,"orderId":"U1","tradeNumber":"T9"})"));
    auto screen = Open<service::HttpRequestUnionPayParam>(2, 10000);
    screen->okButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(RunUntil([&] { return !app.upPayDialogs.empty(); }));
    EXPECT_EQ(app.upPayDialogs[0], std::make_pair(std::string("U1"), std::string("T9")));
    EXPECT_EQ(root->presentedViewController(), nullptr);  // the dialog is gone
    EXPECT_TRUE(plugin->tradeNumbers.empty());
    // The test's own pointer keeps the dismissed screen alive, so its view can still be asked for
    // toasts.
    EXPECT_TRUE(Toasts(screen->view()).empty());

    // Without a presenting screen there is no root screen to pay on.
    app.upPayDialogs.clear();
    auto alone = std::make_shared<RUXODepositSuccessViewController>();
    auto order = std::make_shared<service::HttpRequestUnionPayParam>();
    alone->httpRequestParam = order;
    alone->depositWay = 2;
    // The handler reports false when it finds no presenting screen, and it must not ask the app
    // for a payment dialog in that case.
    EXPECT_FALSE(
        alone->onUnionPayReturn({{"TagCode", 0}, {"orderId", "U2"}, {"tradeNumber", "T2"}}));
    EXPECT_TRUE(app.upPayDialogs.empty());
}

// PayPal takes two service calls with a web page between them. The first creates the order and
// names the page to approve it on; the second confirms the payment with what the page's return URL
// carried. The confirmation's answer decides between closing the dialog with a root toast and
// staying open with an error.
TEST_F(DepositTest, PayPalApprovalAndConfirmation) {
    std::string order = "/api8/s0", confirm = "/api8/s1";
    // The host, port included, goes into the return and cancel addresses that are sent with the
    // order and later recognised in the web view.
    plat::Config::Set(plat::config_keys::kSecondWebHost, "www.show.example:8080");
    const std::string success = "http://www.show.example:8080/paypal/ios/success/";
    service.SetPathAnswer(
        order,
        Answer(200, R"({"TagCode":0,"orderId":"P1","redirectUrl":"http://127.0.0.1:1/approve"})"));
    struct Case {
        const char* answer;
        std::string url;
        bool success;
        std::string toast;
        long long money;
    } cases[] = {
        {R"({"TagCode":0,"money":91000})", "?token=EC%2D12&PayerID=Q7", true,
         plat::Localized("DepositSuccess"), 91000},
        {R"({"TagCode":5040118})", "?token=EC-1", false,
         "您的充值金额已超过单日累积1000美元的最高限额", 1000},
        // Paid, but no balance named: the one shown stays.
        {R"({"TagCode":0})", "?token=EC%2D12&PayerID=Q7", true, plat::Localized("DepositSuccess"),
         1000},
        // Nor does a negative one.
        {R"({"TagCode":0,"money":-5})", "?token=EC%2D12&PayerID=Q7", true,
         plat::Localized("DepositSuccess"), 1000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.answer);
        service.ClearRequests();
        // The confirmation's answer is set before the payment starts, since the call goes out as
        // soon as the return address is seen.
        service.SetPathAnswer(confirm, Answer(200, c.answer));
        auto screen = Open<service::HttpRequestPayPalParam>(4, 50000);
        EXPECT_EQ(screen->moneyLabel->text(), "500美元");
        screen->okButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // The web view is created after the order has been answered, so its presence is the sign
        // that the first call is done.
        ASSERT_TRUE(RunUntil([&] { return screen->_webView != nullptr; }));
        auto sentOrder = service.RequestsTo(order);
        ASSERT_EQ(sentOrder.size(), 1u);
        EXPECT_EQ((*sentOrder[0].parameter)["returnUrl"], success);
        EXPECT_EQ((*sentOrder[0].parameter)["cancelUrl"],
                  "http://www.show.example:8080/paypal/ios/cancel/");
        EXPECT_EQ((*sentOrder[0].parameter)["paymentMode"], 10);
        ui::View* toastsOn = c.success ? root->view() : screen->view();
        const size_t toastsBefore = Toasts(toastsOn).size();
        auto* web = screen->_webView.get();
        // The web view asks before each load. An ordinary page gets true and loads; the return
        // address gets false, because the app takes its query values and the page itself is never
        // opened.
        EXPECT_EQ(web->webViewShouldStartLoadWithRequest(nullptr, "http://pay.example/step2",
                                                         ui::WebNavigationType::Other),
                  std::optional<bool>(true));
        EXPECT_EQ(web->webViewShouldStartLoadWithRequest(nullptr, success + c.url,
                                                         ui::WebNavigationType::Other),
                  std::optional<bool>(false));
        // The root screen keeps the toasts of earlier cases: wait for a new one.
        ASSERT_TRUE(RunUntil([&] { return Toasts(toastsOn).size() > toastsBefore; }));
        EXPECT_EQ(Toasts(toastsOn).back(), c.toast);
        auto sent = service.RequestsTo(confirm);
        // One confirmation per return: a second one could settle the same order again.
        ASSERT_EQ(sent.size(), 1u);
        const auto& p = *sent[0].parameter;
        EXPECT_EQ(p["orderId"], "P1");
        EXPECT_EQ(p["payMoney"], 50000);
        // The value arrives decoded, EC%2D12 as EC-12. It travels under the name tokenPaypal, and
        // the checks below make sure that no plain token is sent and that payerId is left out when
        // the return had none.
        EXPECT_EQ(p["tokenPaypal"], c.success ? "EC-12" : "EC-1");
        EXPECT_EQ(p.contains("payerId"), c.success);
        EXPECT_FALSE(p.contains("token"));
        EXPECT_EQ(Money(), c.money);
        EXPECT_EQ(root->presentedViewController() == nullptr, c.success);
        root->dismissViewControllerAnimated(false);
        service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money = 1000;
    }
    plat::Config::Clear(plat::config_keys::kSecondWebHost);
}

// Parameter names are matched whole, so xtoken does not answer for token. A parameter that is not
// there gives no value at all, which callers can tell from an empty one.
TEST(QueryValueTest, PlacementAndDecoding) {
    EXPECT_EQ(QueryValue("http://h/p?token=a%20b&PayerID=X", "token"), "a b");
    EXPECT_EQ(QueryValue("http://h/p?token=a&PayerID=X", "PayerID"), "X");
    EXPECT_EQ(QueryValue("http://h/p?xtoken=a", "token"), std::nullopt);
    EXPECT_EQ(QueryValue("http://h/p", "token"), std::nullopt);
}

}  // namespace
