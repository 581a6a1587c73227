// A small integer-only number with a 30-bit mantissa and a free exponent,
// value m * 2^e, for the SBR gain calculations whose energies and ratios
// span far more than any fixed Q format holds. m is 0 or in [2^29, 2^30).
#pragma once

#include <cmath>
#include <cstdint>

struct SbrFlt {
    int32_t m;
    int32_t e;
};

static inline SbrFlt SbrFltNorm(int64_t m, int e) {
    if (m == 0) return {0, 0};
    // Without branches on the data: the sign and the shift direction vary.
    uint64_t sign = (uint64_t)(m >> 63);
    uint64_t u = ((uint64_t)m ^ sign) - sign;
    int sh = 34 - __builtin_clzll(u);  // want the top bit at position 29
    u = sh > 0 ? u >> (sh & 63) : u << (-sh & 63);
    int32_t r = (int32_t)u, s32 = (int32_t)sign;
    return {(r ^ s32) - s32, e + sh};
}

static inline SbrFlt SbrFltFromInt(int64_t v, int e = 0) {
    return SbrFltNorm(v, e);
}

static inline SbrFlt SbrFltMul(SbrFlt a, SbrFlt b) {
    return SbrFltNorm(((int64_t)a.m * b.m) >> 29, a.e + b.e + 29);
}

// a / b; a zero divisor gives 0 (callers add a floor first).
static inline SbrFlt SbrFltDiv(SbrFlt a, SbrFlt b) {
    if (b.m == 0 || a.m == 0) return {0, 0};
    return SbrFltNorm((int64_t)a.m * ((int64_t)1 << 31) / b.m, a.e - b.e - 31);
}

static inline SbrFlt SbrFltAdd(SbrFlt a, SbrFlt b) {
    if (a.m == 0) return b;
    if (b.m == 0) return a;
    if (a.e < b.e) {
        SbrFlt t = a;
        a = b;
        b = t;
    }
    int d = a.e - b.e;
    if (d > 40) return a;
    // Two guard bits keep the smaller operand's rounding small.
    int64_t s = (int64_t)a.m * 256 + (((int64_t)b.m * 256) >> d);
    return SbrFltNorm(s, b.e + d - 8);
}

static inline SbrFlt SbrFltSub(SbrFlt a, SbrFlt b) {
    return SbrFltAdd(a, {-b.m, b.e});
}

// a < b for values of any sign.
static inline bool SbrFltLess(SbrFlt a, SbrFlt b) {
    return SbrFltSub(a, b).m < 0;
}

// floor(sqrt(v)) for v < 2^63: the double's root is within one of it, then
// corrected to the exact floor.
static inline uint64_t SbrIsqrt64(uint64_t v) {
    uint64_t r = (uint64_t)std::sqrt((double)v);
    while (r * r > v) r--;
    while ((r + 1) * (r + 1) <= v) r++;
    return r;
}

// Square root of a non-negative value (negative gives 0).
static inline SbrFlt SbrFltSqrt(SbrFlt a) {
    if (a.m <= 0) return {0, 0};
    int64_t m = a.m;
    int e = a.e;
    if (e & 1) {
        m <<= 1;
        e -= 1;
    }
    // m < 2^31: m * 2^32 < 2^63, its root < 2^31.5.
    uint64_t r = SbrIsqrt64((uint64_t)m << 32);
    return SbrFltNorm((int64_t)r, (e - 32) / 2);
}

// 2^(n / 2) for integer n.
static inline SbrFlt SbrFltPow2Half(int n) {
    // floor division: n = 2q + r, r in {0, 1}
    int q = n >= 0 ? n / 2 : -((-n + 1) / 2);
    int r = n - 2 * q;
    return r ? SbrFlt{759250125, q - 29} : SbrFlt{1 << 29, q - 29};  // sqrt(2) * 2^29
}

// The value times 2^shift as an integer, saturated to 32 bits.
static inline int32_t SbrFltToInt(SbrFlt a, int shift) {
    int s = a.e + shift;
    if (a.m == 0) return 0;
    if (s >= 2) return a.m > 0 ? INT32_MAX : INT32_MIN;
    if (s >= 0) return a.m * (1 << s);
    if (s <= -31) return 0;
    return a.m >> -s;
}
