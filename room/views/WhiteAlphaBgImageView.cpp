/*
 * Puts a stretched frame image behind a container's content, and in the derived form also tints
 * one tagged subview.
 */
#include "room/views/WhiteAlphaBgImageView.h"

#include "platform/graphics/NamedImages.h"
#include "platform/ui/Controls.h"

namespace room {

void WhiteAlphaBgImageView::awakeFromNib() {
    auto frame = std::make_shared<ui::ImageView>();
    if (auto img = gfx::ImageNamed("fj-bg-1.png"))
        frame->setImage(img->ResizableCopy(ui::EdgeInsets{10, 10, 10, 10}));
    const double o = kFrameOutset;
    // An outset of 4 turns a 100 x 50 view into a 108 x 58 frame at (-4, -4).
    frame->setFrame(ui::Rect(-o, -o, bounds().size.width + 2 * o, bounds().size.height + 2 * o));
    frame->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    insertSubviewAtIndex(frame, 0);
}

void WhiteAlphaBgWebView::awakeFromNib() {
    WhiteAlphaBgImageView::awakeFromNib();
    // Without a subview of that tag, only the frame is added.
    if (auto* page = viewWithTag(kPageTag)) page->setBackgroundColor(ui::Color::White(1, 0.6));
}

}  // namespace room
