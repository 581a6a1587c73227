#pragma once
// Reading and writing the chat protocol's JSON messages.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace room {

using Json = nlohmann::json;

// Reads like the platform's dictionary accessors: an integer from a number
// or from text holding a number (leading digits, saturating); 0 when the key
// is missing, null or anything else.
int64_t ChatInt(const Json& msg, const char* key);
double ChatDouble(const Json& msg, const char* key);
// The text under the key; a number reads as its decimal text; missing, null
// and other values read as nothing.
std::optional<std::string> ChatText(const Json& msg, const char* key);
// The value under the key, or null.
const Json& ChatValue(const Json& msg, const char* key);

// The text as the inside of a JSON string literal: quotes, backslashes and
// control characters escaped, invalid UTF-8 replaced.
std::string JsonEscapeText(const std::string& text);

// The text safe to place into the chat page's HTML: markup characters become
// entities; character references already in the text are kept, so the
// "&quot;" and "&#92;" the sender's client writes still show as characters.
std::string HtmlEscapeText(const std::string& text);

// A received chat text as the page shows it, by content type: 1, text whose
// emoticon codes ("[x_" two digits, two or more lower-case letters "]")
// become image tags; 2, the bare name of one emoticon; otherwise nothing.
std::optional<std::string> RenderChatText(int64_t contentType, const std::string& content);

// The line of a received flying message.
std::string FlyMessageText(const Json& msg);

}  // namespace room
