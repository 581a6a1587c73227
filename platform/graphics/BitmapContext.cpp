/*
 * Draws shapes, images and text in points through a cairo context, onto either an ARGB32 bitmap or
 * an unbounded recording. The constructors leave cr_ null when no surface can be made, and methods
 * that touch cairo test it first, so an invalid context ignores drawing. Cairo holds the matrix,
 * clip, path, operator and line width; fill colour, stroke colour and alpha are kept beside it and
 * reach cairo only when something is painted, through SetSource. Convenience calls such as
 * FillRect build a fresh path and hand it to FillPath or StrokePath, while images go through
 * PaintSlice and text through ShowLayout. MakeImage and CopyRGBA turn the premultiplied result
 * into straight RGBA.
 */
#include "platform/graphics/BitmapContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/TextLayout.h"

namespace gfx {

// A zero, negative or NaN scale falls back to 1, since the comparison is false for each of them.
// size_ keeps the requested size even when the bitmap can't be made.
BitmapContext::BitmapContext(Size size, double scale) : size_(size), scale_(scale > 0 ? scale : 1) {
    // Part pixels round up: 10.25 points at scale 2 is 20.5 and gives 21 pixels. The small
    // subtraction absorbs floating point noise, so a product of 300.0000000001 gives 300 and not
    // 301.
    pw_ = static_cast<int>(std::ceil(size.width * scale_ - 1e-9));
    ph_ = static_cast<int>(std::ceil(size.height * scale_ - 1e-9));
    // The product is widened to 64 bits before the comparison, as two sides that pass singly could
    // overflow an int when multiplied.
    if (pw_ <= 0 || ph_ <= 0 || pw_ > kMaxImageSide || ph_ > kMaxImageSide ||
        int64_t(pw_) * ph_ > kMaxImagePixels) {
        pw_ = ph_ = 0;
        return;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw_, ph_);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        pw_ = ph_ = 0;
        return;
    }
    cr_ = cairo_create(s);
    // cairo_create took its own reference, so this drops only the local one; the surface now lives
    // exactly as long as cr_ needs it.
    cairo_surface_destroy(s);
    // The scale sits at the bottom of the matrix, which is why later calls can work in points and
    // why CurrentTransform has to divide it out again.
    cairo_scale(cr_, scale_, scale_);
}

// Null extents make the recording unbounded. pw_ and ph_ stay 0, which is what keeps CopyRGBA from
// asking this surface for pixels it doesn't have.
BitmapContext::BitmapContext(RecordingTag, double scale) : scale_(scale > 0 ? scale : 1) {
    cairo_surface_t* s = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    cr_ = cairo_create(s);
    cairo_surface_destroy(s);
    cairo_scale(cr_, scale_, scale_);
}

std::unique_ptr<BitmapContext> BitmapContext::Recording(double scale) {
    return std::make_unique<BitmapContext>(RecordingTag{}, scale);
}

Rect BitmapContext::InkPixels() const {
    if (!cr_) return Rect();
    cairo_surface_t* s = cairo_get_target(cr_);
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_RECORDING) return Rect();
    double x = 0, y = 0, w = 0, h = 0;
    // The extents come back in the surface's own units. The scale is part of the context's matrix
    // and already applied to what was recorded, so these are pixels, not points.
    cairo_recording_surface_ink_extents(s, &x, &y, &w, &h);
    return Rect(x, y, w, h);
}

BitmapContext::~BitmapContext() {
    if (cr_) cairo_destroy(cr_);
}

