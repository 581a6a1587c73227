// AVX2 versions of 1:1 RGB to YUV kernels: RGB565 to I420 blocks and B, G,
// R, 0 words to Y0 U Y1 V. The class-3 tables are linear
// (coefficient x value plus an offset), so the sums are formed by
// multiplying, giving exactly the table kernels' bytes.

#include <cstring>

#include "colorconv/ColorConvKernelUtil.h"

using ccutil::ForBlockRows;

#if defined(__x86_64__)
#include <immintrin.h>

#define CC_AVX2 __attribute__((target("avx2")))

namespace {

struct Coeffs {
    __m256i r, g, b, off;
};

// Y, U or V term k of the eight class-3 tables (red, green, blue table numbers).
__attribute__((target("avx2"))) inline Coeffs Make(const int32_t* t, int tr, int tg, int tb) {
    Coeffs c;
    c.r = _mm256_set1_epi32(t[tr * 256 + 1] - t[tr * 256]);
    c.g = _mm256_set1_epi32(t[tg * 256 + 1] - t[tg * 256]);
    c.b = _mm256_set1_epi32(t[tb * 256 + 1] - t[tb * 256]);
    c.off = _mm256_set1_epi32(t[tr * 256] + t[tg * 256] + t[tb * 256]);
    return c;
}

__attribute__((target("avx2"))) inline __m256i Sum(const Coeffs& c, __m256i r, __m256i g,
                                                   __m256i b) {
    __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(r, c.r), _mm256_mullo_epi32(g, c.g));
    s = _mm256_add_epi32(s, _mm256_add_epi32(_mm256_mullo_epi32(b, c.b), c.off));
    return _mm256_srli_epi32(s, 16);
}

// Eight 32-bit lanes (each 0..255) to eight bytes.
__attribute__((target("avx2"))) inline __m128i Bytes(__m256i v) {
    __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_packus_epi16(w, w);
}

// Eight RGB565 pixels (16-bit values in 32-bit lanes) widened as the table
// kernels widen them: the fields moved to the top of their bytes.
__attribute__((target("avx2"))) inline void Widen565(__m256i v, __m256i* r, __m256i* g,
                                                     __m256i* b) {
    *r = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xF8));
    *g = _mm256_and_si256(_mm256_srli_epi32(v, 3), _mm256_set1_epi32(0xFC));
    *b = _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(0x1F)), 3);
}

// Eight B, G, R, 0 words into 32-bit channels.
__attribute__((target("avx2"))) inline void Split32(const uint8_t* p, __m256i* r, __m256i* g,
                                                    __m256i* b) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i m = _mm256_set1_epi32(0xFF);
    *b = _mm256_and_si256(w, m);
    *g = _mm256_and_si256(_mm256_srli_epi32(w, 8), m);
    *r = _mm256_and_si256(_mm256_srli_epi32(w, 16), m);
}

// The band from kernel column x on, for the table kernels to finish what
// the vector loops leave: destination planes advanced by their bytes.
ColorConvBand Rest(const ColorConvBand& b, int32_t x, int32_t bytes0, int32_t bytesChroma) {
    ColorConvBand t = b;
    t.rect.left += x;
    t.dst[0] += bytes0;
    t.dst[1] += bytesChroma;
    t.dst[2] += bytesChroma;
    return t;
}

}  // namespace

__attribute__((target("avx2"))) void ColorConvRgb565ToI420Avx2(const ColorConvBand& b,
                                                               const ColorConvContext& c) {
    const int32_t* t = reinterpret_cast<const int32_t*>(c.table);
    const Coeffs cy = Make(t, 0, 1, 2), cu = Make(t, 3, 4, 5), cv = Make(t, 5, 6, 7);
    const int32_t w = b.rect.right - b.rect.left, wv = w & ~15;
    ForBlockRows(
        b, c, 2,
        [&](const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u,
            uint8_t* v) CC_AVX2 {
            __m256i R, G, B;
            for (int32_t x = 0; x < wv; x += 16) {
                for (int half = 0; half < 2; ++half) {
                    const int32_t o = x + 8 * half;
                    Widen565(_mm256_cvtepu16_epi32(
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * o))),
                             &R, &G, &B);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(y0 + o), Bytes(Sum(cy, R, G, B)));
                    Widen565(_mm256_cvtepu16_epi32(
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * o))),
                             &R, &G, &B);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(y1 + o), Bytes(Sum(cy, R, G, B)));
                }
                // Chroma of each block from its bottom-right pixel: the high
                // half of each 32-bit pair of the second row.
                Widen565(_mm256_srli_epi32(
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + 2 * x)), 16),
                         &R, &G, &B);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(u + (x >> 1)), Bytes(Sum(cu, R, G, B)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(v + (x >> 1)), Bytes(Sum(cv, R, G, B)));
            }
        });
    if (wv < w) ColorConvRgb565ToI420Block(Rest(b, wv, wv, wv / 2), c);
}

__attribute__((target("avx2"))) void ColorConvRgb32ToYuyvAvx2(const ColorConvBand& b,
                                                              const ColorConvContext& c) {
    const int32_t* t = reinterpret_cast<const int32_t*>(c.table);
    const Coeffs cy = Make(t, 0, 1, 2), cu = Make(t, 3, 4, 5), cv = Make(t, 5, 6, 7);
    const ColorConvRect& r = b.rect;
    const int32_t w = r.right - r.left;
    // Lanes on odd destination columns carry V, the others U: one sum with
    // each lane's own coefficients.
    Coeffs cuv;
    const int32_t odd = r.left & 1;
    cuv.r = odd ? _mm256_blend_epi32(cu.r, cv.r, 0x55) : _mm256_blend_epi32(cu.r, cv.r, 0xAA);
    cuv.g = odd ? _mm256_blend_epi32(cu.g, cv.g, 0x55) : _mm256_blend_epi32(cu.g, cv.g, 0xAA);
    cuv.b = odd ? _mm256_blend_epi32(cu.b, cv.b, 0x55) : _mm256_blend_epi32(cu.b, cv.b, 0xAA);
    cuv.off =
        odd ? _mm256_blend_epi32(cu.off, cv.off, 0x55) : _mm256_blend_epi32(cu.off, cv.off, 0xAA);
    const int32_t wv = w & ~7;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* s = b.src[0] + (ptrdiff_t)(y + c.srcY - c.dstY) * b.srcPitch[0] +
                           (ptrdiff_t)(r.left + c.srcX - c.dstX) * 4;
        uint8_t* d = b.dst[0] + (ptrdiff_t)(y - r.top) * b.dstPitch[0];
        int32_t x = 0;
        for (; x < wv; x += 8) {
            __m256i R, G, B;
            Split32(s + 4 * x, &R, &G, &B);
            const __m256i uv = Sum(cuv, R, G, B);
            const __m256i words = _mm256_or_si256(Sum(cy, R, G, B), _mm256_slli_epi32(uv, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x),
                             _mm_packus_epi32(_mm256_castsi256_si128(words),
                                              _mm256_extracti128_si256(words, 1)));
        }
    }
    if (wv < w) ColorConvRgb32ToYuyvBlock(Rest(b, wv, 2 * wv, 0), c);
}

#else

void ColorConvRgb565ToI420Avx2(const ColorConvBand&, const ColorConvContext&) {}
void ColorConvRgb32ToYuyvAvx2(const ColorConvBand&, const ColorConvContext&) {}

#endif
