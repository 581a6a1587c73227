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
    // The analysis input rotations conjugated, by bit-reversed index, and the
    // window's even taps.
    int32_t anPreRev[64][2];
    int32_t anWindow[320];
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
        for (int n = 0; n < 64; n++) {
            anPreRev[rev[n]][0] = synPost[2 * n][0];
            anPreRev[rev[n]][1] = -synPost[2 * n][1];
        }
        for (int i = 0; i < 320; i++) anWindow[i] = kSbrQmfWindow[2 * i];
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
    const AacDspTable& dsp = AacDsp();
    // The history and the new samples, newest first: each slot's window then
    // reads forward.
    constexpr int kRun = 288 + 1024;
    int32_t run[kRun];
    for (int i = 0; i < 1024; i++) run[1023 - i] = in[i];
    for (int i = 0; i < 288; i++) run[kRun - 1 - i] = a->history[i];
    const uint16_t* rev = AacBitReverse64();
    for (int l = 0; l < 32; l++) {
        // u[n] from the n-th newest sample of the 320-sample window on.
        int32_t u[64];
        dsp.qmfAnalysisWindow(run + (kRun - 320 - 32 * l), t.anWindow, u);
        // X_k = 2 sum_n u[n] e^(i pi (k + 0.5)(2n - 0.5) / 64) (the standard's
        // gain of 2) = 128 e^(-i pi (k + 0.5) / 128) conj(F_k), F the 64-point
        // FFT (scaled by 1/64) of conj(u[n] e^(i pi n / 64)). Quiet slots are
        // lifted so the transform keeps their low bits.
        uint32_t orMag = 0;
        for (int n = 0; n < 64; n++) orMag |= (uint32_t)(u[n] < 0 ? -(int64_t)u[n] : u[n]);
        int up = AacGuardBits(orMag) - 2;
        if (up < 0) up = 0;  // u stays below 2^22
        int32_t ur[128], z[128];
        for (int n = 0; n < 64; n++) {
            int r = 2 * rev[n];
            ur[r] = (int32_t)((int64_t)u[n] * ((int64_t)1 << up));
            ur[r + 1] = 0;
        }
        dsp.conjRotate(ur, t.anPreRev[0], z, 64);
        AacFftReordered(z, 64);
        int32_t* x = out + l * stride;
        int n = bands < 0 ? 0 : (bands > 32 ? 32 : bands);
        dsp.qmfAnalysisPost(z, t.anPost[0], x, n, 30 + up - 7);
        memset(x + 2 * n, 0, (size_t)(32 - n) * 2 * sizeof(int32_t));
    }
    for (int i = 0; i < 288; i++) a->history[i] = in[1024 - 288 + i];
}

void SbrQmfSynthesiseSlot(SbrQmfSynthesis* s, const int32_t* x, int16_t* out) {
    const QmfTables& t = Tables();
    memmove(s->v + 128, s->v, (1280 - 128) * sizeof(int32_t));
    // v[n] = 1/64 Re sum_k x_k e^(i pi (k + 0.5)(2n - 255) / 128): for n = 2m + j
    // the conjugate of a 64-point FFT of conj(x_k) rotated, then rotated by
    // pi n / 128. Quiet slots are lifted, loud ones brought below 2^29 so
    // the FFT's sums stay in range.
    uint32_t orMag = 0;
    for (int i = 0; i < 128; i++) {
        uint32_t sign = (uint32_t)(x[i] >> 31);
        orMag |= ((uint32_t)x[i] ^ sign) - sign;
    }
    int up = AacGuardBits(orMag) - 2;
    int down = up < 0 ? -up : 0;
    if (up < 0) up = 0;
    // The bands scaled (below 2^29 now, so 32 bits hold them), then moved
    // to bit-reversed order and rotated straight into the FFT's input order.
    int32_t scaled[128], xr[128];
    if (down)
        for (int i = 0; i < 128; i++) scaled[i] = x[i] >> down;
    else
        for (int i = 0; i < 128; i++) scaled[i] = (int32_t)((uint32_t)x[i] << up);
    const uint16_t* rev = AacBitReverse64();
    for (int k = 0; k < 64; k++) memcpy(xr + 2 * rev[k], scaled + 2 * k, 2 * sizeof(int32_t));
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
