#pragma once
// Handing web addresses to the desktop: the user's browser opens them.

#include <cstddef>
#include <string>

namespace ui {

// Openings are bounded: one at a time (an opener running for longer than
// kOpenerBusySeconds no longer counts: it may be a browser started in the
// foreground) and kMaxOpeningsPerWindow within kOpeningWindowSeconds. A burst
// of addresses from outside (push notices, chat links) thus starts a few
// browsers, not hundreds; the rest are dropped with one log line.
inline constexpr std::size_t kMaxOpeningsPerWindow = 4;
inline constexpr double kOpeningWindowSeconds = 60;
inline constexpr double kOpenerBusySeconds = 10;

// An http or https address of bounded length without control characters.
bool IsWebAddress(const std::string& url);

// Starts the desktop's opener (xdg-open, which asks the desktop's portal or
// default browser) on a web address, as one argument with no shell between;
// answers whether it started. Anything that is not a web address is refused,
// and so is any address past the bounds above.
bool OpenInDesktopBrowser(const std::string& url);

// Openers started and not yet ended.
int DesktopOpenersRunning();

}  // namespace ui
