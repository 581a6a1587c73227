// SSE2 rows of the routine tables (eight 16-bit lanes).

#include "colorconv/ColorConvSimd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

namespace cc_sse2 {

#define CC_TARGET __attribute__((target("sse2")))

struct Isa {
    using V = __m128i;
    static constexpr int32_t N = 8;
    CC_TARGET static V Zero() { return _mm_setzero_si128(); }
    // The cast keeps only the low 16 bits, so 40000 arrives as the same bit pattern that MulHiU
    // and SubsU read as unsigned 40000.
    CC_TARGET static V Set1(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    CC_TARGET static V Add(V a, V b) { return _mm_add_epi16(a, b); }
    CC_TARGET static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
    CC_TARGET static V MulLo(V a, V b) { return _mm_mullo_epi16(a, b); }
    CC_TARGET static V MulHiU(V a, V b) { return _mm_mulhi_epu16(a, b); }
    // Stops at 0 instead of wrapping: 5 minus 9 gives 0 in an unsigned lane.
    CC_TARGET static V SubsU(V a, V b) { return _mm_subs_epu16(a, b); }
    // A true compare leaves all ones, which is -1, in a lane, so adding the mask takes 1 from v
    // exactly where a is zero.
    CC_TARGET static V DecIfZero(V v, V a) { return Add(v, _mm_cmpeq_epi16(a, Zero())); }
    // Subtracting the -1 mask adds 1 where a > b. The compare is signed, so a lane of 0x8000 or
    // more counts as negative.
    CC_TARGET static V IncIfGt(V v, V a, V b) { return Sub(v, _mm_cmpgt_epi16(a, b)); }
    CC_TARGET static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    CC_TARGET static V Srai4(V a) { return _mm_srai_epi16(a, 4); }
    // Reads exactly 8 bytes and widens them to 16-bit lanes.
    CC_TARGET static V Load8(const uint8_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), Zero());
    }
    // Reads 16 bytes to get 8 samples. The byte after the last even one is loaded too and must be
    // readable, although the mask drops it.
    CC_TARGET static V LoadEven(const uint8_t* p) {
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                             _mm_set1_epi16(0xFF));
    }
    // Leaves both bytes of a pair in one 16-bit lane; EvenBytes then takes the first, in the low
    // half, and OddBytes the second.
    CC_TARGET static V LoadPairs(const uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    CC_TARGET static V EvenBytes(V a) { return _mm_and_si128(a, Set1(0xFF)); }
    CC_TARGET static V OddBytes(V a) { return _mm_srli_epi16(a, 8); }
    // Packing clamps signed lanes to 0..255 (-3 becomes 0, 300 becomes 255). Each input is packed
    // with itself because only the low eight bytes of each result are used, giving e0, o0, e1, o1
    // and so on.
    CC_TARGET static V Bytes2(V e, V o) {
        return _mm_unpacklo_epi8(_mm_packus_epi16(e, e), _mm_packus_epi16(o, o));
    }
    // Takes sixteen bytes per channel and writes 64 bytes: c0, c1, c2 and a zero fourth byte for
    // each pixel. Interleaving c2 with zero first lets the 16-bit step join (c0, c1) to (c2, 0).
    CC_TARGET static void StorePlanar(uint8_t* d, V c0, V c1, V c2) {
        V lo = _mm_unpacklo_epi8(c0, c1), hi = _mm_unpackhi_epi8(c0, c1);
        V rlo = _mm_unpacklo_epi8(c2, Zero()), rhi = _mm_unpackhi_epi8(c2, Zero());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(lo, rlo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(lo, rlo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_unpacklo_epi16(hi, rhi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_unpackhi_epi16(hi, rhi));
    }
    // A single 128-bit lane needs no reordering to match the in-lane interleaving of the stores,
    // unlike the 512-bit version.
    CC_TARGET static V LoadChroma2(const uint8_t* p) { return Load8(p); }
    // Takes eight 16-bit lanes per channel, clamps them to bytes and writes 32 bytes as c0, c1,
    // c2, 0. After packing, a holds c0 then c2 and b holds c1 then zeros, so lo carries the (c0,
    // c1) pairs and hi the (c2, 0) pairs.
    CC_TARGET static void StoreQuads(uint8_t* d, V c0, V c1, V c2) {
        V a = _mm_packus_epi16(c0, c2), b = _mm_packus_epi16(c1, Zero());
        V lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(lo, hi));
    }
};
using V = Isa::V;

#include "colorconv/ColorConvRowsX86.h"

CC_TARGET void PickEven(const uint8_t* s, uint8_t* d, int32_t n, int32_t readable) {
    const __m128i low = _mm_set1_epi16(0xFF);
    int32_t i = 0;
    // Each vector step loads 32 bytes, including the odd byte after the last sample, so the steps
    // are limited to whole pairs within readable. With n = 20 and readable = 39, m is 19: one step
    // does 16 samples and the C routine gets 4 samples with 7 readable bytes.
    const int32_t m = n < (readable >> 1) ? n : (readable >> 1);
    for (; i + 16 <= m; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i + 16));
        // The mask has to come before the pack, which reads lanes as signed: an unmasked 0x80FF
        // would be negative and become 0 instead of 0xFF.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    }
    if (i < n) ColorConvPickEvenC(s + 2 * i, d + i, n - i, readable - 2 * i);
}

