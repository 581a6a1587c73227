#pragma once
// The in-application web dialog partner logins and payments happen in: a dark framed panel
// with a web view, a close button and a loading indicator, inside a given
// parent view or over the whole window. Its subclasses (partner logins, the
// PayPal approval page) watch the page's navigation for the address that ends it.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/WebView.h"

class WebAuthorizeViewDelegate {
  public:
    virtual ~WebAuthorizeViewDelegate() = default;
    virtual void webAuthorizeViewDidRecieveAuthorizationCode(const std::string& token) = 0;
    virtual void webAuthorizeViewDidFailed() = 0;
    virtual void webAuthorizeViewDidCancel() = 0;
};

class WebAuthorizeView : public ui::View,
                         public ui::WebViewDelegate,
                         public ui::ScrollViewDelegate {
  public:
    static constexpr double kCloseButtonSize = 27;

    WebAuthorizeView();
    ~WebAuthorizeView() override;

    std::shared_ptr<ui::WebView> webView;
    std::shared_ptr<ui::Button> closeButton;
    std::shared_ptr<ui::ActivityIndicatorView> indicatorView;
    std::shared_ptr<ui::View> modalBackgroundView;
    ui::View* parentView = nullptr;  // not owned

    void show(const std::string& url);
    void load(const std::string& url);
    // Leaves the screen on the next turn of the main loop.
    void hide();
    void sizeToFitOrientation(bool applyTransform);
    virtual void cancel() {}

    void webViewDidFinishLoad(ui::WebView*) override;
    void webViewDidFailLoadWithError(ui::WebView*, int, const std::string&) override;
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    // While the keyboard is up the page stays still under it.
    void scrollViewDidScroll(ui::ScrollView*) override;

  private:
    void showWebView();
    // The bounce's steps, each started when the one before has stopped.
    void bounceTo(double seconds, double scale, void (WebAuthorizeView::*then)());
    void bounce1AnimationStopped();
    void bounce2AnimationStopped();
    void addObservers();
    void removeObservers();
    void keyboardWillShow();
    void keyboardWillHide();
};

// The value of a query parameter of a redirect address: the first "name="
// at the start or right after "?", "&" or "#", up to the next "&",
// percent-decoded; nothing when there is none.
std::optional<std::string> QueryValue(const std::string& url, const std::string& name);
