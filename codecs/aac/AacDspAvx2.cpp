// AVX2 entries of the filter bank's routine table (this file alone is built
// for AVX2; it is only called when the processor has it).
#include <immintrin.h>

#include "codecs/aac/AacDsp.h"

namespace {

// High 32 bits of the signed products of all eight lanes.
inline __m256i MulHi(__m256i a, __m256i b) {
    __m256i even = _mm256_mul_epi32(a, b);
    __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

// Four complex values times four complex Q30 twiddles; high 32 bits.
inline __m256i CMul(__m256i x, __m256i w) {
    __m256i xo = _mm256_srli_epi64(x, 32), wo = _mm256_srli_epi64(w, 32);
    __m256i re = _mm256_sub_epi64(_mm256_mul_epi32(x, w), _mm256_mul_epi32(xo, wo));
    __m256i im = _mm256_add_epi64(_mm256_mul_epi32(x, wo), _mm256_mul_epi32(xo, w));
    return _mm256_blend_epi32(_mm256_srli_epi64(re, 32), im, 0xAA);
}

// Twiddle j of blocks k .. k + 3 (stored [k][3][2]).
inline __m256i Tw(const int32_t* tw, int k, int j) {
    const int32_t* a = tw + 6 * k + 2 * j;
    return _mm256_setr_epi32(a[0], a[1], a[6], a[7], a[12], a[13], a[18], a[19]);
}

void Radix4Avx2(int32_t* z, int h, int q, const int32_t* tw) {
    const __m256i sign = _mm256_set_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
    for (int i = 0; i < h; i += 4 * q) {
        for (int k = 0; k < q; k += 4) {
            int32_t* p0 = z + 2 * (i + k);
            __m256i x0 = _mm256_loadu_si256((const __m256i*)p0);
            __m256i t1 = CMul(_mm256_loadu_si256((const __m256i*)(p0 + 2 * q)), Tw(tw, k, 0));
            __m256i t2 = CMul(_mm256_loadu_si256((const __m256i*)(p0 + 4 * q)), Tw(tw, k, 1));
            __m256i t3 = CMul(_mm256_loadu_si256((const __m256i*)(p0 + 6 * q)), Tw(tw, k, 2));
            __m256i a = _mm256_srai_epi32(x0, 2);
            __m256i s = _mm256_add_epi32(a, t1), d = _mm256_sub_epi32(a, t1);
            __m256i c = _mm256_add_epi32(t2, t3), e = _mm256_sub_epi32(t2, t3);
            // (-i) * e = (e.im, -e.re)
            __m256i rot = _mm256_sign_epi32(_mm256_shuffle_epi32(e, _MM_SHUFFLE(2, 3, 0, 1)), sign);
            _mm256_storeu_si256((__m256i*)p0, _mm256_add_epi32(s, c));
            _mm256_storeu_si256((__m256i*)(p0 + 4 * q), _mm256_sub_epi32(s, c));
            _mm256_storeu_si256((__m256i*)(p0 + 2 * q), _mm256_add_epi32(d, rot));
            _mm256_storeu_si256((__m256i*)(p0 + 6 * q), _mm256_sub_epi32(d, rot));
        }
    }
}

void OverlapOutAvx2(const int32_t* ov, const int32_t* x, const int32_t* w, int16_t* out,
                    int count) {
    const __m256i four = _mm256_set1_epi32(4);
    for (int n = 0; n < count; n += 16) {
        __m256i a = _mm256_add_epi32(_mm256_loadu_si256((const __m256i*)(ov + n)),
                                     MulHi(_mm256_loadu_si256((const __m256i*)(x + n)),
                                           _mm256_loadu_si256((const __m256i*)(w + n))));
        __m256i b = _mm256_add_epi32(_mm256_loadu_si256((const __m256i*)(ov + n + 8)),
                                     MulHi(_mm256_loadu_si256((const __m256i*)(x + n + 8)),
                                           _mm256_loadu_si256((const __m256i*)(w + n + 8))));
        a = _mm256_srai_epi32(_mm256_add_epi32(a, four), 3);
        b = _mm256_srai_epi32(_mm256_add_epi32(b, four), 3);
        // packs works within 128-bit halves: put the halves back in order.
        __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256((__m256i*)(out + n), p);
    }
}

void WindowTailAvx2(const int32_t* y, const int32_t* w, int32_t* ov, int count) {
    for (int n = 0; n < count; n += 8)
        _mm256_storeu_si256((__m256i*)(ov + n), MulHi(_mm256_loadu_si256((const __m256i*)(y + n)),
                                                      _mm256_loadu_si256((const __m256i*)(w + n))));
}

void QmfSynthOutAvx2(const int32_t* v, const int32_t* w, int16_t* out) {
    for (int k = 0; k < 64; k += 8) {
        __m256i even = _mm256_set1_epi64x((int64_t)1 << 33), odd = even;
        for (int n = 0; n < 10; n++) {
            // Taps alternate between the two halves of each 256-value block.
            int vo = 256 * (n >> 1) + (n & 1) * 192 + k, wo = 64 * n + k;
            __m256i x = _mm256_loadu_si256((const __m256i*)(v + vo));
            __m256i y = _mm256_loadu_si256((const __m256i*)(w + wo));
            even = _mm256_add_epi64(even, _mm256_mul_epi32(x, y));
            odd = _mm256_add_epi64(
                odd, _mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32)));
        }
        alignas(32) uint64_t e[4], o[4];
        _mm256_store_si256((__m256i*)e, even);
        _mm256_store_si256((__m256i*)o, odd);
        for (int i = 0; i < 4; i++) {
            out[k + 2 * i] = AacQmfSynthRound(e[i]);
            out[k + 2 * i + 1] = AacQmfSynthRound(o[i]);
        }
    }
}

int64_t DotAvx2(const int32_t* a, const int32_t* b, int count) {
    __m256i acc = _mm256_setzero_si256();
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i x = _mm256_loadu_si256((const __m256i*)(a + k));
        __m256i y = _mm256_loadu_si256((const __m256i*)(b + k));
        acc = _mm256_add_epi64(acc, _mm256_mul_epi32(x, y));
        acc = _mm256_add_epi64(
            acc, _mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32)));
    }
    __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
    int64_t sum = _mm_cvtsi128_si64(s);
    for (; k < count; k++) sum += (int64_t)a[k] * b[k];
    return sum;
}

}  // namespace

void AacFillDspAvx2(AacDspTable* t) {
    t->radix4 = Radix4Avx2;
    t->overlapOut = OverlapOutAvx2;
    t->windowTail = WindowTailAvx2;
    t->qmfSynthOut = QmfSynthOutAvx2;
    t->dot = DotAvx2;
}
