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
    // Synthesis through two 64-point FFTs, for the even and the odd outputs:
    // input rotations by pi (255 (k + 0.5) - 2 k j) / 128, j = 0 or 1, and
    // output rotations by pi n / 128; cos and sin in Q30.
    int32_t synPre[2][64][2];
    int32_t synPost[128][2];
    // The same in the order the routine table reads them: input rotations by
    // bit-reversed band, output rotations by FFT (even n, odd n).
    int32_t synPreRev[2][64][2];
    int32_t synPostSplit[2][64][2];
    // Analysis through one: input rotations by pi n / 64 (synPost[2n]),
    // output rotations by pi (k + 0.5) / 128.
    int32_t anPost[32][2];
    QmfTables() {
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 32; k++) {
            anPost[k][0] = (int32_t)std::lround(std::cos(pi * (k + 0.5) / 128) * (1 << 30));
            anPost[k][1] = (int32_t)std::lround(std::sin(pi * (k + 0.5) / 128) * (1 << 30));
        }
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 64; k++) {
                double a = pi * (255 * (k + 0.5) - 2 * k * j) / 128;
                synPre[j][k][0] = (int32_t)std::lround(std::cos(a) * (1 << 30));
                synPre[j][k][1] = (int32_t)std::lround(std::sin(a) * (1 << 30));
            }
        for (int n = 0; n < 128; n++) {
            synPost[n][0] = (int32_t)std::lround(std::cos(pi * n / 128) * (1 << 30));
            synPost[n][1] = (int32_t)std::lround(std::sin(pi * n / 128) * (1 << 30));
        }
        const uint16_t* rev = AacBitReverse64();
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 64; k++)
                for (int c = 0; c < 2; c++) {
                    synPreRev[j][rev[k]][c] = synPre[j][k][c];
                    synPostSplit[j][k][c] = synPost[2 * k + j][c];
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
    int16_t buf[288 + 1024];
    memcpy(buf, a->history, sizeof(a->history));
    memcpy(buf + 288, in, 1024 * sizeof(int16_t));
    const uint16_t* rev = AacBitReverse64();
    for (int l = 0; l < 32; l++) {
        // x(n) = the n-th newest sample of the 320-sample window.
        const int16_t* win = buf + 32 * l;
        int32_t u[64];
        for (int n = 0; n < 64; n++) {
            int64_t acc = 0;
            for (int j = 0; j < 5; j++) {
                int i = n + 64 * j;
                acc += (int64_t)win[319 - i] * kSbrQmfWindow[2 * i];
            }
            u[n] = (int32_t)(acc >> (30 - kSbrQmfFracBits));
        }
        // X_k = 2 sum_n u[n] e^(i pi (k + 0.5)(2n - 0.5) / 64) (the standard's
        // gain of 2) = 128 e^(-i pi (k + 0.5) / 128) conj(F_k), F the 64-point
        // FFT (scaled by 1/64) of conj(u[n] e^(i pi n / 64)). Quiet slots are
        // lifted so the transform keeps their low bits.
        uint32_t orMag = 0;
        for (int n = 0; n < 64; n++) orMag |= (uint32_t)(u[n] < 0 ? -(int64_t)u[n] : u[n]);
        int up = AacGuardBits(orMag) - 2;
        if (up < 0) up = 0;  // u stays below 2^22
        int32_t z[128];
        for (int n = 0; n < 64; n++) {
            int64_t v = (int64_t)u[n] * ((int64_t)1 << up);
            int r = 2 * rev[n];
            z[r] = (int32_t)((v * t.synPost[2 * n][0]) >> 30);
            z[r + 1] = (int32_t)(-(v * t.synPost[2 * n][1]) >> 30);
        }
        AacFftReordered(z, 64);
        int sh = 30 + up - 7;
        int64_t round = (int64_t)1 << (sh - 1);
        int32_t* x = out + l * stride;
        for (int k = 0; k < 32; k++) {
            if (k >= bands) {
                x[2 * k] = x[2 * k + 1] = 0;
                continue;
            }
            int64_t re = z[2 * k], im = z[2 * k + 1], c = t.anPost[k][0], sn = t.anPost[k][1];
            x[2 * k] = AacSat32((re * c - im * sn + round) >> sh);
            x[2 * k + 1] = AacSat32((-(re * sn + im * c) + round) >> sh);
        }
    }
    memcpy(a->history, buf + 1024, sizeof(a->history));
}

void SbrQmfSynthesiseSlot(SbrQmfSynthesis* s, const int32_t* x, int16_t* out) {
    const QmfTables& t = Tables();
    memmove(s->v + 128, s->v, (1280 - 128) * sizeof(int32_t));
    // v[n] = 1/64 Re sum_k x_k e^(i pi (k + 0.5)(2n - 255) / 128): for n = 2m + j
    // the conjugate of a 64-point FFT of conj(x_k) rotated, then rotated by
    // pi n / 128. Quiet slots are lifted, loud ones brought below 2^29 so
    // the FFT's sums stay in range.
    uint32_t orMag = 0;
    for (int i = 0; i < 128; i++) orMag |= (uint32_t)(x[i] < 0 ? -(int64_t)x[i] : x[i]);
    int up = AacGuardBits(orMag) - 2;
    int down = up < 0 ? -up : 0;
    if (up < 0) up = 0;
    // The bands in bit-reversed order, scaled (below 2^29 now, so 32 bits
    // hold them); then rotated straight into the FFT's input order.
    const uint16_t* rev = AacBitReverse64();
    int32_t xr[128];
    for (int k = 0; k < 64; k++) {
        int r = 2 * rev[k];
        xr[r] = (int32_t)(((int64_t)x[2 * k] * ((int64_t)1 << up)) >> down);
        xr[r + 1] = (int32_t)(((int64_t)x[2 * k + 1] * ((int64_t)1 << up)) >> down);
    }
    const AacDspTable& dsp = AacDsp();
    int32_t z[2][128];
    dsp.conjRotate(xr, t.synPreRev[0][0], z[0], 64);
    dsp.conjRotate(xr, t.synPreRev[1][0], z[1], 64);
    AacFftReordered(z[0], 64);
    AacFftReordered(z[1], 64);
    dsp.qmfSynthPost(z[0], z[1], t.synPostSplit[0][0], t.synPostSplit[1][0], s->v, 30 + up - down);
    static_assert(kSbrQmfFracBits == 4, "the table's rounding assumes 34 fractional bits");
    dsp.qmfSynthOut(s->v, kSbrQmfWindow, out);
}
