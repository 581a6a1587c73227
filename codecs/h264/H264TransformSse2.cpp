// 4x4 inverse transforms with the add, SSE2. The transform runs in 32-bit
// lanes so that any 16-bit coefficient gives the reference's result.
#include <emmintrin.h>

#include <cstring>

#include "codecs/h264/H264Dsp.h"

namespace {

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i t0 = _mm_unpacklo_epi32(a, b);
    const __m128i t1 = _mm_unpacklo_epi32(c, d);
    const __m128i t2 = _mm_unpackhi_epi32(a, b);
    const __m128i t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t1);
    b = _mm_unpackhi_epi64(t0, t1);
    c = _mm_unpacklo_epi64(t2, t3);
    d = _mm_unpackhi_epi64(t2, t3);
}

// One 1-D pass over four vectors holding elements 0..3 of four lines.
inline void Pass(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3, __m128i bias) {
    const __m128i e0 = _mm_add_epi32(_mm_add_epi32(x0, x2), bias);
    const __m128i e1 = _mm_add_epi32(_mm_sub_epi32(x0, x2), bias);
    const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(x1, 1), x3);
    const __m128i e3 = _mm_add_epi32(x1, _mm_srai_epi32(x3, 1));
    x0 = _mm_add_epi32(e0, e3);
    x1 = _mm_add_epi32(e1, e2);
    x2 = _mm_sub_epi32(e1, e2);
    x3 = _mm_sub_epi32(e0, e3);
}

inline __m128i LoadRow(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline void StoreRow(uint8_t* p, __m128i x) {
    const int32_t v = _mm_cvtsi128_si32(x);
    std::memcpy(p, &v, 4);
}

// Adds two lines of 32-bit residuals to two rows of samples, saturating.
inline void AddRows(uint8_t* d0, uint8_t* d1, __m128i r0, __m128i r1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i res = _mm_packs_epi32(r0, r1);
    const __m128i pix = _mm_unpacklo_epi8(_mm_unpacklo_epi32(LoadRow(d0), LoadRow(d1)), zero);
    const __m128i sum = _mm_packus_epi16(_mm_adds_epi16(pix, res), zero);
    StoreRow(d0, sum);
    StoreRow(d1, _mm_srli_si128(sum, 4));
}

void IdctAdd(uint8_t* dst, int pitch, int16_t* coeffs) {
    const __m128i c01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs));
    const __m128i c23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8));
    // Rows as 32-bit lanes, sign-extended.
    __m128i x0 = _mm_srai_epi32(_mm_unpacklo_epi16(c01, c01), 16);
    __m128i x1 = _mm_srai_epi32(_mm_unpackhi_epi16(c01, c01), 16);
    __m128i x2 = _mm_srai_epi32(_mm_unpacklo_epi16(c23, c23), 16);
    __m128i x3 = _mm_srai_epi32(_mm_unpackhi_epi16(c23, c23), 16);
    Transpose4(x0, x1, x2, x3);  // x_j: element j of every row
    Pass(x0, x1, x2, x3, _mm_setzero_si128());
    Transpose4(x0, x1, x2, x3);  // x_i: row i of the horizontal result
    Pass(x0, x1, x2, x3, _mm_set1_epi32(32));
    // The sums stay far inside 32 bits; saturating to 16 then to 8 bits
    // clips exactly as clipping the full value would.
    AddRows(dst, dst + pitch, _mm_srai_epi32(x0, 6), _mm_srai_epi32(x1, 6));
    AddRows(dst + 2 * pitch, dst + 3 * pitch, _mm_srai_epi32(x2, 6), _mm_srai_epi32(x3, 6));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coeffs), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coeffs + 8), zero);
}

void IdctDcAdd(uint8_t* dst, int pitch, int16_t* coeffs) {
    const __m128i dc = _mm_set1_epi32((coeffs[0] + 32) >> 6);
    coeffs[0] = 0;
    AddRows(dst, dst + pitch, dc, dc);
    AddRows(dst + 2 * pitch, dst + 3 * pitch, dc, dc);
}

}  // namespace

void H264InstallTransformSse2(H264Dsp* dsp) {
    dsp->idctAdd = IdctAdd;
    dsp->idctDcAdd = IdctDcAdd;
}
