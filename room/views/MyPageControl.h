#pragma once
// The room's page dots: images for the dots ("room-line-1" the current page,
// "room-line-2" the others), the tinted dots while no image is set.

#include <vector>

#include "platform/ui/Controls.h"

namespace room {

class MyPageControl : public ui::PageControl {
  public:
    explicit MyPageControl(const ui::Rect& frame);
    void setCurrentPage(int page);
    // The dot images, after the last setCurrentPage.
    const std::vector<ui::ImagePtr>& dotImages() const { return dots_; }
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;

  private:
    std::vector<ui::ImagePtr> dots_;
};

}  // namespace room
