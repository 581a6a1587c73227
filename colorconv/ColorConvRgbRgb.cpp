// RGB to RGB kernels between 24- and 32-bit layouts: widening, narrowing and
// whole-word copies, 1:1, scaled or turned. The channel bytes keep their
// places, so these run only between layouts of the same channel order.

#include "colorconv/ColorConvKernelUtil.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace ccutil;

namespace {

enum Mode { kUnity, kNearest, kBilinear };

#if defined(__x86_64__)
// Widening 24 to 32 bits, eight pixels (24 bytes in, 32 out) at a time; the
// fourth byte is 0. Returns the pixels done.
__attribute__((target("ssse3"))) int32_t Widen24Ssse3(const uint8_t* p, uint8_t* d, int32_t n) {
    const __m128i lo = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i hi = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    int32_t x = 0;
    for (; x + 8 <= n; x += 8, p += 24, d += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(a, lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_shuffle_epi8(z, hi));
    }
    return x;
}
#endif

bool HasSsse3() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

// SB source bytes per pixel into DB destination bytes, any orientation. A
// fourth destination byte is the source's fourth byte (32 to 32) or 0.
template <int SB, int DB, Mode M>
void CopyRgb(const ColorConvBand& b, const ColorConvContext& c) {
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
        int32_t xpos = ColorConvXStart(c, r.left);
        int32_t x = r.left;
        if (M == kUnity && SB == 3 && DB == 4 && st.x == 4) {
            // Widening, upright: four pixels from three words.
            const uint8_t* p = s0 + (ptrdiff_t)(x + c.srcX - c.dstX) * 3;
#if defined(__x86_64__)
            if (c.simd && HasSsse3()) {
                int32_t n = Widen24Ssse3(p, d, r.right - x);
                x += n, p += 3 * n, d += 4 * n;
            }
#endif
            for (; x + 4 <= r.right; x += 4, p += 12, d += 16) {
                uint32_t a, b2, e;
                std::memcpy(&a, p, 4);
                std::memcpy(&b2, p + 4, 4);
                std::memcpy(&e, p + 8, 4);
                uint32_t out[4] = {a & 0xFFFFFF, (a >> 24) | ((b2 & 0xFFFF) << 8),
                                   (b2 >> 16) | ((e & 0xFF) << 16), e >> 8};
                std::memcpy(d, out, 16);
            }
            xpos += c.xStep * (x - r.left);
        }
        for (; x < r.right; ++x, d += st.x) {
            xpos += c.xStep;
            uint32_t w;
            if (M == kBilinear) {
                Pos2 col = BilinearCol(c, x, xpos);
                w = 0;
                for (int i = 0; i < 3; ++i)
                    w |= static_cast<uint32_t>(Lerp2(s0[col.a * SB + i], s0[col.b * SB + i],
                                                     s1[col.a * SB + i], s1[col.b * SB + i], col.w,
                                                     row.w))
                         << (8 * i);
            } else {
                int32_t col = M == kUnity ? x + c.srcX - c.dstX : NearestCol(c, x, xpos);
                const uint8_t* p = s0 + (ptrdiff_t)col * SB;
                // Built in a register: byte stores read back as a word would stall.
                w = p[0] | p[1] << 8 | p[2] << 16;
                if (SB == 4 && DB == 4) w |= static_cast<uint32_t>(p[3]) << 24;
            }
            if (DB == 4) {
                std::memcpy(d, &w, 4);
            } else {
                d[0] = static_cast<uint8_t>(w);
                d[1] = static_cast<uint8_t>(w >> 8);
                d[2] = static_cast<uint8_t>(w >> 16);
            }
        }
    }
}

using Kernel = void (*)(const ColorConvBand&, const ColorConvContext&);

}  // namespace

// ---- Selection ----

int32_t ColorConvGroupRgbRgb(const ColorConvBand& b, const ColorConvContext& c) {
    if (c.convClass != 2 || !c.srcFmt.isRgb || !c.dstFmt.isRgb) return kBandNotMine;
    const int32_t sb = c.srcFmt.bits, db = c.dstFmt.bits, K = c.alignClass;
    const bool unity = ColorConvIs1to1(c), centre = c.centreMode != 0;
    const bool S = c.swapAxes, M = c.mirrorX, F = c.flipY;
    const bool upright = !S && !M && !F, turned = S && M && !F;
    const bool srcRgb = RgbOrder(c.srcBits, c.srcShift), dstRgb = RgbOrder(c.dstBits, c.dstShift);
    // Whole words between identical 32-bit layouts, whatever their channels
    // (those of other widths too, whose low bits a channel-wise path drops).
    if (sb == 32 && db == 32) {
        if (!centre && c.srcFmt.code == c.dstFmt.code && (!(srcRgb && dstRgb) || K == 3))
            return ColorConvRun(b, c, CopyRgb<4, 4, kNearest>);
        return kBandNotMine;
    }
    // Bytes are copied in place: the channel orders must agree.
    const bool sameOrder =
        (srcRgb && dstRgb) || (BgrOrder(c.srcBits, c.srcShift) && BgrOrder(c.dstBits, c.dstShift));
    if (!sameOrder) return kBandNotMine;
    Kernel k = nullptr;
    if (sb == 24 && db == 32) {
        if (unity) {
            if ((upright || turned) && c.areaInClip) k = CopyRgb<3, 4, kUnity>;
        } else if (centre) {
            k = CopyRgb<3, 4, kBilinear>;
        } else if (srcRgb && dstRgb && K == 3) {
            k = CopyRgb<3, 4, kNearest>;
        }
    } else if (sb == 32 && db == 24) {
        if (!centre && srcRgb && dstRgb && K == 3) k = CopyRgb<4, 3, kNearest>;
    }
    if (!k) return kBandNotMine;
    return ColorConvRun(b, c, k);
}
