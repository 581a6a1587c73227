/*
 * Carries touches from the window to views, draws the status strip and keeps the process-wide
 * application, screen and device objects. sendTouch picks a view by hitTest when a touch begins
 * and holds to it until the touch ends or is cancelled. drawRect and contentSignature read the
 * same strip state, so the signature follows what is drawn. Application events go to the delegate
 * first, then to notification observers. The helpers at the end drive sendTouch just as real input
 * does.
 */
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/graphics/BitmapContext.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/ViewController.h"

namespace ui {

void SendMemoryWarningToControllers();

namespace {
// Not owned: the destructor clears it, so it cannot outlive the window it names.
Window* g_keyWindow = nullptr;
}

Window::Window() : Window(Screen::mainScreen().bounds()) {}
Window::Window(const Rect& frame) : View(frame) {}

Window::~Window() {
    if (g_keyWindow == this) g_keyWindow = nullptr;
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (root_ && root_->isViewLoaded()) root_->view()->removeFromSuperview();
    root_ = std::move(vc);
    if (!root_) return;
    ViewPtr v = root_->viewPtr();
    // A full-screen window keeps the status bar above its root screen.
    const Rect app = Screen::mainScreen().applicationFrame();
    // Only sizes are compared. With the bar shown, a 1024 x 768 window puts its root at (0, 20)
    // with size 1024 x 748; a window of another size is filled from its origin.
    const bool fullScreen = bounds().size == Screen::mainScreen().bounds().size;
    v->setFrame(fullScreen ? app : Rect(Point{}, bounds().size));
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // The appearance calls must bracket the insertion. Index 0 puts the root view beneath subviews
    // the window already has.
    root_->beginAppearanceTransition(true, false);
    insertSubviewAtIndex(v, 0);
    root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}
void Window::makeKeyWindow() {
    g_keyWindow = this;
}
bool Window::isKeyWindow() const {
    return g_keyWindow == this;
}
Window* Window::keyWindow() {
    return g_keyWindow;
}

void Window::layoutSubviews() {}

std::shared_ptr<void> Window::holdTouches() {
    ++*touchHolds_;
    // The count drops when the last copy of this pointer goes, so two separate holds must both be
    // released. The deleter keeps only a weak reference to the counter, which dies with the
    // window.
    return std::shared_ptr<void>(new char, [count = std::weak_ptr<int>(touchHolds_)](void* p) {
        delete static_cast<char*>(p);
        if (auto c = count.lock(); c && *c > 0) --*c;
    });
}

View* Window::hitTest(Point p) {
    // Only Began hit tests in sendTouch, so a touch already under way when a hold starts still
    // gets its later phases.
    return holdsTouches() ? nullptr : View::hitTest(p);
}

void Window::sendTouch(Point p, TouchPhase phase, int tapCount) {
    if (phase == TouchPhase::Began) {
        touch_ = Touch{};
        touch_.window = this;
        touch_.locationInWindow = touch_.previousLocationInWindow = p;
        touch_.tapCount = tapCount;
        touchView_ = hitTest(p);
        // With no view hit, touchView_ stays null and the later phases of this touch return early.
        if (!touchView_) return;
        // Weak, so that a view destroyed between two phases ends the touch instead of being
        // called.
        touchViewKeep_ = touchView_->weak_from_this();
        touch_.view = touchView_;
        touchGestures_.clear();
        gestureTookTouch_ = false;
        // Collected from the hit view outwards, which makes the innermost recogniser first in line
        // at Ended. One enabled after Began misses this touch.
        for (View* v = touchView_; v; v = v->superview())
            for (auto& g : v->gestureRecognizers())
                if (g->isEnabled()) touchGestures_.push_back(g);
    } else {
        if (!touchView_ || touchViewKeep_.expired()) {
            touchView_ = nullptr;
            return;
        }
        touch_.previousLocationInWindow = touch_.locationInWindow;
        touch_.locationInWindow = p;
    }
    touch_.phase = phase;
    TouchSet set{&touch_};
    // Holds the view alive through the callbacks below, which may remove it from its parent.
    auto keep = touchViewKeep_.lock();
    View* target = touchView_;
    switch (phase) {
        case TouchPhase::Began:
            for (auto& g : touchGestures_) g->touchBegan(touch_);
            target->touchesBegan(set);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            for (auto& g : touchGestures_) g->touchMoved(touch_);
            target->touchesMoved(set);
            break;
        case TouchPhase::Ended: {
            bool cancel = false;
            // Looping over a copy stays valid if a recogniser's action sends a touch itself and so
            // changes touchGestures_.
            for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(touchGestures_)) {
                if (g->touchEnded(touch_)) {
                    cancel = cancel || g->cancelsTouchesInView();
                    break;  // the innermost recogniser wins
                }
            }
            if (cancel) {
                // The set points at touch_, so the view sees the changed phase too.
                touch_.phase = TouchPhase::Cancelled;
                target->touchesCancelled(set);
            } else {
                target->touchesEnded(set);
            }
            touchView_ = nullptr;
            touchGestures_.clear();
            break;
        }
        case TouchPhase::Cancelled:
            target->touchesCancelled(set);
            touchView_ = nullptr;
            touchGestures_.clear();
            break;
    }
}

