// Planar YUV resize group: 1:1 copies in any orientation, I420 to the 4:2:2
// and vertically halved layouts, and scaling within one planar layout. The
// scaled kernels take each destination chroma sample at the first pixel of
// its group (the top-left one); the 1:1 copies behave as the general kernel.

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

namespace {

// Nearest resize within one planar layout, upright, samples inside the clip:
// luma per pixel, each chroma sample from the first (top-left) pixel of its
// group, groups counted from the band's corner.
void NearestResize(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t hs = c.srcSubH[1] - 1, vs = c.srcSubV[1] - 1;
    const int32_t hf = c.dstSubH[1], vf = c.dstSubV[1];
    const int32_t xStart = ColorConvXStart(c, r.left);
    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        ypos += c.yStep;
        int32_t sr = ypos >> 16;
        const uint8_t* ys = b.src[0] + (ptrdiff_t)sr * b.srcPitch[0];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        int32_t xpos = xStart;
        for (int32_t x = r.left; x < r.right; ++x) {
            xpos += c.xStep;
            d[x - r.left] = ys[xpos >> 16];
        }
        if ((y - r.top) % vf) continue;
        for (int k = 1; k < 3; ++k) {
            const uint8_t* cs = b.src[k] + (ptrdiff_t)(sr >> vs) * b.srcPitch[k];
            uint8_t* dc = b.dst[k] + (ptrdiff_t)((y - r.top) / vf) * b.dstPitch[k];
            int32_t pos = xStart + c.xStep;
            for (int32_t x = r.left; x < r.right; x += hf, pos += hf * c.xStep)
                dc[(x - r.left) / hf] = cs[(pos >> 16) >> hs];
        }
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
