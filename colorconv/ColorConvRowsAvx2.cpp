// AVX2 rows of the routine tables (sixteen 16-bit lanes).

#include "colorconv/ColorConvSimd.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

namespace cc_avx2 {

// Each function is compiled for AVX2 by itself, so the rest of the build can target plainer CPUs.
// The helpers carry the same attribute, because an intrinsic or inline helper cannot be inlined
// into a function that lacks its instruction set.
#define CC_TARGET __attribute__((target("avx2")))

// The operations are gathered as static members under fixed names so that row code can be written
// once against Isa and V. The shared header is included inside this namespace, after both are
// declared, and compiles against them there.
struct Isa {
    using V = __m256i;
    // 16-bit lanes per vector: 256 / 16.
    static constexpr int32_t N = 16;
    CC_TARGET static V Zero() { return _mm256_setzero_si256(); }
    CC_TARGET static V Set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    CC_TARGET static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    CC_TARGET static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    CC_TARGET static V MulLo(V a, V b) { return _mm256_mullo_epi16(a, b); }
    // Upper half of the unsigned 32-bit product, that is a * b / 65536 rounded down.
    CC_TARGET static V MulHiU(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    // Stops at 0 instead of wrapping: 3 - 5 gives 0, not 65534.
    CC_TARGET static V SubsU(V a, V b) { return _mm256_subs_epu16(a, b); }
    // The comparison yields -1 in lanes where a is 0, so adding it takes one off v there: v = 10
    // becomes 9 for a = 0 and stays 10 for a = 3.
    CC_TARGET static V DecIfZero(V v, V a) { return Add(v, _mm256_cmpeq_epi16(a, Zero())); }
    // A true comparison is -1, so subtracting it adds one. The comparison is signed: a lane of
    // 0x8000 or more counts as negative.
    CC_TARGET static V IncIfGt(V v, V a, V b) { return Sub(v, _mm256_cmpgt_epi16(a, b)); }
    CC_TARGET static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    // Arithmetic shift: the sign is kept and the result rounds down, so -17 gives -2.
    CC_TARGET static V Srai4(V a) { return _mm256_srai_epi16(a, 4); }
    // Pixels in store order for StoreQuads: each 128-bit half holds pixels
    // 0-3 and 8-11 (low half) or 4-7 and 12-15 (high half), which the
    // in-lane interleaving of StoreQuads turns into consecutive pixels.
    CC_TARGET static V Load8(const uint8_t* p) {
        // An index of -1 writes a zero byte, which widens each source byte to a 16-bit lane.
        const V order =
            _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 4, -1, 5, -1,
                             6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
        // The byte shuffle cannot cross 128-bit halves, so both halves first get all 16 bytes and
        // each picks its own eight.
        return _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            order);
    }
    // Reads 32 bytes and keeps bytes 0, 2, .. 30 as sixteen lanes, in the same store order as
    // Load8.
    CC_TARGET static V LoadEven(const uint8_t* p) {
        const V even = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                        _mm256_set1_epi16(0xFF));
        // 0xD8 swaps the two middle 64-bit quarters: lanes 4-7 move to the high half and 8-11 to
        // the low one.
        return _mm256_permute4x64_epi64(even, 0xD8);
    }
    // Pixel pairs in store order: lanes 0-3 and 4-7 of each 128-bit half
    // hold pairs 0, 1, 4, 5, 8, 9, 12, 13 (low half) and 2, 3, 6, 7, 10, 11,
    // 14, 15 (high half), which the in-lane interleaving of StorePlanar
    // turns into consecutive pixels.
    CC_TARGET static V LoadChroma2(const uint8_t* p) {
        // The 16 bytes in both halves, each half widening its own eight.
        const V order =
            _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 2, -1, 3, -1,
                             6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
        return _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            order);
    }
    // Reads 32 bytes, two per lane, and sends the even 32-bit words to the low half and the odd
    // ones to the high half. The lanes end up in pair order 0, 1, 4, 5, .. and 2, 3, 6, 7, .., the
    // same as LoadChroma2; EvenBytes and OddBytes then separate the two bytes of each pair.
    CC_TARGET static V LoadPairs(const uint8_t* p) {
        return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                           _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    }
    CC_TARGET static V EvenBytes(V a) { return _mm256_and_si256(a, Set1(0xFF)); }
    CC_TARGET static V OddBytes(V a) { return _mm256_srli_epi16(a, 8); }
    // Saturated bytes of e and o, alternating: e0, o0, e1, o1, ... per 128-bit lane.
    CC_TARGET static V Bytes2(V e, V o) {
        // Packing leaves eight bytes of e followed by eight of o in each 128-bit lane, and this
        // order alternates them. The pack treats its input as signed, so -5 becomes 0 and 300
        // becomes 255.
        const V order = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8,
                                         1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
        return _mm256_shuffle_epi8(_mm256_packus_epi16(e, o), order);
    }
    // Takes three vectors of 32 bytes and writes 128 bytes: 32 pixels of c0, c1, c2, 0. The
    // interleaving stays within 128-bit halves, so the first store takes bytes 0-3 of each half.
    // These are pixels 0-3 and 4-7 only if the inputs are in the order made by LoadChroma2 or
    // LoadPairs followed by Bytes2.
    CC_TARGET static void StorePlanar(uint8_t* d, V c0, V c1, V c2) {
        V lo = _mm256_unpacklo_epi8(c0, c1), hi = _mm256_unpackhi_epi8(c0, c1);
        V rlo = _mm256_unpacklo_epi8(c2, Zero()), rhi = _mm256_unpackhi_epi8(c2, Zero());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_unpacklo_epi16(lo, rlo));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_unpackhi_epi16(lo, rlo));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), _mm256_unpacklo_epi16(hi, rhi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 96), _mm256_unpackhi_epi16(hi, rhi));
    }
    // Takes 16-bit lanes in Load8 order and writes 64 bytes: 16 pixels of c0, c1, c2, 0. Packing
    // clamps each channel to 0..255. It also sets c0 beside c2 and c1 beside zeros, so one byte
    // interleave gives the (c0, c1) and (c2, 0) pairs that the 16-bit interleave joins.
    CC_TARGET static void StoreQuads(uint8_t* d, V c0, V c1, V c2) {
        V a = _mm256_packus_epi16(c0, c2), b = _mm256_packus_epi16(c1, Zero());
        V lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_unpacklo_epi16(lo, hi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_unpackhi_epi16(lo, hi));
    }
};
using V = Isa::V;

