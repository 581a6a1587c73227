#pragma once
// The partners' own login pages, shown in the app's web dialog: the Sina
// Weibo authorise page (ends on the redirect address with a code or an
// error) and the QQ login page (ends on the redirect address with the token
// in the fragment).

#include <map>
#include <string>

#include "accounts/WebAuthorizeView.h"
#include "platform/partners/SinaWeibo.h"
#include "platform/partners/TencentOAuth.h"

class SinaWeiboAuthorizeView : public WebAuthorizeView {
  public:
    SinaWeiboAuthorizeView(std::map<std::string, std::string> authParams,
                           partners::SinaWeiboAuthorizeViewDelegate* delegate);

    std::map<std::string, std::string> authParams;
    std::string appRedirectURI;
    partners::SinaWeiboAuthorizeViewDelegate* delegate = nullptr;  // not owned

    void show();
    void cancel() override;
    std::optional<bool> webViewShouldStartLoadWithRequest(ui::WebView*, const std::string& url,
                                                          ui::WebNavigationType) override;
};

class TencentLoginView : public WebAuthorizeView {
  public:
    explicit TencentLoginView(partners::TencentOAuth* session) : session(session) {}
    partners::TencentOAuth* session = nullptr;  // not owned

    void cancel() override;
    std::optional<bool> webViewShouldStartLoadWithRequest(ui::WebView*, const std::string& url,
                                                          ui::WebNavigationType) override;
    void webViewDidFinishLoad(ui::WebView* wv) override;
};