CC_TARGET void SplitPairs(const uint8_t* s, uint8_t* a, uint8_t* b, int32_t n) {
    const __m128i low = _mm_set1_epi16(0xFF);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i),
                         _mm_packus_epi16(_mm_and_si128(p, low), _mm_and_si128(q, low)));
        // The logical shift leaves 0..255 in each lane, so the pack changes no value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i),
                         _mm_packus_epi16(_mm_srli_epi16(p, 8), _mm_srli_epi16(q, 8)));
    }
    ColorConvSplitPairsC(s + 2 * i, a + i, b + i, n - i);
}

CC_TARGET void MergePairs(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n) {
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(p, q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_unpackhi_epi8(p, q));
    }
    ColorConvMergePairsC(a + i, b + i, d + 2 * i, n - i);
}

// Each step turns 16 luma and 8 + 8 chroma bytes into 32 output bytes. U and V are interleaved
// first, so interleaving luma with the result gives y0, u0, y1, v0. The count is in pixel pairs,
// hence the offsets of 2 * i for y and 4 * i for d.
CC_TARGET void PackYuyv(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d,
                        int32_t pairs) {
    int32_t i = 0;
    for (; i + 8 <= pairs; i += 8) {
        __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i));
        __m128i uv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_unpacklo_epi8(yy, uv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i + 16), _mm_unpackhi_epi8(yy, uv));
    }
    ColorConvPackYuyvC(y + 2 * i, u + i, v + i, d + 4 * i, pairs - i);
}

CC_TARGET void LerpRows(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t w) {
    // a + floor(w * (b - a) / 65536): the signed high product with w taken as
    // a signed 16-bit value, plus (b - a) again where w is 32768 or more.
    const __m128i ws = _mm_set1_epi16(static_cast<short>(w)), zero = _mm_setzero_si128();
    // For w of 32768 or more the 16-bit value is w - 65536, which makes the high product too small
    // by exactly (b - a); this mask adds it back. With a = 10, b = 20, w = 49152, the multiplier
    // is -16384, the high product floor(-2.5) = -3, and 10 - 3 + 10 = 17, which equals 10 +
    // floor(7.5).
    const __m128i big = w >= 32768 ? _mm_set1_epi16(-1) : zero;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        __m128i p0 = _mm_unpacklo_epi8(p, zero), p1 = _mm_unpackhi_epi8(p, zero);
        __m128i d0 = _mm_sub_epi16(_mm_unpacklo_epi8(q, zero), p0);
        __m128i d1 = _mm_sub_epi16(_mm_unpackhi_epi8(q, zero), p1);
        p0 = _mm_add_epi16(_mm_add_epi16(p0, _mm_mulhi_epi16(d0, ws)), _mm_and_si128(d0, big));
        p1 = _mm_add_epi16(_mm_add_epi16(p1, _mm_mulhi_epi16(d1, ws)), _mm_and_si128(d1, big));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(p0, p1));
    }
    ColorConvLerpRowsC(a + i, b + i, d + i, n - i, w);
}

