// AVX2 rows of the dithered 5-6-5 band loops. The carries of a vector's
// pixels are running sums of their channel values: each lane holds the low
// bits of its pixel's three channels as one word of byte fields (blue in
// bits 0-2, green 8-9, red 16-18), so one running sum of those words gives
// all three carries. A byte field stays below 256 within one step, so no
// field spills into the next. They give exactly the C++ rows' words.

#include "colorconv/ColorConvLoopDither.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "colorconv/ColorConvLinearAvx2.h"

#define CC_AVX2 __attribute__((target("avx2")))

namespace {

constexpr int32_t kFields = 0x070307;

CC_AVX2 inline __m256i CarryIn(const int32_t rem[3]) {
    return _mm256_set1_epi32(rem[kBlue] | rem[kGreen] << 8 | rem[kRed] << 16);
}
CC_AVX2 inline void CarryOut(__m256i c, int32_t rem[3]) {
    const int32_t f = _mm256_cvtsi256_si32(c);
    rem[kBlue] = f & 7, rem[kGreen] = (f >> 8) & 3, rem[kRed] = (f >> 16) & 7;
}

// Eight words of 5-6-5 (in the low halves of the lanes) stored as 16 bytes.
CC_AVX2 inline void Store8(uint8_t* d, __m256i w) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
}

using Terms = ColorConvLinearLanes;

CC_AVX2 inline Terms TermsOf(const ColorConvLinear& L) {
    return ColorConvLanesOf(L);
}

// One pixel of each of eight blocks (lanes): its channels before the carry
// (the table sums' top 12 bits).
struct Px8 {
    __m256i r, g, b;
};

CC_AVX2 inline Px8 Pixels(const Terms& t, __m256i ys, __m256i uu, __m256i vv, __m256i uv) {
    const __m256i ty = _mm256_add_epi32(_mm256_mullo_epi32(ys, t.ky16), t.window);
    Px8 p;
    p.b = _mm256_srli_epi32(_mm256_add_epi32(uu, ty), 20);
    p.g = _mm256_srli_epi32(_mm256_add_epi32(uv, ty), 20);
    p.r = _mm256_srli_epi32(_mm256_add_epi32(vv, ty), 20);
    return p;
}

// A block row: its left and right pixels' channels in 16-bit lanes, lefts
// 0-3 and rights 0-3 in the low half, lefts and rights 4-7 in the high.
struct Row16 {
    __m256i r, g, b;
};

CC_AVX2 inline Row16 RowOf(const Px8& l, const Px8& r) {
    return Row16{_mm256_packus_epi32(l.r, r.r), _mm256_packus_epi32(l.g, r.g),
                 _mm256_packus_epi32(l.b, r.b)};
}

// The carry fields of a block row's left and right pixels (32-bit lanes).
CC_AVX2 inline void FieldsOf(const Row16& q, __m256i* left, __m256i* right) {
    const __m256i bg =
        _mm256_or_si256(_mm256_and_si256(q.b, _mm256_set1_epi16(7)),
                        _mm256_slli_epi16(_mm256_and_si256(q.g, _mm256_set1_epi16(3)), 8));
    const __m256i red = _mm256_and_si256(q.r, _mm256_set1_epi16(7));
    *left = _mm256_unpacklo_epi16(bg, red);
    *right = _mm256_unpackhi_epi16(bg, red);
}

// A channel before saturation (its bias included) in 16-bit lanes, narrowed
// to a field of 'bits' bits as the saturation tables do.
CC_AVX2 inline __m256i Saturate16(__m256i q, int bits) {
    const int drop = 8 - bits;
    const __m256i j =
        _mm256_srli_epi16(_mm256_subs_epu16(q, _mm256_set1_epi16(kSatWindow + 512)), drop);
    return _mm256_min_epu16(j, _mm256_set1_epi16((1 << bits) - 1));
}

