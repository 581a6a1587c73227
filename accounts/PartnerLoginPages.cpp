/*
 * Watches the addresses that the partners' login pages load and ends the login when one begins
 * with the redirect address. Such a load is stopped and its result goes to the Weibo delegate or
 * the QQ session; other addresses load normally. Cancelling hides the page first and then reports.
 */
#include "accounts/PartnerLoginPages.h"

#include "platform/foundation/Log.h"

namespace {
constexpr const char* kTag = "PartnerLogin";

// An empty prefix matches nothing here, although compare alone would accept it for every address.
// So the QQ page stops no load while the session's redirect address is empty.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

SinaWeiboAuthorizeView::SinaWeiboAuthorizeView(std::map<std::string, std::string> params,
                                               partners::SinaWeiboAuthorizeViewDelegate* d)
    : authParams(std::move(params)), delegate(d) {
    // Searches the member, because params has been moved from by now.
    auto it = authParams.find("redirect_uri");
    if (it != authParams.end()) appRedirectURI = it->second;
}

void SinaWeiboAuthorizeView::show() {
    WebAuthorizeView::show(partners::SinaWeibo::authorizeURL(authParams));
}

void SinaWeiboAuthorizeView::cancel() {
    hide();
    if (delegate) delegate->authorizeViewDidCancel();
}

std::optional<bool> SinaWeiboAuthorizeView::webViewShouldStartLoadWithRequest(
    ui::WebView*, const std::string& url, ui::WebNavigationType) {
    // The query may carry the code: only the address before it is logged.
    plat::Logf(plat::LogLevel::Debug, kTag, "url = %s", url.substr(0, url.find('?')).c_str());
    if (!StartsWith(url, appRedirectURI) &&
        !StartsWith(url, partners::SinaWeibo::oauthBase() + appRedirectURI))
        return true;
    // The error is looked for first, so an address with both an error_code and a code counts as
    // failed. With neither, the load is stopped but the page stays open and nothing is reported.
    if (auto error = QueryValue(url, "error_code")) {
        std::map<std::string, std::string> info = {{"error_code", *error}};
        // Absent fields become empty strings, so the delegate finds all four keys.
        for (const char* key : {"error", "error_uri", "error_description"})
            info[key] = QueryValue(url, key).value_or("");
        hide();
        if (delegate) delegate->authorizeViewDidFailWithErrorInfo(info);
    } else if (auto code = QueryValue(url, "code")) {
        hide();
        if (delegate) delegate->authorizeViewDidRecieveAuthorizationCode(*code);
    }
    return false;
}

void TencentLoginView::cancel() {
    hide();
    if (session) session->loginPageDidCancel();
}

std::optional<bool> TencentLoginView::webViewShouldStartLoadWithRequest(ui::WebView*,
                                                                        const std::string& url,
                                                                        ui::WebNavigationType) {
    // Cut at the fragment too, because the token arrives there: cb#token=1 is logged as cb.
    plat::Logf(plat::LogLevel::Debug, kTag, "url = %s",
               url.substr(0, url.find_first_of("?#")).c_str());
    if (!session || !StartsWith(url, session->redirectURI)) return true;
    hide();
    // Unlike the log, the session gets the whole address, fragment included.
    session->loginPageDidRedirect(url);
    return false;
}

void TencentLoginView::webViewDidFinishLoad(ui::WebView* wv) {
    WebAuthorizeView::webViewDidFinishLoad(wv);
    // Inside a parent view the page never takes the landscape attribute.
    if (parentView)
        wv->stringByEvaluatingJavaScriptFromString("document.body.removeAttribute('orientation');");
}
