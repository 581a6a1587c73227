// Planar YUV resize group: 1:1 copies in any orientation, I420 to the 4:2:2
// and vertically halved layouts, and scaling within one planar layout. The
// scaled kernels take each destination chroma sample at the first pixel of
// its group (the top-left one); the 1:1 copies behave as the general kernel.

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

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
    if (K == 3 && !centre && c.areaInClip) return ColorConvRun(b, c, nullptr, topLeft);
    if (K == 2 && centre) {
        ColorConvRule r = topLeft;
        r.chromaNearest = true;
        return ColorConvRun(b, c, nullptr, r);
    }
    return kBandNotMine;
}
