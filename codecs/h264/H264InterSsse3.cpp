// Chroma motion compensation with SSSE3: neighbouring samples are paired
// byte by byte and weighted with one multiply-add of bytes (the weights are
// at most 64, the sums at most 64 * 255, so nothing saturates).
#include <tmmintrin.h>

#include <cstring>

#include "codecs/h264/H264Dsp.h"

namespace {

inline __m128i Load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
// (s[x], s[x + 1]) for x = 0..7 of one line.
inline __m128i Pairs8(const uint8_t* s) {
    return _mm_unpacklo_epi8(Load8(s), Load8(s + 1));
}
// (s[x], s[x + 1]) for x = 0..3 of two lines.
inline __m128i Pairs4x2(const uint8_t* s, int pitch) {
    const __m128i a = _mm_unpacklo_epi32(Load4(s), Load4(s + pitch));
    const __m128i b = _mm_unpacklo_epi32(Load4(s + 1), Load4(s + pitch + 1));
    return _mm_unpacklo_epi8(a, b);
}

inline __m128i Weigh(__m128i top, __m128i bottom, __m128i wAB, __m128i wCD) {
    const __m128i s = _mm_add_epi16(_mm_maddubs_epi16(top, wAB), _mm_maddubs_epi16(bottom, wCD));
    return _mm_srli_epi16(_mm_add_epi16(s, _mm_set1_epi16(32)), 6);
}

// Whole-sample vectors (the most common) are plain copies, two rows a step
// (heights are even).
template <int W>
void Copy(const uint8_t* src, uint8_t* dst, int pitch, int h) {
    for (int y = 0; y < h; y += 2, src += 2 * pitch, dst += 2 * pitch) {
        std::memcpy(dst, src, W);
        std::memcpy(dst + pitch, src + pitch, W);
    }
}

void Chroma(const uint8_t* src, uint8_t* dst, int pitch, int w, int h, int fx, int fy) {
    if ((fx | fy) == 0) {
        if (w == 8)
            Copy<8>(src, dst, pitch, h);
        else if (w == 4)
            Copy<4>(src, dst, pitch, h);
        else
            Copy<2>(src, dst, pitch, h);
        return;
    }
    const __m128i wAB = _mm_set1_epi16(int16_t(((fx * (8 - fy)) << 8) | ((8 - fx) * (8 - fy))));
    const __m128i wCD = _mm_set1_epi16(int16_t(((fx * fy) << 8) | ((8 - fx) * fy)));
    if (w == 8) {
        __m128i top = Pairs8(src);
        for (int y = 0; y < h; ++y) {
            const __m128i bottom = Pairs8(src + (y + 1) * pitch);
            const __m128i v = Weigh(top, bottom, wAB, wCD);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * pitch), _mm_packus_epi16(v, v));
            top = bottom;
        }
        return;
    }
    // Narrow blocks: two lines per step (h is even).
    for (int y = 0; y < h; y += 2) {
        const uint8_t* s = src + y * pitch;
        const __m128i v = Weigh(Pairs4x2(s, pitch), Pairs4x2(s + pitch, pitch), wAB, wCD);
        const __m128i b = _mm_packus_epi16(v, v);
        const int32_t l0 = _mm_cvtsi128_si32(b);
        const int32_t l1 = _mm_cvtsi128_si32(_mm_srli_si128(b, 4));
        if (w == 4) {
            std::memcpy(dst + y * pitch, &l0, 4);
            std::memcpy(dst + (y + 1) * pitch, &l1, 4);
        } else {
            std::memcpy(dst + y * pitch, &l0, 2);
            std::memcpy(dst + (y + 1) * pitch, &l1, 2);
        }
    }
}

}  // namespace

void H264InstallMcSsse3(H264Dsp* dsp) {
    dsp->chromaMc = Chroma;
}
