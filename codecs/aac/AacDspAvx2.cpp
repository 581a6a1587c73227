// AVX2 entries of the filter bank's routine table (this file alone is built
// for AVX2; it is only called when the processor has it).
#include <immintrin.h>

#include <cstdint>

#include "codecs/aac/AacDsp.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacTables.h"

namespace {

// High 32 bits of the signed products of all eight lanes.
inline __m256i MulHi(__m256i a, __m256i b) {
    // _mm256_mul_epi32 multiplies only the low signed half of each 64-bit lane, so the eight
    // products take two calls: this one covers lanes 0, 2, 4 and 6.
    __m256i even = _mm256_mul_epi32(a, b);
    // The logical shift may fill the upper halves with zeros, because the multiply ignores them
    // and still reads the moved value as signed.
    __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    // The odd products already have their high halves in the odd lanes; only the even ones must
    // move down. Mask 0xAA takes the odd lanes from the second operand.
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

// Four complex values times four complex Q30 twiddles; high 32 bits.
inline __m256i CMul(__m256i x, __m256i w) {
    __m256i xo = _mm256_srli_epi64(x, 32), wo = _mm256_srli_epi64(w, 32);
    // The two products are combined in 64 bits before the high half is taken, so carries out of
    // the low halves count. With a Q30 twiddle the high half is a quarter of the true product: a
    // factor of 2^30 (one) gives x >> 2.
    __m256i re = _mm256_sub_epi64(_mm256_mul_epi32(x, w), _mm256_mul_epi32(xo, wo));
    __m256i im = _mm256_add_epi64(_mm256_mul_epi32(x, wo), _mm256_mul_epi32(xo, w));
    return _mm256_blend_epi32(_mm256_srli_epi64(re, 32), im, 0xAA);
}

// Twiddle j of blocks k .. k + 3 (stored [3][q][2]).
inline __m256i Tw(const int32_t* tw, int q, int k, int j) {
    // A plane holds q complex values, that is 2 * q words, so j selects the plane and 2 * k the
    // first twiddle in it.
    return _mm256_loadu_si256((const __m256i*)(tw + 2 * q * j + 2 * k));
}

// Merges two radix-2 stages. The second quarter of a block takes W^2k, the third W^k and the
// fourth W^3k, which is the order the planes of tw are stored in. Each register carries four
// consecutive k, hence q must be a multiple of 4.
void Radix4Avx2(int32_t* z, int h, int q, const int32_t* tw) {
    // _mm256_set_epi32 lists the highest lane first, so lane 0 gets 1 and lane 1 gets -1: real
    // parts keep their sign and imaginary parts are negated.
    const __m256i sign = _mm256_set_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
    for (int i = 0; i < h; i += 4 * q) {
        for (int k = 0; k < q; k += 4) {
            // Offsets from p0 are in 32-bit words: one quarter of the block is q complex values,
            // or 2 * q words.
            int32_t* p0 = z + 2 * (i + k);
            __m256i x0 = _mm256_loadu_si256((const __m256i*)p0);
            __m256i t1 = CMul(_mm256_loadu_si256((const __m256i*)(p0 + 2 * q)), Tw(tw, q, k, 0));
            __m256i t2 = CMul(_mm256_loadu_si256((const __m256i*)(p0 + 4 * q)), Tw(tw, q, k, 1));
            __m256i t3 = CMul(_mm256_loadu_si256((const __m256i*)(p0 + 6 * q)), Tw(tw, q, k, 2));
            // The untwiddled input is divided by 4 to match the scale that CMul gives the three
            // other terms.
            __m256i a = _mm256_srai_epi32(x0, 2);
            __m256i s = _mm256_add_epi32(a, t1), d = _mm256_sub_epi32(a, t1);
            __m256i c = _mm256_add_epi32(t2, t3), e = _mm256_sub_epi32(t2, t3);
            // (-i) * e = (e.im, -e.re)
            __m256i rot = _mm256_sign_epi32(_mm256_shuffle_epi32(e, _MM_SHUFFLE(2, 3, 0, 1)), sign);
            // All four inputs are in registers by now, so the block can be overwritten in place.
            // The sums s and d form the first stage; adding or subtracting c and rot forms the
            // second.
            _mm256_storeu_si256((__m256i*)p0, _mm256_add_epi32(s, c));
            _mm256_storeu_si256((__m256i*)(p0 + 4 * q), _mm256_sub_epi32(s, c));
            _mm256_storeu_si256((__m256i*)(p0 + 2 * q), _mm256_add_epi32(d, rot));
            _mm256_storeu_si256((__m256i*)(p0 + 6 * q), _mm256_sub_epi32(d, rot));
        }
    }
}

// Here the twiddles are Q31, so CMul returns half of the product instead of a quarter, and the
// untwiddled input is shifted by 1 to match.
void Radix2Avx2(int32_t* z, int h, int q, const int32_t* tw) {
    for (int i = 0; i < h; i += 2 * q)
        for (int k = 0; k < q; k += 4) {
            int32_t* a = z + 2 * (i + k);
            __m256i x = _mm256_srai_epi32(_mm256_loadu_si256((const __m256i*)a), 1);
            __m256i t = CMul(_mm256_loadu_si256((const __m256i*)(a + 2 * q)),
                             _mm256_loadu_si256((const __m256i*)(tw + 2 * k)));
            _mm256_storeu_si256((__m256i*)a, _mm256_add_epi32(x, t));
            _mm256_storeu_si256((__m256i*)(a + 2 * q), _mm256_sub_epi32(x, t));
        }
}

void OverlapOutAvx2(const int32_t* ov, const int32_t* x, const int32_t* w, int16_t* out,
                    int count) {
    // Half of the divisor 8, so the shift by 3 rounds to nearest with ties upward: a sum of 20
    // gives 24 >> 3 = 3, and -20 gives -16 >> 3 = -2.
    const __m256i four = _mm256_set1_epi32(4);
    for (int n = 0; n < count; n += 16) {
        // The sum is a plain wrapping 32-bit addition. It relies on the caller keeping ov plus the
        // product within 31 bits, which also leaves room for the rounding term.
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

// There is no remainder path: a count that is not a multiple of 8 would make the last load and
// store run past the arrays.
void WindowTailAvx2(const int32_t* y, const int32_t* w, int32_t* ov, int count) {
    for (int n = 0; n < count; n += 8)
        _mm256_storeu_si256((__m256i*)(ov + n), MulHi(_mm256_loadu_si256((const __m256i*)(y + n)),
                                                      _mm256_loadu_si256((const __m256i*)(w + n))));
}

void QmfSynthOutAvx2(const int32_t* v, const int32_t* w, int16_t* out) {
    // Each pass makes 16 samples from two groups of eight 32-bit lanes, because the final pack
    // narrows two registers into one.
    for (int k = 0; k < 64; k += 16) {
        __m256i r[2];
        for (int half = 0; half < 2; half++) {
            // 2^33 is half a unit of the 34 fractional bits. Seeding both accumulators with it
            // rounds the sum once, and no further rounding is needed.
            __m256i even = _mm256_set1_epi64x((int64_t)1 << 33), odd = even;
            // The ten taps are the header's five pairs unrolled. For n = 3, k = 0 and half = 0, vo
            // is 256 + 192 = 448 and wo is 192, which is the second term of the pair with index 1.
            for (int n = 0; n < 10; n++) {
                // Taps alternate between the two halves of each 256-value block.
                int vo = 256 * (n >> 1) + (n & 1) * 192 + k + 8 * half, wo = 64 * n + k + 8 * half;
                __m256i x = _mm256_loadu_si256((const __m256i*)(v + vo));
                __m256i y = _mm256_loadu_si256((const __m256i*)(w + wo));
                // These additions wrap modulo 2^64, as the reference sum does, so the order of the
                // taps cannot change the result.
                even = _mm256_add_epi64(even, _mm256_mul_epi32(x, y));
                odd = _mm256_add_epi64(
                    odd, _mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32)));
            }
            // AacQmfSynthRound before the 16-bit saturation: the high halves
            // shifted down by 2 more.
            r[half] =
                _mm256_srai_epi32(_mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA), 2);
        }
        // packs works within 128-bit halves: put the halves back in order.
        __m256i p =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(r[0], r[1]), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256((__m256i*)(out + k), p);
    }
}

// Two sets of 64-bit lanes (real and imaginary parts) rounded to S <= 32
// fewer fractional bits, saturated to 32 bits and interleaved: the results'
// bits and the high halves that decide the saturation are each gathered
// into one register first, so the tests run once for both.
template <int S>
inline __m256i NarrowPair(__m256i re, __m256i im) {
    // Half a unit of the last kept place. It is added to the full 64-bit sum, so each result is
    // rounded once, with ties going upward. S must be at least 1 for this shift.
    const __m256i half = _mm256_set1_epi64x((int64_t)1 << (S - 1));
    re = _mm256_add_epi64(re, half);
    im = _mm256_add_epi64(im, half);
    // Bits S to S + 31 are the result. The real part shifts them down to bit 0, the imaginary part
    // shifts them to bit 32, and the blend interleaves both without a further shuffle.
    __m256i v = _mm256_blend_epi32(_mm256_srli_epi64(re, S), _mm256_slli_epi64(im, 32 - S), 0xAA);
    __m256i hi = _mm256_blend_epi32(_mm256_srli_epi64(re, 32), im, 0xAA);
    // The top 33 - S bits of each high half agree unless the result needs
    // more than 32 bits.
    __m256i sign = _mm256_srai_epi32(hi, 31);
    // For S = 30 this compares bits 61 to 63 with the sign. A rounded sum of 2^61 would give 2^31:
    // its high half is 2^29, and 2^29 >> 29 = 1 differs from the sign 0, so the lane is saturated.
    __m256i ok = _mm256_cmpeq_epi32(_mm256_srai_epi32(hi, S - 1), sign);
    // The sign XOR INT32_MAX yields INT32_MAX for a non-negative sum and INT32_MIN for a negative
    // one.
    return _mm256_blendv_epi8(_mm256_xor_si256(sign, _mm256_set1_epi32(INT32_MAX)), v, ok);
}

// Real parts (low halves of re's lanes) and imaginary parts (of im's) interleaved.
inline __m256i Interleave(__m256i re, __m256i im) {
    // Only the low half of each 64-bit lane is used, so callers may leave anything in the high
    // halves. That is why several of them get by with logical instead of arithmetic shifts.
    return _mm256_blend_epi32(re, _mm256_slli_epi64(im, 32), 0xAA);
}

// Four complex values times four complex Q30 factors, rounded and saturated.
inline __m256i CMulRound(__m256i x, __m256i c) {
    __m256i xo = _mm256_srli_epi64(x, 32), co = _mm256_srli_epi64(c, 32);
    // Both products are added at full width and rounded together in NarrowPair; rounding them
    // separately could differ in the last bit.
    __m256i re = _mm256_sub_epi64(_mm256_mul_epi32(x, c), _mm256_mul_epi32(xo, co));
    __m256i im = _mm256_add_epi64(_mm256_mul_epi32(x, co), _mm256_mul_epi32(xo, c));
    return NarrowPair<30>(re, im);
}

// (a x + 2^29) >> 30 lane by lane, for |a| below 1 in Q30 (it fits 32 bits).
inline __m256i MulRound(__m256i a, __m256i x) {
    // For a = 2^29 (one half) and x = 3 the sum is 3 * 2^29 + 2^29 = 2^31, and shifting by 30
    // gives 2, so 1.5 rounds up.
    const __m256i half = _mm256_set1_epi64x((int64_t)1 << 29);
    __m256i even = _mm256_add_epi64(_mm256_mul_epi32(a, x), half);
    __m256i odd = _mm256_add_epi64(
        _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(x, 32)), half);
    // The odd products need their bit 30 at bit 32, which is a left shift by 2. No saturation is
    // done, so a factor of magnitude one or more would break this.
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 30), _mm256_slli_epi64(odd, 2), 0xAA);
}

