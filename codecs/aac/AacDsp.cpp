/*
 * Provides the fixed-point inner loops of the decoder (FFT passes, windowing, QMF banks, SBR and
 * parametric stereo) in plain C++ and gathers them into one table of function pointers per SIMD
 * level. The tables are built once, on first use: level 0 holds the C++ routines, and each higher
 * level copies the one below before a fill function may replace entries. Callers fetch a table
 * through AacDsp or AacDspAt and call through it. The kernels keep no state of their own, so delay
 * lines, overlap and scaling exponents live in the caller's buffers and arguments. Many sums run
 * in unsigned 64-bit so that overflow wraps in a defined way.
 */
#include "codecs/aac/AacDsp.h"

#include "codecs/aac/AacFixed.h"

namespace {

// Drops the low 32 bits of a product, rounding towards minus infinity. A factor of 2^30 thus gives
// a quarter of the other operand and one of 2^31 a half, which fixes the twiddle scales of the FFT
// passes below.
inline int32_t Hi32(int64_t v) {
    return (int32_t)(v >> 32);
}

// One radix-4 pass over h complex values, joining four transforms of q points into one of 4q. The
// table tw holds three runs of q complex factors, one for each quarter after the first. The result
// is scaled by 1/4.
void Radix4C(int32_t* z, int h, int q, const int32_t* tw) {
    for (int i = 0; i < h; i += 4 * q) {
        for (int k = 0; k < q; k++) {
            int32_t* p0 = z + 2 * (i + k);
            int32_t* p1 = p0 + 2 * q;
            int32_t* p2 = p0 + 4 * q;
            int32_t* p3 = p0 + 6 * q;
            const int32_t* w1 = tw + 2 * k;
            const int32_t* w2 = w1 + 2 * q;
            const int32_t* w3 = w2 + 2 * q;
            // Because the input is in bit-reversed order, the second quarter holds the transform
            // of the inputs with index 2 modulo 4. That is why t1 pairs with a0 below, while t2
            // and t3 form the odd pair.
            int32_t t1r = Hi32((int64_t)p1[0] * w1[0] - (int64_t)p1[1] * w1[1]);
            int32_t t1i = Hi32((int64_t)p1[0] * w1[1] + (int64_t)p1[1] * w1[0]);
            int32_t t2r = Hi32((int64_t)p2[0] * w2[0] - (int64_t)p2[1] * w2[1]);
            int32_t t2i = Hi32((int64_t)p2[0] * w2[1] + (int64_t)p2[1] * w2[0]);
            int32_t t3r = Hi32((int64_t)p3[0] * w3[0] - (int64_t)p3[1] * w3[1]);
            int32_t t3i = Hi32((int64_t)p3[0] * w3[1] + (int64_t)p3[1] * w3[0]);
            // The first quarter has no twiddle, so it is shifted by 2 to match the others, whose
            // factors have 2^30 as one: Hi32 then leaves x * 2^30 / 2^32 = x / 4.
            int32_t a0r = p0[0] >> 2, a0i = p0[1] >> 2;
            int32_t ar = a0r + t1r, ai = a0i + t1i, br = a0r - t1r, bi = a0i - t1i;
            int32_t cr = t2r + t3r, ci = t2i + t3i, dr = t2r - t3r, di = t2i - t3i;
            p0[0] = ar + cr;
            p0[1] = ai + ci;
            p2[0] = ar - cr;
            p2[1] = ai - ci;
            // (-i) * d = (d.im, -d.re)
            p1[0] = br + di;
            p1[1] = bi - dr;
            p3[0] = br - di;
            p3[1] = bi + dr;
        }
    }
}

// Adds the windowed start of this block to the saved overlap. Both terms are at 8 times the output
// scale; the 4 rounds to nearest, so a sum of 20 gives 24 >> 3 = 3.
void OverlapOutC(const int32_t* ov, const int32_t* x, const int32_t* w, int16_t* out, int count) {
    for (int n = 0; n < count; n++)
        out[n] = AacSat16((ov[n] + Hi32((int64_t)x[n] * w[n]) + 4) >> 3);
}

// Keeps the windowed second part at the same 8-fold scale, unrounded, so that OverlapOutC can add
// it directly next time.
void WindowTailC(const int32_t* y, const int32_t* w, int32_t* ov, int count) {
    for (int n = 0; n < count; n++) ov[n] = Hi32((int64_t)y[n] * w[n]);
}

// The sums wrap modulo 2^64 like the vector routines' lanes do: hostile
// streams can push them past 64 bits, and the result must stay defined.
void QmfSynthOutC(const int32_t* v, const int32_t* w, int16_t* out) {
    // Each output sums ten products. From v, seen as ten blocks of 128, they take the first half
    // of the even blocks and the second half of the odd ones, so v must hold 1280 values and w
    // 640.
    for (int k = 0; k < 64; k++) {
        uint64_t acc = (uint64_t)1 << 33;
        for (int n = 0; n < 5; n++) {
            acc += (uint64_t)((int64_t)v[256 * n + k] * w[128 * n + k]);
            acc += (uint64_t)((int64_t)v[256 * n + 192 + k] * w[128 * n + 64 + k]);
        }
        out[k] = AacQmfSynthRound(acc);
    }
}

// The sums wrap like the vector lanes do.
void Radix2C(int32_t* z, int h, int q, const int32_t* tw) {
    for (int i = 0; i < h; i += 2 * q)
        for (int k = 0; k < q; k++) {
            int32_t* a = z + 2 * (i + k);
            int32_t* b = a + 2 * q;
            const int32_t* w = tw + 2 * k;
            uint32_t tr = (uint32_t)Hi32((int64_t)b[0] * w[0] - (int64_t)b[1] * w[1]);
            uint32_t ti = (uint32_t)Hi32((int64_t)b[0] * w[1] + (int64_t)b[1] * w[0]);
            uint32_t ar = (uint32_t)(a[0] >> 1), ai = (uint32_t)(a[1] >> 1);
            a[0] = (int32_t)(ar + tr);
            a[1] = (int32_t)(ai + ti);
            b[0] = (int32_t)(ar - tr);
            b[1] = (int32_t)(ai - ti);
        }
}

// First FFT pass: groups of four points, whose twiddles are just 1 and -i and need no
// multiplication. Input is in bit-reversed order (0, 2, 1, 3), output in natural order. The 64-bit
// sums of four values divided by 4 fit 32 bits again, whatever the input.
void Fft4C(int32_t* z, int h) {
    for (int i = 0; i < h; i += 4) {
        int32_t* a = z + 2 * i;
        int64_t b0r = (int64_t)a[0] + a[2], b0i = (int64_t)a[1] + a[3];
        int64_t b1r = (int64_t)a[0] - a[2], b1i = (int64_t)a[1] - a[3];
        int64_t b2r = (int64_t)a[4] + a[6], b2i = (int64_t)a[5] + a[7];
        int64_t b3r = (int64_t)a[4] - a[6], b3i = (int64_t)a[5] - a[7];
        a[0] = (int32_t)((b0r + b2r) >> 2);
        a[1] = (int32_t)((b0i + b2i) >> 2);
        a[4] = (int32_t)((b0r - b2r) >> 2);
        a[5] = (int32_t)((b0i - b2i) >> 2);
        a[2] = (int32_t)((b1r + b3i) >> 2);
        a[3] = (int32_t)((b1i - b3r) >> 2);
        a[6] = (int32_t)((b1r - b3i) >> 2);
        a[7] = (int32_t)((b1i + b3r) >> 2);
    }
}

// Unfolds two 64-value transforms into 128 values, filling v from both ends. With n = 1, p = 5, q
// = 3 and shift = 1, e is -3, so v[1] = -16 and v[126] = 4.
void QmfSynthFoldC(const int32_t* p, const int32_t* q, int32_t* v, int shift) {
    for (int n = 0; n < 64; n++) {
        int64_t e = n & 1 ? -(int64_t)q[n] : q[n];
        // Multiplying by a power of two instead of shifting keeps negative values well defined;
        // the 64-bit product is clamped afterwards. The shift must not be negative.
        v[n] = AacSat32((e - p[n]) * ((int64_t)1 << shift));
        v[127 - n] = AacSat32((p[n] + e) * ((int64_t)1 << shift));
    }
}

// Folds 320 windowed samples into 64 sums of five products each. The result is truncated and not
// clamped, so the input scale must keep it within 32 bits.
void QmfAnalysisWindowC(const int32_t* x, const int32_t* w, int32_t* u) {
    for (int n = 0; n < 64; n++) {
        int64_t acc = 0;
        for (int j = 0; j < 5; j++) acc += (int64_t)x[n + 64 * j] * w[n + 64 * j];
        u[n] = (int32_t)(acc >> 26);
    }
}

// Complex product, high words only. Both parts of x are read before z is written, so z may be the
// same array as x.
void CMulHiC(const int32_t* x, const int32_t* w, int32_t* z, int count) {
    for (int k = 0; k < count; k++) {
        int64_t a = x[2 * k], b = x[2 * k + 1], c = w[2 * k], s = w[2 * k + 1];
        z[2 * k] = (int32_t)((a * c - b * s) >> 32);
        z[2 * k + 1] = (int32_t)((a * s + b * c) >> 32);
    }
}

// Returns a Q30 product to integer scale, with halves rounded up: 1.5 becomes 2 and -1.5 becomes
// -1.
inline int32_t Round30(int64_t v) {
    return AacSat32((v + ((int64_t)1 << 29)) >> 30);
}

// Splits 13 complex samples into 8 complex bands. Row m of g holds the eight band coefficients for
// sample 12 - m, so the filter runs backwards over the input.
void PsHybrid8C(const int32_t* in, const int32_t* g, int32_t* out) {
    for (int b = 0; b < 8; b++) {
        uint64_t re = 0, im = 0;
        for (int m = 0; m < 13; m++) {
            const int32_t* c = g + 16 * m + 2 * b;
            const int32_t* x = in + 2 * (12 - m);
            re += (uint64_t)((int64_t)x[0] * c[0]) - (uint64_t)((int64_t)x[1] * c[1]);
            im += (uint64_t)((int64_t)x[0] * c[1]) + (uint64_t)((int64_t)x[1] * c[0]);
        }
        // The rounding term wraps like the vector lanes do.
        out[2 * b] = AacSat32((int64_t)(re + ((uint64_t)1 << 29)) >> 30);
        out[2 * b + 1] = AacSat32((int64_t)(im + ((uint64_t)1 << 29)) >> 30);
    }
}

}  // namespace

