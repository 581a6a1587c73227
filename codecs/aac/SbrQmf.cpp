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
    int32_t dctPre[64][2];
    int32_t dctPost[32][2];
    // Analysis through two 32-point DCT-IVs, each a 16-point FFT between
    // rotations (Q31, laid out as the synthesis's), then output rotations by
    // 3 pi (k + 0.5) / 128 (Q30). The window's even taps.
    uint8_t rev16[16];
    int32_t anPre[32][2];
    int32_t anPost[16][2];
    int32_t anRotate[32][2];
    int32_t anWindow[320];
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
        for (int i = 0; i < 320; i++) anWindow[i] = kSbrQmfWindow[2 * i];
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
    // The history and the new samples, newest first: each slot's window then
    // reads forward.
    constexpr int kRun = 288 + 1024;
    int32_t run[kRun];
    for (int i = 0; i < 1024; i++) run[1023 - i] = in[i];
    for (int i = 0; i < 288; i++) run[kRun - 1 - i] = a->history[i];
    for (int l = 0; l < 32; l++) {
        // u[n] from the n-th newest sample of the 320-sample window on.
        int32_t u[64];
        dsp.qmfAnalysisWindow(run + (kRun - 320 - 32 * l), t.anWindow, u);
        // X_k = 2 sum_n u[n] e^(i pi (k + 0.5)(2n - 0.5) / 64) (the standard's
        // gain of 2) = 2 e^(-3 i pi (k + 0.5) / 128) (A_k + i B_k): A the
        // DCT-IV of u[m] - u[63 - m], B the DST-IV of u[m] + u[63 - m] (m <
        // 32), that is (-1)^k times the DCT-IV of those sums taken in reverse
        // order. Quiet slots are lifted so the transforms keep their low bits.
        uint32_t orMag = 0;
        for (int n = 0; n < 64; n++) {
            uint32_t sign = (uint32_t)(u[n] >> 31);
            orMag |= ((uint32_t)u[n] ^ sign) - sign;
        }
        int up = AacGuardBits(orMag) - 2;
        if (up < 0) up = 0;  // u stays below 2^22
        auto diff = [&](int m) { return (int32_t)(((uint32_t)u[m] - (uint32_t)u[63 - m]) << up); };
        auto sum = [&](int m) { return (int32_t)(((uint32_t)u[m] + (uint32_t)u[63 - m]) << up); };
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
    for (int i = 0; i < 288; i++) a->history[i] = in[1024 - 288 + i];
}

void SbrQmfSynthesiseSlot(SbrQmfSynthesis* s, const int32_t* x, int16_t* out) {
    const QmfTables& t = Tables();
    if (s->pos < 128) {
        memmove(s->v + kSbrQmfSynthesisRing - 1152, s->v + s->pos, 1152 * sizeof(int32_t));
        s->pos = kSbrQmfSynthesisRing - 1152;
    }
    s->pos -= 128;
    int32_t* v = s->v + s->pos;
    // v[n] = 1/64 Re sum_k x_k e^(i pi (k + 0.5)(2n - 255) / 128) is, for n <
    // 64, (B_n - A_n) / 64 and, at 127 - n, (A_n + B_n) / 64: A the DCT-IV of
    // the real parts, B the DST-IV of the imaginary parts, that is (-1)^n
    // times the DCT-IV of the imaginary parts taken in reverse order. Quiet
    // slots are lifted, loud ones brought below 2^29 so the FFT's sums stay in
    // range.
    uint32_t orMag = 0;
    for (int i = 0; i < 128; i++) {
        uint32_t sign = (uint32_t)(x[i] >> 31);
        orMag |= ((uint32_t)x[i] ^ sign) - sign;
    }
    int up = AacGuardBits(orMag) - 2;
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
    int32_t* v = s->v;
    memmove(v + 64, v, 576 * sizeof(int32_t));
    for (int n = 0; n < 64; n++) {
        __int128 acc = 0;
        for (int k = 0; k < 32; k++)
            acc += (__int128)x[2 * k] * t.ds[n][k][0] - (__int128)x[2 * k + 1] * t.ds[n][k][1];
        __int128 r = (acc + ((__int128)1 << 35)) >> 36;
        v[n] = r > INT32_MAX ? INT32_MAX : (r < INT32_MIN ? INT32_MIN : (int32_t)r);
    }
    // The window over every other coefficient of the 64-band one.
    for (int j = 0; j < 32; j++) {
        uint64_t acc = (uint64_t)1 << 33;
        for (int i = 0; i < 5; i++) {
            acc += (uint64_t)((int64_t)v[128 * i + j] * kSbrQmfWindow[2 * (64 * i + j)]);
            acc += (uint64_t)((int64_t)v[128 * i + 96 + j] * kSbrQmfWindow[2 * (64 * i + 32 + j)]);
        }
        out[j] = AacQmfSynthRound(acc);
    }
}
