// SSE2 entries of the filter bank's routine table. SSE2 multiplies only
// unsigned 32-bit lanes: signed products are corrected by the operands' signs.
#include <emmintrin.h>

#include "codecs/aac/AacDsp.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacTables.h"

namespace {

// Signed 64-bit products of lanes 0 and 2.
inline __m128i MulEven(__m128i a, __m128i b) {
    // The unsigned product of two lanes exceeds the signed one by 2^32 times b when a is negative,
    // and by 2^32 times a when b is negative; the 2^64 term for two negatives wraps away. With a =
    // -1 and b = 3, p is 0x2FFFFFFFD, corr is 3, and p - (3 << 32) is -3.
    __m128i p = _mm_mul_epu32(a, b);
    __m128i corr = _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b),
                                 _mm_and_si128(_mm_srai_epi32(b, 31), a));
    // The shift throws away the odd dwords of corr, so lanes 1 and 3 of both operands may hold
    // anything. Callers rely on this when they pass whole interleaved vectors without masking
    // them.
    return _mm_sub_epi64(p, _mm_slli_epi64(corr, 32));
}

// High 32 bits of the signed products of all four lanes.
inline __m128i MulHi(__m128i a, __m128i b) {
    __m128i even = MulEven(a, b);
    // The logical shift brings lanes 1 and 3 down to where MulEven reads them; the sign is still
    // handled correctly, because MulEven takes it from the 32-bit lane itself.
    __m128i odd = MulEven(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    // even: results in dwords 1 and 3; odd: in dwords 1 and 3 too.
    __m128i e = _mm_shuffle_epi32(even, _MM_SHUFFLE(3, 1, 3, 1));  // e1 e3 e1 e3
    __m128i o = _mm_shuffle_epi32(odd, _MM_SHUFFLE(3, 1, 3, 1));   // o1 o3 o1 o3
    return _mm_unpacklo_epi32(e, o);                               // e1 o1 e3 o3
}

// Two complex values times two complex Q30 twiddles; high 32 bits.
inline __m128i CMul(__m128i x, __m128i w) {
    // Moves the imaginary parts to the even lanes, so that four MulEven calls cover the four
    // partial products of both complex values.
    __m128i xo = _mm_srli_epi64(x, 32), wo = _mm_srli_epi64(w, 32);
    // Real and imaginary sums stay in 64 bits until the high halves are taken. Dropping 32 bits of
    // a Q30 product leaves a quarter of the true value, rounded down, and callers must bring the
    // terms they add to it to the same scale.
    __m128i re = _mm_sub_epi64(MulEven(x, w), MulEven(xo, wo));
    __m128i im = _mm_add_epi64(MulEven(x, wo), MulEven(xo, w));
    // re's high dwords to the even lanes, im's stay in the odd ones.
    __m128i lo = _mm_srli_epi64(re, 32);
    __m128i hiMask = _mm_set_epi32(-1, 0, -1, 0);
    return _mm_or_si128(lo, _mm_and_si128(im, hiMask));
}

// Twiddle j of blocks k and k + 1 (stored [3][q][2]).
inline __m128i Tw(const int32_t* tw, int q, int k, int j) {
    // The three factor sets lie one after another, q complex values each. With q = 4, j = 2 and k
    // = 2 the load starts at tw + 20.
    return _mm_loadu_si128((const __m128i*)(tw + 2 * q * j + 2 * k));
}

// In-place radix-4 pass over h complex values in blocks of 4q. Two neighbouring butterflies run at
// once, so q has to be even, and h a multiple of 4q. The four inputs of a butterfly are loaded
// before its first store, which is what allows the outputs to overwrite them.
void Radix4Sse2(int32_t* z, int h, int q, const int32_t* tw) {
    const __m128i negOdd = _mm_set_epi32(-1, 0, -1, 0);
    for (int i = 0; i < h; i += 4 * q) {
        for (int k = 0; k < q; k += 2) {
            int32_t* p0 = z + 2 * (i + k);
            __m128i x0 = _mm_loadu_si128((const __m128i*)p0);
            __m128i t1 = CMul(_mm_loadu_si128((const __m128i*)(p0 + 2 * q)), Tw(tw, q, k, 0));
            __m128i t2 = CMul(_mm_loadu_si128((const __m128i*)(p0 + 4 * q)), Tw(tw, q, k, 1));
            __m128i t3 = CMul(_mm_loadu_si128((const __m128i*)(p0 + 6 * q)), Tw(tw, q, k, 2));
            // CMul returns a quarter of the product, so the quarter that has no factor is shifted
            // by 2 to match. The sum of the four terms is thereby scaled down by 4 in this pass.
            __m128i a = _mm_srai_epi32(x0, 2);
            // The second quarter of the block pairs with the first, and the third with the fourth,
            // so the inputs are expected in bit-reversed order: t1 enters the outputs with signs
            // +, -, +, -.
            __m128i s = _mm_add_epi32(a, t1), d = _mm_sub_epi32(a, t1);
            __m128i c = _mm_add_epi32(t2, t3), e = _mm_sub_epi32(t2, t3);
            // (-i) * e = (e.im, -e.re)
            __m128i rot = _mm_shuffle_epi32(e, _MM_SHUFFLE(2, 3, 0, 1));
            // Xor with -1 and then subtracting -1 negates the odd lanes in two's complement, while
            // the zero mask leaves the even lanes alone: 5 ^ -1 is -6, and -6 + 1 is -5. The same
            // idiom recurs below with other masks.
            rot = _mm_sub_epi32(_mm_xor_si128(rot, negOdd), negOdd);
            _mm_storeu_si128((__m128i*)p0, _mm_add_epi32(s, c));
            _mm_storeu_si128((__m128i*)(p0 + 4 * q), _mm_sub_epi32(s, c));
            _mm_storeu_si128((__m128i*)(p0 + 2 * q), _mm_add_epi32(d, rot));
            _mm_storeu_si128((__m128i*)(p0 + 6 * q), _mm_sub_epi32(d, rot));
        }
    }
}

// In-place radix-2 pass: the same q factors serve each block of 2q complex values. Two butterflies
// are done per step, so q must be even here too. Both halves are loaded before either is stored.
void Radix2Sse2(int32_t* z, int h, int q, const int32_t* tw) {
    for (int i = 0; i < h; i += 2 * q)
        for (int k = 0; k < q; k += 2) {
            int32_t* a = z + 2 * (i + k);
            __m128i x = _mm_srai_epi32(_mm_loadu_si128((const __m128i*)a), 1);
            __m128i t = CMul(_mm_loadu_si128((const __m128i*)(a + 2 * q)),
                             _mm_loadu_si128((const __m128i*)(tw + 2 * k)));
            _mm_storeu_si128((__m128i*)a, _mm_add_epi32(x, t));
            _mm_storeu_si128((__m128i*)(a + 2 * q), _mm_sub_epi32(x, t));
        }
}

// Adds the windowed first half of a block to the saved overlap and writes 16-bit samples. Eight
// samples are made per step and there is no scalar remainder, so count must be a multiple of 8, or
// the last step runs past the arrays.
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
        // Adding 4 before the shift by 3 rounds to nearest with ties upward: 20 gives 24 >> 3 = 3,
        // and -20 gives -16 >> 3 = -2. The sums before it wrap in 32 bits; saturation comes with
        // the pack to 16 bits.
        a = _mm_srai_epi32(_mm_add_epi32(a, four), 3);
        b = _mm_srai_epi32(_mm_add_epi32(b, four), 3);
        _mm_storeu_si128((__m128i*)(out + n), _mm_packs_epi32(a, b));
    }
}

// Stores the high halves of the windowed products, the same scale at which OverlapOutSse2 adds its
// own products to the overlap. Works in fours without a remainder, so count must be a multiple of
// 4.
void WindowTailSse2(const int32_t* y, const int32_t* w, int32_t* ov, int count) {
    for (int n = 0; n < count; n += 4)
        _mm_storeu_si128((__m128i*)(ov + n), MulHi(_mm_loadu_si128((const __m128i*)(y + n)),
                                                   _mm_loadu_si128((const __m128i*)(w + n))));
}

// Four 64-bit sums (outputs k, k + 2 and k + 1, k + 3 in even and odd) to
// AacQmfSynthRound's values before the 16-bit saturation: the high halves
// shifted down by 2 more.
inline __m128i SynthRound4(__m128i even, __m128i odd) {
    __m128i e = _mm_shuffle_epi32(even, _MM_SHUFFLE(3, 1, 3, 1));
    __m128i o = _mm_shuffle_epi32(odd, _MM_SHUFFLE(3, 1, 3, 1));
    // Interleaving the high dwords restores the output order k, k + 1, k + 2, k + 3. Together with
    // the 32 bits dropped by taking high halves, the shift by 2 makes a total of 34.
    return _mm_srai_epi32(_mm_unpacklo_epi32(e, o), 2);
}