// Delays and rotates each complex value, then sends it through three all-pass links in series. The
// caller sets the delays by which slot of d and of z0 to z2 it passes: a slot gives back what the
// previous call on it stored. Tables q and a have 60 values per link, so count may be at most 30.
void AacPsAllPassRef(const int32_t* s, int32_t* out, int32_t* d, int32_t* z0, int32_t* z1,
                     int32_t* z2, const int32_t* phi, const int32_t* q, const int32_t* a,
                     int count) {
    int32_t* zs[3] = {z0, z1, z2};
    for (int i = 0; i < count; i++) {
        int32_t* di = d + 2 * i;
        const int32_t* p = phi + 2 * i;
        int32_t x[2] = {Round30((int64_t)di[0] * p[0] - (int64_t)di[1] * p[1]),
                        Round30((int64_t)di[0] * p[1] + (int64_t)di[1] * p[0])};
        // The old content of the slot went into x above; only now may the new input replace it.
        di[0] = s[2 * i];
        di[1] = s[2 * i + 1];
        for (int m = 0; m < 3; m++) {
            int32_t* z = zs[m] + 2 * i;
            const int32_t* c = q + 60 * m + 2 * i;
            int32_t rot[2] = {Round30((int64_t)z[0] * c[0] - (int64_t)z[1] * c[1]),
                              Round30((int64_t)z[0] * c[1] + (int64_t)z[1] * c[0])};
            // One real gain serves both components, read from the even positions of a.
            int64_t am = a[60 * m + 2 * i];
            for (int k = 0; k < 2; k++) {
                // The link's output w uses the old delayed value, and the new state uses w, so the
                // order matters. With a gain of 0.5, rot = 100 and x = 40: w = 100 - 20 = 80, z
                // becomes 40 + 40 = 80, and 80 goes on to the next link.
                int32_t w = AacSat32((int64_t)rot[k] - ((am * x[k] + ((int64_t)1 << 29)) >> 30));
                z[k] = AacSat32((int64_t)x[k] + ((am * w + ((int64_t)1 << 29)) >> 30));
                x[k] = w;
            }
        }
        out[2 * i] = x[0];
        out[2 * i + 1] = x[1];
    }
}