namespace {

// One row of premultiplied ARGB32 as straight R, G, B, A bytes.
void UnpremultiplyRow(const uint32_t* row, int n, uint8_t* out) {
    for (int x = 0; x < n; ++x, out += 4) {
        uint32_t p = row[x], a = p >> 24;
        // Colour can't be recovered from a fully transparent pixel, and dividing by its alpha
        // would be a division by zero.
        if (a == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        if (a == 255) {  // most pixels of a screen: nothing to divide
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out[3] = 255;
            continue;
        }
        out[0] = static_cast<uint8_t>((((p >> 16) & 255) * 255 + a / 2) / a);
        out[1] = static_cast<uint8_t>((((p >> 8) & 255) * 255 + a / 2) / a);
        out[2] = static_cast<uint8_t>(((p & 255) * 255 + a / 2) / a);
        out[3] = static_cast<uint8_t>(a);
    }
}

}  // namespace

ImagePtr BitmapContext::MakeImage() const {
    if (!cr_) return nullptr;
    // Rows are packed without padding, so the stride passed on is the width times 4. The size_t
    // cast comes first so that the whole product is computed in that type.
    std::vector<uint8_t> rgba(size_t(pw_) * ph_ * 4);
    CopyRGBA(0, 0, pw_, ph_, rgba.data(), size_t(pw_) * 4);
    return Image::Create(pw_, ph_, std::move(rgba), scale_);
}

void BitmapContext::CopyRGBA(int x, int y, int w, int h, uint8_t* out, size_t outStride) const {
    if (!cr_) return;
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(pw_, x + w), y1 = std::min(ph_, y + h);
    // Nothing is written when the rectangle misses the bitmap. A recording ends here too, its
    // width and height being 0.
    if (x1 <= x0 || y1 <= y0) return;
    cairo_surface_t* s = cairo_get_target(cr_);
    // Cairo may hold drawing back; the flush must come before the data pointer is read or the copy
    // could miss the latest drawing.
    cairo_surface_flush(s);
    const uint8_t* base = cairo_image_surface_get_data(s);
    // Cairo chooses the row stride, so rows are found by it and not by pw_ * 4.
    const int stride = cairo_image_surface_get_stride(s);
    for (int row = y0; row < y1; ++row) {
        const auto* src = reinterpret_cast<const uint32_t*>(base + size_t(row) * stride) + x0;
        UnpremultiplyRow(src, x1 - x0, out + size_t(row - y0) * outStride + size_t(x0 - x) * 4);
    }
}

// The matrix is put back by hand because a cairo_save and cairo_restore pair would also undo the
// clip this call is meant to leave behind. Negative sizes become 0, which clips everything away.
// The current path is lost.
void BitmapContext::ClipToPixelRect(int x, int y, int w, int h) {
    if (!cr_) return;
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, std::max(0, w), std::max(0, h));
    cairo_clip(cr_);
    cairo_set_matrix(cr_, &m);
}