// Eight rows of eight bytes in, eight columns out: three rounds of
// interleaving (bytes, pairs, quads) leave two columns in each register.
CC_TARGET void Transpose(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                         int32_t h) {
    // Rounds down to whole tiles; w and h are the source's size, so the destination has w rows of
    // h bytes.
    const int32_t w8 = w & ~7, h8 = h & ~7;
    for (int32_t y = 0; y < h8; y += 8) {
        const uint8_t* r = s + y * sp;
        for (int32_t x = 0; x < w8; x += 8) {
            __m128i a[8];
            for (int j = 0; j < 8; ++j)
                a[j] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + j * sp + x));
            const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]), t1 = _mm_unpacklo_epi8(a[2], a[3]);
            const __m128i t2 = _mm_unpacklo_epi8(a[4], a[5]), t3 = _mm_unpacklo_epi8(a[6], a[7]);
            // After this round u0 holds columns 0-3 and u1 columns 4-7 of rows 0-3; u2 and u3 hold
            // the same columns of rows 4-7.
            const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
            const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
            const __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                                  _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
            // The tile at source column x, row y lands at destination row x, column y.
            uint8_t* o = d + x * dp + y;
            for (int j = 0; j < 4; ++j) {
                // The low half of v[j] is column 2j and the high half column 2j + 1. Storing 8
                // bytes at a time keeps each write inside the tile.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 2 * j * dp), v[j]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + (2 * j + 1) * dp),
                                 _mm_unpackhi_epi64(v[j], v[j]));
            }
        }
    }
    // The columns and rows outside whole tiles.
    if (w8 < w) ColorConvTransposeC(s + w8, sp, d + w8 * dp, dp, w - w8, h);
    // Only w8 wide, because the strip to the right was done at full height and already covers the
    // corner. For a 10 x 11 source the right strip is 2 x 11 and this one 8 x 3.
    if (h8 < h) ColorConvTransposeC(s + h8 * sp, sp, d + h8, dp, w8, h - h8);
}

// Sixteen bytes in reverse order.
CC_TARGET inline __m128i Reverse16(__m128i v) {
    // Reverses the four 32-bit words; the next two lines swap the 16-bit halves inside each, and
    // the final shifts swap the bytes inside each half.
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Sixteen source bytes widened to every second (or fourth) byte of 32 (or
// 64) destination bytes, merged with the bytes between. Going backwards the
// sixteen land in reverse order below d.
CC_TARGET void Spread(const uint8_t* s, uint8_t* d, ptrdiff_t ds, int32_t n) {
    const int32_t n16 = n & ~15;
    const __m128i zero = _mm_setzero_si128();
    // In little-endian lanes this keeps the odd byte of every two and clears the even one, where
    // the new sample goes; keep4 likewise clears the first byte of every four.
    const __m128i keep2 = _mm_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m128i keep4 = _mm_set1_epi32(static_cast<int32_t>(0xFFFFFF00));
    // ds must be 2, 4, -2 or -4: any distance other than 2 is handled as 4 below.
    const int32_t step = ds < 0 ? -ds : ds;
    for (int32_t j = 0; j < n16; j += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        // Lowest destination byte of the sixteen.
        uint8_t* o = ds > 0 ? d + j * ds : d + (j + 15) * ds;
        if (ds < 0) v = Reverse16(v);
        __m128i w[4];
        int nw;
        if (step == 2) {
            w[0] = _mm_unpacklo_epi8(v, zero), w[1] = _mm_unpackhi_epi8(v, zero), nw = 2;
        } else {
            const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
            w[0] = _mm_unpacklo_epi16(lo, zero), w[1] = _mm_unpackhi_epi16(lo, zero);
            w[2] = _mm_unpacklo_epi16(hi, zero), w[3] = _mm_unpackhi_epi16(hi, zero), nw = 4;
        }
        const __m128i keep = step == 2 ? keep2 : keep4;
        for (int q = 0; q < nw; ++q) {
            __m128i* p = reinterpret_cast<__m128i*>(o + 16 * q);
            // The bytes between samples are read and written back unchanged, so they must be
            // accessible, including the step - 1 bytes after the highest sample.
            _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), keep), w[q]));
        }
    }
    // n16 * ds carries the sign of ds, so the remainder continues in the right direction either
    // way.
    if (n16 < n) ColorConvSpreadC(s + n16, d + n16 * ds, ds, n - n16);
}

