// Parametric stereo in the QMF domain, slot by slot: hybrid analysis of the
// three lowest QMF bands, transient-aware decorrelation, mixing of the mono
// signal and its decorrelated copy into two channels, hybrid synthesis.
#include <cmath>
#include <cstring>

#include "codecs/aac/AacDsp.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/PsDecoder.h"
#include "codecs/aac/PsState.h"
#include "codecs/aac/SbrTables.h"

namespace {

constexpr int kAllPass = kPsHybBands + kPsApQmfBands;

// Parameter band of each hybrid sub-band and of each QMF band from 3 on.
const int kHybPar[kPsHybBands] = {0, 1, 2, 3, 1, 0, 5, 4, 6, 7};
int QmfPar(int k) {
    static const int8_t kLow[20] = {8,  9,  10, 11, 12, 13, 14, 14, 15, 15,
                                    15, 16, 16, 16, 16, 17, 17, 17, 17, 17};
    return k < 23 ? kLow[k - 3] : (k < 35 ? 18 : 19);
}

struct PsTables {
    // Mixing matrices (h11, h12, h21, h22) in Q30 by IID index and ICC index.
    int32_t hDefault[15][8][4];
    int32_t hFine[31][8][4];
    // Hybrid filters of QMF band 0: 8 complex bands x 13 taps, Q30.
    int32_t g8[13][8][2];  // by tap, then band
    // Decorrelator: fractional delay, link rotations and link coefficients
    // (the latter twice, for re and im), by link first.
    int32_t phi[kAllPass][2];
    int32_t q[3][kAllPass][2];
    int32_t a[3][kAllPass][2];
    int32_t peakDecay;  // Q30
    PsTables() {
        const double pi = 3.14159265358979323846;
        static const double kIidDefault[15] = {-25, -18, -14, -10, -7, -4, -2, 0,
                                               2,   4,   7,   10,  14, 18, 25};
        static const double kRho[8] = {1, 0.937, 0.84118, 0.60092, 0.36764, 0, -0.589, -1};
        auto fill = [&](int32_t(*h)[4], double db, int icc) {
            double c = std::pow(10.0, db / 20.0);
            double c1 = std::sqrt(2.0) / std::sqrt(1.0 + c * c), c2 = c * c1;
            double alpha = 0.5 * std::acos(kRho[icc]);
            double beta = alpha * (c1 - c2) / std::sqrt(2.0);
            double v[4] = {c2 * std::cos(beta + alpha), c1 * std::cos(beta - alpha),
                           c2 * std::sin(beta + alpha), c1 * std::sin(beta - alpha)};
            for (int n = 0; n < 4; n++) (*h)[n] = (int32_t)std::lround(v[n] * (1 << 30));
        };
        for (int j = 0; j < 8; j++) {
            for (int i = 0; i < 15; i++) fill(&hDefault[i][j], kIidDefault[i], j);
            for (int i = 0; i < 31; i++) fill(&hFine[i][j], kPsIidFineMilliDb[i] / 1000.0, j);
        }
        for (int qb = 0; qb < 8; qb++)
            for (int m = 0; m < 13; m++) {
                double t = 2 * pi / 8 * (qb + 0.5) * (m - 6), g = kPsHybridG8[m];
                g8[m][qb][0] = (int32_t)std::lround(g * std::cos(t));
                g8[m][qb][1] = (int32_t)std::lround(g * std::sin(t));
            }
        static const double kHybFreq[kPsHybBands] = {0.125,  0.375, 0.625, 0.875, -0.375,
                                                     -0.125, 1.75,  1.25,  2.25,  2.75};
        static const double kLinkDelay[3] = {0.43, 0.75, 0.347};
        static const double kLinkCoef[3] = {0.65143905753106, 0.56471812200776, 0.48954165955695};
        auto q30 = [](double v) { return (int32_t)std::lround(v * (1 << 30)); };
        for (int i = 0; i < kAllPass; i++) {
            double f = i < kPsHybBands ? kHybFreq[i] : (i - kPsHybBands + 3) + 0.5;
            double slope = i < kPsHybBands ? 1.0 : 1.0 - 0.05 * (i - kPsHybBands);
            phi[i][0] = q30(std::cos(-pi * 0.39 * f));
            phi[i][1] = q30(std::sin(-pi * 0.39 * f));
            for (int m = 0; m < 3; m++) {
                q[m][i][0] = q30(std::cos(-pi * kLinkDelay[m] * f));
                q[m][i][1] = q30(std::sin(-pi * kLinkDelay[m] * f));
                a[m][i][0] = a[m][i][1] = q30(kLinkCoef[m] * slope);
            }
        }
        peakDecay = q30(0.76592833836465);
    }
};

const PsTables& Tables() {
    static const PsTables t;
    return t;
}

inline int32_t Round30(int64_t v) {
    return AacSat32((v + ((int64_t)1 << 29)) >> 30);
}

void PsHybridAnalysis(PsDecoder* ps, const int32_t* ahead, int32_t (*sub)[2]) {
    const PsTables& t = Tables();
    for (int b = 0; b < 3; b++) {
        memmove(ps->hybIn[b][0], ps->hybIn[b][1], 12 * sizeof(ps->hybIn[b][0]));
        ps->hybIn[b][12][0] = ahead[2 * b];
        ps->hybIn[b][12][1] = ahead[2 * b + 1];
    }
    // QMF band 0: eight complex bands.
    int32_t g[8][2];
    AacDsp().psHybrid8(ps->hybIn[0][0], t.g8[0][0], g[0]);
    const int order[6][2] = {{0, -1}, {1, -1}, {2, 5}, {3, 4}, {6, -1}, {7, -1}};
    for (int i = 0; i < 6; i++)
        for (int c = 0; c < 2; c++)
            sub[i][c] = order[i][1] < 0 ? g[order[i][0]][c]
                                        : AacAddSat(g[order[i][0]][c], g[order[i][1]][c]);
    // QMF bands 1 and 2: a real half-band split into low and high halves.
    for (int b = 1; b < 3; b++) {
        const int32_t(*x)[2] = ps->hybIn[b];
        for (int c = 0; c < 2; c++) {
            int64_t centre = (int64_t)x[6][c] * kPsHybridG2[6], odd = 0;
            for (int m = 1; m < 6; m += 2)
                odd += (int64_t)kPsHybridG2[m] * ((int64_t)x[12 - m][c] + x[m][c]);
            sub[4 + 2 * b][c] = Round30(centre + odd);
            sub[5 + 2 * b][c] = Round30(centre - odd);
        }
    }
}

// Parameter band of each mixing band: the hybrid sub-bands, then QMF bands
// 3 to 63.
constexpr int kMixBands = kPsHybBands + 61;
struct MixPar {
    // Runs of mixing bands sharing a parameter band: band, first, end.
    uint8_t run[kMixBands][3];
    int runs = 0;
    // The last runs, those of the QMF bands: parameter bands 8 to 19 in order.
    int qmfRuns = 0;
    MixPar() {
        for (int i = 0; i < kMixBands; i++) {
            int of = i < kPsHybBands ? kHybPar[i] : QmfPar(i - kPsHybBands + 3);
            if (runs && run[runs - 1][0] == of && run[runs - 1][2] == i) {
                run[runs - 1][2]++;
            } else {
                run[runs][0] = (uint8_t)of;
                run[runs][1] = (uint8_t)i;
                run[runs][2] = (uint8_t)(i + 1);
                runs++;
                qmfRuns += i >= kPsHybBands;
            }
        }
    }
};
const MixPar kMixPar;

// Gains in Q30 that duck the decorrelated signal at transients, from the
// first count mixing bands.
void TransientGains(PsDecoder* ps, const AacDspTable& dsp, const int32_t (*s)[2], int count,
                    int32_t* gain) {
    uint64_t bandPower[kMixBands];
    dsp.psPower(s[0], bandPower, count);
    // The hybrid sub-bands are always all there; the QMF bands' runs come
    // after theirs, one run per parameter band, so each sets its band.
    uint64_t power[kPsParBands];
    for (int b = 0; b < kPsParBands - kMixPar.qmfRuns; b++) power[b] = 0;
    for (int i = 0; i < kPsHybBands; i++) power[kHybPar[i]] += bandPower[i];
    for (int r = kMixPar.runs - kMixPar.qmfRuns; r < kMixPar.runs; r++) {
        int end = kMixPar.run[r][2] < count ? kMixPar.run[r][2] : count;
        uint64_t sum = 0;
        for (int i = kMixPar.run[r][1]; i < end; i++) sum += bandPower[i];
        power[kMixPar.run[r][0]] = sum;
    }
    int32_t decay = Tables().peakDecay;
    // Band powers stay below 2^60 (29 bands of at most 2^55), so the sums
    // below fit in 64 bits and only the quotient may need more.
    for (int b = 0; b < kPsParBands; b++) {
        int64_t p = (int64_t)power[b];
        int64_t peak = (int64_t)(((__int128)ps->peak[b] * decay) >> 30);
        if (p > peak) peak = p;
        ps->peak[b] = peak;
        ps->powSmooth[b] = (3 * ps->powSmooth[b] + p) >> 2;
        ps->diffSmooth[b] = (3 * ps->diffSmooth[b] + (peak - p)) >> 2;
        int64_t denom = ps->diffSmooth[b] * 3 / 2, num = ps->powSmooth[b];
        gain[b] = denom <= num ? (int32_t)1 << 30 : AacRatioQ30(num, denom);
    }
}

}  // namespace