// The sixteen words of a block row given the carry before its left and
// right pixels (masked fields), stored in pixel order.
CC_AVX2 inline void Words(const Row16& q, __m256i left, __m256i right, uint8_t* d) {
    // Each carry's low half (blue, green) and high half (red) apart, laid
    // out as the row's channels.
    const __m256i halves = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0,
                                            1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i l = _mm256_shuffle_epi8(left, halves), r = _mm256_shuffle_epi8(right, halves);
    const __m256i bg = _mm256_unpacklo_epi64(l, r), red = _mm256_unpackhi_epi64(l, r);
    const __m256i qb = _mm256_add_epi16(q.b, _mm256_and_si256(bg, _mm256_set1_epi16(7)));
    const __m256i qg = _mm256_add_epi16(q.g, _mm256_srli_epi16(bg, 8));
    const __m256i qr = _mm256_add_epi16(q.r, red);
    const __m256i w = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(Saturate16(qr, 5), 11),
                                                      _mm256_slli_epi16(Saturate16(qg, 6), 5)),
                                      Saturate16(qb, 5));
    // Lefts and rights interleaved: pixels 0-7, 8-15.
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_shuffle_epi8(w, order));
}

// Sixteen luma bytes as the left (even) and right (odd) pixels of eight blocks.
CC_AVX2 inline void LumaOf(const uint8_t* y, __m256i* left, __m256i* right) {
    const __m128i v =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)),
                         _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
    *left = _mm256_cvtepu8_epi32(v);
    *right = _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8));
}

}  // namespace

CC_AVX2 void ColorConvDitherBlocksAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                       const uint8_t* v, int32_t cs, uint8_t* d0, uint8_t* d1,
                                       int32_t n, const ColorConvDitherYuv& k, int32_t rem[3]) {
    // Interleaved chroma is read as one run of pairs from its first byte.
    const uintptr_t pu = reinterpret_cast<uintptr_t>(u), pv = reinterpret_cast<uintptr_t>(v);
    const bool pairs = cs == 2 && (pu + 1 == pv || pv + 1 == pu);
    const int32_t m = cs == 1 || pairs ? n & ~15 : 0;
    const uint8_t* first = pu < pv ? u : v;
    const Terms t = TermsOf(k.linear);
    const __m256i fields = _mm256_set1_epi32(kFields);
    const __m256i lastLane = _mm256_set1_epi32(7);
    __m256i carry = CarryIn(rem);
    // Sixteen columns a step: eight blocks, one per lane, each of its four
    // pixels in a vector of its own.
    for (int32_t x = 0; x < m; x += 16) {
        __m256i cb, cr;
        if (cs == 1) {
            cb = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)));
            cr = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
        } else {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
            const __m256i lo = _mm256_cvtepu16_epi32(_mm_and_si128(p, _mm_set1_epi16(0xFF)));
            const __m256i hi = _mm256_cvtepu16_epi32(_mm_srli_epi16(p, 8));
            cb = pu < pv ? lo : hi;
            cr = pu < pv ? hi : lo;
        }
        const ColorConvChromaLanes ch = ColorConvChromaOf(t, cb, cr);
        const __m256i uu = ch.uu, vv = ch.vv, uv = ch.uv;
        __m256i ya[2], yb[2];
        LumaOf(y0 + x, &ya[0], &ya[1]);
        LumaOf(y1 + x, &yb[0], &yb[1]);
        const Row16 top = RowOf(Pixels(t, ya[0], uu, vv, uv), Pixels(t, ya[1], uu, vv, uv));
        const Row16 bottom = RowOf(Pixels(t, yb[0], uu, vv, uv), Pixels(t, yb[1], uu, vv, uv));
        __m256i tl, tr, bl, br;
        FieldsOf(top, &tl, &tr);
        FieldsOf(bottom, &bl, &br);
        // The running sum over the blocks, then the carry before each
        // block and before each of its pixels in turn.
        const __m256i block = _mm256_add_epi32(_mm256_add_epi32(tl, tr), _mm256_add_epi32(bl, br));
        __m256i sum = _mm256_add_epi32(block, _mm256_slli_si256(block, 4));
        sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
        const __m256i low = _mm256_shuffle_epi32(sum, _MM_SHUFFLE(3, 3, 3, 3));
        sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(low, low, 0x08));
        const __m256i eTl = _mm256_add_epi32(_mm256_sub_epi32(sum, block), carry);
        const __m256i eTr = _mm256_add_epi32(eTl, tl);
        const __m256i eBl = _mm256_add_epi32(eTr, tr);
        const __m256i eBr = _mm256_add_epi32(eBl, bl);
        carry = _mm256_and_si256(
            _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(sum, lastLane)), fields);
        Words(top, _mm256_and_si256(eTl, fields), _mm256_and_si256(eTr, fields), d0 + 2 * x);
        Words(bottom, _mm256_and_si256(eBl, fields), _mm256_and_si256(eBr, fields), d1 + 2 * x);
    }
    CarryOut(carry, rem);
    if (m < n)
        ColorConvDitherBlocksC(y0 + m, y1 + m, u + m / 2 * cs, v + m / 2 * cs, cs, d0 + 2 * m,
                               d1 + 2 * m, n - m, k, rem);
}

