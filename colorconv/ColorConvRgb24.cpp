// 24-bit RGB kernels: planar YUV to 24-bit RGB, 24-bit copies (scaling,
// turning, byte order) and 24-bit B, G, R to planar YUV.

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

namespace {

// Kernels and selection for bands with 24-bit RGB on at least one side. ColorConvGroupRgb24 picks
// a kernel from the conversion class, scaling, byte order and alignment class, then hands it to
// ColorConvRun with a rule, or answers kBandNotMine. Mode is a template argument, so each kernel
// is compiled apart for 1:1, nearest and bilinear positions. The per-pixel kernels share one walk:
// band rows and columns in order, a source position for each, and orientation applied only on the
// destination side.
enum Mode { kUnity, kNearest, kBilinear };

// Planar YUV to 24-bit RGB in any orientation. Bgr: blue at byte 0.
// Bilinear interpolates luma only; chroma is taken at the luma sample.
template <bool Bgr, Mode M>
void YuvToRgb24(const ColorConvBand& b, const ColorConvContext& c) {
    YuvToRgb8 k(c);
    const ColorConvRect& r = b.rect;
    // Orientation lives only in these byte steps: d moves by st.x per band column and st.y per
    // band row, while the source is read the same way whatever the turn or mirror.
    Steps st = StepsOf(b, c);
    // Turns subsampling factors 1 and 2 into shifts 0 and 1. With a halved chroma plane, luma
    // column 5 reads chroma column 5 >> 1 = 2; with full chroma the shift is 0 and it reads column
    // 5.
    const int32_t hs = c.srcSubH[1] - 1, vs = c.srcSubV[1] - 1;
    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // The step is added before the position is used, so the start value lies one step ahead of
        // the band's first row. The columns below work the same way; moving the addition to the
        // loop's end would shift the picture by one step.
        ypos += c.yStep;
        Pos2 row;
        if (M == kUnity)
            row = {y + c.srcY - c.dstY, 0, 0};
        else if (M == kNearest)
            row = {NearestRow(c, ypos), 0, 0};
        else
            row = BilinearRow(c, ypos);
        // Source rows count from the picture's origin, but b.dst[0] already points at the band's
        // first pixel, hence the y - r.top below. Outside bilinear mode row.b is 0 and y1 is
        // formed but not read.
        const uint8_t* y0 = b.src[0] + (ptrdiff_t)row.a * b.srcPitch[0];
        const uint8_t* y1 = b.src[0] + (ptrdiff_t)row.b * b.srcPitch[0];
        const uint8_t* u = b.src[1] + (ptrdiff_t)(row.a >> vs) * b.srcPitch[1];
        const uint8_t* v = b.src[2] + (ptrdiff_t)(row.a >> vs) * b.srcPitch[2];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * st.y;
        int32_t xpos = ColorConvXStart(c, r.left);
        for (int32_t x = r.left; x < r.right; ++x, d += st.x) {
            xpos += c.xStep;
            Pos2 col;
            if (M == kUnity)
                col = {x + c.srcX - c.dstX, 0, 0};
            else if (M == kNearest)
                col = {NearestCol(c, x, xpos), 0, 0};
            else
                col = BilinearCol(c, x, xpos);
            // Corners go in as top left, top right, bottom left, bottom right, with the column
            // weight before the row weight.
            uint8_t luma = M == kBilinear
                               ? static_cast<uint8_t>(Lerp2(y0[col.a], y0[col.b], y1[col.a],
                                                            y1[col.b], col.w, row.w))
                               : y0[col.a];
            uint8_t rr, gg, bb;
            k.Rgb(luma, u[col.a >> hs], v[col.a >> hs], &rr, &gg, &bb);
            d[0] = Bgr ? bb : rr;
            d[1] = gg;
            d[2] = Bgr ? rr : bb;
        }
    }
}

