// The AAC filter bank's and the SBR QMF bank's hot routines as a function table filled by the
// processor's SIMD level (capped by SHOWROOM_SIMD): the plain C++ entries are
// the reference, the SSE2 and AVX2 entries give the same results bit for bit.
#pragma once

#include <cstdint>

#include "platform/media/CpuFeatures.h"

constexpr int kAacPsMixStride = 80;
constexpr int kAacSbrFilterStride = 64;

struct AacDspTable {
    // One radix-4 pass (two radix-2 stages) of the in-place FFT over h complex
    // values (re, im interleaved): blocks of 4 * q, q a multiple of 4. tw holds, per k < q, three
    // complex Q30 twiddles (W^2k, W^k, W^3k) as [3][q][2]. Each output is the sum of four
    // quarter-scaled terms: x >> 2 and the twiddled values' high 32 bits.
    void (*radix4)(int32_t* z, int h, int q, const int32_t* tw);
    // out[n] = sat16((ov[n] + hi32(x[n] * w[n]) + 4) >> 3), n < count
    // (a multiple of 16); ov plus the product stays within 31 bits.
    void (*overlapOut)(const int32_t* ov, const int32_t* x, const int32_t* w, int16_t* out,
                       int count);
    // ov[n] = hi32(y[n] * w[n]), n < count (a multiple of 8).
    void (*windowTail)(const int32_t* y, const int32_t* w, int32_t* ov, int count);
    // The QMF synthesis window over v (1280 values, newest block first): for
    // k < 64, out[k] = AacQmfSynthRound(2^33 + the sum over n < 5 of
    // v[256n + k] w[128n + k] + v[256n + 192 + k] w[128n + 64 + k]), the sum
    // taken modulo 2^64.
    void (*qmfSynthOut)(const int32_t* v, const int32_t* w, int16_t* out);
    // The parametric-stereo decorrelator's all-pass chain over count bands
    // (count <= 30; complex values, re and im interleaved). Per band i: the
    // fractional delay x = r30(d[i] * phi[i]) with d[i] then replaced by s[i];
    // three links m, each w = sat(r30(z_m[i] * q_m[i]) - r30(a_m[i] x)),
    // z_m[i] = sat(x + r30(a_m[i] w)), x = w; out[i] = x. r30 is the product
    // rounded to 30 fewer fractional bits and saturated; q and a hold three
    // rows of 30 complex values (a's re and im equal, below 1 in Q30).
    void (*psAllPass)(const int32_t* s, int32_t* out, int32_t* d, int32_t* z0, int32_t* z1,
                      int32_t* z2, const int32_t* phi, const int32_t* q, const int32_t* a,
                      int count);
    // SBR envelope adjustment of one slot's count bands (complex, re and im
    // interleaved): each value becomes sat(y * gain.m >> gain.shift) (gain
    // per band as mantissa and shift, 1 <= shift <= 63), plus the noise
    // (noiseAmp[m] * noise[m] >> 30, noise in Q30), plus add[m] when add is
    // given, each sum saturated.
    void (*sbrApplyGains)(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                          const int32_t* noise, const int32_t* add, int count);
    // Parametric-stereo mixing of count bands (complex, re and im
    // interleaved). Per band k the decorrelated value e = r30(d[k] g[k]);
    // then left[k] = mix(h[k], s[k], h[2P + k], e) and s[k] = mix(h[P + k],
    // s[k], h[3P + k], e), with mix(a, x, b, y) = sat((((a x) >> 1) + ((b y)
    // >> 1) + 2^28) >> 29): h holds four planes of P = kAacPsMixStride Q30
    // matrix entries (count <= P).
    void (*psMix)(int32_t* s, int32_t* left, const int32_t* d, const int32_t* h, const int32_t* g,
                  int count);
    // Powers of count complex values: p[k] = (re^2 + im^2) >> 8.
    void (*psPower)(const int32_t* x, uint64_t* p, int count);
    // One radix-2 stage of the in-place FFT over h complex values: blocks of
    // 2 * q (q a multiple of 4); per k < q, with t the high 32 bits of
    // z[k + q] tw[k] (complex, Q31), z[k] becomes (z[k] >> 1) + t and z[k +
    // q] (z[k] >> 1) - t.
    void (*radix2)(int32_t* z, int h, int q, const int32_t* tw);
    // The FFT's first two stages over h complex values (h a multiple of 4):
    // per block of four, the 4-point transform with twiddles 1 and -i, each
    // output the floor of its exact sum over 4.
    void (*fft4)(int32_t* z, int h);
    // The QMF synthesis fold of two 64-value halves into 128 values: with
    // e = q[n] for even n, -q[n] for odd n, v[n] = sat((e - p[n]) << shift)
    // and v[127 - n] = sat((p[n] + e) << shift) for n < 64, the sums taken in
    // 64 bits; |p|, |q| < 2^30, 0 <= shift <= 8.
    void (*qmfSynthFold)(const int32_t* p, const int32_t* q, int32_t* v, int shift);
    // The QMF analysis window: u[n] = (the sum over j < 5 of x[n + 64j]
    // w[n + 64j]) >> 26, kept to its low 32 bits, for n < 64; x within 16
    // bits, |w| < 2^31.
    void (*qmfAnalysisWindow)(const int32_t* x, const int32_t* w, int32_t* u);
    // The QMF analysis output rotation over count complex values: x[k] =
    // sat((conj(z[k] w[k]) + 2^(shift - 1) (1 + i)) >> shift), each part
    // saturated; |w| <= 2^30, 1 <= shift <= 62.
    void (*qmfAnalysisPost)(const int32_t* z, const int32_t* w, int32_t* x, int count, int shift);
    // The SBR generator's covariances of count low bands over x's 40 rows of
    // 32 complex bands (64 values): with s(m) the band's value in row m,
    // each part >> 2, per band b into c[8b..8b + 7] the sums over n < 38 of
    // s(n + 2) conj(s(n + 1)) (re, im), s(n + 2) conj(s(n)) (re, im),
    // |s(n + 1)|^2, s(n + 1) conj(s(n)) (re, im) and |s(n)|^2, taken modulo
    // 2^64.
    void (*sbrCovariance)(const int32_t* x, int64_t* c, int count);
    // The SBR generator's filter over rows l0 <= l < l1 for count bands: with
    // x(r) = source band b of x's row r (32 complex bands a row) and y's rows
    // of 64 complex bands, y[l + 2] band b = sat((x(l + 2) 2^28 + c0[b]
    // x(l + 1) + c1[b] x(l)) >> 28), the sum taken modulo 2^64; c0 and c1 are
    // complex Q28 as four planes (c0 re, c0 im, c1 re, c1 im) of
    // kAacSbrFilterStride values, |c| < 2^31.
    void (*sbrHfFilter)(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0,
                        int l1);
    // The SBR envelope energies of count bands over rows l0 <= l < l1 of y (64
    // complex bands a row): e[b] = the sum of (re^2 + im^2) >> 4, modulo 2^64.
    void (*sbrEnergies)(const int32_t* y, int64_t* e, int count, int l0, int l1);
    // The parametric-stereo hybrid filter of QMF band 0 into eight complex
    // bands: out[b] = r30(the sum over m < 13 of in[12 - m] g[m][b]), in
    // holding 13 complex values oldest first and g 13 x 8 complex Q30
    // factors (|g| <= 2^30); the sum taken modulo 2^64, then rounded and
    // saturated.
    void (*psHybrid8)(const int32_t* in, const int32_t* g, int32_t* out);
    // Requantisation of n values of one band with scale factor sf (0..255):
    // out[i] = AacDequantValue(q[i], sf).
    void (*dequant)(const int16_t* q, int32_t* out, int n, int sf);
    // z[k] = x[k] w[k] over count complex values (a multiple of 4), each
    // part the high 32 bits of its 64-bit sum; |x| < 2^30.
    void (*cmulHi)(const int32_t* x, const int32_t* w, int32_t* z, int count);
    // The inverse transform's output rotation over h complex values of z (h
    // a multiple of 8), in place: with (re, im) the high 32 bits of z[j]
    // w[j], z's value 2j becomes (re + r) >> up and its value 2h - 1 - 2j
    // becomes (r - im) >> up, r = 2^(up - 1) (0 for up = 0); |z| < 2^30,
    // 0 <= up <= 30.
    void (*imdctPost)(int32_t* z, const int32_t* w, int h, int up);
    // The real QMF banks' small transforms: out[k] = sat((the sum over j < n
    // of x[j] mt[n j + k] + 2^(shift - 1)) >> shift) for k < n (n 8 or 16),
    // the sum taken modulo 2^64; 1 <= shift <= 62.
    void (*qmfRealMatrix)(const int32_t* x, const int32_t* mt, int32_t* out, int n, int shift);
    // The real SBR generator's covariances of count low bands over x's 40 rows
    // of 64 real bands: with s(m) the band's value in row m >> 2, per band b
    // into c[8b..8b + 7] the sums over n < 38 of s(n + 2) s(n + 1), 0,
    // s(n + 2) s(n), 0, s(n + 1)^2, s(n + 1) s(n), 0, s(n)^2 (the complex
    // entry's layout), taken modulo 2^64.
    void (*sbrCovarianceReal)(const int32_t* x, int64_t* c, int count);
    // The real SBR generator's filter (the transposition) over rows l0 <= l <
    // l1 for count bands of x's rows of 64 real values into y's rows of 128
    // words (the real values first): y[l + 2] band b =
    // sat((x(l + 2) 2^28 + c0[b] x(l + 1) + c1[b] x(l)) >> 28), the sum taken
    // modulo 2^64; c0 and c1 Q28 as two planes of kAacSbrFilterStride values.
    void (*sbrHfFilterReal)(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0,
                            int l1);
    // The real SBR envelope energies: e[b] = the sum over rows l0 <= l < l1 of
    // y (rows of 128 words, the real bands first) of v^2 >> 4, modulo 2^64.
    void (*sbrEnergiesReal)(const int32_t* y, int64_t* e, int count, int l0, int l1);
    // Real SBR envelope adjustment of one slot's count bands: each value
    // becomes sat(y * gain.m >> gain.shift) (as the complex entry), plus
    // noiseAmp[m] * noise[2m] >> 30 (the real parts of the noise entries),
    // plus add[m] when add is given, each sum saturated.
    void (*sbrApplyGainsReal)(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                              const int32_t* noise, const int32_t* add, int count);
    // The real mode's alias reduction of count gains (count <= 64) at one
    // exponent: with a = alpha[k] (Q15, 0..32768), g[k] becomes
    // (a * group + (32768 - a) * g[k]) >> 15, all values non-negative and
    // below 2^30; then e[k] * g[k] >> 30 is summed (modulo 2^64) into *after.
    void (*sbrAliasMix)(int32_t* g, const int32_t* e, const int32_t* alpha, int32_t group,
                        int count, int64_t* after);
    // The real QMF synthesis's folding of 64 bands x: returns up =
    // AacGuardBits(the OR of the magnitudes |x[i]|) - 4, and with xs[i] = x[i]
    // << up (x[i] >> -up for up < 0), a[j] = xs[j] + xs[63 - j] and a2[j] =
    // a[j] + a[31 - j], gives b[j] = xs[j] - xs[63 - j] (j < 32), b2[j] = a[j] -
    // a[31 - j] (j < 16), a3[j] = a2[j] + a2[15 - j] and b3[j] = a2[j] - a2[15
    // - j] (j < 8), all modulo 2^32.
    int (*qmfRealSynthSplit)(const int32_t* x, int32_t* b, int32_t* b2, int32_t* a3, int32_t* b3);
    // The real QMF synthesis's new block v (128 values) from its transform's
    // parts: V[2p + 1] = z[p] (p < 32), V[4p + 2] = d16[p] (p < 16), V[8p] =
    // c8[p] and V[8p + 4] = d8[p] (p < 8), V[64] = 0, each brought down by sh
    // > 0 places, rounded ((V >> sh) + ((V >> (sh - 1)) & 1)), or up by -sh
    // (-31 < sh < 0) and saturated; then v[n] = V[32 - n] (n < 32), V[n - 32]
    // (n < 96), 0 (n = 96) and -V[160 - n] modulo 2^32 (n > 96).
    void (*qmfRealSynthJoin)(const int32_t* z, const int32_t* d16, const int32_t* d8,
                             const int32_t* c8, int sh, int32_t* v);
    // The real QMF analysis's 32 bands from its transform's parts: with
    // e16[k] = e8[k] + o8[k] and e16[15 - k] = e8[k] - o8[k] (k < 8, modulo
    // 2^32), x[k] = (e16[k] + o16[k] + 1) >> 1 and x[31 - k] = (e16[k] -
    // o16[k] + 1) >> 1 (k < 16), the sums taken in 64 bits, kept to 32.
    void (*qmfRealAnalysisJoin)(const int32_t* o16, const int32_t* o8, const int32_t* e8,
                                int32_t* x);
};