// Produces 64 samples, each a sum of ten products. Eight are made per pass, as two groups of four
// whose 32-bit results are packed together with 16-bit saturation.
void QmfSynthOutSse2(const int32_t* v, const int32_t* w, int16_t* out) {
    for (int k = 0; k < 64; k += 8) {
        __m128i r[2];
        for (int half = 0; half < 2; half++) {
            // The sums start at 2^33, half of the 2^34 that SynthRound4 divides by, so the result
            // is rounded without a separate step.
            __m128i even = _mm_set1_epi64x((int64_t)1 << 33), odd = even;
            // For n = 0, 1, 2, 3 the reads from v start at k, 192 + k, 256 + k and 448 + k, while
            // w advances by 64 a tap. In total v must hold 1280 values and w 640.
            for (int n = 0; n < 10; n++) {
                // Taps alternate between the two halves of each 256-value block.
                int vo = 256 * (n >> 1) + (n & 1) * 192 + k + 4 * half, wo = 64 * n + k + 4 * half;
                __m128i x = _mm_loadu_si128((const __m128i*)(v + vo));
                __m128i y = _mm_loadu_si128((const __m128i*)(w + wo));
                even = _mm_add_epi64(even, MulEven(x, y));
                odd = _mm_add_epi64(odd, MulEven(_mm_srli_epi64(x, 32), _mm_srli_epi64(y, 32)));
            }
            r[half] = SynthRound4(even, odd);
        }
        _mm_storeu_si128((__m128i*)(out + k), _mm_packs_epi32(r[0], r[1]));
    }
}

// Lanes of mask m from a, the others from b.
inline __m128i Select(__m128i m, __m128i a, __m128i b) {
    // Picks bit by bit, so m must be all ones or all zeros over the part of a lane that the caller
    // goes on to use.
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// 64-bit lanes rounded to S fewer fractional bits and saturated to 32 bits;
// the result is in each lane's low half.
template <int S>
inline __m128i Narrow(__m128i v) {
    // Adds half a unit of the new scale, which needs v to stay that far below the 64-bit maximum.
    // S may run from 1 to 32, as S - 1 is also used as a 32-bit shift count.
    __m128i r = _mm_add_epi64(v, _mm_set1_epi64x((int64_t)1 << (S - 1)));
    __m128i lo = _mm_srli_epi64(r, S);
    // The high half's top bits agree unless the result needs more than 32 bits.
    __m128i sign = _mm_srli_epi64(_mm_srai_epi32(r, 31), 32);
    // The result fits when bits S + 31 to 63 of r are equal, and these are the top bits of the
    // high dword. For S = 30 they are bits 61 to 63. The verdict is moved down to the low dword,
    // where the result lies.
    __m128i ok =
        _mm_srli_epi64(_mm_cmpeq_epi32(_mm_srai_epi32(r, S - 1), _mm_srai_epi32(r, 31)), 32);
    // A sign of 0 gives 0x7FFFFFFF and a sign of -1 gives 0x80000000, the two 32-bit limits.
    __m128i sat = _mm_xor_si128(sign, _mm_set1_epi32(INT32_MAX));
    // The mask covers the low dword alone, so the high dword comes from sat and means nothing.
    // Interleave discards it.
    return Select(ok, lo, sat);
}

// Real parts (low halves of re's lanes) and imaginary parts (of im's) interleaved.
inline __m128i Interleave(__m128i re, __m128i im) {
    // Clears the high dwords of re and shifts those of im out, so both inputs may carry leftover
    // bits there.
    return _mm_or_si128(_mm_and_si128(re, _mm_set_epi32(0, -1, 0, -1)), _mm_slli_epi64(im, 32));
}

// Arithmetic halving of 64-bit lanes.
inline __m128i Half64(__m128i p) {
    // SSE2 has no 64-bit arithmetic shift. For one position it is enough to shift logically and
    // put the old sign bit back.
    return _mm_or_si128(_mm_srli_epi64(p, 1), _mm_and_si128(p, _mm_set1_epi64x(INT64_MIN)));
}

// Scales d by the per-band factor g to get e, then forms two outputs: left from h's planes 0 and
// 2, and the new s from planes 1 and 3. The first plane of each pair weights s and the second
// weights e. The planes lie kAacPsMixStride values apart.
void PsMixSse2(int32_t* s, int32_t* left, const int32_t* d, const int32_t* h, const int32_t* g,
               int count) {
    const int P = kAacPsMixStride;
    int k = 0;
    for (; k + 2 <= count; k += 2) {
        __m128i sv = _mm_loadu_si128((const __m128i*)(s + 2 * k));
        __m128i dv = _mm_loadu_si128((const __m128i*)(d + 2 * k));
        // Each band's factor in the low half of its lane.
        auto pair = [&](const int32_t* a) {
            // Reads just two factors and doubles them to (f0, f0, f1, f1), which puts one in the
            // low dword of each 64-bit lane, as MulEven needs.
            __m128i v = _mm_loadl_epi64((const __m128i*)(a + k));
            return _mm_unpacklo_epi32(v, v);
        };
        __m128i gv = pair(g);
        __m128i e = Interleave(Narrow<30>(MulEven(dv, gv)),
                               Narrow<30>(MulEven(_mm_srli_epi64(dv, 32), gv)));
        __m128i so = _mm_srli_epi64(sv, 32), eo = _mm_srli_epi64(e, 32);
        auto mix = [&](const int32_t* a, const int32_t* b) {
            __m128i av = pair(a), bv = pair(b);
            // A product can reach 2^62, so two of them could overflow a signed 64-bit sum. Halving
            // each first leaves room, and Narrow then drops 29 bits, not 30, to make up for it.
            __m128i re = _mm_add_epi64(Half64(MulEven(av, sv)), Half64(MulEven(bv, e)));
            __m128i im = _mm_add_epi64(Half64(MulEven(av, so)), Half64(MulEven(bv, eo)));
            return Interleave(Narrow<29>(re), Narrow<29>(im));
        };
        _mm_storeu_si128((__m128i*)(left + 2 * k), mix(h, h + 2 * P));
        // Overwrites s last, and mix works from sv, which was loaded beforehand, so both outputs
        // are built from the old values.
        _mm_storeu_si128((__m128i*)(s + 2 * k), mix(h + P, h + 3 * P));
    }
    // A single band left by an odd count goes to the reference routine. The pointers h + k and g +
    // k keep the plane spacing intact.
    if (k < count) AacPsMixRef(s + 2 * k, left + 2 * k, d + 2 * k, h + k, g + k, count - k);
}

void PsPowerSse2(const int32_t* x, uint64_t* p, int count) {
    int k = 0;
    for (; k + 2 <= count; k += 2) {
        __m128i v = _mm_loadu_si128((const __m128i*)(x + 2 * k)), o = _mm_srli_epi64(v, 32);
        __m128i sum = _mm_add_epi64(MulEven(v, v), MulEven(o, o));
        // Two squares of -2^31 add up to 2^63, which is valid as an unsigned value but has the
        // sign bit set. The logical shift reads it as unsigned and gives 2^55.
        _mm_storeu_si128((__m128i*)(p + k), _mm_srli_epi64(sum, 8));
    }
    if (k < count) AacPsPowerRef(x + 2 * k, p + k, count - k);
}

// The 4-point transform of one block of four complex values (a0 a1, a2 a3),
// each output a wrapping sum of four inputs, with signs.
inline void Fft4Sums(__m128i v01, __m128i v23, __m128i* o01, __m128i* o23) {
    // Two radix-2 steps. The first turns (a0, a1) and (a2, a3) into sums and differences; the
    // second combines the two pairs, with the last difference multiplied by -i. There are no
    // multiplications and no scaling, so the lanes may wrap on the way.
    const __m128i negHi = _mm_set_epi32(-1, -1, 0, 0);
    auto pair = [&](__m128i v) {  // (a + b, a - b)
        __m128i y = _mm_unpackhi_epi64(v, v);
        y = _mm_sub_epi32(_mm_xor_si128(y, negHi), negHi);
        return _mm_add_epi32(_mm_unpacklo_epi64(v, v), y);
    };
    __m128i b01 = pair(v01), b23 = pair(v23);
    // (b2, (-i) b3), (-i) b3 = (b3.im, -b3.re)
    const __m128i negTop = _mm_set_epi32(-1, 0, 0, 0);
    __m128i rot = _mm_shuffle_epi32(b23, _MM_SHUFFLE(2, 3, 0, 1));
    rot = _mm_sub_epi32(_mm_xor_si128(rot, negTop), negTop);
    // Takes the low complex value from b23 and the high one from rot, giving (b2, -i b3). The
    // casts to double merely move bits.
    __m128i q = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(rot), _mm_castsi128_pd(b23)));
    *o01 = _mm_add_epi32(b01, q);
    *o23 = _mm_sub_epi32(b01, q);
}

