// I420 to 32-bit RGB kernels (the player's path) and the 32-bit scaling copy.

#include <cstring>

#include "colorconv/ColorConvContext.h"

namespace {

// Converts I420 bands to 32-bit RGB with fast kernels, and copies 32-bit words when scaling
// between identical layouts. ColorConvGroupI420Rgb32 at the end checks format, orientation, scale
// and alignment, then hands one kernel to ColorConvRun or answers kBandNotMine. The C++ conversion
// kernels look up luma and chroma through Rgb32Tables, add the entries, saturate and store a whole
// word; others pass the band to a row routine from c.rows. Apart from BilinearLuma the kernels
// here do not clamp their source positions, so the conditions in the selection are their
// preconditions.
struct Rgb32Tables {
    const uint32_t* ty;
    const uint32_t* tu;
    const uint32_t* tv;
    const uint8_t* sat;
    int shR, shG, shB;

    // Holds pointers into the context's tables, so it must not outlive the context.
    explicit Rgb32Tables(const ColorConvContext& c)
        : ty(ColorConvTabY(c)),
          tu(ColorConvTabU(c)),
          tv(ColorConvTabV(c)),
          sat(c.table + c.satOff8),
          shR(c.dstShift[kRed]),
          shG(c.dstShift[kGreen]),
          shB(c.dstShift[kBlue]) {}
};

// One chroma sample pair, looked up once for the pixels that share it.
struct Chroma {
    uint32_t u, v, uv;
};

// Does the chroma half of the sum once; Block1to1 then reuses it for four pixels, while the scaled
// kernels look it up for each pixel.
template <bool Bgrx>
inline Chroma LookChroma(const Rgb32Tables& k, uint8_t cb, uint8_t cr) {
    Chroma ch;
    ch.u = k.tu[cb];
    ch.v = k.tv[cr];
    // Lifts the green shares from the low halves of both entries to the scale of the luma entry;
    // unsigned wrap-around discards the upper halves.
    ch.uv = (ch.u + ch.v) << 16;
    return ch;
}

template <bool Bgrx>
inline uint32_t Pixel(const Rgb32Tables& k, const Chroma& ch, uint8_t y) {
    uint32_t t = k.ty[y];
    // The top 12 bits of each sum index the saturation table, which brings the result back to one
    // byte. The sums are unsigned on purpose, since they may wrap.
    uint32_t b = k.sat[(ch.u + t) >> 20], g = k.sat[(ch.uv + t) >> 20], r = k.sat[(ch.v + t) >> 20];
    // With the channel places fixed at compile time no variable shifts are needed. In both forms
    // the byte outside the three channels comes out zero.
    if (Bgrx) return b | g << 8 | r << 16;
    return b << k.shB | g << k.shG | r << k.shR;
}

// A copy instead of a pointer cast, because the destination need not be aligned to four bytes.
inline void Store(uint8_t* p, uint32_t w) {
    std::memcpy(p, &w, 4);
}

// Destination steps along the kernel's x and y: upright kernels move by
// pixels along x and rows along y; turned ones by rows along x and leftwards
// pixels along y.
struct Steps {
    ptrdiff_t x, y;
};
inline Steps StepsOf(const ColorConvBand& b, const ColorConvContext& c) {
    // Turned kernels exchange the two strides, so one step along x moves a whole destination row.
    if (c.swapAxes) return {b.dstPitch[0], c.dst.bpp[0]};
    return {c.dst.bpp[0], b.dstPitch[0]};
}

// 1:1, two rows and two columns per step sharing one chroma sample.
template <bool Bgrx, bool Upright>
void Block1to1(const ColorConvBand& b, const ColorConvContext& c) {
    Rgb32Tables k(c);
    const ColorConvRect& r = b.rect;
    Steps st = StepsOf(b, c);
    // A constant 4 when upright spares the loop a variable stride.
    const ptrdiff_t xs = Upright ? 4 : st.x;
    // Source column of the band's left edge: with left = 100, dstX = 90 and srcX = 6 it is 16.
    const int32_t sx = r.left + c.srcX - c.dstX;
    int32_t sy = r.top + c.srcY - c.dstY;
    const int32_t w = r.right - r.left;
    for (int32_t y = r.top; y < r.bottom; y += 2, sy += 2) {
        const uint8_t* y0 = b.src[0] + (ptrdiff_t)sy * b.srcPitch[0] + sx;
        // Read without a bounds check, as is x + 1 below: width and height must be even, which the
        // selection ensures.
        const uint8_t* y1 = y0 + b.srcPitch[0];
        // Halving is exact only because sx and sy are even; from an odd start the 2 x 2 blocks
        // would straddle two chroma samples.
        const uint8_t* u = b.src[1] + (ptrdiff_t)(sy >> 1) * b.srcPitch[1] + (sx >> 1);
        const uint8_t* v = b.src[2] + (ptrdiff_t)(sy >> 1) * b.srcPitch[2] + (sx >> 1);
        uint8_t* d0 = b.dst[0] + (ptrdiff_t)(y - r.top) * st.y;
        uint8_t* d1 = d0 + st.y;
        for (int32_t x = 0; x < w; x += 2) {
            Chroma ch = LookChroma<Bgrx>(k, u[x >> 1], v[x >> 1]);
            Store(d0, Pixel<Bgrx>(k, ch, y0[x]));
            Store(d0 + xs, Pixel<Bgrx>(k, ch, y0[x + 1]));
            Store(d1, Pixel<Bgrx>(k, ch, y1[x]));
            Store(d1 + xs, Pixel<Bgrx>(k, ch, y1[x + 1]));
            d0 += 2 * xs;
            d1 += 2 * xs;
        }
    }
}

// Scaled, nearest, two rows and two columns per step, each pixel with its
// own luma and chroma sample.
template <bool Bgrx, bool Upright>
void ScaledBlock(const ColorConvBand& b, const ColorConvContext& c) {
    Rgb32Tables k(c);
    const ColorConvRect& r = b.rect;
    Steps st = StepsOf(b, c);
    const ptrdiff_t xs = Upright ? 4 : st.x;
    const int32_t xStart = ColorConvXStart(c, r.left), xStep = c.xStep, yStep = c.yStep;
    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t y = r.top; y < r.bottom; y += 2) {
        // The step is added before sampling, as in the general kernel's rowAt, so the first row
        // lies one step past the start value.
        int32_t r0 = ypos + yStep, r1 = r0 + yStep;
        ypos += 2 * yStep;
        const uint8_t* ya = b.src[0] + (ptrdiff_t)(r0 >> 16) * b.srcPitch[0];
        const uint8_t* yb = b.src[0] + (ptrdiff_t)(r1 >> 16) * b.srcPitch[0];
        // Shifting by 17 takes the whole row and halves it at once: 0x50000 is luma row 5 and
        // chroma row 2.
        const uint8_t* ua = b.src[1] + (ptrdiff_t)(r0 >> 17) * b.srcPitch[1];
        const uint8_t* ub = b.src[1] + (ptrdiff_t)(r1 >> 17) * b.srcPitch[1];
        const uint8_t* va = b.src[2] + (ptrdiff_t)(r0 >> 17) * b.srcPitch[2];
        const uint8_t* vb = b.src[2] + (ptrdiff_t)(r1 >> 17) * b.srcPitch[2];
        uint8_t* d0 = b.dst[0] + (ptrdiff_t)(y - r.top) * st.y;
        uint8_t* d1 = d0 + st.y;
        // Restarted for each pair of rows so that all rows sample the same columns.
        int32_t xpos = xStart;
        for (int32_t x = r.left; x < r.right; x += 2) {
            int32_t c0 = xpos + xStep, c1 = c0 + xStep;
            xpos += 2 * xStep;
            int32_t l0 = c0 >> 16, l1 = c1 >> 16, h0 = c0 >> 17, h1 = c1 >> 17;
            // Each of the four pixels looks up its own chroma, because scaling may put neighbours
            // on different chroma samples.
            Store(d0, Pixel<Bgrx>(k, LookChroma<Bgrx>(k, ua[h0], va[h0]), ya[l0]));
            Store(d0 + xs, Pixel<Bgrx>(k, LookChroma<Bgrx>(k, ua[h1], va[h1]), ya[l1]));
            Store(d1, Pixel<Bgrx>(k, LookChroma<Bgrx>(k, ub[h0], vb[h0]), yb[l0]));
            Store(d1 + xs, Pixel<Bgrx>(k, LookChroma<Bgrx>(k, ub[h1], vb[h1]), yb[l1]));
            d0 += 2 * xs;
            d1 += 2 * xs;
        }
    }
}

