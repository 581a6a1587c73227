/*
 * Draws blurred shadows with cairo: a shape is recorded, its ink rendered to an 8-bit alpha mask,
 * the mask blurred, and the mask painted in the shadow's colour. Place first splits the drawing's
 * position into whole pixels and a remainder; MakeMask builds the mask relative to that
 * whole-pixel origin, and PaintMask adds the origin and offset back. DrawShadowOf paints the
 * shadow alone and can keep its mask in a ShadowMask between calls, while DrawWithShadow builds a
 * mask per call and then paints the drawing over it.
 */
#include "platform/graphics/Shadow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/BitmapContext.h"

namespace gfx {

// For a deviation of 4 this is floor(7.52 + 0.5) = 8. The negated test also turns NaN into 0, and
// the cap keeps the width near 6000, so the 32-bit sums in BoxPass cannot overflow.
int ShadowBoxWidth(double sigmaPixels) {
    if (!(sigmaPixels > 0)) return 0;
    const double s = std::min(sigmaPixels, kMaxShadowBlur * 16);
    return int(std::floor(s * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
}

// Widths 8 and 9 both give 12. It must cover what the three boxes of BlurAlpha spread, or the blur
// would be cut at the mask's edge; widths up to 1 give 0 because BlurAlpha then does nothing.
int ShadowReachPixels(double sigmaPixels) {
    const int d = ShadowBoxWidth(sigmaPixels);
    if (d <= 1) return 0;
    return d % 2 ? 3 * (d - 1) / 2 : 3 * d / 2;
}

double ShadowReach(double blur, double scale) {
    if (!(scale > 0)) return 0;
    const double sigma = std::clamp(blur, 0.0, kMaxShadowBlur) / 2 * scale;
    return ShadowReachPixels(sigma) / scale;
}

namespace {

// One box pass along a line of n values `step` apart: each value becomes
// the mean of the window [i - before, i + after], zero outside the line.
void BoxPass(std::uint16_t* line, int n, std::ptrdiff_t step, int before, int after,
             std::vector<std::uint32_t>& tmp) {
    const int width = before + after + 1;
    tmp.resize(size_t(n));
    // The results overwrite the line, so the window reads its inputs from this copy.
    for (int i = 0; i < n; ++i) tmp[size_t(i)] = line[i * step];
    std::uint32_t sum = 0;
    // Holds the first `after` values; each step below then adds the one entering on the right
    // before removing the one leaving on the left.
    for (int i = 0; i < std::min(after, n); ++i) sum += tmp[size_t(i)];
    for (int i = 0; i < n; ++i) {
        if (i + after < n) sum += tmp[size_t(i + after)];
        if (i - before - 1 >= 0) sum -= tmp[size_t(i - before - 1)];
        // The divisor stays the full width near the ends too, so values fade towards them; adding
        // half the width rounds to nearest.
        line[i * step] = std::uint16_t((sum + std::uint32_t(width) / 2) / std::uint32_t(width));
    }
}

std::uint64_t Mix(std::uint64_t h, double v) {
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof v);
    for (int i = 0; i < 8; ++i) h = (h ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ull;
    return h;
}

// The blurred alpha of a recording (its pixels measured from the drawing's
// origin), cut to `world` where given.
void MakeMask(cairo_surface_t* rec, double sigma, const Rect* world, int& made,
              cairo_surface_t*& alpha, double& x, double& y, double& grain, bool& cut) {
    alpha = nullptr, x = y = 0, grain = 1, cut = false;
    double ix = 0, iy = 0, iw = 0, ih = 0;
    cairo_recording_surface_ink_extents(rec, &ix, &iy, &iw, &ih);
    // No ink leaves alpha null, which PaintMask takes as nothing to paint.
    if (!(iw > 0 && ih > 0)) return;
    const int reach = ShadowReachPixels(sigma);
    double x0 = std::floor(ix) - reach, y0 = std::floor(iy) - reach;
    double x1 = std::ceil(ix + iw) + reach, y1 = std::ceil(iy + ih) + reach;
    // The bitmap is widened by the reach, since ink just outside it still blurs into view.
    if (world) {
        const double wx0 = std::floor(world->MinX()) - reach,
                     wy0 = std::floor(world->MinY()) - reach;
        const double wx1 = std::ceil(world->MaxX()) + reach, wy1 = std::ceil(world->MaxY()) + reach;
        if (x0 < wx0 || y0 < wy0 || x1 > wx1 || y1 > wy1) cut = true;
        x0 = std::max(x0, wx0), y0 = std::max(y0, wy0);
        x1 = std::min(x1, wx1), y1 = std::min(y1, wy1);
    }
    // A shadow wholly off the bitmap ends here with cut already set, so a kept empty result is not
    // reused once the drawing moves.
    if (!(x1 > x0 && y1 > y0)) return;
    const double w = x1 - x0, h = y1 - y0;
    // A coarser grain for a shadow larger than the bound: the blur hides it.
    if (w * h > double(kMaxShadowPixels)) grain = std::sqrt(w * h / double(kMaxShadowPixels));
    // Long thin shadows can pass the area bound, so each side is bounded as well. By area, 4096 x
    // 4096 pixels give grain 2 and a 2048 x 2048 mask.
    grain = std::max({grain, w / 16384, h / 16384});
    const int mw = std::max(1, int(std::ceil(w / grain))),
              mh = std::max(1, int(std::ceil(h / grain)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, 1 / grain, 1 / grain);
    cairo_translate(cr, -x0, -y0);
    cairo_set_source_surface(cr, rec, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo must finish its drawing before the bytes are touched directly, and be told afterwards
    // that they changed.
    cairo_surface_flush(s);
    BlurAlpha(cairo_image_surface_get_data(s), mw, mh, cairo_image_surface_get_stride(s),
              sigma / grain);
    cairo_surface_mark_dirty(s);
    alpha = s, x = x0, y = y0;
    ++made;
}

// The mask's alpha in the colour, its corner `x, y` pixels from the
// context's pixel origin.
void PaintMask(cairo_t* cr, cairo_surface_t* alpha, double x, double y, double grain,
               const Color& c, double opacity) {
    if (!alpha || opacity <= 0) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, std::clamp(c.a * opacity, 0.0, 1.0));
    cairo_pattern_t* p = cairo_pattern_create_for_surface(alpha);
    cairo_matrix_t pm;
    // A pattern matrix maps the context to the mask, the inverse of placing it: with x = 10 and
    // grain 2, context pixel 30 reads mask pixel 10.
    cairo_matrix_init_scale(&pm, 1 / grain, 1 / grain);
    cairo_matrix_translate(&pm, -x, -y);
    cairo_pattern_set_matrix(p, &pm);
    // At grain 1 the mask lies on whole pixels and is copied one to one; a coarser one is smoothed
    // as it stretches.
    cairo_pattern_set_filter(p, grain == 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    cairo_mask(cr, p);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

}  // namespace

void BlurAlpha(std::uint8_t* data, int width, int height, int stride, double sigmaPixels) {
    const int d = ShadowBoxWidth(sigmaPixels);
    if (!data || width <= 0 || height <= 0 || d <= 1) return;
    // Sixteen bits between passes: a faint tail keeps its smooth steps.
    std::vector<std::uint16_t> plane(size_t(width) * size_t(height));
    // Multiplying by 257 spreads 0..255 over exactly 0..65535; the last loop divides it back,
    // rounding to nearest.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[size_t(y) * width + x] = std::uint16_t(data[size_t(y) * stride + x] * 257);
    struct Box {
        int before, after;
    };
    const bool odd = d % 2;
    // For d = 4 the boxes reach 2 and 1, 1 and 2, then 2 and 2 pixels: the two off-centre ones
    // cancel, so the shadow does not drift.
    const Box boxes[3] = {odd ? Box{(d - 1) / 2, (d - 1) / 2} : Box{d / 2, d / 2 - 1},
                          odd ? Box{(d - 1) / 2, (d - 1) / 2} : Box{d / 2 - 1, d / 2},
                          odd ? Box{(d - 1) / 2, (d - 1) / 2} : Box{d / 2, d / 2}};
    std::vector<std::uint32_t> tmp;
    for (const Box& b : boxes)
        for (int y = 0; y < height; ++y)
            BoxPass(plane.data() + size_t(y) * width, width, 1, b.before, b.after, tmp);
    for (const Box& b : boxes)
        for (int x = 0; x < width; ++x)
            BoxPass(plane.data() + x, height, width, b.before, b.after, tmp);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            data[size_t(y) * stride + x] = std::uint8_t((plane[size_t(y) * width + x] + 128) / 257);
}

ShadowMask::~ShadowMask() {
    clear();
}

// The count in made_ survives, so it covers every rebuild of this mask.
void ShadowMask::clear() {
    if (alpha_) cairo_surface_destroy(alpha_);
    alpha_ = nullptr;
    valid_ = cut_ = false;
}

std::int64_t ShadowMask::pixels() const {
    if (!alpha_) return 0;
    return std::int64_t(cairo_image_surface_get_width(alpha_)) *
           cairo_image_surface_get_height(alpha_);
}

namespace {

// Where a shadow lands, in pixels of the target.
struct Placement {
    cairo_matrix_t m;
    double sigma = 0;
    double ox = 0, oy = 0;  // the whole pixel the drawing's origin is taken to
    double dx = 0, dy = 0;  // the offset in whole pixels
    bool world = false;     // drawn into a bitmap: the shadow is cut to it
    Rect worldRect;         // that bitmap, from the drawing's origin
};

bool Place(cairo_t* cr, int pw, int ph, const Shadow& shadow, Placement& p) {
    cairo_get_matrix(cr, &p.m);
    // The root of the determinant is one scale for both axes: 1 by 4 gives 2. A matrix that
    // flattens the drawing gives 0 and is refused.
    const double linear = std::sqrt(std::abs(p.m.xx * p.m.yy - p.m.xy * p.m.yx));
    if (!(linear > 0) || !std::isfinite(p.m.x0) || !std::isfinite(p.m.y0)) return false;
    p.sigma = std::clamp(shadow.blur, 0.0, kMaxShadowBlur) / 2 * linear;
    double dx = shadow.offset.width, dy = shadow.offset.height;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    // Turns and scales the offset with the drawing, leaving out the translation.
    cairo_matrix_transform_distance(&p.m, &dx, &dy);
    p.ox = std::round(p.m.x0), p.oy = std::round(p.m.y0);
    p.dx = std::round(dx), p.dy = std::round(dy);
    p.world = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE;
    // With the origin at 100 and an offset of 5, the bitmap's left edge is at -105 as the mask
    // measures it.
    if (p.world) p.worldRect = Rect(-p.ox - p.dx, -p.oy - p.dy, pw, ph);
    return true;
}

}  // namespace

void BitmapContext::DrawShadowOf(const Shadow& shadow,
                                 const std::function<void(BitmapContext&)>& shape, ShadowMask* mask,
                                 std::uint64_t key) {
    if (!cr_ || !(shadow.color.a > 0) || !(alpha_ > 0)) return;
    Placement p;
    if (!Place(cr_, pw_, ph_, shadow, p)) return;
    // The shape is drawn at its phase within a pixel, to a quarter.
    const double qx = std::round((p.m.x0 - p.ox) * 4) / 4, qy = std::round((p.m.y0 - p.oy) * 4) / 4;
    std::uint64_t k = key;
    // Colour, opacity and offset stay out of the key because they are applied only when painting.
    for (double v : {p.m.xx, p.m.yx, p.m.xy, p.m.yy, qx, qy, p.sigma}) k = Mix(k, v);
    ShadowMask once;
    // Without a mask, or with key 0, a temporary is used and nothing is kept.
    ShadowMask& m = mask && key ? *mask : once;
    const bool kept = m.valid_ && m.key_ == k &&
                      (!m.cut_ || (m.cutX_ == p.worldRect.X() && m.cutY_ == p.worldRect.Y()));
    if (!kept) {
        // Must come before MakeMask, which overwrites alpha_ without destroying the old surface.
        m.clear();
        auto rec = Recording(1);
        if (!rec->Valid()) return;
        cairo_matrix_t at = p.m;
        // Only the remainder within the pixel is recorded, so the mask does not depend on which
        // whole pixel it lands on.
        at.x0 = qx, at.y0 = qy;
        cairo_set_matrix(rec->cr_, &at);
        shape(*rec);
        MakeMask(cairo_get_target(rec->cr_), p.sigma, p.world ? &p.worldRect : nullptr, m.made_,
                 m.alpha_, m.x_, m.y_, m.grain_, m.cut_);
        m.cutX_ = p.worldRect.X(), m.cutY_ = p.worldRect.Y();
        // Set even when the shape drew nothing, so an empty shape is not recorded again.
        m.key_ = k, m.valid_ = true;
    }
    PaintMask(cr_, m.alpha_, p.ox + p.dx + m.x_, p.oy + p.dy + m.y_, m.grain_, shadow.color,
              alpha_);
}

void BitmapContext::DrawWithShadow(const Shadow& shadow,
                                   const std::function<void(BitmapContext&)>& draw) {
    if (!cr_) return;
    Placement p;
    // With no visible shadow, or a placement that cannot be used, the drawing goes straight to
    // this context.
    if (!(shadow.color.a > 0) || !Place(cr_, pw_, ph_, shadow, p)) {
        draw(*this);
        return;
    }
    // Drawn once, exactly where it lands within its pixel: both the shadow
    // and what is shown come from the one recording.
    auto rec = Recording(1);
    if (!rec->Valid()) return;
    cairo_matrix_t at = p.m;
    at.x0 -= p.ox, at.y0 -= p.oy;
    cairo_set_matrix(rec->cr_, &at);
    draw(*rec);
    // Borrowed from rec, which must live until the last paint below.
    cairo_surface_t* drawn = cairo_get_target(rec->cr_);
    ShadowMask m;
    MakeMask(drawn, p.sigma, p.world ? &p.worldRect : nullptr, m.made_, m.alpha_, m.x_, m.y_,
             m.grain_, m.cut_);
    PaintMask(cr_, m.alpha_, p.ox + p.dx + m.x_, p.oy + p.dy + m.y_, m.grain_, shadow.color,
              alpha_);
    double ix = 0, iy = 0, iw = 0, ih = 0;
    cairo_recording_surface_ink_extents(drawn, &ix, &iy, &iw, &ih);
    if (!(iw > 0 && ih > 0)) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    // Bounded by what was drawn: a recording painted whole would be unbounded.
    cairo_new_path(cr_);
    // One spare pixel on each side: ink from 0.3 to 5.3 gives a rectangle from -1 to 7.
    cairo_rectangle(cr_, p.ox + std::floor(ix) - 1, p.oy + std::floor(iy) - 1,
                    std::ceil(ix + iw) - std::floor(ix) + 2,
                    std::ceil(iy + ih) - std::floor(iy) + 2);
    cairo_clip(cr_);
    // Placed at the whole-pixel origin, as the recording already holds the remainder.
    cairo_set_source_surface(cr_, drawn, p.ox, p.oy);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_restore(cr_);
}

}  // namespace gfx