// Each output is floor(S / 4) for a signed sum S of four inputs: the sum of
// the inputs' x >> 2 plus the floor of the sum of their low two bits over 4.
// The result fits 32 bits, so the wrapping lanes give it exactly.
void Fft4Sse2(int32_t* z, int h) {
    // For four inputs 5, 3, 3, 3 added together, S is 14 and the floor is 3. The quarters give 1 +
    // 0 + 0 + 0 = 1 and the low bits 10 >> 2 = 2, again 3; shifting the inputs alone would give 1.
    // h must be a multiple of 4.
    const __m128i three = _mm_set1_epi32(3);
    for (int i = 0; i < h; i += 4) {
        __m128i v01 = _mm_loadu_si128((const __m128i*)(z + 2 * i));
        __m128i v23 = _mm_loadu_si128((const __m128i*)(z + 2 * i + 4));
        __m128i h01, h23, l01, l23;
        Fft4Sums(_mm_srai_epi32(v01, 2), _mm_srai_epi32(v23, 2), &h01, &h23);
        Fft4Sums(_mm_and_si128(v01, three), _mm_and_si128(v23, three), &l01, &l23);
        // The sum of low bits can be negative, down to -6 for an output with two minus signs, so
        // the shift has to be arithmetic: -6 >> 2 is -2.
        _mm_storeu_si128((__m128i*)(z + 2 * i), _mm_add_epi32(h01, _mm_srai_epi32(l01, 2)));
        _mm_storeu_si128((__m128i*)(z + 2 * i + 4), _mm_add_epi32(h23, _mm_srai_epi32(l23, 2)));
    }
}

// 64-bit lanes saturated to 32 bits, in each lane's low half.
inline __m128i Sat64To32(__m128i r) {
    // A value fits 32 bits when its high dword repeats the sign of the low one. For 2^31 the low
    // dword looks negative while the high one is 0, so they differ and the result becomes
    // INT32_MAX, chosen by the sign of the high dword.
    __m128i lowSign = _mm_shuffle_epi32(_mm_srai_epi32(r, 31), _MM_SHUFFLE(2, 2, 0, 0));
    __m128i fits = _mm_shuffle_epi32(_mm_cmpeq_epi32(lowSign, r), _MM_SHUFFLE(3, 3, 1, 1));
    __m128i sign = _mm_shuffle_epi32(_mm_srai_epi32(r, 31), _MM_SHUFFLE(3, 3, 1, 1));
    return Select(fits, r, _mm_xor_si128(sign, _mm_set1_epi32(INT32_MAX)));
}

// (acc + round) >> count in 64-bit lanes, saturated to 32 bits (in each
// lane's low half).
inline __m128i RoundShiftSat(__m128i acc, __m128i round, __m128i count) {
    acc = _mm_add_epi64(acc, round);
    __m128i sign = _mm_shuffle_epi32(_mm_srai_epi32(acc, 31), _MM_SHUFFLE(3, 3, 1, 1));
    // Inverting a negative value, shifting logically and inverting back equals an arithmetic
    // shift: -5 becomes 4, then 2, then -3, the floor of -2.5. The count is a run-time value and
    // applies to both lanes.
    acc = _mm_xor_si128(_mm_srl_epi64(_mm_xor_si128(acc, sign), count), sign);
    return Sat64To32(acc);
}

// Saturating left shift of 32-bit lanes.
inline __m128i ShlSat(__m128i s, __m128i count) {
    __m128i t = _mm_sll_epi32(s, count);
    // Shifting back shows whether bits were lost. 0x40000000 shifted by 1 becomes 0x80000000 and
    // returns as 0xC0000000, which differs, so the lane takes the limit for the sign of s.
    __m128i ok = _mm_cmpeq_epi32(_mm_sra_epi32(t, count), s);
    return Select(ok, t, _mm_xor_si128(_mm_srai_epi32(s, 31), _mm_set1_epi32(INT32_MAX)));
}

// Fills 128 values from two sets of 64: v[n] = (e - p) << shift and v[127 - n] = (p + e) << shift,
// where e is q with its odd entries negated. The shift saturates, but the sum and difference
// before it wrap, so the inputs need a spare bit.
void QmfSynthFoldSse2(const int32_t* p, const int32_t* q, int32_t* v, int shift) {
    const __m128i negOdd = _mm_set_epi32(-1, 0, -1, 0);
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (int n = 0; n < 64; n += 4) {
        __m128i pv = _mm_loadu_si128((const __m128i*)(p + n));
        __m128i e = _mm_loadu_si128((const __m128i*)(q + n));
        e = _mm_sub_epi32(_mm_xor_si128(e, negOdd), negOdd);
        _mm_storeu_si128((__m128i*)(v + n), ShlSat(_mm_sub_epi32(e, pv), count));
        __m128i sum = ShlSat(_mm_add_epi32(pv, e), count);
        // The mirrored half is written from the top down. At n = 0 it covers v[124] to v[127], and
        // the lanes are reversed so that sum 0 lands in v[127].
        _mm_storeu_si128((__m128i*)(v + 124 - n), _mm_shuffle_epi32(sum, _MM_SHUFFLE(0, 1, 2, 3)));
    }
}

// Each of 64 outputs sums five products taken 64 values apart, so x and w are both read over 320
// values.
void QmfAnalysisWindowSse2(const int32_t* x, const int32_t* w, int32_t* u) {
    for (int n = 0; n < 64; n += 4) {
        __m128i even = _mm_setzero_si128(), odd = even;
        for (int j = 0; j < 5; j++) {
            __m128i xv = _mm_loadu_si128((const __m128i*)(x + n + 64 * j));
            __m128i wv = _mm_loadu_si128((const __m128i*)(w + n + 64 * j));
            even = _mm_add_epi64(even, MulEven(xv, wv));
            odd = _mm_add_epi64(odd, MulEven(_mm_srli_epi64(xv, 32), _mm_srli_epi64(wv, 32)));
        }
        // A logical shift will do, because Interleave keeps the low 32 bits, and they are the same
        // for either kind of shift by 26. The result is truncated without saturation, so the sums
        // must fit 32 bits after the shift.
        _mm_storeu_si128((__m128i*)(u + n),
                         Interleave(_mm_srli_epi64(even, 26), _mm_srli_epi64(odd, 26)));
    }
}

// Computes the conjugate of z times w, rounded by shift and saturated. The shift has to be at
// least 1, because the rounding term is 1 << (shift - 1).
void QmfAnalysisPostSse2(const int32_t* z, const int32_t* w, int32_t* x, int count, int shift) {
    const __m128i round = _mm_set1_epi64x((int64_t)1 << (shift - 1));
    const __m128i bits = _mm_cvtsi32_si128(shift);
    int k = 0;
    for (; k + 2 <= count; k += 2) {
        __m128i zv = _mm_loadu_si128((const __m128i*)(z + 2 * k));
        __m128i wv = _mm_loadu_si128((const __m128i*)(w + 2 * k));
        __m128i zo = _mm_srli_epi64(zv, 32), wo = _mm_srli_epi64(wv, 32);
        __m128i re = _mm_sub_epi64(MulEven(zv, wv), MulEven(zo, wo));
        __m128i im =
            _mm_sub_epi64(_mm_setzero_si128(), _mm_add_epi64(MulEven(zv, wo), MulEven(zo, wv)));
        _mm_storeu_si128((__m128i*)(x + 2 * k), Interleave(RoundShiftSat(re, round, bits),
                                                           RoundShiftSat(im, round, bits)));
    }
    if (k < count) AacQmfAnalysisPostRef(z + 2 * k, w + 2 * k, x + 2 * k, count - k, shift);
}

// a conj(b) of two complex values, as 64-bit real and imaginary lanes.
inline void ConjProduct(__m128i a, __m128i b, __m128i* re, __m128i* im) {
    // Passing the same vector twice gives the squared magnitude in re and zero in im, which is how
    // the covariance routine gets its energies.
    __m128i ao = _mm_srli_epi64(a, 32), bo = _mm_srli_epi64(b, 32);
    *re = _mm_add_epi64(MulEven(a, b), MulEven(ao, bo));
    *im = _mm_sub_epi64(MulEven(ao, b), MulEven(a, bo));
}

