// Luma motion compensation kernels on 128-bit registers, for the files built
// for SSE2 and wider. Everything here has internal linkage on purpose: each
// including file gets its own copy built for its own instruction set, so no
// copy built for a wider set can stand in for another at link time.
#pragma once

#include <emmintrin.h>

#include <cstring>

#include "codecs/h264/H264Dsp.h"

namespace {  // NOLINT: one copy per instruction set, see above

inline __m128i Load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Widen(const uint8_t* p) {
    return _mm_unpacklo_epi8(Load8(p), _mm_setzero_si128());
}

// Stores the low C bytes.
template <int C>
inline void StoreC(uint8_t* p, __m128i v) {
    if constexpr (C == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    } else {
        const int32_t x = _mm_cvtsi128_si32(v);
        std::memcpy(p, &x, 4);
    }
}

// Six-tap sums (1, -5, 20, 20, -5, 1) of 8 samples, unrounded; they fit 16 bits.
inline __m128i Tap6(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f) {
    const __m128i cd = _mm_add_epi16(c, d);
    const __m128i be = _mm_add_epi16(b, e);
    const __m128i af = _mm_add_epi16(a, f);
    // 20 cd - 5 be = 5 (4 cd - be)
    const __m128i t = _mm_sub_epi16(_mm_slli_epi16(cd, 2), be);
    return _mm_add_epi16(af, _mm_add_epi16(t, _mm_slli_epi16(t, 2)));
}
inline __m128i TapH(const uint8_t* s) {
    return Tap6(Widen(s - 2), Widen(s - 1), Widen(s), Widen(s + 1), Widen(s + 2), Widen(s + 3));
}
inline __m128i TapV(const uint8_t* s, int p) {
    return Tap6(Widen(s - 2 * p), Widen(s - p), Widen(s), Widen(s + p), Widen(s + 2 * p),
                Widen(s + 3 * p));
}
// (sum + 16) >> 5, clipped, as bytes in the low half.
inline __m128i Round5(__m128i t) {
    const __m128i r = _mm_srai_epi16(_mm_add_epi16(t, _mm_set1_epi16(16)), 5);
    return _mm_packus_epi16(r, r);
}

// j from six rows of horizontal sums, in 32 bits: (sum + 512) >> 10, clipped.
inline __m128i Center(const __m128i m[6]) {
    const __m128i k0 = _mm_set_epi16(-5, 1, -5, 1, -5, 1, -5, 1);
    const __m128i k1 = _mm_set1_epi16(20);
    const __m128i k2 = _mm_set_epi16(1, -5, 1, -5, 1, -5, 1, -5);
    const __m128i bias = _mm_set1_epi32(512);
    auto half = [&](bool hi) {
        auto u = [hi](__m128i a, __m128i b) {
            return hi ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
        };
        __m128i s = _mm_madd_epi16(u(m[0], m[1]), k0);
        s = _mm_add_epi32(s, _mm_madd_epi16(u(m[2], m[3]), k1));
        s = _mm_add_epi32(s, _mm_madd_epi16(u(m[4], m[5]), k2));
        return _mm_srai_epi32(_mm_add_epi32(s, bias), 10);
    };
    const __m128i v = _mm_packs_epi32(half(false), half(true));
    return _mm_packus_epi16(v, v);
}

// One column of C samples (C is 8, or 4 for 4-wide blocks) at position (FX, FY).
template <int C, int FX, int FY>
void Column(const uint8_t* src, uint8_t* dst, int p, int h) {
    if constexpr (FX == 0 && FY == 0) {
        // Heights are multiples of 4: four rows a step.
        for (int y = 0; y < h; y += 4, src += 4 * p, dst += 4 * p) {
            StoreC<C>(dst, Load8(src));
            StoreC<C>(dst + p, Load8(src + p));
            StoreC<C>(dst + 2 * p, Load8(src + 2 * p));
            StoreC<C>(dst + 3 * p, Load8(src + 3 * p));
        }
    } else if constexpr (FY == 0) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = src + y * p;
            __m128i v = Round5(TapH(s));
            if constexpr (FX != 2) v = _mm_avg_epu8(v, Load8(s + (FX == 3 ? 1 : 0)));
            StoreC<C>(dst + y * p, v);
        }
    } else if constexpr (FX == 0) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = src + y * p;
            __m128i v = Round5(TapV(s, p));
            if constexpr (FY != 2) v = _mm_avg_epu8(v, Load8(s + (FY == 3 ? p : 0)));
            StoreC<C>(dst + y * p, v);
        }
    } else if constexpr (FX == 2 || FY == 2) {
        // Positions that use j: six rows of horizontal sums roll down the block.
        __m128i m[6];
        for (int i = 0; i < 5; ++i) m[i + 1] = TapH(src + (i - 2) * p);
        for (int y = 0; y < h; ++y) {
            for (int i = 0; i < 5; ++i) m[i] = m[i + 1];
            m[5] = TapH(src + (y + 3) * p);
            __m128i v = Center(m);
            const uint8_t* s = src + y * p;
            if constexpr (FX == 2 && FY != 2) {
                // f, q: with b of this line or the next (m[2] and m[3] are those sums).
                v = _mm_avg_epu8(v, Round5(FY == 1 ? m[2] : m[3]));
            } else if constexpr (FY == 2 && FX != 2) {
                v = _mm_avg_epu8(v, Round5(TapV(s + (FX == 3 ? 1 : 0), p)));
            }
            StoreC<C>(dst + y * p, v);
        }
    } else {
        // e, g, p, r: b of this or the next line with h of this or the next column.
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = src + y * p;
            const __m128i b = Round5(TapH(s + (FY == 3 ? p : 0)));
            const __m128i v = Round5(TapV(s + (FX == 3 ? 1 : 0), p));
            StoreC<C>(dst + y * p, _mm_avg_epu8(b, v));
        }
    }
}

}  // namespace