// Scales each complex band value by its gain, then adds noise and, when add is not null, a further
// signal. A gain is a pair of mantissa and right shift: mantissa 3 with shift 1 turns 10 into 15.
// Each step saturates, so changing their order can change the result.
void AacSbrApplyGainsRef(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                         const int32_t* noise, const int32_t* add, int count) {
    for (int m = 0; m < count; m++) {
        int64_t g = gain[2 * m];
        int sh = gain[2 * m + 1];
        for (int c = 0; c < 2; c++) {
            int32_t v = AacSat32((y[2 * m + c] * g) >> sh);
            v = AacAddSat(v, (int32_t)(((int64_t)noiseAmp[m] * noise[2 * m + c]) >> 30));
            if (add) v = AacAddSat(v, add[2 * m + c]);
            y[2 * m + c] = v;
        }
    }
}

namespace {

// a x + b y for Q30 a, b: each product halved first so the sum fits.
inline int32_t Mix(int32_t a, int32_t x, int32_t b, int32_t y) {
    int64_t s = (((int64_t)a * x) >> 1) + (((int64_t)b * y) >> 1);
    // The halved products are Q29, hence a shift of 29 and a rounding term of 2^28.
    return AacSat32((s + ((int64_t)1 << 28)) >> 29);
}

}  // namespace

