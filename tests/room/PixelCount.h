#pragma once
// Reading a drawn picture back: how many pixels of a rectangle show a colour.

#include <cstdint>
#include <cstdlib>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace roomtest {

// Pixels in the rectangle of the picture close to the colour (0xRRGGBB): the
// channels' differences add up to less than `tolerance`.
inline int CountNear(const gfx::Image& img, const ui::Rect& r, uint32_t rgb, int tolerance = 90) {
    int n = 0;
    for (int y = int(r.Y()); y < int(r.Y() + r.Height()); ++y)
        for (int x = int(r.X()); x < int(r.X() + r.Width()); ++x) {
            const uint32_t p = img.PixelAt(x, y);
            int d = 0;
            for (int s : {24, 16, 8})
                d += std::abs(int((p >> s) & 255) - int((rgb >> (s - 8)) & 255));
            n += d < tolerance;
        }
    return n;
}

}  // namespace roomtest
