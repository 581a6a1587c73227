#include "codecs/aac/SbrQmf.h"

#include <cmath>
#include <cstring>

#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacDsp.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/SbrTables.h"

namespace {

// Modulation tables, computed once from their formulas.
struct QmfTables {
    // Synthesis through two 64-point DCT-IVs, each a 32-point FFT between
    // rotations: input rotations by -pi (k + 1/4) / 64 at bit-reversed k
    // (twice, one set per transform), output rotations by -pi k / 64; Q31.
    uint8_t rev32[32];
    alignas(64) int32_t dctPre[64][2];
    int32_t dctPost[32][2];
    // Analysis through two 32-point DCT-IVs, each a 16-point FFT between
    // rotations (Q31, laid out as the synthesis's), then output rotations by
    // 3 pi (k + 0.5) / 128 (Q30). The window's even taps, last first.
    uint8_t rev16[16];
    int32_t anPre[32][2];
    int32_t anPost[16][2];
    int32_t anRotate[32][2];
    alignas(64) int32_t anWindowRev[320];
    // Down-sampled synthesis: e^(i pi (k + 0.5)(2n - 127.5) / 64) for n < 64,
    // k < 32 (cos, sin), Q30.
    int32_t ds[64][32][2];
    QmfTables() {
        const double pi = 3.14159265358979323846;
        auto q = [](double v, int bits) {
            double r = std::round(v * (double)((int64_t)1 << bits));
            return (int32_t)(r > INT32_MAX ? INT32_MAX : r);
        };
        auto reversed = [](int k, int bits) {
            int r = 0;
            for (int b = 0; b < bits; b++) r |= ((k >> b) & 1) << (bits - 1 - b);
            return r;
        };
        for (int n = 0; n < 64; n++)
            for (int k = 0; k < 32; k++) {
                double a = pi * (k + 0.5) * (2 * n - 127.5) / 64;
                ds[n][k][0] = q(std::cos(a), 30);
                ds[n][k][1] = q(std::sin(a), 30);
            }
        for (int k = 0; k < 32; k++) {
            anRotate[k][0] = q(std::cos(3 * pi * (k + 0.5) / 128), 30);
            anRotate[k][1] = q(std::sin(3 * pi * (k + 0.5) / 128), 30);
        }
        for (int k = 0; k < 16; k++) {
            rev16[k] = (uint8_t)reversed(k, 4);
            double a = pi * (k + 0.25) / 32;
            for (int j = 0; j < 2; j++) {
                anPre[16 * j + rev16[k]][0] = q(std::cos(a), 31);
                anPre[16 * j + rev16[k]][1] = q(-std::sin(a), 31);
            }
            anPost[k][0] = q(std::cos(pi * k / 32), 31);
            anPost[k][1] = q(-std::sin(pi * k / 32), 31);
        }
        for (int i = 0; i < 320; i++) anWindowRev[i] = kSbrQmfWindow[2 * (319 - i)];
        for (int k = 0; k < 32; k++) {
            rev32[k] = (uint8_t)reversed(k, 5);
            double a = pi * (k + 0.25) / 64;
            for (int j = 0; j < 2; j++) {
                dctPre[32 * j + rev32[k]][0] = q(std::cos(a), 31);
                dctPre[32 * j + rev32[k]][1] = q(-std::sin(a), 31);
            }
            dctPost[k][0] = q(std::cos(pi * k / 64), 31);
            dctPost[k][1] = q(-std::sin(pi * k / 64), 31);
        }
    }
};

const QmfTables& Tables() {
    static const QmfTables t;
    return t;
}

// The history and a frame's new samples, oldest first: slot l's window
// reads forward from run + 32 l with the window reversed, which gives its
// values last first (ur[63 - n] is the standard's u[n]); the same sums as
// the other way round, without reversing the samples.
constexpr int kQmfRun = 288 + 1024;
void QmfOldestFirst(const SbrQmfAnalysis* a, const int16_t* in, int32_t* run) {
    for (int i = 0; i < 288; i++) run[i] = a->history[i];
    for (int i = 0; i < 1024; i++) run[288 + i] = in[i];
}

void QmfKeepHistory(SbrQmfAnalysis* a, const int16_t* in) {
    for (int i = 0; i < 288; i++) a->history[i] = in[1024 - 288 + i];
}

// The OR of the values' magnitudes.
uint32_t QmfMagnitudes(const int32_t* x, int n) {
    uint32_t orMag = 0;
    for (int i = 0; i < n; i++) {
        uint32_t sign = (uint32_t)(x[i] >> 31);
        orMag |= ((uint32_t)x[i] ^ sign) - sign;
    }
    return orMag;
}

// Down-sampled synthesis: the state (its first 640 values) moved down one
// block of 64, and the output slot from it by the window over every other
// coefficient of the 64-band one.
int32_t* QmfNextHalfBlock(SbrQmfSynthesis* s) {
    memmove(s->v + 64, s->v, 576 * sizeof(int32_t));
    return s->v;
}

void QmfWindowHalf(const int32_t* v, int16_t* out) {
    for (int j = 0; j < 32; j++) {
        uint64_t acc = (uint64_t)1 << 33;
        for (int i = 0; i < 5; i++) {
            acc += (uint64_t)((int64_t)v[128 * i + j] * kSbrQmfWindow[2 * (64 * i + j)]);
            acc += (uint64_t)((int64_t)v[128 * i + 96 + j] * kSbrQmfWindow[2 * (64 * i + 32 + j)]);
        }
        out[j] = AacQmfSynthRound(acc);
    }
}

int32_t QmfSat(__int128 r) {
    return r > INT32_MAX ? INT32_MAX : (r < INT32_MIN ? INT32_MIN : (int32_t)r);
}

// The synthesis state moved down one block of 128: the new block's start.
int32_t* QmfNextBlock(SbrQmfSynthesis* s) {
    if (s->pos < 128) {
        memmove(s->v + kSbrQmfSynthesisRing - 1152, s->v + s->pos, 1152 * sizeof(int32_t));
        s->pos = kSbrQmfSynthesisRing - 1152;
    }
    s->pos -= 128;
    return s->v + s->pos;
}

}  // namespace

