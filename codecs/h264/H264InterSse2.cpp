// Motion compensation with SSE2.
#include <emmintrin.h>

#include <cstring>

#include "codecs/h264/H264Dsp.h"
#include "codecs/h264/H264LumaMcKernels.h"

namespace {

// Wider blocks are split into columns of 8, so w must be 4 or a multiple of 8.
template <int FX, int FY>
void Luma(const uint8_t* src, uint8_t* dst, int pitch, int w, int h) {
    if (w == 4) {
        Column<4, FX, FY>(src, dst, pitch, h);
        return;
    }
    for (int x = 0; x < w; x += 8) Column<8, FX, FY>(src + x, dst + x, pitch, h);
}

// Chroma: ((8 - fx)(8 - fy) A + fx (8 - fy) B + (8 - fx) fy C + fx fy D + 32) >> 6,
// with the weights of A and B (and of C and D) paired for one multiply-add.
template <int W>
void ChromaW(const uint8_t* src, uint8_t* dst, int pitch, int h, int fx, int fy) {
    // The weight of A sits in the low half of each 32-bit lane and that of B in the high half,
    // matching the order in which pairs interleaves the samples.
    const __m128i wAB = _mm_set1_epi32(((fx * (8 - fy)) << 16) | ((8 - fx) * (8 - fy)));
    const __m128i wCD = _mm_set1_epi32(((fx * fy) << 16) | ((8 - fx) * fy));
    const __m128i bias = _mm_set1_epi16(32);
    const __m128i zero = _mm_setzero_si128();
    // Pairs (s[x], s[x + 1]) of one line as 16-bit lanes: 4 pairs per register.
    auto pairs = [&](const uint8_t* s, bool hi) {
        // The high set starts at sample 4, and its right-hand neighbours at sample 5.
        const __m128i a = Load8(s + (hi ? 4 : 0));
        const __m128i b = Load8(s + (hi ? 5 : 1));
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
    };
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * pitch;
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(pairs(s, false), wAB),
                                         _mm_madd_epi16(pairs(s + pitch, false), wCD));
        // For widths 4 and 2 the upper half is just a copy of lo; those bytes are never stored.
        __m128i hi = lo;
        if constexpr (W == 8)
            hi = _mm_add_epi32(_mm_madd_epi16(pairs(s, true), wAB),
                               _mm_madd_epi16(pairs(s + pitch, true), wCD));
        // The weights sum to 64, so a sum is at most 64 * 255 = 16320. It passes the signed pack
        // unchanged and still fits after adding 32.
        const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_packs_epi32(lo, hi), bias), 6);
        const __m128i b = _mm_packus_epi16(v, v);
        if constexpr (W == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * pitch), b);
        } else if constexpr (W == 4) {
            // The low four bytes are the four samples; memcpy lets dst have any alignment.
            const int32_t x = _mm_cvtsi128_si32(b);
            std::memcpy(dst + y * pitch, &x, 4);
        } else {
            const int16_t x = int16_t(_mm_cvtsi128_si32(b));
            std::memcpy(dst + y * pitch, &x, 2);
        }
    }
}

void Chroma(const uint8_t* src, uint8_t* dst, int pitch, int w, int h, int fx, int fy) {
    // ChromaW loads the next column and the next line even when their weights are zero; this path
    // reads just the block itself.
    if ((fx | fy) == 0) {
        // Whole-sample vectors (the most common) are plain copies.
        for (int y = 0; y < h; ++y) std::memcpy(dst + y * pitch, src + y * pitch, size_t(w));
        return;
    }
    if (w == 8)
        ChromaW<8>(src, dst, pitch, h, fx, fy);
    else if (w == 4)
        ChromaW<4>(src, dst, pitch, h, fx, fy);
    else
        ChromaW<2>(src, dst, pitch, h, fx, fy);
}

}  // namespace

// Fills both the luma table, indexed by fy * 4 + fx, and the chroma entry.
void H264InstallMcSse2(H264Dsp* dsp) {
    static constexpr H264LumaMcFn kLuma[16] = {
        Luma<0, 0>, Luma<1, 0>, Luma<2, 0>, Luma<3, 0>, Luma<0, 1>, Luma<1, 1>,
        Luma<2, 1>, Luma<3, 1>, Luma<0, 2>, Luma<1, 2>, Luma<2, 2>, Luma<3, 2>,
        Luma<0, 3>, Luma<1, 3>, Luma<2, 3>, Luma<3, 3>,
    };
    for (int i = 0; i < 16; ++i) dsp->lumaMc[i] = kLuma[i];
    dsp->chromaMc = Chroma;
}
