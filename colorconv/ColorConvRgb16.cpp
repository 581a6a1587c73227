// 16-bit RGB group: planar and semi-planar YUV to 16-bit RGB (with and
// without dithering), 16-bit copies and scaling, 16-bit RGB to planar YUV and
// 24-bit to 16-bit RGB.
//
// Rules of their own: the 1:1 block kernels give a 2 x 2 block the chroma of
// its first pixel (blocks on a 4:2:0 chroma grid only), the dithering block kernels dither in block
// order (top-left, top-right, bottom-left, bottom-right), the bilinear-luma kernels take chroma
// uninterpolated, and the nearest and bilinear RGB kernels and the nearest YUV kernel narrow
// without dithering.

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

namespace {

bool Is565(const int32_t bits[3], const int32_t shift[3]) {
    return bits[kRed] == 5 && bits[kGreen] == 6 && bits[kBlue] == 5 && shift[kRed] == 11 &&
           shift[kGreen] == 5 && shift[kBlue] == 0;
}
bool IsBgr565(const int32_t bits[3], const int32_t shift[3]) {
    return bits[kRed] == 5 && bits[kGreen] == 6 && bits[kBlue] == 5 && shift[kRed] == 0 &&
           shift[kGreen] == 5 && shift[kBlue] == 11;
}

// 1:1 I420 to RGB565, upright, 2 x 2 blocks sharing the chroma of their
// first pixel; whole blocks on the source's chroma grid.
void I420To565Block(const ColorConvBand& b, const ColorConvContext& c) {
    const uint32_t* ty = ColorConvTabY(c);
    const uint32_t* tu = ColorConvTabU(c);
    const uint32_t* tv = ColorConvTabV(c);
    const uint8_t* s5 = c.table + c.satOff5;
    const uint8_t* s6 = c.table + c.satOff6;
    const ColorConvRect& r = b.rect;
    const int32_t sx = r.left + c.srcX - c.dstX;
    int32_t sy = r.top + c.srcY - c.dstY;
    for (int32_t y = r.top; y < r.bottom; y += 2, sy += 2) {
        const uint8_t* y0 = b.src[0] + (ptrdiff_t)sy * b.srcPitch[0] + sx;
        const uint8_t* y1 = y0 + b.srcPitch[0];
        const uint8_t* us = b.src[1] + (ptrdiff_t)(sy >> 1) * b.srcPitch[1] + (sx >> 1);
        const uint8_t* vs = b.src[2] + (ptrdiff_t)(sy >> 1) * b.srcPitch[2] + (sx >> 1);
        uint8_t* d0 = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        uint8_t* d1 = d0 + b.dstPitch[0];
        for (int32_t x = 0; x < r.right - r.left; x += 2) {
            uint32_t u = tu[us[x >> 1]], v = tv[vs[x >> 1]], uv = (u + v) << 16;
            auto px = [&](uint8_t luma) {
                uint32_t t = ty[luma];
                return static_cast<uint16_t>(s5[(v + t) >> 23] << 11 | s6[(uv + t) >> 22] << 5 |
                                             s5[(u + t) >> 23]);
            };
            uint16_t p[4] = {px(y0[x]), px(y0[x + 1]), px(y1[x]), px(y1[x + 1])};
            std::memcpy(d0 + 2 * x, p, 4);
            std::memcpy(d1 + 2 * x, p + 2, 4);
        }
    }
}

}  // namespace

