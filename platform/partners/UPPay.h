#pragma once
// UnionPay payment library stand-in: a payment is a page of the UnionPay host
// (the setting "UnionPayHost") shown full size over the presenting screen. The
// page pays or cancels and ends by going to "<host>/result?code=..."; the
// library closes the page and hands "success", "fail" or "cancel" to the
// result receiver. The close button of the page's bar cancels.

#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace partners {

class UPPayPluginDelegate {
  public:
    virtual ~UPPayPluginDelegate() = default;
    virtual void UPPayPluginResult(const std::string& result) = 0;
};

class UPPayViewController : public ui::ViewController, public ui::WebViewDelegate {
  public:
    UPPayViewController(std::string url, std::weak_ptr<UPPayPluginDelegate> receiver);
    std::shared_ptr<ui::WebView> webView;
    std::shared_ptr<ui::Button> closeButton;

    void loadView() override;
    void viewDidLoad() override;
    std::optional<bool> webViewShouldStartLoadWithRequest(ui::WebView*, const std::string& url,
                                                          ui::WebNavigationType) override;
    void webViewDidFailLoadWithError(ui::WebView*, int code, const std::string& message) override;
    // Closes the page and reports once.
    void finish(const std::string& result);

  private:
    std::string url_;
    std::weak_ptr<UPPayPluginDelegate> receiver_;
    bool finished_ = false;
};

class UPPay {
  public:
    static constexpr const char* kHostSetting = "UnionPayHost";
    static constexpr size_t kMaxTradeNumber = 64;

    // Starts a payment: `mode` "00" (production) or "01" (test). The result
    // reaches `receiver` on the main loop: "fail" at once for a bad trade
    // number, mode or presenter, or when no UnionPay host is set.
    static bool startPay(const std::string& tradeNumber, const std::string& mode,
                         ui::ViewController* presenter,
                         std::weak_ptr<UPPayPluginDelegate> receiver);
    // The page's address of a trade.
    static std::string pageURL(const std::string& tradeNumber);
};

}  // namespace partners
