#include "platform/ui/PopoverController.h"

#include <algorithm>
#include <vector>

#include "platform/ui/PopoverPanel.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// In the order they were shown.
std::vector<std::shared_ptr<PopoverController>>& Shown() {
    static std::vector<std::shared_ptr<PopoverController>> shown;
    return shown;
}

// Clear, under the panel, over the whole view tree it is shown in. From the
// moment the popover is shown it catches every touch (fading, it would take
// none): while the popover is unseen or fades in a touch goes nowhere, its
// panel's included, so a second tap on what opened it does not open
// another; once it shows, a touch outside the panel closes it. A leaving
// one takes none.
class Backdrop : public View {
  public:
    std::weak_ptr<PopoverController> popover;
    View* hitTest(Point p) override {
        auto shown = popover.lock();
        if (shown && shown->isPopoverVisible() && !shown->answerable())
            return isHidden() || !pointInside(p) ? nullptr : this;
        return View::hitTest(p);
    }
    void touchesBegan(const TouchSet&) override {
        if (auto shown = popover.lock()) shown->touchOutside();
    }
};

// The panel with its arrow on the side of the anchor.
class PanelFrame : public View {
  public:
    PopoverPanelPlace place;
    Color tint;
    void drawRect(gfx::BitmapContext& ctx, const Rect&) override {
        DrawPopoverPanel(ctx, place, tint);
    }
};

}  // namespace

PopoverController::PopoverController(std::shared_ptr<ViewController> content)
    : content_(std::move(content)) {}

PopoverController::~PopoverController() {
    if (fade_) plat::RunLoop::Main().CancelTimer(fade_->timer);
    if (backdrop_) backdrop_->removeFromSuperview();
    if (content_) content_->inPopover_ = false;
}

void PopoverController::presentPopoverFromRect(const Rect& rect, View* view,
                                               unsigned arrowDirections, bool animated) {
    if (!view || visible_ || !content_) return;
    // Shown again while it fades out: the old showing leaves at once.
    if (fade_) finishFade();
    View* host = view;
    while (host->superview()) host = host->superview();
    auto backdrop = std::make_shared<Backdrop>();
    backdrop->setFrame(host->bounds());
    backdrop->popover = weak_from_this();
    auto frame = std::make_shared<PanelFrame>();
    const Size hostSize = host->bounds().size;
    const double w = popoverContentSize.width + 2 * kBorder;
    double body = popoverContentSize.height + 2 * kBorder;
    const Rect a = view->convertRectToView(rect, host);
    // The panel stays clear of the status bar, shortened when it must be.
    const double top =
        dynamic_cast<Window*>(host) && !Application::sharedApplication().statusBarHidden
            ? Screen::kStatusBarHeight + 4
            : 0;
    const Rect area(0, top, hostSize.width, std::max(0.0, hostSize.height - top));
    const bool up = (arrowDirections & PopoverArrowDirectionUp) &&
                    (PopoverPanelOverflow(a, Size{w, body}, area, PopoverArrowDirectionUp) <= 0 ||
                     arrowDirections == PopoverArrowDirectionUp ||
                     !(arrowDirections & PopoverArrowDirectionDown));
    arrow_ = up ? PopoverArrowDirectionUp : PopoverArrowDirectionDown;
    const double minimum = 2 * kBorder + 40;
    if (!up && a.origin.y - kArrowHeight - body < top)
        body = std::max(minimum, a.origin.y - kArrowHeight - top);
    frame->place = PlacePopoverPanel(a, Size{w, body}, area, arrow_);
    frame->setFrame(frame->place.frame);
    frame->tint = darkTint ? kPopoverDarkTint : Color::White();
    content_->view()->setFrame(frame->place.body().Inset(kBorder, kBorder));
    frame->addSubview(content_->viewPtr());
    backdrop->addSubview(frame);
    // The popover sends its screen's calls itself, as it fades in and out.
    content_->inPopover_ = true;
    host->addSubview(backdrop);
    backdrop_ = backdrop;
    frame_ = frame;
    shownFrom_ = view->weak_from_this();
    visible_ = true;
    if (std::find(Shown().begin(), Shown().end(), shared_from_this()) == Shown().end())
        Shown().push_back(shared_from_this());
    if (animated && View::areAnimationsEnabled()) {
        // Unseen until its fade begins.
        backdrop->setAlpha(0);
        return askFade(true);
    }
    content_->beginAppearanceTransition(true, false);
    content_->endAppearanceTransition();
}