// Makes two channels from the mono signal s and its decorrelated copy d, which is first scaled by
// the Q30 gain g. The matrix h has four rows kAacPsMixStride apart: rows 0 and 2 give left, rows 1
// and 3 the other channel, which replaces s. Hence v is read before s is written.
void AacPsMixRef(int32_t* s, int32_t* left, const int32_t* d, const int32_t* h, const int32_t* g,
                 int count) {
    for (int k = 0; k < count; k++)
        for (int c = 0; c < 2; c++) {
            int32_t e = Round30((int64_t)d[2 * k + c] * g[k]), v = s[2 * k + c];
            const int32_t* hk = h + k;
            left[2 * k + c] = Mix(hk[0], v, hk[2 * kAacPsMixStride], e);
            s[2 * k + c] = Mix(hk[kAacPsMixStride], v, hk[3 * kAacPsMixStride], e);
        }
}

// Squared magnitude of each complex value. Two squares of -2^31 add up to 2^63, which needs the
// unsigned type; the shift by 8 leaves at most 2^55, so 256 results can still be summed in 64
// bits.
void AacPsPowerRef(const int32_t* x, uint64_t* p, int count) {
    for (int k = 0; k < count; k++)
        p[k] = ((uint64_t)((int64_t)x[2 * k] * x[2 * k]) +
                (uint64_t)((int64_t)x[2 * k + 1] * x[2 * k + 1])) >>
               8;
}

// Multiplies by the twiddle and conjugates the product, hence the negated imaginary part. The
// shift must be at least 1, since the rounding term is 1 << (shift - 1).
void AacQmfAnalysisPostRef(const int32_t* z, const int32_t* w, int32_t* x, int count, int shift) {
    int64_t round = (int64_t)1 << (shift - 1);
    for (int k = 0; k < count; k++) {
        int64_t re = z[2 * k], im = z[2 * k + 1], c = w[2 * k], s = w[2 * k + 1];
        x[2 * k] = AacSat32((re * c - im * s + round) >> shift);
        x[2 * k + 1] = AacSat32((-(re * s + im * c) + round) >> shift);
    }
}

namespace {

// a conj(b) of two complex values, added to (re, im) modulo 2^64.
inline void AddConjProduct(const int64_t* a, const int64_t* b, uint64_t* sum) {
    sum[0] += (uint64_t)(a[0] * b[0] + a[1] * b[1]);
    sum[1] += (uint64_t)(a[1] * b[0] - a[0] * b[1]);
}

}  // namespace

