#include "platform/ui/KeptDrawing.h"

#include <cairo.h>

#include <cmath>

#include "platform/graphics/BitmapContext.h"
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
            auto made = std::make_unique<gfx::BitmapContext>(Size{w / s, h / s}, s);
            if (!made->Valid()) {
                draw(ctx);
                return;
            }
            made->Translate(-x_ / s, -y_ / s);
            draw(*made);
            picture_ = std::move(made);
        }
        key_ = look.value();
        kept_ = true;
        ++made_;
    }
    if (picture_)
        ctx.DrawBitmapAtPixel(*picture_, int(std::lround(m.tx)) + x_, int(std::lround(m.ty)) + y_);
}

}  // namespace ui
