// The 16x16 plane mode with AVX2: a whole row of 16-bit sums in one register.
#include <immintrin.h>

#include <cstdint>

#include "codecs/h264/H264Dsp.h"
#include "codecs/h264/H264IntraPlane.h"

namespace {

void L16Plane(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    const auto [a, b, c] = PlaneParameters<16>(left, top, step);
    // Lanes x: a + b * (x - 7) + c * (y - 7) + 16; every value fits in 16 bits.
    const __m256i ramp = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i row = _mm256_add_epi16(_mm256_set1_epi16(int16_t(a - 7 * (b + c) + 16)),
                                   _mm256_mullo_epi16(ramp, _mm256_set1_epi16(int16_t(b))));
    const __m256i cv = _mm256_set1_epi16(int16_t(c));
    for (int y = 0; y < 16; y += 2) {
        const __m256i next = _mm256_add_epi16(row, cv);
        // Two rows packed: the pack works within 128-bit halves, so rows y and
        // y + 1 come out as the low and high quadwords of each half.
        const __m256i p =
            _mm256_packus_epi16(_mm256_srai_epi16(row, 5), _mm256_srai_epi16(next, 5));
        const __m256i q = _mm256_permute4x64_epi64(p, 0xD8);  // row y, then row y + 1
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * pitch), _mm256_castsi256_si128(q));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (y + 1) * pitch),
                         _mm256_extracti128_si256(q, 1));
        row = _mm256_add_epi16(next, cv);
    }
}

}  // namespace

void H264InstallIntraAvx2(H264Dsp* dsp) {
    dsp->intra[3] = L16Plane;
}