// Two bands at a time: with E(m) = |s(m)|^2, C(m) = s(m + 1) conj(s(m)),
// the sums of E and C over rows 1..37 serve two outputs each.
void SbrCovarianceSse2(const int32_t* x, int64_t* c, int count) {
    int b = 0;
    for (; b + 2 <= count; b += 2) {
        const __m128i zero = _mm_setzero_si128();
        __m128i eMid = zero, e0 = zero, e38 = zero;
        __m128i cMidRe = zero, cMidIm = zero, c0Re = zero, c0Im = zero, c38Re = zero, c38Im = zero;
        __m128i lagRe = zero, lagIm = zero;
        __m128i back1 = zero, back2 = zero;
        for (int m = 0; m < 40; m++) {
            // The input is 40 rows of 64 values, real and imaginary parts interleaved. Taking 2
            // bits off the samples takes 4 bits off the products, which leaves headroom for sums
            // of 38 terms.
            __m128i cur = _mm_srai_epi32(_mm_loadu_si128((const __m128i*)(x + 64 * m + 2 * b)), 2);
            __m128i re, im;
            // Energies stop at row 38, because neither window of 38 rows, 0 to 37 or 1 to 38,
            // reaches row 39. The end rows are kept apart so that one middle sum can complete both
            // windows.
            if (m < 39) {
                ConjProduct(cur, cur, &re, &im);
                if (m == 0)
                    e0 = re;
                else if (m == 38)
                    e38 = re;
                else
                    eMid = _mm_add_epi64(eMid, re);
            }
            if (m >= 1) {
                ConjProduct(cur, back1, &re, &im);  // C(m - 1)
                if (m == 1) {
                    c0Re = re;
                    c0Im = im;
                } else if (m == 39) {
                    c38Re = re;
                    c38Im = im;
                } else {
                    cMidRe = _mm_add_epi64(cMidRe, re);
                    cMidIm = _mm_add_epi64(cMidIm, im);
                }
            }
            // The lag-2 products run over rows 2 to 39, again 38 terms, and need a single sum.
            if (m >= 2) {
                ConjProduct(cur, back2, &re, &im);
                lagRe = _mm_add_epi64(lagRe, re);
                lagIm = _mm_add_epi64(lagIm, im);
            }
            // The history has to shift in this order; storing cur first would put the current row
            // into both places.
            back2 = back1;
            back1 = cur;
        }
        // The aligned stores that follow require 16-byte alignment, which a plain int64_t array
        // need not have.
        alignas(16) int64_t out[8][2];
        _mm_store_si128((__m128i*)out[0], _mm_add_epi64(cMidRe, c38Re));
        _mm_store_si128((__m128i*)out[1], _mm_add_epi64(cMidIm, c38Im));
        _mm_store_si128((__m128i*)out[2], lagRe);
        _mm_store_si128((__m128i*)out[3], lagIm);
        _mm_store_si128((__m128i*)out[4], _mm_add_epi64(eMid, e38));
        _mm_store_si128((__m128i*)out[5], _mm_add_epi64(cMidRe, c0Re));
        _mm_store_si128((__m128i*)out[6], _mm_add_epi64(cMidIm, c0Im));
        _mm_store_si128((__m128i*)out[7], _mm_add_epi64(eMid, e0));
        // Turns the lanes into records of 8 values per band: C(1..38) as a pair, lag 2 as a pair,
        // E(1..38), then C(0..37) as a pair and E(0..37).
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 8; i++) c[8 * (b + j) + i] = out[i][j];
    }
    if (b < count) AacSbrCovarianceRef(x + 2 * b, c + 8 * b, count - b);
}

// Arithmetic shift of 64-bit lanes by count, saturated to 32 bits (in each
// lane's low half).
inline __m128i ShiftSat(__m128i acc, __m128i count) {
    // The inversion method of RoundShiftSat without a rounding term, so results go towards minus
    // infinity: -1 shifted by 28 stays -1.
    __m128i sign = _mm_shuffle_epi32(_mm_srai_epi32(acc, 31), _MM_SHUFFLE(3, 3, 1, 1));
    return Sat64To32(_mm_xor_si128(_mm_srl_epi64(_mm_xor_si128(acc, sign), count), sign));
}

// Second-order complex prediction across rows: output row l + 2 is input row l + 2 plus c0 times
// row l + 1 plus c1 times row l. The two rows before the current one must therefore be valid.
// Input rows are 64 values apart and output rows 128.
void SbrHfFilterSse2(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0, int l1) {
    const int P = kAacSbrFilterStride;
    // A factor of 1 in the Q28 scale of the coefficients. The unscaled sample thus joins the same
    // 64-bit sum and shares its single shift and saturation.
    const __m128i unit = _mm_set1_epi64x(1 << 28);
    const __m128i bits = _mm_cvtsi32_si128(28);
    int b = 0;
    for (; b + 2 <= count; b += 2) {
        auto plane = [&](int j) {
            __m128i v = _mm_loadl_epi64((const __m128i*)(coef + j * P + b));
            return _mm_unpacklo_epi32(v, v);
        };
        // Real and imaginary parts of the two coefficients sit in four planes kAacSbrFilterStride
        // values apart. They depend on the band alone, so they are loaded once, outside the row
        // loop.
        __m128i c0r = plane(0), c0i = plane(1), c1r = plane(2), c1i = plane(3);
        for (int l = l0; l < l1; l++) {
            const int32_t* p0 = x + 64 * (l + 2) + 2 * b;
            __m128i x0 = _mm_loadu_si128((const __m128i*)p0);
            __m128i x1 = _mm_loadu_si128((const __m128i*)(p0 - 64));
            __m128i x2 = _mm_loadu_si128((const __m128i*)(p0 - 128));
            __m128i x0o = _mm_srli_epi64(x0, 32), x1o = _mm_srli_epi64(x1, 32),
                    x2o = _mm_srli_epi64(x2, 32);
            __m128i re = _mm_add_epi64(MulEven(x0, unit), MulEven(c0r, x1));
            re = _mm_sub_epi64(re, MulEven(c0i, x1o));
            re = _mm_add_epi64(re, MulEven(c1r, x2));
            re = _mm_sub_epi64(re, MulEven(c1i, x2o));
            __m128i im = _mm_add_epi64(MulEven(x0o, unit), MulEven(c0r, x1o));
            im = _mm_add_epi64(im, MulEven(c0i, x1));
            im = _mm_add_epi64(im, MulEven(c1r, x2o));
            im = _mm_add_epi64(im, MulEven(c1i, x2));
            _mm_storeu_si128((__m128i*)(y + 128 * (l + 2) + 2 * b),
                             Interleave(ShiftSat(re, bits), ShiftSat(im, bits)));
        }
    }
    if (b < count) AacSbrHfFilterRef(x + 2 * b, y + 2 * b, coef + b, count - b, l0, l1);
}

void SbrEnergiesSse2(const int32_t* y, int64_t* e, int count, int l0, int l1) {
    int b = 0;
    for (; b + 2 <= count; b += 2) {
        __m128i sum = _mm_setzero_si128();
        for (int l = l0; l < l1; l++) {
            // Here l counts rows of y directly, without the offset of 2 that the filter adds when
            // it writes.
            __m128i v = _mm_loadu_si128((const __m128i*)(y + 128 * l + 2 * b));
            __m128i o = _mm_srli_epi64(v, 32);
            __m128i p = _mm_add_epi64(MulEven(v, v), MulEven(o, o));
            // The sum of two squares is at most 2^63, read as unsigned by the logical shift, and
            // so at most 2^59 afterwards. Even 15 rows of that size still fit a signed 64-bit
            // total.
            sum = _mm_add_epi64(sum, _mm_srli_epi64(p, 4));
        }
        _mm_storeu_si128((__m128i*)(e + b), sum);
    }
    if (b < count) AacSbrEnergiesRef(y + 2 * b, e + b, count - b, l0, l1);
}

// Convolves 13 complex inputs with 8 complex filters. The newest input, index 12, meets
// coefficient row 0, and rows of g are 16 values apart. Each pass of the outer loop makes two
// outputs.
void PsHybrid8Sse2(const int32_t* in, const int32_t* g, int32_t* out) {
    for (int h = 0; h < 4; h++) {
        __m128i re = _mm_setzero_si128(), im = re;
        for (int m = 0; m < 13; m++) {
            const int32_t* x = in + 2 * (12 - m);
            __m128i xr = _mm_set1_epi32(x[0]), xi = _mm_set1_epi32(x[1]);
            __m128i c = _mm_loadu_si128((const __m128i*)(g + 16 * m + 4 * h));
            __m128i co = _mm_srli_epi64(c, 32);
            re = _mm_add_epi64(re, _mm_sub_epi64(MulEven(xr, c), MulEven(xi, co)));
            im = _mm_add_epi64(im, _mm_add_epi64(MulEven(xr, co), MulEven(xi, c)));
        }
        _mm_storeu_si128((__m128i*)(out + 4 * h), Interleave(Narrow<30>(re), Narrow<30>(im)));
    }
}

