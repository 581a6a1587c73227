/*
 * Draws the demo's portraits, icons and banners into a bitmap and returns them as PNG bytes.
 * Colours are computed from the seed alone, so the same seed gives the same colours on each call
 * and at any size. Shapes are placed as fractions of the picture's size and painted back to front.
 * Both functions return an empty string when the bitmap or the image cannot be made.
 */
#include "tools/demo-service/DemoPictures.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"

namespace demo {

std::string DrawPicture(int seed, const std::string& label, int size) {
    gfx::BitmapContext ctx(gfx::Size{double(size), double(size)});
    if (!ctx.Valid()) return {};
    // Unsigned arithmetic lets the product wrap without undefined behaviour, and the shifts below
    // take each channel from different bits.
    const unsigned h = static_cast<unsigned>(seed) * 2654435761u;
    // Channels stay within 80 to 229, and those of the lower colour within 40 to 139. Seed 1, for
    // example, gives a top colour of 141, 219, 83.
    const auto top = gfx::Color::RGBA8(80 + h % 150, 80 + (h >> 8) % 150, 80 + (h >> 16) % 150);
    const auto bottom =
        gfx::Color::RGBA8(40 + (h >> 4) % 100, 40 + (h >> 12) % 100, 40 + (h >> 20) % 100);
    const double s = size;
    ctx.SetFillColor(top);
    ctx.FillRect(gfx::Rect{0, 0, s, s * 0.62});
    ctx.SetFillColor(bottom);
    ctx.FillRect(gfx::Rect{0, s * 0.62, s, s * 0.38});
    // A head and shoulders, so the picture reads as a person.
    ctx.SetFillColor(gfx::Color::RGBA8(250, 226, 200));
    ctx.FillEllipse(gfx::Rect{s * 0.34, s * 0.14, s * 0.32, s * 0.34});
    ctx.SetFillColor(gfx::Color::RGBA8(255, 255, 255, 210));
    ctx.FillEllipse(gfx::Rect{s * 0.2, s * 0.5, s * 0.6, s * 0.4});
    gfx::TextStyle style;
    style.font = gfx::Font::BoldSystem(s / 8);
    style.color = gfx::Color::White();
    style.alignment = gfx::TextAlignment::Center;
    // The dark band goes under the text to keep white letters readable on any colour. Without a
    // label the figure stays uncovered, as the album thumbnails want.
    if (!label.empty()) {
        ctx.SetFillColor(gfx::Color::RGBA8(0, 0, 0, 110));
        ctx.FillRect(gfx::Rect{0, s * 0.8, s, s * 0.2});
        ctx.DrawText(label, gfx::Rect{0, s * 0.82, s, s * 0.18}, style);
    }
    auto image = ctx.MakeImage();
    if (!image) return {};
    auto png = image->EncodePNG();
    return std::string(png.begin(), png.end());
}

std::string DrawBanner(int seed, const std::string& title, int width, int height) {
    gfx::BitmapContext ctx(gfx::Size{double(width), double(height)});
    if (!ctx.Valid()) return {};
    const unsigned h = static_cast<unsigned>(seed) * 2654435761u;
    const double w = width, ht = height;
    ctx.SetFillColor(gfx::Color::RGBA8(200 + h % 50, 60 + (h >> 8) % 80, 90 + (h >> 16) % 80));
    ctx.FillRect(gfx::Rect{0, 0, w, ht});
    ctx.SetFillColor(gfx::Color::RGBA8(255, 255, 255, 60));
    for (int i = 0; i < 6; ++i)
        ctx.FillEllipse(gfx::Rect{w * (0.05 + 0.16 * i), ht * 0.15, ht * 0.7, ht * 0.7});
    gfx::TextStyle style;
    style.font = gfx::Font::BoldSystem(ht * 0.5);
    style.color = gfx::Color::White();
    style.alignment = gfx::TextAlignment::Center;
    ctx.DrawText(title, gfx::Rect{0, ht * 0.2, w, ht * 0.7}, style);
    auto image = ctx.MakeImage();
    if (!image) return {};
    auto png = image->EncodePNG();
    return std::string(png.begin(), png.end());
}

}  // namespace demo
