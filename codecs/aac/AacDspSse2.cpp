// SSE2 entries of the filter bank's routine table. SSE2 multiplies only
// unsigned 32-bit lanes: signed products are corrected by the operands' signs.
#include <emmintrin.h>

#include "codecs/aac/AacDsp.h"

namespace {

// Signed 64-bit products of lanes 0 and 2.
inline __m128i MulEven(__m128i a, __m128i b) {
    __m128i p = _mm_mul_epu32(a, b);
    __m128i corr = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b),
                                 _mm_and_si128(_mm_srai_epi32(b, 31), a));
    return _mm_sub_epi64(p, _mm_slli_epi64(corr, 32));
}

// High 32 bits of the signed products of all four lanes.
inline __m128i MulHi(__m128i a, __m128i b) {
    __m128i even = MulEven(a, b);
    __m128i odd = MulEven(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    // even: results in dwords 1 and 3; odd: in dwords 1 and 3 too.
    __m128i e = _mm_shuffle_epi32(even, _MM_SHUFFLE(3, 1, 3, 1));  // e1 e3 e1 e3
    __m128i o = _mm_shuffle_epi32(odd, _MM_SHUFFLE(3, 1, 3, 1));   // o1 o3 o1 o3
    return _mm_unpacklo_epi32(e, o);                               // e1 o1 e3 o3
}

// Two complex values times two complex Q30 twiddles; high 32 bits.
inline __m128i CMul(__m128i x, __m128i w) {
    __m128i xo = _mm_srli_epi64(x, 32), wo = _mm_srli_epi64(w, 32);
    __m128i re = _mm_sub_epi64(MulEven(x, w), MulEven(xo, wo));
    __m128i im = _mm_add_epi64(MulEven(x, wo), MulEven(xo, w));
    // re's high dwords to the even lanes, im's stay in the odd ones.
    __m128i lo = _mm_srli_epi64(re, 32);
    __m128i hiMask = _mm_set_epi32(-1, 0, -1, 0);
    return _mm_or_si128(lo, _mm_and_si128(im, hiMask));
}

// Two complex values of block k and k + 1: twiddles stored [k][3][2].
inline __m128i Tw(const int32_t* tw, int k, int j) {
    const int32_t* a = tw + 6 * k + 2 * j;
    return _mm_set_epi32(a[7], a[6], a[1], a[0]);
}

void Radix4Sse2(int32_t* z, int h, int q, const int32_t* tw) {
    const __m128i negOdd = _mm_set_epi32(-1, 0, -1, 0);
    for (int i = 0; i < h; i += 4 * q) {
        for (int k = 0; k < q; k += 2) {
            int32_t* p0 = z + 2 * (i + k);
            __m128i x0 = _mm_loadu_si128((const __m128i*)p0);
            __m128i t1 = CMul(_mm_loadu_si128((const __m128i*)(p0 + 2 * q)), Tw(tw, k, 0));
            __m128i t2 = CMul(_mm_loadu_si128((const __m128i*)(p0 + 4 * q)), Tw(tw, k, 1));
            __m128i t3 = CMul(_mm_loadu_si128((const __m128i*)(p0 + 6 * q)), Tw(tw, k, 2));
            __m128i a = _mm_srai_epi32(x0, 2);
            __m128i s = _mm_add_epi32(a, t1), d = _mm_sub_epi32(a, t1);
            __m128i c = _mm_add_epi32(t2, t3), e = _mm_sub_epi32(t2, t3);
            // (-i) * e = (e.im, -e.re)
            __m128i rot = _mm_shuffle_epi32(e, _MM_SHUFFLE(2, 3, 0, 1));
            rot = _mm_sub_epi32(_mm_xor_si128(rot, negOdd), negOdd);
            _mm_storeu_si128((__m128i*)p0, _mm_add_epi32(s, c));
            _mm_storeu_si128((__m128i*)(p0 + 4 * q), _mm_sub_epi32(s, c));
            _mm_storeu_si128((__m128i*)(p0 + 2 * q), _mm_add_epi32(d, rot));
            _mm_storeu_si128((__m128i*)(p0 + 6 * q), _mm_sub_epi32(d, rot));
        }
    }
}

void OverlapOutSse2(const int32_t* ov, const int32_t* x, const int32_t* w, int16_t* out,
                    int count) {
    const __m128i four = _mm_set1_epi32(4);
    for (int n = 0; n < count; n += 8) {
        __m128i a = _mm_add_epi32(_mm_loadu_si128((const __m128i*)(ov + n)),
                                  MulHi(_mm_loadu_si128((const __m128i*)(x + n)),
                                        _mm_loadu_si128((const __m128i*)(w + n))));
        __m128i b = _mm_add_epi32(_mm_loadu_si128((const __m128i*)(ov + n + 4)),
                                  MulHi(_mm_loadu_si128((const __m128i*)(x + n + 4)),
                                        _mm_loadu_si128((const __m128i*)(w + n + 4))));
        a = _mm_srai_epi32(_mm_add_epi32(a, four), 3);
        b = _mm_srai_epi32(_mm_add_epi32(b, four), 3);
        _mm_storeu_si128((__m128i*)(out + n), _mm_packs_epi32(a, b));
    }
}

void WindowTailSse2(const int32_t* y, const int32_t* w, int32_t* ov, int count) {
    for (int n = 0; n < count; n += 4)
        _mm_storeu_si128((__m128i*)(ov + n), MulHi(_mm_loadu_si128((const __m128i*)(y + n)),
                                                   _mm_loadu_si128((const __m128i*)(w + n))));
}

void QmfSynthOutSse2(const int32_t* v, const int32_t* w, int16_t* out) {
    for (int k = 0; k < 64; k += 4) {
        __m128i even = _mm_set1_epi64x((int64_t)1 << 33), odd = even;
        for (int n = 0; n < 10; n++) {
            // Taps alternate between the two halves of each 256-value block.
            int vo = 256 * (n >> 1) + (n & 1) * 192 + k, wo = 64 * n + k;
            __m128i x = _mm_loadu_si128((const __m128i*)(v + vo));
            __m128i y = _mm_loadu_si128((const __m128i*)(w + wo));
            even = _mm_add_epi64(even, MulEven(x, y));
            odd = _mm_add_epi64(odd, MulEven(_mm_srli_epi64(x, 32), _mm_srli_epi64(y, 32)));
        }
        alignas(16) uint64_t e[2], o[2];
        _mm_store_si128((__m128i*)e, even);
        _mm_store_si128((__m128i*)o, odd);
        for (int i = 0; i < 2; i++) {
            out[k + 2 * i] = AacQmfSynthRound(e[i]);
            out[k + 2 * i + 1] = AacQmfSynthRound(o[i]);
        }
    }
}

}  // namespace

void AacFillDspSse2(AacDspTable* t) {
    t->radix4 = Radix4Sse2;
    t->overlapOut = OverlapOutSse2;
    t->windowTail = WindowTailSse2;
    t->qmfSynthOut = QmfSynthOutSse2;
}
