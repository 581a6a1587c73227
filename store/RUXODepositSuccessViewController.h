#pragma once
// The deposit dialog's last screen: shows the order, sends it, and carries the
// payment through its channel (card, Alipay, UnionPay, PayPal).

#include <memory>
#include <optional>
#include <string>

#include "app/RUXOBaseViewController.h"
#include "app/ShellSeams.h"
#include "app/WebAuthorizeView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WebView.h"
#include "service/PaymentRequests.h"

class PayPalWebViewDelegate {
  public:
    virtual ~PayPalWebViewDelegate() = default;
    virtual void paymentDidCompletedPayerId(const std::optional<std::string>& token,
                                            const std::optional<std::string>& payerId) = 0;
    virtual void paymentDidCanceled() = 0;
};

// PayPal's approval page; the service's success and cancel addresses end it.
class PayPalWebView : public WebAuthorizeView {
  public:
    PayPalWebViewDelegate* delegate = nullptr;  // not owned

    void cancel() override;
    std::optional<bool> webViewShouldStartLoadWithRequest(ui::WebView*, const std::string& url,
                                                          ui::WebNavigationType) override;
    static std::string successAddress();
    static std::string cancelAddress();
};

class RUXODepositSuccessViewController : public RUXOBaseViewController,
                                         public RUXOUPPayPluginDelegate,
                                         public PayPalWebViewDelegate {
  public:
    static constexpr int kAlipayInstallAlertTag = 123;
    static constexpr int kConfirmButtonTag = 1001;
    // The platform store's page of the Alipay client, a setting.
    static constexpr const char* kAlipayStoreLinkSetting = "AlipayClientStoreLink";
    static constexpr const char* kAlipayStoreLink = "https://apps.apple.com/app/alipay";

    RUXODepositSuccessViewController();
    // Keeps to portrait, as the amount and card screens before it do.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override {
        return o == ui::InterfaceOrientation::Portrait;
    }
    std::shared_ptr<service::HttpRequestPayParam> httpRequestParam;
    int depositWay = 0;
    std::string UPOrderId;
    std::shared_ptr<UPPayPlugin> upPayPlugin;
    std::shared_ptr<PayPalWebView> _webView;
    std::shared_ptr<ui::ImageView> bgImageView;
    std::shared_ptr<ui::Label> usernameLabel, moneyLabel, sourceLabel;
    std::shared_ptr<ui::Button> okButton;

    void loadView() override;
    void viewDidLoad() override;
    void onOKButton(ui::Control*);
    bool onShenzhoufuReturn(const service::Json& answer);
    bool onAliPayReturn(const service::Json& answer);
    bool onUnionPayReturn(const service::Json& answer);
    bool onPayPalReturn(const service::Json& answer);
    void RUXOUPPayResult(const std::string& result) override;
    void paymentDidCompletedPayerId(const std::optional<std::string>& token,
                                    const std::optional<std::string>& payerId) override;
    void paymentDidCanceled() override {}
    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

    // The card order id: date, service marker, three random four-digit numbers.
    static std::string makeCardOrderId(double now);

  private:
    std::shared_ptr<RUXODepositSuccessViewController> self();
};

namespace store {
// The Alipay client's return (the application delegate hands it over): a paid
// result counts only with a valid signature under the "RSA public key" Info
// value. `modalScreen` is the confirmation screen that opened the client, if
// it is still there.
void onAliPayReturn(const std::string& url, std::weak_ptr<RUXOBaseViewController> modalScreen);
}  // namespace store