// 24-bit to 24-bit copies with nearest or bilinear scaling, any orientation;
// Swap exchanges bytes 0 and 2.
template <bool Swap, Mode M>
void Copy24(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    Steps st = StepsOf(b, c);
    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        ypos += c.yStep;
        Pos2 row;
        if (M == kUnity)
            row = {y + c.srcY - c.dstY, 0, 0};
        else if (M == kNearest)
            row = {NearestRow(c, ypos), 0, 0};
        else
            row = BilinearRow(c, ypos);
        const uint8_t* s0 = b.src[0] + (ptrdiff_t)row.a * b.srcPitch[0];
        const uint8_t* s1 = b.src[0] + (ptrdiff_t)row.b * b.srcPitch[0];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * st.y;
        // A whole row can be copied only when bytes keep their order and destination pixels follow
        // each other forwards, that is, a step of exactly 3. With r.left 4 and an origin offset of
        // 2, the copy starts at source byte (4 + 2) * 3 = 18.
        if (M == kUnity && !Swap && st.x == 3) {
            std::memcpy(d, s0 + (ptrdiff_t)(r.left + c.srcX - c.dstX) * 3,
                        (size_t)(r.right - r.left) * 3);
            continue;
        }
        int32_t xpos = ColorConvXStart(c, r.left);
        for (int32_t x = r.left; x < r.right; ++x, d += st.x) {
            xpos += c.xStep;
            uint8_t p0, p1, p2;
            if (M == kBilinear) {
                Pos2 col = BilinearCol(c, x, xpos);
                // Blends byte i of the four neighbouring pixels. Each byte is interpolated by
                // itself, so exchanging bytes 0 and 2 afterwards gives the same result as
                // exchanging them first.
                auto at = [&](int i) {
                    return static_cast<uint8_t>(Lerp2(s0[col.a * 3 + i], s0[col.b * 3 + i],
                                                      s1[col.a * 3 + i], s1[col.b * 3 + i], col.w,
                                                      row.w));
                };
                p0 = at(0), p1 = at(1), p2 = at(2);
            } else {
                int32_t col = M == kUnity ? x + c.srcX - c.dstX : NearestCol(c, x, xpos);
                const uint8_t* p = s0 + (ptrdiff_t)col * 3;
                p0 = p[0], p1 = p[1], p2 = p[2];
            }
            d[0] = Swap ? p2 : p0;
            d[1] = p1;
            d[2] = Swap ? p0 : p2;
        }
    }
}

// 24-bit B, G, R to planar YUV, one pixel at a time in any orientation; every
// pixel writes the chroma of its group, so the last one written stays.
template <Mode M>
void Bgr24ToYuv(const ColorConvBand& b, const ColorConvContext& c) {
    RgbToYuv k(c);
    DstMap map(b, c);
    const ColorConvRect& r = b.rect;
    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        ypos += c.yStep;
        // Any mode but kUnity samples bilinearly here, so a kNearest instance would not give
        // nearest sampling; the selection uses only the other two.
        Pos2 row = M == kUnity ? Pos2{y + c.srcY - c.dstY, 0, 0} : BilinearRow(c, ypos);
        const uint8_t* s0 = b.src[0] + (ptrdiff_t)row.a * b.srcPitch[0];
        const uint8_t* s1 = b.src[0] + (ptrdiff_t)row.b * b.srcPitch[0];
        int32_t xpos = ColorConvXStart(c, r.left);
        for (int32_t x = r.left; x < r.right; ++x) {
            xpos += c.xStep;
            // Holds the pixel in memory order, blue, green, red, which is why the calls below pass
            // ch[2] first.
            int32_t ch[3];
            if (M == kUnity) {
                const uint8_t* p = s0 + (ptrdiff_t)(x + c.srcX - c.dstX) * 3;
                ch[0] = p[0], ch[1] = p[1], ch[2] = p[2];
            } else {
                Pos2 col = BilinearCol(c, x, xpos);
                for (int i = 0; i < 3; ++i)
                    ch[i] = Lerp2(s0[col.a * 3 + i], s0[col.b * 3 + i], s1[col.a * 3 + i],
                                  s1[col.b * 3 + i], col.w, row.w);
            }
            // The band position is mapped to its place in the destination before any plane is
            // addressed, so chroma groups are formed on the turned or mirrored picture, not on the
            // source.
            int32_t X, Y;
            map.Dest(x, y, &X, &Y);
            *map.AtDest(0, X, Y) = k.Y(ch[2], ch[1], ch[0]);
            *map.AtDest(1, X, Y) = k.U(ch[2], ch[1], ch[0]);
            *map.AtDest(2, X, Y) = k.V(ch[2], ch[1], ch[0]);
        }
    }
}

}  // namespace