// Correlates each band with itself at delays of one and two slots, over 38 slots. The eight
// results per band are the complex products of delays 0 and 1, then 0 and 2, the energy at delay
// 1, the complex product of delays 1 and 2, and the energy at delay 2. A slot is 64 values, so 32
// complex bands at most.
void AacSbrCovarianceRef(const int32_t* x, int64_t* c, int count) {
    for (int b = 0; b < count; b++) {
        uint64_t sum[8] = {};
        for (int n = 0; n < 38; n++) {
            int64_t s[3][2];
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 2; k++) s[i][k] = x[64 * (n + 2 - i) + 2 * b + k] >> 2;
            AddConjProduct(s[0], s[1], sum);
            AddConjProduct(s[0], s[2], sum + 2);
            sum[4] += (uint64_t)(s[1][0] * s[1][0] + s[1][1] * s[1][1]);
            AddConjProduct(s[1], s[2], sum + 5);
            sum[7] += (uint64_t)(s[2][0] * s[2][0] + s[2][1] * s[2][1]);
        }
        for (int i = 0; i < 8; i++) c[8 * b + i] = (int64_t)sum[i];
    }
}

// Values j and h - 1 - j share their output slots: done together.
void AacImdctPostRef(int32_t* z, const int32_t* w, int h, int up) {
    // Without a shift there is nothing to round, and 1 << -1 would be undefined.
    int64_t round = up ? (int64_t)1 << (up - 1) : 0;
    int m = 2 * h;
    // With h = 4, the pair j = 0 and jj = 3 reads slots 0, 1, 6 and 7 and writes the same four, so
    // working in place loses nothing. An odd h would leave its middle value untouched.
    for (int j = 0; j < h / 2; j++) {
        int jj = h - 1 - j;
        int64_t a = z[2 * j], b = z[2 * j + 1], a2 = z[2 * jj], b2 = z[2 * jj + 1];
        int64_t c = w[2 * j], s = w[2 * j + 1], c2 = w[2 * jj], s2 = w[2 * jj + 1];
        int64_t re = (a * c - b * s) >> 32, im = (a * s + b * c) >> 32;
        int64_t re2 = (a2 * c2 - b2 * s2) >> 32, im2 = (a2 * s2 + b2 * c2) >> 32;
        z[2 * j] = (int32_t)((re + round) >> up);
        z[m - 1 - 2 * j] = (int32_t)((-im + round) >> up);
        z[2 * jj] = (int32_t)((re2 + round) >> up);
        z[m - 1 - 2 * jj] = (int32_t)((-im2 + round) >> up);
    }
}

// Predicts each high band from a low one: y = x[l] + c0 * x[l-1] + c1 * x[l-2], complex, with Q28
// coefficients. The rows of coef are real c0, imaginary c0, real c1, imaginary c1.
void AacSbrHfFilterRef(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0,
                       int l1) {
    const int P = kAacSbrFilterStride;
    for (int b = 0; b < count; b++) {
        int64_t c0r = coef[b], c0i = coef[P + b], c1r = coef[2 * P + b], c1i = coef[3 * P + b];
        for (int l = l0; l < l1; l++) {
            // Slot l sits in row l + 2, so that slot 0 still finds its two predecessors in rows 0
            // and 1. Rows are 64 values apart in x but 128 in y.
            const int32_t* x0 = x + 64 * (l + 2) + 2 * b;
            const int32_t* x1 = x0 - 64;
            const int32_t* x2 = x1 - 64;
            // The direct term is scaled by 2^28 to line up with the Q28 products. With x0 = 8, x1
            // = 4 and c0 = 2^27 (one half), the result is 10.
            uint64_t re = (uint64_t)((int64_t)x0[0] * (1 << 28)) + (uint64_t)(c0r * x1[0]) -
                          (uint64_t)(c0i * x1[1]) + (uint64_t)(c1r * x2[0]) -
                          (uint64_t)(c1i * x2[1]);
            uint64_t im = (uint64_t)((int64_t)x0[1] * (1 << 28)) + (uint64_t)(c0r * x1[1]) +
                          (uint64_t)(c0i * x1[0]) + (uint64_t)(c1r * x2[1]) +
                          (uint64_t)(c1i * x2[0]);
            int32_t* out = y + 128 * (l + 2) + 2 * b;
            out[0] = AacSat32((int64_t)re >> 28);
            out[1] = AacSat32((int64_t)im >> 28);
        }
    }
}

