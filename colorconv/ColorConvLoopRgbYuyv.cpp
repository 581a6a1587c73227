// Band loop of upright nearest rows from B, G, R pixels to Y0 U Y1 V whose
// macro-pixels take their chroma from known pixels: each its own pair (U
// from the first, V from the second), or the pair's first pixel in the row
// itself or in the first row of its two-row block. Every macro-pixel is then
// written whole in one pass, by the routine table's row, from one column
// table made per band and two source rows per band row.

#include "colorconv/ColorConvKernelUtil.h"
#include "colorconv/ColorConvMem.h"

using namespace ccutil;

bool ColorConvLoopRgbYuyv(const ColorConvBand& b, const ColorConvContext& c,
                          const ColorConvRule& rule) {
    const ColorConvRect& r = b.rect;
    const int32_t bytes = c.src.bpp[0];
    if (!c.srcFmt.isRgb || c.convClass != 3 || !c.yuvTerms.t || c.dst.layout != kLayoutYuyv ||
        !c.dst.packed || c.centreMode || c.swapAxes || c.mirrorX || c.srcSubH[0] != 1 ||
        c.srcSubV[0] != 1 || (bytes != 3 && bytes != 4) || !BgrOrder(c.srcBits, c.srcShift))
        return false;
    // Destination columns are the band's: whole macro-pixels only.
    if ((r.left | r.right) & 1) return false;
    const bool pairRule = rule.chroma == kChromaOwn && rule.write == kWriteParityX;
    const bool blockRule = rule.chroma == kChromaBlock && rule.bw == 2 &&
                           (rule.bh == 1 || rule.bh == 2) && rule.write == kWriteAll;
    if (!pairRule && !blockRule) return false;
    const int32_t w = r.right - r.left;
    if (w <= 0 || r.bottom <= r.top) return true;

    int32_t* off = static_cast<int32_t*>(ColorConvAlloc(static_cast<size_t>(w) * sizeof(int32_t)));
    if (!off) return false;
    const int32_t x0 = ColorConvXStart(c, r.left);
    for (int32_t i = 0; i < w; ++i)
        off[i] = NearestCol(c, r.left + i, x0 + c.xStep * (i + 1)) * bytes;
    // Bytes of a source row that may be read: up to the clip's last column.
    const int32_t readable = c.clip[2] * bytes;
    const int32_t y0 = ColorConvYStart(c, r.top);
    const int32_t bh = pairRule ? 1 : rule.bh;
    const ColorConvBgrToYuyvRow row = c.moves->bgrToYuyv;
    const DstMap map(b, c);
    for (int32_t ky = r.top; ky < r.bottom; ++ky) {
        const int32_t cy = r.top + (ky - r.top) / bh * bh;
        const uint8_t* s =
            b.src[0] + (ptrdiff_t)NearestRow(c, y0 + c.yStep * (ky - r.top + 1)) * b.srcPitch[0];
        const uint8_t* cs =
            cy == ky ? s
                     : b.src[0] + (ptrdiff_t)NearestRow(c, y0 + c.yStep * (cy - r.top + 1)) *
                                      b.srcPitch[0];
        row(s, cs, off, readable, pairRule ? 1 : 0, map.At(0, r.left, ky), w / 2, c.yuvTerms);
    }
    ColorConvFree(off);
    return true;
}