// Unlike ClipToPixelRect, nothing here has to outlast the call, so save and restore can wrap both
// the matrix and the operator. The current clip still limits what is cleared.
void BitmapContext::ClearPixelRect(int x, int y, int w, int h) {
    if (!cr_ || w <= 0 || h <= 0) return;
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

// Two stacks move together: cairo's, with matrix, clip, operator, line width and antialiasing, and
// stack_, with the values cairo doesn't know. The current path belongs to neither.
void BitmapContext::Save() {
    if (!cr_) return;
    cairo_save(cr_);
    stack_.push_back({fill_, stroke_, alpha_});
}

void BitmapContext::Restore() {
    // An unmatched Restore is ignored; passing it to cairo would put the context into a lasting
    // error state.
    if (!cr_ || stack_.empty()) return;
    cairo_restore(cr_);
    fill_ = stack_.back().fill;
    stroke_ = stack_.back().stroke;
    alpha_ = stack_.back().alpha;
    stack_.pop_back();
}

void BitmapContext::Translate(double x, double y) {
    if (cr_) cairo_translate(cr_, x, y);
}
void BitmapContext::ScaleBy(double sx, double sy) {
    // A zero factor would make the matrix singular, which cairo treats as an error that stops all
    // further drawing, so such a call leaves the transform as it was.
    if (cr_ && sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}
void BitmapContext::Rotate(double radians) {
    if (cr_) cairo_rotate(cr_, radians);
}
// The new transform applies to coordinates first and the existing matrix after it, as with
// Translate and ScaleBy. Cairo's field order xx, yx, xy, yy, x0, y0 matches a, b, c, d, tx, ty.
void BitmapContext::Concat(const AffineTransform& t) {
    if (!cr_) return;
    if (t.a * t.d - t.b * t.c == 0) return;  // cairo refuses singular matrices
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr_, &m);
}
AffineTransform BitmapContext::CurrentTransform() const {
    if (!cr_) return {};
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Dividing by the scale last takes pixels back to points. At scale 2 after Translate(10, 0),
    // cairo holds xx = 2 and x0 = 20, and the answer is a = 1 and tx = 10.
    return AffineTransform{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}.Concat(
        AffineTransform::MakeScale(1 / scale_, 1 / scale_));
}
AffineTransform BitmapContext::DeviceTransform() const {
    if (!cr_) return {};
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return AffineTransform{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}
// Asks cairo for the operator in force, so the answer stays right after Restore has brought back
// an earlier blend mode.
bool BitmapContext::DrawsPixelsOver() const {
    return cr_ && cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_get_operator(cr_) == CAIRO_OPERATOR_OVER;
}
// Replaces the current alpha and doesn't multiply it; a nested fade has to pass Alpha() times its
// own factor.
void BitmapContext::SetAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
}
void BitmapContext::SetBlendMode(BlendMode mode) {
    if (!cr_) return;
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    if (mode == BlendMode::Copy) op = CAIRO_OPERATOR_SOURCE;
    if (mode == BlendMode::Clear) op = CAIRO_OPERATOR_CLEAR;
    if (mode == BlendMode::Multiply) op = CAIRO_OPERATOR_MULTIPLY;
    cairo_set_operator(cr_, op);
}
void BitmapContext::SetAntialias(bool on) {
    if (cr_) cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Starts a new path, so a path under construction is lost. The clip can only shrink; wrap the call
// in Save and Restore to get the wider one back.
void BitmapContext::ClipToRect(const Rect& r) {
    if (!cr_) return;
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.X(), r.Y(), r.Width(), r.Height());
    cairo_clip(cr_);
}
void BitmapContext::ClipToRoundedRect(const Rect& r, double radius) {
    if (!cr_) return;
    cairo_new_path(cr_);
    AddRoundedRect(r, radius);
    cairo_clip(cr_);
}

void BitmapContext::BeginPath() {
    if (cr_) cairo_new_path(cr_);
}
void BitmapContext::MoveTo(Point p) {
    if (cr_) cairo_move_to(cr_, p.x, p.y);
}
void BitmapContext::LineTo(Point p) {
    if (cr_) cairo_line_to(cr_, p.x, p.y);
}
void BitmapContext::AddRect(const Rect& r) {
    if (cr_) cairo_rectangle(cr_, r.X(), r.Y(), r.Width(), r.Height());
}
void BitmapContext::AddRoundedRect(const Rect& r, double radius) {
    if (!cr_) return;
    // Limits the radius to half the shorter side so that the corner arcs can't overlap: a 40 by 10
    // rectangle with radius 8 gets 5.
    double rad = std::min({radius, std::fabs(r.Width()) / 2, std::fabs(r.Height()) / 2});
    if (rad <= 0) {
        AddRect(r);
        return;
    }
    const double x0 = r.MinX(), y0 = r.MinY(), x1 = r.MaxX(), y1 = r.MaxY();
    // A new subpath prevents a line from the previous current point to the first arc. The arcs run
    // clockwise on screen from the top right corner, and cairo joins each to the next with a
    // straight edge.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x1 - rad, y0 + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr_, x1 - rad, y1 - rad, rad, 0, M_PI / 2);
    cairo_arc(cr_, x0 + rad, y1 - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr_, x0 + rad, y0 + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}
void BitmapContext::AddEllipse(const Rect& r) {
    // An empty rectangle would scale by zero and break the matrix, so it adds nothing.
    if (!cr_ || r.IsEmpty()) return;
    // A unit circle is drawn under a stretched matrix. Cairo converts points as they are added and
    // restore leaves the path alone, so the ellipse remains while a later stroke uses the
    // unstretched pen.
    cairo_save(cr_);
    cairo_translate(cr_, r.MidX(), r.MidY());
    cairo_scale(cr_, r.Width() / 2, r.Height() / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}
void BitmapContext::AddArc(Point c, double radius, double a0, double a1, bool clockwise) {
    if (!cr_) return;
    // Clockwise on screen is cairo's positive direction.
    if (clockwise)
        cairo_arc(cr_, c.x, c.y, radius, a0, a1);
    else
        cairo_arc_negative(cr_, c.x, c.y, radius, a0, a1);
}
void BitmapContext::ClosePath() {
    if (cr_) cairo_close_path(cr_);
}

// Needs a non-null cr_, which the callers have checked.
void BitmapContext::SetSource(const Color& c) {
    if (c.pattern) {
        ImagePtr upright;
        const Image* img = c.pattern.get();
        if (img->Orientation() != ImageOrientation::Up) img = (upright = img->Upright()).get();
        cairo_pattern_t* p = cairo_pattern_create_for_surface(img->Surface());
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // A pattern matrix maps user space to pattern space, the reverse of a drawing transform:
        // with an image scale of 2, point 10 reads pixel 20, so the tile appears at its point
        // size.
        cairo_matrix_init_scale(&m, img->Scale(), img->Scale());
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr_, p);
        cairo_pattern_destroy(p);
    } else {
        cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    }
}

void BitmapContext::FillPath() {
    if (!cr_) return;
    SetSource(fill_);
    if (alpha_ >= 1) {
        cairo_fill(cr_);
        return;
    }
    // Cairo can paint with an extra alpha but not fill with one, so the path becomes a temporary
    // clip and the source is painted through it. This fades colours and patterns alike. As with
    // cairo_fill, the path is used up.
    cairo_save(cr_);
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_restore(cr_);
}
void BitmapContext::StrokePath() {
    if (!cr_) return;
    Color c = stroke_;
    c.a *= alpha_;
    SetSource(c);
    cairo_stroke(cr_);
}
void BitmapContext::ClipToPath() {
    if (cr_) cairo_clip(cr_);
}

void BitmapContext::SetFillColor(const Color& c) {
    fill_ = c;
}
void BitmapContext::SetStrokeColor(const Color& c) {
    stroke_ = c;
}
void BitmapContext::SetLineWidth(double w) {
    if (cr_) cairo_set_line_width(cr_, w);
}
void BitmapContext::FillRect(const Rect& r) {
    if (!cr_) return;
    cairo_new_path(cr_);
    AddRect(r);
    FillPath();
}
void BitmapContext::ClearRect(const Rect& r) {
    if (!cr_) return;
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr_);
    AddRect(r);
    cairo_fill(cr_);
    cairo_restore(cr_);
}
void BitmapContext::StrokeRect(const Rect& r) {
    if (!cr_) return;
    cairo_new_path(cr_);
    AddRect(r);
    StrokePath();
}
void BitmapContext::FillEllipse(const Rect& r) {
    if (!cr_) return;
    cairo_new_path(cr_);
    AddEllipse(r);
    FillPath();
}
void BitmapContext::StrokeLine(Point from, Point to) {
    if (!cr_) return;
    cairo_new_path(cr_);
    MoveTo(from);
    LineTo(to);
    StrokePath();
}
// The shared pointer has a deleter that does nothing, because the caller owns the image. fill_
// must be put back before returning, or it would keep a pointer to an image that may soon be gone.
void BitmapContext::DrawPattern(const Image& image, const Rect& r) {
    if (!cr_) return;
    Color saved = fill_;
    fill_ = Color::Pattern(std::shared_ptr<const Image>(&image, [](const Image*) {}));
    FillRect(r);
    fill_ = saved;
}

namespace {

// Paints source pixels (sx, sy, sw, sh) of the surface into the destination rectangle.
void PaintSlice(cairo_t* cr, cairo_surface_t* surf, double sx, double sy, double sw, double sh,
                double dx, double dy, double dw, double dh, double alpha) {
    // Skips empty slices, such as the middle when the caps fill the whole length, and protects the
    // divisions by sw and sh below.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    // Cutting out a sub-surface makes padding repeat the slice's own edge pixels, so filtering
    // doesn't pull in colour from the neighbouring slice.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(surf, sx, sy, sw, sh);
    cairo_save(cr);
    cairo_new_path(cr);
    // The clip is needed because a padded source has no end: without it the paint would cover
    // everything around the destination.
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, sub, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    // Padding keeps stretched edges from fading into transparency.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(sub);
}

// Splits one axis into cap, middle and cap, in source pixels and destination points.
struct Span {
    // s0 and d0 are starts, s1 and d1 are lengths, not ends.
    double s0, s1, d0, d1;
};
// Returns how many spans were filled: 1 without caps, else 3. Caps are in points and become source
// pixels through the scale. For 40 pixels at scale 2 with caps of 5 and 5 drawn 100 long, the
// source splits into 10, 20, 10 and the destination into 5, 90, 5.
int SplitAxis(double srcLen, double scale, double capA, double capB, double dstStart, double dstLen,
              Span out[3]) {
    if (capA <= 0 && capB <= 0) {
        out[0] = {0, srcLen, dstStart, dstLen};
        return 1;
    }
    double a = capA, b = capB;
    if (a + b > dstLen && a + b > 0) {  // too small for its caps: shrink them evenly
        // Only the destination shrinks; the source caps keep their full pixels. Caps of 10 and 30
        // in a length of 20 give k = 0.5, so 5 and 15 with an empty middle.
        double k = dstLen / (a + b);
        a *= k, b *= k;
    }
    double sa = capA * scale, sb = capB * scale;
    out[0] = {0, sa, dstStart, a};
    out[1] = {sa, srcLen - sa - sb, dstStart + a, dstLen - a - b};
    out[2] = {srcLen - sb, sb, dstStart + dstLen - b, b};
    return 3;
}

}  // namespace

void BitmapContext::DrawImage(const Image& image, const Rect& r, double alpha) {
    if (!cr_ || r.IsEmpty()) return;
    // Holds the rotated copy until the end of the call, since img, surf and caps may all refer to
    // it.
    ImagePtr upright;
    const Image* img = &image;
    if (image.Orientation() != ImageOrientation::Up) img = (upright = image.Upright()).get();
    cairo_surface_t* surf = img->Surface();
    const double w = img->PixelWidth(), h = img->PixelHeight(), s = img->Scale();
    const double a = alpha * alpha_;
    const EdgeInsets& caps = img->CapInsets();
    if (!img->IsStretchable() || caps.IsZero()) {
        PaintSlice(cr_, surf, 0, 0, w, h, r.X(), r.Y(), r.Width(), r.Height(), a);
        return;
    }
    Span xs[3], ys[3];
    int nx = SplitAxis(w, s, caps.left, caps.right, r.X(), r.Width(), xs);
    int ny = SplitAxis(h, s, caps.top, caps.bottom, r.Y(), r.Height(), ys);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            PaintSlice(cr_, surf, xs[i].s0, ys[j].s0, xs[i].s1, ys[j].s1, xs[i].d0, ys[j].d0,
                       xs[i].d1, ys[j].d1, a);
}

void BitmapContext::DrawImageAt(const Image& image, Point p, double alpha) {
    Size s = image.PointSize();
    DrawImage(image, Rect(p, s), alpha);
}

// The copy is pixel for pixel, so neither context's scale plays a part. The source is flushed
// first so that its pending drawing is included.
void BitmapContext::DrawBitmapAtPixel(const BitmapContext& other, int x, int y) {
    if (!cr_ || !other.cr_) return;
    cairo_surface_t* src = cairo_get_target(other.cr_);
    cairo_surface_flush(src);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, other.pw_, other.ph_);
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, src, x, y);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_restore(cr_);
}

