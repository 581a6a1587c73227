/*
 * Draws one gift cell in layers: the highlight when selected, the base button, then name and price
 * centred below it.
 */
#include "room/GiftButton.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"

namespace room {

void GiftButton::drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    if (!info) return;
    if (isSelected())
        if (auto bg = gfx::ImageNamed("choose-bg")) ctx.DrawImage(*bg, ui::Rect(17.5, 0, 45, 45));
    // Comes after the highlight, so the button's own drawing lies over it; 17.5 + 45 + 17.5
    // centres the highlight in the 80 wide cell.
    ui::Button::drawRect(ctx, rect);
    gfx::TextStyle style;
    style.alignment = ui::TextAlignment::Center;
    style.font = ui::Font::System(14);
    style.color = ui::Color::Black();
    ctx.DrawText(info->giftName.value_or(""), ui::Rect(0, 45, 80, 15), style);
    style.font = ui::Font::System(12);
    // A deep orange: the price reads on the panel's pale ground.
    style.color = ui::Color::RGBA8(188, 74, 0);
    ctx.DrawText("秀币:" + std::to_string(info->sendPrice), ui::Rect(0, 60, 80, 15), style);
}

}  // namespace room
