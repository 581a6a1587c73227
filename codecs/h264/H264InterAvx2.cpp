// Luma motion compensation with AVX2: a whole 16-sample line of a wide
// block is one register of 16-bit lanes; narrower blocks use the 128-bit
// kernels, built here for this instruction set.
#include <immintrin.h>

#include "codecs/h264/H264Dsp.h"
#include "codecs/h264/H264LumaMcKernels.h"

namespace {

// Loads 16 bytes from any alignment and zero-extends them, leaving room for signed filter sums.
inline __m256i Widen16(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Computes a - 5b + 20c + 20d - 5e + f without multiplying: t is 4(c + d) - (b + e), and t + 4t
// supplies the factor 5. With all samples 10, t is 60 and the result 20 + 300 = 320, or 32 times
// 10. Each step fits a signed 16-bit lane.
inline __m256i Tap6W(__m256i a, __m256i b, __m256i c, __m256i d, __m256i e, __m256i f) {
    const __m256i t =
        _mm256_sub_epi16(_mm256_slli_epi16(_mm256_add_epi16(c, d), 2), _mm256_add_epi16(b, e));
    return _mm256_add_epi16(_mm256_add_epi16(a, f), _mm256_add_epi16(t, _mm256_slli_epi16(t, 2)));
}
inline __m256i TapHW(const uint8_t* s) {
    return Tap6W(Widen16(s - 2), Widen16(s - 1), Widen16(s), Widen16(s + 1), Widen16(s + 2),
                 Widen16(s + 3));
}
inline __m256i TapVW(const uint8_t* s, int p) {
    return Tap6W(Widen16(s - 2 * p), Widen16(s - p), Widen16(s), Widen16(s + p), Widen16(s + 2 * p),
                 Widen16(s + 3 * p));
}
// 16 lanes of 16 bits to 16 bytes, clipped.
inline __m128i Narrow(__m256i v) {
    // Packing the two halves as separate 128-bit inputs keeps the samples in order; a 256-bit pack
    // would interleave the halves. The pack saturates, so negative sums become 0 and large ones
    // 255.
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
inline __m128i Round5W(__m256i t) {
    return Narrow(_mm256_srai_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(16)), 5));
}
// Unpacking and packing both stay inside each 128-bit half, so the lanes
// come back in order.
inline __m128i CenterW(const __m256i m[6]) {
    // The low 16 bits weight the first row of an unpacked pair and the high 16 bits the second, so
    // the order of the arguments to u matters.
    const __m256i k0 = _mm256_set1_epi32(int32_t(0xFFFB0001));  // 1, -5
    const __m256i k1 = _mm256_set1_epi16(20);
    const __m256i k2 = _mm256_set1_epi32(int32_t(0x0001FFFB));  // -5, 1
    const __m256i bias = _mm256_set1_epi32(512);
    // Sums eight of the sixteen columns in 32 bits, since the second pass overflows 16. Rounding
    // by 512 and shifting by 10 removes the gain of both passes.
    auto half = [&](bool hi) {
        auto u = [hi](__m256i a, __m256i b) {
            return hi ? _mm256_unpackhi_epi16(a, b) : _mm256_unpacklo_epi16(a, b);
        };
        __m256i s = _mm256_madd_epi16(u(m[0], m[1]), k0);
        s = _mm256_add_epi32(s, _mm256_madd_epi16(u(m[2], m[3]), k1));
        s = _mm256_add_epi32(s, _mm256_madd_epi16(u(m[4], m[5]), k2));
        return _mm256_srai_epi32(_mm256_add_epi32(s, bias), 10);
    };
    return Narrow(_mm256_packs_epi32(half(false), half(true)));
}

// Predicts a 16-sample-wide block; the position is fixed at compile time, so each instance keeps
// just its own branch.
template <int FX, int FY>
void Wide(const uint8_t* src, uint8_t* dst, int p, int h) {
    if constexpr (FX == 0 && FY == 0) {
        // Heights are multiples of 4: four rows a step.
        for (int y = 0; y < h; y += 4, src += 4 * p, dst += 4 * p) {
            Store16(dst, Load16(src));
            Store16(dst + p, Load16(src + p));
            Store16(dst + 2 * p, Load16(src + 2 * p));
            Store16(dst + 3 * p, Load16(src + 3 * p));
        }
    } else if constexpr (FY == 0) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = src + y * p;
            __m128i v = Round5W(TapHW(s));
            // _mm_avg_epu8 rounds halves up, the same (a + b + 1) >> 1 as the scalar average.
            if constexpr (FX != 2) v = _mm_avg_epu8(v, Load16(s + (FX == 3 ? 1 : 0)));
            Store16(dst + y * p, v);
        }
    } else if constexpr (FX == 0) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = src + y * p;
            __m128i v = Round5W(TapVW(s, p));
            if constexpr (FY != 2) v = _mm_avg_epu8(v, Load16(s + (FY == 3 ? p : 0)));
            Store16(dst + y * p, v);
        }
    } else if constexpr (FX == 2 || FY == 2) {
        // A sliding window of horizontally filtered, unrounded rows, so each source row is
        // filtered once rather than six times.
        __m256i m[6];
        // Rows -2 to 2 go into slots 1 to 5 because the loop below shifts before it uses the
        // window.
        for (int i = 0; i < 5; ++i) m[i + 1] = TapHW(src + (i - 2) * p);
        for (int y = 0; y < h; ++y) {
            for (int i = 0; i < 5; ++i) m[i] = m[i + 1];
            // After the shift and this load, m[0] to m[5] hold rows y - 2 to y + 3.
            m[5] = TapHW(src + (y + 3) * p);
            __m128i v = CenterW(m);
            const uint8_t* s = src + y * p;
            if constexpr (FX == 2 && FY != 2) {
                // m[2] is row y and m[3] row y + 1, already filtered, so rounding one of them
                // gives the horizontal half sample without another pass.
                v = _mm_avg_epu8(v, Round5W(FY == 1 ? m[2] : m[3]));
            } else if constexpr (FY == 2 && FX != 2) {
                // The window holds only horizontal results, so the vertical half sample is
                // filtered from the source, one column to the right for FX 3.
                v = _mm_avg_epu8(v, Round5W(TapVW(s + (FX == 3 ? 1 : 0), p)));
            }
            Store16(dst + y * p, v);
        }
    } else {
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = src + y * p;
            // Diagonal quarter positions average the nearest horizontal and vertical half samples;
            // for FX 3, FY 3 these come from the next line and the next column.
            const __m128i b = Round5W(TapHW(s + (FY == 3 ? p : 0)));
            const __m128i v = Round5W(TapVW(s + (FX == 3 ? 1 : 0), p));
            Store16(dst + y * p, _mm_avg_epu8(b, v));
        }
    }
}

