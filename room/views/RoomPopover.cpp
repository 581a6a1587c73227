#include "room/views/RoomPopover.h"

#include <algorithm>
#include <set>

#include "platform/ui/Window.h"

namespace room {

namespace {

// Shown popovers own themselves until dismissed.
std::set<std::shared_ptr<RoomPopover>>& Shown() {
    static std::set<std::shared_ptr<RoomPopover>> shown;
    return shown;
}

class Backdrop : public ui::View {
  public:
    std::function<void()> onTouch;
    void touchesBegan(const ui::TouchSet&) override {
        if (auto f = onTouch) f();
    }
};

// The frame draws the arrow under the panel, pointing at the anchor.
class PopoverFrame : public ui::View {
  public:
    double arrowX = 0;
    ui::Color tint;
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect&) override {
        const double h = bounds().size.height - RoomPopover::kArrowHeight;
        ctx.SetFillColor(tint);
        ctx.BeginPath();
        ctx.AddRoundedRect(ui::Rect(0, 0, bounds().size.width, h), 8);
        ctx.FillPath();
        ctx.BeginPath();
        ctx.MoveTo(ui::Point(arrowX - RoomPopover::kArrowHeight, h));
        ctx.LineTo(ui::Point(arrowX, h + RoomPopover::kArrowHeight));
        ctx.LineTo(ui::Point(arrowX + RoomPopover::kArrowHeight, h));
        ctx.ClosePath();
        ctx.FillPath();
    }
};

}  // namespace

RoomPopover::RoomPopover(std::shared_ptr<ui::ViewController> content)
    : content_(std::move(content)) {}

RoomPopover::~RoomPopover() {
    if (backdrop_) backdrop_->removeFromSuperview();
}

void RoomPopover::presentFromView(ui::View* anchor, bool) {
    if (!anchor || visible_) return;
    ui::View* host = anchor;
    while (host->superview()) host = host->superview();
    auto backdrop = std::make_shared<Backdrop>();
    backdrop->setFrame(host->bounds());
    std::weak_ptr<RoomPopover> weak = weak_from_this();
    backdrop->onTouch = [weak] {
        if (auto self = weak.lock()) self->touchedOutside();
    };
    auto frame = std::make_shared<PopoverFrame>();
    frame->tint = darkTint ? ui::Color::RGBA(0.12, 0.12, 0.14, 0.95) : ui::Color::White();
    const double w = popoverContentSize.width + 2 * kBorder;
    const double h = popoverContentSize.height + 2 * kBorder + kArrowHeight;
    const ui::Rect a = anchor->convertRectToView(anchor->bounds(), host);
    const double midX = a.origin.x + a.size.width / 2;
    double x = std::clamp(midX - w / 2, 0.0, std::max(0.0, host->bounds().size.width - w));
    double y = std::max(0.0, a.origin.y - h);
    frame->setFrame(ui::Rect(x, y, w, h));
    frame->arrowX = midX - x;
    ui::View* content = content_->view();
    content->setFrame(
        ui::Rect(kBorder, kBorder, popoverContentSize.width, popoverContentSize.height));
    frame->addSubview(content_->viewPtr());
    backdrop->addSubview(frame);
    host->addSubview(backdrop);
    backdrop_ = backdrop;
    frame_ = frame;
    visible_ = true;
    Shown().insert(shared_from_this());
}

void RoomPopover::dismissPopoverAnimated(bool) {
    if (!visible_) return;
    visible_ = false;
    if (backdrop_) backdrop_->removeFromSuperview();
    auto keep = shared_from_this();
    Shown().erase(keep);
}

void RoomPopover::touchedOutside() {
    auto keep = shared_from_this();
    dismissPopoverAnimated(true);
    if (delegate) delegate->popoverControllerDidDismissPopover(this);
}

}  // namespace room
