// YUV re-layout group: copies between planar, semi-planar, packed 4:2:2 and
// grey layouts at 1:1 (with turns and mirror images) and a few nearest
// scalings. These kernels only move bytes; where a destination has fewer
// chroma samples than the source each takes one chosen source sample.

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

namespace {

bool Planar(int32_t l) {
    return l >= kLayoutI420 && l <= kLayoutI444;
}
bool SemiPlanar(int32_t l) {
    return l >= kLayoutNv21 && l <= kLayoutNv61;
}

// The luma rows of a 1:1 upright band; one copy where both planes are
// contiguous rows of the band's width.
void CopyLuma(const ColorConvBand& b, const ColorConvRect& r, int32_t dx, int32_t dy) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    uint8_t* d = b.dst[0];
    const uint8_t* s = b.src[0] + (ptrdiff_t)(r.top - dy) * b.srcPitch[0] + (r.left - dx);
    if (b.dstPitch[0] == w && b.srcPitch[0] == w) {
        std::memcpy(d, s, (size_t)w * h);
        return;
    }
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(d + (ptrdiff_t)y * b.dstPitch[0], s + (ptrdiff_t)y * b.srcPitch[0], w);
}

// 1:1 planar copy of one layout into itself, upright: whole rows. Each
// destination chroma sample is written by every pixel of its group, the last
// one staying, and a pixel takes the chroma of its own source pixel: the
// group's last row and column inside the band, less the origin offset.
// Inside a row those columns are consecutive but for the band's last group
// when the band ends in the middle of it and the offset is odd.
void PlanarCopyRows(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t dx = c.dstX - c.srcX, dy = c.dstY - c.srcY;
    CopyLuma(b, r, dx, dy);
    const int32_t hs = c.srcSubH[1] - 1, vs = c.srcSubV[1] - 1;
    const int32_t first = r.left >> hs, last = (r.right - 1) >> hs, w = last - first + 1;
    auto lastOf = [](int32_t group, int32_t shift, int32_t end) {
        const int32_t x = ((group + 1) << shift) - 1;
        return x < end ? x : end - 1;
    };
    // Source chroma columns of the groups before the last, then of the last.
    const int32_t col = (lastOf(first, hs, r.right) - dx) >> hs;
    const int32_t lastCol = (lastOf(last, hs, r.right) - dx) >> hs;
    for (int k = 1; k < 3; ++k)
        for (int32_t g = r.top >> vs; g <= (r.bottom - 1) >> vs; ++g) {
            const uint8_t* s =
                b.src[k] + (ptrdiff_t)((lastOf(g, vs, r.bottom) - dy) >> vs) * b.srcPitch[k];
            uint8_t* d = b.dst[k] + (ptrdiff_t)(g - (r.top >> vs)) * b.dstPitch[k];
            if (w > 1) std::memcpy(d, s + col, w - 1);
            d[w - 1] = s[lastCol];
        }
}

// 1:1 planar (or grey) to 4:2:0 semi-planar, upright, whole 2 x 2 blocks:
// each chroma pair is the source chroma of its block's top-left pixel.
void PlanarToSemi420(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t dx = c.dstX - c.srcX, dy = c.dstY - c.srcY;
    const bool grey = c.srcFmt.isGrey;
    const int32_t hs = c.srcSubH[1] - 1, vs = c.srcSubV[1] - 1;
    // The pair's first byte: U for U-first layouts, V for V-first ones.
    const bool vFirst = c.dst.layout == kLayoutNv21 || c.dst.layout == kLayoutNv61;
    uint8_t* pairs = vFirst ? b.dst[2] : b.dst[1];
    CopyLuma(b, r, dx, dy);
    for (int32_t y = r.top; y < r.bottom; y += 2) {
        uint8_t* d = pairs + (ptrdiff_t)((y - r.top) >> 1) * b.dstPitch[1];
        if (grey) {
            std::memset(d, 128, r.right - r.left);
            continue;
        }
        const uint8_t* u = b.src[1] + (ptrdiff_t)((y - dy) >> vs) * b.srcPitch[1];
        const uint8_t* v = b.src[2] + (ptrdiff_t)((y - dy) >> vs) * b.srcPitch[2];
        const uint8_t* first = vFirst ? v : u;
        const uint8_t* second = vFirst ? u : v;
        if (hs == 1) {
            // Consecutive chroma samples: the routine table's merge.
            const int32_t sc = (r.left - dx) >> 1;
            c.moves->mergePairs(first + sc, second + sc, d, (r.right - r.left) >> 1);
            continue;
        }
        for (int32_t x = r.left; x < r.right; x += 2, d += 2) {
            int32_t sc = (x - dx) >> hs;
            d[0] = first[sc];
            d[1] = second[sc];
        }
    }
}