#include "colorconv/ColorConvRowsX86.h"

// Copies bytes 0, 2, 4, .. of s to d, n of them. The parameter readable is the number of bytes
// that may be read from s; it can be one short of 2 * n, since the last pair's second byte is not
// needed.
CC_TARGET void PickEven(const uint8_t* s, uint8_t* d, int32_t n, int32_t readable) {
    const __m256i low = _mm256_set1_epi16(0xFF);
    int32_t i = 0;
    // Each pass loads 64 bytes for 32 outputs, so the loop is bounded by whole readable pairs as
    // well as by n. With n = 40 and readable = 79, m is 39: one pass runs, and the C row gets the
    // last 8 outputs with 15 readable bytes.
    const int32_t m = n < (readable >> 1) ? n : (readable >> 1);
    for (; i + 32 <= m; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i + 32));
        // The odd bytes must be masked off before packing: a word such as 0x1234 would otherwise
        // saturate to 255.
        __m256i p = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
        // Packing works per 128-bit lane and leaves the quarters as a low, b low, a high, b high;
        // 0xD8 puts them back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permute4x64_epi64(p, 0xD8));
    }
    if (i < n) ColorConvPickEvenC(s + 2 * i, d + i, n - i, readable - 2 * i);
}

// Even bytes go to a and odd bytes to b. Masking and shifting both leave words of 0..255, so the
// packs never saturate, and the final permutes undo their per-lane order.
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
    // Called even when nothing is left, so the C row has to accept a count of 0.
    ColorConvSplitPairsC(s + 2 * i, a + i, b + i, n - i);
}

