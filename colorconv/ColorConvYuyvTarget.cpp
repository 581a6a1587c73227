// Packed Y0 U Y1 V target group: planar YUV, grey, 24-bit B, G, R and the
// packed layout itself as sources, 1:1 or nearest-scaled, every orientation.
//
// Chroma rules: the pair kernels give each destination pixel its own sample
// and keep U on even destination columns, V on odd ones; the any-rectangle
// kernels let the last pixel written into a macro-pixel decide; the quad
// kernels take the chroma of one pixel of each 2 x 2 block (see below).

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

namespace {

// 1:1 upright pair kernel for planar sources: [Y, U] on even columns,
// [Y, V] on odd ones, each pixel with its own chroma sample.
void PlanarPairUpright(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t hs = c.srcSubH[1] - 1, vs = c.srcSubV[1] - 1;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        int32_t sy = y + c.srcY - c.dstY;
        const uint8_t* ys = b.src[0] + (ptrdiff_t)sy * b.srcPitch[0];
        const uint8_t* u = b.src[1] + (ptrdiff_t)(sy >> vs) * b.srcPitch[1];
        const uint8_t* v = b.src[2] + (ptrdiff_t)(sy >> vs) * b.srcPitch[2];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        for (int32_t x = r.left; x < r.right; ++x, d += 2) {
            int32_t sx = x + c.srcX - c.dstX;
            d[0] = ys[sx];
            d[1] = (x & 1) ? v[sx >> hs] : u[sx >> hs];
        }
    }
}

// 1:1 upright quad kernel for planar sources: one word per macro-pixel,
// Y(r, c) | U << 8 | Y(r, c + 1) << 16 | V << 24; a row pair shares the
// first row's chroma row, the first row taking the chroma of column c and
// the second that of column c + 1.
void PlanarQuadUpright(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t hs = c.srcSubH[1] - 1, vs = c.srcSubV[1] - 1;
    const int32_t sx0 = r.left + c.srcX - c.dstX;
    for (int32_t y = r.top; y < r.bottom; y += 2) {
        int32_t sy = y + c.srcY - c.dstY;
        const uint8_t* u = b.src[1] + (ptrdiff_t)(sy >> vs) * b.srcPitch[1];
        const uint8_t* v = b.src[2] + (ptrdiff_t)(sy >> vs) * b.srcPitch[2];
        for (int32_t row = 0; row < 2; ++row) {
            const uint8_t* ys = b.src[0] + (ptrdiff_t)(sy + row) * b.srcPitch[0];
            uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top + row) * b.dstPitch[0];
            int32_t x = 0;
            if (hs == 1 && !(sx0 & 1)) {
                // I420 and 4:2:2 with an even start: both rows take the pair's
                // own chroma sample.
                const int32_t pairs = (r.right - r.left) >> 1;
                c.moves->packYuyv(ys + sx0, u + (sx0 >> 1), v + (sx0 >> 1), d, pairs);
                x = 2 * pairs, d += 4 * pairs;
            }
            for (; x < r.right - r.left; x += 2, d += 4) {
                int32_t sc = sx0 + x, cc = (sc + row) >> hs;
                d[0] = ys[sc];
                d[1] = u[cc];
                d[2] = ys[sc + 1];
                d[3] = v[cc];
            }
        }
    }
}

bool Planar(int32_t l) {
    return l >= kLayoutI420 && l <= kLayoutI444;
}

}  // namespace

// ---- Selection ----

int32_t ColorConvGroupYuyvTarget(const ColorConvBand& b, const ColorConvContext& c) {
    if (c.dst.layout != kLayoutYuyv || !c.dst.packed) return kBandNotMine;
    const int32_t sl = c.src.layout, K = c.alignClass;
    const bool unity = ColorConvIs1to1(c);
    const bool S = c.swapAxes, M = c.mirrorX, F = c.flipY;
    // Level changes must reach the samples: these kernels only move them.
    if (c.convClass == 0 && c.adjustYuv) return kBandNotMine;
    const bool planar = c.convClass == 0 && Planar(sl) && c.src.planar;
    const bool grey = c.convClass == 0 && sl == kLayoutGrey;
    const bool rgb = c.convClass == 3 && sl == kLayoutRgb && c.srcFmt.bits == 24;

    if (c.convClass == 0 && sl == kLayoutYuyv && c.src.packed) {
        // Copies move whole macro-pixels: an odd difference of the x origins
        // would split them.
        if (!unity || K != 3 || ((c.dstX - c.srcX) & 1) || ((c.dstY - c.srcY) & 1) || !c.areaInClip)
            return kBandNotMine;
        if ((S && M) || (S && F && !M))
            return ColorConvRun(b, c, nullptr, ColorConvRuleWrite(kWriteParityXSource));
        if ((M && F && !S) || (!S && !M && !F)) return ColorConvRun(b, c, nullptr);
        return kBandNotMine;
    }
    if (!planar && !grey && !rgb) return kBandNotMine;
    // Read as bytes B, G, R: other 24-bit layouts go to later groups.
    if (rgb && !BgrOrder(c.srcBits, c.srcShift)) return kBandNotMine;
    if (!unity && c.centreMode) return kBandNotMine;
    // The kernels' edge handling differs from the general kernel's only where
    // samples leave the clip; such areas go to the general kernel.
    if (!c.areaInClip) return kBandNotMine;

    const ColorConvRule pair = ColorConvRuleWrite(kWriteParityX), any;
    if (K != 2 && K != 3) return ColorConvRun(b, c, nullptr, any);  // any-rectangle kernels
    const bool pairBand = !((b.rect.left | b.rect.right) & 1);
    if (!pairBand) return ColorConvRun(b, c, nullptr, any);
    if (unity) {
        if (!S && !M && K == 3) {
            // Quad: one word per macro-pixel from the pair's chroma.
            if (grey) return ColorConvRun(b, c, nullptr);
            if (rgb) return ColorConvRun(b, c, nullptr, ColorConvRuleBlock(2, 1));
            if ((b.rect.bottom - b.rect.top) & 1) return ColorConvRun(b, c, nullptr, pair);
            ColorConvRule q;
            q.chroma = kChromaQuad;
            return ColorConvRun(b, c, !(b.rect.top & 1) ? PlanarQuadUpright : nullptr, q);
        }
        if (S && M && K == 3 && (grey || rgb || sl == kLayoutI420)) {
            if (grey) return ColorConvRun(b, c, nullptr);
            if (rgb) return ColorConvRun(b, c, nullptr, pair);
            return ColorConvRun(b, c, nullptr, ColorConvRuleBlock(1, 2));
        }
        return ColorConvRun(b, c, !S && !M && planar ? PlanarPairUpright : nullptr, pair);
    }
    if (!S && !M && !F && K == 3) {
        // Scaled quad: both rows of a pair take the first row's chroma.
        if (grey) return ColorConvRun(b, c, nullptr);
        if (rgb) return ColorConvRun(b, c, nullptr, ColorConvRuleBlock(2, 2));
        ColorConvRule q = ColorConvRuleBlock(1, 2);
        q.write = kWriteParityX;
        return ColorConvRun(b, c, nullptr, q);
    }
    return ColorConvRun(b, c, nullptr, pair);
}
