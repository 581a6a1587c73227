// AVX2 versions of the 1:1 I420 block kernels to B, G, R, 0 words and to
// RGB565. They compute the table entries from their linear terms
// (ColorConvLinear) and saturate with min/max, giving exactly the values of
// the table kernels.

#include <cstring>
#include <utility>

#include "colorconv/ColorConvContext.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "colorconv/ColorConvLinearAvx2.h"

namespace {

// The linear terms and the saturation window's bounds.
struct Terms : ColorConvLinearLanes {
    __m256i lo, hi;
};

__attribute__((target("avx2"))) inline Terms MakeTerms(const ColorConvLinear& L) {
    Terms t;
    static_cast<ColorConvLinearLanes&>(t) = ColorConvLanesOf(L);
    t.lo = _mm256_set1_epi32(kSatWindow + 512);
    t.hi = _mm256_set1_epi32(kSatWindow + 512 + 255);
    return t;
}

// Saturated channel from a 32-bit sum: clamp(sum >> 20, bias) - bias.
__attribute__((target("avx2"))) inline __m256i Sat(const Terms& t, __m256i sum) {
    __m256i j = _mm256_srli_epi32(sum, 20);
    j = _mm256_min_epi32(_mm256_max_epi32(j, t.lo), t.hi);
    return _mm256_sub_epi32(j, t.lo);
}

__attribute__((target("avx2"))) inline __m256i Pixels(const Terms& t, __m256i y, __m256i u,
                                                      __m256i v, __m256i uv) {
    __m256i ty = _mm256_add_epi32(_mm256_mullo_epi32(y, t.ky16), t.window);
    __m256i b = Sat(t, _mm256_add_epi32(u, ty));
    __m256i g = Sat(t, _mm256_add_epi32(uv, ty));
    __m256i r = Sat(t, _mm256_add_epi32(v, ty));
    return _mm256_or_si256(b, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(r, 16)));
}

