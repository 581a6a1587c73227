#pragma once
// A label whose text glows: the moving lines draw every segment through one,
// without ever adding it to the screen.

#include <optional>

#include "platform/ui/Controls.h"

namespace room {

class GlowLabel : public ui::Label {
  public:
    using ui::Label::Label;

    // The glow's colour; none glows green.
    std::optional<ui::Color> color;

    // The text with a blur-5 glow around it, inside a saved graphics state.
    void drawTextInRect(gfx::BitmapContext& ctx, const ui::Rect& rect);
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;

    static constexpr double kGlowRadius = 5;
};

}  // namespace room