// ---- Screen, Device ----

Rect Screen::applicationFrame() const {
    if (Application::sharedApplication().statusBarHidden) return bounds();
    return Rect(0, kStatusBarHeight, bounds().Width(), bounds().Height() - kStatusBarHeight);
}

std::string& Window::statusBarClockText() {
    static std::string text;
    return text;
}

namespace {
// The address is the mark, not the value: contentSignature trusts its own reckoning only if
// drawRect here left this mark last.
const char kWindowDrawing = 0;
std::optional<std::string>& PinnedStatusBarClock() {
    static std::optional<std::string> pinned;
    return pinned;
}
}  // namespace

void Window::pinStatusBarClock(bool pinned) {
    // Reset first, since statusBarClock answers the pinned text while there is one and a second
    // pin would keep the old reading.
    PinnedStatusBarClock().reset();
    if (pinned) PinnedStatusBarClock() = statusBarClock();
}

bool Window::showsStatusBar() const {
    // Judged by where the root view stands, not by statusBarHidden: a top edge at 20 or lower down
    // the screen leaves room for the strip.
    return root_ && root_->isViewLoaded() && root_->view()->frame().Y() >= Screen::kStatusBarHeight;
}

std::string Window::statusBarClock() {
    // The pinned reading wins, then the fixed text, then the local time, such as "09:05".
    if (PinnedStatusBarClock()) return *PinnedStatusBarClock();
    std::string clock = statusBarClockText();
    if (clock.empty()) {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[8];
        std::strftime(buf, sizeof buf, "%H:%M", &tm);
        clock = buf;
    }
    return clock;
}

std::uint64_t Window::contentSignature() const {
    if (lastDrawnBy() != &kWindowDrawing) return kUnknownContent;
    LookSignature s;
    s << showsStatusBar();
    // The clock counts only while the strip shows; otherwise each new minute would change the
    // signature of an unchanged picture.
    if (showsStatusBar()) s << statusBarClock();
    return s.value();
}

void Window::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    // Noted before the early return, so a window without a strip has a known signature as well.
    noteDrawnBy(&kWindowDrawing);
    if (!showsStatusBar()) return;
    const double w = bounds().Width(), h = Screen::kStatusBarHeight;
    ctx.SetFillColor(Color::Black());
    ctx.FillRect(Rect(0, 0, w, h));
    const std::string clock = statusBarClock();
    gfx::TextStyle style;
    style.font = gfx::Font::BoldSystem(12);
    style.color = Color::White();
    style.alignment = gfx::TextAlignment::Center;
    ctx.DrawText(clock, Rect(0, 3, w, h - 3), style);
    // Signal bars on the left, a full battery on the right.
    ctx.SetFillColor(Color::White());
    // All bars stand on y = 16: the first spans 13 to 16, the last 5.5 to 16.
    for (int i = 0; i < 4; ++i) ctx.FillRect(Rect(8 + i * 5, 13 - i * 2.5, 3, 3 + i * 2.5));
    ctx.SetStrokeColor(Color::White());
    ctx.SetLineWidth(1);
    ctx.BeginPath();
    // The half-point offsets let the one-point line cover whole pixels at scale 1.
    ctx.AddRoundedRect(Rect(w - 34.5, 5.5, 22, 10), 2);
    ctx.StrokePath();
    ctx.FillRect(Rect(w - 32, 8, 17, 5));
    ctx.FillRect(Rect(w - 12, 8.5, 2, 4));
}

Screen& Screen::mainScreen() {
    static Screen s;
    return s;
}

bool Device::forwardsAppearance() const {
    // Reads the leading number only: "5.1" gives 5 and forwards, "4.3" gives 4 and does not. Text
    // without a number gives 0.
    return forwardsAppearanceToChildren && std::strtol(systemVersion.c_str(), nullptr, 10) >= 5;
}

Device& Device::currentDevice() {
    static Device d;
    return d;
}

// ---- Application ----

Application& Application::sharedApplication() {
    static Application a;
    return a;
}

