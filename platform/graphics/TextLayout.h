#pragma once
// Private to the graphics layer: pango layouts shared by measuring and drawing.

#include <pango/pangocairo.h>

#include "platform/graphics/Text.h"

namespace gfx {

PangoLayout* MakeTextLayout(cairo_t* cr, std::string_view text, const Font& font, double maxWidth,
                            LineBreakMode mode, int numberOfLines, TextAlignment align,
                            double maxHeight = 0);
// The same, from the thread's cache of recent layouts when it holds one made
// alike (the text may be shaped once and drawn many times); a new reference.
PangoLayout* TextLayoutFor(cairo_t* cr, std::string_view text, const Font& font, double maxWidth,
                           LineBreakMode mode, int numberOfLines, TextAlignment align,
                           double maxHeight = 0);
// Logical size, cut to the first numberOfLines lines (0: all), rounded up.
Size TextLayoutSize(PangoLayout* layout, int numberOfLines);

}  // namespace gfx
