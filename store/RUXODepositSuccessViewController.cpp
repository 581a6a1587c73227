/*
 * Sends a deposit order in the background and hands the answer to one channel step, chosen by
 * depositWay: 1 Alipay, 2 UnionPay, 3 card, 4 PayPal. A card is settled by that single answer,
 * while the other channels go on in a client, a plugin or a web page and report back through a
 * later call. UPOrderId carries the order from the UnionPay or PayPal step to that later call, so
 * the step has to run first. The balance is replaced by the figure the server names, not added to.
 * For Alipay and UnionPay, the money counts as arrived only when that figure differs from the
 * balance held before.
 */
#include "store/RUXODepositSuccessViewController.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/partners/AlipayClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "service/HttpResponseResult.h"
#include "service/StoreRequests.h"
#include "store/FirstRechargeManager.h"
#include "store/StoreHelpers.h"

namespace {

// Reads a field as text whatever its JSON type: a string comes back unquoted, a number such as 12
// as "12", and a missing key as an empty string. Callers can therefore pass ids on without caring
// whether the server sent them as numbers.
std::string text(const service::Json& a, const char* key) {
    if (!a.contains(key)) return {};
    return a[key].is_string() ? a[key].get<std::string>() : a[key].dump();
}

}  // namespace

// PayPal returns to the service's second web host (host[:port], as chat links use it).
std::string PayPalWebView::successAddress() {
    // This string is sent out as returnUrl in onOKButton and matched again when the page
    // navigates. Both uses must build it here, or the end of the payment would go unnoticed.
    return "http://" + plat::Config::Get(plat::config_keys::kSecondWebHost) +
           "/paypal/ios/success/";
}
std::string PayPalWebView::cancelAddress() {
    return "http://" + plat::Config::Get(plat::config_keys::kSecondWebHost) + "/paypal/ios/cancel/";
}

// Runs for the cancel address as well as for a direct call. The deposit screen's
// paymentDidCanceled does nothing, so the user is simply back on the order and can confirm again.
void PayPalWebView::cancel() {
    hide();
    if (delegate) delegate->paymentDidCanceled();
}

// Watches each navigation for the two end addresses. They are compared as prefixes because the
// answer follows as a query, as in ".../success/?token=A&PayerID=B". Returning false stops the
// load, so the end page itself is not opened here; the delegate finishes the payment with a
// request of its own.
std::optional<bool> PayPalWebView::webViewShouldStartLoadWithRequest(ui::WebView*,
                                                                     const std::string& url,
                                                                     ui::WebNavigationType) {
    if (url.rfind(successAddress(), 0) == 0) {
        if (delegate)
            delegate->paymentDidCompletedPayerId(QueryValue(url, "token"),
                                                 QueryValue(url, "PayerID"));
        return false;
    }
    if (url.rfind(cancelAddress(), 0) == 0) {
        cancel();
        return false;
    }
    return true;
}

RUXODepositSuccessViewController::RUXODepositSuccessViewController()
    : RUXOBaseViewController("RUXODepositSuccessViewController") {}

// Needs the screen to be owned by a shared_ptr already. The background calls below capture the
// result, which keeps the screen alive until their answer has been handled.
std::shared_ptr<RUXODepositSuccessViewController> RUXODepositSuccessViewController::self() {
    return std::static_pointer_cast<RUXODepositSuccessViewController>(shared_from_this());
}

void RUXODepositSuccessViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 540, 400));
    v->setBackgroundColor(gfx::Color::White());
    // The order's three lines on one panel, each after its caption.
    bgImageView = std::make_shared<ui::ImageView>(ui::Rect(20, 20, 500, 150));
    v->addSubview(bgImageView);
    const char* captions[] = {"用户名：", "充值金额：", "充值方式："};
    // Rows are 42 apart, so the captions sit at 35, 77 and 119; the value labels below repeat
    // these numbers and have to move with them.
    for (int i = 0; i < 3; ++i) {
        auto caption = std::make_shared<ui::Label>(ui::Rect(40, 35 + 42.0 * i, 110, 30));
        caption->setText(captions[i]);
        caption->setFont(gfx::Font::System(15));
        caption->setTextColor(gfx::Color::RGBA8(102, 102, 102));
        v->addSubview(caption);
    }
    usernameLabel = std::make_shared<ui::Label>(ui::Rect(150, 35, 350, 30));
    moneyLabel = std::make_shared<ui::Label>(ui::Rect(150, 77, 350, 30));
    sourceLabel = std::make_shared<ui::Label>(ui::Rect(150, 119, 350, 30));
    moneyLabel->setTextColor(gfx::Color::RGBA8(188, 74, 0));
    for (auto* l : {usernameLabel.get(), moneyLabel.get(), sourceLabel.get()})
        l->setFont(gfx::Font::BoldSystem(15));
    okButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    okButton->setFrame(ui::Rect(170, 200, 200, 44));
    // viewDidLoad finds the button by this tag to attach its action, and onUnionPayReturn uses its
    // presence to choose how the payment is run.
    okButton->setTag(kConfirmButtonTag);
    okButton->setTitle(plat::Localized("OK"));
    okButton->setTitleColor(gfx::Color::White());
    for (auto& s : std::vector<ui::ViewPtr>{usernameLabel, moneyLabel, sourceLabel, okButton})
        v->addSubview(s);
    setView(v);
}

void RUXODepositSuccessViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("Deposit"));
    if (auto bg = gfx::ImageNamed("cz-bg-2")) bgImageView->setImage(bg->StretchableCopy(10, 20));
    // With no factory set, the plugin stays null, and onUnionPayReturn reports failure if it comes
    // to need it.
    upPayPlugin = UPPayPlugin::factory() ? UPPayPlugin::factory()() : nullptr;
    if (upPayPlugin) upPayPlugin->delegate = this;
    usernameLabel->setText(store::currentUser().nickname);
    // payMoney is in hundredths, and the integer division drops the rest: 1050 is shown as 10.
    // Only the label is affected; the request keeps the full value.
    int amount = httpRequestParam ? httpRequestParam->payMoney / 100 : 0;
    moneyLabel->setText(std::to_string(amount) + "元");
    switch (depositWay) {
        case 3:
            if (auto card = std::dynamic_pointer_cast<service::HttpRequestShenZhouFuParam>(
                    httpRequestParam)) {
                const char* names[] = {"中国移动充值卡", "中国联通充值卡", "中国电信充值卡"};
                // cardType indexes the three names directly, so the range check must stay in step
                // with the array. Another value leaves the label empty.
                if (card->cardType >= 0 && card->cardType <= 2)
                    sourceLabel->setText(names[card->cardType]);
            }
            break;
        case 2:
            sourceLabel->setText("银联手机支付");
            break;
        case 1:
            sourceLabel->setText("支付宝");
            break;
        case 4:
            sourceLabel->setText("PayPal");
            // Replaces the yuan text set before the switch, since PayPal amounts are in dollars.
            moneyLabel->setText(std::to_string(amount) + "美元");
            break;
        default:
            break;
    }
    // The layout's confirm button (tag 1001) takes the action and its artwork.
    if (auto* ok = dynamic_cast<ui::Button*>(view()->viewWithTag(kConfirmButtonTag))) {
        ok->setBackgroundImage(gfx::ImageNamed("zc-btn-1-n.png"), ui::ControlStateNormal);
        ok->setBackgroundImage(gfx::ImageNamed("zc-btn-1-p.png"), ui::ControlStateHighlighted);
        ok->addTarget(
            this, [this](ui::Control* s) { onOKButton(s); }, ui::ControlEventTouchUpInside);
    }
}

std::string RUXODepositSuccessViewController::makeCardOrderId(double now) {
    static std::mt19937 rng{std::random_device{}()};
    // The service's number at the card gateway marks the order.
    std::string id = RUXOTools::getTimeStamp(now) + "-" +
                     plat::Config::Get(plat::config_keys::kCardGatewayNumber, "100826") + "-";
    for (int i = 0; i < 3; ++i) {
        char buf[8];
        // The remainder lies between 0 and 8999, so each number runs from 1000 to 9999 and always
        // fills four digits: 12345 gives 3345 + 1000 = 4345. The width in the format thus never
        // adds a space to the id.
        std::snprintf(buf, sizeof buf, "%4d", int(rng() % 9000 + 1000));
        id += buf;
    }
    return id;
}

