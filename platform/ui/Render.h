#pragma once
// Draws a view tree into an image, so a screen can be written to a PNG for a
// person to look at (and tests can read pixels back).

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/ui/View.h"

namespace ui {

// The view and its visible subviews, in the view's bounds; lays them out first.
// Views being animated are drawn where they show now, or, `settled`, where
// their animations end.
ImagePtr RenderView(View* view, double scale = 1, bool settled = false);
bool WriteViewPNG(View* view, const std::string& path, double scale = 1);

// What a display that draws only what changed keeps of each view it drew:
// where (in pixels at the drawing's scale, clipped as drawn, with a margin
// for antialiasing and text) and a signature of how it looked there.
struct DrawnView {
    std::uint64_t look = 0;
    bool unknownContent = false;  // its own drawing may change with any work
    Rect area;                    // empty when nothing of it can show
    Rect treeArea;                // with its subviews'
    std::uint64_t inkKey = 0;     // what its own drawing's reach was measured for
    Rect ink;                     // where its own drawing reaches, in its bounds' space
};
using DrawnViews = std::unordered_map<const View*, DrawnView>;
// Notes every view that RenderView would draw (laid out first), as it would
// draw it now. Where a view's drawing reaches beyond its bounds is measured
// by recording it, again only when it may have changed since `before`.
void NoteDrawnViews(View* view, double scale, const DrawnViews* before, DrawnViews& out);
// Draws the tree into `ctx` (made at `view`'s size and the scale) within a
// rectangle of pixels, which then holds what a whole drawing would. Pixels
// up to kPartialDrawingMargin around it are drawn too, without that promise;
// the rest of the bitmap stays as it is. With `drawn` (noted for this same
// state), subtrees wholly outside are skipped.
constexpr int kPartialDrawingMargin = 8;
void RenderViewInto(gfx::BitmapContext& ctx, View* view, int x, int y, int w, int h,
                    const DrawnViews* drawn = nullptr);
// Writes the view, settled, as <build folder>/pictures/<name>.png for a
// person to look at (the build folder from SHOWROOM_BUILD_DIR, else the
// current folder) and refreshes pictures/index.html, which shows them all;
// answers the path, or "" when it could not be written.
std::string WritePicture(View* view, const std::string& name);
// One line per view: class, frame, tag, hidden, text where it has one.
std::string DumpViewTree(const View* view);

}  // namespace ui
