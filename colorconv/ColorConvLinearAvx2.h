#pragma once
// The class-1 table's linear terms (ColorConvLinear) in eight 32-bit lanes,
// for the AVX2 kernels and runs that compute YUV-to-RGB sums.

#if defined(__x86_64__)
#include <immintrin.h>

#include "colorconv/ColorConvContext.h"

struct ColorConvLinearLanes {
    __m256i ky16, window, bt, kub, kug, rt, kvr, gt, kvg, low16;
};

__attribute__((target("avx2"))) inline ColorConvLinearLanes ColorConvLanesOf(
    const ColorConvLinear& L) {
    ColorConvLinearLanes t;
    t.ky16 = _mm256_set1_epi32(L.ky16);
    t.window = _mm256_set1_epi32(L.window);
    t.bt = _mm256_set1_epi32(L.bt);
    t.kub = _mm256_set1_epi32(L.kub);
    t.kug = _mm256_set1_epi32(L.kug);
    t.rt = _mm256_set1_epi32(L.rt);
    t.kvr = _mm256_set1_epi32(L.kvr);
    t.gt = _mm256_set1_epi32(L.gt);
    t.kvg = _mm256_set1_epi32(L.kvg);
    t.low16 = _mm256_set1_epi32(0xFFFF);
    return t;
}

// The table's U and V entries of eight chroma samples (the U and V terms,
// each with its green part in the low half) and their green sum.
struct ColorConvChromaLanes {
    __m256i uu, vv, uv;
};

__attribute__((target("avx2"))) inline ColorConvChromaLanes ColorConvChromaOf(
    const ColorConvLinearLanes& t, __m256i cb, __m256i cr) {
    const __m256i uh = _mm256_srai_epi32(_mm256_add_epi32(t.bt, _mm256_mullo_epi32(cb, t.kub)), 12);
    const __m256i ul =
        _mm256_and_si256(_mm256_srai_epi32(_mm256_mullo_epi32(cb, t.kug), 12), t.low16);
    const __m256i vh = _mm256_srai_epi32(_mm256_add_epi32(t.rt, _mm256_mullo_epi32(cr, t.kvr)), 12);
    const __m256i vl = _mm256_and_si256(
        _mm256_srai_epi32(_mm256_add_epi32(t.gt, _mm256_mullo_epi32(cr, t.kvg)), 12), t.low16);
    ColorConvChromaLanes c;
    c.uu = _mm256_or_si256(_mm256_slli_epi32(uh, 16), ul);
    c.vv = _mm256_or_si256(_mm256_slli_epi32(vh, 16), vl);
    c.uv = _mm256_slli_epi32(_mm256_add_epi32(c.uu, c.vv), 16);
    return c;
}
#endif