// The reverse of SplitPairs: n bytes from each of a and b become 2 * n alternating bytes.
CC_TARGET void MergePairs(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n) {
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        // The permute comes before the interleave, which works within 128-bit lanes. With bytes
        // 8-15 moved to the start of the high lane, the low unpack yields pairs 0-15 and the high
        // unpack pairs 16-31, ready to store in order.
        __m256i p = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)), 0xD8);
        __m256i q = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), _mm256_unpacklo_epi8(p, q));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i + 32), _mm256_unpackhi_epi8(p, q));
    }
    ColorConvMergePairsC(a + i, b + i, d + 2 * i, n - i);
}

// One pass turns 32 luma, 16 U and 16 V bytes into 64 bytes of Y0 U Y1 V. The count is in pairs,
// so y advances by 2, u and v by 1 and d by 4 for each.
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
        // After this, lo holds luma 0-7 and 16-23 with their chroma, hi 8-15 and 24-31. Selector
        // 0x20 joins the two low lanes (pixels 0-15) and 0x31 the two high ones (pixels 16-31).
        __m256i lo = _mm256_unpacklo_epi8(yy, uv), hi = _mm256_unpackhi_epi8(yy, uv);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i),
                            _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i + 32),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    ColorConvPackYuyvC(y + 2 * i, u + i, v + i, d + 4 * i, pairs - i);
}

// Coefficient pairs of the 16-bit products, lane j (of eight) taking
// output o[j]: (red, green) halves and (blue, blue).
struct Pairs {
    // A coefficient is the sum of two parts, k1 and k2, because the multiply-add takes signed
    // 16-bit factors: 33000 would not fit, but 16500 + 16500 does. Red and green need one product
    // for each part; blue is present twice in its lane, so a single product covers both of its
    // parts.
    __m256i rg1, rg2, bb, off;
};
CC_TARGET inline Pairs PairsOf(const ColorConvYuvTerms& k, const int o[8]) {
    // The aligned loads below fault on addresses that are not multiples of 32.
    alignas(32) int32_t rg1[8], rg2[8], bb[8], off[8];
    for (int j = 0; j < 8; ++j) {
        const int q = o[j];
        // The low half goes through uint16_t so that a negative value does not spread its sign
        // over the upper half: parts -1 and 2 give 0x0002FFFF. Multiplying by 65536 places the
        // upper half without shifting a negative number.
        rg1[j] = static_cast<uint16_t>(k.k1[q][0]) | static_cast<int32_t>(k.k1[q][1]) * 65536;
        rg2[j] = static_cast<uint16_t>(k.k2[q][0]) | static_cast<int32_t>(k.k2[q][1]) * 65536;
        bb[j] = static_cast<uint16_t>(k.k1[q][2]) | static_cast<int32_t>(k.k2[q][2]) * 65536;
        off[j] = k.off[q];
    }
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(rg1)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(rg2)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(bb)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(off))};
}
// Forms r, g and b times their full coefficients plus the offset, with 16 fraction bits. The
// result is bits 16-23, which the callers pick out without clamping, so the terms must keep the
// sum within 0..0xFFFFFF: 0x00803FFF gives 0x80.
CC_TARGET inline __m256i SumOf(const Pairs& k, __m256i rg, __m256i bb) {
    __m256i s = _mm256_add_epi32(_mm256_madd_epi16(rg, k.rg1), _mm256_madd_epi16(rg, k.rg2));
    return _mm256_add_epi32(_mm256_add_epi32(s, _mm256_madd_epi16(bb, k.bb)), k.off);
}
// Byte 2 of each 32-bit lane to bytes 4 at .. 4 at + 3 of its 128-bit lane.
CC_TARGET inline __m256i PickBytes(__m256i s, int at) {
    // The bytes outside the chosen group become zero, so results for different values of at can be
    // ORed into one vector. The index must be 0..3.
    alignas(32) static const int8_t masks[4][32] = {
        {2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
         2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1,
         -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1,
         -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14,
         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14}};
    return _mm256_shuffle_epi8(s, _mm256_load_si256(reinterpret_cast<const __m256i*>(masks[at])));
}

