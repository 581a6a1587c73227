#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Never destroyed: at exit the views they hold would look up the toolkit's
// animation records while those are torn down.
// The alerts shown and not dismissed.
std::vector<std::shared_ptr<AlertView>>& Alerts() {
    static auto& v = *new std::vector<std::shared_ptr<AlertView>>;
    return v;
}
// The alerts on screen, also those fading out: each is kept until it has gone.
std::vector<std::shared_ptr<AlertView>>& AlertsOnScreen() {
    static auto& v = *new std::vector<std::shared_ptr<AlertView>>;
    return v;
}
std::vector<std::shared_ptr<ActionSheet>>& Sheets() {
    static auto& v = *new std::vector<std::shared_ptr<ActionSheet>>;
    return v;
}
std::vector<std::shared_ptr<ActionSheet>>& SheetsOnScreen() {
    static auto& v = *new std::vector<std::shared_ptr<ActionSheet>>;
    return v;
}

template <typename T>
void Forget(std::vector<std::shared_ptr<T>>& list, const T* item) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [item](auto& p) { return p.get() == item; }),
        list.end());
}

constexpr double kAlertWidth = 284;

// The alert shown last, and not dismissed, of those `cover` holds.
AlertView* FrontAlert(const View* cover) {
    auto& list = Alerts();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->coverView() == cover) return it->get();
    return nullptr;
}

// Over the window while an alert is on screen, one for all the window's
// alerts, so the dimming never doubles: the dimming at the bottom, the alerts
// above it. Every touch stops here, and only the alert shown last takes one,
// once it can be answered (a touch while it pops in before it is seen, or
// while it fades out, reaches nothing; an alert held back takes none).
class AlertCover : public View {
  public:
    using View::View;
    View* hitTest(Point p) override {
        if (isHidden() || !pointInside(p)) return nullptr;
        AlertView* a = FrontAlert(this);
        View* hit =
            a && a->superview() == this ? a->hitTest(a->convertPointFromView(p, this)) : nullptr;
        return hit ? hit : this;
    }
    void touchesBegan(const TouchSet&) override {}
    void touchesMoved(const TouchSet&) override {}
    void touchesEnded(const TouchSet&) override {}
    void touchesCancelled(const TouchSet&) override {}

    std::shared_ptr<View> dimming;
};

std::shared_ptr<AlertCover> CoverOf(Window* w) {
    for (auto& v : w->subviews())
        if (auto c = std::dynamic_pointer_cast<AlertCover>(v)) return c;
    const unsigned fill = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    auto cover = std::make_shared<AlertCover>(w->bounds());
    cover->setAutoresizingMask(fill);
    cover->debugName = "alert-cover";
    cover->setStackingLevel(kAlertStackingLevel);
    cover->dimming = std::make_shared<View>(cover->bounds());
    cover->dimming->setBackgroundColor(Color::RGBA(0, 0, 0, 0.3));
    cover->dimming->setAutoresizingMask(fill);
    cover->dimming->setUserInteractionEnabled(false);
    cover->dimming->setAlpha(0);
    cover->dimming->debugName = "alert-dimming";
    cover->addSubview(cover->dimming);
    w->addSubview(cover);
    return cover;
}

// Sets values at once, ending a motion that still moves `v` (a zero-length
// animation ends it where it is going).
void SetNow(View* v, const std::function<void()>& set) {
    if (v->isAnimating())
        View::animate(0, set);
    else
        set();
}

// Over the window under a sheet shown in a view: a touch outside the sheet
// cancels it and goes no further. While the sheet is still unseen or fades
// in, a touch goes nowhere, as none does while the tablet presents one (the
// sheet moving takes none, a touch on it must not cancel it, and a second
// tap on what opened it must not open another); from the sheet's dismissal
// on the backdrop takes none (as a leaving popover's).
class SheetBackdrop : public View {
  public:
    explicit SheetBackdrop(std::weak_ptr<View> sheet) : sheet_(std::move(sheet)) {}
    View* hitTest(Point p) override {
        auto s = std::static_pointer_cast<ActionSheet>(sheet_.lock());
        return s && s->isVisible() ? View::hitTest(p) : nullptr;
    }
    void touchesBegan(const TouchSet&) override {
        auto s = std::static_pointer_cast<ActionSheet>(sheet_.lock());
        if (s && s->answerable() && !s->isHeldByMotion()) s->touchOutside();
    }
    void touchesMoved(const TouchSet&) override {}
    void touchesEnded(const TouchSet&) override {}
    void touchesCancelled(const TouchSet&) override {}

