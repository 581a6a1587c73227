#pragma once
// Handing web addresses to the desktop: the user's browser opens them.

#include <cstddef>
#include <optional>
#include <string>

namespace ui {

// Openings are bounded: one at a time, kMaxOpenersRunning at most (an opener
// is counted until it ends; one still running after kOpenerBusySeconds may
// be a browser started in the foreground, so it no longer holds the next one
// alone, but openers that never end do not pile up), and
// kMaxOpeningsPerWindow within kOpeningWindowSeconds. A burst of addresses
// from outside (push notices, chat links) thus starts a few browsers, not
// hundreds; the refusals are counted in one line a second.
inline constexpr std::size_t kMaxOpeningsPerWindow = 4;
inline constexpr double kOpeningWindowSeconds = 60;
inline constexpr double kOpenerBusySeconds = 10;
inline constexpr int kMaxOpenersRunning = 2;

// An http or https address of bounded length, valid UTF-8, without control
// or format characters (C0, DEL, C1, the bidi marks, embeddings, overrides
// and isolates that reorder text), default-ignorable code points or spaces
// other than U+0020: what a user is shown of such an address is not where it
// leads.
bool IsWebAddress(const std::string& url);

// The host of a web address, lower case, without port; nothing when the
// address is not a web address or names a user ("https://a@b/": the host is
// b, though the text starts with a) or holds a backslash before its path.
std::optional<std::string> WebAddressHost(const std::string& url);

// Counts an address that is not opened, with the reason; one line a second
// says how many and the latest.
void NoteAddressRefused(const std::string& url, const char* why);

// Starts the desktop's opener (xdg-open, which asks the desktop's portal or
// default browser) on a web address, as one argument with no shell between;
// answers whether it started. Anything that is not a web address is refused,
// and so is any address past the bounds above.
bool OpenInDesktopBrowser(const std::string& url);

// Openers started and not yet ended.
int DesktopOpenersRunning();

}  // namespace ui
