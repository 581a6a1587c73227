#pragma once
// Text lengths and ranges counted in UTF-16 code units, as the client's text
// checks and edit ranges count them.

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);
size_t Utf16Length(std::string_view utf8);

}  // namespace ui
