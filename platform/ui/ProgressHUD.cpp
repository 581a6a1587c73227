/*
 * Shows and hides a full-parent overlay whose box is painted in drawRect. A hide, whether direct,
 * timed, by tap or after background work, goes through hide() and ends in done(), which may detach
 * the overlay and calls hudWasHidden. Showing and hiding both advance generation_, so a timer or
 * fade end holding an older number does nothing. boxRect() supplies the geometry for both
 * layoutSubviews and drawRect, so their vertical steps must stay in line with its sums.
 */
#include "platform/ui/ProgressHUD.h"

#include <cmath>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

namespace ui {

ProgressHUD::ProgressHUD(View* parent) {
    setFrame(parent ? parent->bounds() : Screen::mainScreen().bounds());
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setOpaque(false);
    setAlpha(0);
}

ProgressHUD::~ProgressHUD() = default;

void ProgressHUD::show(bool animated) {
    showing_ = true;
    // Outdates earlier timers and fade ends: a timer set at generation 1 finds 2 after a second
    // show() and leaves the overlay up.
    ++generation_;
    // The overlay takes touches while it fades, in and out (the platform's
    // overlay fades with the older form): a loading overlay holds the
    // screen from its first moment, and a toast answers a tap as it appears.
    if (animated)
        View::animate(
            0.3, [this] { setAlpha(1); }, {}, 0, AnimationOptionAllowUserInteraction);
    else
        setAlpha(1);
}

void ProgressHUD::hide(bool animated) {
    // A repeated hide, even during the fade, stops here, so hudWasHidden runs once per showing.
    if (!showing_) return;
    showing_ = false;
    unsigned gen = ++generation_;
    if (!animated) return done();
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        0.3, [this] { setAlpha(0); },
        [weak, gen](bool) {
            auto self = std::static_pointer_cast<ProgressHUD>(weak.lock());
            // A show() during the fade has moved generation_ on, so the overlay is neither
            // detached nor reported hidden.
            if (self && self->generation_ == gen) self->done();
        },
        0, AnimationOptionAllowUserInteraction);
}

void ProgressHUD::done() {
    setAlpha(0);
    // The superview may hold the last reference; this one keeps the object alive through removal
    // and the callback.
    auto keep = weak_from_this().lock();
    if (removeFromSuperViewOnHide) removeFromSuperview();
    if (hudWasHidden) hudWasHidden(this);
}

void ProgressHUD::hideAfterDelay(bool animated, double delay) {
    std::weak_ptr<View> weak = weak_from_this();
    // Taken without advancing it, so call this after show(): a later show() cancels the timer. Of
    // several pending timers, the first to hide outdates the rest.
    unsigned gen = generation_;
    plat::DispatchAfter(delay, [weak, gen, animated] {
        auto self = std::static_pointer_cast<ProgressHUD>(weak.lock());
        if (self && self->generation_ == gen) self->hide(animated);
    });
}

void ProgressHUD::showWhileExecuting(std::function<void()> work, bool animated) {
    show(animated);
    // The work runs even if the overlay is destroyed meanwhile; only the final hide is skipped.
    std::weak_ptr<View> weak = weak_from_this();
    plat::DispatchQueue::Global()->Async([weak, work = std::move(work), animated] {
        if (work) work();
        plat::DispatchAsyncMain([weak, animated] {
            if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock()))
                self->hide(animated);
        });
    });
}

View* ProgressHUD::hitTest(Point p) {
    if (bClipTopLeftButton && rctTopLeft.Contains(p)) return nullptr;
    return View::hitTest(p);
}

void ProgressHUD::touchesBegan(const TouchSet& t) {
    if (bClickOutSideToClose) {
        // A touch that landed on a subview, such as customView, does not close the overlay.
        if (!t.empty() && t[0]->view == this) hide(true);
        return;
    }
    // The overlay swallows touches meant for what lies beneath.
}

