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

CC_TARGET inline __m128i Load16(const void* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Eight B, G, R pixels at base + off[0 .. 8), as Split gives them: pixels
// 0-3 in (rg[0], bb[0]), 4-7 in (rg[1], bb[1]). Pixels 3 or 6 bytes apart come
// from 16-byte windows that end by the last pixel's third byte; others are
// read as 32-bit words one by one.
CC_TARGET __attribute__((always_inline)) inline void Pixels8(const uint8_t* base,
                                                             const int32_t* off, __m128i rg[2],
                                                             __m128i bb[2]) {
    const int32_t a = off[0], step = off[1] - a;
    const __m128i first = _mm_setr_epi32(a, a + step, a + 2 * step, a + 3 * step);
    const __m128i next = _mm_add_epi32(first, _mm_set1_epi32(4 * step));
    const bool evenly = (_mm_movemask_epi8(_mm_cmpeq_epi32(Load16(off), first)) &
                         _mm_movemask_epi8(_mm_cmpeq_epi32(Load16(off + 4), next))) == 0xFFFF;
    const uint8_t* p = base + a;
    if (evenly && step == 3) {
        Split(Load16(p), 0, &rg[0], &bb[0]);
        Split(Load16(p + 8), 4, &rg[1], &bb[1]);
        return;
    }
    if (evenly && step == 6) {
        // Pixels 0, 1 at bytes 0, 6 of one window, 2, 3 at bytes 7, 13 of one
        // five bytes on.
        const __m128i mrgLo =
            _mm_setr_epi8(2, -1, 1, -1, 8, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i mrgHi =
            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 8, -1, 15, -1, 14, -1);
        const __m128i mbbLo =
            _mm_setr_epi8(0, -1, 0, -1, 6, -1, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i mbbHi =
            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 7, -1, 7, -1, 13, -1, 13, -1);
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const __m128i lo = Load16(p + 24 * h), hi = Load16(p + 24 * h + 5);
            rg[h] = _mm_or_si128(_mm_shuffle_epi8(lo, mrgLo), _mm_shuffle_epi8(hi, mrgHi));
            bb[h] = _mm_or_si128(_mm_shuffle_epi8(lo, mbbLo), _mm_shuffle_epi8(hi, mbbHi));
        }
        return;
    }
    const __m128i mrg = _mm_setr_epi8(2, -1, 1, -1, 6, -1, 5, -1, 10, -1, 9, -1, 14, -1, 13, -1);
    const __m128i mbb = _mm_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
    for (int h = 0; h < 2; ++h) {
        int32_t w[4];
        for (int j = 0; j < 4; ++j) __builtin_memcpy(&w[j], base + off[4 * h + j], 4);
        const __m128i words = _mm_setr_epi32(w[0], w[1], w[2], w[3]);
        rg[h] = _mm_shuffle_epi8(words, mrg);
        bb[h] = _mm_shuffle_epi8(words, mbb);
    }
}

CC_TARGET void BgrToYuyv(const uint8_t* s, const uint8_t* cs, const int32_t* off, int32_t readable,
                         int32_t ownV, uint8_t* d, int32_t pairs, const ColorConvYuvTerms& k) {
    if (!k.valid) return ColorConvBgrToYuyvC(s, cs, off, readable, ownV, d, pairs, k);
    // Chroma lanes alternate U (even pixels) and V (odd ones).
    const int oy[4] = {0, 0, 0, 0}, ouv[4] = {1, 2, 1, 2};
    const Pairs py = PairsOf(k, oy), puv = PairsOf(k, ouv);
    // Byte 2 of luma lanes to even bytes, of chroma lanes to odd ones, for
    // pixels 0-3 (low half) and 4-7 (high half).
    const __m128i my[2] = {
        _mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1, 10, -1, 14, -1)};
    const __m128i muv[2] = {
        _mm_setr_epi8(-1, 2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1),
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1, 10, -1, 14)};
    const int32_t n = 2 * pairs;
    int32_t x = 0;
    for (; x + 8 <= n && off[x + 7] < readable - 3; x += 8) {
        __m128i rg[2], bb[2], crg[2], cbb[2];
        Pixels8(s, off + x, rg, bb);
        if (cs != s) Pixels8(cs, off + x, crg, cbb);
        __m128i out = _mm_setzero_si128();
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            if (cs == s) crg[h] = rg[h], cbb[h] = bb[h];
            if (!ownV) {
                // Each pair's first pixel twice.
                crg[h] = _mm_shuffle_epi32(crg[h], 0xA0);
                cbb[h] = _mm_shuffle_epi32(cbb[h], 0xA0);
            }
            out =
                _mm_or_si128(out, _mm_or_si128(_mm_shuffle_epi8(Sum(py, rg[h], bb[h]), my[h]),
                                               _mm_shuffle_epi8(Sum(puv, crg[h], cbb[h]), muv[h])));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), out);
    }
    ColorConvBgrToYuyvC(s, cs, off + x, readable, ownV, d + 2 * x, pairs - x / 2, k);
}

#undef CC_TARGET

}  // namespace cc_ssse3

void ColorConvFillRowsSsse3(ColorConvRows* t) {
    t->level = 2;
    t->bgr24ToI420 = cc_ssse3::Bgr24ToI420;
    t->bgrToYuyv = cc_ssse3::BgrToYuyv;
}

#else

void ColorConvFillRowsSsse3(ColorConvRows*) {}

#endif
