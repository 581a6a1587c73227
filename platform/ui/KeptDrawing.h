#pragma once
// A view that moves is drawn once and its picture moved: a view's drawRect
// hands its drawing to a KeptDrawing with a key of what it shows, and the
// drawing runs only when the key, the view's size or the drawing's scale
// changes; otherwise the kept picture is copied where the view now is, at
// whole pixels.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/Types.h"

namespace ui {

class KeptDrawing {
  public:
    using Draw = std::function<void(gfx::BitmapContext&)>;
    // Draws what `draw` draws in `bounds` (the view's bounds' space) into
    // `ctx`. A context that cannot take a copy (a turn, a skew, another
    // blend) is drawn into directly.
    void DrawInto(gfx::BitmapContext& ctx, const Size& bounds, std::uint64_t key, const Draw& draw);
    // Times the drawing ran into a kept picture.
    int picturesMade() const { return made_; }
    // The kept picture's pixels; none while nothing is kept.
    const gfx::BitmapContext* picture() const { return picture_.get(); }
    void clear() { picture_.reset(), kept_ = false; }

  private:
    std::uint64_t key_ = 0;
    bool kept_ = false;
    std::unique_ptr<gfx::BitmapContext> picture_;  // null when the drawing shows nothing
    int x_ = 0, y_ = 0;  // the picture's pixel offset from the view's origin
    int made_ = 0;
};

}  // namespace ui
