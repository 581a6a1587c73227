/*
 * Strokes a line under a button's title after the button has drawn itself, and tiles a picture
 * over a plain view.
 */
#include "app/BaseViews.h"

#include "platform/graphics/NamedImages.h"

std::pair<ui::Point, ui::Point> UIUnderlinedButton::underlineSegment() const {
    const ui::Rect f = titleLabel()->frame();
    const double d = gfx::MetricsOf(titleLabel()->font()).descender;
    // With the label's bottom at 30 and a descender of -4, the line lies at 27.5.
    const double y = f.Y() + f.Height() + d + 1.5;
    return {{f.X(), y}, {f.X() + f.Width(), y}};
}

void UIUnderlinedButton::drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    ui::Button::drawRect(ctx, rect);
    auto [from, to] = underlineSegment();
    ctx.SetStrokeColor(titleLabel()->textColor());
    ctx.SetLineWidth(1);
    ctx.StrokeLine(from, to);
}

void UIBgView::drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    if (auto img = gfx::ImageNamed("bg1")) ctx.DrawPattern(*img, rect);
}
