/*
 * Styles two containers once they are loaded: the plain one clips its content to rounded corners,
 * and the other keeps the radius but lifts the clip so a stretched image can show past its edges.
 */
#include "room/views/RoundCornerView.h"

#include "platform/graphics/NamedImages.h"
#include "platform/ui/Controls.h"

namespace room {

void RoundCornerView::awakeFromNib() {
    layer().cornerRadius = 5;
    layer().masksToBounds = true;
}

void RoundCornerViewWithShadow::awakeFromNib() {
    // Must run first: it turns on the mask that is turned off next.
    RoundCornerView::awakeFromNib();
    // The shadow is drawn outside the bounds, so nothing may clip it.
    layer().masksToBounds = false;
    setClipsToBounds(false);
    auto shadow = std::make_shared<ui::ImageView>();
    if (auto img = gfx::ImageNamed("bg_room_r.png"))
        shadow->setImage(img->ResizableCopy(ui::EdgeInsets{12, 12, 12, 12}));
    const double o = kShadowOutset;
    // With an outset of 6, a 100 x 50 view gets a 112 x 62 shadow at (-6, -6).
    shadow->setFrame(ui::Rect(-o, -o, bounds().size.width + 2 * o, bounds().size.height + 2 * o));
    shadow->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    insertSubviewAtIndex(shadow, 0);
}

}  // namespace room
