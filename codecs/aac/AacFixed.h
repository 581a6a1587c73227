// Named fixed-point operations of the AAC decoder. Each states the ranges it
// expects; a build with AAC_CHECKED traps when a contract is broken.
#pragma once

#include <cstdint>

#ifdef AAC_CHECKED
#include <cstdlib>
#define AAC_EXPECT(c)      \
    do {                   \
        if (!(c)) abort(); \
    } while (0)
#else
#define AAC_EXPECT(c) ((void)0)
#endif

// High 32 bits of the 64-bit product: a Q31 factor halves the other operand.
static inline int32_t AacMulHi(int32_t a, int32_t b) {
    return (int32_t)(((int64_t)a * b) >> 32);
}

// a * b in Q(shift), rounded; the result must fit in 32 bits.
static inline int32_t AacMulShiftRound(int32_t a, int32_t b, int shift) {
    int64_t p = ((int64_t)a * b + ((int64_t)1 << (shift - 1))) >> shift;
    AAC_EXPECT(p >= INT32_MIN && p <= INT32_MAX);
    return (int32_t)p;
}

static inline int32_t AacSat32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : (int32_t)v);
}

static inline int16_t AacSat16(int32_t v) {
    return (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Saturating add of two 32-bit values; without branches, so loops of it
// vectorise: the wrapped sum overflowed when its sign differs from both
// operands'.
static inline int32_t AacAddSat(int32_t a, int32_t b) {
    int32_t r = (int32_t)((uint32_t)a + (uint32_t)b);
    int32_t overflow = ((a ^ r) & (b ^ r)) >> 31;
    int32_t sat = (a >> 31) ^ INT32_MAX;
    return (sat & overflow) | (r & ~overflow);
}

// Shift left (positive) or right (negative) with saturation on the way up.
static inline int32_t AacShiftSat(int32_t v, int shift) {
    if (shift >= 0) {
        if (shift > 31) return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
        return AacSat32((int64_t)v << shift);
    }
    return shift < -31 ? (v < 0 ? -1 : 0) : (v >> -shift);
}

// floor(num 2^30 / denom) for 0 <= num < denom: the quotient in doubles
// (within 4e-7 of the exact one, which is below 2^30), made exact by 128-bit
// products where it is near an integer; dividing 128-bit values costs
// several times more.
static inline int32_t AacRatioQ30(int64_t num, int64_t denom) {
    double qd = (double)num / (double)denom * 1073741824.0;
    int64_t q = (int64_t)qd;
    double frac = qd - (double)q;
    if (frac > 1e-6 && frac < 1 - 1e-6) return (int32_t)q;
    __int128 n = (__int128)num << 30;
    if (q < 0) q = 0;
    while (q > 0 && (__int128)q * denom > n) q--;
    while ((__int128)(q + 1) * denom <= n) q++;
    return (int32_t)q;
}

// Leading zeros of a 32-bit word; 32 for zero.
static inline int AacClz(uint32_t v) {
    return v ? __builtin_clz(v) : 32;
}

// Guard bits of a block whose magnitudes OR to `orMag`: 31 for silence.
static inline int AacGuardBits(uint32_t orMag) {
    return orMag ? AacClz(orMag) - 1 : 31;
}