// Energy of each band over slots l0 to l1 - 1. Here l counts rows of y directly, without the
// two-row offset of the HF filter, so callers must add it. The shift by 4 keeps up to 15
// full-scale slots within the signed result.
void AacSbrEnergiesRef(const int32_t* y, int64_t* e, int count, int l0, int l1) {
    for (int b = 0; b < count; b++) {
        uint64_t sum = 0;
        for (int l = l0; l < l1; l++) {
            const int32_t* v = y + 128 * l + 2 * b;
            sum += ((uint64_t)((int64_t)v[0] * v[0]) + (uint64_t)((int64_t)v[1] * v[1])) >> 4;
        }
        e[b] = (int64_t)sum;
    }
}

// Multiplies a vector by an n by n matrix stored with one row per input value. The output must not
// overlap x, which is read again for each output; shift must be at least 1.
void AacQmfRealMatrixRef(const int32_t* x, const int32_t* mt, int32_t* out, int n, int shift) {
    for (int k = 0; k < n; k++) {
        uint64_t acc = (uint64_t)1 << (shift - 1);
        for (int j = 0; j < n; j++) acc += (uint64_t)((int64_t)x[j] * mt[n * j + k]);
        out[k] = AacSat32((int64_t)acc >> shift);
    }
}

// Real-valued counterpart of AacSbrCovarianceRef: one value per band and slot. It keeps the
// eight-value layout, with zeros where the imaginary parts would be.
void AacSbrCovarianceRealRef(const int32_t* x, int64_t* c, int count) {
    for (int b = 0; b < count; b++) {
        uint64_t s01 = 0, s02 = 0, s11 = 0, s12 = 0, s22 = 0;
        for (int n = 0; n < 38; n++) {
            int64_t a = x[64 * (n + 2) + b] >> 2, p = x[64 * (n + 1) + b] >> 2,
                    q = x[64 * n + b] >> 2;
            s01 += (uint64_t)(a * p);
            s02 += (uint64_t)(a * q);
            s11 += (uint64_t)(p * p);
            s12 += (uint64_t)(p * q);
            s22 += (uint64_t)(q * q);
        }
        int64_t* o = c + 8 * b;
        o[0] = (int64_t)s01;
        o[1] = 0;
        o[2] = (int64_t)s02;
        o[3] = 0;
        o[4] = (int64_t)s11;
        o[5] = (int64_t)s12;
        o[6] = 0;
        o[7] = (int64_t)s22;
    }
}

void AacSbrHfFilterRealRef(const int32_t* x, int32_t* y, const int32_t* coef, int count, int l0,
                           int l1) {
    const int P = kAacSbrFilterStride;
    for (int b = 0; b < count; b++) {
        // Real coefficients take two rows, so row 1 holds c1 here, where the complex filter has
        // the imaginary part of c0.
        int64_t c0 = coef[b], c1 = coef[P + b];
        for (int l = l0; l < l1; l++) {
            const int32_t* x0 = x + 64 * (l + 2) + b;
            uint64_t v = (uint64_t)((int64_t)x0[0] * (1 << 28)) + (uint64_t)(c0 * x0[-64]) +
                         (uint64_t)(c1 * x0[-128]);
            y[128 * (l + 2) + b] = AacSat32((int64_t)v >> 28);
        }
    }
}

void AacSbrEnergiesRealRef(const int32_t* y, int64_t* e, int count, int l0, int l1) {
    for (int b = 0; b < count; b++) {
        uint64_t sum = 0;
        for (int l = l0; l < l1; l++) {
            int64_t v = y[128 * l + b];
            sum += (uint64_t)(v * v) >> 4;
        }
        e[b] = (int64_t)sum;
    }
}