// Saturating 32-bit sums and differences: on overflow the result takes the
// first operand's sign.
inline __m256i SatPick(__m256i a, __m256i r, __m256i overflow) {
    __m256i sat = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
    // The blend looks only at the top bit of each overflow lane. This lets AddSat and SubSat pass
    // raw XOR and AND results whose other bits mean nothing.
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(r), _mm256_castsi256_ps(sat),
                                                _mm256_castsi256_ps(overflow)));
}
inline __m256i AddSat(__m256i a, __m256i b) {
    __m256i r = _mm256_add_epi32(a, b);
    // A sum has overflowed exactly when its sign differs from both operands' signs. INT32_MAX + 1
    // wraps to INT32_MIN, both XORs have the top bit set, and the positive first operand selects
    // INT32_MAX.
    return SatPick(a, r, _mm256_and_si256(_mm256_xor_si256(a, r), _mm256_xor_si256(b, r)));
}
inline __m256i SubSat(__m256i a, __m256i b) {
    __m256i r = _mm256_sub_epi32(a, b);
    // A difference can overflow only when the operands' signs differ, and it did when the result's
    // sign then differs from a's. INT32_MIN - 1 wraps to INT32_MAX and is replaced by INT32_MIN.
    return SatPick(a, r, _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(a, r)));
}

// Lanes of the first n complex values of four (n >= 4: all).
inline __m256i FirstComplex(int n) {
    // Each index appears twice because a complex value fills two lanes. For n = 3, lanes 0 to 5
    // are set and the last two stay clear.
    const __m256i lane = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane);
}

// Lanes of the first n of four 32-bit values (n >= 4: all).
inline __m128i FirstValues(int n) {
    return _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3));
}

// Loads and stores of a block of n complex values (four or fewer): plain for
// a whole block, masked for a last short one (masked stores are slow on
// some processors, so whole blocks avoid them).
struct Block {
    __m256i mask;
    __m128i values;
    bool whole;
    // n is the number of values left and may exceed 4; then both masks are full and the plain load
    // and store paths are taken.
    explicit Block(int n) : mask(FirstComplex(n)), values(FirstValues(n)), whole(n >= 4) {}
    __m256i Load(const int32_t* p) const {
        // Masked-off lanes read as zero and their memory is not accessed, so a short last block
        // may end exactly at the end of its array.
        return whole ? _mm256_loadu_si256((const __m256i*)p) : _mm256_maskload_epi32(p, mask);
    }
    // A short block leaves the memory after its n values unchanged, which matters when the array
    // continues with bands this call does not own.
    void Store(int32_t* p, __m256i v) const {
        if (whole)
            _mm256_storeu_si256((__m256i*)p, v);
        else
            _mm256_maskstore_epi32(p, mask, v);
    }
    // Four 32-bit values widened to the 64-bit lanes.
    __m256i Widened(const int32_t* p) const {
        // Each real factor is sign-extended into its own 64-bit lane, so one register can multiply
        // both the real and the imaginary parts of four complex values.
        return _mm256_cvtepi32_epi64(whole ? _mm_loadu_si128((const __m128i*)p)
                                           : _mm_maskload_epi32(p, values));
    }
};

// Runs the chain for four bands at a time. Bands are independent of each other, while the three
// links depend on one another and stay sequential. Block masks the last short group, so no
// reference call is needed for the remainder.
void PsAllPassAvx2(const int32_t* s, int32_t* out, int32_t* d, int32_t* z0, int32_t* z1,
                   int32_t* z2, const int32_t* phi, const int32_t* q, const int32_t* a, int count) {
    int32_t* zs[3] = {z0, z1, z2};
    for (int i = 0; i < count; i += 4) {
        int o = 2 * i;
        Block k(count - i);
        auto load = [&](const int32_t* p) { return k.Load(p + o); };
        auto store = [&](int32_t* p, __m256i v) { k.Store(p + o, v); };
        // The old delay contents must be read here, before the next line replaces them with the
        // current input; swapping the two would remove the delay.
        __m256i x = CMulRound(load(d), load(phi));
        store(d, load(s));
        for (int m = 0; m < 3; m++) {
            // Rows of a and q are 30 complex values, or 60 words, apart whatever count is, and
            // load adds the offset of the current bands.
            __m256i am = load(a + 60 * m);
            __m256i rot = CMulRound(load(zs[m]), load(q + 60 * m));
            // MulRound can serve both parts with one register because a's real and imaginary
            // entries are equal and below one in magnitude.
            __m256i w = SubSat(rot, MulRound(am, x));
            // The new state is built from the link's input x and its output w, so it must be
            // stored after zs[m] was read and before x is replaced by w for the next link.
            store(zs[m], AddSat(x, MulRound(am, w)));
            x = w;
        }
        store(out, x);
    }
}

// 64-bit lanes saturated to 32 bits, in each lane's low half.
inline __m256i Sat64To32(__m256i r) {
    // Spreads the sign of each lane's low half over the whole lane. A 64-bit value fits 32 bits
    // exactly when its high half equals that sign.
    __m256i lowSign = _mm256_shuffle_epi32(_mm256_srai_epi32(r, 31), _MM_SHUFFLE(2, 2, 0, 0));
    // Only the comparison of the high halves matters, so it is copied over both halves. For r =
    // 2^31 the low half's sign is -1 but the high half is 0, so the value does not fit and becomes
    // INT32_MAX.
    __m256i fits = _mm256_shuffle_epi32(_mm256_cmpeq_epi32(lowSign, r), _MM_SHUFFLE(3, 3, 1, 1));
    __m256i sign = _mm256_shuffle_epi32(_mm256_srai_epi32(r, 31), _MM_SHUFFLE(3, 3, 1, 1));
    __m256i sat = _mm256_xor_si256(sign, _mm256_set1_epi32(INT32_MAX));
    return _mm256_blendv_epi8(sat, r, fits);
}