CC_AVX2 void ColorConvDitherBgrAvx2(const uint8_t* s, int32_t bpp, uint8_t* d, int32_t n,
                                    int32_t rem[3]) {
    // Eight pixels a step, read as two 16-byte windows of four pixels: with
    // three bytes a pixel the second window reaches four bytes past the
    // step's pixels, so the last pixels are left to the C++ row.
    int32_t m = 0;
    if (bpp == 4) m = n & ~7;
    if (bpp == 3 && n > 2) m = (n - 2) & ~7;
    const __m256i pick =
        bpp == 3 ? _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2,
                                    -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                 : _mm256_setr_epi8(0, 1, 2, -1, 4, 5, 6, -1, 8, 9, 10, -1, 12, 13, 14, -1, 0, 1, 2,
                                    -1, 4, 5, 6, -1, 8, 9, 10, -1, 12, 13, 14, -1);
    const __m256i fields = _mm256_set1_epi32(kFields);
    const __m256i lastLane = _mm256_set1_epi32(7);
    __m256i carry = CarryIn(rem);
    for (int32_t x = 0; x < m; x += 8) {
        const uint8_t* p = s + x * bpp;
        const __m256i w = _mm256_shuffle_epi8(
            _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * bpp)), 1),
            pick);
        const __m256i f = _mm256_and_si256(w, fields);
        __m256i sum = _mm256_add_epi32(f, _mm256_slli_si256(f, 4));
        sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
        const __m256i low = _mm256_shuffle_epi32(sum, _MM_SHUFFLE(3, 3, 3, 3));
        sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(low, low, 0x08));
        const __m256i before =
            _mm256_and_si256(_mm256_sub_epi32(_mm256_add_epi32(sum, carry), f), fields);
        carry = _mm256_and_si256(
            _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(sum, lastLane)), fields);
        // Channel plus carry, saturated at 255, then the fields' top bits.
        const __m256i q = _mm256_adds_epu8(w, before);
        const __m256i word = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(q, 8), _mm256_set1_epi32(0xF800)),
                            _mm256_and_si256(_mm256_srli_epi32(q, 5), _mm256_set1_epi32(0x07E0))),
            _mm256_and_si256(_mm256_srli_epi32(q, 3), _mm256_set1_epi32(0x1F)));
        Store8(d + 2 * x, word);
    }
    CarryOut(carry, rem);
    if (m < n) ColorConvDitherBgrC(s + m * bpp, bpp, d + 2 * m, n - m, rem);
}

#else

void ColorConvDitherBlocksAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                               const uint8_t* v, int32_t cs, uint8_t* d0, uint8_t* d1, int32_t n,
                               const ColorConvDitherYuv& k, int32_t rem[3]) {
    ColorConvDitherBlocksC(y0, y1, u, v, cs, d0, d1, n, k, rem);
}
void ColorConvDitherBgrAvx2(const uint8_t* s, int32_t bpp, uint8_t* d, int32_t n, int32_t rem[3]) {
    ColorConvDitherBgrC(s, bpp, d, n, rem);
}

#endif