// Two complex values times two complex Q30 factors, rounded and saturated.
inline __m128i CMulRound(__m128i x, __m128i c) {
    __m128i xo = _mm_srli_epi64(x, 32), co = _mm_srli_epi64(c, 32);
    // Unlike CMul, this keeps the full Q30 scale: the result has the size of x, is rounded to
    // nearest and saturates, so no matching shift is needed around it.
    __m128i re = _mm_sub_epi64(MulEven(x, c), MulEven(xo, co));
    __m128i im = _mm_add_epi64(MulEven(x, co), MulEven(xo, c));
    return Interleave(Narrow<30>(re), Narrow<30>(im));
}

// (a x + 2^29) >> 30 lane by lane, for |a| below 1 in Q30 (it fits 32 bits).
inline __m128i MulRound(__m128i a, __m128i x) {
    // The low dword is kept without a range check, hence the bound on a. With a = -2^30 and x =
    // -2^31 the result would be 2^31, one more than a lane can hold.
    const __m128i half = _mm_set1_epi64x((int64_t)1 << 29);
    __m128i even = _mm_add_epi64(MulEven(a, x), half);
    __m128i odd = _mm_add_epi64(MulEven(_mm_srli_epi64(a, 32), _mm_srli_epi64(x, 32)), half);
    return Interleave(_mm_srli_epi64(even, 30), _mm_srli_epi64(odd, 30));
}

// Saturating 32-bit sums and differences: on overflow the result takes the
// first operand's sign.
inline __m128i SatPick(__m128i a, __m128i r, __m128i overflow) {
    __m128i sat = _mm_xor_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(INT32_MAX));
    // Spreads the top bit of overflow over the lane, so callers may leave arbitrary bits below it.
    return Select(_mm_srai_epi32(overflow, 31), sat, r);
}
inline __m128i AddSat(__m128i a, __m128i b) {
    __m128i r = _mm_add_epi32(a, b);
    // A sum has overflowed when its sign differs from those of both operands. INT32_MAX + 1 wraps
    // to INT32_MIN, both xors are negative, and the result becomes INT32_MAX.
    return SatPick(a, r, _mm_and_si128(_mm_xor_si128(a, r), _mm_xor_si128(b, r)));
}
inline __m128i SubSat(__m128i a, __m128i b) {
    __m128i r = _mm_sub_epi32(a, b);
    // A difference can overflow only when the operands have different signs, and it then shows as
    // a result whose sign differs from a.
    return SatPick(a, r, _mm_and_si128(_mm_xor_si128(a, b), _mm_xor_si128(a, r)));
}

// A delay followed by three all-pass stages. The arrays d, z0, z1 and z2 are state carried between
// calls, so calls must follow the order of the signal and pass the same arrays on.
void PsAllPassSse2(const int32_t* s, int32_t* out, int32_t* d, int32_t* z0, int32_t* z1,
                   int32_t* z2, const int32_t* phi, const int32_t* q, const int32_t* a, int count) {
    int32_t* zs[3] = {z0, z1, z2};
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        int o = 2 * i;
        auto load = [&](const int32_t* p) { return _mm_loadu_si128((const __m128i*)(p + o)); };
        auto store = [&](int32_t* p, __m128i v) { _mm_storeu_si128((__m128i*)(p + o), v); };
        // Takes the delayed value out of d before s replaces it. Swapping these two steps would
        // remove the delay.
        __m128i x = CMulRound(load(d), load(phi));
        store(d, load(s));
        for (int m = 0; m < 3; m++) {
            // Stages are 60 values apart in a and q, enough for 30 complex bands. The factor a is
            // stored twice per band, for the real and the imaginary lane, so one lane-wise product
            // serves both.
            __m128i am = load(a + 60 * m);
            // The output w is formed from the old state first, as the new state x + a w depends on
            // it; w then feeds the next stage.
            __m128i w = SubSat(CMulRound(load(zs[m]), load(q + 60 * m)), MulRound(am, x));
            store(zs[m], AddSat(x, MulRound(am, w)));
            x = w;
        }
        store(out, x);
    }
    if (i < count)
        AacPsAllPassRef(s + 2 * i, out + 2 * i, d + 2 * i, z0 + 2 * i, z1 + 2 * i, z2 + 2 * i,
                        phi + 2 * i, q + 2 * i, a + 2 * i, count - i);
}

// Arithmetic right shift of the two 64-bit lanes by their own counts (below 64).
inline __m128i SraPair(__m128i v, int n0, int n1) {
    __m128i sign = _mm_shuffle_epi32(_mm_srai_epi32(v, 31), _MM_SHUFFLE(3, 3, 1, 1));
    __m128i u = _mm_xor_si128(v, sign);
    // An SSE2 shift applies one count to both 64-bit lanes, so the value is shifted once per count
    // and the matching lane is taken from each result.
    __m128i lo = _mm_srl_epi64(u, _mm_cvtsi32_si128(n0));
    __m128i hi = _mm_srl_epi64(u, _mm_cvtsi32_si128(n1));
    __m128i r = _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(hi), _mm_castsi128_pd(lo)));
    return _mm_xor_si128(r, sign);
}

// For each band y becomes y times its gain, plus noise times its amplitude, plus an optional term;
// add may be null. The gain is a mantissa with its own right shift, which must be below 64.
void SbrApplyGainsSse2(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                       const int32_t* noise, const int32_t* add, int count) {
    int m = 0;
    for (; m + 2 <= count; m += 2) {
        __m128i v = _mm_loadu_si128((const __m128i*)(y + 2 * m));
        __m128i g = _mm_loadu_si128((const __m128i*)(gain + 2 * m));  // (mantissa, shift)
        int n0 = gain[2 * m + 1], n1 = gain[2 * m + 3];
        // The vector g still holds the shifts in its odd lanes, which MulEven ignores.
        __m128i re = Sat64To32(SraPair(MulEven(v, g), n0, n1));
        __m128i im = Sat64To32(SraPair(MulEven(_mm_srli_epi64(v, 32), g), n0, n1));
        __m128i out = Interleave(re, im);
        __m128i amp = _mm_loadl_epi64((const __m128i*)(noiseAmp + m));
        amp = _mm_unpacklo_epi32(amp, amp);
        __m128i nz = _mm_loadu_si128((const __m128i*)(noise + 2 * m));
        __m128i nre = _mm_srli_epi64(MulEven(amp, nz), 30);
        __m128i nim = _mm_srli_epi64(MulEven(amp, _mm_srli_epi64(nz, 32)), 30);
        out = AddSat(out, Interleave(nre, nim));
        // Saturating sums depend on their order, so the noise has to go in before this term for
        // results to stay the same at the limits.
        if (add) out = AddSat(out, _mm_loadu_si128((const __m128i*)(add + 2 * m)));
        _mm_storeu_si128((__m128i*)(y + 2 * m), out);
    }
    if (m < count)
        AacSbrApplyGainsRef(y + 2 * m, gain + 2 * m, noiseAmp + m, noise + 2 * m,
                            add ? add + 2 * m : nullptr, count - m);
}

