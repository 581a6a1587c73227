#include "platform/ui/KeptDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

// Pixels a picture or its place may reach from the view's origin and still
// be tiled; past them it is replayed straight in, once a frame.
constexpr double kMaxReach = double(1 << 28);

// Pixels of the picture replayed around a tile (wider than any glyph).
constexpr int kTileMargin = 256;

bool Meet(int a0, int a1, int b0, int b1) {
    return std::max(a0, b0) < std::min(a1, b1);
}

}  // namespace

void KeptDrawing::clear() {
    recording_.reset();
    tiles_.clear();
    kept_ = direct_ = placed_ = false;
    x_ = y_ = w_ = h_ = 0;
    seen_ = {};
}

void KeptDrawing::DrawInto(gfx::BitmapContext& ctx, const Size& bounds, std::uint64_t key,
                           const Draw& draw) {
    const AffineTransform m = ctx.DeviceTransform();
    const double s = m.a;
    // A recording (a display measuring where views draw) takes the copy too:
    // the drawing is then made once for both.
    const bool recording = ctx.Valid() && cairo_surface_get_type(cairo_get_target(ctx.Cairo())) ==
                                              CAIRO_SURFACE_TYPE_RECORDING;
    if (!(ctx.DrawsPixelsOver() || recording) || m.b != 0 || m.c != 0 || s <= 0 || m.d != s) {
        draw(ctx);
        return;
    }
    LookSignature look;
    look << key << bounds.width << bounds.height << s;
    if (!kept_ || key_ != look.value()) {
        // The drawing runs once, into a recording that also tells where it
        // reaches (a glow, a text wider than the view); tiles are made from
        // the recording, at whole pixels of the context's scale.
        clear();
        auto rec = gfx::BitmapContext::Recording(s);
        rec->Save();
        draw(*rec);
        rec->Restore();
        ++made_;
        const Rect ink = rec->InkPixels();
        if (rec->Valid() && !ink.IsEmpty()) {
            const double x0 = std::floor(ink.MinX()), y0 = std::floor(ink.MinY());
            const double x1 = std::ceil(ink.MaxX()), y1 = std::ceil(ink.MaxY());
            direct_ = !(x0 >= -kMaxReach && y0 >= -kMaxReach && x1 <= kMaxReach && y1 <= kMaxReach);
            if (!direct_) x_ = int(x0), y_ = int(y0), w_ = int(x1 - x0), h_ = int(y1 - y0);
            recording_ = std::move(rec);
        }
        key_ = look.value();
        kept_ = true;
    }
    if (!recording_) return;
    cairo_t* cr = ctx.Cairo();
    const double ox = std::round(m.tx), oy = std::round(m.ty);
    if (direct_ || std::abs(ox) > kMaxReach || std::abs(oy) > kMaxReach) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, cairo_get_target(recording_->Cairo()), ox, oy);
        cairo_paint_with_alpha(cr, ctx.Alpha());
        cairo_restore(cr);
        return;
    }
    // The picture's corner in the context's pixels.
    const int px = int(ox) + x_, py = int(oy) + y_;
    if (recording) {
        // Measured, not shown: the picture's reach, with no tile made.
        Replay(cr, px, py, PixelBox{0, 0, w_, h_}, ctx.Alpha());
        return;
    }
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    auto inPicture = [](double v, int at, int side) {
        return int(std::clamp(v - at, 0.0, double(side)));
    };
    const PixelBox shown{inPicture(std::floor(cx0), px, w_), inPicture(std::floor(cy0), py, h_),
                         inPicture(std::ceil(cx1), px, w_), inPicture(std::ceil(cy1), py, h_)};
    if (!placed_ || px != atX_ || py != atY_) {
        // Moved on: tiles that no clip showed at the last place go.
        if (placed_)
            std::erase_if(tiles_, [&](const Tile& t) {
                return seen_.empty() ||
                       !Meet(t.x, t.x + t.picture->PixelWidth(), seen_.x0, seen_.x1) ||
                       !Meet(t.y, t.y + t.picture->PixelHeight(), seen_.y0, seen_.y1);
            });
        placed_ = true, atX_ = px, atY_ = py, seen_ = {};
    }
    if (shown.empty()) return;
    seen_ = seen_.empty() ? shown
                          : PixelBox{std::min(seen_.x0, shown.x0), std::min(seen_.y0, shown.y0),
                                     std::max(seen_.x1, shown.x1), std::max(seen_.y1, shown.y1)};
    for (int ty = shown.y0 / kTileSide * kTileSide; ty < shown.y1; ty += kTileSide)
        for (int tx = shown.x0 / kTileSide * kTileSide; tx < shown.x1; tx += kTileSide) {
            if (const Tile* tile = TileAt(tx, ty, s))
                ctx.DrawBitmapAtPixel(*tile->picture, px + tx, py + ty);
            else  // no bitmap to be had: the recording straight in
                Replay(cr, px, py,
                       PixelBox{tx, ty, std::min(tx + kTileSide, w_), std::min(ty + kTileSide, h_)},
                       ctx.Alpha());
        }
}

void KeptDrawing::Replay(cairo_t* cr, int x, int y, const PixelBox& part, double alpha) const {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x + part.x0, y + part.y0, part.x1 - part.x0, part.y1 - part.y0);
    cairo_clip(cr);
    // The recording's origin is the view's: the picture's corner lies x_, y_ from it.
    cairo_set_source_surface(cr, cairo_get_target(recording_->Cairo()), x - x_, y - y_);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

const KeptDrawing::Tile* KeptDrawing::TileAt(int x, int y, double scale) {
    for (const Tile& tile : tiles_)
        if (tile.x == x && tile.y == y) return &tile;
    const int w = std::min(kTileSide, w_ - x), h = std::min(kTileSide, h_ - y);
    auto made = std::make_unique<gfx::BitmapContext>(Size{w / scale, h / scale}, scale);
    if (!made->Valid() || made->PixelWidth() != w || made->PixelHeight() != h) return nullptr;
    // Replayed with a margin of the picture around it: a glyph cut by the
    // edge of the bitmap it is drawn in may lose a row of its edge pixels,
    // so none is cut near the tile.
    const PixelBox padded{std::max(0, x - kTileMargin), std::max(0, y - kTileMargin),
                          std::min(w_, x + w + kTileMargin), std::min(h_, y + h + kTileMargin)};
    gfx::BitmapContext wide(Size{(padded.x1 - padded.x0) / scale, (padded.y1 - padded.y0) / scale},
                            scale);
    if (wide.Valid() && wide.PixelWidth() == padded.x1 - padded.x0 &&
        wide.PixelHeight() == padded.y1 - padded.y0) {
        Replay(wide.Cairo(), -padded.x0, -padded.y0, padded, 1);
        made->DrawBitmapAtPixel(wide, padded.x0 - x, padded.y0 - y);
    } else {
        Replay(made->Cairo(), -x, -y, PixelBox{x, y, x + w, y + h}, 1);
    }
    ++tilesMade_;
    tiles_.push_back(Tile{std::move(made), x, y});
    return &tiles_.back();
}

std::int64_t KeptDrawing::picturePixels() const {
    std::int64_t n = 0;
    for (const Tile& tile : tiles_)
        n += std::int64_t(tile.picture->PixelWidth()) * tile.picture->PixelHeight();
    return n;
}

}  // namespace ui
