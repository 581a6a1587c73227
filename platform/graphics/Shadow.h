#pragma once
// Shadows and glows with their blur. A shadow is the alpha of what casts it,
// blurred by a Gaussian whose standard deviation is half the shadow's blur
// radius, in the shadow's colour, moved by its offset, beneath the drawing.
// The Gaussian is taken as three box blurs in each direction (boxes of
// d = floor(sigma * 3 * sqrt(2 * pi) / 4 + 0.5) pixels; an even d is run
// twice off centre either way and once at d + 1 centred), which stays
// within a few per cent of the true curve and costs six passes of a running
// sum whatever the radius.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class BitmapContext;

struct Shadow {
    Size offset;      // in the drawing's points, y down
    double blur = 0;  // radius in points: the Gaussian's deviation is half of it
    Color color;      // its alpha is the shadow's opacity
};

// Blur radii past this many points are taken as this (a hostile size must
// not make the blur's reach, and so its bitmap, unbounded).
constexpr double kMaxShadowBlur = 200;
// A shadow's bitmap holds at most this many pixels; a larger shadow is made
// at a coarser grain and stretched, as a blur loses nothing there.
constexpr std::int64_t kMaxShadowPixels = std::int64_t(4) << 20;

// The box width of each of the three passes for a deviation in pixels.
int ShadowBoxWidth(double sigmaPixels);
// Pixels past the shape that a blur of this deviation reaches.
int ShadowReachPixels(double sigmaPixels);
// Points past the shape that a shadow of this blur reaches at a scale.
double ShadowReach(double blur, double scale);

// Blurs an 8-bit alpha plane in place (three box passes each way).
void BlurAlpha(std::uint8_t* data, int width, int height, int stride, double sigmaPixels);

// A shadow's blurred alpha, kept between drawings while the caller's key
// (what shapes it) and the drawing's scale stay the same.
class ShadowMask {
  public:
    ShadowMask() = default;
    ~ShadowMask();
    ShadowMask(const ShadowMask&) = delete;
    ShadowMask& operator=(const ShadowMask&) = delete;
    // Times the blur ran for this mask.
    int made() const { return made_; }
    std::int64_t pixels() const;
    void clear();

  private:
    friend class BitmapContext;
    std::uint64_t key_ = 0;
    bool valid_ = false;
    cairo_surface_t* alpha_ = nullptr;  // A8, null when the shape drew nothing
    double x_ = 0, y_ = 0;              // its corner, in pixels from the drawing's origin
    double grain_ = 1;                  // pixels of the drawing per mask pixel
    // Made cut to the bitmap drawn in (a shadow far larger than it): then
    // kept only while it lies the same way over that bitmap.
    bool cut_ = false;
    double cutX_ = 0, cutY_ = 0;
    int made_ = 0;
};

}  // namespace gfx