// RGB565 from the sums: the 5-bit fields index by the sum's top 9 bits, the
// 6-bit field by its top 10 (the saturation tables of 16-bit targets).
__attribute__((target("avx2"))) inline __m256i Field(__m256i sum, int shift, int bias, int max) {
    __m256i j =
        _mm256_sub_epi32(_mm256_srl_epi32(sum, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(bias));
    return _mm256_min_epi32(_mm256_max_epi32(j, _mm256_setzero_si256()), _mm256_set1_epi32(max));
}

// Red in the top field (RedTop) or in the bottom one.
template <bool RedTop = true>
__attribute__((target("avx2"))) inline __m256i Pixels565(const Terms& t, __m256i y, __m256i u,
                                                         __m256i v, __m256i uv) {
    __m256i ty = _mm256_add_epi32(_mm256_mullo_epi32(y, t.ky16), t.window);
    __m256i b = Field(_mm256_add_epi32(u, ty), 23, (kSatWindow + 512) >> 3, 31);
    __m256i g = Field(_mm256_add_epi32(uv, ty), 22, (kSatWindow + 512) >> 2, 63);
    __m256i r = Field(_mm256_add_epi32(v, ty), 23, (kSatWindow + 512) >> 3, 31);
    if (!RedTop) std::swap(r, b);
    return _mm256_or_si256(b, _mm256_or_si256(_mm256_slli_epi32(g, 5), _mm256_slli_epi32(r, 11)));
}

// Eight 32-bit pixels narrowed to eight 16-bit ones, stored.
__attribute__((target("avx2"))) inline void Store565(uint8_t* p, __m256i px) {
    __m128i lo = _mm256_castsi256_si128(px), hi = _mm256_extracti128_si256(px, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(lo, hi));
}

// Rgb565: 16-bit pixels (RedTop: red in the top field), else B, G, R, 0.
template <bool Rgb565, bool RedTop = true>
__attribute__((target("avx2"))) void Block1to1(const ColorConvBand& b, const ColorConvContext& c) {
    const Terms t = MakeTerms(c.linear);
    const ColorConvRect& r = b.rect;
    const int32_t sx = r.left + c.srcX - c.dstX;
    int32_t sy = r.top + c.srcY - c.dstY;
    const int32_t w = r.right - r.left;
    const int32_t wv = w & ~15;
    const uint32_t* ty = ColorConvTabY(c);
    const uint32_t* tu = ColorConvTabU(c);
    const uint32_t* tv = ColorConvTabV(c);
    const uint8_t* sat = c.table + c.satOff8;
    const __m256i dupLo = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i dupHi = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    for (int32_t y = r.top; y < r.bottom; y += 2, sy += 2) {
        const uint8_t* y0 = b.src[0] + (ptrdiff_t)sy * b.srcPitch[0] + sx;
        const uint8_t* y1 = y0 + b.srcPitch[0];
        const uint8_t* us = b.src[1] + (ptrdiff_t)(sy >> 1) * b.srcPitch[1] + (sx >> 1);
        const uint8_t* vs = b.src[2] + (ptrdiff_t)(sy >> 1) * b.srcPitch[2] + (sx >> 1);
        uint8_t* d0 = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        uint8_t* d1 = d0 + b.dstPitch[0];
        int32_t x = 0;
        for (; x < wv; x += 16) {
            __m256i cb = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(us + (x >> 1))));
            __m256i cr = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vs + (x >> 1))));
            const ColorConvChromaLanes ch = ColorConvChromaOf(t, cb, cr);
            const __m256i u = ch.uu, v = ch.vv, uv = ch.uv;
            __m256i uA = _mm256_permutevar8x32_epi32(u, dupLo),
                    uB = _mm256_permutevar8x32_epi32(u, dupHi);
            __m256i vA = _mm256_permutevar8x32_epi32(v, dupLo),
                    vB = _mm256_permutevar8x32_epi32(v, dupHi);
            __m256i wA = _mm256_permutevar8x32_epi32(uv, dupLo),
                    wB = _mm256_permutevar8x32_epi32(uv, dupHi);
            __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y0 + x));
            __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y1 + x));
            if (Rgb565) {
                uint8_t* p0 = d0 + 2 * x;
                uint8_t* p1 = d1 + 2 * x;
                Store565(p0, Pixels565<RedTop>(t, _mm256_cvtepu8_epi32(l0), uA, vA, wA));
                Store565(p0 + 16, Pixels565<RedTop>(t, _mm256_cvtepu8_epi32(_mm_srli_si128(l0, 8)),
                                                    uB, vB, wB));
                Store565(p1, Pixels565<RedTop>(t, _mm256_cvtepu8_epi32(l1), uA, vA, wA));
                Store565(p1 + 16, Pixels565<RedTop>(t, _mm256_cvtepu8_epi32(_mm_srli_si128(l1, 8)),
                                                    uB, vB, wB));
                continue;
            }
            uint8_t* p0 = d0 + 4 * x;
            uint8_t* p1 = d1 + 4 * x;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p0),
                                Pixels(t, _mm256_cvtepu8_epi32(l0), uA, vA, wA));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p0 + 32),
                                Pixels(t, _mm256_cvtepu8_epi32(_mm_srli_si128(l0, 8)), uB, vB, wB));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1),
                                Pixels(t, _mm256_cvtepu8_epi32(l1), uA, vA, wA));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + 32),
                                Pixels(t, _mm256_cvtepu8_epi32(_mm_srli_si128(l1, 8)), uB, vB, wB));
        }
        for (; x < w; x += 2) {
            uint32_t u = tu[us[x >> 1]], v = tv[vs[x >> 1]], uv = (u + v) << 16;
            const uint8_t* ys[2] = {y0, y1};
            uint8_t* ds[2] = {d0, d1};
            for (int row = 0; row < 2; ++row)
                for (int i = 0; i < 2; ++i) {
                    uint32_t tt = ty[ys[row][x + i]];
                    if (Rgb565) {
                        const uint8_t* s5 = c.table + c.satOff5;
                        const uint8_t* s6 = c.table + c.satOff6;
                        const uint32_t rr = s5[(v + tt) >> 23], bb = s5[(u + tt) >> 23];
                        uint16_t px =
                            static_cast<uint16_t>((RedTop ? rr : bb) << 11 |
                                                  s6[(uv + tt) >> 22] << 5 | (RedTop ? bb : rr));
                        std::memcpy(ds[row] + 2 * (x + i), &px, 2);
                    } else {
                        uint32_t px = sat[(u + tt) >> 20] | sat[(uv + tt) >> 20] << 8 |
                                      sat[(v + tt) >> 20] << 16;
                        std::memcpy(ds[row] + 4 * (x + i), &px, 4);
                    }
                }
        }
    }
}

// The U and V words of eight chroma samples, computed from their linear terms.
__attribute__((target("avx2"))) inline void ChromaTerms(const Terms& t, __m256i cb, __m256i cr,
                                                        __m256i* u, __m256i* v, __m256i* uv) {
    const ColorConvChromaLanes ch = ColorConvChromaOf(t, cb, cr);
    *u = ch.uu, *v = ch.vv, *uv = ch.uv;
}

// Eight bytes at the given offsets (gathered as words: the caller keeps
// offset + 3 inside the row).
__attribute__((target("avx2"))) inline __m256i GatherBytes(const uint8_t* base, __m256i off) {
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(base), off, 1),
                            _mm256_set1_epi32(0xFF));
}

