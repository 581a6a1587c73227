#pragma once
// The service's adapter login pages (client types 2 and 1), shown in the web
// dialog; they watch the page's navigation for the callback with the token.

#include <optional>
#include <string>

#include "app/WebAuthorizeView.h"

// The service's adapter login page for one client type (2 or 1).
class DuviZeAuthorizeView : public WebAuthorizeView {
  public:
    explicit DuviZeAuthorizeView(int clientType = 2) : clientType_(clientType) {}
    WebAuthorizeViewDelegate* delegate = nullptr;  // not owned

    void show();
    void cancel() override;
    std::optional<bool> webViewShouldStartLoadWithRequest(ui::WebView*, const std::string& url,
                                                          ui::WebNavigationType) override;
    // The login page's address and the callback the page ends on.
    std::string loginUrl() const;
    static std::string callbackUrl();

  private:
    int clientType_;
};

class VoroZudAuthorizeView : public DuviZeAuthorizeView {
  public:
    VoroZudAuthorizeView() : DuviZeAuthorizeView(1) {}
};
