#pragma once
// Two small views used from interface files: a button with a line under its
// title, and a view that tiles the "bg1" image.

#include "platform/ui/Controls.h"

class UIUnderlinedButton : public ui::Button {
  public:
    using ui::Button::Button;
    // Strokes, in the title colour, from 1.5 points below the title's baseline
    // across the whole title label.
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    // Draws more than the button it calls: its own state is not in the button's signature.
    std::uint64_t contentSignature() const override { return kUnknownContent; }
    // The line's two ends, in the button's coordinates.
    std::pair<ui::Point, ui::Point> underlineSegment() const;
};

class UIBgView : public ui::View {
  public:
    using ui::View::View;
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
};