// Arithmetic right shift of 64-bit lanes by per-lane counts below 64.
inline __m256i SraVar64(__m256i v, __m256i n) {
    // AVX2 has no arithmetic right shift for 64-bit lanes. Inverting negative values, shifting
    // logically and inverting back gives the same floor: -5 becomes 4, 4 >> 1 is 2, and inverting
    // 2 gives -3.
    __m256i sign = _mm256_shuffle_epi32(_mm256_srai_epi32(v, 31), _MM_SHUFFLE(3, 3, 1, 1));
    return _mm256_xor_si256(_mm256_srlv_epi64(_mm256_xor_si256(v, sign), n), sign);
}

void SbrApplyGainsAvx2(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                       const int32_t* noise, const int32_t* add, int count) {
    int m = 0;
    for (; m + 4 <= count; m += 4) {
        __m256i v = _mm256_loadu_si256((const __m256i*)(y + 2 * m));
        __m256i g = _mm256_loadu_si256((const __m256i*)(gain + 2 * m));  // (mantissa, shift)
        // The shift count sits in each pair's high half. The mantissa needs no extraction, since
        // the multiplies below read only the low half.
        __m256i sh = _mm256_srli_epi64(g, 32);
        __m256i re = Sat64To32(SraVar64(_mm256_mul_epi32(v, g), sh));
        __m256i im = Sat64To32(SraVar64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), g), sh));
        __m256i out = Interleave(re, im);
        __m256i amp = _mm256_cvtepi32_epi64(_mm_loadu_si128((const __m128i*)(noiseAmp + m)));
        __m256i nz = _mm256_loadu_si256((const __m256i*)(noise + 2 * m));
        // A logical shift is enough although the product may be negative: Interleave keeps only
        // the low 32 bits, and those are the same for both kinds of shift.
        __m256i nre = _mm256_srli_epi64(_mm256_mul_epi32(amp, nz), 30);
        __m256i nim = _mm256_srli_epi64(_mm256_mul_epi32(amp, _mm256_srli_epi64(nz, 32)), 30);
        // Noise goes in before add, each step saturating on its own. The order is part of the
        // result, because a clipped first sum is not restored by a later term of opposite sign.
        out = AddSat(out, Interleave(nre, nim));
        if (add) out = AddSat(out, _mm256_loadu_si256((const __m256i*)(add + 2 * m)));
        _mm256_storeu_si256((__m256i*)(y + 2 * m), out);
    }
    // The last one to three bands go to the reference with each pointer advanced by its own
    // stride. A null add is passed on as null, since an offset would make it look present.
    if (m < count)
        AacSbrApplyGainsRef(y + 2 * m, gain + 2 * m, noiseAmp + m, noise + 2 * m,
                            add ? add + 2 * m : nullptr, count - m);
}

// Arithmetic halving of 64-bit lanes.
inline __m256i Half64(__m256i p) {
    // The logical shift clears bit 63, and OR-ing the original sign bit back makes it an
    // arithmetic halving, which is cheaper than the general sign-flip shift.
    return _mm256_or_si256(_mm256_srli_epi64(p, 1),
                           _mm256_and_si256(p, _mm256_set1_epi64x(INT64_MIN)));
}

void PsMixAvx2(int32_t* s, int32_t* left, const int32_t* d, const int32_t* h, const int32_t* g,
               int count) {
    const int P = kAacPsMixStride;
    for (int k = 0; k < count; k += 4) {
        // Values and factors beyond count are masked, so the mixing handles its short last block
        // itself.
        Block blk(count - k);
        auto factor = [&](const int32_t* a) { return blk.Widened(a + k); };
        __m256i sv = blk.Load(s + 2 * k);
        __m256i dv = blk.Load(d + 2 * k);
        __m256i gv = factor(g);
        // The decorrelated input is scaled by its per-band factor, rounded and saturated first;
        // both outputs then use this same 32-bit e.
        __m256i e = NarrowPair<30>(_mm256_mul_epi32(dv, gv),
                                   _mm256_mul_epi32(_mm256_srli_epi64(dv, 32), gv));
        __m256i so = _mm256_srli_epi64(sv, 32), eo = _mm256_srli_epi64(e, 32);
        auto mix = [&](const int32_t* a, const int32_t* b) {
            __m256i av = factor(a), bv = factor(b);
            // Each product can reach 2^62 in magnitude. Halving both first keeps their sum, with
            // the rounding term, inside the signed 64-bit range.
            __m256i re =
                _mm256_add_epi64(Half64(_mm256_mul_epi32(av, sv)), Half64(_mm256_mul_epi32(bv, e)));
            __m256i im = _mm256_add_epi64(Half64(_mm256_mul_epi32(av, so)),
                                          Half64(_mm256_mul_epi32(bv, eo)));
            // The halving used up one of the 30 fractional bits, so 29 remain to be removed.
            return NarrowPair<29>(re, im);
        };
        // Both mixes read the s values already held in sv and so. Storing s last keeps its input
        // role intact even though it is updated in place.
        blk.Store(left + 2 * k, mix(h, h + 2 * P));
        blk.Store(s + 2 * k, mix(h + P, h + 3 * P));
    }
}

void PsPowerAvx2(const int32_t* x, uint64_t* p, int count) {
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m256i v = _mm256_loadu_si256((const __m256i*)(x + 2 * k)), o = _mm256_srli_epi64(v, 32);
        // Two squares of INT32_MIN add up to 2^63, which only fits as an unsigned value. The
        // logical shift treats it that way; for re = 48 and im = 64 the result is 6400 >> 8 = 25.
        __m256i sum = _mm256_add_epi64(_mm256_mul_epi32(v, v), _mm256_mul_epi32(o, o));
        _mm256_storeu_si256((__m256i*)(p + k), _mm256_srli_epi64(sum, 8));
    }
    if (k < count) AacPsPowerRef(x + 2 * k, p + k, count - k);
}

// The 4-point transforms of one block of four complex values, each output a
// wrapping sum of four inputs, with signs.
inline __m256i Fft4Sums(__m256i v) {
    // Forms all four outputs within one register. The inputs are in bit-reversed order, so a0 and
    // a1 are the samples two apart; their sum and difference are the first stage.
    __m256i x = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(2, 2, 0, 0));  // a0 a0 a2 a2
    __m256i y = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 3, 1, 1));  // a1 a1 a3 a3
    // Mask 0xCC takes the second and fourth complex lanes from the differences, giving b0 = a0 +
    // a1, b1 = a0 - a1, b2 = a2 + a3 and b3 = a2 - a3.
    __m256i b = _mm256_blend_epi32(_mm256_add_epi32(x, y), _mm256_sub_epi32(x, y), 0xCC);
    __m256i p = _mm256_permute4x64_epi64(b, _MM_SHUFFLE(1, 0, 1, 0));  // b0 b1 b0 b1
    __m256i q = _mm256_permute4x64_epi64(b, _MM_SHUFFLE(3, 2, 3, 2));  // b2 b3 b2 b3
    // (-i) b3 = (b3.im, -b3.re) in the odd complex lanes.
    __m256i rot = _mm256_sign_epi32(_mm256_shuffle_epi32(q, _MM_SHUFFLE(2, 3, 0, 1)),
                                    _mm256_setr_epi32(1, 1, 1, -1, 1, 1, 1, -1));
    // Only the odd complex lanes get the -i rotation, because b2 enters the outputs with a twiddle
    // of one.
    q = _mm256_blend_epi32(q, rot, 0xCC);
    // The lower half adds and the upper half subtracts, which puts the outputs in order: b0 + b2,
    // b1 - i b3, b0 - b2, b1 + i b3.
    return _mm256_blend_epi32(_mm256_add_epi32(p, q), _mm256_sub_epi32(p, q), 0xF0);
}

// Each output is floor(S / 4) for a signed sum S of four inputs: the sum of
// the inputs' x >> 2 plus the floor of the sum of their low two bits over 4.
// The result fits 32 bits, so the wrapping lanes give it exactly.
// Four blocks side by side (complex lanes: block 0..3), inputs a0..a3 in
// place of outputs o0..o3, as wrapping signed sums.
inline void Fft4Columns(__m256i& a0, __m256i& a1, __m256i& a2, __m256i& a3) {
    // Uses the same butterflies as Fft4Sums, but with one input per register and four blocks in
    // parallel, so no shuffles between lanes are needed. All four sums are taken before the
    // references are overwritten.
    __m256i b0 = _mm256_add_epi32(a0, a1), b1 = _mm256_sub_epi32(a0, a1);
    __m256i b2 = _mm256_add_epi32(a2, a3), b3 = _mm256_sub_epi32(a2, a3);
    // (-i) b3 = (b3.im, -b3.re)
    __m256i rot = _mm256_sign_epi32(_mm256_shuffle_epi32(b3, _MM_SHUFFLE(2, 3, 0, 1)),
                                    _mm256_setr_epi32(1, -1, 1, -1, 1, -1, 1, -1));
    a0 = _mm256_add_epi32(b0, b2);
    a2 = _mm256_sub_epi32(b0, b2);
    a1 = _mm256_add_epi32(b1, rot);
    a3 = _mm256_sub_epi32(b1, rot);
}