void SbrQmfAnalysisReset(SbrQmfAnalysis* a) {
    memset(a, 0, sizeof(*a));
}

void SbrQmfSynthesisReset(SbrQmfSynthesis* s) {
    memset(s, 0, sizeof(*s));
}

void SbrQmfAnalyse(SbrQmfAnalysis* a, const int16_t* in, int32_t* out, int stride, int bands) {
    const QmfTables& t = Tables();
    const AacDspTable& dsp = AacDsp();
    alignas(64) int32_t run[kQmfRun];
    QmfOldestFirst(a, in, run);
    for (int l = 0; l < 32; l++) {
        // u[n] (from the n-th newest sample of the 320-sample window on) is ur[63 - n].
        int32_t ur[64];
        dsp.qmfAnalysisWindow(run + 32 * l, t.anWindowRev, ur);
        // X_k = 2 sum_n u[n] e^(i pi (k + 0.5)(2n - 0.5) / 64) (the standard's
        // gain of 2) = 2 e^(-3 i pi (k + 0.5) / 128) (A_k + i B_k): A the
        // DCT-IV of u[m] - u[63 - m], B the DST-IV of u[m] + u[63 - m] (m <
        // 32), that is (-1)^k times the DCT-IV of those sums taken in reverse
        // order. Quiet slots are lifted so the transforms keep their low bits.
        int up = AacGuardBits(QmfMagnitudes(ur, 64)) - 2;
        if (up < 0) up = 0;  // u stays below 2^22
        auto diff = [&](int m) {
            return (int32_t)(((uint32_t)ur[63 - m] - (uint32_t)ur[m]) << up);
        };
        auto sum = [&](int m) { return (int32_t)(((uint32_t)ur[63 - m] + (uint32_t)ur[m]) << up); };
        // Each DCT-IV's input pairs at their bit-reversed slots: the
        // differences' transform in z[0..31], the reversed sums' in z[32..63].
        int32_t z[64];
        for (int j = 0; j < 16; j++) {
            int32_t* p = z + 2 * t.rev16[j];
            p[0] = diff(2 * j);
            p[1] = diff(31 - 2 * j);
            p[32] = sum(31 - 2 * j);
            p[33] = sum(2 * j);
        }
        dsp.cmulHi(z, t.anPre[0], z, 32);
        AacFftReordered(z, 32, 16);
        dsp.imdctPost(z, t.anPost[0], 16, 0);
        dsp.imdctPost(z + 32, t.anPost[0], 16, 0);
        // (A_k, -B_k) at 1/64 of the sums; the output rotation conjugates.
        int32_t ab[64];
        for (int k = 0; k < 32; k += 2) {
            ab[2 * k] = z[k];
            ab[2 * k + 1] = (int32_t)(0u - (uint32_t)z[32 + k]);
            ab[2 * k + 2] = z[k + 1];
            ab[2 * k + 3] = z[33 + k];
        }
        int32_t* x = out + l * stride;
        int n = bands < 0 ? 0 : (bands > 32 ? 32 : bands);
        dsp.qmfAnalysisPost(ab, t.anRotate[0], x, n, 23 + up);
        memset(x + 2 * n, 0, (size_t)(32 - n) * 2 * sizeof(int32_t));
    }
    QmfKeepHistory(a, in);
}

