/*
 * Builds the login address from the configured host and the client type, opens it in the inherited
 * web dialog and watches the navigations that follow. The first address that starts with the
 * callback and carries a token closes the dialog and hands the token to the delegate.
 */
#include "accounts/WebAuthorizeView.h"

#include "platform/foundation/Log.h"
#include "service/ClientSettings.h"

namespace {
constexpr const char* kTag = "WebAuthorize";
}  // namespace

std::string DuviZeAuthorizeView::callbackUrl() {
    return service::clientSettings().webHost + "/extra";
}

std::string DuviZeAuthorizeView::loginUrl() const {
    // The callback goes unescaped: the adapter page expects it so.
    return service::clientSettings().webHost +
           "/m/durudariroveri/login.php?callback=" + callbackUrl() +
           "&client_type=" + std::to_string(clientType_);
}

void DuviZeAuthorizeView::show() {
    WebAuthorizeView::show(loginUrl());
}

void DuviZeAuthorizeView::cancel() {
    hide();
    if (delegate) delegate->webAuthorizeViewDidCancel();
}

std::optional<bool> DuviZeAuthorizeView::webViewShouldStartLoadWithRequest(ui::WebView*,
                                                                           const std::string& url,
                                                                           ui::WebNavigationType) {
    // The query may carry the token: only the address before it is logged.
    plat::Logf(plat::LogLevel::Debug, kTag, "url = %s", url.substr(0, url.find('?')).c_str());
    // A prefix match, because the token arrives in the query behind the callback address; other
    // pages load normally.
    if (url.rfind(callbackUrl(), 0) != 0) return true;
    if (auto token = QueryValue(url, "token")) {
        hide();
        if (delegate) delegate->webAuthorizeViewDidRecieveAuthorizationCode(*token);
    }
    // The callback page itself is not loaded, with or without a token.
    return false;
}