// Four values at a time while they stay within the power table and the
// scale keeps a right shift; the rest through the reference.
void DequantSse2(const int16_t* q, int32_t* out, int n, int sf) {
    // As 100 is a multiple of 4, sf & 3 is the remainder that belongs to (sf - 100) >> 2. For sf =
    // 98 the quotient is -1 and the remainder 2, so shift is 43. From sf = 272 on, shift is
    // negative and the reference routine takes the whole range.
    int shift = 42 - ((sf - 100) >> 2);
    int i = 0;
    if (shift >= 0) {
        const __m128i gain = _mm_set1_epi32(kFracGainQ30[sf & 3]);
        // For sf of 15 or less the count reaches 64 or more, and the SSE2 shift then gives zero,
        // where a plain C++ shift would be undefined.
        const __m128i bits = _mm_cvtsi32_si128(shift);
        for (; i + 4 <= n; i += 4) {
            int m[4], neg = 0, big = 0;
            for (int k = 0; k < 4; k++) {
                int v = q[i + k];
                // The int16_t value is widened to int first, so -32768 becomes 32768 without
                // overflow and is then caught by the limit of 1024.
                m[k] = v < 0 ? -v : v;
                neg |= (v < 0) << k;
                big |= m[k] > 1024;
            }
            if (big) {
                // One large value sends its whole group of four to the reference routine; the
                // following group is tested afresh.
                AacDequantRef(q + i, out + i, 4, sf);
                continue;
            }
            __m128i p = _mm_setr_epi32((int)kPow43Q17[m[0]], (int)kPow43Q17[m[1]],
                                       (int)kPow43Q17[m[2]], (int)kPow43Q17[m[3]]);
            // Signs are set aside in neg, so the plain unsigned multiply is enough here and needs
            // no correction.
            __m128i even = _mm_srl_epi64(_mm_mul_epu32(p, gain), bits);
            __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(p, 32), gain), bits);
            __m128i r = Interleave(Sat64To32(even), Sat64To32(odd));
            // Negative values: (r ^ -1) + 1.
            __m128i sign =
                _mm_setr_epi32(-(neg & 1), -((neg >> 1) & 1), -((neg >> 2) & 1), -((neg >> 3) & 1));
            // The sign goes on after saturation, so the negative limit is -INT32_MAX and not
            // INT32_MIN.
            _mm_storeu_si128((__m128i*)(out + i), _mm_sub_epi32(_mm_xor_si128(r, sign), sign));
        }
    }
    if (i < n) AacDequantRef(q + i, out + i, n - i, sf);
}

// x w for two complex values: 64-bit real and imaginary lanes.
inline void CProduct(__m128i x, __m128i w, __m128i* re, __m128i* im) {
    __m128i xo = _mm_srli_epi64(x, 32), wo = _mm_srli_epi64(w, 32);
    *re = _mm_sub_epi64(MulEven(x, w), MulEven(xo, wo));
    *im = _mm_add_epi64(MulEven(x, wo), MulEven(xo, w));
}

// The high halves of 64-bit lanes: a's to the even lanes, b's to the odd ones.
inline __m128i HighHalves(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_srli_epi64(a, 32), _mm_and_si128(b, _mm_set_epi32(-1, 0, -1, 0)));
}

// Complex products at a quarter scale for Q30 factors, as in CMul. There is no remainder path, so
// count must be even. A pair is loaded before its result is stored.
void CMulHiSse2(const int32_t* x, const int32_t* w, int32_t* z, int count) {
    for (int k = 0; k < count; k += 2) {
        __m128i re, im;
        CProduct(_mm_loadu_si128((const __m128i*)(x + 2 * k)),
                 _mm_loadu_si128((const __m128i*)(w + 2 * k)), &re, &im);
        _mm_storeu_si128((__m128i*)(z + 2 * k), HighHalves(re, im));
    }
}

// Two values from the front (j, j + 1) and two from the back (mirrored) per
// step: each block's outputs interleave its real parts with the other
// block's negated imaginary parts in reverse order.
void ImdctPostSse2(int32_t* z, const int32_t* w, int h, int up) {
    // Without a shift the rounding term must be 0, as 1 << (up - 1) would be undefined for up = 0.
    const __m128i round = _mm_set1_epi32(up ? 1 << (up - 1) : 0);
    const __m128i bits = _mm_cvtsi32_si128(up);
    const __m128i zero = _mm_setzero_si128();
    auto finish = [&](__m128i v) { return _mm_sra_epi32(_mm_add_epi32(v, round), bits); };
    auto reverse = [](__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)); };
    // Front and back meet in the middle in steps of two, so h must be a multiple of 4. Both pairs
    // are loaded and multiplied before either is written, since each output pair draws on both.
    for (int j = 0; j < h / 2; j += 2) {
        int b = h - 2 - j;
        __m128i reF, imF, reB, imB;
        CProduct(_mm_loadu_si128((const __m128i*)(z + 2 * j)),
                 _mm_loadu_si128((const __m128i*)(w + 2 * j)), &reF, &imF);
        CProduct(_mm_loadu_si128((const __m128i*)(z + 2 * b)),
                 _mm_loadu_si128((const __m128i*)(w + 2 * b)), &reB, &imB);
        // With h = 8 and j = 0, b is 6: z[0] receives re 0 and -im 7, and z[1] receives re 1 and
        // -im 6. The negation acts on single dwords, so it applies to the high half after
        // truncation.
        __m128i front = HighHalves(reF, _mm_sub_epi32(zero, reverse(imB)));
        __m128i back = HighHalves(reB, _mm_sub_epi32(zero, reverse(imF)));
        _mm_storeu_si128((__m128i*)(z + 2 * j), finish(front));
        _mm_storeu_si128((__m128i*)(z + 2 * b), finish(back));
    }
}