Size BitmapContext::DrawText(std::string_view text, const Rect& rect, const TextStyle& style) {
    if (!cr_ || text.empty()) return {0, 0};
    PangoLayout* layout = TextLayoutFor(cr_, text, style.font, rect.Width(), style.lineBreak,
                                        style.numberOfLines, style.alignment, rect.Height());
    const Size used = ShowLayout(layout, rect, style);
    g_object_unref(layout);
    return used;
}

// Joins the runs into one string so that wrapping and shaping see the whole text, and marks each
// run's colour as a byte range in it.
Size BitmapContext::DrawTextRuns(const std::vector<TextRun>& runs, const Rect& rect,
                                 const TextStyle& style) {
    if (!cr_) return {0, 0};
    // Each piece made valid on its own, so the colours' byte ranges hold.
    std::string text;
    PangoAttrList* colours = pango_attr_list_new();
    for (const TextRun& run : runs) {
        // Replacing invalid bytes can change the length, so the ranges are measured on the
        // repaired text and not on run.text.
        gchar* valid = g_utf8_make_valid(run.text.data(), static_cast<gssize>(run.text.size()));
        const size_t begin = text.size();
        text += valid;
        g_free(valid);
        auto channel = [](double v) {
            return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
        };
        // The attributes override the source colour set in ShowLayout, so alpha_ has to be
        // multiplied in here as well. Alpha is kept at 1 or more because Pango takes 0 as not set,
        // which would show a clear run.
        for (PangoAttribute* a :
             {pango_attr_foreground_new(channel(run.color.r), channel(run.color.g),
                                        channel(run.color.b)),
              pango_attr_foreground_alpha_new(
                  std::max<guint16>(1, channel(run.color.a * alpha_)))}) {
            a->start_index = static_cast<guint>(begin);
            a->end_index = static_cast<guint>(text.size());
            // The list takes ownership of the attribute, so it isn't freed here.
            pango_attr_list_insert(colours, a);
        }
    }
    if (text.empty()) {
        pango_attr_list_unref(colours);
        return {0, 0};
    }
    // Not from the cache of layouts: the colours are set on this one.
    PangoLayout* layout = MakeTextLayout(cr_, text, style.font, rect.Width(), style.lineBreak,
                                         style.numberOfLines, style.alignment, rect.Height());
    pango_layout_set_attributes(layout, colours);
    // The layout holds its own reference to the list by now.
    pango_attr_list_unref(colours);
    const Size used = ShowLayout(layout, rect, style);
    g_object_unref(layout);
    return used;
}