// Eight bytes at base + idx[j], zero-extended, where lanes 0-3 lie within
// 16 bytes of lane 0 and lanes 4-7 within 16 bytes of lane 4: two loads and
// a byte shuffle (the caller keeps idx[0] + 15 and idx[4] + 15 readable).
__attribute__((target("avx2"))) inline __m256i WindowBytes(const uint8_t* base, __m256i idx,
                                                           int32_t first, int32_t fifth) {
    const __m256i w = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + first))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + fifth)), 1);
    const __m256i starts =
        _mm256_permutevar8x32_epi32(idx, _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4));
    const __m256i pick =
        _mm256_or_si256(_mm256_sub_epi32(idx, starts), _mm256_set1_epi32(int32_t(0x80808000u)));
    return _mm256_shuffle_epi8(w, pick);
}

}  // namespace

// Scaled, nearest, upright I420 to B, G, R, 0: each pixel its own luma and
// chroma sample, eight columns of a row at a time. Columns whose gathered
// words would pass the clip's last sample are done one by one.
__attribute__((target("avx2"))) void ColorConvScaledAvx2(const ColorConvBand& b,
                                                         const ColorConvContext& c) {
    const Terms t = MakeTerms(c.linear);
    const ColorConvRect& r = b.rect;
    const uint32_t* ty = ColorConvTabY(c);
    const uint32_t* tu = ColorConvTabU(c);
    const uint32_t* tv = ColorConvTabV(c);
    const uint8_t* sat = c.table + c.satOff8;
    const int32_t xStart = ColorConvXStart(c, r.left), xStep = c.xStep;
    // Last column whose gathered word ends inside the clip, for luma and chroma.
    const int32_t lumaMax = c.clip[2] - 4, chromaMax = ((c.clip[2] + 1) >> 1) - 4;
    const __m256i steps =
        _mm256_mullo_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8), _mm256_set1_epi32(xStep));
    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        ypos += c.yStep;
        const uint8_t* yr = b.src[0] + (ptrdiff_t)(ypos >> 16) * b.srcPitch[0];
        const uint8_t* ur = b.src[1] + (ptrdiff_t)(ypos >> 17) * b.srcPitch[1];
        const uint8_t* vr = b.src[2] + (ptrdiff_t)(ypos >> 17) * b.srcPitch[2];
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        int32_t xpos = xStart;
        int32_t x = r.left;
        for (; x + 8 <= r.right; x += 8, d += 32) {
            int32_t last = xpos + 8 * xStep;
            if ((last >> 16) > lumaMax || (last >> 17) > chromaMax) break;
            __m256i pos = _mm256_add_epi32(_mm256_set1_epi32(xpos), steps);
            __m256i lc = _mm256_srli_epi32(pos, 16), cc = _mm256_srli_epi32(pos, 17);
            __m256i u, v, uv;
            // Columns close enough together (steps up to about 3.75) are read
            // through 16-byte windows where those stay inside the clip.
            const int32_t l0 = (xpos + xStep) >> 16, l4 = (xpos + 5 * xStep) >> 16;
            const int32_t c0 = (xpos + xStep) >> 17, c4 = (xpos + 5 * xStep) >> 17;
            if (xStep < 0x3C000 && (last >> 16) <= lumaMax - 12 && (last >> 17) <= chromaMax - 12) {
                ChromaTerms(t, WindowBytes(ur, cc, c0, c4), WindowBytes(vr, cc, c0, c4), &u, &v,
                            &uv);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                    Pixels(t, WindowBytes(yr, lc, l0, l4), u, v, uv));
            } else {
                ChromaTerms(t, GatherBytes(ur, cc), GatherBytes(vr, cc), &u, &v, &uv);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                                    Pixels(t, GatherBytes(yr, lc), u, v, uv));
            }
            xpos = last;
        }
        for (; x < r.right; ++x, d += 4) {
            xpos += xStep;
            int32_t h = xpos >> 17;
            uint32_t uu = tu[ur[h]], vv = tv[vr[h]], tt = ty[yr[xpos >> 16]];
            uint32_t px = sat[(uu + tt) >> 20] | sat[(((uu + vv) << 16) + tt) >> 20] << 8 |
                          sat[(vv + tt) >> 20] << 16;
            std::memcpy(d, &px, 4);
        }
    }
}

void ColorConvBlock565Avx2(const ColorConvBand& b, const ColorConvContext& c) {
    Block1to1<true>(b, c);
}

void ColorConvBlockBgr565Avx2(const ColorConvBand& b, const ColorConvContext& c) {
    Block1to1<true, false>(b, c);
}

#else

void ColorConvScaledAvx2(const ColorConvBand&, const ColorConvContext&) {}
void ColorConvBlock565Avx2(const ColorConvBand&, const ColorConvContext&) {}
void ColorConvBlockBgr565Avx2(const ColorConvBand&, const ColorConvContext&) {}

#endif
