/*
 * Puts a web page into a framed panel, either inside a given parent view or over the key window
 * with a bouncing entrance, and keeps a spinner turning until the page loads or fails. The panel
 * is sized first, then the page starts loading, then the view is attached and the keyboard
 * observers are added. hide() undoes this in the main loop's next turn. The panel does not
 * interpret addresses itself: QueryValue is the helper that pulls a parameter out of a redirect
 * address.
 */
#include "app/WebAuthorizeView.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns "%41" into "A". An escape that is cut short or has a non-hex digit is copied as it stands,
// and "+" stays a plus sign.
std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: in "%41" the index 0 + 2 is still below the size 3, while "%4"
        // fails the test and is copied.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

// The character before a match must be a separator, or a longer name would be taken. With name
// "code" in "?error_code=5&code=7", the first hit follows "_" and is skipped, and the second
// follows "&" and gives "7". A parameter with no value gives an empty string, not nullopt.
std::optional<std::string> QueryValue(const std::string& url, const std::string& name) {
    std::string key = name + "=";
    for (size_t at = url.find(key); at != std::string::npos; at = url.find(key, at + 1)) {
        if (at != 0 && url[at - 1] != '?' && url[at - 1] != '&' && url[at - 1] != '#') continue;
        size_t start = at + key.size();
        size_t end = url.find('&', start);
        // The value is cut out before it is decoded, so an encoded "%26" becomes part of the value
        // and does not end it.
        return PercentDecode(
            url.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return std::nullopt;
}

WebAuthorizeView::WebAuthorizeView() {
    setBackgroundColor(ui::Color::Clear());
    setAutoresizesSubviews(true);
    setAutoresizingMask(18);
    setContentMode(static_cast<ui::ContentMode>(3));
    webView = std::make_shared<ui::WebView>();
    webView->delegate = this;
    addSubview(webView);
    indicatorView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    indicatorView->setAutoresizingMask(45);
    addSubview(indicatorView);
    modalBackgroundView = std::make_shared<ui::View>();
    // This frame is only a start; sizeToFitOrientation moves the button to the right edge once the
    // width is known.
    closeButton =
        std::make_shared<ui::Button>(ui::Rect{293, 0, kCloseButtonSize, kCloseButtonSize});
    closeButton->setBackgroundImage(gfx::ImageNamed("cancel-btn-n"));
    closeButton->setBackgroundImage(gfx::ImageNamed("cancel-btn-p"), ui::ControlStateHighlighted);
    closeButton->showsTouchWhenHighlighted = true;
    // cancel() is virtual and is called at tap time, so a subclass's version runs; the base
    // version does nothing.
    closeButton->addTarget(
        this, [this](ui::Control*) { cancel(); }, ui::ControlEventTouchUpInside);
    addSubview(closeButton);
}

// The web view is shared and may outlive this object, so both delegate pointers are cleared. The
// scroll view's delegate is cleared only when it is this view, so that one set by other code is
// left in place.
WebAuthorizeView::~WebAuthorizeView() {
    removeObservers();
    if (webView) {
        webView->delegate = nullptr;
        if (webView->scrollView()->delegate == this) webView->scrollView()->delegate = nullptr;
    }
}

void WebAuthorizeView::show(const std::string& url) {
    // Sized before the page starts: the engine lays the page out at the size
    // of the view it starts in.
    sizeToFitOrientation(false);
    ui::Rect b = bounds();
    // The page lies inside the border that drawRect paints. In a panel of 480 by 300 it gets 458
    // by 279 at (11, 11).
    webView->setFrame({11, 11, b.size.width - 22, b.size.height - 21});
    webView->layoutIfNeeded();
    load(url);
    showWebView();
    indicatorView->sizeToFit();
    indicatorView->startAnimating();
    indicatorView->setCenter(webView->center());
    addObservers();
}

void WebAuthorizeView::load(const std::string& url) {
    webView->loadRequest(url);
}

// With a parent view the panel is simply added, without a bounce. Otherwise it goes into the
// background view, which covers the key window. Without a key window nothing is attached, though
// the page has already been asked to load.
void WebAuthorizeView::showWebView() {
    if (parentView) {
        parentView->addSubview(ptr());
        return;
    }
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return;
    modalBackgroundView->setFrame(window->frame());
    modalBackgroundView->addSubview(ptr());
    window->addSubview(modalBackgroundView);
    // The bounce: from a dot to a little too large, a little too small, then
    // its own size, in the older animation form, which leaves the page
    // taking touches as it grows. The landscape screen needs no turn, so the
    // transforms are plain scales.
    setTransform(ui::AffineTransform::MakeScale(0.001, 0.001));
    bounceTo(0.2, 1.1, &WebAuthorizeView::bounce1AnimationStopped);
}

// The transform set between begin and commit is what gets animated, and the handler must be set in
// that same span. A null next step ends the chain.
void WebAuthorizeView::bounceTo(double seconds, double scale, void (WebAuthorizeView::*then)()) {
    ui::View::beginAnimations();
    ui::View::setAnimationDuration(seconds);
    if (then) {
        // The handler holds the view weakly, so a running animation does not keep it alive and the
        // next step is dropped if it is gone.
        std::weak_ptr<WebAuthorizeView> weak = std::static_pointer_cast<WebAuthorizeView>(ptr());
        ui::View::setAnimationDidStopHandler([weak, then] {
            if (auto v = weak.lock()) (v.get()->*then)();
        });
    }
    setTransform(ui::AffineTransform::MakeScale(scale, scale));
    ui::View::commitAnimations();
}

void WebAuthorizeView::bounce1AnimationStopped() {
    bounceTo(0.15, 0.9, &WebAuthorizeView::bounce2AnimationStopped);
}

void WebAuthorizeView::bounce2AnimationStopped() {
    bounceTo(0.15, 1, nullptr);
}

void WebAuthorizeView::addObservers() {
    // Only a tablet keeps the page still under its keyboard.
    if (ui::Device::currentDevice().userInterfaceIdiom != ui::UserInterfaceIdiom::Pad) return;
    // Removing first keeps a second show() from registering each callback twice.
    removeObservers();
    auto& center = plat::NotificationCenter::Default();
    center.AddObserver(this, ui::kKeyboardWillShowNotification, nullptr,
                       [this](const plat::Notification&) { keyboardWillShow(); });
    center.AddObserver(this, ui::kKeyboardWillHideNotification, nullptr,
                       [this](const plat::Notification&) { keyboardWillHide(); });
}

void WebAuthorizeView::removeObservers() {
    plat::NotificationCenter::Default().RemoveObserver(this);
}

// Being the scroll view's delegate is what turns the pinning in scrollViewDidScroll on;
// keyboardWillHide turns it off.
void WebAuthorizeView::keyboardWillShow() {
    webView->scrollView()->delegate = this;
}

void WebAuthorizeView::keyboardWillHide() {
    if (webView->scrollView()->delegate == this) webView->scrollView()->delegate = nullptr;
}

// A content width equal to the frame leaves nothing to scroll sideways. The offset is reset only
// when it is not zero, which ends the recursion if the reset reports another scroll.
void WebAuthorizeView::scrollViewDidScroll(ui::ScrollView* sv) {
    sv->setContentSize({webView->frame().size.width, sv->contentSize().height});
    if (sv->contentOffset().x != 0 || sv->contentOffset().y != 0) sv->setContentOffset({0, 0});
}

void WebAuthorizeView::sizeToFitOrientation(bool) {
    // Inside its parent, or over the application's frame (below the status
    // bar); the screen is landscape already, so nothing is swapped.
    const ui::Rect area =
        parentView ? parentView->bounds() : ui::Screen::mainScreen().applicationFrame();
    double width = std::floor(area.size.width), height = std::floor(area.size.height);
    // The frame sets the size and the center then sets the place. For an area of 1024 by 748
    // starting at y = 20 the center is (512, 394), which puts the top edge at 394 - 374 = 20.
    setFrame({0, 0, width, height});
    setCenter({area.origin.x + std::ceil(area.size.width / 2),
               area.origin.y + std::ceil(area.size.height / 2)});
    closeButton->setFrame({width - kCloseButtonSize, 0, kCloseButtonSize, kCloseButtonSize});
}

void WebAuthorizeView::hide() {
    webView->stopLoading();
    removeObservers();
    // With the observers gone no keyboard notice will arrive, so the scroll delegate is released
    // by hand.
    keyboardWillHide();
    // The captured pointer keeps the view alive until the posted task has run, even if its owner
    // lets go of it first.
    auto self = std::static_pointer_cast<WebAuthorizeView>(ptr());
    plat::RunLoop::Main().Post([self] {
        self->removeFromSuperview();
        self->modalBackgroundView->removeFromSuperview();
    });
}

// The viewport tag makes the page lay itself out at the web view's width, unscaled: a frame 458
// wide gives "width = 458". The content width is then set to the same figure, keeping the page's
// own height.
void WebAuthorizeView::webViewDidFinishLoad(ui::WebView* wv) {
    indicatorView->stopAnimating();
    char script[400];
    std::snprintf(script, sizeof script,
                  "var meta = document.createElement('meta'); meta.setAttribute( 'name', "
                  "'viewport' ); meta.setAttribute( 'content', 'width = %.0f, initial-scale = "
                  "1.0, user-scalable = no' ); "
                  "document.getElementsByTagName('head')[0].appendChild(meta)",
                  wv->frame().size.width);
    wv->stringByEvaluatingJavaScriptFromString(script);
    ui::Size content = wv->scrollView()->contentSize();
    wv->scrollView()->setContentSize({wv->frame().size.width, content.height});
}

// Only the spinner stops; the panel stays up until something calls hide().
void WebAuthorizeView::webViewDidFailLoadWithError(ui::WebView*, int, const std::string&) {
    indicatorView->stopAnimating();
}

void WebAuthorizeView::drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    ctx.SetFillColor(ui::Color::White(0, 0.8));
    ctx.FillRect(rect);
    ui::Rect frame{std::ceil(rect.origin.x + 10), std::ceil(rect.origin.y + 10) + 1,
                   rect.size.width - 20, rect.size.height - 21};
    ctx.SetStrokeColor(ui::Color::White(0.3));
    ctx.SetLineWidth(1);
    // A line of width 1 is centered on its path, so moving the path in by half a unit makes it
    // fill whole pixels. A rect of 480 by 300 at the origin gives a path from (10.5, 11.5), 459 by
    // 278.
    ctx.StrokeRect(
        {frame.origin.x + 0.5, frame.origin.y + 0.5, frame.size.width - 1, frame.size.height - 1});
}

// ---- Adapter login pages ----