  private:
    std::weak_ptr<View> sheet_;
};

// The turn's end starts the motion asked for; its hold counts it as a running
// transition until it ends (or the loop drops the work that holds it).
using MotionHold = std::shared_ptr<std::shared_ptr<void>>;

MotionHold AskMotion(OverlayMotion& m, OverlayMotion::Phase waiting) {
    if (auto h = m.hold.lock()) h->reset();
    if (m.timer) plat::RunLoop::Main().CancelTimer(m.timer);
    m.timer = 0;
    auto hold = std::make_shared<std::shared_ptr<void>>(HoldTransition());
    m.hold = hold;
    m.phase = waiting;
    ++m.serial;
    return hold;
}

// A later step of `owner`'s motion: it runs only if the owner still lives and
// no newer request has moved its motion on since, and holds `hold` until then.
template <typename T>
auto MotionStep(T* owner, OverlayMotion T::*motion, void (T::*step)(), MotionHold hold) {
    return [weak = owner->weak_from_this(), serial = (owner->*motion).serial, motion, step, hold] {
        auto p = std::static_pointer_cast<T>(weak.lock());
        if (p && ((*p).*motion).serial == serial) ((*p).*step)();
    };
}

// Ends the motion's count and its timer, in `phase`.
void SettleMotion(OverlayMotion& m, OverlayMotion::Phase phase) {
    if (auto h = m.hold.lock()) h->reset();
    m.hold.reset();
    if (m.timer) plat::RunLoop::Main().CancelTimer(m.timer);
    m.timer = 0;
    m.phase = phase;
    ++m.serial;
}

}  // namespace

AlertViewDelegate::~AlertViewDelegate() {
    for (auto& a : AlertsOnScreen())
        if (a->delegate == this) a->delegate = nullptr;
}

ActionSheetDelegate::~ActionSheetDelegate() {
    for (auto& s : SheetsOnScreen())
        if (s->delegate == this) s->delegate = nullptr;
}

AlertView::AlertView(std::string t, std::string m, AlertViewDelegate* d,
                     std::optional<std::string> cancel, std::vector<std::string> others)
    : title(std::move(t)), message(std::move(m)), delegate(d) {
    if (cancel) {
        cancelButtonIndex = 0;
        buttons_.push_back(*cancel);
    }
    for (auto& o : others) buttons_.push_back(o);
    setBackgroundColor(Color::RGBA(0.05, 0.1, 0.3, 0.92));
    layer().cornerRadius = 8;
    layer().borderWidth = 2;
    layer().borderColor = Color::White(0.9);
    rebuildButtons();
}

void AlertView::setAlertViewStyle(Style s) {
    style_ = s;
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    int n = s == Style::Default ? 0 : s == Style::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < n; ++i) {
        auto f = std::make_shared<TextField>();
        f->borderStyle = TextBorderStyle::Line;
        f->secureTextEntry =
            s == Style::SecureTextInput || (s == Style::LoginAndPasswordInput && i == 1);
        fields_.push_back(f);
        addSubview(f);
    }
    setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(int i) const {
    return i >= 0 && i < int(fields_.size()) ? fields_[i].get() : nullptr;
}

int AlertView::addButtonWithTitle(const std::string& t) {
    buttons_.push_back(t);
    rebuildButtons();
    return int(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[i] : std::string();
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancelButtonIndex) return i;
    return -1;
}

void AlertView::rebuildButtons() {
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    for (int i = 0; i < int(buttons_.size()); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom);
        b->setTitle(buttons_[i]);
        b->setBackgroundColor(Color::White(1, 0.2));
        b->layer().cornerRadius = 5;
        b->setTag(i);
        b->addTarget(
            this, [this, i](Control*) { pressButtonAtIndex(i); }, ControlEventTouchUpInside);
        buttonViews_.push_back(b);
        addSubview(b);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    double y = 16;
    Font tf = Font::BoldSystem(18), mf = Font::System(16);
    if (!title.empty())
        y += gfx::MeasureText(title, tf, kAlertWidth - 24, LineBreakMode::WordWrap).height + 8;
    if (!message.empty())
        y += gfx::MeasureText(message, mf, kAlertWidth - 24, LineBreakMode::WordWrap).height + 8;
    for (auto& f : fields_) {
        f->setFrame(Rect(12, y, kAlertWidth - 24, 30));
        y += 36;
    }
    const size_t n = buttonViews_.size();
    if (n == 2) {
        double w = (kAlertWidth - 36) / 2;
        buttonViews_[0]->setFrame(Rect(12, y, w, 44));
        buttonViews_[1]->setFrame(Rect(24 + w, y, w, 44));
        y += 52;
    } else {
        for (auto& b : buttonViews_) {
            b->setFrame(Rect(12, y, kAlertWidth - 24, 44));
            y += 52;
        }
    }
    Rect f = frame();
    if (std::abs(f.Height() - (y + 8)) > 0.5 || f.Width() != kAlertWidth) {
        Point c = center();
        setFrame(Rect(c.x - kAlertWidth / 2, c.y - (y + 8) / 2, kAlertWidth, y + 8));
    }
}