// 1:1 RGB565 to I420, upright, 2 x 2 blocks whose chroma comes from the
// bottom-right pixel.
void ColorConvRgb565ToI420Block(const ColorConvBand& b, const ColorConvContext& c) {
    RgbToYuv k(c);
    const int32_t w = b.rect.right - b.rect.left;
    auto widen = [](const uint8_t* p, int32_t* rr, int32_t* gg, int32_t* bb) {
        uint32_t v = p[0] | p[1] << 8;
        *rr = (v >> 8) & 0xF8, *gg = (v >> 3) & 0xFC, *bb = (v & 0x1F) << 3;
    };
    ForBlockRows(b, c, 2,
                 [&](const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                     uint8_t* v) {
                     for (int32_t x = 0; x < w; x += 2, s0 += 4, s1 += 4) {
                         int32_t R, G, B;
                         widen(s0, &R, &G, &B);
                         y0[x] = k.Y(R, G, B);
                         widen(s0 + 2, &R, &G, &B);
                         y0[x + 1] = k.Y(R, G, B);
                         widen(s1, &R, &G, &B);
                         y1[x] = k.Y(R, G, B);
                         widen(s1 + 2, &R, &G, &B);
                         y1[x + 1] = k.Y(R, G, B);
                         u[x >> 1] = k.U(R, G, B);
                         v[x >> 1] = k.V(R, G, B);
                     }
                 });
}

namespace {

bool Planar(int32_t l) {
    return l >= kLayoutI420 && l <= kLayoutI444;
}

// Turned semi-planar 4:2:0 into RGB565, dithered: each source column of a
// row pair is one store of two pixels, so the carry runs down the column
// before it moves on. The band loop's block dithering runs along rows; this
// rare row takes the general kernel's pixel walk.
void TurnedSemiDither(const ColorConvBand& b, const ColorConvContext& c) {
    ColorConvRule rule = ColorConvRuleBlock(2, 2);
    rule.ditherBlocks = rule.ditherColumns = true;
    ColorConvGeneral(b, c, rule);
}

// Whether a 2 x 2 block's first pixel's chroma is each of its pixels' own:
// a source chroma halved both ways and blocks that start on its grid.
// Elsewhere (odd origin offsets, 4:2:2 or 4:4:4 sources) sharing it would
// give pixels the neighbouring sample.
bool BlocksOnChromaGrid(const ColorConvBand& b, const ColorConvContext& c) {
    return c.srcSubH[1] == 2 && c.srcSubV[1] == 2 && !((b.rect.left + c.srcX - c.dstX) & 1) &&
           !((b.rect.top + c.srcY - c.dstY) & 1);
}

ColorConvRule NoDither(ColorConvRule r = ColorConvRule()) {
    r.noDither = true;
    return r;
}

}  // namespace

// ---- Selection ----