// The reference all-pass chain, for the vector entries' last bands.
void AacPsAllPassRef(const int32_t* s, int32_t* out, int32_t* d, int32_t* z0, int32_t* z1,
                     int32_t* z2, const int32_t* phi, const int32_t* q, const int32_t* a,
                     int count);

// The reference gain application, likewise.
void AacSbrApplyGainsRef(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                         const int32_t* noise, const int32_t* add, int count);

// The reference mixing and powers, likewise.
void AacPsMixRef(int32_t* s, int32_t* left, const int32_t* d, const int32_t* h, const int32_t* g,
                 int count);
void AacPsPowerRef(const int32_t* x, uint64_t* p, int count);
void AacQmfAnalysisPostRef(const int32_t* z, const int32_t* w, int32_t* x, int count, int shift);
void AacImdctPostRef(int32_t* z, const int32_t* w, int h, int up);
void AacDequantRef(const int16_t* q, int32_t* out, int n, int sf);
void AacSbrCovarianceRef(const int32_t* x, int64_t* c, int count);
void AacSbrHfFilterRef(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0,
                       int l1);
void AacSbrEnergiesRef(const int32_t* y, int64_t* e, int count, int l0, int l1);
void AacQmfRealMatrixRef(const int32_t* x, const int32_t* mt, int32_t* out, int n, int shift);
void AacSbrCovarianceRealRef(const int32_t* x, int64_t* c, int count);
void AacSbrHfFilterRealRef(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0,
                           int l1);
