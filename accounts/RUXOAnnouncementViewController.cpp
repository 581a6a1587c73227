/*
 * Shows one web page under a title and watches each address the page wants to open. A completion
 * address closes the screen, a store address goes to the system browser, and the rest load in
 * place. The loading view put up before the first request comes down when the load finishes or
 * fails. The back button first walks the page's own history and leaves the screen only when there
 * is none.
 */
#include "accounts/RUXOAnnouncementViewController.h"

#include <cctype>
#include <string_view>

#include "app/RUXOAppDelegate.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/Window.h"

namespace {

// The size test comes first because the subtraction below would wrap around for a text shorter
// than the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::optional<std::string> RUXOAnnouncementViewController::storePageAddress(
    const std::string& url) {
    // A scheme is the same in any case ("HTTPS://"); the browser is handed
    // it in lower case.
    static constexpr std::string_view kScheme = "https://";
    // Guarantees that the loop below can read the first eight characters of the address.
    if (url.size() < kScheme.size()) return std::nullopt;
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (char(std::tolower(static_cast<unsigned char>(url[i]))) != kScheme[i])
            return std::nullopt;
    std::string address = std::string(kScheme) + url.substr(kScheme.size());
    // The parsed host, not the text's start: "https://<store host>.other/"
    // and "https://<store host>@other/" lead elsewhere.
    std::string store = RUXOAppDelegate::storeHost();
    // Lower-cased because the comparison with the parsed host is exact.
    for (char& c : store)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const auto host = ui::WebAddressHost(address);
    if (!host || *host != store) return std::nullopt;
    return address;
}

RUXOAnnouncementViewController::RUXOAnnouncementViewController()
    : RUXOBaseViewController("RUXOAnnouncementViewController") {}

// The web view is shared and may outlive this screen, so its plain delegate pointer is cleared.
RUXOAnnouncementViewController::~RUXOAnnouncementViewController() {
    if (webView) webView->delegate = nullptr;
}

void RUXOAnnouncementViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White());
    _scrollView = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 540, 620});
    webView = std::make_shared<ui::WebView>(ui::Rect{0, 0, 540, 620});
    _scrollView->addSubview(webView);
    _button = std::make_shared<ui::Button>(ui::Rect{0, 0, 0, 0});
    _button->addTarget(
        this, [this](ui::Control* s) { onButtonClicked(s); }, ui::ControlEventTouchUpInside);
    root->addSubview(_scrollView);
    root->addSubview(_button);
    setView(root);
}

void RUXOAnnouncementViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    // strTitle and strUrl are read here, so they must be set before the view loads.
    setTitle(strTitle ? *strTitle : plat::Localized("Announcement"));
    _scrollView->setContentSize({320, 580});
    // Without a network nothing is requested and no loading view is left showing.
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(plat::Localized("Loading..."));
    // Set before the request, so the first address already passes through the checks in
    // webViewShouldStartLoadWithRequest.
    webView->delegate = this;
    webView->loadRequest(strUrl.value_or(""));
}

std::optional<bool> RUXOAnnouncementViewController::webViewShouldStartLoadWithRequest(
    ui::WebView*, const std::string& url, ui::WebNavigationType) {
    // The base class is called by name: this class's own back handler would step back in the web
    // history when it can, instead of closing the screen.
    if (EndsWith(url, "complete(true)") || EndsWith(url, "complete(false)")) {
        RUXOBaseViewController::onBackButtonTaped(nullptr);
        return false;
    }
    // Returning false keeps the page where it is while the browser opens the store address in its
    // normalised form.
    if (auto store = storePageAddress(url)) {
        ui::Application::sharedApplication().openURL(*store);
        return false;
    }
    return true;
}

void RUXOAnnouncementViewController::webViewDidFinishLoad(ui::WebView*) {
    hideLoadingView();
}

void RUXOAnnouncementViewController::webViewDidFailLoadWithError(ui::WebView*, int,
                                                                 const std::string&) {
    hideLoadingView();
    showToastView(plat::Localized("Loading Failed"));
}

void RUXOAnnouncementViewController::onBackButtonTaped(ui::Control* sender) {
    if (webView && webView->canGoBack())
        webView->goBack();
    else
        RUXOBaseViewController::onBackButtonTaped(sender);
}