void SbrQmfSynthesiseSlot(SbrQmfSynthesis* s, const int32_t* x, int16_t* out) {
    const QmfTables& t = Tables();
    int32_t* v = QmfNextBlock(s);
    // v[n] = 1/64 Re sum_k x_k e^(i pi (k + 0.5)(2n - 255) / 128) is, for n <
    // 64, (B_n - A_n) / 64 and, at 127 - n, (A_n + B_n) / 64: A the DCT-IV of
    // the real parts, B the DST-IV of the imaginary parts, that is (-1)^n
    // times the DCT-IV of the imaginary parts taken in reverse order. Quiet
    // slots are lifted, loud ones brought below 2^29 so the FFT's sums stay in
    // range.
    int up = AacGuardBits(QmfMagnitudes(x, 128)) - 2;
    int down = up < 0 ? -up : 0;
    if (up < 0) up = 0;
    // Each DCT-IV's input pairs (even value, mirrored odd value) at their
    // bit-reversed slots: the real parts' transform in z[0..63], the
    // reversed imaginary parts' in z[64..127].
    int32_t z[128];
    auto gather = [&](auto scale) {
        for (int k = 0; k < 32; k++) {
            int32_t* a = z + 2 * t.rev32[k];
            a[0] = scale(x[4 * k]);
            a[1] = scale(x[126 - 4 * k]);
            a[64] = scale(x[127 - 4 * k]);
            a[65] = scale(x[4 * k + 1]);
        }
    };
    if (down)
        gather([down](int32_t v) { return v >> down; });
    else
        gather([up](int32_t v) { return (int32_t)((uint32_t)v << up); });
    // Each transform comes out at 1/128 of its sums; the fold doubles it and
    // undoes the lift.
    const AacDspTable& dsp = AacDsp();
    dsp.cmulHi(z, t.dctPre[0], z, 64);
    AacFftReordered(z, 64, 32);
    int post = up > 0 ? up - 1 : 0;
    dsp.imdctPost(z, t.dctPost[0], 32, post);
    dsp.imdctPost(z + 64, t.dctPost[0], 32, post);
    dsp.qmfSynthFold(z, z + 64, v, 1 + down - up + post);
    static_assert(kSbrQmfFracBits == 4, "the table's rounding assumes 34 fractional bits");
    dsp.qmfSynthOut(v, kSbrQmfWindow, out);
}

