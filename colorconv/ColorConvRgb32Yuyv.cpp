// 1:1 conversions between 32-bit B, G, R, 0 pixels and packed Y0 U Y1 V.

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

// Upright 32-bit to Y0 U Y1 V: Y0 and U from the pixel on the even
// destination column, Y1 and V from the odd one.
void ColorConvRgb32ToYuyvBlock(const ColorConvBand& b, const ColorConvContext& c) {
    RgbToYuv k(c);
    const ColorConvRect& r = b.rect;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* s = b.src[0] + (ptrdiff_t)(y + c.srcY - c.dstY) * b.srcPitch[0] +
                           (ptrdiff_t)(r.left + c.srcX - c.dstX) * 4;
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];  // luma of the first pixel
        for (int32_t x = r.left; x < r.right; ++x, s += 4, d += 2) {
            d[0] = k.Y(s[2], s[1], s[0]);
            d[1] = (x & 1) ? k.V(s[2], s[1], s[0]) : k.U(s[2], s[1], s[0]);
        }
    }
}

namespace {

// Upright Y0 U Y1 V to 32-bit: each pair's U and V serve both pixels.
void YuyvToRgb32Upright(const ColorConvBand& b, const ColorConvContext& c) {
    YuvToRgb8 k(c);
    const ColorConvRect& r = b.rect;
    const int shR = c.dstShift[kRed], shG = c.dstShift[kGreen], shB = c.dstShift[kBlue];
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* s = b.src[0] + (ptrdiff_t)(y + c.srcY - c.dstY) * b.srcPitch[0];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        for (int32_t x = r.left; x < r.right; ++x, d += 4) {
            int32_t sc = x + c.srcX - c.dstX;
            const uint8_t* pair = s + (ptrdiff_t)(sc >> 1) * 4;
            uint8_t rr, gg, bb;
            k.Rgb(s[2 * sc], pair[1], pair[3], &rr, &gg, &bb);
            uint32_t w = (uint32_t)bb << shB | (uint32_t)gg << shG | (uint32_t)rr << shR;
            std::memcpy(d, &w, 4);
        }
    }
}

}  // namespace

// ---- Selection ----

int32_t ColorConvGroupRgb32Yuyv(const ColorConvBand& b, const ColorConvContext& c) {
    if (!ColorConvIs1to1(c) || c.alignClass != 3 || !c.areaInClip) return kBandNotMine;
    const bool S = c.swapAxes, M = c.mirrorX, F = c.flipY;
    if (c.convClass == 3 && c.srcFmt.isRgb && c.srcFmt.bits == 32 && c.dst.layout == kLayoutYuyv &&
        !c.dst.planar) {
        // The source is read as bytes B, G, R: other layouts go to the general kernel.
        if (!BgrOrder(c.srcBits, c.srcShift)) return kBandNotMine;
        bool upright = !S && !M && !F;
        if (!(upright || (M && S) || (M && F && !S) || (S && F && !M))) return kBandNotMine;
        ColorConvKernelFn k = c.simd ? ColorConvRgb32ToYuyvAvx2 : ColorConvRgb32ToYuyvBlock;
        return ColorConvRun(b, c, upright ? k : nullptr, ColorConvRuleWrite(kWriteParityX));
    }
    if (c.convClass == 1 && c.src.layout == kLayoutYuyv && !c.src.planar && c.dstFmt.isRgb &&
        c.dstFmt.bits == 32 && Bytes8(c.dstBits) && !S && !M && !F) {
        // The band loop's vector runs give the same pixels for the two byte
        // orders they write.
        const bool runs = c.simd && c.linear.valid &&
                          (BgrOrder(c.dstBits, c.dstShift) || RgbOrder(c.dstBits, c.dstShift));
        return ColorConvRun(b, c, runs ? nullptr : YuyvToRgb32Upright);
    }
    return kBandNotMine;
}