void AlertView::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    gfx::TextStyle style;
    style.color = Color::White();
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 0;
    double y = 16;
    if (!title.empty()) {
        style.font = Font::BoldSystem(18);
        Size s = gfx::MeasureText(title, style.font, kAlertWidth - 24, LineBreakMode::WordWrap);
        ctx.DrawText(title, Rect(12, y, kAlertWidth - 24, s.height), style);
        y += s.height + 8;
    }
    if (!message.empty()) {
        style.font = Font::System(16);
        Size s = gfx::MeasureText(message, style.font, kAlertWidth - 24, LineBreakMode::WordWrap);
        ctx.DrawText(message, Rect(12, y, kAlertWidth - 24, s.height), style);
    }
}

View* AlertView::dimmingView() const {
    auto* c = dynamic_cast<AlertCover*>(coverView());
    return c ? c->dimming.get() : nullptr;
}

void AlertView::show() {
    if (visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    // Shown again while it is being dismissed: that showing ends first.
    if (isOnScreen()) finishDismissal();
    if (visible_ || isOnScreen()) return;  // shown again by its delegate
    visible_ = true;
    held_ = false;
    owed_ = Owed::WillAndDidPresent;
    willDismissSent_ = false;
    restTransform_ = transform();
    restAlpha_ = alpha();
    Alerts().push_back(self);
    AlertsOnScreen().push_back(self);
    motion_.phase = OverlayMotion::Phase::On;
    Window* w = Window::keyWindow();
    if (w) {
        auto cover = CoverOf(w);
        cover->addSubview(self);
        cover_ = cover;
        setCenter(w->bounds().Center());
    }
    layoutSubviews();
    if (Window* win = window()) setCenter(win->bounds().Center());
    if (!w || !View::areAnimationsEnabled()) return presentNow();
    // In the window at once (the caller sizes it in this turn) but unseen,
    // and answering no touch, until the pop starts; an alert it will take
    // the place of shows until then, answering none either.
    setAlpha(0);
    MotionHold hold = AskMotion(motion_, OverlayMotion::Phase::WaitingIn);
    StartAfterThisTurn(MotionStep(this, &AlertView::motion_, &AlertView::startAppearing, hold));
}

// Out of sight go the other alerts of its window, and it stands above them.
void AlertView::takePlace() {
    auto c = cover();
    if (!c) return;
    for (auto& a : std::vector<std::shared_ptr<AlertView>>(Alerts()))
        if (a.get() != this && a->coverView() == c.get()) a->holdBack();
    c->bringSubviewToFront(this);
}

// Shown at once, in its place, the dimming full, its delegate told what it
// has not heard yet of its presentation.
void AlertView::presentNow() {
    takePlace();
    if (View* dim = dimmingView()) SetNow(dim, [dim] { dim->setAlpha(1); });
    const Owed owed = std::exchange(owed_, Owed::Nothing);
    if (delegate && owed == Owed::WillAndDidPresent) delegate->willPresentAlertView(this);
    if (delegate && visible_ && owed != Owed::Nothing) delegate->didPresentAlertView(this);
}

void AlertView::startAppearing() {
    auto keep = shared_from_this();
    // A newer alert was asked in the same turn: this one waits beneath it, unseen.
    if (auto c = cover(); c && FrontAlert(c.get()) != this) return holdBack();
    motion_.phase = OverlayMotion::Phase::MovingIn;
    const std::uint64_t serial = motion_.serial;
    takePlace();
    if (owed_ == Owed::WillAndDidPresent) {
        owed_ = Owed::DidPresent;
        if (delegate) delegate->willPresentAlertView(this);
    }
    if (motion_.serial != serial) return;  // dismissed by its delegate
    View* dim = dimmingView();
    if (!dim) return finishAppearing();
    setTransform(restTransform_.Concat(AffineTransform::MakeScale(kPopScale, kPopScale)));
    // The dimming comes with it where none shows yet, or comes back from
    // where an alert fading out has taken it.
    View::animate(
        kPopSeconds,
        [&] {
            setAlpha(restAlpha_);
            setTransform(restTransform_);
            dim->setAlpha(1);
        },
        {}, 0, AnimationOptionCurveEaseInOut);
    motion_.timer = plat::DispatchAfter(
        kPopSeconds,
        MotionStep(this, &AlertView::motion_, &AlertView::finishAppearing, motion_.hold.lock()));
}

void AlertView::finishAppearing() {
    auto keep = shared_from_this();
    SettleMotion(motion_, OverlayMotion::Phase::On);
    SetNow(this, [&] {
        setAlpha(restAlpha_);
        setTransform(restTransform_);
    });
    if (View* dim = dimmingView()) SetNow(dim, [dim] { dim->setAlpha(1); });
    if (std::exchange(owed_, Owed::Nothing) != Owed::Nothing && delegate)
        delegate->didPresentAlertView(this);
}

// Out of sight beneath a newer alert, still shown: its delegate hears
// nothing of it. A pop it was in ends unseen; what it has not heard of its
// presentation it hears when it comes back.
void AlertView::holdBack() {
    if (held_ || !visible_) return;
    held_ = true;
    if (motion_.coming()) SettleMotion(motion_, OverlayMotion::Phase::On);
    SetNow(this, [&] {
        setAlpha(restAlpha_);
        setTransform(restTransform_);
    });
    setHidden(true);
    endEditing(true);
}

// The newer alerts above it have gone: it pops in again.
void AlertView::comeBack() {
    held_ = false;
    setHidden(false);
    if (!View::areAnimationsEnabled()) return presentNow();
    setAlpha(0);
    MotionHold hold = AskMotion(motion_, OverlayMotion::Phase::WaitingIn);
    StartAfterThisTurn(MotionStep(this, &AlertView::motion_, &AlertView::startAppearing, hold));
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    animated = animated && View::areAnimationsEnabled() && cover() && cover()->window();
    if (!visible_) {
        // Asked at once while it fades out: it goes now.
        if (motion_.leaving() && !animated) finishDismissal();
        return;
    }
    const bool heldBack = std::exchange(held_, false);
    visible_ = false;
    dismissIndex_ = index;
    willDismissSent_ = false;
    Forget(Alerts(), this);
    endEditing(true);
    if (heldBack || motion_.phase == OverlayMotion::Phase::WaitingIn) {
        // Never seen, or out of sight beneath a newer alert: it goes at
        // once, its delegate told first what it has not heard of its
        // presentation.
        SettleMotion(motion_, OverlayMotion::Phase::On);
        const Owed owed = std::exchange(owed_, Owed::Nothing);
        if (delegate && owed == Owed::WillAndDidPresent) delegate->willPresentAlertView(this);
        if (delegate && owed != Owed::Nothing && !visible_ &&
            motion_.phase == OverlayMotion::Phase::On)
            delegate->didPresentAlertView(this);
        if (visible_ || motion_.leaving() || !isOnScreen()) return;  // its delegate acted
        return finishDismissal();
    }
    if (motion_.phase == OverlayMotion::Phase::MovingIn) {
        // The pop is cut short: it fades out from where it shows.
        SettleMotion(motion_, OverlayMotion::Phase::On);
        if (std::exchange(owed_, Owed::Nothing) != Owed::Nothing && delegate)
            delegate->didPresentAlertView(this);
        if (visible_ || motion_.leaving() || !isOnScreen()) return;
    }
    if (!animated) return finishDismissal();
    MotionHold hold = AskMotion(motion_, OverlayMotion::Phase::WaitingOut);
    StartAfterThisTurn(MotionStep(this, &AlertView::motion_, &AlertView::startDismissing, hold));
}

void AlertView::startDismissing() {
    auto keep = shared_from_this();
    motion_.phase = OverlayMotion::Phase::MovingOut;
    const std::uint64_t serial = motion_.serial;
    willDismissSent_ = true;
    if (delegate) delegate->alertViewWillDismissWithButtonIndex(this, dismissIndex_);
    if (motion_.serial != serial) return;  // shown again or hurried by the delegate
    View* dim = dimmingView();
    if (!dim) return finishDismissal();
    // The dimming goes with the last alert shown; with another still shown
    // it stays for that one.
    const bool last = !FrontAlert(coverView());
    fadeEnds_ = plat::Now() + kFadeOutSeconds;
    View::animate(
        kFadeOutSeconds,
        [&] {
            setAlpha(0);
            if (last) dim->setAlpha(0);
        },
        {}, 0, AnimationOptionCurveEaseInOut);
    motion_.timer = plat::DispatchAfter(
        kFadeOutSeconds,
        MotionStep(this, &AlertView::motion_, &AlertView::finishDismissal, motion_.hold.lock()));
}

void AlertView::finishDismissal() {
    auto keep = std::static_pointer_cast<AlertView>(shared_from_this());
    // Still leaving while its delegate hears will-dismiss (a show then ends
    // this showing first).
    SettleMotion(motion_, OverlayMotion::Phase::MovingOut);
    const std::uint64_t serial = motion_.serial;
    if (!std::exchange(willDismissSent_, true) && delegate)
        delegate->alertViewWillDismissWithButtonIndex(this, dismissIndex_);
    if (motion_.serial != serial) return;  // ended or shown again by its delegate
    motion_.phase = OverlayMotion::Phase::Off;
    auto cover = this->cover();
    removeFromSuperview();
    cover_.reset();
    held_ = false;
    setHidden(false);
    setTransform(restTransform_);
    setAlpha(restAlpha_);
    Forget(AlertsOnScreen(), this);
    if (cover) restack(cover.get());
    if (delegate) delegate->alertViewDidDismissWithButtonIndex(this, dismissIndex_);
}

// After an alert has gone from `cover`: the cover goes with the last one;
// the alert shown last comes back once nothing above it shows; with none
// shown, the dimming goes with the last of those still fading out.
void AlertView::restack(View* cover) {
    std::vector<AlertView*> leaving;
    bool any = false;
    for (auto& v : cover->subviews()) {
        auto* a = dynamic_cast<AlertView*>(v.get());
        if (!a) continue;
        any = true;
        if (!a->visible_) leaving.push_back(a);
    }
    if (!any) return cover->removeFromSuperview();
    if (AlertView* front = FrontAlert(cover)) {
        if (front->held_ && leaving.empty()) front->comeBack();
        return;
    }
    auto* dim = static_cast<AlertCover*>(cover)->dimming.get();
    double ends = plat::Now();
    for (AlertView* a : leaving)
        if (a->motion_.phase == OverlayMotion::Phase::MovingOut)
            ends = std::max(ends, a->fadeEnds_);
    if (ends > plat::Now())
        View::animate(
            ends - plat::Now(), [dim] { dim->setAlpha(0); }, {}, 0, AnimationOptionCurveEaseInOut);
}

void AlertView::pressButtonAtIndex(int index) {
    if ((!visible_ && isOnScreen()) || index < 0 || index >= int(buttons_.size())) return;
    auto self = shared_from_this();
    if (delegate) delegate->alertViewClickedButtonAtIndex(this, index);
    dismissWithClickedButtonIndex(index, true);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    return Alerts();
}
std::shared_ptr<AlertView> AlertView::topAlert() {
    return Alerts().empty() ? nullptr : Alerts().back();
}
bool AlertView::anyOnScreen() {
    return !AlertsOnScreen().empty();
}
bool AlertView::keepsKeys(const Window* window, const Responder* responder) {
    const View* cover = nullptr;
    for (auto& a : AlertsOnScreen())
        if (View* c = a->coverView(); c && c->window() == window) cover = c;
    if (!cover) return false;
    const AlertView* front = FrontAlert(cover);
    const auto* v = dynamic_cast<const View*>(responder);
    return !(front && v && !front->held_ && v->isDescendantOfView(front));
}
void AlertView::dismissAllForTesting() {
    for (auto& a : std::vector<std::shared_ptr<AlertView>>(AlertsOnScreen())) {
        a->delegate = nullptr;
        a->dismissWithClickedButtonIndex(a->cancelButtonIndex, false);
        if (a->isOnScreen()) a->finishDismissal();
    }
    Alerts().clear();
    AlertsOnScreen().clear();
}

// ---- ActionSheet ----

ActionSheet::ActionSheet(std::string t, ActionSheetDelegate* d, std::optional<std::string> cancel,
                         std::optional<std::string> destructive, std::vector<std::string> others)
    : title(std::move(t)), delegate(d) {
    if (destructive) {
        destructiveButtonIndex = int(buttons_.size());
        buttons_.push_back(*destructive);
    }
    for (auto& o : others) buttons_.push_back(o);
    if (cancel) {
        cancelButtonIndex = int(buttons_.size());
        buttons_.push_back(*cancel);
    }
}

int ActionSheet::addButtonWithTitle(const std::string& t) {
    buttons_.push_back(t);
    return int(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[i] : std::string();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancelButtonIndex && i != destructiveButtonIndex) return i;
    return -1;
}

void ActionSheet::showInView(View* view) {
    show(view, std::nullopt, true);
}

void ActionSheet::showFromRect(const Rect& r, View* view, bool animated) {
    show(view, r, animated);
}

void ActionSheet::show(View* view, const std::optional<Rect>& from, bool animated) {
    if (visible_) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    // Shown again while it is being dismissed: that showing ends first.
    if (isOnScreen()) {
        motion_.phase = OverlayMotion::Phase::WaitingOut;
        finishFade();
    }
    if (visible_ || isOnScreen()) return;  // shown again by its delegate
    visible_ = true;
    willDismissSent_ = false;
    Sheets().push_back(self);
    SheetsOnScreen().push_back(self);
    motion_.phase = OverlayMotion::Phase::On;
    if (view) {
        // Shown as a popover: over a backdrop that covers the topmost view.
        View* host = view;
        while (host->superview()) host = host->superview();
        auto backdrop = std::make_shared<SheetBackdrop>(weak_from_this());
        backdrop->setFrame(host->bounds());
        place_ = placeIn(host, view, from);
        Rect inHost = place_.frame;
        inHost.origin.x -= host->bounds().origin.x;
        inHost.origin.y -= host->bounds().origin.y;
        setFrame(inHost);
        setNeedsDisplay();
        backdrop->addSubview(self);
        host->addSubview(backdrop);
        backdrop_ = backdrop;
        shownFrom_ = view->weak_from_this();
    }
    if (!view || !animated || !View::areAnimationsEnabled()) return;
    // Unseen, and untouchable, until its fade begins.
    restAlpha_ = alpha();
    setAlpha(0);
    MotionHold hold = AskMotion(motion_, OverlayMotion::Phase::WaitingIn);
    StartAfterThisTurn(MotionStep(this, &ActionSheet::motion_, &ActionSheet::startFade, hold));
}

PopoverPanelPlace ActionSheet::placeIn(View* host, View* view,
                                       const std::optional<Rect>& from) const {
    int rows = 0;
    for (int i = 0; i < int(buttons_.size()); ++i) rows += rowOf(i) >= 0;
    const Size body{kWidth, 20 + 50.0 * rows + (title.empty() ? 0 : 30)};
    // Inside the window and clear of its status bar, as a popover.
    const Rect hb = host->bounds();
    const double top =
        dynamic_cast<Window*>(host) && !Application::sharedApplication().statusBarHidden
            ? Screen::kStatusBarHeight + 4
            : 0;
    const Rect area(hb.X(), hb.Y() + top, hb.Width(), std::max(0.0, hb.Height() - top));
    if (!from) {
        const Rect v = view->convertRectToView(view->bounds(), host);
        PopoverPanelPlace place;
        place.frame = Rect(
            std::max(area.MinX(), std::min(v.MidX() - body.width / 2, area.MaxX() - body.width)),
            std::max(area.MinY(), std::min(v.MidY() - body.height / 2, area.MaxY() - body.height)),
            body.width, body.height);
        return place;
    }
    // The first side that fits, else the one it overflows least.
    const Rect anchor = view->convertRectToView(*from, host);
    PopoverArrowDirection side = PopoverArrowDirectionUp;
    double least = 0;
    bool first = true;
    for (PopoverArrowDirection d : {PopoverArrowDirectionUp, PopoverArrowDirectionDown,
                                    PopoverArrowDirectionRight, PopoverArrowDirectionLeft}) {
        const double over = PopoverPanelOverflow(anchor, body, area, d);
        if (over <= 0) return PlacePopoverPanel(anchor, body, area, d);
        if (first || over < least) side = d, least = over;
        first = false;
    }
    return PlacePopoverPanel(anchor, body, area, side);
}

PopoverPanelPlace ActionSheet::panel() const {
    PopoverPanelPlace p = place_;
    p.frame = Rect(Point{0, 0}, bounds().size);
    return p;
}

Point ActionSheet::arrowTip() const {
    const PopoverPanelPlace p = panel();
    if (!p.arrow) return Point{};
    const Rect box = p.arrowBox();
    switch (*p.arrow) {
        case PopoverArrowDirectionUp:
            return Point{p.arrowAt, box.MinY()};
        case PopoverArrowDirectionDown:
            return Point{p.arrowAt, box.MaxY()};
        case PopoverArrowDirectionLeft:
            return Point{box.MinX(), p.arrowAt};
        default:
            return Point{box.MaxX(), p.arrowAt};
    }
}

int ActionSheet::rowOf(int i) const {
    if (i < 0 || i >= int(buttons_.size()) || i == cancelButtonIndex) return -1;
    return cancelButtonIndex >= 0 && cancelButtonIndex < i ? i - 1 : i;
}

void ActionSheet::startFade() {
    auto keep = shared_from_this();
    const bool in = motion_.coming();
    motion_.phase = in ? OverlayMotion::Phase::MovingIn : OverlayMotion::Phase::MovingOut;
    const std::uint64_t serial = motion_.serial;
    if (!in) {
        willDismissSent_ = true;
        if (delegate) delegate->actionSheetWillDismissWithButtonIndex(this, dismissIndex_);
        if (motion_.serial != serial) return;  // shown again or hurried by the delegate
    }
    View::animate(
        kFadeSeconds, [&] { setAlpha(in ? restAlpha_ : 0); }, {}, 0, AnimationOptionCurveEaseInOut);
    motion_.timer = plat::DispatchAfter(
        kFadeSeconds,
        MotionStep(this, &ActionSheet::motion_, &ActionSheet::finishFade, motion_.hold.lock()));
}

void ActionSheet::finishFade() {
    auto keep = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (motion_.coming()) {
        SettleMotion(motion_, OverlayMotion::Phase::On);
        // A zero-length animation ends a fade still on its way.
        if (isAnimating())
            View::animate(0, [&] { setAlpha(restAlpha_); });
        else
            setAlpha(restAlpha_);
        return;
    }
    SettleMotion(motion_, OverlayMotion::Phase::MovingOut);
    const std::uint64_t serial = motion_.serial;
    if (!std::exchange(willDismissSent_, true) && delegate)
        delegate->actionSheetWillDismissWithButtonIndex(this, dismissIndex_);
    if (motion_.serial != serial) return;  // ended or shown again by its delegate
    motion_.phase = OverlayMotion::Phase::Off;
    ViewPtr backdrop = backdrop_.lock();
    backdrop_.reset();
    shownFrom_.reset();
    removeFromSuperview();
    if (backdrop) backdrop->removeFromSuperview();
    setAlpha(restAlpha_);
    Forget(SheetsOnScreen(), this);
    if (delegate) delegate->actionSheetDidDismissWithButtonIndex(this, dismissIndex_);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    animated = animated && View::areAnimationsEnabled() && superview();
    if (!visible_) {
        // Asked at once while it fades out: it goes now.
        if (motion_.leaving() && !animated) finishFade();
        return;
    }
    visible_ = false;
    dismissIndex_ = index;
    willDismissSent_ = false;
    Forget(Sheets(), this);
    setPressed(-1, false);
    if (auto b = backdrop_.lock()) b->setUserInteractionEnabled(false);
    // Never seen, it goes at once; still fading in, it fades out from where
    // it shows.
    if (motion_.phase == OverlayMotion::Phase::WaitingIn) animated = false;
    if (!animated) {
        motion_.phase = OverlayMotion::Phase::WaitingOut;
        return finishFade();
    }
    MotionHold hold = AskMotion(motion_, OverlayMotion::Phase::WaitingOut);
    StartAfterThisTurn(MotionStep(this, &ActionSheet::motion_, &ActionSheet::startFade, hold));
}

void ActionSheet::pressButtonAtIndex(int index) {
    if ((!visible_ && isOnScreen()) || index < 0 || index >= int(buttons_.size())) return;
    auto self = shared_from_this();
    if (delegate) delegate->actionSheetClickedButtonAtIndex(this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::touchOutside() {
    if (!visible_) return;
    auto self = shared_from_this();
    // As the tablet does with a sheet in a popover: a touch outside is a tap
    // on the cancel button, which the sheet does not show.
    if (delegate) delegate->actionSheetClickedButtonAtIndex(this, cancelButtonIndex);
    // The delegate may have answered it already.
    if (visible_) dismissWithClickedButtonIndex(cancelButtonIndex, true);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
    return Sheets();
}

std::shared_ptr<ActionSheet> ActionSheet::withBackdrop(const View* v) {
    if (!v) return nullptr;
    for (auto& s : Sheets())
        if (s->backdrop_.lock().get() == v) return s;
    return nullptr;
}

void ActionSheet::dismissSheetsShownFrom(const View* root, bool animated) {
    if (!root) return;
    std::vector<std::shared_ptr<ActionSheet>> inside;
    for (auto& s : SheetsOnScreen()) {
        ViewPtr from = s->shownFrom_.lock();
        if (from && (from.get() == root || from->isDescendantOfView(root))) inside.push_back(s);
    }
    for (auto& s : inside) s->dismissWithClickedButtonIndex(s->cancelButtonIndex, animated);
}
void ActionSheet::dismissAllForTesting() {
    for (auto& s : std::vector<std::shared_ptr<ActionSheet>>(SheetsOnScreen())) {
        s->delegate = nullptr;
        s->dismissWithClickedButtonIndex(s->cancelButtonIndex, false);
        if (s->isOnScreen()) {
            s->motion_.phase = OverlayMotion::Phase::WaitingOut;
            s->finishFade();
        }
    }
    Sheets().clear();
    SheetsOnScreen().clear();
}

View* ActionSheet::hitTest(Point p) {
    // A sheet being dismissed takes no touch.
    return visible_ ? View::hitTest(p) : nullptr;
}

bool ActionSheet::pointInside(Point p) const {
    const PopoverPanelPlace place = panel();
    return place.body().Contains(p) || place.arrowBox().Contains(p);
}

Rect ActionSheet::buttonRect(int i) const {
    const int row = rowOf(i);
    if (row < 0) return Rect();
    const Rect body = panel().body();
    return Rect(body.X() + 10, body.Y() + 10 + (title.empty() ? 0 : 30) + 50.0 * row, kWidth - 20,
                44);
}

int ActionSheet::buttonIndexAt(Point p) const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (buttonRect(i).Contains(p)) return i;
    return -1;
}

void ActionSheet::setPressed(int index, bool inside) {
    if (index == pressed_ && inside == pressedInside_) return;
    pressed_ = index;
    pressedInside_ = index >= 0 && inside;
    setNeedsDisplay();
}

// A button is answered as a button is tapped: down and up on the same one,
// highlighted while the finger is over it.
void ActionSheet::touchesBegan(const TouchSet& t) {
    if (t.empty() || !answerable()) return;
    const int i = buttonIndexAt(t[0]->locationInView(this));
    setPressed(i, true);
}

void ActionSheet::touchesMoved(const TouchSet& t) {
    if (t.empty() || pressed_ < 0) return;
    setPressed(pressed_, buttonIndexAt(t[0]->locationInView(this)) == pressed_);
}

void ActionSheet::touchesEnded(const TouchSet& t) {
    if (t.empty() || pressed_ < 0) return;
    const int i = pressed_;
    const bool inside = buttonIndexAt(t[0]->locationInView(this)) == i;
    setPressed(-1, false);
    if (inside && answerable()) pressButtonAtIndex(i);
}

void ActionSheet::touchesCancelled(const TouchSet&) {
    setPressed(-1, false);
}

void ActionSheet::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    gfx::TextStyle style;
    style.color = Color::White();
    style.alignment = TextAlignment::Center;
    style.font = Font::BoldSystem(17);
    const PopoverPanelPlace place = panel();
    DrawPopoverPanel(ctx, place, kPopoverDarkTint);
    const Rect body = place.body();
    if (!title.empty())
        ctx.DrawText(title, Rect(body.X() + 10, body.Y() + 10, kWidth - 20, 24), style);
    for (int i = 0; i < int(buttons_.size()); ++i) {
        if (rowOf(i) < 0) continue;
        const bool lit = i == highlightedButtonIndex();
        ctx.SetFillColor(i == destructiveButtonIndex ? Color::RGBA(lit ? 1 : 0.8, 0.1, 0.1)
                                                     : Color::White(lit ? 0.7 : 0.4));
        const Rect r = buttonRect(i);
        ctx.BeginPath();
        ctx.AddRoundedRect(r, 6);
        ctx.FillPath();
        ctx.DrawText(buttons_[i], Rect(r.origin.x, r.origin.y + 10, r.size.width, 24), style);
    }
}

}  // namespace ui
