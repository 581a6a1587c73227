#pragma once
// Text from outside made fit for one log line.

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Control characters (C0, DEL and C1) and bytes that are not UTF-8 become
// visible escapes ("\n", "\x1b"), so the text stays on one line and cannot
// drive a terminal; at most `maxBytes` bytes come out, "..." marking a cut.
// Applying it to its own output changes nothing.
std::string EscapedText(std::string_view text, size_t maxBytes = 512);

}  // namespace plat