// 4 x 4 transpose of complex (64-bit) lanes, in place.
inline void Transpose4(__m256i& r0, __m256i& r1, __m256i& r2, __m256i& r3) {
    // The unpacks pair up rows inside each 128-bit half and the permutes then join matching
    // halves. A transpose undoes itself, so the same function serves before and after the
    // butterflies.
    __m256i t0 = _mm256_unpacklo_epi64(r0, r1), t1 = _mm256_unpackhi_epi64(r0, r1);
    __m256i t2 = _mm256_unpacklo_epi64(r2, r3), t3 = _mm256_unpackhi_epi64(r2, r3);
    r0 = _mm256_permute2x128_si256(t0, t2, 0x20);
    r1 = _mm256_permute2x128_si256(t1, t3, 0x20);
    r2 = _mm256_permute2x128_si256(t0, t2, 0x31);
    r3 = _mm256_permute2x128_si256(t1, t3, 0x31);
}

void Fft4Avx2(int32_t* z, int h) {
    const __m256i three = _mm256_set1_epi32(3);
    int i = 0;
    // Handles four blocks of four values at once: transposed, each register holds the same input
    // of all four blocks.
    for (; i + 16 <= h; i += 16) {
        __m256i* p = (__m256i*)(z + 2 * i);
        __m256i a0 = _mm256_loadu_si256(p), a1 = _mm256_loadu_si256(p + 1),
                a2 = _mm256_loadu_si256(p + 2), a3 = _mm256_loadu_si256(p + 3);
        Transpose4(a0, a1, a2, a3);
        // The low two bits must be saved before the shifts below discard them.
        __m256i l0 = _mm256_and_si256(a0, three), l1 = _mm256_and_si256(a1, three),
                l2 = _mm256_and_si256(a2, three), l3 = _mm256_and_si256(a3, three);
        a0 = _mm256_srai_epi32(a0, 2);
        a1 = _mm256_srai_epi32(a1, 2);
        a2 = _mm256_srai_epi32(a2, 2);
        a3 = _mm256_srai_epi32(a3, 2);
        Fft4Columns(a0, a1, a2, a3);
        Fft4Columns(l0, l1, l2, l3);
        // For inputs 5, 6, 7 and 1 the first output is floor(19 / 4) = 4. The quarters give 1 + 1
        // + 1 + 0 = 3, the low bits sum to 7, and 7 >> 2 = 1 supplies the rest.
        a0 = _mm256_add_epi32(a0, _mm256_srai_epi32(l0, 2));
        a1 = _mm256_add_epi32(a1, _mm256_srai_epi32(l1, 2));
        a2 = _mm256_add_epi32(a2, _mm256_srai_epi32(l2, 2));
        a3 = _mm256_add_epi32(a3, _mm256_srai_epi32(l3, 2));
        Transpose4(a0, a1, a2, a3);
        _mm256_storeu_si256(p, a0);
        _mm256_storeu_si256(p + 1, a1);
        _mm256_storeu_si256(p + 2, a2);
        _mm256_storeu_si256(p + 3, a3);
    }
    // Up to three blocks may remain. They use the same split into quarters and low bits, so their
    // results do not depend on which loop handled them.
    for (; i < h; i += 4) {
        __m256i v = _mm256_loadu_si256((const __m256i*)(z + 2 * i));
        __m256i hi = Fft4Sums(_mm256_srai_epi32(v, 2));
        __m256i lo = Fft4Sums(_mm256_and_si256(v, three));
        _mm256_storeu_si256((__m256i*)(z + 2 * i), _mm256_add_epi32(hi, _mm256_srai_epi32(lo, 2)));
    }
}

// (acc + round) >> count in 64-bit lanes, saturated to 32 bits (in each
// lane's low half).
inline __m256i RoundShiftSat(__m256i acc, __m256i round, __m128i count) {
    // The rounding term joins before the sign is taken, since it can turn a small negative sum
    // into a non-negative one.
    acc = _mm256_add_epi64(acc, round);
    __m256i sign = _mm256_shuffle_epi32(_mm256_srai_epi32(acc, 31), _MM_SHUFFLE(3, 3, 1, 1));
    acc = _mm256_xor_si256(_mm256_srl_epi64(_mm256_xor_si256(acc, sign), count), sign);
    return Sat64To32(acc);
}

// Saturating left shift of 32-bit lanes.
inline __m256i ShlSat(__m256i s, __m128i count) {
    __m256i t = _mm256_sll_epi32(s, count);
    // Shifting back must reproduce the input, otherwise significant bits were lost. For s = 2^30
    // and count 1, t is INT32_MIN, shifting back gives -2^30, and the lane is saturated to
    // INT32_MAX.
    __m256i ok = _mm256_cmpeq_epi32(_mm256_sra_epi32(t, count), s);
    __m256i sat = _mm256_xor_si256(_mm256_srai_epi32(s, 31), _mm256_set1_epi32(INT32_MAX));
    return _mm256_blendv_epi8(sat, t, ok);
}

void QmfSynthFoldAvx2(const int32_t* p, const int32_t* q, int32_t* v, int shift) {
    const __m256i alt = _mm256_set_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
    // Lane 0 takes element 7, lane 1 element 6 and so on, which reverses the eight values.
    const __m256i reverse = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (int n = 0; n < 64; n += 8) {
        __m256i pv = _mm256_loadu_si256((const __m256i*)(p + n));
        __m256i e = _mm256_sign_epi32(_mm256_loadu_si256((const __m256i*)(q + n)), alt);
        // With |p| and |q| below 2^30 the 32-bit difference and the sum below cannot wrap, so only
        // the left shift needs saturation.
        _mm256_storeu_si256((__m256i*)(v + n), ShlSat(_mm256_sub_epi32(e, pv), count));
        __m256i sum = ShlSat(_mm256_add_epi32(pv, e), count);
        // The second half runs backwards. For n = 8 the store covers v[112..119], and after the
        // reversal v[119] holds the sum for index 8, as 127 - 8 requires.
        _mm256_storeu_si256((__m256i*)(v + 120 - n), _mm256_permutevar8x32_epi32(sum, reverse));
    }
}

void QmfAnalysisWindowAvx2(const int32_t* x, const int32_t* w, int32_t* u) {
    for (int n = 0; n < 64; n += 8) {
        __m256i even = _mm256_setzero_si256(), odd = even;
        for (int j = 0; j < 5; j++) {
            __m256i xv = _mm256_loadu_si256((const __m256i*)(x + n + 64 * j));
            __m256i wv = _mm256_loadu_si256((const __m256i*)(w + n + 64 * j));
            even = _mm256_add_epi64(even, _mm256_mul_epi32(xv, wv));
            odd = _mm256_add_epi64(
                odd, _mm256_mul_epi32(_mm256_srli_epi64(xv, 32), _mm256_srli_epi64(wv, 32)));
        }
        // Only the low 32 bits of each shifted sum are kept, without saturation, so a logical
        // shift by 26 gives the same bits as an arithmetic one.
        _mm256_storeu_si256((__m256i*)(u + n),
                            Interleave(_mm256_srli_epi64(even, 26), _mm256_srli_epi64(odd, 26)));
    }
}

void QmfAnalysisPostAvx2(const int32_t* z, const int32_t* w, int32_t* x, int count, int shift) {
    // Requires shift to be at least 1. Half a unit is added ahead of the shift, so ties round
    // upward.
    const __m256i round = _mm256_set1_epi64x((int64_t)1 << (shift - 1));
    const __m128i bits = _mm_cvtsi32_si128(shift);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m256i zv = _mm256_loadu_si256((const __m256i*)(z + 2 * k));
        __m256i wv = _mm256_loadu_si256((const __m256i*)(w + 2 * k));
        __m256i zo = _mm256_srli_epi64(zv, 32), wo = _mm256_srli_epi64(wv, 32);
        __m256i re = _mm256_sub_epi64(_mm256_mul_epi32(zv, wv), _mm256_mul_epi32(zo, wo));
        // The conjugate's minus sign is applied before rounding. An imaginary part of 1.5 units
        // becomes -1.5 and rounds to -1, whereas rounding first and negating afterwards would give
        // -2.
        __m256i im =
            _mm256_sub_epi64(_mm256_setzero_si256(),
                             _mm256_add_epi64(_mm256_mul_epi32(zv, wo), _mm256_mul_epi32(zo, wv)));
        _mm256_storeu_si256((__m256i*)(x + 2 * k), Interleave(RoundShiftSat(re, round, bits),
                                                              RoundShiftSat(im, round, bits)));
    }
    if (k < count) AacQmfAnalysisPostRef(z + 2 * k, w + 2 * k, x + 2 * k, count - k, shift);
}

