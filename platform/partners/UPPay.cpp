/*
 * Runs a payment as a web page and turns the address it ends on into a result string. startPay
 * checks its arguments and presents a UPPayViewController, which watches each navigation for the
 * host's result address. That address and the close button both lead to finish, which closes the
 * page and reports. Results are posted to the main run loop through a weak pointer, so a receiver
 * that has gone by then is skipped.
 */
#include "platform/partners/UPPay.h"

#include <cctype>

#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace partners {

namespace {

bool validTradeNumber(const std::string& tn) {
    // pageURL appends the number to the query unescaped, so just characters that need no escaping
    // are let through, in a length of 1 to 64. The loop variable is unsigned because isalnum is
    // undefined for negative values.
    if (tn.empty() || tn.size() > UPPay::kMaxTradeNumber) return false;
    for (unsigned char c : tn)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// The value of `name` in the address's query, or empty.
std::string queryValue(const std::string& url, const std::string& name) {
    size_t q = url.find('?');
    if (q == std::string::npos) return {};
    size_t at = q + 1;
    // Walks the pairs up to the "#", if there is one: "/result?a=1&code=success#top" gives
    // "success" for code. The value is returned without percent-decoding.
    while (at < url.size()) {
        size_t end = url.find_first_of("&#", at);
        if (end == std::string::npos) end = url.size();
        std::string pair = url.substr(at, end - at);
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        if (end < url.size() && url[end] == '#') break;
        at = end + 1;
    }
    return {};
}

void report(std::weak_ptr<UPPayPluginDelegate> receiver, const std::string& result) {
    plat::RunLoop::Main().Post([receiver, result] {
        if (auto r = receiver.lock()) r->UPPayPluginResult(result);
    });
}

}  // namespace

std::string UPPay::pageURL(const std::string& tradeNumber) {
    return plat::Config::Get(kHostSetting) + "/pay?tn=" + tradeNumber;
}

bool UPPay::startPay(const std::string& tradeNumber, const std::string& mode,
                     ui::ViewController* presenter, std::weak_ptr<UPPayPluginDelegate> receiver) {
    // A refused start is signalled twice, by the false returned here and by the posted "fail".
    if (!validTradeNumber(tradeNumber) || (mode != "00" && mode != "01") || !presenter ||
        plat::Config::Get(kHostSetting).empty()) {
        plat::Log(plat::LogLevel::Warning, "unionpay", "payment not started");
        report(receiver, "fail");
        return false;
    }
    auto page = std::make_shared<UPPayViewController>(pageURL(tradeNumber), std::move(receiver));
    page->modalPresentationStyle = ui::ModalPresentationStyle::FullScreen;
    return presenter->presentViewController(page, false);
}

UPPayViewController::UPPayViewController(std::string url,
                                         std::weak_ptr<UPPayPluginDelegate> receiver)
    : ui::ViewController("UPPayViewController"), url_(std::move(url)), receiver_(std::move(receiver)) {}

void UPPayViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 1024, 768});
    root->setBackgroundColor(ui::Color::White());
    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, 1024, 44});
    bar->setBackgroundColor(ui::Color::RGBA8(0, 94, 132));
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    auto title = std::make_shared<ui::Label>(ui::Rect{0, 0, 1024, 44});
    title->setText("银联在线支付");
    title->setTextColor(ui::Color::White());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::BoldSystem(18));
    title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    bar->addSubview(title);
    closeButton = std::make_shared<ui::Button>(ui::Rect{8, 6, 64, 32}, ui::ButtonType::Custom);
    closeButton->setTitle("关闭");
    closeButton->setTitleColor(ui::Color::White());
    bar->addSubview(closeButton);
    // The web view fills what the 44-point bar leaves of the height: 44 + 724 = 768.
    webView = std::make_shared<ui::WebView>(ui::Rect{0, 44, 1024, 724});
    webView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(webView);
    root->addSubview(bar);
    setView(root);
}

void UPPayViewController::viewDidLoad() {
    // Set before loadRequest, so the first navigation is already checked for the result address.
    webView->delegate = this;
    closeButton->addTarget(
        this, [this](ui::Control*) { finish("cancel"); }, ui::ControlEventTouchUpInside);
    webView->loadRequest(url_);
}

std::optional<bool> UPPayViewController::webViewShouldStartLoadWithRequest(
    ui::WebView*, const std::string& url, ui::WebNavigationType) {
    const std::string end = plat::Config::Get(UPPay::kHostSetting) + "/result";
    // A prefix match alone would also catch "/results", so the address must end there or go on
    // with "?". Other addresses load as usual.
    if (url.rfind(end, 0) != 0 || (url.size() > end.size() && url[end.size()] != '?'))
        return true;
    std::string code = queryValue(url, "code");
    // Only the library's own three results leave it.
    finish(code == "success" || code == "cancel" ? code : "fail");
    // The result address is a signal, so its page is not loaded.
    return false;
}

void UPPayViewController::webViewDidFailLoadWithError(ui::WebView*, int code,
                                                      const std::string& message) {
    // A failed load is logged and the page stays up; no result is reported from here.
    plat::Logf(plat::LogLevel::Warning, "unionpay", "page failed: %d %s", code, message.c_str());
}

void UPPayViewController::finish(const std::string& result) {
    // The result address and the close button can both get here; the first one decides the result.
    if (finished_) return;
    finished_ = true;
    // Stops web view callbacks from reaching a page that is closing. The pointer is null if the
    // view was never loaded.
    if (webView) webView->delegate = nullptr;
    // Dismissing may release the last other reference, and receiver_ is still read afterwards.
    // shared_from_this needs the page to be owned by a shared_ptr, as startPay arranges.
    auto keep = shared_from_this();
    if (auto* presenter = presentingViewController()) presenter->dismissViewControllerAnimated(false);
    report(receiver_, result);
}

}  // namespace partners
