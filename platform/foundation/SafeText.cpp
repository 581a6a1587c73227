#include "platform/foundation/SafeText.h"

namespace plat {

namespace {
// Length of the well-formed UTF-8 sequence at s[i] that is not a C1 control,
// or 0.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0xA0) return 0;
    return n;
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
            esc[0] = '\\';
            esc[1] = 'x';
            esc[2] = kHex[c >> 4];
            esc[3] = kHex[c & 15];
            piece = std::string_view(esc, 4);
        }
        // Whether the rest still fits decides if this piece may use the
        // room kept for "...".
        const bool last = i + step == text.size();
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