// Eight B, G, R pixels (24 bytes at p, read as bytes 0-15 and 8-23, one
// per 128-bit lane) as (r | g << 16) and (b | b << 16) per 32-bit lane.
CC_TARGET inline void Split8(const uint8_t* p, __m256i* rg, __m256i* bb) {
    // The second load starts at p + 8 so that it ends on byte 23, the red of pixel 7. Pixel 4
    // starts at byte 12, hence at index 4 of the high lane.
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
    const __m256i mrg =
        _mm256_setr_epi8(2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1, 6, -1, 5, -1, 9,
                         -1, 8, -1, 12, -1, 11, -1, 15, -1, 14, -1);
    const __m256i mbb = _mm256_setr_epi8(0, -1, 0, -1, 3, -1, 3, -1, 6, -1, 6, -1, 9, -1, 9, -1, 4,
                                         -1, 4, -1, 7, -1, 7, -1, 10, -1, 10, -1, 13, -1, 13, -1);
    *rg = _mm256_shuffle_epi8(v, mrg);
    *bb = _mm256_shuffle_epi8(v, mbb);
}

// Converts two rows at once, 16 pixels a pass: 48 bytes are read from each row, and 16 luma bytes
// per row plus 8 U and 8 V are written.
CC_TARGET void Bgr24ToI420(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1,
                           uint8_t* u, uint8_t* v, int32_t width, const ColorConvYuvTerms& k) {
    // Without valid terms there is nothing to multiply by, so the C row does the whole width.
    if (!k.valid) return ColorConvBgr24ToI420C(s0, s1, y0, y1, u, v, width, k);
    const int oy[8] = {0, 0, 0, 0, 0, 0, 0, 0}, ouv[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    const Pairs py = PairsOf(k, oy), puv = PairsOf(k, ouv);
    // Regroups the 4-byte luma runs: words 0, 4, 1, 5 are pixels 0-15 of the first row, and 2, 6,
    // 3, 7 those of the second.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // Puts pixels 1, 3, 5, 7 in both halves, so one sum gives their U in the low half and their V
    // in the high half.
    const __m256i odd = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m256i rg0, bb0, rg1, bb1, rgA, bbA, rgB, bbB;
        Split8(s0 + 3 * x, &rg0, &bb0);
        Split8(s0 + 3 * x + 24, &rg1, &bb1);
        Split8(s1 + 3 * x, &rgA, &bbA);
        Split8(s1 + 3 * x + 24, &rgB, &bbB);
        // Luma of both rows in one vector: 128-bit lanes hold pixels 0-3,
        // 8-11 (first row), 0-3, 8-11 (second row), then 4-7 and 12-15 of each.
        const __m256i yy = _mm256_permutevar8x32_epi32(
            _mm256_or_si256(_mm256_or_si256(PickBytes(SumOf(py, rg0, bb0), 0),
                                            PickBytes(SumOf(py, rg1, bb1), 1)),
                            _mm256_or_si256(PickBytes(SumOf(py, rgA, bbA), 2),
                                            PickBytes(SumOf(py, rgB, bbB), 3))),
            order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), _mm256_castsi256_si128(yy));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), _mm256_extracti128_si256(yy, 1));
        // The odd pixels of the second row give the blocks' chroma: U from
        // the low four lanes, V from the high four.
        const __m256i ca = SumOf(puv, _mm256_permutevar8x32_epi32(rgA, odd),
                                 _mm256_permutevar8x32_epi32(bbA, odd));
        const __m256i cb = SumOf(puv, _mm256_permutevar8x32_epi32(rgB, odd),
                                 _mm256_permutevar8x32_epi32(bbB, odd));
        const __m256i uv = _mm256_or_si256(PickBytes(ca, 0), PickBytes(cb, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + (x >> 1)), _mm256_castsi256_si128(uv));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + (x >> 1)), _mm256_extracti128_si256(uv, 1));
    }
    // x is a multiple of 16 here, so x >> 1 is exact and the C row starts on a block boundary.
    ColorConvBgr24ToI420C(s0 + 3 * x, s1 + 3 * x, y0 + x, y1 + x, u + (x >> 1), v + (x >> 1),
                          width - x, k);
}