// 1:1 B, G, R to I420, upright, 2 x 2 blocks whose chroma comes from the
// bottom-right pixel.
void ColorConvBgr24ToI420Block(const ColorConvBand& b, const ColorConvContext& c) {
    // The routine converts two rows per call and w is a pixel count, which the selection keeps
    // even. Taking chroma from the bottom-right pixel matches Bgr24ToYuv in an upright walk, where
    // that pixel is written last.
    const ColorConvBgr24ToI420Row row = c.moves->bgr24ToI420;
    const int32_t w = b.rect.right - b.rect.left;
    ForBlockRows(b, c, 3,
                 [&](const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                     uint8_t* v) { row(s0, s1, y0, y1, u, v, w, c.yuvTerms); });
}

namespace {

using Kernel = void (*)(const ColorConvBand&, const ColorConvContext&);

}  // namespace

// ---- Selection ----

int32_t ColorConvGroupRgb24(const ColorConvBand& b, const ColorConvContext& c) {
    const bool src24 = c.srcFmt.isRgb && c.srcFmt.bits == 24,
               dst24 = c.dstFmt.isRgb && c.dstFmt.bits == 24;
    if (!src24 && !dst24) return kBandNotMine;
    const bool unity = ColorConvIs1to1(c), centre = c.centreMode != 0;
    const int32_t K = c.alignClass;
    const bool srcBgr = BgrOrder(c.srcBits, c.srcShift), srcRgb = RgbOrder(c.srcBits, c.srcShift);
    const bool dstBgr = BgrOrder(c.dstBits, c.dstShift), dstRgb = RgbOrder(c.dstBits, c.dstShift);
    const int32_t sl = c.src.layout, dl = c.dst.layout;
    // Stays null for every combination not picked below, and null means the band is declined at
    // the end.
    Kernel k = nullptr;
    ColorConvRule rule;

    if (c.convClass == 1 && dst24 && c.src.planar && sl >= kLayoutPlanar + 1 && sl <= kLayoutI444) {
        // Other 24-bit layouts than these two byte orders need the general kernel.
        if (!dstBgr && !dstRgb) return kBandNotMine;
        if (unity) {
            // The 1:1 kernels find source pixels by adding a plain offset, with no bounds check,
            // so they are picked only when areaInClip holds.
            if (!c.areaInClip) return kBandNotMine;
            k = dstBgr ? YuvToRgb24<true, kUnity> : YuvToRgb24<false, kUnity>;
        } else if (centre) {
            k = dstBgr ? YuvToRgb24<true, kBilinear> : YuvToRgb24<false, kBilinear>;
            // The rule has to describe the same pixels as the kernel, which reads chroma
            // unweighted at row.a and col.a.
            rule = ColorConvRuleNearestChroma();
        } else {
            k = dstBgr ? YuvToRgb24<true, kNearest> : YuvToRgb24<false, kNearest>;
        }
    } else if (c.convClass == 2 && src24 && dst24) {
        // Blue-first to red-first has no branch here and is declined, as are 1:1 copies between
        // red-first pictures.
        if (srcBgr && dstBgr) {
            if (unity)
                k = c.areaInClip ? Copy24<false, kUnity> : nullptr;
            else
                k = centre ? Copy24<false, kBilinear> : Copy24<false, kNearest>;
        } else if (srcRgb && dstBgr) {
            if (!unity && !centre && K == 3) k = Copy24<true, kNearest>;
        } else if (srcRgb && dstRgb) {
            if (unity)
                k = nullptr;
            else if (centre)
                k = K == 2 ? Copy24<false, kBilinear> : nullptr;
            else
                k = Copy24<false, kNearest>;
        }
    } else if (c.convClass == 3 && src24 && srcBgr && c.dst.planar && dl >= kLayoutPlanar + 1 &&
               dl <= kLayoutI444) {
        if (unity) {
            if (!c.areaInClip) return kBandNotMine;
            // Only the destination band's edges are tested for evenness: RGB source pixels have no
            // chroma grid, so an odd source offset does no harm. A band of rows 0 to 15 (bottom
            // 16) qualifies; with bottom 15 the per-pixel kernel takes it.
            const ColorConvRect& r = b.rect;
            // Whole 2 x 2 blocks on the destination's chroma grid.
            bool block = Upright(c) && K == 3 && dl == kLayoutI420 &&
                         !((r.left | r.top | r.right | r.bottom) & 1);
            k = block ? ColorConvBgr24ToI420Block : Bgr24ToYuv<kUnity>;
        } else if (centre) {
            k = Bgr24ToYuv<kBilinear>;
        }
    }
    if (!k) return kBandNotMine;
    return ColorConvRun(b, c, k, rule);
}
