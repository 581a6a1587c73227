// Planar YUV resize group: 1:1 copies in any orientation, I420 to the 4:2:2
// and vertically halved layouts, and scaling within one planar layout. The
// scaled kernels take each destination chroma sample at the first pixel of
// its group (the top-left one); the 1:1 copies behave as the general kernel.

#include <vector>

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

namespace {

// The source columns of one plane's destination samples along a row,
// worked out once per band: a step of exactly two source samples runs as a
// vector row, any other through a table of columns.
struct Columns {
    std::vector<int32_t> col;
    int32_t first = 0, readable = 0;
    bool even = false;

    Columns(const ColorConvContext& c, int32_t xStart, int32_t n, int32_t every, int32_t shift,
            int32_t limit) {
        const int32_t step = every * c.xStep, p0 = xStart + c.xStep;
        first = (p0 >> 16) >> shift;
        readable = limit - first;
        // A whole step of 2 << shift samples: column i = first + 2i exactly.
        even = step == (2 << shift) << 16;
        if (even) return;
        col.resize(n);
        for (int32_t i = 0; i < n; ++i) col[i] = ((p0 + i * step) >> 16) >> shift;
    }
    void Row(const ColorConvContext& c, const uint8_t* s, uint8_t* d, int32_t n) const {
        if (even) {
            c.moves->pickEven(s + first, d, n, readable);
            return;
        }
        const int32_t* k = col.data();
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            d[i] = s[k[i]], d[i + 1] = s[k[i + 1]];
            d[i + 2] = s[k[i + 2]], d[i + 3] = s[k[i + 3]];
        }
        for (; i < n; ++i) d[i] = s[k[i]];
    }
};

// Nearest resize within one planar layout, upright, samples inside the clip:
// luma per pixel, each chroma sample from the first (top-left) pixel of its
// group, groups counted from the band's corner.
void NearestResize(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t hs = c.srcSubH[1] - 1, vs = c.srcSubV[1] - 1;
    const int32_t hf = c.dstSubH[1], vf = c.dstSubV[1];
    const int32_t xStart = ColorConvXStart(c, r.left), w = r.right - r.left;
    const int32_t cw = (w + hf - 1) / hf;
    const Columns luma(c, xStart, w, 1, 0, c.clip[2]);
    const Columns chroma(c, xStart, cw, hf, hs, ((c.clip[2] - 1) >> hs) + 1);
    int32_t ypos = ColorConvYStart(c, r.top);
    uint8_t* d0 = b.dst[0];
    uint8_t* d1 = b.dst[1];
    uint8_t* d2 = b.dst[2];
    for (int32_t y = r.top, inGroup = 0; y < r.bottom; ++y, d0 += b.dstPitch[0]) {
        ypos += c.yStep;
        const int32_t sr = ypos >> 16;
        luma.Row(c, b.src[0] + (ptrdiff_t)sr * b.srcPitch[0], d0, w);
        if (inGroup == 0) {
            chroma.Row(c, b.src[1] + (ptrdiff_t)(sr >> vs) * b.srcPitch[1], d1, cw);
            chroma.Row(c, b.src[2] + (ptrdiff_t)(sr >> vs) * b.srcPitch[2], d2, cw);
            d1 += b.dstPitch[1], d2 += b.dstPitch[2];
        }
        if (++inGroup == vf) inGroup = 0;
    }
}

}  // namespace

// ---- Selection ----

int32_t ColorConvGroupYuvResize(const ColorConvBand& b, const ColorConvContext& c) {
    // Level changes must reach the samples: these kernels only move them.
    if (c.convClass != 0 || c.adjustYuv) return kBandNotMine;
    const int32_t sl = c.src.layout, dl = c.dst.layout;
    auto planar = [](int32_t l) { return l >= kLayoutI420 && l <= kLayoutI444; };
    if (!planar(sl) || !planar(dl)) return kBandNotMine;
    const bool unity = ColorConvIs1to1(c), centre = c.centreMode != 0;
    const bool S = c.swapAxes, M = c.mirrorX, F = c.flipY;
    const bool upright = !S && !M && !F, turned = M && S;
    const int32_t K = c.alignClass;
    const ColorConvRule topLeft = ColorConvRuleBlock(c.dstSubH[1], c.dstSubV[1]);

    if (sl == kLayoutI420 && (dl == kLayoutI420V || dl == kLayoutI422)) {
        if (unity) return turned ? ColorConvRun(b, c, nullptr) : kBandNotMine;
        if (centre || !(upright || turned) || !c.areaInClip) return kBandNotMine;
        return ColorConvRun(b, c, nullptr, upright ? topLeft : ColorConvRule());
    }
    if (sl != dl) return kBandNotMine;
    if (unity) return ColorConvRun(b, c, nullptr);
    if (!upright) return kBandNotMine;
    if (K == 3 && !centre && c.areaInClip) {
        // Whole chroma groups on the destination grid for the row loop.
        const ColorConvRect& r = b.rect;
        bool whole = !(r.left % c.dstSubH[1]) && !(r.top % c.dstSubV[1]) &&
                     !(r.right % c.dstSubH[1]) && !(r.bottom % c.dstSubV[1]);
        return ColorConvRun(b, c, whole ? NearestResize : nullptr, topLeft);
    }
    if (K == 2 && centre) {
        ColorConvRule r = topLeft;
        r.chromaNearest = true;
        return ColorConvRun(b, c, nullptr, r);
    }
    return kBandNotMine;
}
