/*
 * Turns arbitrary bytes into bounded, printable text, one piece at a time. A piece starting at
 * 0x80 or above goes through the UTF-8 decoder, which decides whether a whole sequence is copied
 * or a single byte escaped.
 */
#include "platform/foundation/SafeText.h"

namespace plat {

// i must be below text.size(): the first byte is read before any length check.
std::optional<std::pair<char32_t, size_t>> Utf8CodePointAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return std::make_pair(char32_t(c), size_t(1));
    size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    if (n == 0 || c > 0xf4 || i + n > text.size()) return std::nullopt;
    // Keeps the lead byte's payload bits; each continuation byte then adds six. E2 82 AC starts as
    // 2, becomes 0x82 and ends as 0x20AC.
    char32_t cp = c & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    // Indexed by sequence length. C0 80 decodes to 0, below the 0x80 a two-byte form must reach,
    // so it is refused.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
    return std::make_pair(cp, n);
}

namespace {
// Length of the well-formed UTF-8 sequence at s[i] that is not a C1 control,
// or 0.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto next = Utf8CodePointAt(s, i);
    return next && next->first >= 0xA0 ? next->second : 0;
}
}  // namespace

std::string EscapedText(std::string_view text, size_t maxBytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() < maxBytes ? text.size() : maxBytes);
    const size_t room = maxBytes >= 3 ? maxBytes - 3 : 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::string_view piece;
        char esc[4];
        size_t step = 1;
        if (c >= 0x20 && c < 0x7F) {
            piece = text.substr(i, 1);
        } else if (c == '\n' || c == '\t' || c == '\r') {
            esc[0] = '\\';
            esc[1] = c == '\n' ? 'n' : c == '\t' ? 't' : 'r';
            piece = std::string_view(esc, 2);
        } else if (size_t n = c >= 0x80 ? Utf8Length(text, i) : 0) {
            piece = text.substr(i, n);
            step = n;
        } else {
            // Consumes one byte only, so the C1 control C2 85 takes two turns and becomes
            // \xc2\x85.
            esc[0] = '\\';
            esc[1] = 'x';
            esc[2] = kHex[c >> 4];
            esc[3] = kHex[c & 15];
            piece = std::string_view(esc, 4);
        }
        // Whether the rest still fits decides if this piece may use the
        // room kept for "...".
        const bool last = i + step == text.size();
        // With maxBytes 8, room is 5: "abcdef" comes out whole because f is last, while
        // "abcdefghij" becomes "abcde...".
        if (out.size() + piece.size() > (last ? maxBytes : room)) {
            if (out.size() > room) out.resize(room);
            if (maxBytes >= 3) out += "...";
            return out;
        }
        out += piece;
        i += step;
    }
    return out;
}

}  // namespace plat
