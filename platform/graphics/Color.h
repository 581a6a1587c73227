#pragma once
// A colour with straight (not premultiplied) components in 0..1, or a pattern
// that tiles an image from the origin of the space it fills.

#include <cstdint>
#include <memory>

namespace gfx {

class Image;

struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    std::shared_ptr<const Image> pattern;  // set: fills tile this image instead

    static Color RGBA(double r, double g, double b, double a = 1) { return {r, g, b, a, nullptr}; }
    static Color RGBA8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.0, g / 255.0, b / 255.0, a / 255.0, nullptr};
    }
    static Color White(double w, double a = 1) { return {w, w, w, a, nullptr}; }
    static Color Pattern(std::shared_ptr<const Image> image) {
        return {0, 0, 0, 1, std::move(image)};
    }

    static Color Clear() { return {}; }
    static Color Black() { return RGBA(0, 0, 0); }
    static Color White() { return RGBA(1, 1, 1); }
    static Color Gray() { return RGBA(0.5, 0.5, 0.5); }
    static Color LightGray() { return RGBA(2 / 3.0, 2 / 3.0, 2 / 3.0); }
    static Color DarkGray() { return RGBA(1 / 3.0, 1 / 3.0, 1 / 3.0); }
    static Color Red() { return RGBA(1, 0, 0); }
    static Color Green() { return RGBA(0, 1, 0); }
    static Color Blue() { return RGBA(0, 0, 1); }
    static Color Yellow() { return RGBA(1, 1, 0); }
    static Color Orange() { return RGBA(1, 0.5, 0); }

    Color WithAlpha(double alpha) const {
        Color c = *this;
        c.a = alpha;
        return c;
    }
    bool IsClear() const { return !pattern && a <= 0; }
    bool operator==(const Color& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a && pattern == o.pattern;
    }
};

}  // namespace gfx
