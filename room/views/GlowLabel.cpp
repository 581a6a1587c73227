#include "room/views/GlowLabel.h"

#include <cmath>

#include "platform/graphics/BitmapContext.h"

namespace room {

void GlowLabel::drawTextInRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    if (text().empty()) return;
    const ui::Color glow = color.value_or(ui::Color::RGBA(0, 1, 0));
    gfx::TextStyle style;
    style.font = font();
    style.color = glow.WithAlpha(glow.a * 0.16);
    style.alignment = textAlignment();
    style.numberOfLines = numberOfLines();
    ctx.Save();
    // A blur is approximated by rings of faint copies out to the radius.
    for (double r : {1.5, 3.0, 4.5, kGlowRadius}) {
        for (int k = 0; k < 8; ++k) {
            const double a = k * M_PI / 4;
            ui::Rect at = rect;
            at.origin.x += std::round(r * std::cos(a));
            at.origin.y += std::round(r * std::sin(a));
            ctx.DrawText(text(), at, style);
        }
    }
    style.color = textColor();
    ctx.DrawText(text(), rect, style);
    ctx.Restore();
}

void GlowLabel::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    drawTextInRect(ctx, ui::Rect(ui::Point{}, bounds().size));
}

}  // namespace room