// Returns the full size of the laid out text, which may exceed rect even though the drawing is
// clipped to it. Needs a non-null cr_.
Size BitmapContext::ShowLayout(PangoLayout* layout, const Rect& rect, const TextStyle& style) {
    Size used = TextLayoutSize(layout, style.numberOfLines);
    double x = rect.X();
    // Unwrapped layouts have no width of their own: align them here.
    if (pango_layout_get_width(layout) < 0) {
        // For a rectangle 100 wide and text 40 wide, centring moves x by 30 and right alignment by
        // 60.
        if (style.alignment == TextAlignment::Center) x += (rect.Width() - used.width) / 2;
        if (style.alignment == TextAlignment::Right) x += rect.Width() - used.width;
    }
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.X(), rect.Y(), rect.Width(), std::min(rect.Height(), used.height));
    cairo_clip(cr_);
    Color c = style.color;
    c.a *= alpha_;
    SetSource(c);
    cairo_move_to(cr_, x, rect.Y());
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    return used;
}

Size BitmapContext::DrawTextAt(std::string_view text, Point p, const Font& font,
                               const Color& color) {
    Size s = MeasureText(text, font);
    TextStyle style;
    style.font = font;
    style.color = color;
    style.lineBreak = LineBreakMode::Clip;
    style.numberOfLines = 0;
    // The extra point each way keeps the layout width and the clip in ShowLayout from cutting text
    // that ends exactly at its measured size.
    return DrawText(text, Rect(p, Size{s.width + 1, s.height + 1}), style);
}

ImagePtr RenderTextImage(std::string_view text, const TextStyle& style, Size size, double scale) {
    if (text.empty()) return nullptr;
    // Measured with the requested width, so that a height taken from the text allows for its
    // wrapping. A size of 200 by 0 with text measuring 180 by 34 gives a box of 200 by 34, or 400
    // by 68 pixels at scale 2.
    Size fit = MeasureText(text, style.font, size.width, style.lineBreak, style.numberOfLines);
    Size box{size.width > 0 ? size.width : fit.width, size.height > 0 ? size.height : fit.height};
    BitmapContext ctx(box, scale);
    if (!ctx.Valid()) return nullptr;
    ctx.DrawText(text, Rect(Point{}, box), style);
    return ctx.MakeImage();
}

}  // namespace gfx