// Works in two halves: the first function sends the request, the second judges the answer and
// touches the screen.
void RUXODepositSuccessViewController::onOKButton(ui::Control*) {
    if (!httpRequestParam || !RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(plat::Localized("Depositing"));
    auto me = self();
    // The request and the channel are captured now, so the answer goes to the step that matches
    // what was sent even if the screen's fields change meanwhile.
    auto param = httpRequestParam;
    int way = depositWay;
    double now = double(std::time(nullptr));
    // Shared by both functions; it stays empty when the server gives no answer.
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runInBackground(
        [param, way, now, answer] {
            // Cards and PayPal have fields to fill in just before sending. A card gets a new order
            // id on each confirmation, so a second try goes out as a separate order.
            if (way == 3) {
                if (auto card =
                        std::dynamic_pointer_cast<service::HttpRequestShenZhouFuParam>(param)) {
                    card->orderId = makeCardOrderId(now);
                    plat::Logf(plat::LogLevel::Info, "store", "card order %s",
                               card->orderId->c_str());
                }
            } else if (way == 4) {
                if (auto pp = std::dynamic_pointer_cast<service::HttpRequestPayPalParam>(param)) {
                    pp->returnUrl = PayPalWebView::successAddress();
                    pp->cancelUrl = PayPalWebView::cancelAddress();
                }
            }
            *answer = store::sendRequest(*param);
            if (*answer) {
                // With the replace handler, invalid UTF-8 in the answer is substituted in the log
                // text; the default handler would throw. The log line is then cut at 2000 bytes.
                const std::string text =
                    (*answer)->dump(-1, ' ', false, service::Json::error_handler_t::replace);
                plat::Logf(plat::LogLevel::Info, "store", "%.*s",
                           int(std::min<size_t>(text.size(), 2000)), text.c_str());
            }
        },
        [me, way, answer] {
            me->hideLoadingView();
            // Stays false when there is no answer, the channel is unknown or its step fails, and
            // all three end in the same toast. A step that has already shown its own message must
            // return true, or the user would see two.
            bool handled = false;
            if (*answer) {
                switch (way) {
                    case 3:
                        handled = me->onShenzhoufuReturn(**answer);
                        break;
                    case 2:
                        handled = me->onUnionPayReturn(**answer);
                        break;
                    case 1:
                        handled = me->onAliPayReturn(**answer);
                        break;
                    case 4:
                        handled = me->onPayPalReturn(**answer);
                        break;
                    default:
                        break;
                }
            }
            if (!handled) me->showToastView(plat::Localized("DepositFailed"));
        });
}

// The result says whether the user has been told something, not whether the card was accepted: a
// refusal with a known error text also returns true.
bool RUXODepositSuccessViewController::onShenzhoufuReturn(const service::Json& a) {
    std::optional<service::Json> answer = a;
    int code = store::tagCode(answer);
    if (code == 0) {
        // The answer names the new balance, not an amount to add; without
        // one the balance shown stays.
        if (auto money = store::strictBalance(answer, "showmoney")) store::setUserMoney(*money);
        store::depositSucceeded(this, plat::Localized("DepositSuccess"));
        return true;
    }
    plat::Logf(plat::LogLevel::Warning, "store", "depositWithParma Error: %d", code);
    long long err = store::jsonInt(answer, "errcode");
    // The range is checked before narrowing because a large code could otherwise wrap onto a known
    // one: 4294967297 would become 1 and show the wrong message.
    auto key = err >= INT32_MIN && err <= INT32_MAX
                   ? service::prepaidCardErrorKey(static_cast<int32_t>(err))
                   : std::nullopt;
    if (!key) {
        plat::Logf(plat::LogLevel::Warning, "store", "%lld", err);
        return false;
    }
    showToastView(plat::Localized(*key));
    return true;
}

// Only starts the payment. Its outcome arrives later in store::onAliPayReturn, which is why the
// screen is registered with the application delegate before pay is called.
bool RUXODepositSuccessViewController::onAliPayReturn(const service::Json& a) {
    if (store::tagCode(std::optional<service::Json>(a)) != 0) return false;
    // The return reports to this screen while it exists.
    if (auto* app = CurrentAppDelegateProtocol())
        app->setModalViewController(std::weak_ptr<ui::ViewController>(shared_from_this()));
    int result =
        alipay::AlipayClient::shared().pay(text(a, "signData"), store::alipayReturnScheme());
    if (result == alipay::kPayBadSignature) {
        plat::Logf(plat::LogLevel::Warning, "store", "签名错误！");
        return false;
    }
    // The alert is the user's message here, so the method still returns true and no failure toast
    // covers it. Its tag leads alertViewClickedButtonAtIndex to the store page.
    if (result == alipay::kPayClientMissing) {
        auto alert = std::make_shared<ui::AlertView>(
            "提示", "您还没有安装支付宝快捷支付，请先安装。", this, std::string("确定"));
        alert->setTag(kAlipayInstallAlertTag);
        alert->show();
    }
    return true;
}

// Takes one of two routes. With the confirm button in the view, the dialog closes and the
// application delegate runs the payment; otherwise the plugin opens over this screen and answers
// through RUXOUPPayResult.
bool RUXODepositSuccessViewController::onUnionPayReturn(const service::Json& a) {
    if (store::tagCode(std::optional<service::Json>(a)) != 0) return false;
    if (view()->viewWithTag(kConfirmButtonTag)) {
        // The root screen runs the payment once this dialog is gone.
        ui::ViewController* dialog = navigationController();
        if (!dialog) dialog = this;
        auto* presenter = dialog->presentingViewController();
        auto* app = CurrentAppDelegateProtocol();
        // Checked before anything is dismissed, so on failure the dialog is still there to show
        // the toast.
        if (!presenter || !app) return false;
        // Dismissing can release the owners of this screen; this reference keeps it valid until
        // the method returns.
        auto keep = shared_from_this();
        presenter->dismissViewControllerAnimated(false);
        return app->showUPPayDialogWithTraceNumber(text(a, "orderId"), text(a, "tradeNumber"));
    }
    // Kept for RUXOUPPayResult, which asks about the order by this id.
    UPOrderId = text(a, "orderId");
    if (!upPayPlugin) return false;
    upPayPlugin->showFromViewController(text(a, "tradeNumber"), this);
    return true;
}

// The plugin's "success" alone does not change the balance: the server is asked first. Results
// other than "fail" and "success" end without a message.
void RUXODepositSuccessViewController::RUXOUPPayResult(const std::string& result) {
    if (result == "fail") {
        showToastView(plat::Localized("DepositFailed"));
        return;
    }
    if (result != "success") return;
    // This copy holds the balance from before the check and is what the server's figures are
    // compared with.
    auto user = store::currentUser();
    auto me = self();
    std::string orderId = UPOrderId;
    auto arrived = std::make_shared<std::optional<long long>>();
    store::runInBackground(
        [user, orderId, arrived] {
            service::HttpRequestMoneyParam m;
            m.userId = user.userId;
            m.token = user.token;
            auto a = store::sendRequest(m);
            auto money = store::strictBalance(a, "money");
            // An unchanged figure means the deposit has not been booked yet. With 500 held, an
            // answer of 1500 is taken at once, while 500 leads on to the second request, which
            // names the order.
            if (store::tagCode(a) == 0 && money && *money != user.money) {
                *arrived = money;
                return;
            }
            service::HttpRequestUnionPayResultParam r;
            r.orderId = orderId;
            r.token = user.token;
            auto b = store::sendRequest(r);
            money = store::strictBalance(b, "money");
            if (store::tagCode(b) == 0 && money && *money != user.money) *arrived = money;
        },
        [me, arrived] {
            if (*arrived) {
                store::setUserMoney(**arrived);
                me->showToastView(plat::Localized("DepositSuccess"));
            } else {
                // Reached when neither request showed a new balance, including when both failed.
                // The plugin did report success, so the text says not arrived instead of failed.
                me->showToastView(store::kNotArrivedText);
            }
        });
}

// Opens the approval page and returns. The payment is completed only when that page reaches the
// success address and paymentDidCompletedPayerId runs.
bool RUXODepositSuccessViewController::onPayPalReturn(const service::Json& a) {
    if (store::tagCode(std::optional<service::Json>(a)) != 0) return false;
    UPOrderId = text(a, "orderId");
    // A page left from an earlier try is hidden first, because replacing the pointer loses this
    // screen's access to it.
    if (_webView) _webView->hide();
    _webView = std::make_shared<PayPalWebView>();
    _webView->parentView = navigationController() ? navigationController()->view() : view();
    _webView->delegate = this;
    _webView->show(text(a, "redirectUrl"));
    return true;
}

// Passes the token and payer id from the success address to the server, whose answer decides
// whether the deposit succeeded. UPOrderId must still be the one set by onPayPalReturn.
void RUXODepositSuccessViewController::paymentDidCompletedPayerId(
    const std::optional<std::string>& token, const std::optional<std::string>& payerId) {
    auto me = self();
    service::HttpRequestPayPalSuccessParam p;
    p.userId = store::currentUser().userId;
    p.payMoney = httpRequestParam ? httpRequestParam->payMoney : 0;
    p.orderId = UPOrderId;
    p.tokenPaypal = token;
    p.payerId = payerId;
    // Starts out as a failure, so a missing answer or a code not listed below needs no handling of
    // its own.
    auto result =
        std::make_shared<std::pair<bool, std::string>>(false, plat::Localized("DepositFailed"));
    auto money = std::make_shared<std::optional<long long>>();
    store::runInBackground(
        [p, result, money] {
            auto a = store::sendRequest(p);
            if (!a) return;
            int code = store::tagCode(a);
            if (code == 5040118) result->second = "您的充值金额已超过单日累积1000美元的最高限额";
            if (code == 5040119) result->second = "您已被列入黑名单限制充值，请联系客服处理";
            if (code == 0) {
                // Success and balance are kept apart: code 0 without a readable balance still
                // counts as a success, and the balance shown stays as it was.
                result->first = true;
                *money = store::strictBalance(a, "money");
            }
        },
        [me, result, money] {
            // The success address does not hide the page by itself, so it stays up until the
            // server has answered and is closed here for both outcomes.
            if (me->_webView) me->_webView->hide();
            if (result->first) {
                if (*money) store::setUserMoney(**money);
                store::depositSucceeded(me.get(), plat::Localized("DepositSuccess"));
            } else {
                me->showToastView(result->second);
            }
        });
}

void RUXODepositSuccessViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert,
                                                                     int index) {
    // Negative tags belong to the base class. The install alert's tag is positive, so the two
    // branches never act on the same alert.
    if (alert && alert->tag() < 0)
        RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // Any button of the install alert opens the Alipay client's store page.
    if (alert && alert->tag() == kAlipayInstallAlertTag)
        ui::Application::sharedApplication().openURL(
            plat::Config::Get(kAlipayStoreLinkSetting, kAlipayStoreLink));
}

