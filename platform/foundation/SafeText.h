#pragma once
// Text from outside made fit for one log line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace plat {

// Control characters (C0, DEL and C1) and bytes that are not UTF-8 become
// visible escapes ("\n", "\x1b"), so the text stays on one line and cannot
// drive a terminal; at most `maxBytes` bytes come out, "..." marking a cut.
// Applying it to its own output changes nothing.
std::string EscapedText(std::string_view text, size_t maxBytes = 512);

// The code point that starts at text[i] and its length in bytes; nothing when
// the bytes there are not well-formed UTF-8 (overlong forms, surrogates and
// sequences cut short included).
std::optional<std::pair<char32_t, size_t>> Utf8CodePointAt(std::string_view text, size_t i);

}  // namespace plat
