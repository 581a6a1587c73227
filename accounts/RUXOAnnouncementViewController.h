#pragma once
// One web page of the service with a title. A page ends itself by asking for
// an address ending "complete(true)" or "complete(false)"; links into the
// platform's application store leave the application.

#include <memory>
#include <optional>
#include <string>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"

class RUXOAnnouncementViewController : public RUXOBaseViewController, public ui::WebViewDelegate {
  public:
    // Addresses handed to the system instead of being loaded: https pages on
    // the platform store's host. The address to hand on, or nothing.
    static std::optional<std::string> storePageAddress(const std::string& url);

    RUXOAnnouncementViewController();
    ~RUXOAnnouncementViewController() override;

    std::optional<std::string> strUrl;
    std::optional<std::string> strTitle;
    std::shared_ptr<ui::WebView> webView;
    std::shared_ptr<ui::ScrollView> _scrollView;
    std::shared_ptr<ui::Button> _button;

    void loadView() override;
    void viewDidLoad() override;
    void onButtonClicked(ui::Control*) {}
    void onBackButtonTaped(ui::Control* sender) override;

    std::optional<bool> webViewShouldStartLoadWithRequest(ui::WebView*, const std::string& url,
                                                          ui::WebNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView*) override;
    void webViewDidFailLoadWithError(ui::WebView*, int code, const std::string& message) override;
};
