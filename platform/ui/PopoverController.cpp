#include "platform/ui/PopoverController.h"

#include <algorithm>
#include <set>

#include "platform/ui/Window.h"

namespace ui {

namespace {

std::set<std::shared_ptr<PopoverController>>& Shown() {
    static std::set<std::shared_ptr<PopoverController>> shown;
    return shown;
}

class Backdrop : public View {
  public:
    std::function<void()> onTouch;
    void touchesBegan(const TouchSet&) override {
        if (auto f = onTouch) f();
    }
};

// The panel with its arrow on the side of the anchor.
class PanelFrame : public View {
  public:
    double arrowX = 0;
    bool arrowUp = true;
    Color tint;
    void drawRect(gfx::BitmapContext& ctx, const Rect&) override {
        const double a = PopoverController::kArrowHeight;
        const double h = bounds().size.height - a;
        const double top = arrowUp ? a : 0;
        const double base = arrowUp ? a : h;
        const double tip = arrowUp ? 0 : h + a;
        ctx.SetFillColor(tint);
        ctx.BeginPath();
        ctx.AddRoundedRect(Rect(0, top, bounds().size.width, h), 8);
        ctx.FillPath();
        ctx.BeginPath();
        ctx.MoveTo(Point{arrowX - a, base});
        ctx.LineTo(Point{arrowX, tip});
        ctx.LineTo(Point{arrowX + a, base});
        ctx.ClosePath();
        ctx.FillPath();
    }
};

}  // namespace

PopoverController::PopoverController(std::shared_ptr<ViewController> content)
    : content_(std::move(content)) {}

PopoverController::~PopoverController() {
    if (backdrop_) backdrop_->removeFromSuperview();
}

void PopoverController::presentPopoverFromRect(const Rect& rect, View* view,
                                               unsigned arrowDirections, bool) {
    if (!view || visible_ || !content_) return;
    View* host = view;
    while (host->superview()) host = host->superview();
    auto backdrop = std::make_shared<Backdrop>();
    backdrop->setFrame(host->bounds());
    std::weak_ptr<PopoverController> weak = weak_from_this();
    backdrop->onTouch = [weak] {
        if (auto self = weak.lock()) self->touchOutside();
    };
    auto frame = std::make_shared<PanelFrame>();
    const Size hostSize = host->bounds().size;
    const double w = popoverContentSize.width + 2 * kBorder;
    double h = popoverContentSize.height + 2 * kBorder + kArrowHeight;
    const Rect a = view->convertRectToView(rect, host);
    // The panel stays clear of the status bar, shortened when it must be.
    const double top = dynamic_cast<Window*>(host) && !Application::sharedApplication().statusBarHidden
                           ? Screen::kStatusBarHeight + 4
                           : 0;
    const double below = a.origin.y + a.size.height;
    const bool up = (arrowDirections & PopoverArrowDirectionUp) &&
                    (below + h <= hostSize.height || arrowDirections == PopoverArrowDirectionUp ||
                     !(arrowDirections & PopoverArrowDirectionDown));
    arrow_ = up ? PopoverArrowDirectionUp : PopoverArrowDirectionDown;
    const double minimum = 2 * kBorder + kArrowHeight + 40;
    if (!up && a.origin.y - h < top) h = std::max(minimum, a.origin.y - top);
    const double midX = a.origin.x + a.size.width / 2;
    const double x = std::clamp(midX - w / 2, 0.0, std::max(0.0, hostSize.width - w));
    const double y =
        up ? std::min(below, std::max(top, hostSize.height - h)) : std::max(top, a.origin.y - h);
    frame->setFrame(Rect(x, y, w, h));
    frame->arrowUp = up;
    frame->arrowX = std::clamp(midX - x, kArrowHeight + 8, w - kArrowHeight - 8);
    frame->tint = darkTint ? Color::RGBA(0.12, 0.12, 0.14, 0.95) : Color::White();
    content_->view()->setFrame(Rect(kBorder, kBorder + (up ? kArrowHeight : 0),
                                    popoverContentSize.width, h - 2 * kBorder - kArrowHeight));
    frame->addSubview(content_->viewPtr());
    backdrop->addSubview(frame);
    host->addSubview(backdrop);
    backdrop_ = backdrop;
    frame_ = frame;
    visible_ = true;
    content_->beginAppearanceTransition(true, false);
    content_->endAppearanceTransition();
    Shown().insert(shared_from_this());
}

void PopoverController::dismissPopoverAnimated(bool) {
    if (!visible_) return;
    visible_ = false;
    auto keep = shared_from_this();
    content_->beginAppearanceTransition(false, false);
    if (backdrop_) backdrop_->removeFromSuperview();
    content_->endAppearanceTransition();
    Shown().erase(keep);
}

void PopoverController::touchOutside() {
    if (!visible_) return;
    auto keep = shared_from_this();
    dismissPopoverAnimated(true);
    if (delegate) delegate->popoverControllerDidDismissPopover(this);
}

}  // namespace ui
