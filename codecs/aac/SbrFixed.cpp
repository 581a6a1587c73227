/*
 * Does integer fixed-point arithmetic on single values and on blocks of samples. The headroom
 * functions OR the magnitudes of a block and find the top set bit, so one count serves the whole
 * block and can be handed to the shift functions. Large shift amounts are clamped first, because
 * C++ leaves a shift by the operand's width or more undefined. The mantissa and exponent functions
 * normalise in the same way and index their tables with the bits below the leading one. Nothing is
 * kept between calls.
 */
#include "codecs/aac/SbrFixed.h"

#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacTables.h"

namespace {

// Redundant sign bits of a 16-bit value (15 for 0).
int Headroom16(int v) {
    if (v == 0) return 15;
    // The complement keeps -32768 in range: it becomes 32767, with no headroom. Subtracting 17
    // skips the 16 upper bits and the sign, so v = 1 gives 31 - 17 = 14.
    uint32_t m = (uint32_t)(v < 0 ? ~v : v) & 0xFFFF;
    return m ? AacClz(m) - 17 : 15;
}

int Headroom32(int32_t v) {
    if (v == 0) return 31;
    uint32_t m = (uint32_t)(v < 0 ? ~v : v);
    return m ? AacClz(m) - 1 : 31;
}

inline uint32_t Magnitude(int32_t v) {
    return v < 0 ? (uint32_t)(-(int64_t)v) : (uint32_t)v;
}

inline int32_t ShiftSat32(int32_t v, int s) {
    if (s > 0) return AacShiftSat(v, s > 31 ? 31 : s);
    return v >> (-s > 31 ? 31 : -s);
}

}  // namespace

int32_t SbrDivInt(int32_t a, int32_t b) {
    if (a < 0 || b <= 0 || a < b) return 0;
    if (a == INT32_MAX) a = INT32_MAX - 1;
    return a / b;
}

int16_t SbrLog2Diff(int i, int j) {
    int a = i >= 0 && i <= 64 ? kSbrLog2Q12[i] : 0;
    int b = j >= 0 && j <= 64 ? kSbrLog2Q12[j] : 0;
    return AacSat16(b - a);
}

uint32_t SbrMantExpAdd(int16_t m1, int16_t e1, int16_t m2, int16_t e2) {
    int32_t a = m1, b = m2;
    int e = e1;
    if (e1 >= e2) {
        int d = e1 - e2;
        b >>= d > 15 ? 15 : d;
    } else {
        int d = e2 - e1;
        a >>= d > 15 ? 15 : d;
        e = e2;
    }
    int32_t s = a + b;
    if (s > 32767 || s < -32768) {
        s >>= 1;
        e++;
    }
    return ((uint32_t)(uint16_t)e << 16) | (uint16_t)s;
}

void SbrMantExpDiv(int16_t m1, int16_t e1, int16_t m2, int16_t e2, int16_t* m, int16_t* e) {
    int h2 = Headroom16(m2);
    // Normalising puts the leading one of a positive m2 at bit 14, and i is the nine bits below
    // it. Zero means a power of two to this precision, so only m1 needs normalising: 0x4000 /
    // 0x4000 with equal exponents gives 0x4000 and exponent 1, which is 1.
    int i = (((int32_t)m2 << h2) >> 5) & 0x1FF;
    int n;
    if (i != 0) {
        int32_t p = 2 * (int32_t)m1 * kSbrRecipQ14[(i - 1) >> 1];
        n = Headroom32(p);
        *m = (int16_t)(((int64_t)p << n) >> 16);
    } else {
        n = Headroom16(m1);
        *m = (int16_t)(m1 << n);
    }
    *e = (int16_t)(e1 - e2 + h2 - n + 1);
}

void SbrMantExpSqrt(int16_t* m, int16_t* e) {
    if (*m <= 0) {
        *m = 0;
        *e = -16;
        return;
    }
    int n = Headroom16(*m);
    int i = (((int32_t)*m << n) >> 5) & 0x1FF;
    int32_t r = i ? kSbrSqrtQ15[(i - 1) >> 1] : 23170;
    int x = *e - n;
    // Halving needs an even exponent, so an odd x is rounded up and the root multiplied by
    // sqrt(1/2), 23170 in Q15. For m = 0x4000, e = 1 this gives 16383 with exponent 1.
    if (x & 1) r = (r * 23170) >> 15;
    *m = (int16_t)r;
    *e = (int16_t)((x + (x & 1)) >> 1);
}

