#pragma once
// The panel a popover stands in, shared by popovers and action sheets: the
// side of an anchor it goes to, where it stands there, and its drawing with
// the arrow that points at the anchor.

#include "platform/ui/PopoverController.h"

namespace ui {

// A dark popover's panel colour.
inline const Color kPopoverDarkTint = Color::RGBA(0.12, 0.12, 0.14, 0.95);

// Where a panel stands: its frame with the arrow's strip, the way its arrow
// points (none: a panel without an arrow) and how far along the arrow's edge
// the tip is.
struct PopoverPanelPlace {
    Rect frame;
    std::optional<PopoverArrowDirection> arrow;
    double arrowAt = 0;
    // The panel's body in its own coordinates: its bounds less the arrow's strip.
    Rect body() const;
    // The arrow's box in the panel's coordinates (empty without an arrow).
    Rect arrowBox() const;
};

// How far a body of `size` beside `anchor`, on the side an arrow pointing
// `arrow` puts it, runs out of `area` (0 or less: it fits).
double PopoverPanelOverflow(const Rect& anchor, Size body, const Rect& area,
                            PopoverArrowDirection arrow);

// The panel beside `anchor` on `arrow`'s side, centred on the anchor's middle
// along that side; everything is kept inside `area` (when the side lacks the
// room the panel slides over the anchor). Its tip stays clear of the corners.
PopoverPanelPlace PlacePopoverPanel(const Rect& anchor, Size body, const Rect& area,
                                    PopoverArrowDirection arrow);

// The body with rounded corners and the arrow, filled with `tint`.
void DrawPopoverPanel(gfx::BitmapContext& ctx, const PopoverPanelPlace& place, const Color& tint);

}  // namespace ui