void SbrQmfSynthesiseSlot32(SbrQmfSynthesis* s, const int32_t* x, int16_t* out) {
    const QmfTables& t = Tables();
    // v[n] = 1/64 Re sum_k x_k e^(i pi (k + 0.5)(2n - 127.5) / 64), by its
    // defining sum (the mode is rare and needs no fast transform): the
    // 64-band synthesis's v at every other n, so the output is its every
    // other sample.
    int32_t* v = QmfNextHalfBlock(s);
    for (int n = 0; n < 64; n++) {
        __int128 acc = 0;
        for (int k = 0; k < 32; k++)
            acc += (__int128)x[2 * k] * t.ds[n][k][0] - (__int128)x[2 * k + 1] * t.ds[n][k][1];
        __int128 r = (acc + ((__int128)1 << 35)) >> 36;
        v[n] = QmfSat(r);
    }
    QmfWindowHalf(v, out);
}

namespace {

// The real banks' transforms, split in halves down to 8 points: a DCT-III of
// 32 points (analysis) and a DCT-II of 64 (synthesis) become DCT-IVs of 16
// and 8 points and one DCT-II or DCT-III of 8 (Q30 matrices, stored by
// input), with the synthesis's 32-point DCT-IV through the FFT.
struct RealTables {
    alignas(64) int32_t iv16[256];
    alignas(64) int32_t iv8[64];
    alignas(64) int32_t iii8[64];
    alignas(64) int32_t ii8[64];
    int32_t phase[64][2];  // cos, sin of pi (k + 0.5) 95.5 / 64, Q30
    int32_t ds[64][32];    // down-sampled synthesis: cos(pi (k + 0.5)(2n - 32) / 64), Q30
    RealTables() {
        const double pi = 3.14159265358979323846;
        auto q = [](double v) {
            double r = std::round(v * 1073741824.0);
            return (int32_t)(r > INT32_MAX ? INT32_MAX : r);
        };
        for (int j = 0; j < 16; j++)
            for (int k = 0; k < 16; k++)
                iv16[16 * j + k] = q(std::cos(pi * (k + 0.5) * (j + 0.5) / 16));
        for (int j = 0; j < 8; j++)
            for (int k = 0; k < 8; k++) {
                iv8[8 * j + k] = q(std::cos(pi * (k + 0.5) * (j + 0.5) / 8));
                iii8[8 * j + k] = q(std::cos(pi * (k + 0.5) * j / 8));
                ii8[8 * j + k] = q(std::cos(pi * (j + 0.5) * k / 8));
            }
        for (int k = 0; k < 64; k++) {
            phase[k][0] = q(std::cos(pi * (k + 0.5) * 95.5 / 64));
            phase[k][1] = q(std::sin(pi * (k + 0.5) * 95.5 / 64));
        }
        for (int n = 0; n < 64; n++)
            for (int k = 0; k < 32; k++) ds[n][k] = q(std::cos(pi * (k + 0.5) * (2 * n - 32) / 64));
    }
};

const RealTables& Real() {
    static const RealTables t;
    return t;
}

inline int32_t Round1(int64_t v, int s) {
    return AacSat32((v + ((int64_t)1 << (s - 1))) >> s);
}

}  // namespace

int32_t SbrQmfToReal(int k, int32_t re, int32_t im) {
    const int32_t* p = Real().phase[k & 63];
    return Round1((int64_t)re * p[0] + (int64_t)im * p[1], 30);
}

void SbrQmfToComplex(int k, int32_t r, int32_t* re, int32_t* im) {
    const int32_t* p = Real().phase[k & 63];
    *re = Round1((int64_t)r * p[0], 30);
    *im = Round1((int64_t)r * p[1], 30);
}