template <int FX, int FY>
void Luma(const uint8_t* src, uint8_t* dst, int pitch, int w, int h) {
    // Widths other than 16 and 8 are treated as 4.
    if (w == 16)
        Wide<FX, FY>(src, dst, pitch, h);
    else if (w == 8)
        Column<8, FX, FY>(src, dst, pitch, h);
    else
        Column<4, FX, FY>(src, dst, pitch, h);
}

}  // namespace

// Replaces the luma entries and leaves chromaMc as it was, so a chroma routine must come from
// another installer. A later call to an installer that fills lumaMc overwrites these. Nothing here
// checks the processor, so the caller must know that AVX2 is available.
void H264InstallMcAvx2(H264Dsp* dsp) {
    static constexpr H264LumaMcFn kLuma[16] = {
        Luma<0, 0>, Luma<1, 0>, Luma<2, 0>, Luma<3, 0>, Luma<0, 1>, Luma<1, 1>,
        Luma<2, 1>, Luma<3, 1>, Luma<0, 2>, Luma<1, 2>, Luma<2, 2>, Luma<3, 2>,
        Luma<0, 3>, Luma<1, 3>, Luma<2, 3>, Luma<3, 3>,
    };
    // Entry i serves fx = i & 3 and fy = i >> 2.
    for (int i = 0; i < 16; ++i) dsp->lumaMc[i] = kLuma[i];
}