// Two-byte elements: 8 x 8 tiles, interleaving pairs, quads and halves.
CC_TARGET void Transpose2(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                          int32_t h) {
    const int32_t w8 = w & ~7, h8 = h & ~7;
    for (int32_t y = 0; y < h8; y += 8) {
        const uint8_t* r = s + y * sp;
        for (int32_t x = 0; x < w8; x += 8) {
            __m128i a[8];
            for (int j = 0; j < 8; ++j)
                a[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + j * sp + 2 * x));
            __m128i t[8], u[8];
            for (int j = 0; j < 4; ++j) {
                t[j] = _mm_unpacklo_epi16(a[2 * j], a[2 * j + 1]);
                t[4 + j] = _mm_unpackhi_epi16(a[2 * j], a[2 * j + 1]);
            }
            // t[0..3]: columns 0-3 of row pairs (0,1) (2,3) (4,5) (6,7); t[4..7]: columns 4-7.
            for (int q = 0; q < 2; ++q) {
                const __m128i* v = t + 4 * q;
                // Within each group of four, entries 0 and 1 hold column pairs for rows 0-3, and
                // entries 2 and 3 the same column pairs for rows 4-7.
                u[4 * q + 0] = _mm_unpacklo_epi32(v[0], v[1]);
                u[4 * q + 1] = _mm_unpackhi_epi32(v[0], v[1]);
                u[4 * q + 2] = _mm_unpacklo_epi32(v[2], v[3]);
                u[4 * q + 3] = _mm_unpackhi_epi32(v[2], v[3]);
            }
            uint8_t* o = d + x * dp + 2 * y;
            for (int q = 0; q < 2; ++q)
                for (int j = 0; j < 2; ++j) {
                    // Joins the upper and lower four rows of one column pair. For q = 1, j = 1
                    // these are u[5] and u[7], giving columns 6 and 7.
                    const __m128i lo = u[4 * q + j], hi = u[4 * q + 2 + j];
                    const int col = 4 * q + 2 * j;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + col * dp),
                                     _mm_unpacklo_epi64(lo, hi));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + (col + 1) * dp),
                                     _mm_unpackhi_epi64(lo, hi));
                }
        }
    }
    if (w8 < w) ColorConvTranspose2C(s + 2 * w8, sp, d + w8 * dp, dp, w - w8, h);
    // Offsets along a row are doubled for two-byte elements, while dp and sp stay in bytes. As in
    // Transpose, the corner belongs to the strip above.
    if (h8 < h) ColorConvTranspose2C(s + h8 * sp, sp, d + 2 * h8, dp, w8, h - h8);
}

// Four-byte elements: 4 x 4 tiles.
CC_TARGET void Transpose4(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                          int32_t h) {
    const int32_t w4 = w & ~3, h4 = h & ~3;
    for (int32_t y = 0; y < h4; y += 4) {
        const uint8_t* r = s + y * sp;
        for (int32_t x = 0; x < w4; x += 4) {
            __m128i a[4];
            for (int j = 0; j < 4; ++j)
                a[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + j * sp + 4 * x));
            // t0 holds columns 0 and 1 of rows 0 and 1, t1 columns 2 and 3; t2 and t3 hold the
            // same for rows 2 and 3. Joining equal halves then gives one full column per register.
            const __m128i t0 = _mm_unpacklo_epi32(a[0], a[1]), t1 = _mm_unpackhi_epi32(a[0], a[1]);
            const __m128i t2 = _mm_unpacklo_epi32(a[2], a[3]), t3 = _mm_unpackhi_epi32(a[2], a[3]);
            uint8_t* o = d + x * dp + 4 * y;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi64(t0, t2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + dp), _mm_unpackhi_epi64(t0, t2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * dp), _mm_unpacklo_epi64(t1, t3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * dp), _mm_unpackhi_epi64(t1, t3));
        }
    }
    if (w4 < w) ColorConvTranspose4C(s + 4 * w4, sp, d + w4 * dp, dp, w - w4, h);
    if (h4 < h) ColorConvTranspose4C(s + h4 * sp, sp, d + 4 * h4, dp, w4, h - h4);
}

#undef CC_TARGET

}  // namespace cc_sse2

// Sets only the entries listed and leaves the rest of the table as it was. It has to run before
// the SSSE3 and AVX-512 fills: run later, it would put level back to 1 from 2 and replace the
// wider i420 rows with these.
void ColorConvFillRowsSse2(ColorConvRows* t) {
    t->level = 1;
    t->i420ToBgrx2 = cc_sse2::Rows2<true>;
    t->i420ToRgbx2 = cc_sse2::Rows2<false>;
    t->i420ToBgrxHalf = cc_sse2::RowHalf<true>;
    t->i420ToRgbxHalf = cc_sse2::RowHalf<false>;
    t->pickEven = cc_sse2::PickEven;
    t->splitPairs = cc_sse2::SplitPairs;
    t->mergePairs = cc_sse2::MergePairs;
    t->packYuyv = cc_sse2::PackYuyv;
    t->lerpRows = cc_sse2::LerpRows;
    t->transpose = cc_sse2::Transpose;
    t->transpose2 = cc_sse2::Transpose2;
    t->transpose4 = cc_sse2::Transpose4;
    t->spread = cc_sse2::Spread;
}

#else

// On other processors the table, level included, stays untouched.
void ColorConvFillRowsSse2(ColorConvRows*) {}

#endif