void AacSbrApplyGainsRealRef(int32_t* y, const int32_t* gain, const int32_t* noiseAmp,
                             const int32_t* noise, const int32_t* add, int count) {
    for (int m = 0; m < count; m++) {
        int32_t v = AacSat32((y[m] * (int64_t)gain[2 * m]) >> gain[2 * m + 1]);
        // The noise is still stored as complex pairs, of which the real part is used; y and add
        // have one value per band.
        v = AacAddSat(v, (int32_t)(((int64_t)noiseAmp[m] * noise[2 * m]) >> 30));
        if (add) v = AacAddSat(v, add[m]);
        y[m] = v;
    }
}

// Pulls each gain towards the group's gain by a Q15 weight, where 32768 replaces it and 0 leaves
// it alone. With alpha = 16384, group = 200 and g = 100, the gain becomes 150. The energy returned
// in after uses the new gains.
void AacSbrAliasMixRef(int32_t* g, const int32_t* e, const int32_t* alpha, int32_t group, int count,
                       int64_t* after) {
    uint64_t sum = 0;
    for (int k = 0; k < count; k++) {
        int64_t a = alpha[k];
        g[k] = (int32_t)((a * group + (32768 - a) * g[k]) >> 15);
        sum += (uint64_t)(((int64_t)e[k] * g[k]) >> 30);
    }
    *after = (int64_t)sum;
}

// Folds 64 values three times into sums and differences, the even and odd halves of a cosine
// transform. The outputs are the differences of each level (32, 16 and 8 values) and the last 8
// sums. They are scaled by 2^up, and the returned up lets the caller take that out again.
int AacQmfRealSynthSplitRef(const int32_t* x, int32_t* b, int32_t* b2, int32_t* a3, int32_t* b3) {
    uint32_t orMag = 0;
    for (int i = 0; i < 64; i++) {
        // Magnitude without a branch, in unsigned arithmetic so that -2^31 gives 2^31. The OR of
        // all magnitudes has the same top bit as the largest.
        uint32_t sign = (uint32_t)(x[i] >> 31);
        orMag |= ((uint32_t)x[i] ^ sign) - sign;
    }
    // Each of the three fold levels can double a value, so room for an eightfold growth has to be
    // held back. A negative up shifts right instead.
    int up = AacGuardBits(orMag) - 4;
    uint32_t xs[64], a[32], a2[16];
    for (int i = 0; i < 64; i++) xs[i] = up >= 0 ? (uint32_t)x[i] << up : (uint32_t)(x[i] >> -up);
    for (int j = 0; j < 32; j++) {
        a[j] = xs[j] + xs[63 - j];
        b[j] = (int32_t)(xs[j] - xs[63 - j]);
    }
    for (int j = 0; j < 16; j++) {
        a2[j] = a[j] + a[31 - j];
        b2[j] = (int32_t)(a[j] - a[31 - j]);
    }
    for (int j = 0; j < 8; j++) {
        a3[j] = (int32_t)(a2[j] + a2[15 - j]);
        b3[j] = (int32_t)(a2[j] - a2[15 - j]);
    }
    return up;
}

// Interleaves the four partial transforms by index: z fills the odd places, d16 those of the form
// 4p + 2, d8 those of 8p + 4 and c8 those of 8p. It then rescales them and unfolds them into 128
// values.
void AacQmfRealSynthJoinRef(const int32_t* z, const int32_t* d16, const int32_t* d8,
                            const int32_t* c8, int sh, int32_t* v) {
    int32_t V[65];
    for (int p = 0; p < 32; p++) V[2 * p + 1] = z[p];
    for (int p = 0; p < 16; p++) V[4 * p + 2] = d16[p];
    for (int p = 0; p < 8; p++) {
        V[8 * p + 4] = d8[p];
        V[8 * p] = c8[p];
    }
    // The scaling loops run over 65 entries, so the last one must be set too.
    V[64] = 0;
    // A positive sh shifts right with rounding: 6 with sh = 2 gives 1 + 1 = 2. A negative one
    // shifts left and saturates, and zero leaves the values as they are.
    if (sh > 0) {
        // Rounded without a wider sum: the half-unit bit added after the shift.
        for (int m = 0; m < 65; m++) V[m] = (V[m] >> sh) + ((V[m] >> (sh - 1)) & 1);
    } else if (sh < 0) {
        for (int m = 0; m < 65; m++) V[m] = AacSat32((int64_t)V[m] * ((int64_t)1 << -sh));
    }
    // The unfolded block is even around index 32 and odd around index 96, where it is therefore
    // zero. The last part negates in unsigned arithmetic, so that -2^31 wraps instead of
    // overflowing.
    for (int n = 0; n < 32; n++) v[n] = V[32 - n];
    for (int n = 32; n < 96; n++) v[n] = V[n - 32];
    v[96] = 0;
    for (int n = 97; n < 128; n++) v[n] = (int32_t)(0u - (uint32_t)V[160 - n]);
}

