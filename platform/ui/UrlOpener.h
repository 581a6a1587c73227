#pragma once
// Handing web addresses to the desktop: the user's browser opens them.

#include <string>

namespace ui {

// An http or https address of bounded length without control characters.
bool IsWebAddress(const std::string& url);

// Starts the desktop's opener (xdg-open, which asks the desktop's portal or
// default browser) on a web address, as one argument with no shell between;
// answers whether it started. Anything that is not a web address is refused.
bool OpenInDesktopBrowser(const std::string& url);

}  // namespace ui
