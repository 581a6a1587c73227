// Fixed-point operations shared by the SBR decoder, the QMF banks and
// parametric stereo: integer and fractional division, log2 differences,
// 16-bit mantissa/exponent arithmetic (value m * 2^e, m a Q15 fraction),
// headroom measurement and saturating block shifts.
//
// The decoder calls SbrDivInt (noise band table), SbrLog2Diff (band tables,
// first-border correction) and SbrFracDiv (reflection coefficients). The
// others belong to a 16-bit design with block exponents that the decoder's
// 32-bit one replaces: gains and energies are 30-bit SbrFlt values, not
// packed 16-bit pairs (SbrMantExpAdd, SbrMantExpDiv, SbrMantExpSqrt,
// SbrRescaleShorts); QMF values are 32-bit with fixed fractional bits, not
// blocks with exponents (SbrHeadroom32, SbrQmfHeadroom, SbrShiftQmf,
// SbrShift32, SbrShift60); synthesis and parametric stereo delay lines are
// 32-bit, not Q15 (SbrHeadroom16, SbrShift16). The packed ones stay as the
// reference a test holds the 32-bit energies and roots to; the block ones
// are tested alone and called by nothing else.
#pragma once

#include <cstdint>

// floor(a / b) for 0 <= b <= a (else 0); b must be positive.
int32_t SbrDivInt(int32_t a, int32_t b);
// log2(j) - log2(i) in Q12 for i, j in 0..64 (an index above 64 reads as 0).
int16_t SbrLog2Diff(int i, int j);
// Packed (exponent << 16) | mantissa; not normalised.
uint32_t SbrMantExpAdd(int16_t m1, int16_t e1, int16_t m2, int16_t e2);
// (m1, e1) / (m2, e2), normalised.
void SbrMantExpDiv(int16_t m1, int16_t e1, int16_t m2, int16_t e2, int16_t* m, int16_t* e);
// Square root in place; m <= 0 gives (0, -16).
void SbrMantExpSqrt(int16_t* m, int16_t* e);
// a / b as a Q15 fraction for |a| < |b| (both halved first), else 0.
int16_t SbrFracDiv(int32_t a, int32_t b);
// Left shifts that keep every value's sign, at most 30 (32-bit) or 15 (16-bit).
int SbrHeadroom32(const int32_t* v, int n);
int SbrHeadroom16(const int16_t* v, int n);
// s > 0 shifts left with saturation, s <= 0 right (arithmetic).
void SbrShift32(int32_t* v, int n, int s);
void SbrShift16(int16_t* v, int n, int s);
static inline void SbrShift60(int32_t* v, int s) {
    SbrShift32(v, 60, s);
}
// Values at stride 2 move from exponent *cur to exponent next.
void SbrRescaleShorts(int16_t* v, int16_t* cur, int16_t next, int count);
// QMF matrix slots: complex (128 words a slot, band k at 2k and 2k + 1) or
// real (64 words a slot).
int SbrQmfHeadroom(const int32_t* matrix, int firstBand, int endBand, int firstSlot, int endSlot,
                   bool real);
void SbrShiftQmf(int32_t* matrix, int firstBand, int endBand, int firstSlot, int endSlot, int s,
                 bool saturate, bool real);