// a conj(b) of four complex values, as 64-bit real and imaginary lanes.
inline void ConjProduct(__m256i a, __m256i b, __m256i* re, __m256i* im) {
    // Conjugating b swaps the signs compared with a plain product: the real part adds the two
    // products and the imaginary part subtracts them. With a equal to b the imaginary lanes are
    // zero.
    __m256i ao = _mm256_srli_epi64(a, 32), bo = _mm256_srli_epi64(b, 32);
    *re = _mm256_add_epi64(_mm256_mul_epi32(a, b), _mm256_mul_epi32(ao, bo));
    *im = _mm256_sub_epi64(_mm256_mul_epi32(ao, b), _mm256_mul_epi32(a, bo));
}

// Four bands at a time: with E(m) = |s(m)|^2, C(m) = s(m + 1) conj(s(m)),
// the sums of E and C over rows 1..37 serve two outputs each.
void SbrCovarianceAvx2(const int32_t* x, int64_t* c, int count) {
    int b = 0;
    for (; b + 4 <= count; b += 4) {
        const __m256i zero = _mm256_setzero_si256();
        // The two energy outputs cover rows 0..37 and 1..38, so the shared rows 1..37 are summed
        // once and the end rows kept apart. The lag-one products are split in the same way.
        __m256i eMid = zero, e0 = zero, e38 = zero;
        __m256i cMidRe = zero, cMidIm = zero, c0Re = zero, c0Im = zero, c38Re = zero, c38Im = zero;
        __m256i lagRe = zero, lagIm = zero;
        __m256i back1 = zero, back2 = zero;
        for (int m = 0; m < 40; m++) {
            __m256i cur =
                _mm256_srai_epi32(_mm256_loadu_si256((const __m256i*)(x + 64 * m + 2 * b)), 2);
            __m256i re, im;
            // Row 39 enters only the lag products, never an energy sum.
            if (m < 39) {
                ConjProduct(cur, cur, &re, &im);
                if (m == 0)
                    e0 = re;
                else if (m == 38)
                    e38 = re;
                else
                    eMid = _mm256_add_epi64(eMid, re);
            }
            if (m >= 1) {
                ConjProduct(cur, back1, &re, &im);  // C(m - 1)
                // The product formed at row m is C(m - 1), so C(0) appears at m = 1 and C(38) at m
                // = 39; all between them belong to both lag-one outputs.
                if (m == 1) {
                    c0Re = re;
                    c0Im = im;
                } else if (m == 39) {
                    c38Re = re;
                    c38Im = im;
                } else {
                    cMidRe = _mm256_add_epi64(cMidRe, re);
                    cMidIm = _mm256_add_epi64(cMidIm, im);
                }
            }
            // The lag-two sum starts at row 2 and takes all 38 products up to row 39, so it needs
            // no separate end terms.
            if (m >= 2) {
                ConjProduct(cur, back2, &re, &im);
                lagRe = _mm256_add_epi64(lagRe, re);
                lagIm = _mm256_add_epi64(lagIm, im);
            }
            // back2 must take the old back1 before back1 is replaced, otherwise both would hold
            // the current row.
            back2 = back1;
            back1 = cur;
        }
        // Each register holds one sum for four bands, while the caller expects eight sums per
        // band. The buffer is filled by sum and copied out by band; it is aligned because
        // _mm256_store_si256 demands it.
        alignas(32) int64_t out[8][4];
        _mm256_store_si256((__m256i*)out[0], _mm256_add_epi64(cMidRe, c38Re));
        _mm256_store_si256((__m256i*)out[1], _mm256_add_epi64(cMidIm, c38Im));
        _mm256_store_si256((__m256i*)out[2], lagRe);
        _mm256_store_si256((__m256i*)out[3], lagIm);
        _mm256_store_si256((__m256i*)out[4], _mm256_add_epi64(eMid, e38));
        _mm256_store_si256((__m256i*)out[5], _mm256_add_epi64(cMidRe, c0Re));
        _mm256_store_si256((__m256i*)out[6], _mm256_add_epi64(cMidIm, c0Im));
        _mm256_store_si256((__m256i*)out[7], _mm256_add_epi64(eMid, e0));
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 8; i++) c[8 * (b + j) + i] = out[i][j];
    }
    if (b < count) AacSbrCovarianceRef(x + 2 * b, c + 8 * b, count - b);
}

// Arithmetic shift of 64-bit lanes by count, saturated to 32 bits (in each
// lane's low half).
inline __m256i ShiftSat(__m256i acc, __m128i count) {
    // Unlike RoundShiftSat this adds no rounding term, so the shift is a floor: the generator's
    // filter truncates its sums.
    __m256i sign = _mm256_shuffle_epi32(_mm256_srai_epi32(acc, 31), _MM_SHUFFLE(3, 3, 1, 1));
    return Sat64To32(_mm256_xor_si256(_mm256_srl_epi64(_mm256_xor_si256(acc, sign), count), sign));
}

void SbrHfFilterAvx2(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0, int l1) {
    const int P = kAacSbrFilterStride;
    // Multiplying the newest row by 2^28 brings it to the scale of the Q28 coefficient products,
    // so one shift by 28 serves the whole sum.
    const __m256i unit = _mm256_set1_epi64x(1 << 28);
    const __m128i bits = _mm_cvtsi32_si128(28);
    for (int b = 0; b < count; b += 4) {
        Block blk(count - b);
        auto plane = [&](int j) { return blk.Widened(coef + j * P + b); };
        // The coefficients do not change from row to row, so they are loaded once per group of
        // four bands.
        __m256i c0r = plane(0), c0i = plane(1), c1r = plane(2), c1i = plane(3);
        for (int l = l0; l < l1; l++) {
            // Points at source row l + 2; the two rows before it lie 64 and 128 words back. Rows
            // l0 to l1 + 1 of x are therefore read.
            const int32_t* p0 = x + 64 * (l + 2) + 2 * b;
            __m256i x0 = blk.Load(p0);
            __m256i x1 = blk.Load(p0 - 64);
            __m256i x2 = blk.Load(p0 - 128);
            __m256i x0o = _mm256_srli_epi64(x0, 32), x1o = _mm256_srli_epi64(x1, 32),
                    x2o = _mm256_srli_epi64(x2, 32);
            // Complex arithmetic on split parts: the real sum subtracts the products of two
            // imaginary parts, while the imaginary sum below adds its cross products.
            __m256i re = _mm256_add_epi64(_mm256_mul_epi32(x0, unit), _mm256_mul_epi32(c0r, x1));
            re = _mm256_sub_epi64(re, _mm256_mul_epi32(c0i, x1o));
            re = _mm256_add_epi64(re, _mm256_mul_epi32(c1r, x2));
            re = _mm256_sub_epi64(re, _mm256_mul_epi32(c1i, x2o));
            __m256i im = _mm256_add_epi64(_mm256_mul_epi32(x0o, unit), _mm256_mul_epi32(c0r, x1o));
            im = _mm256_add_epi64(im, _mm256_mul_epi32(c0i, x1));
            im = _mm256_add_epi64(im, _mm256_mul_epi32(c1r, x2o));
            im = _mm256_add_epi64(im, _mm256_mul_epi32(c1i, x2));
            // Destination rows are 128 words long, twice the source's 64, so the two row offsets
            // must not be shared.
            blk.Store(y + 128 * (l + 2) + 2 * b,
                      Interleave(ShiftSat(re, bits), ShiftSat(im, bits)));
        }
    }
}

void SbrEnergiesAvx2(const int32_t* y, int64_t* e, int count, int l0, int l1) {
    int b = 0;
    for (; b + 4 <= count; b += 4) {
        __m256i sum = _mm256_setzero_si256();
        for (int l = l0; l < l1; l++) {
            __m256i v = _mm256_loadu_si256((const __m256i*)(y + 128 * l + 2 * b));
            __m256i o = _mm256_srli_epi64(v, 32);
            __m256i p = _mm256_add_epi64(_mm256_mul_epi32(v, v), _mm256_mul_epi32(o, o));
            // Each row is shifted before it is added. Two rows of 15 contribute 0 + 0, whereas
            // shifting the total of 30 would give 1, so moving the shift out of the loop would
            // change results.
            sum = _mm256_add_epi64(sum, _mm256_srli_epi64(p, 4));
        }
        _mm256_storeu_si256((__m256i*)(e + b), sum);
    }
    if (b < count) AacSbrEnergiesRef(y + 2 * b, e + b, count - b, l0, l1);
}

