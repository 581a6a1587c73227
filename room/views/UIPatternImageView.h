#pragma once
// Tiles an image over its bounds, upright, from the top-left corner: the
// background of the room's side panels.

#include "platform/ui/View.h"

namespace room {

class UIPatternImageView : public ui::View {
  public:
    explicit UIPatternImageView(gfx::ImagePtr image);
    const gfx::ImagePtr& image() const { return image_; }
    void setImage(gfx::ImagePtr image) { image_ = std::move(image); }
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;

  private:
    gfx::ImagePtr image_;
};

// A tiling view of the named image filling `owner`, resizing with it and
// behind its other subviews.
std::shared_ptr<UIPatternImageView> AddPatternBackground(ui::View* owner, const std::string& name);

}  // namespace room
