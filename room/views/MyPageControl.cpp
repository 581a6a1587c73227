#include "room/views/MyPageControl.h"

namespace room {

MyPageControl::MyPageControl(const ui::Rect& frame) : ui::PageControl(frame) {
    pageIndicatorTintColor = ui::Color::RGBA(0.85, 0.75, 0.8, 1);
    currentPageIndicatorTintColor = ui::Color::RGBA(218 / 255.0, 86 / 255.0, 125 / 255.0, 1);
}

}  // namespace room
