// YUV re-layout group: copies between planar, semi-planar, packed 4:2:2 and
// grey layouts at 1:1 (with turns and mirror images) and a few nearest
// scalings. These kernels only move bytes; where a destination has fewer
// chroma samples than the source each takes one chosen source sample.

#include <emmintrin.h>

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

namespace {

bool Planar(int32_t l) {
    return l >= kLayoutI420 && l <= kLayoutI444;
}
bool SemiPlanar(int32_t l) {
    return l >= kLayoutNv21 && l <= kLayoutNv61;
}

// 1:1 planar copy of one layout into itself, upright: whole rows.
void PlanarCopyRows(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t dx = c.dstX - c.srcX, dy = c.dstY - c.srcY;
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0],
                    b.src[0] + (ptrdiff_t)(y - dy) * b.srcPitch[0] + (r.left - dx),
                    r.right - r.left);
    const int32_t hs = c.srcSubH[1] - 1, vs = c.srcSubV[1] - 1;
    for (int k = 1; k < 3; ++k) {
        int32_t w = ((r.right - 1) >> hs) - (r.left >> hs) + 1;
        int32_t prev = -1;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            int32_t drow = (y >> vs) - (r.top >> vs);
            if (drow == prev) continue;
            prev = drow;
            std::memcpy(
                b.dst[k] + (ptrdiff_t)drow * b.dstPitch[k],
                b.src[k] + (ptrdiff_t)((y - dy) >> vs) * b.srcPitch[k] + ((r.left - dx) >> hs), w);
        }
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
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0],
                    b.src[0] + (ptrdiff_t)(y - dy) * b.srcPitch[0] + (r.left - dx),
                    r.right - r.left);
    for (int32_t y = r.top; y < r.bottom; y += 2) {
        uint8_t* d = pairs + (ptrdiff_t)((y - r.top) >> 1) * b.dstPitch[1];
        if (grey) {
            std::memset(d, 128, r.right - r.left);
            continue;
        }
        const uint8_t* u = b.src[1] + (ptrdiff_t)((y - dy) >> vs) * b.srcPitch[1];
        const uint8_t* v = b.src[2] + (ptrdiff_t)((y - dy) >> vs) * b.srcPitch[2];
        int32_t x = r.left;
        if (hs == 1) {
            // Consecutive chroma samples: interleave sixteen pairs at a time.
            const uint8_t* a = (vFirst ? v : u) + ((x - dx) >> 1);
            const uint8_t* z = (vFirst ? u : v) + ((x - dx) >> 1);
            for (; x + 32 <= r.right; x += 32, d += 32, a += 16, z += 16) {
                __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
                __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(p, q));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi8(p, q));
            }
        }
        for (; x < r.right; x += 2, d += 2) {
            int32_t sc = (x - dx) >> hs;
            d[0] = vFirst ? v[sc] : u[sc];
            d[1] = vFirst ? u[sc] : v[sc];
        }
    }
}

// 1:1 V-first 4:2:0 semi-planar to I420, upright.
void Semi420ToPlanar(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    const int32_t dx = c.dstX - c.srcX, dy = c.dstY - c.srcY;
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0],
                    b.src[0] + (ptrdiff_t)(y - dy) * b.srcPitch[0] + (r.left - dx),
                    r.right - r.left);
    for (int32_t y = r.top; y < r.bottom; y += 2) {
        const uint8_t* u = b.src[1] + (ptrdiff_t)((y - dy) >> 1) * b.srcPitch[1];
        const uint8_t* v = b.src[2] + (ptrdiff_t)((y - dy) >> 1) * b.srcPitch[2];
        uint8_t* du = b.dst[1] + (ptrdiff_t)((y - r.top) >> 1) * b.dstPitch[1];
        uint8_t* dv = b.dst[2] + (ptrdiff_t)((y - r.top) >> 1) * b.dstPitch[2];
        int32_t x = r.left;
        // Sixteen pairs at a time: split the interleaved bytes. The pair at
        // an even byte is read through whichever pointer comes first.
        const uint8_t* pairs = u < v ? u : v;
        const bool uFirst = u < v;
        const __m128i low = _mm_set1_epi16(0x00FF);
        for (; x + 32 <= r.right; x += 32) {
            const uint8_t* p = pairs + ((x - dx) >> 1) * 2;
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            __m128i first = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(z, low));
            __m128i second = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(z, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(du + ((x - r.left) >> 1)),
                             uFirst ? first : second);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dv + ((x - r.left) >> 1)),
                             uFirst ? second : first);
        }
        for (; x < r.right; x += 2) {
            int32_t sc = ((x - dx) >> 1) * 2;
            du[(x - r.left) >> 1] = u[sc];
            dv[(x - r.left) >> 1] = v[sc];
        }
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
