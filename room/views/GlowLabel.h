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
    // A moving line draws the same glowing text every frame: the picture is
    // made once per phase of a pixel it lands on, then only copied.
    void drawTextInRect(gfx::BitmapContext& ctx, const ui::Rect& rect);
    // The same, drawn and blurred straight into ctx.
    void drawTextInRectDirectly(gfx::BitmapContext& ctx, const ui::Rect& rect);
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;

    static constexpr double kGlowRadius = 5;
    // Steps of a pixel a glowing text's position is taken to when its kept
    // picture is drawn.
    static constexpr int kPhasesPerPixel = 8;
    // Glowing texts' pictures made on this thread so far.
    static std::uint64_t PicturesMade();
};

}  // namespace room
