#pragma once
// A view that moves is drawn once and its picture moved: a view's drawRect
// hands its drawing to a KeptDrawing with a key of what it shows, and the
// drawing runs only when the key, the view's size or the drawing's scale
// changes; otherwise the kept picture is copied where the view now is, at
// whole pixels. A picture wider or taller than one bitmap may be is kept in
// tiles, so a long line too is drawn once.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
    // The kept picture's tiles, and their pixels; none while nothing is kept.
    int tiles() const { return int(tiles_.size()); }
    std::int64_t picturePixels() const;
    void clear() { tiles_.clear(), kept_ = direct_ = false; }

    static constexpr int kTileSide = 4096;

  private:
    std::uint64_t key_ = 0;
    bool kept_ = false;
    bool direct_ = false;  // too large to keep: drawn straight in
    struct Tile {
        std::unique_ptr<gfx::BitmapContext> picture;
        int x = 0, y = 0;  // pixels from the picture's corner
    };
    std::vector<Tile> tiles_;  // none when the drawing shows nothing
    int x_ = 0, y_ = 0;        // the picture's pixel offset from the view's origin
    int made_ = 0;
};

}  // namespace ui
