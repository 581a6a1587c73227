#include "platform/ui/KeptDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace ui {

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
        // Where the drawing reaches (a glow, a text wider than the view),
        // then the drawing itself at whole pixels of the context's scale.
        clear();
        auto rec = gfx::BitmapContext::Recording(s);
        rec->Save();
        draw(*rec);
        rec->Restore();
        const Rect ink = rec->InkPixels();
        if (!ink.IsEmpty()) {
            x_ = int(std::floor(ink.MinX())), y_ = int(std::floor(ink.MinY()));
            const int w = int(std::ceil(ink.MaxX())) - x_, h = int(std::ceil(ink.MaxY())) - y_;
            // No more pixels in all than one bitmap may hold: a larger
            // drawing is drawn straight in, once a frame.
            direct_ = std::int64_t(w) * h > gfx::kMaxImagePixels;
            for (int ty = 0; ty < h && !direct_; ty += kTileSide)
                for (int tx = 0; tx < w && !direct_; tx += kTileSide) {
                    const int tw = std::min(kTileSide, w - tx), th = std::min(kTileSide, h - ty);
                    auto made = std::make_unique<gfx::BitmapContext>(Size{tw / s, th / s}, s);
                    if (!made->Valid()) {
                        direct_ = true;
                        break;
                    }
                    made->Translate(-(x_ + tx) / s, -(y_ + ty) / s);
                    draw(*made);
                    tiles_.push_back(Tile{std::move(made), tx, ty});
                }
            if (direct_) tiles_.clear();
        }
        key_ = look.value();
        kept_ = true;
        if (!direct_) ++made_;
    }
    if (direct_) {
        draw(ctx);
        return;
    }
    const int px = int(std::lround(m.tx)) + x_, py = int(std::lround(m.ty)) + y_;
    for (const Tile& tile : tiles_) ctx.DrawBitmapAtPixel(*tile.picture, px + tile.x, py + tile.y);
}

std::int64_t KeptDrawing::picturePixels() const {
    std::int64_t n = 0;
    for (const Tile& tile : tiles_)
        n += std::int64_t(tile.picture->PixelWidth()) * tile.picture->PixelHeight();
    return n;
}

}  // namespace ui
