#include "room/views/MyPageControl.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"

namespace room {

MyPageControl::MyPageControl(const ui::Rect& frame) : ui::PageControl(frame) {
    pageIndicatorTintColor = ui::Color::RGBA(0.85, 0.75, 0.8, 1);
    currentPageIndicatorTintColor = ui::Color::RGBA(218 / 255.0, 86 / 255.0, 125 / 255.0, 1);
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