void PsHybrid8Avx2(const int32_t* in, const int32_t* g, int32_t* out) {
    __m256i re[2], im[2];
    re[0] = re[1] = im[0] = im[1] = _mm256_setzero_si256();
    for (int m = 0; m < 13; m++) {
        // The input runs oldest first and the filter pairs its first row with the newest value, so
        // the index counts down from 12.
        const int32_t* x = in + 2 * (12 - m);
        // The casts leave zeros in the upper halves, which is harmless: the multiply reads only
        // the low half and treats it as signed.
        __m256i xr = _mm256_set1_epi64x((uint32_t)x[0]), xi = _mm256_set1_epi64x((uint32_t)x[1]);
        for (int h = 0; h < 2; h++) {
            // A row of g holds eight complex factors, or 16 words; h selects the lower or upper
            // four bands.
            __m256i c = _mm256_loadu_si256((const __m256i*)(g + 16 * m + 8 * h));
            __m256i co = _mm256_srli_epi64(c, 32);
            re[h] = _mm256_add_epi64(
                re[h], _mm256_sub_epi64(_mm256_mul_epi32(xr, c), _mm256_mul_epi32(xi, co)));
            im[h] = _mm256_add_epi64(
                im[h], _mm256_add_epi64(_mm256_mul_epi32(xr, co), _mm256_mul_epi32(xi, c)));
        }
    }
    for (int h = 0; h < 2; h++)
        _mm256_storeu_si256((__m256i*)(out + 8 * h), NarrowPair<30>(re[h], im[h]));
}

// Eight values at a time while they stay within the power table and the
// scale keeps a right shift; the rest through the reference.
void DequantAvx2(const int16_t* q, int32_t* out, int n, int sf) {
    // The arithmetic shift splits sf into whole steps of four and a remainder. sf = 100 to 103
    // gives shift 42, and sf = 104 gives 41, so each step of four doubles the output. sf = 0 gives
    // 67, and for counts above 63 the vector shift returns zero.
    int shift = 42 - ((sf - 100) >> 2);
    int i = 0;
    if (shift >= 0) {
        // The remainder sf & 3 selects one of four gains; for sf = 102 that is entry 2, with shift
        // still 42.
        const __m256i gain = _mm256_set1_epi64x(kFracGainQ30[sf & 3]);
        const __m128i bits = _mm_cvtsi32_si128(shift);
        const __m256i limit = _mm256_set1_epi32(1024);
        // Eight values at a time, then four (bands of four are common): the
        // upper lanes then hold zeros and are not stored.
        for (int step = 8; step >= 4; step -= 4)
            for (; i + step <= n; i += step) {
                // The four-value step loads only eight bytes, so it does not read beyond the
                // group.
                __m128i in = step == 8 ? _mm_loadu_si128((const __m128i*)(q + i))
                                       : _mm_loadl_epi64((const __m128i*)(q + i));
                __m256i v = _mm256_cvtepi16_epi32(in);
                // Widening to 32 bits first lets -32768 become 32768 instead of wrapping, and the
                // limit test then catches it.
                __m256i mag = _mm256_abs_epi32(v);
                // testz is true when no lane exceeds the limit. One large value sends the whole
                // group to the reference, since the gather below must not index past entry 1024.
                if (!_mm256_testz_si256(_mm256_cmpgt_epi32(mag, limit),
                                        _mm256_cmpgt_epi32(mag, limit))) {
                    AacDequantRef(q + i, out + i, step, sf);
                    continue;
                }
                __m256i p = _mm256_i32gather_epi32((const int*)kPow43Q17, mag, 4);
                __m256i even = _mm256_srl_epi64(_mm256_mul_epi32(p, gain), bits);
                __m256i odd =
                    _mm256_srl_epi64(_mm256_mul_epi32(_mm256_srli_epi64(p, 32), gain), bits);
                // Saturation acts on the magnitude and the sign comes last, so a clipped negative
                // value is -INT32_MAX. _mm256_sign_epi32 also writes zero wherever the input is
                // zero.
                __m256i r = _mm256_sign_epi32(Interleave(Sat64To32(even), Sat64To32(odd)), v);
                if (step == 8)
                    _mm256_storeu_si256((__m256i*)(out + i), r);
                else
                    _mm_storeu_si128((__m128i*)(out + i), _mm256_castsi256_si128(r));
            }
    }
    // Takes the last one to three values, or all n when shift is negative, since i is then still
    // 0.
    if (i < n) AacDequantRef(q + i, out + i, n - i, sf);
}

// x w for four complex values: 64-bit real and imaginary lanes.
inline void CProduct(__m256i x, __m256i w, __m256i* re, __m256i* im) {
    __m256i xo = _mm256_srli_epi64(x, 32), wo = _mm256_srli_epi64(w, 32);
    *re = _mm256_sub_epi64(_mm256_mul_epi32(x, w), _mm256_mul_epi32(xo, wo));
    *im = _mm256_add_epi64(_mm256_mul_epi32(x, wo), _mm256_mul_epi32(xo, w));
}

void CMulHiAvx2(const int32_t* x, const int32_t* w, int32_t* z, int count) {
    // Both operands of a group are read before it is stored, and count must be a multiple of 4
    // because no remainder is handled.
    for (int k = 0; k < count; k += 4) {
        __m256i re, im;
        CProduct(_mm256_loadu_si256((const __m256i*)(x + 2 * k)),
                 _mm256_loadu_si256((const __m256i*)(w + 2 * k)), &re, &im);
        _mm256_storeu_si256((__m256i*)(z + 2 * k),
                            _mm256_blend_epi32(_mm256_srli_epi64(re, 32), im, 0xAA));
    }
}

// Four values from the front (j..j + 3) and four from the back (mirrored)
// per step: each block's outputs interleave its real parts with the other
// block's negated imaginary parts in reverse order.
void ImdctPostAvx2(int32_t* z, const int32_t* w, int h, int up) {
    // The test for up = 0 avoids a shift by -1 and leaves the values unrounded, as nothing is
    // shifted out then.
    const __m256i round = _mm256_set1_epi32(up ? 1 << (up - 1) : 0);
    const __m128i bits = _mm_cvtsi32_si128(up);
    const __m256i zero = _mm256_setzero_si256();
    auto finish = [&](__m256i v) { return _mm256_sra_epi32(_mm256_add_epi32(v, round), bits); };
    // Reverses whole 64-bit lanes, so each imaginary sum keeps its high half in the odd 32-bit
    // position that the blend picks from.
    auto reverse = [](__m256i v) { return _mm256_permute4x64_epi64(v, _MM_SHUFFLE(0, 1, 2, 3)); };
    for (int j = 0; j < h / 2; j += 4) {
        // The two blocks move towards each other: for h = 16 they start at 0 and 12, then 4 and 8.
        // h must be a multiple of 8 so that they meet without overlapping.
        int b = h - 4 - j;
        __m256i reF, imF, reB, imB;
        CProduct(_mm256_loadu_si256((const __m256i*)(z + 2 * j)),
                 _mm256_loadu_si256((const __m256i*)(w + 2 * j)), &reF, &imF);
        CProduct(_mm256_loadu_si256((const __m256i*)(z + 2 * b)),
                 _mm256_loadu_si256((const __m256i*)(w + 2 * b)), &reB, &imB);
        // High halves of the sums: real parts to the even lanes, the
        // negated imaginary parts of the mirrored values to the odd ones.
        __m256i front = _mm256_blend_epi32(_mm256_srli_epi64(reF, 32),
                                           _mm256_sub_epi32(zero, reverse(imB)), 0xAA);
        // Each block needs the other's imaginary parts, so both products are complete before
        // either store. For h = 16 and j = 0, z's word 1 comes from value 15 and its word 31 from
        // value 0.
        __m256i back = _mm256_blend_epi32(_mm256_srli_epi64(reB, 32),
                                          _mm256_sub_epi32(zero, reverse(imF)), 0xAA);
        _mm256_storeu_si256((__m256i*)(z + 2 * j), finish(front));
        _mm256_storeu_si256((__m256i*)(z + 2 * b), finish(back));
    }
}

// Arithmetic right shift of 64-bit lanes by one count, rounded first, then
// saturated to 32 bits (in each lane's low half).
inline __m256i RoundSra64Sat(__m256i acc, __m256i round, __m128i count) {
    // The shift that follows floors, so adding half a unit first makes it round to nearest.
    acc = _mm256_add_epi64(acc, round);
    __m256i sign = _mm256_shuffle_epi32(_mm256_srai_epi32(acc, 31), _MM_SHUFFLE(3, 3, 1, 1));
    return Sat64To32(_mm256_xor_si256(_mm256_srl_epi64(_mm256_xor_si256(acc, sign), count), sign));
}

