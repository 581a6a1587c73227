#pragma once
// What a window shows as text: the texts of its visible labels and the
// titles of its visible buttons, top to bottom as the view tree holds them.
// Written beside the picture of a timed run, so that a run can be checked
// for what it said without reading pixels.

#include <string>
#include <vector>

namespace ui {
class View;
}

namespace client {

std::vector<std::string> visibleTexts(ui::View* root);
// One text a line; false when the file cannot be written.
bool writeVisibleTexts(ui::View* root, const std::string& path);

}  // namespace client
