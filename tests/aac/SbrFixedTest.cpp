// SBR fixed-point helpers against exact math over sweeps.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "codecs/aac/SbrFixed.h"

namespace {

// The pair stands for m / 2^15 times 2^e: mantissa 0x4000 with exponent 2 is 0.5 * 4 = 2.
double Value(int m, int e) {
    return m / 32768.0 * std::ldexp(1.0, e);
}

TEST(SbrFixed, IntegerDivision) {
    std::mt19937 rng(1);
    for (int i = 0; i < 20000; i++) {
        int32_t b = (int32_t)(rng() % 5000) + 1;
        int32_t a = (int32_t)(rng() >> 1);
        EXPECT_EQ(SbrDivInt(a, b), a / b);
    }
    EXPECT_EQ(SbrDivInt(3, 5), 0);
    // A negative numerator gives 0 where C++ division would give -3, and dividing INT32_MAX by 1
    // comes out one low. Both results are pinned, so callers may rely on them.
    EXPECT_EQ(SbrDivInt(-6, 2), 0);
    EXPECT_EQ(SbrDivInt(INT32_MAX, 1), INT32_MAX - 1);
    EXPECT_EQ(SbrDivInt(24, 5), 4);
}

TEST(SbrFixed, Log2Differences) {
    for (int i = 1; i <= 64; i++)
        for (int j = 1; j <= 64; j++)
            EXPECT_NEAR(SbrLog2Diff(i, j), 4096.0 * std::log2((double)j / i), 1.0) << i << " " << j;
    // 65 lies past the range of 1 to 64 swept above and yields 0 instead of a logarithm.
    EXPECT_EQ(SbrLog2Diff(65, 1), 0);
}

TEST(SbrFixed, MantissaExponentArithmetic) {
    std::mt19937 rng(2);
    for (int n = 0; n < 20000; n++) {
        // Operands are normalised, with magnitudes from 0.5 up to just below 1. Only m1 may turn
        // negative, because m2 also serves as divisor and square root argument.
        int16_t m1 = (int16_t)(0x4000 + rng() % 0x4000), m2 = (int16_t)(0x4000 + rng() % 0x4000);
        if (rng() & 1) m1 = (int16_t)-m1;
        int16_t e1 = (int16_t)((int)(rng() % 41) - 20), e2 = (int16_t)((int)(rng() % 41) - 20);
        // Sum: the smaller operand loses the bits shifted out.
        uint32_t s = SbrMantExpAdd(m1, e1, m2, e2);
        // The sum comes packed, exponent in the upper half and mantissa in the lower. The casts to
        // 16 bits restore both signs.
        double got = Value((int16_t)(s & 0xFFFF), (int16_t)(s >> 16));
        double exact = Value(m1, e1) + Value(m2, e2);
        // The tolerance is four mantissa units at the larger exponent.
        EXPECT_NEAR(got, exact, std::ldexp(1.0, std::max(e1, e2) - 13));
        // Quotient: within the reciprocal table's resolution.
        int16_t m, e;
        SbrMantExpDiv(m1, e1, m2, e2, &m, &e);
        double q = Value(m1, e1) / Value(m2, e2);
        EXPECT_NEAR(Value(m, e) / q, 1.0, 4e-3);
        EXPECT_GE(std::abs(m), 0x4000);  // normalised
        // Square root.
        int16_t r = m2, re = e2;
        SbrMantExpSqrt(&r, &re);
        EXPECT_NEAR(Value(r, re) / std::sqrt(Value(m2, e2)), 1.0, 4e-3);
    }
    // 6 + 6 = 12: the mantissa sum 0xC000 does not fit 16 signed bits, so it is halved and the
    // exponent goes from 3 to 4.
    uint32_t s = SbrMantExpAdd(0x6000, 3, 0x6000, 3);
    EXPECT_EQ((int16_t)(s & 0xFFFF), 0x6000);
    EXPECT_EQ((int16_t)(s >> 16), 4);
    int16_t m, e;
    SbrMantExpDiv(0x2000, 0, 0x4000, 2, &m, &e);  // by a power of two: normalise only
    EXPECT_EQ(m, 0x4000);
    EXPECT_NEAR(Value(m, e), 0.25 / 2.0, 1e-9);
    int16_t z = 0, ze = 5;
    SbrMantExpSqrt(&z, &ze);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(ze, -16);
}

TEST(SbrFixed, FractionalDivision) {
    // Tiny operands come out coarse: the exact Q15 values of -3/8 and 1/8 are -12288 and 4096, but
    // -8192 and 0 are expected. Equal operands give 0 too.
    EXPECT_EQ(SbrFracDiv(-3, 8), -8192);
    EXPECT_EQ(SbrFracDiv(8, 8), 0);
    EXPECT_EQ(SbrFracDiv(1, 8), 0);
    EXPECT_EQ(SbrFracDiv(INT32_MIN, 5), 0);
    std::mt19937 rng(3);
    for (int n = 0; n < 20000; n++) {
        // Setting bit 1 keeps b from being zero, and the remainder keeps |a| below |b|, so the
        // quotient stays a fraction.
        int32_t b = (int32_t)(rng() >> 1) | 2;
        int32_t a = (int32_t)(rng() % (uint32_t)b);
        if (rng() & 1) a = -a;
        if (rng() & 1) b = -b;
        double exact = 32768.0 * a / b;
        EXPECT_NEAR(SbrFracDiv(a, b), exact, 2.0 + std::fabs(exact) * 1e-3) << a << " " << b;
    }
}

TEST(SbrFixed, HeadroomAndShifts) {
    int32_t zeros[8] = {0};
    EXPECT_EQ(SbrHeadroom32(zeros, 8), 30);
    int32_t v[4] = {1 << 20, -(1 << 22), 5, 0};
    // The largest magnitude, 2^22, can move up 8 bits to 2^30. The next shift, by 2 more,
    // saturates it at INT32_MIN.
    EXPECT_EQ(SbrHeadroom32(v, 4), 8);
    SbrShift32(v, 4, 8);
    EXPECT_EQ(v[1], -(1 << 30));
    SbrShift32(v, 4, 2);
    EXPECT_EQ(v[0], 1 << 30);
    EXPECT_EQ(v[1], INT32_MIN);
    // A right shift beyond the word width leaves just the sign: -1 or 0.
    SbrShift32(v, 4, -40);
    EXPECT_EQ(v[1], -1);
    EXPECT_EQ(v[0], 0);
    int16_t s[6] = {100, -200, 3, 0, 7, 1};
    EXPECT_EQ(SbrHeadroom16(s, 6), 7);
    SbrShift16(s, 6, 8);
    EXPECT_EQ(s[0], 25600);
    EXPECT_EQ(s[1], -32768);
    int16_t r[4] = {1000, 0, -1000, 0};
    int16_t cur = 2;
    // The value is kept while the exponent rises from 2 to 5: 1000 * 2^2 = 125 * 2^5. Going down
    // to -20 then saturates.
    SbrRescaleShorts(r, &cur, 5, 2);
    EXPECT_EQ(r[0], 125);
    EXPECT_EQ(r[2], -125);
    EXPECT_EQ(cur, 5);
    SbrRescaleShorts(r, &cur, -20, 2);
    EXPECT_EQ(r[0], 32767);
    EXPECT_EQ(r[2], -32768);
}

TEST(SbrFixed, QmfBlocks) {
    std::vector<int32_t> m(38 * 128, 0);
    EXPECT_EQ(SbrQmfHeadroom(m.data(), 0, 64, 0, 38, false), 30);
    // A slot takes 128 words, real and imaginary parts interleaved, so this is slot 6. The
    // headroom becomes 30 - 24 = 6, unless the band range starts above 10.
    m[6 * 128 + 2 * 10 + 1] = -(1 << 24);  // band 10, imaginary
    EXPECT_EQ(SbrQmfHeadroom(m.data(), 0, 64, 0, 38, false), 6);
    EXPECT_EQ(SbrQmfHeadroom(m.data(), 11, 64, 0, 38, false), 30);
    SbrShiftQmf(m.data(), 10, 11, 6, 7, 7, true, false);
    EXPECT_EQ(m[6 * 128 + 21], INT32_MIN);
    SbrShiftQmf(m.data(), 10, 11, 6, 7, -40, true, false);
    EXPECT_EQ(m[6 * 128 + 21], -1);
}

}  // namespace