// Eight outputs at a time: even ones in the even products' lanes, odd ones
// in the odd products'.
void QmfRealMatrixAvx2(const int32_t* x, const int32_t* mt, int32_t* out, int n, int shift) {
    const __m256i round = _mm256_set1_epi64x((int64_t)1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(shift);
    if (n == 16) {
        // Both blocks of eight outputs share each input's broadcast.
        __m256i e0 = _mm256_setzero_si256(), o0 = e0, e1 = e0, o1 = e0;
        for (int j = 0; j < 16; j++) {
            // The input fills every 32-bit lane, so the same register multiplies the even factors
            // directly and the odd ones once they are shifted down.
            __m256i xb = _mm256_set1_epi32(x[j]);
            __m256i m0 = _mm256_loadu_si256((const __m256i*)(mt + 16 * j));
            __m256i m1 = _mm256_loadu_si256((const __m256i*)(mt + 16 * j + 8));
            e0 = _mm256_add_epi64(e0, _mm256_mul_epi32(xb, m0));
            o0 = _mm256_add_epi64(o0, _mm256_mul_epi32(xb, _mm256_srli_epi64(m0, 32)));
            e1 = _mm256_add_epi64(e1, _mm256_mul_epi32(xb, m1));
            o1 = _mm256_add_epi64(o1, _mm256_mul_epi32(xb, _mm256_srli_epi64(m1, 32)));
        }
        // Even and odd outputs were accumulated in separate registers of 64-bit lanes;
        // interleaving their narrowed low halves restores the output order.
        _mm256_storeu_si256((__m256i*)out, Interleave(RoundSra64Sat(e0, round, count),
                                                      RoundSra64Sat(o0, round, count)));
        _mm256_storeu_si256((__m256i*)(out + 8), Interleave(RoundSra64Sat(e1, round, count),
                                                            RoundSra64Sat(o1, round, count)));
        return;
    }
    // With n = 8 this runs once. Row j of the matrix starts at n * j, so input j adds its multiple
    // of that row to the outputs.
    for (int k = 0; k < n; k += 8) {
        __m256i accE = _mm256_setzero_si256(), accO = _mm256_setzero_si256();
        for (int j = 0; j < n; j++) {
            __m256i xb = _mm256_set1_epi32(x[j]);
            __m256i m = _mm256_loadu_si256((const __m256i*)(mt + n * j + k));
            accE = _mm256_add_epi64(accE, _mm256_mul_epi32(xb, m));
            accO = _mm256_add_epi64(accO, _mm256_mul_epi32(xb, _mm256_srli_epi64(m, 32)));
        }
        _mm256_storeu_si256((__m256i*)(out + k), Interleave(RoundSra64Sat(accE, round, count),
                                                            RoundSra64Sat(accO, round, count)));
    }
}

// Eight bands at a time (even and odd lanes), rows of 64 values.
// Lanes below n set (n <= 8): masked loads read zeros past them.
inline __m256i LaneMask(int n) {
    // For n = 3 only lanes 0 to 2 are set; for n of 8 or more the mask is full.
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

void SbrCovarianceRealAvx2(const int32_t* x, int64_t* c, int count) {
    for (int b = 0; b < count; b += 8) {
        // The mask covers the last short group, so bands past count are neither read nor faulted
        // on, and no reference call follows.
        __m256i mask = LaneMask(count - b);
        const __m256i zero = _mm256_setzero_si256();
        // [parity][sum]: E(1..37), E(0), E(38), C(1..37), C(0), C(38), lag 2.
        __m256i acc[2][7];
        for (auto& p : acc)
            for (auto& v : p) v = zero;
        __m256i back1[2] = {zero, zero}, back2[2] = {zero, zero};
        for (int m = 0; m < 40; m++) {
            __m256i v = _mm256_srai_epi32(_mm256_maskload_epi32(x + 64 * m + b, mask), 2);
            // Index 0 holds the even bands and index 1 the odd ones, each moved to the low half
            // where the multiply reads it.
            __m256i cur[2] = {v, _mm256_srli_epi64(v, 32)};
            for (int p = 0; p < 2; p++) {
                if (m < 39) {
                    __m256i e = _mm256_mul_epi32(cur[p], cur[p]);
                    // Rows 0 and 38 each belong to only one of the two energy outputs and get
                    // their own slot; rows 1..37 share slot 0.
                    int slot = m == 0 ? 1 : (m == 38 ? 2 : 0);
                    acc[p][slot] = _mm256_add_epi64(acc[p][slot], e);
                }
                if (m >= 1) {
                    __m256i cc = _mm256_mul_epi32(cur[p], back1[p]);
                    // At row m the product is the one that started at row m - 1, so row 1 fills
                    // the slot for C(0) and row 39 the slot for C(38).
                    int slot = m == 1 ? 4 : (m == 39 ? 5 : 3);
                    acc[p][slot] = _mm256_add_epi64(acc[p][slot], cc);
                }
                if (m >= 2)
                    acc[p][6] = _mm256_add_epi64(acc[p][6], _mm256_mul_epi32(cur[p], back2[p]));
                back2[p] = back1[p];
                back1[p] = cur[p];
            }
        }
        for (int p = 0; p < 2; p++) {
            alignas(32) int64_t o[5][4];
            _mm256_store_si256((__m256i*)o[0], _mm256_add_epi64(acc[p][3], acc[p][5]));  // s01
            _mm256_store_si256((__m256i*)o[1], acc[p][6]);                               // s02
            _mm256_store_si256((__m256i*)o[2], _mm256_add_epi64(acc[p][0], acc[p][2]));  // s11
            _mm256_store_si256((__m256i*)o[3], _mm256_add_epi64(acc[p][3], acc[p][4]));  // s12
            _mm256_store_si256((__m256i*)o[4], _mm256_add_epi64(acc[p][0], acc[p][1]));  // s22
            // Lane i of parity p is band b + 2 * i + p. The bound stops writes past c: with count
            // = 5, parity 0 writes bands 0, 2 and 4, and parity 1 writes bands 1 and 3.
            for (int i = 0; i < 4 && b + 2 * i + p < count; i++) {
                int64_t* d = c + 8 * (b + 2 * i + p);
                d[0] = o[0][i];
                // The imaginary places are written as zeros, so a reader of the complex layout
                // finds valid values there.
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
}

void SbrHfFilterRealAvx2(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0,
                         int l1) {
    const int P = kAacSbrFilterStride;
    const __m256i unit = _mm256_set1_epi64x(1 << 28);
    const __m128i bits = _mm_cvtsi32_si128(28);
    for (int b = 0; b < count; b += 8) {
        __m256i mask = LaneMask(count - b);
        __m256i c0 = _mm256_maskload_epi32(coef + b, mask);
        __m256i c1 = _mm256_maskload_epi32(coef + P + b, mask);
        // Odd bands have their coefficients in the upper halves; moving them down once here spares
        // a shift in every row.
        __m256i c0o = _mm256_srli_epi64(c0, 32), c1o = _mm256_srli_epi64(c1, 32);
        for (int l = l0; l < l1; l++) {
            // Source rows are 64 real values and destination rows 128 words, so x and y advance
            // differently for the same l.
            const int32_t* p0 = x + 64 * (l + 2) + b;
            __m256i x0 = _mm256_maskload_epi32(p0, mask);
            __m256i x1 = _mm256_maskload_epi32(p0 - 64, mask);
            __m256i x2 = _mm256_maskload_epi32(p0 - 128, mask);
            __m256i e = _mm256_add_epi64(_mm256_mul_epi32(x0, unit), _mm256_mul_epi32(c0, x1));
            e = _mm256_add_epi64(e, _mm256_mul_epi32(c1, x2));
            __m256i o = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x0, 32), unit),
                                         _mm256_mul_epi32(c0o, _mm256_srli_epi64(x1, 32)));
            o = _mm256_add_epi64(o, _mm256_mul_epi32(c1o, _mm256_srli_epi64(x2, 32)));
            // The masked store leaves the destination words after the last band unchanged.
            _mm256_maskstore_epi32(y + 128 * (l + 2) + b, mask,
                                   Interleave(ShiftSat(e, bits), ShiftSat(o, bits)));
        }
    }
}

void SbrEnergiesRealAvx2(const int32_t* y, int64_t* e, int count, int l0, int l1) {
    int b = 0;
    for (; b + 8 <= count; b += 8) {
        __m256i se = _mm256_setzero_si256(), so = _mm256_setzero_si256();
        for (int l = l0; l < l1; l++) {
            __m256i v = _mm256_loadu_si256((const __m256i*)(y + 128 * l + b));
            __m256i o = _mm256_srli_epi64(v, 32);
            // As in the complex version, each square loses its low four bits before the sum, not
            // after it.
            se = _mm256_add_epi64(se, _mm256_srli_epi64(_mm256_mul_epi32(v, v), 4));
            so = _mm256_add_epi64(so, _mm256_srli_epi64(_mm256_mul_epi32(o, o), 4));
        }
        // se holds bands 0, 2, 4, 6 and so holds 1, 3, 5, 7. The unpacks give 0, 1, 4, 5 and 2, 3,
        // 6, 7, and the permutes then order them as 0..3 and 4..7.
        __m256i lo = _mm256_unpacklo_epi64(se, so), hi = _mm256_unpackhi_epi64(se, so);
        _mm256_storeu_si256((__m256i*)(e + b), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256((__m256i*)(e + b + 4), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    if (b < count) AacSbrEnergiesRealRef(y + b, e + b, count - b, l0, l1);
}

// Four bands at a time, each value in a 64-bit lane's low half.
void SbrApplyGainsRealAvx2(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                           const int32_t* noise, const int32_t* add, int count) {
    // Collects the low halves of the four 64-bit lanes in the lower 128 bits, which is the part
    // stored.
    const __m256i pack = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    int m = 0;
    for (; m + 4 <= count; m += 4) {
        __m256i v = _mm256_cvtepi32_epi64(_mm_loadu_si128((const __m128i*)(y + m)));
        __m256i g = _mm256_loadu_si256((const __m256i*)(gain + 2 * m));  // (mantissa, shift)
        __m256i out = Sat64To32(SraVar64(_mm256_mul_epi32(v, g), _mm256_srli_epi64(g, 32)));
        __m256i amp = _mm256_cvtepi32_epi64(_mm_loadu_si128((const __m128i*)(noiseAmp + m)));
        // Noise entries stay complex in the real mode, so they advance two words per band; the
        // multiply reads the low half, which is the real part.
        __m256i nz = _mm256_loadu_si256((const __m256i*)(noise + 2 * m));
        // AddSat also works on the upper halves, which hold no meaningful value here; the pack
        // step drops them before the store.
        out = AddSat(out, _mm256_srli_epi64(_mm256_mul_epi32(amp, nz), 30));
        if (add)
            out = AddSat(out, _mm256_cvtepi32_epi64(_mm_loadu_si128((const __m128i*)(add + m))));
        _mm_storeu_si128((__m128i*)(y + m),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(out, pack)));
    }
    // add and y advance by one word per band here, but gain and noise by two.
    if (m < count)
        AacSbrApplyGainsRealRef(y + m, gain + 2 * m, noiseAmp + m, noise + 2 * m,
                                add ? add + m : nullptr, count - m);
}

void SbrAliasMixAvx2(int32_t* g, const int32_t* e, const int32_t* alpha, int32_t group, int count,
                     int64_t* after) {
    const __m256i unit = _mm256_set1_epi64x(32768), gb = _mm256_set1_epi64x(group);
    const __m256i pack = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m256i sum = _mm256_setzero_si256();
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        __m256i a = _mm256_cvtepi32_epi64(_mm_loadu_si128((const __m128i*)(alpha + k)));
        __m256i gv = _mm256_cvtepi32_epi64(_mm_loadu_si128((const __m128i*)(g + k)));
        __m256i ev = _mm256_cvtepi32_epi64(_mm_loadu_si128((const __m128i*)(e + k)));
        // The weights a and 32768 - a add up to one in Q15. With a = 16384, group = 100 and g =
        // 300 the mix is (16384 * 400) >> 15 = 200.
        __m256i mix = _mm256_add_epi64(_mm256_mul_epi32(a, gb),
                                       _mm256_mul_epi32(_mm256_sub_epi64(unit, a), gv));
        mix = _mm256_srli_epi64(mix, 15);
        // The energy uses the gain after mixing, and each band's product is shifted before it is
        // added. The logical shifts rely on non-negative inputs.
        sum = _mm256_add_epi64(sum, _mm256_srli_epi64(_mm256_mul_epi32(ev, mix), 30));
        _mm_storeu_si128((__m128i*)(g + k),
                         _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(mix, pack)));
    }
    // The result replaces whatever *after held. The lanes are added as unsigned values so that
    // wrapping modulo 2^64 is well defined.
    alignas(32) int64_t lanes[4];
    _mm256_store_si256((__m256i*)lanes, sum);
    uint64_t total =
        (uint64_t)lanes[0] + (uint64_t)lanes[1] + (uint64_t)lanes[2] + (uint64_t)lanes[3];
    if (k < count) {
        int64_t rest = 0;
        // The reference reports its part through its own variable, since handing it after directly
        // would lose the sum of the vector lanes.
        AacSbrAliasMixRef(g + k, e + k, alpha + k, group, count - k, &rest);
        total += (uint64_t)rest;
    }
    *after = (int64_t)total;
}

// Eight lanes in reverse order.
inline __m256i ReverseAvx2(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

int QmfRealSynthSplitAvx2(const int32_t* x, int32_t* b, int32_t* b2, int32_t* a3, int32_t* b3) {
    __m256i xs[8], orMag = _mm256_setzero_si256();
    for (int i = 0; i < 8; i++) {
        xs[i] = _mm256_loadu_si256((const __m256i*)(x + 8 * i));
        orMag = _mm256_or_si256(orMag, _mm256_abs_epi32(xs[i]));  // |INT32_MIN| reads as 2^31
    }
    // Folds the eight lanes to one by OR-ing 256 bits to 128, then 64, then 32. An OR suffices
    // because only the position of the highest set bit is of interest.
    __m128i m = _mm_or_si128(_mm256_castsi256_si128(orMag), _mm256_extracti128_si256(orMag, 1));
    m = _mm_or_si128(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_or_si128(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    int up = AacGuardBits((uint32_t)_mm_cvtsi128_si32(m)) - 4;
    // The vector shifts take a non-negative count, so the direction is chosen from the sign of up
    // and the amount from its magnitude.
    const __m128i count = _mm_cvtsi32_si128(up >= 0 ? up : -up);
    for (auto& v : xs) v = up >= 0 ? _mm256_sll_epi32(v, count) : _mm256_sra_epi32(v, count);
    // Each half against the other half reversed, three times.
    __m256i a[4], a2[2];
    // Register 7 - i reversed supplies xs[63 - j] for the lanes j of register i. Sums go on to the
    // next folding and differences are final outputs.
    for (int i = 0; i < 4; i++) {
        __m256i hi = ReverseAvx2(xs[7 - i]);
        a[i] = _mm256_add_epi32(xs[i], hi);
        _mm256_storeu_si256((__m256i*)(b + 8 * i), _mm256_sub_epi32(xs[i], hi));
    }
    // Repeats the folding on the 32 sums, where a[3 - i] reversed supplies a[31 - j].
    for (int i = 0; i < 2; i++) {
        __m256i hi = ReverseAvx2(a[3 - i]);
        a2[i] = _mm256_add_epi32(a[i], hi);
        _mm256_storeu_si256((__m256i*)(b2 + 8 * i), _mm256_sub_epi32(a[i], hi));
    }
    __m256i hi = ReverseAvx2(a2[1]);
    _mm256_storeu_si256((__m256i*)a3, _mm256_add_epi32(a2[0], hi));
    _mm256_storeu_si256((__m256i*)b3, _mm256_sub_epi32(a2[0], hi));
    // The outputs are scaled by 2^up, so the caller needs this value to bring the finished
    // transform back to its original scale.
    return up;
}

}  // namespace

// Overwrites pointers in a table the caller has already filled. qmfRealSynthJoin and
// qmfRealAnalysisJoin are not assigned here and keep their earlier entries, so calling this on an
// uninitialised table would leave those two unset.
void AacFillDspAvx2(AacDspTable* t) {
    t->radix4 = Radix4Avx2;
    t->overlapOut = OverlapOutAvx2;
    t->windowTail = WindowTailAvx2;
    t->qmfSynthOut = QmfSynthOutAvx2;
    t->psAllPass = PsAllPassAvx2;
    t->sbrApplyGains = SbrApplyGainsAvx2;
    t->psMix = PsMixAvx2;
    t->psPower = PsPowerAvx2;
    t->fft4 = Fft4Avx2;
    t->qmfSynthFold = QmfSynthFoldAvx2;
    t->radix2 = Radix2Avx2;
    t->qmfAnalysisWindow = QmfAnalysisWindowAvx2;
    t->qmfAnalysisPost = QmfAnalysisPostAvx2;
    t->sbrCovariance = SbrCovarianceAvx2;
    t->sbrHfFilter = SbrHfFilterAvx2;
    t->sbrEnergies = SbrEnergiesAvx2;
    t->psHybrid8 = PsHybrid8Avx2;
    t->dequant = DequantAvx2;
    t->cmulHi = CMulHiAvx2;
    t->imdctPost = ImdctPostAvx2;
    t->qmfRealMatrix = QmfRealMatrixAvx2;
    t->sbrCovarianceReal = SbrCovarianceRealAvx2;
    t->sbrHfFilterReal = SbrHfFilterRealAvx2;
    t->sbrEnergiesReal = SbrEnergiesRealAvx2;
    t->sbrApplyGainsReal = SbrApplyGainsRealAvx2;
    t->sbrAliasMix = SbrAliasMixAvx2;
    t->qmfRealSynthSplit = QmfRealSynthSplitAvx2;
}