Rect ProgressHUD::boxRect() const {
    const Size b = bounds().size;
    double w = 0, h = 0;
    Size indicator{37, 37};
    if (mode == Mode::CustomView && customView) indicator = customView->bounds().size;
    if (mode == Mode::Text) indicator = {0, 0};
    w = indicator.width;
    h = indicator.height;
    // Two margins inside the box and two outside it.
    const double maxW = b.width - 4 * margin;
    if (!labelText.empty()) {
        Size s = gfx::MeasureText(labelText, labelFont);
        w = std::max(w, std::min(s.width, maxW));
        // The gap of 4 is added only below something, so a first label in Text mode gets none.
        h += s.height + (h > 0 ? 4 : 0);
    }
    if (!detailsLabelText.empty()) {
        Size s =
            gfx::MeasureText(detailsLabelText, detailsLabelFont, maxW, LineBreakMode::WordWrap);
        w = std::max(w, s.width);
        h += s.height + (h > 0 ? 4 : 0);
    }
    w += 2 * margin;
    h += 2 * margin;
    // Applied after the margins, so minSize bounds the whole box, not its content.
    w = std::max(w, minSize.width);
    h = std::max(h, minSize.height);
    // In 320x480 with margin 20, an indicator and a 100x20 label give 140x101 at (90, 190), as
    // 189.5 rounds up.
    return Rect(std::round((b.width - w) / 2 + xOffset), std::round((b.height - h) / 2 + yOffset),
                w, h);
}

void ProgressHUD::layoutSubviews() {
    if (mode == Mode::CustomView && customView) {
        Rect box = boxRect();
        Size s = customView->bounds().size;
        if (customView->superview() != this) addSubview(customView);
        customView->setFrame(
            Rect(box.X() + (box.Width() - s.width) / 2, box.Y() + margin, s.width, s.height));
    } else if (customView && customView->superview() == this) {
        // Takes the custom view out again once mode has changed.
        customView->removeFromSuperview();
    }
}

void ProgressHUD::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    if (dimBackground) {
        ctx.SetFillColor(Color::RGBA(0, 0, 0, 0.5));
        ctx.FillRect(Rect(Point{}, bounds().size));
    }
    Rect box = boxRect();
    ctx.SetFillColor(Color::RGBA(0, 0, 0, opacity));
    ctx.BeginPath();
    ctx.AddRoundedRect(box, 10);
    ctx.FillPath();
    double y = box.Y() + margin;
    if (mode == Mode::Indeterminate || mode == Mode::Determinate ||
        mode == Mode::AnnularDeterminate) {
        Rect ind(box.MidX() - 18.5, y, 37, 37);
        ctx.SetStrokeColor(Color::White());
        ctx.SetLineWidth(3);
        if (mode == Mode::Indeterminate) {
            for (int i = 0; i < 12; ++i) {
                double a = i * M_PI / 6;
                // Opacity climbs from 0.3 on the first spoke to 1 on the twelfth.
                ctx.SetStrokeColor(Color::White(1, 0.3 + 0.7 * i / 11.0));
                ctx.StrokeLine({ind.MidX() + std::cos(a) * 8, ind.MidY() + std::sin(a) * 8},
                               {ind.MidX() + std::cos(a) * 17, ind.MidY() + std::sin(a) * 17});
            }
        } else {
            ctx.BeginPath();
            // Radius 16.5 with a stroke of 3 covers 15 to 18, so the pie of radius 15 below meets
            // the ring's inner edge.
            ctx.AddEllipse(ind.Inset(2, 2));
            ctx.StrokePath();
            ctx.SetFillColor(Color::White());
            ctx.BeginPath();
            ctx.MoveTo(ind.Center());
            // Starts at the top; progress 0.25 ends at angle 0, and clamping holds it to one turn.
            ctx.AddArc(ind.Center(), 15, -M_PI / 2,
                       -M_PI / 2 + 2 * M_PI * std::clamp(progress, 0.0, 1.0), true);
            ctx.ClosePath();
            ctx.FillPath();
        }
        // The same height and gap that boxRect() counted for the indicator.
        y += 37 + 4;
    } else if (mode == Mode::CustomView && customView) {
        y += customView->bounds().size.height + 4;
    }
    gfx::TextStyle style;
    style.color = Color::White();
    style.alignment = TextAlignment::Center;
    if (!labelText.empty()) {
        style.font = labelFont;
        Size s = gfx::MeasureText(labelText, labelFont);
        ctx.DrawText(labelText, Rect(box.X(), y, box.Width(), s.height), style);
        y += s.height + 4;
    }
    if (!detailsLabelText.empty()) {
        style.font = detailsLabelFont;
        style.numberOfLines = 0;
        Size s = gfx::MeasureText(detailsLabelText, detailsLabelFont, box.Width() - 2 * margin,
                                  LineBreakMode::WordWrap);
        ctx.DrawText(detailsLabelText,
                     Rect(box.X() + margin, y, box.Width() - 2 * margin, s.height), style);
    }
}

}  // namespace ui
