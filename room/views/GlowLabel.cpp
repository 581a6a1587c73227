/*
 * Draws text with a blurred glow and keeps the finished pictures in a cache, so that text which
 * only moves is copied, not blurred again. drawRect hands its bounds to drawTextInRect, which
 * looks up a picture by scale, pixel phase, size, style and text, and makes it on a miss.
 * drawTextInRectDirectly paints those pictures, and also stands in when a copy can't be used. The
 * cache belongs to the thread, not the label, so a temporary label finds what earlier ones made.
 */
#include "room/views/GlowLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Shadow.h"

namespace room {

namespace {

// The glowing texts' pictures this thread drew lately, by everything that
// shapes their pixels, the oldest dropped first past a bound in bytes.
class GlowPictures {
  public:
    static constexpr size_t kByteLimit = size_t(8) << 20;

    // A hit moves the entry to the front, so the back is the one unused longest. Splicing keeps
    // list iterators valid, so index_ needs no update. The cache still owns the picture, and a
    // later Add may free it.
    const gfx::BitmapContext* Find(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->picture.get();
    }
    // The key must not be present yet: drawTextInRect calls this only after Find returned null.
    const gfx::BitmapContext* Add(std::string key, std::unique_ptr<gfx::BitmapContext> picture) {
        const size_t bytes = size_t(picture->PixelWidth()) * picture->PixelHeight() * 4;
        order_.push_front(Entry{std::move(key), std::move(picture), bytes});
        index_[order_.front().key] = order_.begin();
        bytes_ += bytes;
        ++made_;
        // The newest entry stays even if it alone exceeds the limit, so the returned pointer is
        // valid.
        while (bytes_ > kByteLimit && order_.size() > 1) {
            bytes_ -= order_.back().bytes;
            // The key is read from the entry, so the index goes first and the entry after it.
            index_.erase(order_.back().key);
            order_.pop_back();
        }
        return order_.front().picture.get();
    }
    std::uint64_t made() const { return made_; }

  private:
    struct Entry {
        std::string key;
        std::unique_ptr<gfx::BitmapContext> picture;
        size_t bytes;
    };
    std::list<Entry> order_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    size_t bytes_ = 0;
    std::uint64_t made_ = 0;
};

GlowPictures& PicturesOfThread() {
    thread_local GlowPictures pictures;
    return pictures;
}

template <typename T>
void AppendKey(std::string& key, const T& v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void AppendKey(std::string& key, const ui::Color& c) {
    for (double v : {c.r, c.g, c.b, c.a}) AppendKey(key, v);
}

}  // namespace

std::uint64_t GlowLabel::PicturesMade() {
    return PicturesOfThread().made();
}

void GlowLabel::drawTextInRectDirectly(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    if (text().empty()) return;
    gfx::TextStyle style;
    style.font = font();
    style.color = textColor();
    style.alignment = textAlignment();
    style.numberOfLines = numberOfLines();
    ctx.Save();
    ctx.DrawWithShadow(gfx::Shadow{{0, 0}, kGlowRadius, color.value_or(ui::Color::RGBA(0, 1, 0))},
                       [&](gfx::BitmapContext& c) { c.DrawText(text(), rect, style); });
    ctx.Restore();
}

void GlowLabel::drawTextInRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    if (text().empty()) return;
    // Only an upright, unskewed drawing straight into pixels can take a copy;
    // a faded one blends its copies one by one.
    const ui::AffineTransform m = ctx.DeviceTransform();
    // The picture has one scale for both axes, and sizes are divided by it below, so it must be
    // positive and equal to m.d.
    const double s = m.a;
    if (!ctx.DrawsPixelsOver() || ctx.Alpha() < 1 || m.b != 0 || m.c != 0 || s <= 0 || m.d != s ||
        rect.IsEmpty()) {
        drawTextInRectDirectly(ctx, rect);
        return;
    }
    // The blur reaches past the text; a margin more for antialiased edges.
    const int pad = int(std::ceil(gfx::ShadowReach(kGlowRadius, s) * s)) + 2;
    const double px = m.a * rect.X() + m.tx, py = m.d * rect.Y() + m.ty;
    // The nearest phase: a blurred edge shows a shift of a part of a pixel.
    const double nx = std::round(px * kPhasesPerPixel) / kPhasesPerPixel;
    const double ny = std::round(py * kPhasesPerPixel) / kPhasesPerPixel;
    // Rounding comes before the floor: px = 10.30 gives 82.4, then 82 eighths, so nx = 10.25, fx =
    // 10, qx = 2. 10.97 rounds up to 11, giving fx = 11 and qx = 0.
    const double fx = std::floor(nx), fy = std::floor(ny);
    const int qx =
        std::clamp(int(std::lround((nx - fx) * kPhasesPerPixel)), 0, kPhasesPerPixel - 1);
    const int qy =
        std::clamp(int(std::lround((ny - fy) * kPhasesPerPixel)), 0, kPhasesPerPixel - 1);
    // The one extra pixel holds the phase shift of up to 7/8.
    const double w = std::ceil(rect.Width() * s) + 2 * pad + 1,
                 h = std::ceil(rect.Height() * s) + 2 * pad + 1;
    // One picture may take at most 1,048,576 bytes, or 262,144 pixels.
    if (w * h * 4 > double(GlowPictures::kByteLimit) / 8) {
        drawTextInRectDirectly(ctx, rect);
        return;
    }
    const ui::Font f = font();
    std::string key;
    key.reserve(text().size() + f.family.size() + 160);
    for (double v : {s, rect.Width(), rect.Height(), f.size}) AppendKey(key, v);
    // The family's length keeps family and text apart: "ab" + "c" must not match "a" + "bc".
    for (int v : {qx, qy, int(f.bold), int(textAlignment()), numberOfLines(), int(f.family.size())})
        AppendKey(key, v);
    AppendKey(key, textColor());
    AppendKey(key, color.has_value());
    if (color) AppendKey(key, *color);
    key += f.family;
    key += text();
    GlowPictures& pictures = PicturesOfThread();
    const gfx::BitmapContext* picture = pictures.Find(key);
    if (!picture) {
        auto made = std::make_unique<gfx::BitmapContext>(ui::Size{w / s, h / s}, s);
        if (!made->Valid()) {
            drawTextInRectDirectly(ctx, rect);
            return;
        }
        // The text starts pad pixels plus the phase inside the picture; with pad 12, qx 2 and
        // scale 2 that is 6.125 points. The copy below goes back by pad, so the text lands on nx,
        // ny.
        made->Translate((pad + double(qx) / kPhasesPerPixel) / s,
                        (pad + double(qy) / kPhasesPerPixel) / s);
        drawTextInRectDirectly(*made, ui::Rect(ui::Point{}, rect.size));
        picture = pictures.Add(std::move(key), std::move(made));
    }
    ctx.DrawBitmapAtPixel(*picture, int(fx) - pad, int(fy) - pad);
}

void GlowLabel::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    drawTextInRect(ctx, ui::Rect(ui::Point{}, bounds().size));
}

}  // namespace room
