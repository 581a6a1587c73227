/*
 * Draws a row of texts, badges and icons into a bitmap context, where the order of calls is the
 * order on the line. Each method draws at x_ and then moves it past what it drew. Glowing text
 * goes through a temporary GlowLabel, plain text straight to the context.
 */
#include "room/views/LineSegments.h"

#include <cmath>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"
#include "platform/graphics/Shadow.h"
#include "platform/graphics/Text.h"
#include "room/views/GlowLabel.h"

namespace room {

void LineSegments::text(const std::string& s, const ui::Font& font, const ui::Color& color,
                        const std::optional<ui::Color>& glow) {
    const ui::Size size = gfx::MeasureText(s, font);
    const ui::Rect at(x_, (height_ - size.height) / 2, size.width, size.height);
    GlowLabel label(at);
    label.setFont(font);
    label.setTextColor(color);
    label.setText(s);
    label.color = glow;
    ctx_.Save();
    // The text is drawn at the origin of a shifted context; without the Restore below, the shift
    // would add to every later segment.
    ctx_.Translate(at.origin.x, at.origin.y);
    if (glow) {
        label.drawTextInRect(ctx_, ui::Rect(ui::Point{}, size));
    } else {
        gfx::TextStyle style;
        style.font = font;
        style.color = color;
        ctx_.DrawText(s, ui::Rect(ui::Point{}, size), style);
    }
    ctx_.Restore();
    x_ = std::floor(x_ + size.width);
}

// A null image, as BadgeFor gives for an ordinary person, leaves x_ alone, so no gap appears.
void LineSegments::badge(const ui::ImagePtr& image, const std::optional<ui::Color>& shadow) {
    if (!image) return;
    const ui::Rect at(x_, (height_ - kBadgeHeight) / 2, kBadgeWidth, kBadgeHeight);
    if (shadow)
        ctx_.DrawWithShadow(gfx::Shadow{{0, 0}, 5, *shadow},
                            [&](gfx::BitmapContext& c) { c.DrawImage(*image, at); });
    else
        ctx_.DrawImage(*image, at);
    x_ += kBadgeWidth;
}

void LineSegments::square(const ui::ImagePtr& image, double side) {
    if (!image) return;
    ctx_.DrawImage(*image, ui::Rect(std::floor(x_ + 2), (height_ - side) / 2, side, side));
    x_ = std::floor(x_ + 2) + side;
}

// Super VIP wins when both flags are set.
ui::ImagePtr LineSegments::BadgeFor(bool superVip, bool vip) {
    if (superVip) return gfx::ImageNamed("vip-1");
    if (vip) return gfx::ImageNamed("vip-2");
    return nullptr;
}

}  // namespace room