int16_t SbrFracDiv(int32_t a, int32_t b) {
    uint32_t x = Magnitude(a), y = Magnitude(b);
    // Past this test x >> 1 is at least 1 and y is larger than x, so the divisor y >> 1 cannot be
    // zero.
    if (x >= y || (x >> 1) == 0) return 0;
    // The 15 quotient bits of the halved terms at once (a restoring division
    // gives the same, with 32767 where the halves are equal).
    uint64_t q = ((uint64_t)(x >> 1) << 15) / (y >> 1);
    int32_t r = q > 32767 ? 32767 : (int32_t)q;
    return (int16_t)(((a < 0) != (b < 0)) ? -r : r);
}

int SbrHeadroom32(const int32_t* v, int n) {
    uint32_t acc = 1;
    for (int i = 0; i < n; i++) acc |= Magnitude(v[i]);
    return AacClz(acc) - 1;
}

int SbrHeadroom16(const int16_t* v, int n) {
    uint32_t acc = 0;
    for (int i = 0; i < n; i++) acc |= Magnitude(v[i]);
    // Only -32768 has a magnitude above 0x7FFF, and it leaves no room to shift.
    if (acc == 0 || acc > 0x7FFF) return acc == 0 ? 15 : 0;
    int s = 0;
    while ((acc << s) < 0x4000) s++;
    return s;
}

void SbrShift32(int32_t* v, int n, int s) {
    for (int i = 0; i < n; i++) v[i] = ShiftSat32(v[i], s);
}

void SbrShift16(int16_t* v, int n, int s) {
    for (int i = 0; i < n; i++)
        v[i] = s > 0 ? AacSat16(AacShiftSat(v[i], s > 16 ? 16 : s))
                     : (int16_t)(v[i] >> (-s > 15 ? 15 : -s));
}

void SbrRescaleShorts(int16_t* v, int16_t* cur, int16_t next, int count) {
    // A higher exponent needs smaller mantissas: going from 3 to 5 turns 400 into 100.
    int d = next - *cur;
    for (int i = 0; i < count; i++) {
        int16_t& x = v[2 * i];
        if (d > 0)
            x = (int16_t)(x >> (d > 15 ? 15 : d));
        else if (d < 0)
            x = -d >= 16 ? (x > 0 ? 32767 : (x < 0 ? -32768 : 0)) : AacSat16((int32_t)x << -d);
    }
    *cur = next;
}

int SbrQmfHeadroom(const int32_t* matrix, int firstBand, int endBand, int firstSlot, int endSlot,
                   bool real) {
    uint32_t acc = 1;
    for (int s = firstSlot; s < endSlot; s++) {
        const int32_t* slot = matrix + s * (real ? 64 : 128);
        for (int k = firstBand; k < endBand; k++) {
            if (real) {
                acc |= Magnitude(slot[k]);
            } else {
                acc |= Magnitude(slot[2 * k]) | Magnitude(slot[2 * k + 1]);
            }
        }
    }
    return AacClz(acc) - 1;
}

void SbrShiftQmf(int32_t* matrix, int firstBand, int endBand, int firstSlot, int endSlot, int s,
                 bool saturate, bool real) {
    if (s == 0) return;
    s = s < -31 ? -31 : (s > 31 ? 31 : s);
    for (int t = firstSlot; t < endSlot; t++) {
        int32_t* slot = matrix + t * (real ? 64 : 128);
        int lo = real ? firstBand : 2 * firstBand, hi = real ? endBand : 2 * endBand;
        for (int k = lo; k < hi; k++) {
            if (s < 0)
                slot[k] >>= -s;
            else
                slot[k] = saturate ? AacShiftSat(slot[k], s) : (int32_t)((uint32_t)slot[k] << s);
        }
    }
}
