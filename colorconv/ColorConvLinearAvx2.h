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
#endif
