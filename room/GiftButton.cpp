#include "room/GiftButton.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"

namespace room {

void GiftButton::drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    if (!info) return;
    if (isSelected())
        if (auto bg = gfx::ImageNamed("choose-bg")) ctx.DrawImage(*bg, ui::Rect(17.5, 0, 45, 45));
    ui::Button::drawRect(ctx, rect);
    gfx::TextStyle style;
    style.alignment = ui::TextAlignment::Center;
    style.font = ui::Font::System(14);
    style.color = ui::Color::Black();
    ctx.DrawText(info->giftName.value_or(""), ui::Rect(0, 45, 80, 15), style);
    style.font = ui::Font::System(12);
    style.color = ui::Color::RGBA8(248, 136, 23);
    ctx.DrawText("秀币:" + std::to_string(info->sendPrice), ui::Rect(0, 60, 80, 15), style);
}

void MyPageControl::setCurrentPage(int page) {
    ui::PageControl::setCurrentPage(page);
    dots_.clear();
    for (int i = 0; i < numberOfPages(); ++i)
        dots_.push_back(gfx::ImageNamed(i == currentPage() ? "room-line-1" : "room-line-2"));
}

void MyPageControl::drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    if (dots_.size() != size_t(numberOfPages()) || dots_.empty()) {
        ui::PageControl::drawRect(ctx, rect);
        return;
    }
    const double step = 16;
    double x = (bounds().size.width - step * dots_.size()) / 2;
    for (const auto& dot : dots_) {
        if (dot) {
            const ui::Size s = dot->PointSize();
            ctx.DrawImage(*dot, ui::Rect(x + (step - s.width) / 2,
                                         (bounds().size.height - s.height) / 2, s.width, s.height));
        }
        x += step;
    }
}

}  // namespace room
