// 512-bit rows of the routine tables (thirty-two 16-bit lanes), for
// processors with AVX-512BW; they stand in the AVX2 table's place where the
// operating system saves the wide registers (see ColorConvRowsFor).

#include "colorconv/ColorConvSimd.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

namespace cc_avx512 {

#define CC_TARGET __attribute__((target("avx512f,avx512bw")))

struct Isa {
    using V = __m512i;
    static constexpr int32_t N = 32;
    CC_TARGET static V Zero() { return _mm512_setzero_si512(); }
    CC_TARGET static V Set1(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    CC_TARGET static V Add(V a, V b) { return _mm512_add_epi16(a, b); }
    CC_TARGET static V Sub(V a, V b) { return _mm512_sub_epi16(a, b); }
    CC_TARGET static V MulLo(V a, V b) { return _mm512_mullo_epi16(a, b); }
    CC_TARGET static V MulHiU(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    CC_TARGET static V SubsU(V a, V b) { return _mm512_subs_epu16(a, b); }
    // Masked adds: the compare's mask steers the add directly.
    CC_TARGET static V DecIfZero(V v, V a) {
        return _mm512_mask_sub_epi16(v, _mm512_testn_epi16_mask(a, a), v, Set1(1));
    }
    CC_TARGET static V IncIfGt(V v, V a, V b) {
        return _mm512_mask_add_epi16(v, _mm512_cmpgt_epi16_mask(a, b), v, Set1(1));
    }
    CC_TARGET static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
    CC_TARGET static V Srai4(V a) { return _mm512_srai_epi16(a, 4); }
    CC_TARGET static V Load8(const uint8_t* p) {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    CC_TARGET static V LoadEven(const uint8_t* p) {
        return _mm512_and_si512(_mm512_loadu_si512(p), _mm512_set1_epi16(0xFF));
    }
    // Pixel pairs in store order (see the AVX2 rows): 128-bit lane L holds
    // pairs 2L, 2L + 1, 2L + 8, 2L + 9, 2L + 16, 2L + 17, 2L + 24 and 2L + 25,
    // which the in-lane interleaving of StorePlanar turns into consecutive
    // pixels.
    CC_TARGET static V LoadChroma2(const uint8_t* p) {
        // The zero-masking form: the plain one's undefined filler trips GCC 12's
        // uninitialised-value warning.
        return _mm512_maskz_permutexvar_epi32(
            0xFFFF, _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15),
            Load8(p));
    }
    CC_TARGET static V LoadPairs(const uint8_t* p) {
        return _mm512_maskz_permutexvar_epi32(
            0xFFFF, _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15),
            _mm512_loadu_si512(p));
    }
    CC_TARGET static V EvenBytes(V a) { return _mm512_and_si512(a, Set1(0xFF)); }
    CC_TARGET static V OddBytes(V a) { return _mm512_srli_epi16(a, 8); }
    // Saturated bytes of e and o, alternating: e0, o0, e1, o1, ... per 128-bit lane.
    CC_TARGET static V Bytes2(V e, V o) {
        // Bytes 0, 8, 1, 9, ... 7, 15 of every 128-bit lane.
        const V order = _mm512_setr4_epi32(0x09010800, 0x0B030A02, 0x0D050C04, 0x0F070E06);
        return _mm512_shuffle_epi8(_mm512_packus_epi16(e, o), order);
    }
    CC_TARGET static void StorePlanar(uint8_t* d, V c0, V c1, V c2) {
        V lo = _mm512_unpacklo_epi8(c0, c1), hi = _mm512_unpackhi_epi8(c0, c1);
        V rlo = _mm512_unpacklo_epi8(c2, Zero()), rhi = _mm512_unpackhi_epi8(c2, Zero());
        _mm512_storeu_si512(d, _mm512_unpacklo_epi16(lo, rlo));
        _mm512_storeu_si512(d + 64, _mm512_unpackhi_epi16(lo, rlo));
        _mm512_storeu_si512(d + 128, _mm512_unpacklo_epi16(hi, rhi));
        _mm512_storeu_si512(d + 192, _mm512_unpackhi_epi16(hi, rhi));
    }
    CC_TARGET static void StoreQuads(uint8_t* d, V c0, V c1, V c2) {
        V a = _mm512_packus_epi16(c0, c2), b = _mm512_packus_epi16(c1, Zero());
        V lo = _mm512_unpacklo_epi8(a, b), hi = _mm512_unpackhi_epi8(a, b);
        V q0 = _mm512_unpacklo_epi16(lo, hi), q1 = _mm512_unpackhi_epi16(lo, hi);
        const V first = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
        const V second = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
        _mm512_storeu_si512(d, _mm512_permutex2var_epi64(q0, first, q1));
        _mm512_storeu_si512(d + 64, _mm512_permutex2var_epi64(q0, second, q1));
    }
};
using V = Isa::V;

#include "colorconv/ColorConvRowsX86.h"

#undef CC_TARGET

}  // namespace cc_avx512

bool ColorConvHasAvx512Rows() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    // The OS saves the YMM, mask and upper ZMM state (XCR0 bits 1, 2, 5, 6, 7).
    if ((lo & 0xE6u) != 0xE6u) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_AVX512F) && (b & bit_AVX512BW);
}

void ColorConvFillRowsAvx512(ColorConvRows* t) {
    t->i420ToBgrx2 = cc_avx512::Rows2<true>;
    t->i420ToRgbx2 = cc_avx512::Rows2<false>;
    t->i420ToBgrxHalf = cc_avx512::RowHalf<true>;
    t->i420ToRgbxHalf = cc_avx512::RowHalf<false>;
}

#else

bool ColorConvHasAvx512Rows() {
    return false;
}
void ColorConvFillRowsAvx512(ColorConvRows*) {}

#endif