void SbrQmfAnalyseReal(SbrQmfAnalysis* a, const int16_t* in, int32_t* out, int stride, int bands) {
    const QmfTables& t = Tables();
    const RealTables& rt = Real();
    const AacDspTable& dsp = AacDsp();
    alignas(64) int32_t run[kQmfRun];
    QmfOldestFirst(a, in, run);
    int n = bands < 0 ? 0 : (bands > 32 ? 32 : bands);
    for (int l = 0; l < 32; l++) {
        int32_t ur[64];  // u[n] is ur[63 - n], as in the complex bank
        dsp.qmfAnalysisWindow(run + 32 * l, t.anWindowRev, ur);
        // The cosines' symmetries fold u into the 32 inputs y of a DCT-III
        // (y(j) by cos(pi (k + 0.5) j / 32)), split here by the parity of j
        // and again for the even half: y(0) = u[48], u[48 + j] + u[48 - j]
        // below 16, u[48 - j] - u[j - 16] from 16 on.
        int32_t y[32], yo[16], yeo[8], yee[8];
        y[0] = ur[15];
        for (int j = 1; j < 16; j++) y[j] = ur[15 - j] + ur[15 + j];
        for (int j = 16; j < 32; j++) y[j] = ur[15 + j] - ur[79 - j];
        for (int i = 0; i < 16; i++) yo[i] = y[2 * i + 1];
        for (int i = 0; i < 8; i++) {
            yeo[i] = y[4 * i + 2];
            yee[i] = y[4 * i];
        }
        // Each part at 4 times its value.
        int32_t o16[16], o8[8], e8[8];
        dsp.qmfRealMatrix(yo, rt.iv16, o16, 16, 28);
        dsp.qmfRealMatrix(yeo, rt.iv8, o8, 8, 28);
        dsp.qmfRealMatrix(yee, rt.iii8, e8, 8, 28);
        int32_t* x = out + l * stride;
        dsp.qmfRealAnalysisJoin(o16, o8, e8, x);
        memset(x + n, 0, (size_t)(32 - n) * sizeof(int32_t));
    }
    QmfKeepHistory(a, in);
}

void SbrQmfSynthesiseSlotReal(SbrQmfSynthesis* s, const int32_t* x, int16_t* out) {
    const QmfTables& t = Tables();
    const RealTables& rt = Real();
    const AacDspTable& dsp = AacDsp();
    int32_t* v = QmfNextBlock(s);
    // V(m) = sum_k x_k cos(pi (k + 0.5) m / 64), the DCT-II of the bands, gives
    // v by the cosines' symmetries. Its halves: odd m the DCT-IV of the
    // differences x(j) - x(63 - j), even m the DCT-II of the sums, split
    // again twice. Quiet slots are lifted, loud ones lowered so the sums
    // stay within 30 bits.
    int32_t b[32], b2[16], a3[8], b3[8], z[32];
    int up = dsp.qmfRealSynthSplit(x, b, b2, a3, b3);
    // The 32-point DCT-IV of b through the 16-point FFT (1/64 of its sums).
    for (int j = 0; j < 16; j++) {
        int32_t* p = z + 2 * t.rev16[j];
        p[0] = b[2 * j];
        p[1] = b[31 - 2 * j];
    }
    dsp.cmulHi(z, t.anPre[0], z, 16);
    AacFftReordered(z, 16, 16);
    dsp.imdctPost(z, t.anPost[0], 16, 0);
    int32_t d16[16], d8[8], c8[8];
    dsp.qmfRealMatrix(b2, rt.iv16, d16, 16, 36);
    dsp.qmfRealMatrix(b3, rt.iv8, d8, 8, 36);
    dsp.qmfRealMatrix(a3, rt.ii8, c8, 8, 36);
    // v = V / 32: the parts hold 1/64 of V at the lifted scale.
    dsp.qmfRealSynthJoin(z, d16, d8, c8, up - 1, v);
    dsp.qmfSynthOut(v, kSbrQmfWindow, out);
}

void SbrQmfSynthesiseSlot32Real(SbrQmfSynthesis* s, const int32_t* x, int16_t* out) {
    const RealTables& rt = Real();
    // By its defining sum, as the complex down-sampled synthesis.
    int32_t* v = QmfNextHalfBlock(s);
    for (int n = 0; n < 64; n++) {
        __int128 acc = 0;
        for (int k = 0; k < 32; k++) acc += (__int128)x[k] * rt.ds[n][k];
        // 1/32 of the sum of the Q30 products.
        __int128 r = (acc + ((__int128)1 << 34)) >> 35;
        v[n] = QmfSat(r);
    }
    QmfWindowHalf(v, out);
}