// Scaled, nearest, one row per step, any width.
template <bool Bgrx, bool Upright>
void ScaledRow(const ColorConvBand& b, const ColorConvContext& c) {
    Rgb32Tables k(c);
    const ColorConvRect& r = b.rect;
    Steps st = StepsOf(b, c);
    const ptrdiff_t xs = Upright ? 4 : st.x;
    const int32_t xStart = ColorConvXStart(c, r.left), xStep = c.xStep;
    int32_t ypos = ColorConvYStart(c, r.top);
    // Samples the same positions as ScaledBlock, but handles one row at a time and so accepts odd
    // heights and widths.
    for (int32_t y = r.top; y < r.bottom; ++y) {
        ypos += c.yStep;
        const uint8_t* yr = b.src[0] + (ptrdiff_t)(ypos >> 16) * b.srcPitch[0];
        const uint8_t* ur = b.src[1] + (ptrdiff_t)(ypos >> 17) * b.srcPitch[1];
        const uint8_t* vr = b.src[2] + (ptrdiff_t)(ypos >> 17) * b.srcPitch[2];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * st.y;
        int32_t xpos = xStart;
        int32_t x = r.left;
        for (; x + 1 < r.right; x += 2) {
            int32_t c0 = xpos + xStep, c1 = c0 + xStep;
            xpos += 2 * xStep;
            int32_t h0 = c0 >> 17, h1 = c1 >> 17;
            Store(d, Pixel<Bgrx>(k, LookChroma<Bgrx>(k, ur[h0], vr[h0]), yr[c0 >> 16]));
            Store(d + xs, Pixel<Bgrx>(k, LookChroma<Bgrx>(k, ur[h1], vr[h1]), yr[c1 >> 16]));
            d += 2 * xs;
        }
        // The last column of an odd width; xpos already stands at the pixel before it, so one more
        // step reaches it.
        if (x < r.right) {
            int32_t c0 = xpos + xStep;
            Store(d, Pixel<Bgrx>(k, LookChroma<Bgrx>(k, ur[c0 >> 17], vr[c0 >> 17]), yr[c0 >> 16]));
        }
    }
}

