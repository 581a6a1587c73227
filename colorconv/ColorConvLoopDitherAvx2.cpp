// AVX2 rows of the dithered 5-6-5 band loops. The carries of a vector's
// pixels are running sums of their channel values: each lane holds the low
// bits of its pixel's three channels as one word of byte fields (blue in
// bits 0-2, green 8-9, red 16-18), so one running sum of those words gives
// all three carries. A byte field never exceeds 140 within one step, so no
// field spills into the next. They give exactly the C++ rows' words.

#include "colorconv/ColorConvLoopDither.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define CC_AVX2 __attribute__((target("avx2")))

namespace {

constexpr int32_t kFields = 0x070307;

CC_AVX2 inline __m256i FieldsOf(const int32_t rem[3]) {
    return _mm256_set1_epi32(rem[kBlue] | rem[kGreen] << 8 | rem[kRed] << 16);
}
CC_AVX2 inline void FieldsTo(__m256i c, int32_t rem[3]) {
    const int32_t f = _mm256_cvtsi256_si32(c);
    rem[kBlue] = f & 7, rem[kGreen] = (f >> 8) & 3, rem[kRed] = (f >> 16) & 7;
}

// Eight words of 5-6-5 (in the low halves of the lanes) stored as 16 bytes.
CC_AVX2 inline void Store8(uint8_t* d, __m256i w) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
}

struct Terms {
    __m256i ky16, window, bt, kub, kug, rt, kvr, gt, kvg, low16;
};

CC_AVX2 inline Terms TermsOf(const ColorConvLinear& L) {
    Terms t;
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

// Eight pixels' channels before the carry (the table sums' top 12 bits) and
// their carry fields.
struct Px8 {
    __m256i r, g, b, f;
};

CC_AVX2 inline Px8 Pixels(const Terms& t, const uint8_t* y, __m256i uu, __m256i vv, __m256i uv) {
    const __m256i ys = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)));
    const __m256i ty = _mm256_add_epi32(_mm256_mullo_epi32(ys, t.ky16), t.window);
    Px8 p;
    p.b = _mm256_srli_epi32(_mm256_add_epi32(uu, ty), 20);
    p.g = _mm256_srli_epi32(_mm256_add_epi32(uv, ty), 20);
    p.r = _mm256_srli_epi32(_mm256_add_epi32(vv, ty), 20);
    p.f = _mm256_or_si256(
        _mm256_and_si256(p.b, _mm256_set1_epi32(7)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(p.g, _mm256_set1_epi32(3)), 8),
                        _mm256_slli_epi32(_mm256_and_si256(p.r, _mm256_set1_epi32(7)), 16)));
    return p;
}

// A channel before saturation (its bias included) in 16-bit lanes, narrowed
// to a field of 'bits' bits as the saturation tables do.
CC_AVX2 inline __m256i Saturate16(__m256i q, int bits) {
    const int drop = 8 - bits;
    const __m256i j =
        _mm256_srli_epi16(_mm256_subs_epu16(q, _mm256_set1_epi16(kSatWindow + 512)), drop);
    return _mm256_min_epu16(j, _mm256_set1_epi16((1 << bits) - 1));
}

