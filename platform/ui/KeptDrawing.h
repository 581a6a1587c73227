#pragma once
// A view that moves is drawn once and its picture moved: a view's drawRect
// hands its drawing to a KeptDrawing with a key of what it shows, and the
// drawing runs only when the key, the view's size or the drawing's scale
// changes, into a recording; otherwise the kept picture is copied where the
// view now is, at whole pixels. The picture is kept in tiles made from the
// recording (never by running the drawing again), and only those the
// context's clip shows: a tile is made when it first comes into the clip and
// let go once the drawing has moved on with the tile out of every clip it was
// drawn in at its last place. A line far wider than the pane it crosses so
// keeps no more than the pane's width and two tiles; what its recording
// holds is bounded by what its owner lets it draw.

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
    // Times the drawing ran into a kept recording.
    int picturesMade() const { return made_; }
    // Tiles made from the recording so far.
    int tilesMade() const { return tilesMade_; }
    // The tiles kept now, and their pixels; none while nothing shows.
    int tiles() const { return int(tiles_.size()); }
    std::int64_t picturePixels() const;
    void clear();

    static constexpr int kTileSide = 1024;

  private:
    struct Tile {
        std::unique_ptr<gfx::BitmapContext> picture;
        int x = 0, y = 0;  // pixels from the picture's corner
    };
    struct PixelBox {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };
    // The recording into `cr` with the picture's corner at pixel (x, y), only `part` of it.
    void Replay(cairo_t* cr, int x, int y, const PixelBox& part, double alpha) const;
    const Tile* TileAt(int x, int y, double scale);

    std::uint64_t key_ = 0;
    bool kept_ = false;
    bool direct_ = false;  // too far-reaching to tile: the recording is replayed straight in
    std::unique_ptr<gfx::BitmapContext> recording_;
    std::vector<Tile> tiles_;
    int x_ = 0, y_ = 0;  // the picture's pixel offset from the view's origin
    int w_ = 0, h_ = 0;  // its pixels; none when the drawing shows nothing
    // Where the picture was last put, and the union of the clips it was
    // drawn in there (a frame may draw in several boxes), in its pixels.
    bool placed_ = false;
    int atX_ = 0, atY_ = 0;
    PixelBox seen_;
    int made_ = 0, tilesMade_ = 0;
};

}  // namespace ui
