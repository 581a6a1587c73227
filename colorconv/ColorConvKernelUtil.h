#pragma once
// Helpers shared by the kernel groups: destination steps and exact
// addressing, source sampling with the clip rules of the general kernel, and
// the colour arithmetic of the lookup tables.

#include <cstring>

#include "colorconv/ColorConvContext.h"

namespace ccutil {

inline int32_t Min(int32_t a, int32_t b) {
    return a < b ? a : b;
}
inline int32_t Max(int32_t a, int32_t b) {
    return a > b ? a : b;
}

// Destination steps of plane 0 along the kernel's x and y.
struct Steps {
    ptrdiff_t x, y;
};
inline Steps StepsOf(const ColorConvBand& b, const ColorConvContext& c, int k = 0) {
    if (c.swapAxes) return {b.dstPitch[k], c.dst.bpp[k]};
    return {c.dst.bpp[k], b.dstPitch[k]};
}

// Destination address of any plane from kernel coordinates, through the true
// destination coordinates (exact for subsampled planes in every orientation).
struct DstMap {
    const ColorConvContext& c;
    const ColorConvBand& b;
    int32_t X0, Y0;
    int32_t pitch[3];

    DstMap(const ColorConvBand& band, const ColorConvContext& ctx) : c(ctx), b(band) {
        Dest(b.rect.left, b.rect.top, &X0, &Y0);
        for (int k = 0; k < 3; ++k) pitch[k] = c.flipY ? -b.dstPitch[k] : b.dstPitch[k];
    }
    void Dest(int32_t kx, int32_t ky, int32_t* X, int32_t* Y) const {
        int32_t mx = c.swapAxes ? ky : kx, my = c.swapAxes ? kx : ky;
        *X = c.mirrorX ? 2 * c.areaX + c.areaW - 1 - mx : mx;
        *Y = c.flipY ? 2 * c.areaY + c.areaH - 1 - my : my;
    }
    uint8_t* AtDest(int k, int32_t X, int32_t Y) const {
        int32_t hf = c.dstOwnSubH[k], vf = c.dstOwnSubV[k];
        return b.dst[k] + (ptrdiff_t)(Y / vf - Y0 / vf) * pitch[k] +
               (ptrdiff_t)(X / hf - X0 / hf) * c.dstBppAbs[k];
    }
    uint8_t* At(int k, int32_t kx, int32_t ky) const {
        int32_t X, Y;
        Dest(kx, ky, &X, &Y);
        return AtDest(k, X, Y);
    }
};

// Nearest sampling with the general kernel's edge rules.
inline int32_t NearestRow(const ColorConvContext& c, int32_t ypos) {
    if (ypos < (c.clip[1] << 16)) return c.clip[1];
    return Min(ypos >> 16, c.clip[3] - 1);
}
inline int32_t NearestCol(const ColorConvContext& c, int32_t x, int32_t xpos) {
    int32_t col;
    if (x < c.xInLo)
        col = c.clip[0];
    else if (x >= c.xInHi - 1)
        col = c.clip[2] - 1;
    else
        col = xpos >> 16;
    return col < c.clip[0] ? c.clip[0] : (col > c.clip[2] - 1 ? c.clip[2] - 1 : col);
}

// Bilinear sample positions: two rows / columns and a 16-bit weight.
struct Pos2 {
    int32_t a, b, w;
};
inline Pos2 BilinearRow(const ColorConvContext& c, int32_t ypos) {
    int32_t r, w;
    if (ypos < (c.clip[1] << 16)) {
        r = c.clip[1], w = 0;
    } else {
        r = ypos >> 16, w = ypos & 0xFFFF;
    }
    r = Min(r, c.clip[3] - 1);
    return {r, Min(r + 1, c.clip[3] - 1), w};
}
inline Pos2 BilinearCol(const ColorConvContext& c, int32_t x, int32_t xpos) {
    int32_t col, w;
    if (x < c.xInLo) {
        col = c.clip[0], w = 0;
    } else if (x >= c.xInHi - 1) {
        col = c.clip[2] - 1, w = 0;
    } else {
        col = xpos >> 16, w = xpos & 0xFFFF;
    }
    col = col < c.clip[0] ? c.clip[0] : (col > c.clip[2] - 1 ? c.clip[2] - 1 : col);
    return {col, Min(col + 1, c.clip[2] - 1), w};
}
inline int32_t Lerp(int32_t a, int32_t b, int32_t w) {
    return (a * 65536 + w * (b - a)) >> 16;
}
inline int32_t Lerp2(int32_t s00, int32_t s01, int32_t s10, int32_t s11, int32_t wx, int32_t wy) {
    return Lerp(Lerp(s00, s01, wx), Lerp(s10, s11, wx), wy);
}

// Class-1 colour: 8-bit channels from the 32-bit table sums.
struct YuvToRgb8 {
    const uint32_t* ty;
    const uint32_t* tu;
    const uint32_t* tv;
    const uint8_t* sat;
    explicit YuvToRgb8(const ColorConvContext& c)
        : ty(ColorConvTabY(c)),
          tu(ColorConvTabU(c)),
          tv(ColorConvTabV(c)),
          sat(c.table + c.satOff8) {}
    void Rgb(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* r, uint8_t* g, uint8_t* b) const {
        uint32_t t = ty[y], u = tu[cb], v = tv[cr];
        *b = sat[(u + t) >> 20];
        *g = sat[(((u + v) << 16) + t) >> 20];
        *r = sat[(v + t) >> 20];
    }
};

// Class-3 colour: Y, U and V from 8-bit channels.
struct RgbToYuv {
    const int32_t* t;
    explicit RgbToYuv(const ColorConvContext& c) : t(reinterpret_cast<const int32_t*>(c.table)) {}
    uint8_t Y(int32_t r, int32_t g, int32_t b) const {
        return static_cast<uint8_t>((t[r] + t[256 + g] + t[512 + b]) >> 16);
    }
    uint8_t U(int32_t r, int32_t g, int32_t b) const {
        return static_cast<uint8_t>((t[768 + r] + t[1024 + g] + t[1280 + b]) >> 16);
    }
    uint8_t V(int32_t r, int32_t g, int32_t b) const {
        return static_cast<uint8_t>((t[1280 + r] + t[1536 + g] + t[1792 + b]) >> 16);
    }
};

// RGB layouts with 8-bit channels in byte order B, G, R (from byte 0) or R, G, B.
inline bool Bytes8(const int32_t bits[3]) {
    return bits[0] == 8 && bits[1] == 8 && bits[2] == 8;
}
inline bool BgrOrder(const int32_t bits[3], const int32_t shift[3]) {
    return Bytes8(bits) && shift[kRed] == 16 && shift[kGreen] == 8 && shift[kBlue] == 0;
}
inline bool RgbOrder(const int32_t bits[3], const int32_t shift[3]) {
    return Bytes8(bits) && shift[kRed] == 0 && shift[kGreen] == 8 && shift[kBlue] == 16;
}

// Bits of a nearest RGB-to-RGB copy kept from the source word: those outside
// every channel between identical layouts, the fourth byte between 32-bit
// layouts with red at bit 16 on both sides.
inline uint32_t RawCarryMask(const ColorConvContext& c) {
    uint32_t used = c.dstFmt.mask[0] | c.dstFmt.mask[1] | c.dstFmt.mask[2];
    uint32_t all = c.dstFmt.bits == 32 ? 0xFFFFFFFFu : ((1u << c.dstFmt.bits) - 1);
    if (c.srcFmt.code == c.dstFmt.code) return all & ~used;
    if (c.srcFmt.bits == 32 && c.dstFmt.bits == 32 && c.srcShift[kRed] == 16 &&
        c.dstShift[kRed] == 16 && Bytes8(c.srcBits) && Bytes8(c.dstBits))
        return 0xFF000000u & ~used;
    return 0;
}

// Y, U and V of a YUV target: from RGB channels (luma from the pixel, chroma
// from the sample its rule names), or YUV samples through the level maps.
inline void YuvTarget(bool rgbSource, const RgbToYuv& toYuv, const uint8_t* maps,
                      const int32_t s[3], const int32_t ch[3], int32_t* y, int32_t* u, int32_t* v) {
    if (rgbSource) {
        *y = toYuv.Y(s[kRed], s[kGreen], s[kBlue]);
        *u = toYuv.U(ch[kRed], ch[kGreen], ch[kBlue]);
        *v = toYuv.V(ch[kRed], ch[kGreen], ch[kBlue]);
        return;
    }
    *y = s[0], *u = ch[1], *v = ch[2];
    if (maps) {
        *y = maps[*y];
        *u = maps[256 + *u];
        *v = maps[256 + *v];
    }
}

// Walks an upright 1:1 band of an I420 target by row pairs: two source rows
// (bpp bytes per pixel) from the band's first column, the two luma rows and
// the chroma rows they make.
template <class Row>
inline void ForBlockRows(const ColorConvBand& b, const ColorConvContext& c, int32_t bpp,
                         Row&& row) {
    const ColorConvRect& r = b.rect;
    const int32_t sx = r.left + c.srcX - c.dstX;
    int32_t sy = r.top + c.srcY - c.dstY;
    for (int32_t y = r.top; y < r.bottom; y += 2, sy += 2) {
        const uint8_t* s0 = b.src[0] + (ptrdiff_t)sy * b.srcPitch[0] + (ptrdiff_t)sx * bpp;
        uint8_t* y0 = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        row(s0, s0 + b.srcPitch[0], y0, y0 + b.dstPitch[0],
            b.dst[1] + (ptrdiff_t)((y - r.top) >> 1) * b.dstPitch[1],
            b.dst[2] + (ptrdiff_t)((y - r.top) >> 1) * b.dstPitch[2]);
    }
}

inline bool Upright(const ColorConvContext& c) {
    return !c.swapAxes && !c.mirrorX && !c.flipY;
}

}  // namespace ccutil
