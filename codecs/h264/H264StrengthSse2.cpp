// Boundary strengths of a macroblock's edges in one direction with SSE2: the
// 16 (edge, line group) pairs are the 16 byte lanes of one register. Vectors
// are compared with saturating differences, so far-apart 16-bit components
// still count as a whole sample or more apart.
#include <emmintrin.h>

#include <cstring>

#include "codecs/h264/H264Dsp.h"

namespace {

inline __m128i Load4(const void* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline __m128i Load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Four rows of four bytes, `stride` bytes apart, as one register.
inline __m128i Rows4x4(const int8_t* p, int stride) {
    const __m128i a = _mm_unpacklo_epi32(Load4(p), Load4(p + stride));
    const __m128i b = _mm_unpacklo_epi32(Load4(p + 2 * stride), Load4(p + 3 * stride));
    return _mm_unpacklo_epi64(a, b);
}

// 0xFFFF in both halves of each 32-bit lane whose vectors are a whole sample
// or more apart in either component.
inline __m128i MvApart(__m128i a, __m128i b) {
    const __m128i d = _mm_max_epi16(_mm_subs_epi16(a, b), _mm_subs_epi16(b, a));
    const __m128i m = _mm_cmpgt_epi16(d, _mm_set1_epi16(3));
    return _mm_xor_si128(_mm_cmpeq_epi32(m, _mm_setzero_si128()), _mm_set1_epi32(-1));
}

// Strength 2 where either count is non-zero, else 1 where the references or
// the vectors differ.
inline __m128i Combine(__m128i nq, __m128i np, __m128i rq, __m128i rp, const __m128i mvApart[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i coded =
        _mm_andnot_si128(_mm_cmpeq_epi8(_mm_or_si128(nq, np), zero), _mm_set1_epi8(2));
    const __m128i mvm = _mm_packs_epi16(_mm_packs_epi32(mvApart[0], mvApart[1]),
                                        _mm_packs_epi32(mvApart[2], mvApart[3]));
    const __m128i differ =
        _mm_or_si128(mvm, _mm_xor_si128(_mm_cmpeq_epi8(rq, rp), _mm_set1_epi8(-1)));
    return _mm_max_epu8(coded, _mm_and_si128(differ, _mm_set1_epi8(1)));
}

// Edges between rows: row e against row e - 1, row 0 against the row above.
void StrengthH(uint8_t* bs, const uint8_t* nnz, const uint8_t* nnzP, const int8_t* ref,
               const int8_t* refP, const int16_t* mv, const int16_t* mvP, int stride) {
    const __m128i nq = Load16(nnz);
    const __m128i np = _mm_or_si128(_mm_slli_si128(nq, 4), Load4(nnzP));
    const __m128i rq = Rows4x4(ref, stride);
    const __m128i rp = _mm_or_si128(_mm_slli_si128(rq, 4), Load4(refP));
    __m128i row[4];
    for (int y = 0; y < 4; ++y) row[y] = Load16(mv + 2 * y * stride);
    const __m128i apart[4] = {MvApart(row[0], Load16(mvP)), MvApart(row[1], row[0]),
                              MvApart(row[2], row[1]), MvApart(row[3], row[2])};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bs), Combine(nq, np, rq, rp, apart));
}

// Each 32-bit lane takes the lane's bytes moved up one place and the left
// neighbour's byte in its lowest place.
inline __m128i ShiftInLeft(__m128i rows, const void* left) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i l = _mm_unpacklo_epi16(_mm_unpacklo_epi8(Load4(left), zero), zero);
    return _mm_or_si128(_mm_slli_epi32(rows, 8), l);
}

// Edges between columns. Computed row by row (lane k * 4 + e), then turned so
// that each edge's four line groups are together.
void StrengthV(uint8_t* bs, const uint8_t* nnz, const uint8_t* nnzP, const int8_t* ref,
               const int8_t* refP, const int16_t* mv, const int16_t* mvP, int stride) {
    const __m128i nq = Load16(nnz);
    const __m128i np = ShiftInLeft(nq, nnzP);
    const __m128i rq = Rows4x4(ref, stride);
    const __m128i rp = ShiftInLeft(rq, refP);
    __m128i apart[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i q = Load16(mv + 2 * k * stride);
        const __m128i p = _mm_or_si128(_mm_slli_si128(q, 4), Load4(mvP + 2 * k));
        apart[k] = MvApart(q, p);
    }
    const __m128i byRow = Combine(nq, np, rq, rp, apart);
    const __m128i u = _mm_unpacklo_epi8(byRow, _mm_srli_si128(byRow, 8));
    const __m128i byEdge = _mm_unpacklo_epi8(u, _mm_srli_si128(u, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bs), byEdge);
}

}  // namespace

void H264InstallStrengthSse2(H264Dsp* dsp) {
    dsp->strength[kH264VerticalEdge] = StrengthV;
    dsp->strength[kH264HorizontalEdge] = StrengthH;
}
