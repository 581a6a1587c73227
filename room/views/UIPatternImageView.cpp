/*
 * Paints one image as a repeating pattern over a view and reports a signature of what was painted.
 * Drawing leaves a marker that the signature checks, so the two methods have to change together.
 */
#include "room/views/UIPatternImageView.h"

#include "platform/graphics/NamedImages.h"

namespace room {

UIPatternImageView::UIPatternImageView(gfx::ImagePtr image) : image_(std::move(image)) {
    setBackgroundColor(ui::Color::Clear());
    setOpaque(false);
}

namespace {
// Only the address matters, as the mark of this class's drawing; the value is not read.
const char kPatternViewDrawing = 0;
}  // namespace

// The image alone describes the look, and only if this drawRect drew last; otherwise the content
// counts as unknown.
std::uint64_t UIPatternImageView::contentSignature() const {
    if (lastDrawnBy() != &kPatternViewDrawing) return kUnknownContent;
    ui::LookSignature s;
    s << image_;
    return s.value();
}

void UIPatternImageView::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    // Noted before the null check, so a view without an image also has a known signature.
    noteDrawnBy(&kPatternViewDrawing);
    if (!image_) return;
    // Our contexts already draw top-down, so the tiles stand upright without a flip.
    ctx.Save();
    ctx.ClipToRect(bounds());
    ctx.DrawPattern(*image_, ui::Rect(0, 0, bounds().size.width, bounds().size.height));
    ctx.Restore();
}

std::shared_ptr<UIPatternImageView> AddPatternBackground(ui::View* owner, const std::string& name) {
    auto bg = std::make_shared<UIPatternImageView>(gfx::ImageNamed(name));
    bg->setFrame(owner->bounds());
    bg->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    bg->setUserInteractionEnabled(false);
    owner->insertSubviewAtIndex(bg, 0);
    return bg;
}

}  // namespace room