// Bilinear luma, nearest chroma, upright, one pixel per step; samples are
// kept inside the clip as the general kernel keeps them.
template <bool Bgrx>
void BilinearLuma(const ColorConvBand& b, const ColorConvContext& c) {
    Rgb32Tables k(c);
    const ColorConvRect& r = b.rect;
    const int32_t cL = c.clip[0], cT = c.clip[1], cR = c.clip[2], cB = c.clip[3];
    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        ypos += c.yStep;
        int32_t row, wy;
        // Positions above the clip take its first row unblended, matching rowAt in the general
        // kernel.
        if (ypos < (cT << 16)) {
            row = cT, wy = 0;
        } else {
            row = ypos >> 16, wy = ypos & 0xFFFF;
        }
        if (row > cB - 1) row = cB - 1;
        // At the bottom edge both rows are the same, so the vertical blend changes nothing
        // whatever wy is.
        int32_t row1 = row + 1 < cB ? row + 1 : cB - 1;
        int32_t crow = row >> 1;
        if (crow > (cB - 1) >> 1) crow = (cB - 1) >> 1;
        const uint8_t* ya = b.src[0] + (ptrdiff_t)row * b.srcPitch[0];
        const uint8_t* yb = b.src[0] + (ptrdiff_t)row1 * b.srcPitch[0];
        const uint8_t* ur = b.src[1] + (ptrdiff_t)crow * b.srcPitch[1];
        const uint8_t* vr = b.src[2] + (ptrdiff_t)crow * b.srcPitch[2];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        int32_t xpos = ColorConvXStart(c, r.left);
        for (int32_t x = r.left; x < r.right; ++x, d += 4) {
            // Advanced even where a side column ignores it; otherwise the columns after the left
            // edge would sample too far left.
            xpos += c.xStep;
            int32_t col, wx;
            if (x < c.xInLo) {
                col = cL, wx = 0;
            } else if (x >= c.xInHi - 1) {
                col = cR - 1, wx = 0;
            } else {
                col = xpos >> 16, wx = xpos & 0xFFFF;
            }
            col = col < cL ? cL : (col > cR - 1 ? cR - 1 : col);
            int32_t col1 = col + 1 < cR ? col + 1 : cR - 1;
            // Halfway between 100 and 200, wx = 0x8000 gives (6553600 + 3276800) >> 16 = 150. The
            // largest product, 255 * 65536, still fits in 32 bits.
            int32_t a0 = (ya[col] * 65536 + wx * (ya[col1] - ya[col])) >> 16;
            int32_t a1 = (yb[col] * 65536 + wx * (yb[col1] - yb[col])) >> 16;
            // Across first, then down, cutting the fraction at each stage; another order could
            // change the last bit. The result lies between the samples, so the cast to a byte
            // loses nothing.
            int32_t luma = (a0 * 65536 + wy * (a1 - a0)) >> 16;
            // Chroma comes from the upper left luma position without weights, in line with the
            // nearest chroma rule the selection passes along.
            Store(d, Pixel<Bgrx>(k, LookChroma<Bgrx>(k, ur[col >> 1], vr[col >> 1]),
                                 static_cast<uint8_t>(luma)));
        }
    }
}