// Two 16-byte windows, one per 128-bit lane.
CC_TARGET inline __m256i Window(const uint8_t* lo, const uint8_t* hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// Eight B, G, R pixels at base + off[0 .. 8) as (r | g << 16) and (b | b << 16)
// per 32-bit lane. Pixels 3 or 6 bytes apart come from two 16-byte windows
// (reading nothing past the last pixel's third byte); others are read as
// 32-bit words one by one.
CC_TARGET inline void Pixels8(const uint8_t* base, const int32_t* off, __m256i* rg, __m256i* bb) {
    // The spacing is guessed from the first two offsets and then checked against all eight.
    // Offsets 0, 3, 6, .. 21 take the step 3 path, while 0, 3, 9, .. fall through to the single
    // reads.
    const int32_t a = off[0], step = off[1] - a;
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(off));
    const __m256i even = _mm256_add_epi32(
        _mm256_set1_epi32(a),
        _mm256_mullo_epi32(_mm256_set1_epi32(step), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const bool evenly = _mm256_movemask_epi8(_mm256_cmpeq_epi32(o, even)) == -1;
    const uint8_t* p = base + a;
    if (evenly && step == 3) {
        Split8(p, rg, bb);
        return;
    }
    // The last window starts at p + 29 so that it ends at p + 44, the third byte of pixel 7 (42 +
    // 2). Pixel 2, at byte 12, is therefore at index 7 of the window from p + 5.
    if (evenly && step == 6) {
        // Pixels 0, 1 and 4, 5 from (p, p + 24); 2, 3 and 6, 7 from (p + 5, p + 29).
        const __m256i lo = Window(p, p + 24), hi = Window(p + 5, p + 29);
        const __m256i mrgLo =
            _mm256_setr_epi8(2, -1, 1, -1, 8, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 1,
                             -1, 8, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i mrgHi =
            _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 8, -1, 15, -1, 14, -1, -1, -1,
                             -1, -1, -1, -1, -1, -1, 9, -1, 8, -1, 15, -1, 14, -1);
        const __m256i mbbLo =
            _mm256_setr_epi8(0, -1, 0, -1, 6, -1, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 0,
                             -1, 6, -1, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i mbbHi =
            _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 7, -1, 7, -1, 13, -1, 13, -1, -1, -1,
                             -1, -1, -1, -1, -1, -1, 7, -1, 7, -1, 13, -1, 13, -1);
        *rg = _mm256_or_si256(_mm256_shuffle_epi8(lo, mrgLo), _mm256_shuffle_epi8(hi, mrgHi));
        *bb = _mm256_or_si256(_mm256_shuffle_epi8(lo, mbbLo), _mm256_shuffle_epi8(hi, mbbHi));
        return;
    }
    uint32_t w[8];
    // Each read takes one byte beyond the pixel's three, so the caller must make sure that off[j]
    // + 3 is readable.
    for (int j = 0; j < 8; ++j) std::memcpy(&w[j], base + off[j], 4);
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
    const __m256i mrg = _mm256_setr_epi8(2, -1, 1, -1, 6, -1, 5, -1, 10, -1, 9, -1, 14, -1, 13, -1,
                                         2, -1, 1, -1, 6, -1, 5, -1, 10, -1, 9, -1, 14, -1, 13, -1);
    const __m256i mbb = _mm256_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1,
                                         0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
    *rg = _mm256_shuffle_epi8(words, mrg);
    *bb = _mm256_shuffle_epi8(words, mbb);
}

// Luma comes from s and chroma from cs, both at the byte offsets off[], one per output pixel. With
// ownV nonzero, V is taken from the odd pixel itself; otherwise U and V both come from the pair's
// first pixel.
CC_TARGET void BgrToYuyv(const uint8_t* s, const uint8_t* cs, const int32_t* off, int32_t readable,
                         int32_t ownV, uint8_t* d, int32_t pairs, const ColorConvYuvTerms& k) {
    if (!k.valid) return ColorConvBgrToYuyvC(s, cs, off, readable, ownV, d, pairs, k);
    // Chroma lanes alternate U (even pixels) and V (odd pixels): one sum
    // with each lane's own coefficients gives the macro-pixels' chroma bytes.
    const int oy[8] = {0, 0, 0, 0, 0, 0, 0, 0}, ouv[8] = {1, 2, 1, 2, 1, 2, 1, 2};
    const Pairs py = PairsOf(k, oy), puv = PairsOf(k, ouv);
    // Byte 2 of the luma lanes to the even bytes, of the chroma lanes to the
    // odd ones: four macro-pixels per 128-bit lane, in its low half.
    const __m256i my =
        _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1,
                         10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i muv =
        _mm256_setr_epi8(-1, 2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6,
                         -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const int32_t n = 2 * pairs;
    int32_t x = 0;
    // Keeps the 4-byte reads of Pixels8 inside the row. Only the last offset is tested, so offsets
    // must not decrease within a group. With readable = 24 and off[x + 7] = 21, 21 < 21 fails and
    // the C row takes these pixels.
    for (; x + 8 <= n && off[x + 7] < readable - 3; x += 8) {
        __m256i rg, bb, crg, cbb;
        Pixels8(s, off + x, &rg, &bb);
        // When both rows are the same, the split pixels are reused instead of being read again.
        if (cs == s)
            crg = rg, cbb = bb;
        else
            Pixels8(cs, off + x, &crg, &cbb);
        if (!ownV) {
            // Each pair's first pixel twice.
            crg = _mm256_shuffle_epi32(crg, 0xA0);
            cbb = _mm256_shuffle_epi32(cbb, 0xA0);
        }
        const __m256i yuv = _mm256_or_si256(_mm256_shuffle_epi8(SumOf(py, rg, bb), my),
                                            _mm256_shuffle_epi8(SumOf(puv, crg, cbb), muv));
        // Each 128-bit half has its four finished pixels in the low 8 bytes; 0x08 brings quarters
        // 0 and 2 together for one 16-byte store.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(yuv, 0x08)));
    }
    // The offsets count from the row starts, so off advances while s, cs and readable stay as they
    // are. x is a multiple of 8, so x / 2 is a whole number of pairs.
    ColorConvBgrToYuyvC(s, cs, off + x, readable, ownV, d + 2 * x, pairs - x / 2, k);
}

// Computes a + (b - a) * w / 65536 for each byte, the product rounded down. A weight of 0 gives
// row a.
CC_TARGET void LerpRows(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t w) {
    // As the SSE2 row; unpacking and packing stay within each 128-bit lane.
    const __m256i ws = _mm256_set1_epi16(static_cast<short>(w)), zero = _mm256_setzero_si256();
    // As a signed 16-bit factor, a weight of 32768 or more reads as w - 65536, which makes the
    // product too small by exactly the difference; big adds that back. For a = 10, b = 50, w =
    // 49152: 40 * -16384 / 65536 = -10, plus 40 is 30, giving 40.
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

// Overwrites only the entries named here; others keep what the table already held. It has no AVX2
// attribute itself, but the stored functions may be called only on a CPU that has AVX2.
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
    t->bgr24ToI420 = cc_avx2::Bgr24ToI420;
    t->bgrToYuyv = cc_avx2::BgrToYuyv;
}

#else

// Keeps the symbol defined on other processors and leaves the table untouched.
void ColorConvFillRowsAvx2(ColorConvRows*) {}

#endif
