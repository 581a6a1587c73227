/*
 * Reads fields from loosely typed JSON chat messages and prepares their text for display. The Chat
 * getters share one lookup and convert what they find, falling back to a default or to no value
 * when a field is missing or of an unsuitable type. Rendering escapes the text as HTML first and
 * then swaps emoticon codes for image tags. No function keeps state between calls.
 */
#include "room/ChatMessage.h"

#include <cctype>
#include <climits>
#include <cmath>

namespace room {
namespace {

// Reads a leading number and ignores what follows: "12ab" gives 12, and text without digits gives
// 0.
int64_t TextToInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        int digit = s[i] - '0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits, while 8 stops here with the limit for the sign.
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The end index is exclusive and must not pass the end of the string. "01ab" passes, "01a" and
// "01Ab" do not. Since only digits and a-z get through, RenderChatText can put the name in a
// quoted attribute without escaping it.
bool IsEmoticonName(const std::string& s, size_t from, size_t to) {
    // two digits, then at least two lower-case ASCII letters
    if (to < from + 4) return false;
    if (!std::isdigit(static_cast<unsigned char>(s[from])) ||
        !std::isdigit(static_cast<unsigned char>(s[from + 1]))) {
        return false;
    }
    for (size_t i = from + 2; i < to; ++i) {
        if (s[i] < 'a' || s[i] > 'z') return false;
    }
    return true;
}

// Checks the form only, not whether the name or code exists: "&foo;" and "&#x27;" pass, "&#;" does
// not. On success the end index is that of the semicolon; otherwise it is left alone.
bool IsCharacterReference(const std::string& s, size_t amp, size_t* end) {
    size_t i = amp + 1;
    if (i < s.size() && s[i] == '#') {
        ++i;
        bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
        if (hex) ++i;
        size_t start = i;
        while (i < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[i]))
                                    : std::isdigit(static_cast<unsigned char>(s[i])))) {
            ++i;
        }
        if (i == start || i - start > 8) return false;
    } else {
        size_t start = i;
        while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) ++i;
        if (i == start || i - start > 32) return false;
    }
    if (i >= s.size() || s[i] != ';') return false;
    *end = i;
    return true;
}

}  // namespace

const Json& ChatValue(const Json& msg, const char* key) {
    // Static, so the reference returned for a missing key stays valid after the call. A found
    // value is a reference into the message and lives no longer than it does.
    static const Json null;
    if (!msg.is_object()) return null;
    auto it = msg.find(key);
    return it == msg.end() ? null : *it;
}

int64_t ChatInt(const Json& msg, const char* key) {
    const Json& v = ChatValue(msg, key);
    if (v.is_number_integer()) {
        return v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)
                   ? INT64_MAX
                   : v.get<int64_t>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // NaN needs its own test because it fails both comparisons below. Those cut off just
        // inside the 64-bit range, as converting a double outside it is undefined.
        if (std::isnan(d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) return TextToInt(v.get<std::string>());
    return 0;
}

double ChatDouble(const Json& msg, const char* key) {
    const Json& v = ChatValue(msg, key);
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        // An unmoved end pointer means no number was read; trailing text is ignored, so "1.5x"
        // gives 1.5.
        return end == s.c_str() ? 0 : d;
    }
    return 0;
}

std::optional<std::string> ChatText(const Json& msg, const char* key) {
    const Json& v = ChatValue(msg, key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number()) return v.dump();
    return std::nullopt;
}

std::string JsonEscapeText(const std::string& text) {
    // The replace handler substitutes invalid UTF-8 where the default one would throw. The dump is
    // a quoted JSON string, so the first and last characters are then cut off.
    std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

std::string HtmlEscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        size_t end = 0;
        switch (c) {
            case '&':
                // An existing reference is copied whole so it is not escaped twice: "&lt;" stays
                // as it is, while "a & b" becomes "a &amp; b". The index moves to the semicolon
                // and the loop steps past it.
                if (IsCharacterReference(text, i, &end)) {
                    out.append(text, i, end - i + 1);
                    i = end;
                } else {
                    out += "&amp;";
                }
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<std::string> RenderChatText(int64_t contentType, const std::string& content) {
    if (contentType == 2) {
        if (!IsEmoticonName(content, 0, content.size())) return std::nullopt;
        return "<img src='" + content + ".gif'/>";
    }
    if (contentType != 1) return std::nullopt;
    // Escape first: the codes themselves hold no markup characters, so they
    // survive escaping unchanged.
    const std::string safe = HtmlEscapeText(content);
    std::string out;
    size_t i = 0;
    while (i < safe.size()) {
        size_t open = safe.find("[x_", i);
        if (open == std::string::npos) break;
        // In "hi [x_01ab]!" the code opens at 3 and closes at 10, so the name is the four
        // characters from 6, and scanning resumes at the "!".
        size_t close = safe.find(']', open + 3);
        if (close != std::string::npos && IsEmoticonName(safe, open + 3, close)) {
            out.append(safe, i, open - i);
            out += "<img src='" + safe.substr(open + 3, close - open - 3) + ".gif'/>";
            i = close + 1;
        } else {
            // Only the bracket is passed over, so a code that starts inside a failed one is still
            // found: "[x_[x_01ab]" keeps its first three characters and renders the rest.
            out.append(safe, i, open + 1 - i);
            i = open + 1;
        }
    }
    // Adds what follows the last code, or the whole text when there was none.
    out.append(safe, i, std::string::npos);
    return out;
}

std::string FlyMessageText(const Json& msg) {
    std::string line = ChatText(msg, "sNickname").value_or("");
    // Only -1 leaves out the recipient; a missing id reads as 0 and keeps that part, with an empty
    // name if there is none.
    if (ChatInt(msg, "dUserId") != -1) line += "对" + ChatText(msg, "dNickname").value_or("");
    line += "说：";
    line += ChatText(msg, "content").value_or("");
    return line;
}

}  // namespace room