// 1:1 upright to B, G, R, 0 or R, G, B, 0 through the routine table: two
// rows per step share one chroma row; the band goes in one call.
template <bool Bgrx>
void Block1to1Rows(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRgbRow2 row = Bgrx ? c.rows->i420ToBgrx2 : c.rows->i420ToRgbx2;
    const ColorConvRect& r = b.rect;
    const int32_t sx = r.left + c.srcX - c.dstX;
    const int32_t sy = r.top + c.srcY - c.dstY;
    // Offsets are applied here once, so the routine receives pointers to the first sample of each
    // plane and walks on by the pitches.
    const ColorConvI420Band s{b.src[0] + (ptrdiff_t)sy * b.srcPitch[0] + sx,
                              b.src[1] + (ptrdiff_t)(sy >> 1) * b.srcPitch[1] + (sx >> 1),
                              b.src[2] + (ptrdiff_t)(sy >> 1) * b.srcPitch[2] + (sx >> 1),
                              b.dst[0],
                              b.srcPitch[0],
                              b.srcPitch[1],
                              b.srcPitch[2],
                              b.dstPitch[0]};
    // The height is given in row pairs: 480 rows become 240. An odd height would lose its last
    // row, so the selection demands an even one.
    row(s, r.right - r.left, (r.bottom - r.top) >> 1, c.terms);
}

// Steps of exactly 2, nearest, upright: pixel i of a row takes luma
// column c0 + 2i and chroma column c0 / 2 + i, its own samples as in the
// scaled block and row kernels. Output rows step two luma rows and one
// chroma row, so the band goes in one call.
template <bool Bgrx>
void HalfRows(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRgbRowHalf row = Bgrx ? c.rows->i420ToBgrxHalf : c.rows->i420ToRgbxHalf;
    const ColorConvRect& r = b.rect;
    // The first sampled luma column, one step past the start. It may be odd: from column 5 the
    // pixels take luma 5, 7, 9 and chroma 2, 3, 4.
    const int32_t col = (ColorConvXStart(c, r.left) + c.xStep) >> 16;
    // A fixed luma stride of two rows and chroma stride of one replace stepping ypos, which holds
    // only while yStep is exactly 0x20000.
    const int32_t ypos = ColorConvYStart(c, r.top) + c.yStep;
    const ColorConvI420Band s{b.src[0] + (ptrdiff_t)(ypos >> 16) * b.srcPitch[0] + col,
                              b.src[1] + (ptrdiff_t)(ypos >> 17) * b.srcPitch[1] + (col >> 1),
                              b.src[2] + (ptrdiff_t)(ypos >> 17) * b.srcPitch[2] + (col >> 1),
                              b.dst[0],
                              2 * (ptrdiff_t)b.srcPitch[0],
                              b.srcPitch[1],
                              b.srcPitch[2],
                              b.dstPitch[0]};
    // Besides the output width the routine gets the number of luma columns from the first sample
    // to the right edge of the clip.
    row(s, r.right - r.left, r.bottom - r.top, c.clip[2] - col, c.terms);
}

// 32-bit words copied unchanged with nearest scaling, any orientation.
void CopyScaled32(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    Steps st = StepsOf(b, c);
    const int32_t xStart = ColorConvXStart(c, r.left), xStep = c.xStep;
    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        ypos += c.yStep;
        const uint8_t* s = b.src[0] + (ptrdiff_t)(ypos >> 16) * b.srcPitch[0];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * st.y;
        int32_t xpos = xStart;
        int32_t x = r.left;
        // Groups of eight with the same body as the loop below, which finishes the remaining
        // columns.
        for (; x + 8 <= r.right; x += 8) {
            for (int i = 0; i < 8; ++i) {
                xpos += xStep;
                // All four bytes are copied, so bits outside the colour channels survive.
                std::memcpy(d, s + (ptrdiff_t)(xpos >> 16) * 4, 4);
                d += st.x;
            }
        }
        for (; x < r.right; ++x) {
            xpos += xStep;
            std::memcpy(d, s + (ptrdiff_t)(xpos >> 16) * 4, 4);
            d += st.x;
        }
    }
}

using Kernel = void (*)(const ColorConvBand&, const ColorConvContext&);

}  // namespace

// ---- Selection ----