int32_t ColorConvGroupRgb16(const ColorConvBand& b, const ColorConvContext& c) {
    const bool src16 = c.srcFmt.isRgb && c.srcFmt.bits == 16,
               dst16 = c.dstFmt.isRgb && c.dstFmt.bits == 16;
    if (!src16 && !dst16) return kBandNotMine;
    const bool unity = ColorConvIs1to1(c), centre = c.centreMode != 0;
    const bool S = c.swapAxes, M = c.mirrorX, F = c.flipY, flags = S || M || F;
    const int32_t K = c.alignClass, sl = c.src.layout, dl = c.dst.layout;
    const bool dither = c.param.dither != 0;
    const bool d565 = Is565(c.dstBits, c.dstShift), dBgr = IsBgr565(c.dstBits, c.dstShift);
    const bool s565 = Is565(c.srcBits, c.srcShift), sBgr = IsBgr565(c.srcBits, c.srcShift);
    const ColorConvRect& r = b.rect;
    const bool evenBlocks = !((r.left | r.top | r.right | r.bottom) & 1);

    // A: planar YUV to 16-bit RGB. Kernels that pack fixed 5-6-5 fields run
    // only for those two layouts.
    if (c.convClass == 1 && dst16 && c.src.planar && Planar(sl)) {
        if (!d565 && !dBgr) return kBandNotMine;
        if (!unity) {
            if (centre) return ColorConvRun(b, c, nullptr, ColorConvRuleNearestChroma());
            return ColorConvRun(b, c, nullptr, NoDither());
        }
        if (!c.areaInClip) return kBandNotMine;
        if (K == 3 && BlocksOnChromaGrid(b, c)) {
            if (dither && dBgr) return kBandNotMine;
            ColorConvRule block = ColorConvRuleBlock(2, 2);
            if (dither) {
                block.ditherBlocks = true;
                return ColorConvRun(b, c, nullptr, block);
            }
            bool fast = (d565 || dBgr) && sl == kLayoutI420 && !flags && evenBlocks &&
                        !((r.left + c.srcX - c.dstX) & 1) && !((r.top + c.srcY - c.dstY) & 1);
            ColorConvKernelFn k = nullptr;
            if (fast && c.simd && c.linear.valid)
                k = d565 ? ColorConvBlock565Avx2 : ColorConvBlockBgr565Avx2;
            else if (fast && d565)
                k = I420To565Block;
            return ColorConvRun(b, c, k, block);
        }
        return ColorConvRun(b, c, nullptr);
    }
    // B: V-first semi-planar 4:2:0 to RGB565, 1:1.
    if (c.convClass == 1 && dst16 && sl == kLayoutNv21) {
        if (!d565 || !unity || !c.areaInClip || !BlocksOnChromaGrid(b, c)) return kBandNotMine;
        ColorConvRule block = ColorConvRuleBlock(2, 2);
        block.ditherBlocks = dither;
        if (!S && !M) {
            if (K == 2 || (K == 3 && !dither)) return ColorConvRun(b, c, nullptr, block);
            return kBandNotMine;
        }
        // Turned: the fixed steps of these kernels cannot write a mirrored band.
        if (S && F && !M && (K == 2 || (K == 3 && !dither))) {
            if (!dither) return ColorConvRun(b, c, nullptr, block);
            block.ditherColumns = true;
            return ColorConvRun(b, c, TurnedSemiDither, block);
        }
        return kBandNotMine;
    }
    // C: 16-bit to 16-bit of one layout.
    if (c.convClass == 2 && src16 && dst16) {
        if (c.srcFmt.code != c.dstFmt.code) return kBandNotMine;
        if (unity) {
            if (dBgr || !c.areaInClip) return kBandNotMine;
            return ColorConvRun(b, c, nullptr);
        }
        if (centre) {
            // The bilinear kernels split pixels into 5-6-5 fields.
            if (!d565 && !dBgr) return kBandNotMine;
            if (K != 2 && dBgr) return kBandNotMine;
            return ColorConvRun(b, c, nullptr, NoDither());
        }
        return ColorConvRun(b, c, nullptr, NoDither());
    }
    // D: RGB565 to planar YUV.
    if (c.convClass == 3 && src16 && c.dst.planar && Planar(dl)) {
        if (!s565) return kBandNotMine;
        if (!unity) return centre ? ColorConvRun(b, c, nullptr) : kBandNotMine;
        if (!c.areaInClip) return kBandNotMine;
        bool fast = !flags && dl == kLayoutI420 && (K == 2 || K == 3) && evenBlocks;
        return ColorConvRun(
            b, c,
            fast ? (c.simd ? ColorConvRgb565ToI420Avx2 : ColorConvRgb565ToI420Block) : nullptr);
    }
    // E: 24-bit to 16-bit.
    if (c.convClass == 2 && c.srcFmt.isRgb && c.srcFmt.bits == 24 && dst16) {
        const bool sBgrBytes = BgrOrder(c.srcBits, c.srcShift),
                   sRgbBytes = RgbOrder(c.srcBits, c.srcShift);
        if (sBgrBytes && d565) {
            if (unity) return !flags && c.areaInClip ? ColorConvRun(b, c, nullptr) : kBandNotMine;
            return ColorConvRun(b, c, nullptr, NoDither());
        }
        if (sRgbBytes && dBgr) {
            if (unity) return kBandNotMine;
            if ((centre && K == 2) || (!centre && K == 3))
                return ColorConvRun(b, c, nullptr, NoDither());
            return kBandNotMine;
        }
        if (sRgbBytes && d565) {
            // Exchanging kernel: byte 0 to the top field, byte 2 to the bottom.
            if (!unity && !centre && K == 3) return ColorConvRun(b, c, nullptr, NoDither());
            return kBandNotMine;
        }
        return kBandNotMine;
    }
    (void)sBgr;
    return kBandNotMine;
}
