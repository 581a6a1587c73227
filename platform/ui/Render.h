#pragma once
// Draws a view tree into an image, so a screen can be written to a PNG for a
// person to look at (and tests can read pixels back).

#include <string>

#include "platform/ui/View.h"

namespace ui {

// The view and its visible subviews, in the view's bounds; lays them out first.
// Views being animated are drawn where they show now, or, `settled`, where
// their animations end.
ImagePtr RenderView(View* view, double scale = 1, bool settled = false);
bool WriteViewPNG(View* view, const std::string& path, double scale = 1);
// Writes the view, settled, as <build folder>/pictures/<name>.png for a
// person to look at (the build folder from SHOWROOM_BUILD_DIR, else the
// current folder) and refreshes pictures/index.html, which shows them all;
// answers the path, or "" when it could not be written.
std::string WritePicture(View* view, const std::string& name);
// One line per view: class, frame, tag, hidden, text where it has one.
std::string DumpViewTree(const View* view);

}  // namespace ui