// The words of two rows of eight pixels given the carry before each (masked
// fields), worked in 16-bit lanes: a's and b's halves alternate by four.
CC_AVX2 inline void Words(const Px8& a, const Px8& b, __m256i ea, __m256i eb, uint8_t* da,
                          uint8_t* db) {
    const __m256i bg = _mm256_set1_epi32(0x0307);
    const __m256i low = _mm256_packus_epi32(_mm256_and_si256(ea, bg), _mm256_and_si256(eb, bg));
    const __m256i red = _mm256_packus_epi32(_mm256_srli_epi32(ea, 16), _mm256_srli_epi32(eb, 16));
    const __m256i qb = _mm256_add_epi16(_mm256_packus_epi32(a.b, b.b),
                                        _mm256_and_si256(low, _mm256_set1_epi16(7)));
    const __m256i qg = _mm256_add_epi16(_mm256_packus_epi32(a.g, b.g), _mm256_srli_epi16(low, 8));
    const __m256i qr = _mm256_add_epi16(_mm256_packus_epi32(a.r, b.r), red);
    __m256i w = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(Saturate16(qr, 5), 11),
                                                _mm256_slli_epi16(Saturate16(qg, 6), 5)),
                                Saturate16(qb, 5));
    w = _mm256_permute4x64_epi64(w, _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(da), _mm256_castsi256_si128(w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(db), _mm256_extracti128_si256(w, 1));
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
    const __m256i left = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i right = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    const __m256i lastBlock = _mm256_set1_epi32(6);
    __m256i carry = FieldsOf(rem);
    for (int32_t x = 0; x < m; x += 16) {
        // The chroma terms of blocks x / 2 .. x / 2 + 7.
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
        const __m256i uh =
            _mm256_srai_epi32(_mm256_add_epi32(t.bt, _mm256_mullo_epi32(cb, t.kub)), 12);
        const __m256i ul =
            _mm256_and_si256(_mm256_srai_epi32(_mm256_mullo_epi32(cb, t.kug), 12), t.low16);
        const __m256i vh =
            _mm256_srai_epi32(_mm256_add_epi32(t.rt, _mm256_mullo_epi32(cr, t.kvr)), 12);
        const __m256i vl = _mm256_and_si256(
            _mm256_srai_epi32(_mm256_add_epi32(t.gt, _mm256_mullo_epi32(cr, t.kvg)), 12), t.low16);
        const __m256i uu = _mm256_or_si256(_mm256_slli_epi32(uh, 16), ul);
        const __m256i vv = _mm256_or_si256(_mm256_slli_epi32(vh, 16), vl);
        const __m256i uv = _mm256_slli_epi32(_mm256_add_epi32(uu, vv), 16);
        for (int h = 0; h < 2; ++h) {
            // Blocks 4h .. 4h + 3, each term for both of its columns.
            const __m256i sel = h ? right : left;
            const __m256i bu = _mm256_permutevar8x32_epi32(uu, sel),
                          bv = _mm256_permutevar8x32_epi32(vv, sel),
                          bg = _mm256_permutevar8x32_epi32(uv, sel);
            const int32_t at = x + 8 * h;
            const Px8 a = Pixels(t, y0 + at, bu, bv, bg), b = Pixels(t, y1 + at, bu, bv, bg);
            // Even lanes: the top pair's fields, the block's, then the
            // running sum over the blocks.
            const __m256i top = _mm256_add_epi32(a.f, _mm256_srli_epi64(a.f, 32));
            const __m256i block =
                _mm256_add_epi32(top, _mm256_add_epi32(b.f, _mm256_srli_epi64(b.f, 32)));
            __m256i sum = _mm256_add_epi32(block, _mm256_slli_si256(block, 8));
            const __m256i low = _mm256_shuffle_epi32(sum, _MM_SHUFFLE(2, 2, 2, 2));
            sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(low, low, 0x08));
            // The carry before each block, then before each pixel of it.
            const __m256i e = _mm256_add_epi32(_mm256_sub_epi32(sum, block), carry);
            const __m256i ea = _mm256_add_epi32(_mm256_shuffle_epi32(e, _MM_SHUFFLE(2, 2, 0, 0)),
                                                _mm256_slli_epi64(a.f, 32));
            const __m256i eb = _mm256_add_epi32(
                _mm256_shuffle_epi32(_mm256_add_epi32(e, top), _MM_SHUFFLE(2, 2, 0, 0)),
                _mm256_slli_epi64(b.f, 32));
            carry = _mm256_and_si256(
                _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(sum, lastBlock)), fields);
            Words(a, b, _mm256_and_si256(ea, fields), _mm256_and_si256(eb, fields), d0 + 2 * at,
                  d1 + 2 * at);
        }
    }
    FieldsTo(carry, rem);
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
    __m256i carry = FieldsOf(rem);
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
    FieldsTo(carry, rem);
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
