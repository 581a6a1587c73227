// SSSE3 rows of the routine tables: where byte shuffles do the work (three
// interleaved channels of B, G, R pixels taken apart).

#include "colorconv/ColorConvSimd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

namespace cc_ssse3 {

#define CC_TARGET __attribute__((target("ssse3")))

// Coefficient pairs of one output for the 16-bit products: (red, green) and
// (blue, blue) halves, lane j taking output o[j].
struct Pairs {
    __m128i rg1, rg2, bb, off;
};
CC_TARGET inline Pairs PairsOf(const ColorConvYuvTerms& k, const int o[4]) {
    int32_t rg1[4], rg2[4], bb[4], off[4];
    for (int j = 0; j < 4; ++j) {
        const int q = o[j];
        rg1[j] = static_cast<uint16_t>(k.k1[q][0]) | static_cast<int32_t>(k.k1[q][1]) * 65536;
        rg2[j] = static_cast<uint16_t>(k.k2[q][0]) | static_cast<int32_t>(k.k2[q][1]) * 65536;
        bb[j] = static_cast<uint16_t>(k.k1[q][2]) | static_cast<int32_t>(k.k2[q][2]) * 65536;
        off[j] = k.off[q];
    }
    auto load = [](const int32_t* v) { return _mm_setr_epi32(v[0], v[1], v[2], v[3]); };
    return {load(rg1), load(rg2), load(bb), load(off)};
}

// (r << 0 | g << 16) and (b | b << 16) of four pixels; the mask of the
// pixels starting at byte a of the load.
CC_TARGET inline void Split(__m128i p, int a, __m128i* rg, __m128i* bb) {
    const __m128i mrg = _mm_add_epi8(
        _mm_setr_epi8(2, -128, 1, -128, 5, -128, 4, -128, 8, -128, 7, -128, 11, -128, 10, -128),
        _mm_set1_epi8(static_cast<char>(a)));
    const __m128i mbb = _mm_add_epi8(
        _mm_setr_epi8(0, -128, 0, -128, 3, -128, 3, -128, 6, -128, 6, -128, 9, -128, 9, -128),
        _mm_set1_epi8(static_cast<char>(a)));
    *rg = _mm_shuffle_epi8(p, mrg);
    *bb = _mm_shuffle_epi8(p, mbb);
}

// Four sums; byte 2 of each 32-bit lane is the output.
CC_TARGET inline __m128i Sum(const Pairs& k, __m128i rg, __m128i bb) {
    __m128i s = _mm_add_epi32(_mm_madd_epi16(rg, k.rg1), _mm_madd_epi16(rg, k.rg2));
    return _mm_add_epi32(_mm_add_epi32(s, _mm_madd_epi16(bb, k.bb)), k.off);
}
// Byte 2 of each lane to bytes at (at .. at + 3).
CC_TARGET inline __m128i Pick(__m128i s, int at) {
    const __m128i lo = _mm_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i hi = _mm_setr_epi8(-1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm_shuffle_epi8(s, at ? hi : lo);
}

CC_TARGET void Bgr24ToI420(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1,
                           uint8_t* u, uint8_t* v, int32_t width, const ColorConvYuvTerms& k) {
    if (!k.valid) return ColorConvBgr24ToI420C(s0, s1, y0, y1, u, v, width, k);
    const int oy[4] = {0, 0, 0, 0}, ou[4] = {1, 1, 1, 1}, ov[4] = {2, 2, 2, 2};
    const Pairs py = PairsOf(k, oy), pu = PairsOf(k, ou), pv = PairsOf(k, ov);
    int32_t x = 0;
    // Eight pixels (24 bytes) per row and step, read as bytes 0-15 and 8-23.
    for (; x + 8 <= width; x += 8) {
        __m128i rgA, bbA, rgB, bbB;
        for (int row = 0; row < 2; ++row) {
            const uint8_t* s = (row ? s1 : s0) + 3 * x;
            Split(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), 0, &rgA, &bbA);
            Split(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8)), 4, &rgB, &bbB);
            __m128i yy = _mm_or_si128(Pick(Sum(py, rgA, bbA), 0), Pick(Sum(py, rgB, bbB), 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>((row ? y1 : y0) + x), yy);
        }
        // Pixels 1, 3, 5, 7 of the second row give the blocks' chroma.
        const __m128i rg = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(rgA), _mm_castsi128_ps(rgB), _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i bb = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(bbA), _mm_castsi128_ps(bbB), _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i uv = _mm_or_si128(Pick(Sum(pu, rg, bb), 0), Pick(Sum(pv, rg, bb), 1));
        const int32_t uu = _mm_cvtsi128_si32(uv), vv = _mm_cvtsi128_si32(_mm_srli_si128(uv, 4));
        __builtin_memcpy(u + (x >> 1), &uu, 4);
        __builtin_memcpy(v + (x >> 1), &vv, 4);
    }
    ColorConvBgr24ToI420C(s0 + 3 * x, s1 + 3 * x, y0 + x, y1 + x, u + (x >> 1), v + (x >> 1),
                          width - x, k);
}

#undef CC_TARGET

}  // namespace cc_ssse3

void ColorConvFillRowsSsse3(ColorConvRows* t) {
    t->level = 2;
    t->bgr24ToI420 = cc_ssse3::Bgr24ToI420;
}

#else

void ColorConvFillRowsSsse3(ColorConvRows*) {}

#endif