void PopoverController::dismissPopoverAnimated(bool animated) {
    auto keep = shared_from_this();
    if (!visible_) {
        // Asked at once while it fades out: it leaves now.
        if (fade_ && !fade_->in && !animated) finishFade();
        return;
    }
    visible_ = false;
    if (fade_) finishFade();  // a fade-in under way lands first
    if (backdrop_) backdrop_->setUserInteractionEnabled(false);
    if (animated && View::areAnimationsEnabled()) return askFade(false);
    content_->beginAppearanceTransition(false, false);
    removeNow();
}

void PopoverController::dismissPopoversShownFrom(const View* root, bool animated) {
    if (!root) return;
    std::vector<std::shared_ptr<PopoverController>> inside;
    for (auto& p : Shown()) {
        std::shared_ptr<View> from = p->shownFrom_.lock();
        if (from && (from.get() == root || from->isDescendantOfView(root))) inside.push_back(p);
    }
    for (auto& p : inside) p->dismissPopoverAnimated(animated);
}

std::shared_ptr<PopoverController> PopoverController::withBackdrop(const View* v) {
    for (auto& p : Shown())
        if (p->visible_ && p->backdrop_.get() == v) return p;
    return nullptr;
}

void PopoverController::touchOutside() {
    if (!answerable()) return;
    byUser_ = true;
    dismissPopoverAnimated(true);
}

void PopoverController::askFade(bool in) {
    std::shared_ptr<void> hold = HoldTransition();
    fade_ = Fade{in, false, 0, hold};
    std::weak_ptr<PopoverController> weak = weak_from_this();
    StartAfterThisTurn([weak, hold] {
        auto self = weak.lock();
        if (self && self->fade_ && !self->fade_->started && self->fade_->asked.lock() == hold)
            self->beginFade(hold);
    });
}

void PopoverController::beginFade(const std::shared_ptr<void>& hold) {
    auto keep = shared_from_this();
    fade_->started = true;
    const bool in = fade_->in;
    content_->beginAppearanceTransition(in, true);
    // A change asked for in that call has landed this fade already.
    if (!fade_ || !fade_->started || fade_->in != in || fade_->timer) return;
    if (backdrop_)
        View::animate(
            kFadeSeconds, [&] { backdrop_->setAlpha(in ? 1 : 0); }, {}, 0,
            AnimationOptionCurveEaseInOut);
    std::weak_ptr<PopoverController> weak = weak_from_this();
    fade_->timer = plat::DispatchAfter(kFadeSeconds, [weak, hold] {
        if (auto self = weak.lock(); self && self->fade_ && self->fade_->started)
            self->finishFade();
    });
}

void PopoverController::finishFade() {
    auto keep = shared_from_this();
    Fade fade = *fade_;
    fade_.reset();
    if (fade.timer) plat::RunLoop::Main().CancelTimer(fade.timer);
    if (!fade.started) content_->beginAppearanceTransition(fade.in, false);
    if (!fade.in) return removeNow();
    // A zero-length animation ends a fade still on its way.
    if (backdrop_ && backdrop_->isAnimating())
        View::animate(0, [&] { backdrop_->setAlpha(1); });
    else if (backdrop_)
        backdrop_->setAlpha(1);
    content_->endAppearanceTransition();
}

void PopoverController::removeNow() {
    auto keep = shared_from_this();
    if (backdrop_) backdrop_->removeFromSuperview();
    content_->inPopover_ = false;
    content_->endAppearanceTransition();
    Shown().erase(std::remove(Shown().begin(), Shown().end(), keep), Shown().end());
    if (byUser_) {
        byUser_ = false;
        if (delegate) delegate->popoverControllerDidDismissPopover(this);
    }
}

}  // namespace ui