namespace store {

void onAliPayReturn(const std::string& url, std::weak_ptr<RUXOBaseViewController> modalScreen) {
    auto result = alipay::AlipayClient::parseReturnURL(url);
    // This status ends the return silently, with neither a toast nor a balance request.
    if (result && result->statusCode == 6001) return;
    std::string key = plat::Bundle::Main().InfoString("RSA public key");
    // All the conditions must hold, and a URL that cannot be parsed counts as unpaid. The
    // signature is checked over the same resultText that is searched for the success mark, so
    // neither can be taken from a different text.
    bool paid = result && result->statusCode == 9000 &&
                result->resultText.find("&success=\"true\"") != std::string::npos &&
                alipay::verifyRSASHA1(result->resultText, result->signature, key);
    if (!paid) {
        // With no waiting deposit screen the root screen carries the toast.
        if (auto screen = modalScreen.lock()) {
            screen->showToastView(plat::Localized("DepositFailed"));
        } else if (auto* app = CurrentAppDelegateProtocol()) {
            if (auto* root = dynamic_cast<RUXOBaseViewController*>(app->getRootViewController()))
                root->showToastView(plat::Localized("DepositFailed"));
        }
        return;
    }
    plat::Logf(plat::LogLevel::Info, "store", "AliPay Succeed: %s", result->resultText.c_str());
    // Balance before the check, as in RUXOUPPayResult; here a single request decides. The message
    // starts as not arrived and changes only together with the balance.
    auto user = currentUser();
    auto message = std::make_shared<std::string>(kNotArrivedText);
    auto money = std::make_shared<std::optional<long long>>();
    runInBackground(
        [user, message, money] {
            service::HttpRequestMoneyParam m;
            m.userId = user.userId;
            m.token = user.token;
            auto a = sendRequest(m);
            auto arrived = strictBalance(a, "money");
            if (tagCode(a) == 0 && arrived && *arrived != user.money) {
                *money = arrived;
                *message = plat::Localized("DepositSuccess");
            }
        },
        [modalScreen, message, money] {
            if (*money) setUserMoney(**money);
            // The screen is held weakly and may have closed during the request. The balance is set
            // regardless, and depositSucceeded then receives a null screen, which it has to
            // accept.
            auto screen = modalScreen.lock();
            depositSucceeded(screen.get(), *message);
        });
}

}  // namespace store
