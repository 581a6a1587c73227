#pragma once
// Draws one line of segments left to right, each vertically centred in the
// line's height: texts (plain or glowing), VIP badges and a square icon. The
// next segment starts where the previous one ended, cut to whole points.

#include <optional>
#include <string>

#include "platform/ui/Controls.h"

namespace room {

class LineSegments {
  public:
    static constexpr double kBadgeWidth = 38, kBadgeHeight = 18;

    LineSegments(gfx::BitmapContext& ctx, double height) : ctx_(ctx), height_(height) {}

    // A text in a temporary label sized to it; a glow colour draws it glowing.
    void text(const std::string& s, const ui::Font& font, const ui::Color& color,
              const std::optional<ui::Color>& glow = std::nullopt);
    // A badge image in a 38 x 18 box; a shadow colour adds a blur-5 shadow.
    void badge(const ui::ImagePtr& image, const std::optional<ui::Color>& shadow = std::nullopt);
    // A square image of the given side, 2 points after the current x.
    void square(const ui::ImagePtr& image, double side);

    double x() const { return x_; }

    // "vip-1" for a super VIP, "vip-2" for a VIP, none otherwise.
    static ui::ImagePtr BadgeFor(bool superVip, bool vip);

  private:
    gfx::BitmapContext& ctx_;
    double height_;
    double x_ = 0;
};

}  // namespace room