// 1:1 V-first 4:2:0 semi-planar to I420, upright.
void Semi420ToPlanar(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t dx = c.dstX - c.srcX, dy = c.dstY - c.srcY;
    CopyLuma(b, r, dx, dy);
    for (int32_t y = r.top; y < r.bottom; y += 2) {
        const uint8_t* u = b.src[1] + (ptrdiff_t)((y - dy) >> 1) * b.srcPitch[1];
        const uint8_t* v = b.src[2] + (ptrdiff_t)((y - dy) >> 1) * b.srcPitch[2];
        uint8_t* du = b.dst[1] + (ptrdiff_t)((y - r.top) >> 1) * b.dstPitch[1];
        uint8_t* dv = b.dst[2] + (ptrdiff_t)((y - r.top) >> 1) * b.dstPitch[2];
        // The pair at an even byte is read through whichever pointer comes first.
        const int32_t sc = ((r.left - dx) >> 1) * 2, n = (r.right - r.left) >> 1;
        if (u < v)
            c.moves->splitPairs(u + sc, du, dv, n);
        else
            c.moves->splitPairs(v + sc, dv, du, n);
    }
}

// The pitch conventions the fast loops rely on: one pitch for a
// semi-planar picture, equal chroma pitches for a planar one.
bool Conventions(const ColorConvBand& b, const ColorConvContext& c) {
    auto ok = [](int32_t layout, const int32_t p[3]) {
        if (SemiPlanar(layout)) return p[0] == p[1] && p[1] == p[2];
        if (Planar(layout)) return p[1] == p[2];
        return true;
    };
    int32_t dp[3];
    for (int k = 0; k < 3; ++k) dp[k] = c.flipY ? -b.dstPitch[k] : b.dstPitch[k];
    return ok(c.src.layout, b.srcPitch) && ok(c.dst.layout, dp);
}

// Whole chroma blocks on both sides: even band edges and even offsets.
bool Even(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    return !((r.left | r.top | r.right | r.bottom) & 1) && !((c.dstX - c.srcX) & 1) &&
           !((c.dstY - c.srcY) & 1);
}

}  // namespace

// ---- Selection ----

int32_t ColorConvGroupRelayout(const ColorConvBand& b, const ColorConvContext& c) {
    if (c.adjustYuv || c.convClass != 0) return kBandNotMine;
    const int32_t sl = c.src.layout, dl = c.dst.layout, K = c.alignClass;
    const bool S = c.swapAxes, M = c.mirrorX, F = c.flipY;
    const bool unity = ColorConvIs1to1(c), nearest = !c.centreMode;
    const bool noTurn = !S && !M && !F;
    if (!Conventions(b, c)) return kBandNotMine;
    const bool fast = Even(b, c) && c.areaInClip;
    const ColorConvRule own, block22 = ColorConvRuleBlock(2, 2);

    if (unity && !S && !M &&
        (((sl == kLayoutI420V || sl == kLayoutI422) && dl == kLayoutI420) ||
         (sl == kLayoutI420 && (dl == kLayoutI420V || dl == kLayoutI422))))
        return ColorConvRun(b, c, nullptr, own);
    if (unity && noTurn && Planar(sl) && sl == dl)
        return ColorConvRun(b, c, K == 3 && c.areaInClip ? PlanarCopyRows : nullptr, own);
    if (sl == kLayoutNv21 && dl == kLayoutI420) {
        if (unity && S && F && !M && (K == 3 || K == 2))
            return Even(b, c) ? ColorConvRun(b, c, nullptr, block22) : kBandNotMine;
        if (unity && noTurn && K == 3)
            return ColorConvRun(b, c, fast ? Semi420ToPlanar : nullptr, own);
        if (nearest && noTurn && c.areaInClip)
            return ColorConvRun(b, c, nullptr, K == 3 ? block22 : own);
        return kBandNotMine;
    }
    if (sl == kLayoutYuyv && dl == kLayoutI420 && unity && noTurn && K == 3)
        return ColorConvRun(b, c, nullptr, own);
    if (sl == kLayoutNv16 && dl == kLayoutI420 && unity && noTurn && K == 3)
        return ColorConvRun(b, c, nullptr, block22);
    if (sl == kLayoutNv16 && dl == kLayoutNv16) {
        if (unity && K == 3) {
            if ((M && !S) || (F && !S && !M)) return ColorConvRun(b, c, nullptr, own);
            if (S && (M != F))
                return ColorConvRun(b, c, nullptr, ColorConvRuleWrite(kWriteSplitRows));
            return kBandNotMine;
        }
        if (!unity && nearest && noTurn && K == 3 && c.areaInClip)
            return ColorConvRun(b, c, nullptr, ColorConvRuleBlock(2, 1));
        return kBandNotMine;
    }
    if ((Planar(sl) || sl == kLayoutGrey) && unity && K == 3 && !(S && M && F)) {
        if (dl == kLayoutNv21 || dl == kLayoutNv12)
            return ColorConvRun(b, c, noTurn && fast ? PlanarToSemi420 : nullptr, block22);
        if (dl == kLayoutNv16)
            return ColorConvRun(b, c, nullptr, S ? block22 : ColorConvRuleBlock(2, 1));
    }
    if (sl == kLayoutYuyv && dl == kLayoutYuyv && !unity && nearest && noTurn && K == 2 &&
        c.areaInClip)
        return ColorConvRun(b, c, nullptr, ColorConvRuleWrite(kWriteParityX));
    return kBandNotMine;
}