// Rebuilds 32 values from the even and odd parts, 8 to 16 and then 16 to 32, each time filling
// from both ends. The first level wraps; the second halves with rounding, so e16 = 5 and o16 = 2
// give 4 and 2.
void AacQmfRealAnalysisJoinRef(const int32_t* o16, const int32_t* o8, const int32_t* e8,
                               int32_t* x) {
    int32_t e16[16];
    for (int k = 0; k < 8; k++) {
        e16[k] = (int32_t)((uint32_t)e8[k] + (uint32_t)o8[k]);
        e16[15 - k] = (int32_t)((uint32_t)e8[k] - (uint32_t)o8[k]);
    }
    for (int k = 0; k < 16; k++) {
        x[k] = (int32_t)(((int64_t)e16[k] + o16[k] + 1) >> 1);
        x[31 - k] = (int32_t)(((int64_t)e16[k] - o16[k] + 1) >> 1);
    }
}

namespace {

struct Tables {
    AacDspTable at[4];
    Tables() {
        // Entries are matched by position, so this order must follow the members of AacDspTable.
        // Several neighbours in purpose share a signature, such as the complex and real energy
        // routines, and swapping them would still compile.
        AacDspTable c = {Radix4C,
                         OverlapOutC,
                         WindowTailC,
                         QmfSynthOutC,
                         AacPsAllPassRef,
                         AacSbrApplyGainsRef,
                         AacPsMixRef,
                         AacPsPowerRef,
                         Radix2C,
                         Fft4C,
                         QmfSynthFoldC,
                         QmfAnalysisWindowC,
                         AacQmfAnalysisPostRef,
                         AacSbrCovarianceRef,
                         AacSbrHfFilterRef,
                         AacSbrEnergiesRef,
                         PsHybrid8C,
                         AacDequantRef,
                         CMulHiC,
                         AacImdctPostRef,
                         AacQmfRealMatrixRef,
                         AacSbrCovarianceRealRef,
                         AacSbrHfFilterRealRef,
                         AacSbrEnergiesRealRef,
                         AacSbrApplyGainsRealRef,
                         AacSbrAliasMixRef,
                         AacQmfRealSynthSplitRef,
                         AacQmfRealSynthJoinRef,
                         AacQmfRealAnalysisJoinRef};
        for (AacDspTable& t : at) t = c;
        plat::SimdLevel hw = plat::HardwareSimdLevel();
        for (int l = 1; l < 4; l++) {
            // Copying comes before the hardware test, so a level above what the processor supports
            // repeats the best supported one. A routine without a faster form at this level
            // likewise keeps the one from below.
            at[l] = at[l - 1];
            if (l > (int)hw) continue;
            if (l == (int)plat::SimdLevel::SSE2) AacFillDspSse2(&at[l]);
            if (l == (int)plat::SimdLevel::AVX2) AacFillDspAvx2(&at[l]);
        }
    }
};

const Tables& All() {
    // Built on the first call, by one thread even if several arrive together, and kept until the
    // program ends, so the references handed out stay valid.
    static const Tables t;
    return t;
}

}  // namespace

// The level is used as an index without a check, so it must be 0 to 3.
const AacDspTable& AacDspAt(plat::SimdLevel level) {
    return All().at[(int)level];
}

// Asks for the active level on each call, so a change of level takes effect with the next lookup,
// but not in a reference already held.
const AacDspTable& AacDsp() {
    return AacDspAt(plat::ActiveSimdLevel());
}