int32_t ColorConvGroupI420Rgb32(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const bool unity = ColorConvIs1to1(c);
    const bool S = c.swapAxes, M = c.mirrorX, F = c.flipY;
    // Two orientations are served: no change at all, and axes swapped with a mirror in x but no
    // flip.
    const bool upright = !S && !M && !F, turned = S && M && !F;

    if (c.convClass == 1 && c.src.layout == kLayoutI420 && c.src.planar && c.dstFmt.isRgb &&
        c.dstFmt.bits == 32) {
        // Pixel places whole bytes from the saturation table and has no step for narrower or wider
        // channels.
        if (c.dstBits[kRed] != 8 || c.dstBits[kGreen] != 8 || c.dstBits[kBlue] != 8)
            return kBandNotMine;  // other channel widths need narrowing
        if (!upright && !turned) return kBandNotMine;
        // Two byte orders have dedicated routines; any other order of 8-bit channels goes through
        // the variable shifts of the non-Bgrx kernels.
        const bool bgrx =
            c.dstShift[kBlue] == 0 && c.dstShift[kGreen] == 8 && c.dstShift[kRed] == 16;
        const bool rgbx =
            c.dstShift[kRed] == 0 && c.dstShift[kGreen] == 8 && c.dstShift[kBlue] == 16;
        const int32_t w = r.right - r.left, h = r.bottom - r.top;
        Kernel k = nullptr;
        if (unity) {
            // The 2 x 2 blocks share one chroma sample: they must start on an
            // even source row and column and cover whole blocks.
            bool blocks = c.alignClass == 3 && c.areaInClip && !(w & 1) && !(h & 1) &&
                          !((r.left + c.srcX - c.dstX) & 1) && !((r.top + c.srcY - c.dstY) & 1);
            // Declined rather than handled in part, since Block1to1 and the row routines have no
            // path for a leftover row or column.
            if (!blocks) return kBandNotMine;
            if (upright && (bgrx || rgbx))
                k = bgrx ? Block1to1Rows<true> : Block1to1Rows<false>;
            else if (upright)
                k = Block1to1<false, true>;
            else
                k = bgrx ? Block1to1<true, false> : Block1to1<false, false>;
        } else if (!c.centreMode) {
            // The nearest kernels read wherever the steps lead, so the whole area must lie within
            // the clip.
            if (!c.areaInClip) return kBandNotMine;
            bool blocks = c.alignClass == 3 && !(w & 1) && !(h & 1);
            // 0x20000 is 2.0 in 16.16. This test comes first, so an exact halving prefers HalfRows
            // even where the AVX2 kernel would apply.
            if (upright && (bgrx || rgbx) && c.xStep == 0x20000 && c.yStep == 0x20000)
                k = bgrx ? HalfRows<true> : HalfRows<false>;
            else if (upright && bgrx && c.simd && c.linear.valid)
                k = ColorConvScaledAvx2;  // the same pixels as the block and row kernels
            else if (upright)
                k = blocks ? (bgrx ? ScaledBlock<true, true> : ScaledBlock<false, true>)
                           : (bgrx ? ScaledRow<true, true> : ScaledRow<false, true>);
            else
                k = blocks ? (bgrx ? ScaledBlock<true, false> : ScaledBlock<false, false>)
                           : (bgrx ? ScaledRow<true, false> : ScaledRow<false, false>);
        } else {
            // BilinearLuma steps its output by four bytes along a row and has no turned form.
            if (!upright) return kBandNotMine;
            // The rule goes along with the kernel because this one does not interpolate chroma,
            // whereas the general kernel does so by default.
            return ColorConvRun(b, c, bgrx ? BilinearLuma<true> : BilinearLuma<false>,
                                ColorConvRuleNearestChroma());
        }
        return ColorConvRun(b, c, k);
    }

    // Whole-word copy: only between identical layouts, so no channel moves.
    if (c.convClass == 2 && c.srcFmt.isRgb && c.dstFmt.isRgb && c.srcFmt.bits == 32 &&
        c.dstFmt.bits == 32 && c.param.alignment == 3 && !unity && !c.centreMode && c.areaInClip &&
        c.srcFmt.code == c.dstFmt.code && c.srcShift[kRed] == 16 && c.srcShift[kGreen] == 8 &&
        c.srcShift[kBlue] == 0 && c.srcBits[kRed] == 8 && c.srcBits[kGreen] == 8 &&
        c.srcBits[kBlue] == 8) {
        // Reached for scaled nearest copies; 1:1 and bilinear bands of this kind are left to
        // others.
        return ColorConvRun(b, c, CopyScaled32);
    }
    return kBandNotMine;
}
