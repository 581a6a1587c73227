#pragma once
// Fonts, text measuring and the text styles the bitmap context draws with.
// Text is laid out by pango with the WenQuanYi Micro Hei face, which holds the
// CJK characters the client shows. Sizes are in points.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace gfx {

struct Font {
    std::string family = "WenQuanYi Micro Hei";
    double size = 17;
    bool bold = false;

    static Font System(double size) { return Font{"WenQuanYi Micro Hei", size, false}; }
    static Font BoldSystem(double size) { return Font{"WenQuanYi Micro Hei", size, true}; }
    bool operator==(const Font&) const = default;
};

struct FontMetrics {
    double ascender = 0;   // above the baseline, positive
    double descender = 0;  // below the baseline, negative
    double lineHeight = 0;
};
FontMetrics MetricsOf(const Font& font);

enum class TextAlignment { Left, Center, Right };
enum class LineBreakMode {
    WordWrap,
    CharacterWrap,
    Clip,
    TruncateHead,
    TruncateTail,
    TruncateMiddle
};

struct TextStyle {
    Font font;
    Color color = Color::Black();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
    int numberOfLines = 1;  // 0: as many as fit
};

// Size of the text on one line, unwrapped.
Size MeasureText(std::string_view text, const Font& font);
// Size of the text wrapped at maxWidth (<= 0: no limit) with at most
// numberOfLines lines (0: no limit).
Size MeasureText(std::string_view text, const Font& font, double maxWidth, LineBreakMode mode,
                 int numberOfLines = 0);

// Texts laid out so far on this thread. Measuring or drawing a text laid out
// alike a moment ago (the same text, font, box and kind of canvas) reuses
// that layout and adds nothing.
std::uint64_t TextLayoutsMade();

}  // namespace gfx