void PsEnvelopeMixing(PsDecoder* ps, int env) {
    const PsTables& t = Tables();
    int width = ps->border[env + 1] - ps->border[env];
    if (width < 1) width = 1;
    int lim = ps->curFine ? 15 : 7;
    for (int b = 0; b < kPsParBands; b++) {
        int i = ps->iid[env][b], j = ps->icc[env][b];
        i = i < -lim ? -lim : (i > lim ? lim : i);
        j = j < 0 ? 0 : (j > 7 ? 7 : j);
        const int32_t* h = ps->curFine ? t.hFine[i + 15][j] : t.hDefault[i + 7][j];
        for (int n = 0; n < 4; n++) {
            ps->running[b][n] = ps->target[b][n];
            ps->step[b][n] = (int32_t)(((int64_t)h[n] - ps->target[b][n]) / width);
            ps->target[b][n] = h[n];
        }
    }
}

void PsProcessSlot(PsDecoder* ps, int slotIndex, int32_t* x, int32_t* left, const int32_t* ahead) {
    if (ps->nextEnv < ps->numEnv && slotIndex == ps->border[ps->nextEnv])
        PsEnvelopeMixing(ps, ps->nextEnv++);
    const AacDspTable& dsp = AacDsp();
    const PsTables& t = Tables();
    // The mixing bands: the hybrid sub-bands, then QMF bands 3 up to the band
    // limit; nothing above it.
    int limit = ps->bandLimit;
    int qmf = limit > 3 ? limit - 3 : 0;
    int count = kPsHybBands + qmf;
    int32_t s[kMixBands][2], d[kMixBands][2], mixLeft[kMixBands][2];
    PsHybridAnalysis(ps, ahead, s);
    memcpy(s[kPsHybBands], x + 6, (size_t)qmf * 2 * sizeof(int32_t));
    int32_t gain[kPsParBands];
    TransientGains(ps, dsp, s, count, gain);

    // Decorrelated signal: all-pass chains below QMF band 23, plain delays
    // above.
    int apQmf = qmf > kPsApQmfBands ? kPsApQmfBands : qmf;
    dsp.psAllPass(s[0], d[0], ps->inDelay[ps->ringIn][0], ps->link0[ps->ring0][0],
                  ps->link1[ps->ring1][0], ps->link2[ps->ring2][0], t.phi[0], t.q[0][0], t.a[0][0],
                  kPsHybBands + apQmf);
    auto delay = [&](int k, int32_t* z) {
        int32_t* dk = d[kPsHybBands + k - 3];
        dk[0] = z[0];
        dk[1] = z[1];
        z[0] = x[2 * k];
        z[1] = x[2 * k + 1];
    };
    for (int k = 23; k < limit && k < 35; k++) delay(k, ps->longDelay[k - 23][ps->ringLong]);
    for (int k = 35; k < limit; k++) delay(k, ps->shortDelay[k - 35]);
    ps->ringIn = (ps->ringIn + 1) % 2;
    ps->ring0 = (ps->ring0 + 1) % 3;
    ps->ring1 = (ps->ring1 + 1) % 4;
    ps->ring2 = (ps->ring2 + 1) % 5;
    ps->ringLong = (ps->ringLong + 1) % kPsLongDelay;

    int32_t* running = ps->running[0];
    const int32_t* step = ps->step[0];
    for (int i = 0; i < 4 * kPsParBands; i++) running[i] = AacAddSat(running[i], step[i]);

    // Mixing, band by band with its parameter band's matrix and gain; the
    // hybrid sub-bands are summed back into QMF bands 0..2.
    int32_t h[4][kAacPsMixStride], g[kAacPsMixStride];
    for (int r = 0; r < kMixPar.runs && kMixPar.run[r][1] < count; r++) {
        int b = kMixPar.run[r][0], end = kMixPar.run[r][2] < count ? kMixPar.run[r][2] : count;
        int32_t h0 = ps->running[b][0], h1 = ps->running[b][1], h2 = ps->running[b][2],
                h3 = ps->running[b][3], gb = gain[b];
        for (int i = kMixPar.run[r][1]; i < end; i++) {
            h[0][i] = h0;
            h[1][i] = h1;
            h[2][i] = h2;
            h[3][i] = h3;
            g[i] = gb;
        }
    }
    dsp.psMix(s[0], mixLeft[0], d[0], h[0], g, count);
    int64_t l[3][2] = {}, r[3][2] = {};
    for (int i = 0; i < kPsHybBands; i++) {
        int qb = i < 6 ? 0 : (i < 8 ? 1 : 2);
        for (int c = 0; c < 2; c++) {
            l[qb][c] += mixLeft[i][c];
            r[qb][c] += s[i][c];
        }
    }
    for (int qb = 0; qb < 3; qb++)
        for (int c = 0; c < 2; c++) {
            left[2 * qb + c] = AacSat32(l[qb][c]);
            x[2 * qb + c] = AacSat32(r[qb][c]);
        }
    memcpy(left + 6, mixLeft[kPsHybBands], (size_t)qmf * 2 * sizeof(int32_t));
    memcpy(x + 6, s[kPsHybBands], (size_t)qmf * 2 * sizeof(int32_t));
    for (int k = limit < 3 ? 3 : limit; k < 64; k++) left[2 * k] = left[2 * k + 1] = 0;
}
