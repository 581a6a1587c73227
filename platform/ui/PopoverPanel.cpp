/*
 * Works out where a panel with an arrow stands beside an anchor, and paints it. PlacePopoverPanel
 * produces a frame that includes the strip the arrow occupies, plus the tip's position along that
 * edge. body and arrowBox split this frame again in the panel's own coordinates, and
 * DrawPopoverPanel fills the two pieces. In the switches on direction, the default case is the
 * right-pointing arrow, whose panel stands left of the anchor.
 */
#include "platform/ui/PopoverPanel.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kArrow = PopoverController::kArrowHeight;
// The tip keeps this far (beside its own half width) from the panel's ends.
constexpr double kTipMargin = 8;

bool Vertical(PopoverArrowDirection d) {
    return d == PopoverArrowDirectionUp || d == PopoverArrowDirectionDown;
}

// `x` inside [lo, hi], or at `lo` when the range is empty.
double Keep(double x, double lo, double hi) {
    return std::max(lo, std::min(x, hi));
}

}  // namespace

Rect PopoverPanelPlace::body() const {
    const Size s = frame.size;
    if (!arrow) return Rect(0, 0, s.width, s.height);
    switch (*arrow) {
        case PopoverArrowDirectionUp:
            return Rect(0, kArrow, s.width, s.height - kArrow);
        case PopoverArrowDirectionDown:
            return Rect(0, 0, s.width, s.height - kArrow);
        case PopoverArrowDirectionLeft:
            return Rect(kArrow, 0, s.width - kArrow, s.height);
        default:
            return Rect(0, 0, s.width - kArrow, s.height);
    }
}

Rect PopoverPanelPlace::arrowBox() const {
    if (!arrow) return Rect();
    const Size s = frame.size;
    switch (*arrow) {
        case PopoverArrowDirectionUp:
            // Twice as wide as deep and centred on the tip: arrowAt 296 spans 283 to 309.
            return Rect(arrowAt - kArrow, 0, 2 * kArrow, kArrow);
        case PopoverArrowDirectionDown:
            return Rect(arrowAt - kArrow, s.height - kArrow, 2 * kArrow, kArrow);
        case PopoverArrowDirectionLeft:
            return Rect(0, arrowAt - kArrow, kArrow, 2 * kArrow);
        default:
            return Rect(s.width - kArrow, arrowAt - kArrow, kArrow, 2 * kArrow);
    }
}

double PopoverPanelOverflow(const Rect& anchor, Size body, const Rect& area,
                            PopoverArrowDirection arrow) {
    switch (arrow) {
        case PopoverArrowDirectionUp:
            // An anchor ending at 100 with a body 300 high reaches 413, counting the 13 for the
            // arrow; in an area ending at 380 that overflows by 33.
            return anchor.MaxY() + kArrow + body.height - area.MaxY();
        case PopoverArrowDirectionDown:
            return area.MinY() - (anchor.MinY() - kArrow - body.height);
        case PopoverArrowDirectionLeft:
            return anchor.MaxX() + kArrow + body.width - area.MaxX();
        default:
            return area.MinX() - (anchor.MinX() - kArrow - body.width);
    }
}

PopoverPanelPlace PlacePopoverPanel(const Rect& anchor, Size body, const Rect& area,
                                    PopoverArrowDirection arrow) {
    PopoverPanelPlace place;
    place.arrow = arrow;
    const bool vertical = Vertical(arrow);
    // The arrow's strip adds to the size only along the axis it points on.
    const double w = body.width + (vertical ? 0 : kArrow);
    const double h = body.height + (vertical ? kArrow : 0);
    double x, y;
    if (vertical) {
        // Centred first, then pushed inside the area: for an anchor middle of 500, w 336 and an
        // area from 0 to 540, 332 becomes 204.
        x = Keep(anchor.MidX() - w / 2, area.MinX(), area.MaxX() - w);
        y = arrow == PopoverArrowDirectionUp ? anchor.MaxY() : anchor.MinY() - h;
        y = Keep(y, area.MinY(), area.MaxY() - h);
        // Measured from the final x, so the tip still meets the anchor after a push: 500 - 204 =
        // 296, within the allowed 21 to 315. At the lower limit the arrow's base starts at 8, just
        // where the rounded corner drawn below ends.
        place.arrowAt = Keep(anchor.MidX() - x, kArrow + kTipMargin, w - kArrow - kTipMargin);
    } else {
        y = Keep(anchor.MidY() - h / 2, area.MinY(), area.MaxY() - h);
        x = arrow == PopoverArrowDirectionLeft ? anchor.MaxX() : anchor.MinX() - w;
        x = Keep(x, area.MinX(), area.MaxX() - w);
        place.arrowAt = Keep(anchor.MidY() - y, kArrow + kTipMargin, h - kArrow - kTipMargin);
    }
    place.frame = Rect(x, y, w, h);
    return place;
}

void DrawPopoverPanel(gfx::BitmapContext& ctx, const PopoverPanelPlace& place, const Color& tint) {
    ctx.SetFillColor(tint);
    ctx.BeginPath();
    ctx.AddRoundedRect(place.body(), 8);
    ctx.FillPath();
    if (!place.arrow) return;
    const Rect box = place.arrowBox();
    const double at = place.arrowAt;
    Point base0, tip, base1;
    switch (*place.arrow) {
        case PopoverArrowDirectionUp:
            // The base lies on the body's edge and the tip on the frame's outer edge, so the
            // triangle adjoins the body without overlapping it.
            base0 = {at - kArrow, box.MaxY()}, tip = {at, box.MinY()},
            base1 = {at + kArrow, box.MaxY()};
            break;
        case PopoverArrowDirectionDown:
            base0 = {at - kArrow, box.MinY()}, tip = {at, box.MaxY()},
            base1 = {at + kArrow, box.MinY()};
            break;
        case PopoverArrowDirectionLeft:
            base0 = {box.MaxX(), at - kArrow}, tip = {box.MinX(), at},
            base1 = {box.MaxX(), at + kArrow};
            break;
        default:
            base0 = {box.MinX(), at - kArrow}, tip = {box.MaxX(), at},
            base1 = {box.MinX(), at + kArrow};
            break;
    }
    ctx.BeginPath();
    ctx.MoveTo(base0);
    ctx.LineTo(tip);
    ctx.LineTo(base1);
    ctx.ClosePath();
    ctx.FillPath();
}

}  // namespace ui