bool Application::canOpenURL(const std::string& url) const {
    // An installed handler replaces the default entirely, for web addresses too.
    if (canOpen_) return canOpen_(url);
    return IsWebAddress(url);
}

bool Application::openURL(const std::string& url) {
    // Recorded before any decision, so refused addresses count as well. After 20 calls the count
    // is 20 and the list holds the last 16.
    ++openedCount_;
    if (opened_.size() >= kKeptOpenedURLs) opened_.erase(opened_.begin());
    opened_.push_back(url);
    if (!IsWebAddress(url)) {
        if (canOpen_ && canOpen_(url)) return true;
        NoteAddressRefused(url, "not a web address");
        return false;
    }
    // The opener's answer is final for a web address; canOpen_ is asked only when no opener is
    // installed.
    if (opener_) return opener_(url);
    return canOpenURL(url);
}

void Application::registerForRemoteNotificationTypes(unsigned types) {
    // A new request replaces the earlier types. They are stored before the registrar runs, so it
    // can already read them.
    registeredTypes_ = types;
    ++registrationRequests_;
    if (registrar_) registrar_(types);
}

void Application::deliverDeviceToken(const std::string& token) {
    // Without a delegate the token is dropped, not kept for one set later.
    if (delegate_)
        delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(this, token);
}
void Application::deliverRegistrationError(const std::string& error) {
    if (delegate_)
        delegate_->applicationDidFailToRegisterForRemoteNotificationsWithError(this, error);
}
void Application::deliverRemoteNotification(const std::string& payload) {
    if (delegate_) delegate_->applicationDidReceiveRemoteNotification(this, payload);
}

void Application::becomeActive() {
    // Set first, so the delegate and observers already read the new state; resignActive keeps the
    // same order.
    state_ = State::Active;
    if (delegate_) delegate_->applicationDidBecomeActive(this);
    plat::NotificationCenter::Default().Post(kApplicationDidBecomeActiveNotification, this);
}

void Application::resignActive() {
    state_ = State::Inactive;
    if (delegate_) delegate_->applicationWillResignActive(this);
    plat::NotificationCenter::Default().Post(kApplicationWillResignActiveNotification, this);
}

void Application::terminate() {
    // Announces the end only: state_ stays as it is, and stopping the run loop is left to the
    // caller.
    if (delegate_) delegate_->applicationWillTerminate(this);
    plat::NotificationCenter::Default().Post(kApplicationWillTerminateNotification, this);
}

void Application::simulateMemoryWarning() {
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(this);
    plat::NotificationCenter::Default().Post(kApplicationDidReceiveMemoryWarningNotification, this);
    SendMemoryWarningToControllers();
}

void Application::resetForTesting() {
    // The delegate and the public flags, such as statusBarHidden, keep their values; only the
    // badge number is reset.
    opened_.clear();
    openedCount_ = 0;
    canOpen_ = nullptr;
    opener_ = nullptr;
    registeredTypes_ = 0;
    registrationRequests_ = 0;
    registrar_ = nullptr;
    applicationIconBadgeNumber = 0;
    state_ = State::Active;
}

// ---- Test helpers ----

namespace {

Window* WindowOf(View* v) {
    return v ? v->window() : nullptr;
}

}  // namespace

bool TapAt(View* view, Point pv) {
    Window* w = WindowOf(view);
    if (!w) return false;
    Point p = view->convertPointToView(pv, nullptr);
    View* hit = w->hitTest(p);
    // A view covering the point makes this false before any touch is sent. A hit on a descendant
    // counts.
    if (!hit || !(hit == view || hit->isDescendantOfView(view))) return false;
    w->sendTouch(p, TouchPhase::Began);
    w->sendTouch(p, TouchPhase::Ended);
    return true;
}

bool Tap(View* view) {
    if (!view) return false;
    Rect b = view->bounds();
    return TapAt(view, b.Center());
}

bool Drag(View* view, Point from, Point to) {
    Window* w = WindowOf(view);
    if (!w) return false;
    // Both ends are converted before the first touch, because the moves may scroll the view and
    // shift its coordinates.
    Point a = view->convertPointToView(from, nullptr), b = view->convertPointToView(to, nullptr);
    if (!w->hitTest(a)) return false;
    w->sendTouch(a, TouchPhase::Began);
    const int steps = 5;
    // Five even moves: from 0 to 100 they land on 20, 40, 60, 80 and 100, so Ended adds no further
    // distance.
    for (int i = 1; i <= steps; ++i)
        w->sendTouch({a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps},
                     TouchPhase::Moved);
    w->sendTouch(b, TouchPhase::Ended);
    return true;
}

}  // namespace ui