void AacSbrEnergiesRealRef(const int32_t* y, int64_t* e, int count, int l0, int l1);
void AacSbrApplyGainsRealRef(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                             const int32_t* noise, const int32_t* add, int count);
void AacSbrAliasMixRef(int32_t* g, const int32_t* e, const int32_t* alpha, int32_t group, int count,
                       int64_t* after);
int AacQmfRealSynthSplitRef(const int32_t* x, int32_t* b, int32_t* b2, int32_t* a3, int32_t* b3);
void AacQmfRealSynthJoinRef(const int32_t* z, const int32_t* d16, const int32_t* d8,
                            const int32_t* c8, int sh, int32_t* v);
void AacQmfRealAnalysisJoinRef(const int32_t* o16, const int32_t* o8, const int32_t* e8,
                               int32_t* x);

// A QMF synthesis sum (rounding term included) to a 16-bit sample: it
// carries 34 fractional bits.
static inline int16_t AacQmfSynthRound(uint64_t acc) {
    int64_t v = (int64_t)acc >> 34;
    return (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// The table for the level in force.
const AacDspTable& AacDsp();
// The table of one level (lower when the processor lacks it), for tests.
const AacDspTable& AacDspAt(plat::SimdLevel level);

// Level entries (AacDspSse2.cpp, AacDspAvx2.cpp).
void AacFillDspSse2(AacDspTable* t);
void AacFillDspAvx2(AacDspTable* t);