// Four outputs at a time: even ones in the even products' lanes, odd ones in
// the odd products'.
void QmfRealMatrixSse2(const int32_t* x, const int32_t* mt, int32_t* out, int n, int shift) {
    const __m128i round = _mm_set1_epi64x((int64_t)1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (int k = 0; k < n; k += 4) {
        __m128i accE = _mm_setzero_si128(), accO = _mm_setzero_si128();
        for (int j = 0; j < n; j++) {
            __m128i xb = _mm_set1_epi32(x[j]);
            __m128i m = _mm_loadu_si128((const __m128i*)(mt + n * j + k));
            accE = _mm_add_epi64(accE, MulEven(xb, m));
            accO = _mm_add_epi64(accO, MulEven(xb, _mm_srli_epi64(m, 32)));
        }
        _mm_storeu_si128((__m128i*)(out + k), Interleave(RoundShiftSat(accE, round, count),
                                                         RoundShiftSat(accO, round, count)));
    }
}

// Four bands at a time (even and odd lanes), rows of 64 values.
void SbrCovarianceRealSse2(const int32_t* x, int64_t* c, int count) {
    int b = 0;
    for (; b + 4 <= count; b += 4) {
        const __m128i zero = _mm_setzero_si128();
        // [parity][sum]: E(1..37), E(0), E(38), C(1..37), C(0), C(38), lag 2.
        __m128i acc[2][7];
        for (auto& p : acc)
            for (auto& v : p) v = zero;
        __m128i back1[2] = {zero, zero}, back2[2] = {zero, zero};
        for (int m = 0; m < 40; m++) {
            __m128i v = _mm_srai_epi32(_mm_loadu_si128((const __m128i*)(x + 64 * m + b)), 2);
            // The odd bands are moved down to the even lanes once, and the same steps then run for
            // both parities.
            __m128i cur[2] = {v, _mm_srli_epi64(v, 32)};
            for (int p = 0; p < 2; p++) {
                if (m < 39) {
                    // The same windows as in the complex version: end rows go to slots of their
                    // own, and slot 0 takes rows 1 to 37. For the lag-1 products, row m = 1 yields
                    // C(0) and m = 39 yields C(38).
                    int slot = m == 0 ? 1 : (m == 38 ? 2 : 0);
                    acc[p][slot] = _mm_add_epi64(acc[p][slot], MulEven(cur[p], cur[p]));
                }
                if (m >= 1) {
                    int slot = m == 1 ? 4 : (m == 39 ? 5 : 3);
                    acc[p][slot] = _mm_add_epi64(acc[p][slot], MulEven(cur[p], back1[p]));
                }
                if (m >= 2) acc[p][6] = _mm_add_epi64(acc[p][6], MulEven(cur[p], back2[p]));
                back2[p] = back1[p];
                back1[p] = cur[p];
            }
        }
        for (int p = 0; p < 2; p++) {
            alignas(16) int64_t o[5][2];
            _mm_store_si128((__m128i*)o[0], _mm_add_epi64(acc[p][3], acc[p][5]));
            _mm_store_si128((__m128i*)o[1], acc[p][6]);
            _mm_store_si128((__m128i*)o[2], _mm_add_epi64(acc[p][0], acc[p][2]));
            _mm_store_si128((__m128i*)o[3], _mm_add_epi64(acc[p][3], acc[p][4]));
            _mm_store_si128((__m128i*)o[4], _mm_add_epi64(acc[p][0], acc[p][1]));
            for (int i = 0; i < 2; i++) {
                // Lane i of parity p is band b + 2i + p: parity 0 holds b and b + 2, parity 1
                // holds b + 1 and b + 3. The record has the complex layout, with zeros where
                // imaginary parts would be.
                int64_t* d = c + 8 * (b + 2 * i + p);
                d[0] = o[0][i];
                d[1] = 0;
                d[2] = o[1][i];
                d[3] = 0;
                d[4] = o[2][i];
                d[5] = o[3][i];
                d[6] = 0;
                d[7] = o[4][i];
            }
        }
    }
    if (b < count) AacSbrCovarianceRealRef(x + b, c + 8 * b, count - b);
}

void SbrHfFilterRealSse2(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0,
                         int l1) {
    const int P = kAacSbrFilterStride;
    const __m128i unit = _mm_set1_epi64x(1 << 28);
    const __m128i bits = _mm_cvtsi32_si128(28);
    int b = 0;
    for (; b + 4 <= count; b += 4) {
        // Real coefficients take two planes, not four, so the second starts one stride after the
        // first.
        __m128i c0 = _mm_loadu_si128((const __m128i*)(coef + b));
        __m128i c1 = _mm_loadu_si128((const __m128i*)(coef + P + b));
        __m128i c0o = _mm_srli_epi64(c0, 32), c1o = _mm_srli_epi64(c1, 32);
        for (int l = l0; l < l1; l++) {
            const int32_t* p0 = x + 64 * (l + 2) + b;
            __m128i x0 = _mm_loadu_si128((const __m128i*)p0);
            __m128i x1 = _mm_loadu_si128((const __m128i*)(p0 - 64));
            __m128i x2 = _mm_loadu_si128((const __m128i*)(p0 - 128));
            __m128i e = _mm_add_epi64(MulEven(x0, unit), MulEven(c0, x1));
            e = _mm_add_epi64(e, MulEven(c1, x2));
            __m128i o = _mm_add_epi64(MulEven(_mm_srli_epi64(x0, 32), unit),
                                      MulEven(c0o, _mm_srli_epi64(x1, 32)));
            o = _mm_add_epi64(o, MulEven(c1o, _mm_srli_epi64(x2, 32)));
            _mm_storeu_si128((__m128i*)(y + 128 * (l + 2) + b),
                             Interleave(ShiftSat(e, bits), ShiftSat(o, bits)));
        }
    }
    if (b < count) AacSbrHfFilterRealRef(x + b, y + b, coef + b, count - b, l0, l1);
}

void SbrEnergiesRealSse2(const int32_t* y, int64_t* e, int count, int l0, int l1) {
    int b = 0;
    for (; b + 4 <= count; b += 4) {
        __m128i se = _mm_setzero_si128(), so = _mm_setzero_si128();
        for (int l = l0; l < l1; l++) {
            __m128i v = _mm_loadu_si128((const __m128i*)(y + 128 * l + b));
            __m128i o = _mm_srli_epi64(v, 32);
            se = _mm_add_epi64(se, _mm_srli_epi64(MulEven(v, v), 4));
            so = _mm_add_epi64(so, _mm_srli_epi64(MulEven(o, o), 4));
        }
        // The even sums hold bands b and b + 2, the odd ones b + 1 and b + 3; unpacking the low
        // and then the high lanes puts them in order.
        _mm_storeu_si128((__m128i*)(e + b), _mm_unpacklo_epi64(se, so));
        _mm_storeu_si128((__m128i*)(e + b + 2), _mm_unpackhi_epi64(se, so));
    }
    if (b < count) AacSbrEnergiesRealRef(y + b, e + b, count - b, l0, l1);
}

// Two bands at a time, in lanes 0 and 2.
void SbrApplyGainsRealSse2(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                           const int32_t* noise, const int32_t* add, int count) {
    int m = 0;
    for (; m + 2 <= count; m += 2) {
        // Here y and add have one value per band, while gain and noise still advance by two. From
        // each noise pair the first value is used, since MulEven reads lanes 0 and 2.
        __m128i v =
            _mm_shuffle_epi32(_mm_loadl_epi64((const __m128i*)(y + m)), _MM_SHUFFLE(1, 1, 0, 0));
        __m128i g = _mm_loadu_si128((const __m128i*)(gain + 2 * m));  // (mantissa, shift)
        __m128i out = Sat64To32(SraPair(MulEven(v, g), gain[2 * m + 1], gain[2 * m + 3]));
        __m128i amp = _mm_shuffle_epi32(_mm_loadl_epi64((const __m128i*)(noiseAmp + m)),
                                        _MM_SHUFFLE(1, 1, 0, 0));
        __m128i nz = _mm_loadu_si128((const __m128i*)(noise + 2 * m));
        out = AddSat(out, _mm_srli_epi64(MulEven(amp, nz), 30));
        if (add)
            out = AddSat(out, _mm_shuffle_epi32(_mm_loadl_epi64((const __m128i*)(add + m)),
                                                _MM_SHUFFLE(1, 1, 0, 0)));
        // Gathers lanes 0 and 2 and writes just 8 bytes, so the bands after this pair are left
        // untouched.
        _mm_storel_epi64((__m128i*)(y + m), _mm_shuffle_epi32(out, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    if (m < count)
        AacSbrApplyGainsRealRef(y + m, gain + 2 * m, noiseAmp + m, noise + 2 * m,
                                add ? add + m : nullptr, count - m);
}

void SbrAliasMixSse2(int32_t* g, const int32_t* e, const int32_t* alpha, int32_t group, int count,
                     int64_t* after) {
    const __m128i unit = _mm_set1_epi32(32768), gb = _mm_set1_epi32(group);
    __m128i sum = _mm_setzero_si128();
    int k = 0;
    auto pair = [](const int32_t* p) {
        return _mm_shuffle_epi32(_mm_loadl_epi64((const __m128i*)p), _MM_SHUFFLE(1, 1, 0, 0));
    };
    for (; k + 2 <= count; k += 2) {
        __m128i a = pair(alpha + k), gv = pair(g + k), ev = pair(e + k);
        // A weighted mean with weights out of 32768. For alpha 8192, group 400 and g 800 it is
        // (8192 * 400 + 24576 * 800) >> 15 = 700. The multiplies are unsigned, so gains and
        // energies must not be negative and alpha must not exceed 32768.
        __m128i mix =
            _mm_add_epi64(_mm_mul_epu32(a, gb), _mm_mul_epu32(_mm_sub_epi32(unit, a), gv));
        mix = _mm_srli_epi64(mix, 15);
        // Uses the mixed gain, not the old one, so the total is the energy after mixing, truncated
        // band by band.
        sum = _mm_add_epi64(sum, _mm_srli_epi64(_mm_mul_epu32(ev, mix), 30));
        _mm_storel_epi64((__m128i*)(g + k), _mm_shuffle_epi32(mix, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    alignas(16) int64_t lanes[2];
    _mm_store_si128((__m128i*)lanes, sum);
    // Adding as unsigned gives wrapping in place of undefined signed overflow.
    uint64_t total = (uint64_t)lanes[0] + (uint64_t)lanes[1];
    if (k < count) {
        int64_t rest = 0;
        AacSbrAliasMixRef(g + k, e + k, alpha + k, group, count - k, &rest);
        total += (uint64_t)rest;
    }
    *after = (int64_t)total;
}

// Four lanes in reverse order.
inline __m128i ReverseSse2(__m128i v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Splits 64 values by folding: b[i] = x[i] - x[63 - i], and the sums go on to be folded at lengths
// 32 and 16. This yields 32, 16 and 8 differences and a last set of 8 sums.
int QmfRealSynthSplitSse2(const int32_t* x, int32_t* b, int32_t* b2, int32_t* a3, int32_t* b3) {
    __m128i xs[16], orMag = _mm_setzero_si128();
    for (int i = 0; i < 16; i++) {
        xs[i] = _mm_loadu_si128((const __m128i*)(x + 4 * i));
        __m128i sign = _mm_srai_epi32(xs[i], 31);
        // The OR of the magnitudes has the same top bit as the largest of them, so no real maximum
        // is needed. INT32_MIN stays 0x80000000 and is right when read as unsigned.
        orMag = _mm_or_si128(orMag, _mm_sub_epi32(_mm_xor_si128(xs[i], sign), sign));
    }
    orMag = _mm_or_si128(orMag, _mm_shuffle_epi32(orMag, _MM_SHUFFLE(1, 0, 3, 2)));
    orMag = _mm_or_si128(orMag, _mm_shuffle_epi32(orMag, _MM_SHUFFLE(2, 3, 0, 1)));
    int up = AacGuardBits((uint32_t)_mm_cvtsi128_si32(orMag)) - 4;
    const __m128i count = _mm_cvtsi32_si128(up >= 0 ? up : -up);
    // One common shift for the whole block, to the right when up is negative. The caller gets up
    // back because the outputs are scaled by 2^up. Three sums in a row can add 3 bits, which the
    // scaling has to leave free.
    for (auto& v : xs) v = up >= 0 ? _mm_sll_epi32(v, count) : _mm_sra_epi32(v, count);
    // Each half against the other half reversed, three times.
    __m128i a[8], a2[4];
    for (int i = 0; i < 8; i++) {
        __m128i hi = ReverseSse2(xs[15 - i]);
        a[i] = _mm_add_epi32(xs[i], hi);
        _mm_storeu_si128((__m128i*)(b + 4 * i), _mm_sub_epi32(xs[i], hi));
    }
    for (int i = 0; i < 4; i++) {
        __m128i hi = ReverseSse2(a[7 - i]);
        a2[i] = _mm_add_epi32(a[i], hi);
        _mm_storeu_si128((__m128i*)(b2 + 4 * i), _mm_sub_epi32(a[i], hi));
    }
    for (int i = 0; i < 2; i++) {
        __m128i hi = ReverseSse2(a2[3 - i]);
        _mm_storeu_si128((__m128i*)(a3 + 4 * i), _mm_add_epi32(a2[i], hi));
        _mm_storeu_si128((__m128i*)(b3 + 4 * i), _mm_sub_epi32(a2[i], hi));
    }
    return up;
}

void QmfRealSynthJoinSse2(const int32_t* z, const int32_t* d16, const int32_t* d8,
                          const int32_t* c8, int sh, int32_t* v) {
    const __m128i count = _mm_cvtsi32_si128(sh >= 0 ? sh : -sh);
    const __m128i count1 = _mm_cvtsi32_si128(sh > 0 ? sh - 1 : 0);
    const __m128i one = _mm_set1_epi32(1), max = _mm_set1_epi32(INT32_MAX);
    auto load = [&](const int32_t* p) {
        __m128i x = _mm_loadu_si128((const __m128i*)p);
        // Rounds by adding the last bit shifted out, which avoids the overflow that adding half
        // beforehand could cause. For x = 7 and sh = 2 it is 1 + 1 = 2.
        if (sh > 0)
            return _mm_add_epi32(_mm_sra_epi32(x, count),
                                 _mm_and_si128(_mm_sra_epi32(x, count1), one));
        if (sh == 0) return x;
        // Lifted, or saturated where the lift does not come back.
        __m128i up = _mm_sll_epi32(x, count);
        __m128i ok = _mm_cmpeq_epi32(_mm_sra_epi32(up, count), x);
        __m128i sat = _mm_xor_si128(_mm_srai_epi32(x, 31), max);
        return _mm_or_si128(_mm_and_si128(ok, up), _mm_andnot_si128(ok, sat));
    };
    // V's values at multiples of 4, of 2, then all of them, interleaved.
    __m128i e4[4], e2[8], V[17];
    for (int i = 0; i < 2; i++) {
        __m128i c = load(c8 + 4 * i), d = load(d8 + 4 * i);
        // Places in V are settled by these interleaves: multiples of 8 come from c8, odd multiples
        // of 4 from d8, odd multiples of 2 from d16 and the odd places from z.
        e4[2 * i] = _mm_unpacklo_epi32(c, d);
        e4[2 * i + 1] = _mm_unpackhi_epi32(c, d);
    }
    for (int i = 0; i < 4; i++) {
        __m128i d = load(d16 + 4 * i);
        e2[2 * i] = _mm_unpacklo_epi32(e4[i], d);
        e2[2 * i + 1] = _mm_unpackhi_epi32(e4[i], d);
    }
    for (int i = 0; i < 8; i++) {
        __m128i o = load(z + 4 * i);
        V[2 * i] = _mm_unpacklo_epi32(e2[i], o);
        V[2 * i + 1] = _mm_unpackhi_epi32(e2[i], o);
        // The 64 values of V go unchanged to v[32] up to v[95]; the loop below fills the 32 places
        // on either side.
        _mm_storeu_si128((__m128i*)(v + 32 + 8 * i), V[2 * i]);
        _mm_storeu_si128((__m128i*)(v + 36 + 8 * i), V[2 * i + 1]);
    }
    // Stands for V[64], which the first pass of the loop below needs for v[96] and which is zero.
    V[16] = _mm_setzero_si128();
    // v[4i..4i + 3] = V[32 - 4i] .. V[29 - 4i] and v[96 + 4i..] = -V[64 - 4i] ..
    // -V[61 - 4i]: each from two neighbouring vectors, reversed.
    for (int i = 0; i < 8; i++) {
        // Joins the last three lanes of one vector with the first lane of the next. For i = 0 that
        // is V[29] to V[32], reversed into v[0] to v[3].
        __m128i lo = _mm_or_si128(_mm_srli_si128(V[7 - i], 4), _mm_slli_si128(V[8 - i], 12));
        __m128i hi = _mm_or_si128(_mm_srli_si128(V[15 - i], 4), _mm_slli_si128(V[16 - i], 12));
        _mm_storeu_si128((__m128i*)(v + 4 * i), ReverseSse2(lo));
        _mm_storeu_si128((__m128i*)(v + 96 + 4 * i),
                         _mm_sub_epi32(_mm_setzero_si128(), ReverseSse2(hi)));
    }
}

void QmfRealAnalysisJoinSse2(const int32_t* o16, const int32_t* o8, const int32_t* e8, int32_t* x) {
    __m128i e[4];
    for (int i = 0; i < 2; i++) {
        __m128i ev = _mm_loadu_si128((const __m128i*)(e8 + 4 * i)),
                ov = _mm_loadu_si128((const __m128i*)(o8 + 4 * i));
        // Sums fill the first 8 of 16 values and reversed differences the last 8, so e[i] and e[3
        // - i] come from one pair of loads. These sums wrap in 32 bits.
        e[i] = _mm_add_epi32(ev, ov);
        e[3 - i] = ReverseSse2(_mm_sub_epi32(ev, ov));
    }
    // (a + b + 1) >> 1 without a wider sum: (a >> 1) + (b >> 1) + ((a | b) &
    // 1); for a - b, b's halves as -(b >> 1) - (b & 1) and the same low bit.
    const __m128i one = _mm_set1_epi32(1);
    for (int i = 0; i < 4; i++) {
        __m128i o = _mm_loadu_si128((const __m128i*)(o16 + 4 * i));
        __m128i half = _mm_srai_epi32(e[i], 1), oHalf = _mm_srai_epi32(o, 1);
        __m128i bit = _mm_and_si128(_mm_or_si128(e[i], o), one);
        __m128i sum = _mm_add_epi32(_mm_add_epi32(half, oHalf), bit);
        // With e = 3 and o = 5 the sum is 1 + 2 + 1 = 4, the floor of 9 / 2, and the difference is
        // 1 - 2 - 1 + 1 = -1, the floor of -1 / 2.
        __m128i diff =
            _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(half, oHalf), _mm_and_si128(o, one)), bit);
        _mm_storeu_si128((__m128i*)(x + 4 * i), sum);
        // The differences fill x from the top down, x[31 - i] beside x[i], so the 32 outputs are
        // complete after four passes.
        _mm_storeu_si128((__m128i*)(x + 28 - 4 * i), ReverseSse2(diff));
    }
}

}  // namespace

// Points the table's entries at the routines above, which have internal linkage and are reached
// from outside through these pointers. The caller must pass a valid table and use the entries just
// on processors with SSE2.
void AacFillDspSse2(AacDspTable* t) {
    t->radix4 = Radix4Sse2;
    t->overlapOut = OverlapOutSse2;
    t->windowTail = WindowTailSse2;
    t->qmfSynthOut = QmfSynthOutSse2;
    t->psMix = PsMixSse2;
    t->psPower = PsPowerSse2;
    t->fft4 = Fft4Sse2;
    t->qmfSynthFold = QmfSynthFoldSse2;
    t->radix2 = Radix2Sse2;
    t->qmfAnalysisWindow = QmfAnalysisWindowSse2;
    t->qmfAnalysisPost = QmfAnalysisPostSse2;
    t->sbrCovariance = SbrCovarianceSse2;
    t->sbrHfFilter = SbrHfFilterSse2;
    t->sbrEnergies = SbrEnergiesSse2;
    t->psHybrid8 = PsHybrid8Sse2;
    t->psAllPass = PsAllPassSse2;
    t->sbrApplyGains = SbrApplyGainsSse2;
    t->dequant = DequantSse2;
    t->cmulHi = CMulHiSse2;
    t->imdctPost = ImdctPostSse2;
    t->qmfRealMatrix = QmfRealMatrixSse2;
    t->sbrCovarianceReal = SbrCovarianceRealSse2;
    t->sbrHfFilterReal = SbrHfFilterRealSse2;
    t->sbrEnergiesReal = SbrEnergiesRealSse2;
    t->sbrApplyGainsReal = SbrApplyGainsRealSse2;
    t->sbrAliasMix = SbrAliasMixSse2;
    t->qmfRealSynthSplit = QmfRealSynthSplitSse2;
    t->qmfRealSynthJoin = QmfRealSynthJoinSse2;
    t->qmfRealAnalysisJoin = QmfRealAnalysisJoinSse2;
}
