#include "codecs/aac/SbrQmf.h"

#include <cmath>
#include <cstring>

#include "codecs/aac/AacDsp.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/SbrTables.h"

namespace {

// Modulation tables, computed once from their formulas.
struct QmfTables {
    int32_t an[32][2][64];    // analysis: cos and sin of pi (k + 0.5)(2n - 0.5) / 64, Q30
    int32_t syn[128][64][2];  // synthesis: cos and sin of pi (k + 0.5)(2n - 255) / 128, Q24
    QmfTables() {
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 32; k++)
            for (int n = 0; n < 64; n++) {
                double a = pi * (k + 0.5) * (2 * n - 0.5) / 64;
                an[k][0][n] = (int32_t)std::lround(std::cos(a) * (1 << 30));
                an[k][1][n] = (int32_t)std::lround(std::sin(a) * (1 << 30));
            }
        for (int n = 0; n < 128; n++)
            for (int k = 0; k < 64; k++) {
                double a = pi * (k + 0.5) * (2 * n - 255) / 128;
                syn[n][k][0] = (int32_t)std::lround(std::cos(a) * (1 << 24));
                syn[n][k][1] = (int32_t)std::lround(std::sin(a) * (1 << 24));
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
    const AacDspTable& dsp = AacDsp();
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
        int32_t* x = out + l * stride;
        for (int k = 0; k < 32; k++) {
            if (k >= bands) {
                x[2 * k] = x[2 * k + 1] = 0;
                continue;
            }
            int64_t re = dsp.dot(u, t.an[k][0], 64), im = dsp.dot(u, t.an[k][1], 64);
            // The standard's analysis carries a gain of 2.
            x[2 * k] = AacSat32((re + ((int64_t)1 << 28)) >> 29);
            x[2 * k + 1] = AacSat32((im + ((int64_t)1 << 28)) >> 29);
        }
    }
    memcpy(a->history, buf + 1024, sizeof(a->history));
}

void SbrQmfSynthesiseSlot(SbrQmfSynthesis* s, const int32_t* x, int16_t* out) {
    const QmfTables& t = Tables();
    memmove(s->v + 128, s->v, (1280 - 128) * sizeof(int32_t));
    int top = 64;
    while (top > 0 && x[2 * top - 2] == 0 && x[2 * top - 1] == 0) top--;
    const AacDspTable& dsp = AacDsp();
    for (int n = 0; n < 128; n++) {
        int64_t acc = dsp.complexDotRe(x, t.syn[n][0], top);
        // 1/64 of the sum, back from the table's Q24.
        s->v[n] = AacSat32((acc + ((int64_t)1 << 29)) >> 30);
    }
    for (int k = 0; k < 64; k++) {
        int64_t acc = 0;
        for (int n = 0; n < 5; n++) {
            acc += (int64_t)s->v[256 * n + k] * kSbrQmfWindow[128 * n + k];
            acc += (int64_t)s->v[256 * n + 192 + k] * kSbrQmfWindow[128 * n + 64 + k];
        }
        int sh = 30 + kSbrQmfFracBits;
        out[k] = AacSat16((int32_t)AacSat32((acc + ((int64_t)1 << (sh - 1))) >> sh));
    }
}
