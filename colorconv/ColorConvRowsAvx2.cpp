// AVX2 rows of the routine tables (sixteen 16-bit lanes).

#include "colorconv/ColorConvSimd.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace cc_avx2 {

#define CC_TARGET __attribute__((target("avx2")))

struct Isa {
    using V = __m256i;
    static constexpr int32_t N = 16;
    CC_TARGET static V Zero() { return _mm256_setzero_si256(); }
    CC_TARGET static V Set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    CC_TARGET static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    CC_TARGET static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    CC_TARGET static V MulLo(V a, V b) { return _mm256_mullo_epi16(a, b); }
    CC_TARGET static V MulHiU(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    CC_TARGET static V SubsU(V a, V b) { return _mm256_subs_epu16(a, b); }
    CC_TARGET static V DecIfZero(V v, V a) { return Add(v, _mm256_cmpeq_epi16(a, Zero())); }
    CC_TARGET static V IncIfGt(V v, V a, V b) { return Sub(v, _mm256_cmpgt_epi16(a, b)); }
    CC_TARGET static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    CC_TARGET static V Srai4(V a) { return _mm256_srai_epi16(a, 4); }
    CC_TARGET static V Load8(const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    CC_TARGET static V LoadEven(const uint8_t* p) {
        return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                _mm256_set1_epi16(0xFF));
    }
    // Rows of two pixel halves keep their pixels in store order: lanes 0-3
    // and 4-7 of each 128-bit half hold pixels 0-3 and 8-11 (low half),
    // 4-7 and 12-15 (high half), which the in-lane unpacking of StoreOrdered
    // turns into consecutive pixels.
    CC_TARGET static V Load8Ordered(const uint8_t* p) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm256_cvtepu8_epi16(_mm_shuffle_epi32(b, 0xD8));
    }
    // Chroma pairs placed so that Dup gives the chroma of pixels in store order.
    CC_TARGET static V LoadChroma2(const uint8_t* p) {
        return _mm256_permutevar8x32_epi32(Load8(p), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    }
    CC_TARGET static void Dup(V c, V* lo, V* hi) {
        *lo = _mm256_unpacklo_epi16(c, c);
        *hi = _mm256_unpackhi_epi16(c, c);
    }
    CC_TARGET static void Quads(V c0, V c1, V c2, V* q0, V* q1) {
        V a = _mm256_packus_epi16(c0, c2), b = _mm256_packus_epi16(c1, Zero());
        V lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
        *q0 = _mm256_unpacklo_epi16(lo, hi);
        *q1 = _mm256_unpackhi_epi16(lo, hi);
    }
    CC_TARGET static void StoreQuads(uint8_t* d, V c0, V c1, V c2) {
        V q0, q1;
        Quads(c0, c1, c2, &q0, &q1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(q0, q1, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32),
                            _mm256_permute2x128_si256(q0, q1, 0x31));
    }
    CC_TARGET static void StoreOrdered(uint8_t* d, V c0, V c1, V c2) {
        V q0, q1;
        Quads(c0, c1, c2, &q0, &q1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), q0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), q1);
    }
};
using V = Isa::V;

#include "colorconv/ColorConvRowsX86.h"

CC_TARGET void PickEven(const uint8_t* s, uint8_t* d, int32_t n, int32_t readable) {
    const __m256i low = _mm256_set1_epi16(0xFF);
    int32_t i = 0;
    for (; i + 32 <= n && 2 * (i + 32) <= readable; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i + 32));
        __m256i p = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permute4x64_epi64(p, 0xD8));
    }
    ColorConvPickEvenC(s + 2 * i, d + i, n - i, readable - 2 * i);
}

CC_TARGET void SplitPairs(const uint8_t* s, uint8_t* a, uint8_t* b, int32_t n) {
    const __m256i low = _mm256_set1_epi16(0xFF);
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
        __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i + 32));
        __m256i x = _mm256_packus_epi16(_mm256_and_si256(p, low), _mm256_and_si256(q, low));
        __m256i y = _mm256_packus_epi16(_mm256_srli_epi16(p, 8), _mm256_srli_epi16(q, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + i), _mm256_permute4x64_epi64(x, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + i), _mm256_permute4x64_epi64(y, 0xD8));
    }
    ColorConvSplitPairsC(s + 2 * i, a + i, b + i, n - i);
}

CC_TARGET void MergePairs(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n) {
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i p = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), 0xD8);
        __m256i q = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), _mm256_unpacklo_epi8(p, q));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i + 32), _mm256_unpackhi_epi8(p, q));
    }
    ColorConvMergePairsC(a + i, b + i, d + 2 * i, n - i);
}

CC_TARGET void PackYuyv(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d,
                        int32_t pairs) {
    int32_t i = 0;
    for (; i + 16 <= pairs; i += 16) {
        __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 2 * i));
        __m128i uu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        // Chroma pairs 0-7 in the low lane and 8-15 in the high one, beside
        // luma 0-15 and 16-31.
        __m256i uv = _mm256_set_m128i(_mm_unpackhi_epi8(uu, vv), _mm_unpacklo_epi8(uu, vv));
        __m256i lo = _mm256_unpacklo_epi8(yy, uv), hi = _mm256_unpackhi_epi8(yy, uv);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i),
                            _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i + 32),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    ColorConvPackYuyvC(y + 2 * i, u + i, v + i, d + 4 * i, pairs - i);
}

CC_TARGET void LerpRows(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t w) {
    // As the SSE2 row; unpacking and packing stay within each 128-bit lane.
    const __m256i ws = _mm256_set1_epi16(static_cast<short>(w)), zero = _mm256_setzero_si256();
    const __m256i big = w >= 32768 ? _mm256_set1_epi16(-1) : zero;
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        __m256i p0 = _mm256_unpacklo_epi8(p, zero), p1 = _mm256_unpackhi_epi8(p, zero);
        __m256i d0 = _mm256_sub_epi16(_mm256_unpacklo_epi8(q, zero), p0);
        __m256i d1 = _mm256_sub_epi16(_mm256_unpackhi_epi8(q, zero), p1);
        p0 = _mm256_add_epi16(_mm256_add_epi16(p0, _mm256_mulhi_epi16(d0, ws)),
                              _mm256_and_si256(d0, big));
        p1 = _mm256_add_epi16(_mm256_add_epi16(p1, _mm256_mulhi_epi16(d1, ws)),
                              _mm256_and_si256(d1, big));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(p0, p1));
    }
    ColorConvLerpRowsC(a + i, b + i, d + i, n - i, w);
}

#undef CC_TARGET

}  // namespace cc_avx2

void ColorConvFillRowsAvx2(ColorConvRows* t) {
    t->level = 3;
    t->i420ToBgrx2 = cc_avx2::Rows2<true>;
    t->i420ToRgbx2 = cc_avx2::Rows2<false>;
    t->i420ToBgrxHalf = cc_avx2::RowHalf<true>;
    t->i420ToRgbxHalf = cc_avx2::RowHalf<false>;
    t->pickEven = cc_avx2::PickEven;
    t->splitPairs = cc_avx2::SplitPairs;
    t->mergePairs = cc_avx2::MergePairs;
    t->packYuyv = cc_avx2::PackYuyv;
    t->lerpRows = cc_avx2::LerpRows;
}

#else

void ColorConvFillRowsAvx2(ColorConvRows*) {}

#endif
