// High-band generation (patches, chirp factors, covariance prediction and
// transposition) and envelope adjustment (energy estimation, gains, limiter,
// boost, smoothing, noise floor and sinusoids), in the complex QMF domain.
#include <cstring>

#include "codecs/aac/AacDsp.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/SbrFixed.h"
#include "codecs/aac/SbrInternal.h"
#include "codecs/aac/SbrTables.h"

int SbrBuildPatches(SbrDecoder* d) {
    const SbrFreqTables& t = d->tables;
    SbrPatches& p = d->patches;
    int k0 = t.fMaster[0], kx = t.kx, M = t.kmax - t.kx;
    int fs = 2 * d->coreRate;
    int goalSb = (2048000 + fs / 2) / fs;
    int msb = k0, usb = kx, k, sb = 0;
    p.num = 0;
    if (goalSb < kx + M) {
        k = 0;
        for (int i = 0; i <= t.nMaster && t.fMaster[i] < goalSb; i++) k = i + 1;
    } else {
        k = t.nMaster;
    }
    if (k > t.nMaster) k = t.nMaster;
    for (int guard = 0; guard < 64; guard++) {
        int j = k + 1, odd;
        do {
            j--;
            sb = t.fMaster[j];
            odd = (sb - 2 + k0) & 1;
        } while (j > 0 && sb > k0 - 1 + msb - odd);
        int nb = sb - usb > 0 ? sb - usb : 0;
        if (nb > 0) {
            if (p.num == 6) return -1;
            p.srcStart[p.num] = k0 - odd - nb;
            p.tgtStart[p.num] = usb;
            p.bands[p.num] = nb;
            if (p.srcStart[p.num] < 1) return -1;
            usb = sb;
            msb = sb;
            p.num++;
        } else {
            msb = kx;
        }
        if (t.fMaster[k] - sb < 3) k = t.nMaster;
        if (sb == kx + M) break;
    }
    if (sb != kx + M || p.num == 0) return -1;
    if (p.num > 1 && p.bands[p.num - 1] < 3) p.num--;
    uint8_t starts[7];
    for (int i = 0; i < p.num; i++) starts[i] = (uint8_t)p.tgtStart[i];
    starts[p.num] = (uint8_t)(p.tgtStart[p.num - 1] + p.bands[p.num - 1]);
    return SbrLimiterBands(&d->tables, starts, p.num, d->header.limiterBands);
}

namespace {

// Chirp factor targets by mode, Q30.
int ChirpTarget(int mode, int prevMode) {
    switch (mode) {
        case 3:
            return 1052266988;  // 0.98
        case 2:
            return 966367642;  // 0.9
        case 1:
            return prevMode == 0 ? 644245094 : 805306368;  // 0.6, 0.75
        default:
            return prevMode == 1 ? 644245094 : 0;
    }
}

struct Cplx {
    SbrFlt re, im;
};

Cplx CMul(Cplx a, Cplx b) {
    return {SbrFltSub(SbrFltMul(a.re, b.re), SbrFltMul(a.im, b.im)),
            SbrFltAdd(SbrFltMul(a.re, b.im), SbrFltMul(a.im, b.re))};
}

Cplx CMulConj(Cplx a, Cplx b) {  // a * conj(b)
    return {SbrFltAdd(SbrFltMul(a.re, b.re), SbrFltMul(a.im, b.im)),
            SbrFltSub(SbrFltMul(a.im, b.re), SbrFltMul(a.re, b.im))};
}

Cplx CSub(Cplx a, Cplx b) {
    return {SbrFltSub(a.re, b.re), SbrFltSub(a.im, b.im)};
}

Cplx CDivReal(Cplx a, SbrFlt d) {
    return {SbrFltDiv(a.re, d), SbrFltDiv(a.im, d)};
}

// |x| >= 4 in Q28 does not fit; such predictors are dropped.
bool ToQ28(SbrFlt v, int32_t* out) {
    if (v.m != 0 && v.e + 30 > 2) return false;
    *out = SbrFltToInt(v, 28);
    return true;
}

// Second-order prediction coefficients of one low band over the frame (Q28)
// from its covariances (the routine table's eight sums).
void Predict(const int64_t* cov, int32_t a0[2], int32_t a1[2]) {
    const int64_t p[3][3][2] = {{{0, 0}, {cov[0], cov[1]}, {cov[2], cov[3]}},
                                {{0, 0}, {cov[4], 0}, {cov[5], cov[6]}},
                                {{0, 0}, {0, 0}, {cov[7], 0}}};
    auto F = [&](int i, int j) {
        return Cplx{SbrFltFromInt(p[i][j][0]), SbrFltFromInt(p[i][j][1])};
    };
    Cplx p01 = F(0, 1), p02 = F(0, 2), p12 = F(1, 2);
    SbrFlt p11 = SbrFltFromInt(p[1][1][0]), p22 = SbrFltFromInt(p[2][2][0]);
    Cplx c0 = {}, c1 = {};
    // d = p22 p11 - |p12|^2 / (1 + 1e-6)
    SbrFlt mag = SbrFltAdd(SbrFltMul(p12.re, p12.re), SbrFltMul(p12.im, p12.im));
    mag = SbrFltSub(mag, SbrFltMul(mag, SbrFlt{1 << 29, -29 - 20}));
    SbrFlt det = SbrFltSub(SbrFltMul(p22, p11), mag);
    if (det.m != 0) {
        Cplx num = CSub(CMul(p01, p12), Cplx{SbrFltMul(p02.re, p11), SbrFltMul(p02.im, p11)});
        c1 = CDivReal(num, det);
    }
    if (p11.m != 0) {
        Cplx s = CMulConj(c1, p12);
        Cplx num = {SbrFltAdd(p01.re, s.re), SbrFltAdd(p01.im, s.im)};
        c0 = CDivReal(num, p11);
        c0.re.m = -c0.re.m;
        c0.im.m = -c0.im.m;
    }
    if (!ToQ28(c0.re, &a0[0]) || !ToQ28(c0.im, &a0[1]) || !ToQ28(c1.re, &a1[0]) ||
        !ToQ28(c1.im, &a1[1])) {
        a0[0] = a0[1] = a1[0] = a1[1] = 0;
    }
}

// The real-valued form of Predict (covariances without imaginary parts).
void PredictReal(const int64_t* cov, int32_t* a0, int32_t* a1) {
    SbrFlt p01 = SbrFltFromInt(cov[0]), p02 = SbrFltFromInt(cov[2]), p11 = SbrFltFromInt(cov[4]),
           p12 = SbrFltFromInt(cov[5]), p22 = SbrFltFromInt(cov[7]);
    SbrFlt c0 = {0, 0}, c1 = {0, 0};
    SbrFlt mag = SbrFltMul(p12, p12);
    mag = SbrFltSub(mag, SbrFltMul(mag, SbrFlt{1 << 29, -29 - 20}));
    SbrFlt det = SbrFltSub(SbrFltMul(p22, p11), mag);
    if (det.m != 0) c1 = SbrFltDiv(SbrFltSub(SbrFltMul(p01, p12), SbrFltMul(p02, p11)), det);
    if (p11.m != 0) {
        c0 = SbrFltDiv(SbrFltAdd(p01, SbrFltMul(c1, p12)), p11);
        c0.m = -c0.m;
    }
    if (!ToQ28(c0, a0) || !ToQ28(c1, a1)) *a0 = *a1 = 0;
}

int32_t MulQ(int32_t a, int32_t b, int q) {
    return AacSat32(((int64_t)a * b) >> q);
}

}  // namespace

namespace {

// This frame's chirp factors (Q30), which replace the kept ones.
void ChirpFactors(const SbrFreqTables& t, SbrChannel* c, const SbrFrameData* f, int* bw) {
    for (int i = 0; i < t.nQ; i++) {
        int target = ChirpTarget(f->invf[i], c->prev.invf[i]);
        int64_t v = target < c->bwPrev[i] ? ((int64_t)target * 3 + c->bwPrev[i]) >> 2
                                          : ((int64_t)target * 29 + (int64_t)c->bwPrev[i] * 3) >> 5;
        if (v < (1 << 24)) v = 0;            // below 0.015625
        if (v > 1069547520) v = 1069547520;  // 0.99609375
        bw[i] = (int)v;
        c->bwPrev[i] = bw[i];
    }
}

// The end of the low bands the patches read (at most 32).
int PatchSourceEnd(const SbrPatches& p) {
    int end = 0;
    for (int pi = 0; pi < p.num; pi++)
        if (p.srcStart[pi] + p.bands[pi] > end) end = p.srcStart[pi] + p.bands[pi];
    return end > 32 ? 32 : end;
}

// Patch pi's bands [first, count) whose source and target both exist; false
// when there are none.
bool PatchBandsThatExist(const SbrPatches& p, int pi, int* first, int* count) {
    *first = p.srcStart[pi] < 0 ? -p.srcStart[pi] : 0;
    *count = p.bands[pi];
    if (p.srcStart[pi] + *count > 32) *count = 32 - p.srcStart[pi];
    if (p.tgtStart[pi] + *count > 64) *count = 64 - p.tgtStart[pi];
    return *first < *count;
}

// The chirp factor of target band k (its noise band's) and its square.
void PatchChirp(const SbrFreqTables& t, const int* bw, int k, int32_t* b, int32_t* b2) {
    int g = 0;
    while (g + 1 < t.nQ && k >= t.fNoise[g + 1]) g++;
    *b = bw[g];
    *b2 = MulQ(*b, *b, 30);
}

}  // namespace

void SbrHfGenerate(SbrDecoder* d, SbrChannel* c, const SbrFrameData* f) {
    const SbrFreqTables& t = d->tables;
    const SbrPatches& p = d->patches;
    int bw[5];
    ChirpFactors(t, c, f, bw);
    int l0 = 2 * f->tE[0], l1 = 2 * f->tE[f->nEnv];
    for (int l = l0; l < l1; l++) memset(c->y[l + 2], 0, sizeof(c->y[0]));
    // Covariances of every low band a patch reads, then per patch the
    // filter with each band's chirp-weighted predictor.
    int srcEnd = PatchSourceEnd(p);
    const AacDspTable& dsp = AacDsp();
    int64_t cov[32][8];
    dsp.sbrCovariance(c->xLow[0], cov[0], srcEnd);
    int32_t a0[32][2], a1[32][2];
    bool done[32] = {false};
    for (int pi = 0; pi < p.num; pi++) {
        int first, count;
        if (!PatchBandsThatExist(p, pi, &first, &count)) continue;
        int32_t coef[4][kAacSbrFilterStride];
        for (int x = first; x < count; x++) {
            int k = p.tgtStart[pi] + x, src = p.srcStart[pi] + x;
            if (!done[src]) {
                Predict(cov[src], a0[src], a1[src]);
                done[src] = true;
            }
            int32_t b, b2;
            PatchChirp(t, bw, k, &b, &b2);
            coef[0][x - first] = MulQ(a0[src][0], b, 30);
            coef[1][x - first] = MulQ(a0[src][1], b, 30);
            coef[2][x - first] = MulQ(a1[src][0], b2, 30);
            coef[3][x - first] = MulQ(a1[src][1], b2, 30);
        }
        int src = p.srcStart[pi] + first, tgt = p.tgtStart[pi] + first;
        dsp.sbrHfFilter(c->xLow[0] + 2 * src, c->y[0] + 2 * tgt, coef[0], count - first, l0, l1);
    }
}

namespace {

// -phi01 / phi11 in Q15: a band's first reflection coefficient, limited to
// [-32768, 32767], 0 for a silent band; the quotient by the fixed-point
// fraction division, both terms brought into 32 bits by one shift.
int32_t Reflection(const int64_t* cov) {
    int64_t num = cov[0], den = cov[4];
    if (den <= 0) return 0;
    if (num >= den) return -32768;
    if (num <= -den) return 32767;
    int sh = 33 - __builtin_clzll((uint64_t)den);
    if (sh < 0) sh = 0;
    return SbrFracDiv((int32_t) - (num >> sh), (int32_t)(den >> sh));
}

}  // namespace

void SbrHfGenerateReal(SbrDecoder* d, SbrChannel* c, const SbrFrameData* f) {
    const SbrFreqTables& t = d->tables;
    const SbrPatches& p = d->patches;
    int bw[5];
    ChirpFactors(t, c, f, bw);
    int l0 = 2 * f->tE[0], l1 = 2 * f->tE[f->nEnv];
    int kx = t.kx < 32 ? t.kx : 32;
    // The generated bands and the one below them, which takes sinusoids'
    // leakage; nothing reads the rest of a real row.
    for (int l = l0; l < l1; l++) memset(c->y[l + 2] + kx - 1, 0, (65 - kx) * sizeof(int32_t));
    memset(c->aliasDegree, 0, sizeof(c->aliasDegree));
    int lbStart = 32, srcEnd = PatchSourceEnd(p);
    for (int pi = 0; pi < p.num; pi++)
        if ((p.srcStart[pi] < 0 ? 0 : p.srcStart[pi]) < lbStart)
            lbStart = p.srcStart[pi] < 0 ? 0 : p.srcStart[pi];
    // The two bands below the sources as well: the aliasing degrees look at
    // each band's lower neighbours.
    int bandLo = lbStart - 2 < 1 ? 1 : lbStart - 2;
    int bandHi = srcEnd > kx ? srcEnd : kx;
    if (bandLo >= bandHi) return;
    const AacDspTable& dsp = AacDsp();
    int64_t cov[32][8];
    dsp.sbrCovarianceReal(c->xLow[0] + bandLo, cov[bandLo], bandHi - bandLo);
    int32_t refl[32] = {0}, degree[32] = {0};
    for (int b = bandLo; b < kx; b++) refl[b] = Reflection(cov[b]);
    // Aliasing is likely where the reflection coefficients' signs say a
    // band's energy sits at its edge towards the neighbour.
    for (int b = bandLo > 2 ? bandLo : 2; b < kx; b++) {
        int sgn = b & 1 ? -1 : 1;  // even bands look for negative values
        int32_t r0 = sgn * refl[b], r1 = sgn * refl[b - 1], r2 = sgn * refl[b - 2];
        if (r0 >= 0) continue;
        int32_t soft = 32767 - (int32_t)(((int64_t)refl[b - 1] * refl[b - 1]) >> 15);
        if (soft < 0) soft = 0;
        if (r1 < 0) {
            degree[b] = 32767;
            if (r2 > 0) degree[b - 1] = soft;
        } else if (r2 > 0) {
            degree[b] = soft;
        }
    }
    int32_t a0[32], a1[32];
    bool done[32] = {false};
    for (int pi = 0; pi < p.num; pi++) {
        int first, count;
        if (!PatchBandsThatExist(p, pi, &first, &count)) continue;
        int32_t coef[2][kAacSbrFilterStride];
        for (int x = first; x < count; x++) {
            int k = p.tgtStart[pi] + x, src = p.srcStart[pi] + x;
            if (x > 0) c->aliasDegree[k] = degree[src];
            if (!done[src]) {
                if (src >= bandLo && src < bandHi)
                    PredictReal(cov[src], &a0[src], &a1[src]);
                else
                    a0[src] = a1[src] = 0;
                done[src] = true;
            }
            int32_t b, b2;
            PatchChirp(t, bw, k, &b, &b2);
            coef[0][x - first] = MulQ(a0[src], b, 30);
            coef[1][x - first] = MulQ(a1[src], b2, 30);
        }
        int src = p.srcStart[pi] + first, tgt = p.tgtStart[pi] + first;
        dsp.sbrHfFilterReal(c->xLow[0] + src, c->y[0] + tgt, coef[0], count - first, l0, l1);
    }
}

namespace {

// Limiter gains by bs_limiter_gains, as energies: 0.70795^2, 1, 1.41254^2
// and 1e10^2 (22204 * 2^52).
const SbrFlt kLimGain[4] = {{538152103, -30}, {1 << 29, -29}, {1071202023, -29}, {22204 << 15, 37}};
// A limit of 2^33 or more is brought down to 1.5 * 2^32.
const SbrFlt kLimCapFrom = {1 << 29, 4};
const SbrFlt kLimCap = {805306368, 3};
const SbrFlt kEps = {1 << 29, -29 - 40};
// The limiter's energy sums start at 2^-31, so a silent band has a ratio.
const SbrFlt kSumStart = {1 << 29, -29 - 31};
const SbrFlt kBoostMax = {674279380, -28};  // 2.51188643
// The smoothing weights, newest first, in Q34 (in 64-bit fixed point the
// weighted sums cost one normalisation), and their running sums for this
// envelope's own value.
constexpr int64_t kSmoothQ34[5] = {715827883LL << 3, 647472402LL << 3, 937030863LL << 2,
                                   989249804LL << 1, 546843842LL};
constexpr int64_t kSmoothSumQ34[4] = {
    kSmoothQ34[0], kSmoothQ34[0] + kSmoothQ34[1], kSmoothQ34[0] + kSmoothQ34[1] + kSmoothQ34[2],
    kSmoothQ34[0] + kSmoothQ34[1] + kSmoothQ34[2] + kSmoothQ34[3]};

// One band's value for this envelope and its four kept values (newest
// first) at one exponent: mantissas below 2^28, so the weighted sums of
// Q34 weights stay below 2^62.
struct SmoothTerms {
    int64_t a[5];
    int e;
};

SmoothTerms AlignTerms(SbrFlt cur, const SbrFlt (*hist)[64], int m) {
    SbrFlt t[5] = {cur, hist[0][m], hist[1][m], hist[2][m], hist[3][m]};
    int top = INT32_MIN;
    for (const SbrFlt& x : t)
        if (x.m && x.e > top) top = x.e;
    SmoothTerms r = {{0, 0, 0, 0, 0}, 0};
    if (top == INT32_MIN) return r;
    for (int j = 0; j < 5; j++) {
        int sh = top - t[j].e + 2;
        r.a[j] = t[j].m == 0 || sh > 40 ? 0 : (int64_t)t[j].m >> sh;
    }
    r.e = top + 2 - 34;
    return r;
}

// The smoothed value of slot d < 4 of the envelope: this envelope's value
// under the first d + 1 weights, the kept ones under the rest.
SbrFlt Smoothed(const SmoothTerms& t, int d) {
    int64_t s = t.a[0] * kSmoothSumQ34[d];
    for (int i = 0; i + d < 4; i++) s += t.a[i + 1] * kSmoothQ34[i + d + 1];
    return SbrFltNorm(s, t.e);
}

int32_t MulGain(int32_t y, SbrFlt g) {
    if (g.m == 0) return 0;
    int64_t prod = (int64_t)y * g.m;
    int sh = -g.e;
    if (sh <= 0) {
        int64_t lim = sh < -31 ? 0 : INT64_MAX >> -sh;
        if (prod > lim) return INT32_MAX;
        if (prod < -lim) return INT32_MIN;
        return AacSat32(prod * ((int64_t)1 << -sh));
    }
    if (sh >= 63) return prod < 0 ? -1 : 0;
    return AacSat32(prod >> sh);
}

// A gain as the routine table takes it (mantissa, right shift of 1 to 63);
// false for gains of 2^29 and more.
bool ToGain(SbrFlt g, int32_t* out) {
    if (g.m == 0) {
        out[0] = 0;
        out[1] = 1;
        return true;
    }
    if (-g.e < 1) return false;
    out[0] = g.m;
    out[1] = -g.e > 63 ? 63 : -g.e;
    return true;
}

// The noise table with its first 64 entries repeated at the end, so one
// slot's bands read it without wrapping.
struct NoiseRunTable {
    int32_t v[2 * (512 + 64)];
    NoiseRunTable() {
        for (int i = 0; i < 512 + 64; i++) {
            v[2 * i] = kSbrNoiseTable[2 * (i & 511)];
            v[2 * i + 1] = kSbrNoiseTable[2 * (i & 511) + 1];
        }
    }
};

const NoiseRunTable& NoiseRun() {
    static const NoiseRunTable t;
    return t;
}

// Real mode: the gains of neighbouring subbands whose replicas alias into
// each other are drawn towards their group's energy-weighted mean, by the
// degree of aliasing, keeping the group's energy. Groups hold up to three
// subbands without a sinusoid in their band.
}  // namespace

int SbrAliasGroups(const int32_t* degree, int kx, int M, const bool* sineBand, int* start,
                   int* end) {
    int n = 0;
    bool open = false;
    for (int k = 0; k + 1 < M; k++) {
        bool q = degree[kx + k + 1] != 0 && !sineBand[k];
        if (q) {
            if (!open) {
                start[n] = k;
                open = true;
            } else if (k - start[n] == 3) {
                end[n++] = k;
                open = false;
            }
        } else if (open) {
            end[n++] = sineBand[k] ? k : k + 1;
            open = false;
        }
    }
    if (open) end[n++] = M;
    return n;
}

void SbrAliasReduction(const int32_t* degree, int kx, int M, const bool* sineBand,
                       const SbrFlt* eCurr, SbrFlt* g) {
    int start[64], end[64];
    int n = SbrAliasGroups(degree, kx, M, sineBand, start, end);
    const AacDspTable& dsp = AacDsp();
    for (int i = 0; i < n; i++) {
        int a = start[i], cnt = end[i] - a;
        if (cnt <= 0) continue;
        SbrFlt sumE = {0, 0}, sumEG = {0, 0};
        int eTop = INT32_MIN, gTop = INT32_MIN;
        for (int k = a; k < a + cnt; k++) {
            sumE = SbrFltAdd(sumE, eCurr[k]);
            sumEG = SbrFltAdd(sumEG, SbrFltMul(eCurr[k], g[k]));
            if (eCurr[k].m && eCurr[k].e > eTop) eTop = eCurr[k].e;
            if (g[k].m && g[k].e > gTop) gTop = g[k].e;
        }
        if (sumE.m == 0 || sumEG.m == 0) continue;
        SbrFlt group = SbrFltDiv(sumEG, sumE);
        if (group.e > gTop) gTop = group.e;
        // Mantissas at one exponent each for the gains and the energies.
        auto at = [](SbrFlt v, int top) {
            int sh = top - v.e;
            return v.m == 0 || sh > 31 ? 0 : v.m >> sh;
        };
        int32_t gi[4], ei[4], alpha[4];
        for (int j = 0; j < cnt; j++) {
            int k = a + j;
            int32_t al = degree[kx + k];
            if (k + 1 < M && degree[kx + k + 1] > al) al = degree[kx + k + 1];
            alpha[j] = al;
            gi[j] = at(g[k], gTop);
            ei[j] = at(eCurr[k], eTop);
        }
        int64_t after = 0;
        dsp.sbrAliasMix(gi, ei, alpha, at(group, gTop), cnt, &after);
        if (after <= 0) continue;
        SbrFlt scale = SbrFltDiv(sumEG, SbrFltFromInt(after, gTop + eTop + 30));
        for (int j = 0; j < cnt; j++) g[a + j] = SbrFltMul(SbrFltFromInt(gi[j], gTop), scale);
    }
}

void SbrSineAddReal(int kx, int M, int phase, const int32_t* sineAmp, int32_t* add, int32_t* below,
                    int32_t* above) {
    *below = *above = 0;
    if (phase == 0 || phase == 2) {
        for (int m = 0; m < M; m++) add[m] = phase == 0 ? sineAmp[m] : -sineAmp[m];
        return;
    }
    auto S = [&](int m) { return m >= 0 && m < M ? (int64_t)sineAmp[m] : 0; };
    int carried = 0;
    int top = kx + M - 1 <= 61 ? M : M - 1;
    for (int m = -1; m <= top; m++) {
        if (m >= 0 && m < M && sineAmp[m]) carried++;
        int32_t dm = 0;
        if (carried <= 16) {
            dm = (int32_t)((267 * (S(m - 1) - S(m + 1))) >> 15);
            bool odd = (kx + m) & 1;
            if (odd != (phase == 1)) dm = -dm;
        }
        if (m < 0)
            *below = dm;
        else if (m >= M)
            *above = dm;
        else
            add[m] = dm;
    }
}

void SbrLimitAndBoost(int limiterGains, bool transient, int n, const SbrFlt* eOrig,
                      const SbrFlt* eCurr, SbrFlt* g, SbrFlt* qM, SbrFlt* sM) {
    SbrFlt so = kSumStart, sc = kSumStart;
    for (int m = 0; m < n; m++) {
        so = SbrFltAdd(so, eOrig[m]);
        sc = SbrFltAdd(sc, eCurr[m]);
    }
    SbrFlt gMax = SbrFltMul(kLimGain[limiterGains & 3], SbrFltDiv(so, sc));
    if (!SbrFltLess(gMax, kLimCapFrom)) gMax = kLimCap;
    for (int m = 0; m < n; m++)
        if (SbrFltLess(gMax, g[m])) {
            qM[m] = SbrFltMul(qM[m], SbrFltDiv(gMax, g[m]));
            g[m] = gMax;
        }
    SbrFlt den = kEps;
    for (int m = 0; m < n; m++) {
        den = SbrFltAdd(den, SbrFltMul(eCurr[m], g[m]));
        if (sM[m].m)
            den = SbrFltAdd(den, sM[m]);
        else if (!transient)
            den = SbrFltAdd(den, qM[m]);
    }
    SbrFlt boost = SbrFltDiv(so, den);
    if (SbrFltLess(kBoostMax, boost)) boost = kBoostMax;
    for (int m = 0; m < n; m++) {
        g[m] = SbrFltMul(g[m], boost);
        qM[m] = SbrFltMul(qM[m], boost);
        sM[m] = SbrFltMul(sM[m], boost);
    }
}

namespace {

// Real mode: one slot's subbands kx .. kx + M - 1 (y points at kx) take
// their gains, noise (real parts) and sinusoids; a sinusoid at the odd
// phases adds nothing to its own subband but leaks into both neighbours,
// which reach one subband below kx and one above.
void ApplyRealSlot(SbrChannel* c, int32_t* y, int kx, int M, int32_t (*gain)[2], const SbrFlt* g,
                   bool gainsOk, const int32_t* noiseAmp, const int32_t* sineAmp, bool anySine) {
    const int32_t* noise = NoiseRun().v + 2 * ((c->noiseIndex + 1) & 511);
    int32_t add[64];
    int32_t below = 0, above = 0;
    if (anySine) SbrSineAddReal(kx, M, c->sineIndex, sineAmp, add, &below, &above);
    if (gainsOk) {
        AacDsp().sbrApplyGainsReal(y, gain[0], noiseAmp, noise, anySine ? add : nullptr, M);
    } else {
        for (int m = 0; m < M; m++) {
            int32_t v = MulGain(y[m], g[m]);
            v = AacAddSat(v, (int32_t)(((int64_t)noiseAmp[m] * noise[2 * m]) >> 30));
            if (anySine) v = AacAddSat(v, add[m]);
            y[m] = v;
        }
    }
    if (below) y[-1] = AacAddSat(y[-1], below);
    if (above) y[M] = AacAddSat(y[M], above);
    c->noiseIndex = (c->noiseIndex + M) & 511;
    c->sineIndex = (c->sineIndex + 1) & 3;
}

}  // namespace

void SbrSinusoidStarts(const SbrFreqTables& t, const SbrFrameData* f, SbrPrevFrame* p, int* start) {
    int kx = t.kx, M = t.kmax - t.kx;
    for (int m = 0; m < 64; m++) start[m] = 5;
    uint8_t mem[64] = {0};
    for (int i = t.nHigh - 1; i >= 0; i--) {
        int j = t.nHigh - 1 - i;  // counted from the highest band
        mem[j] = f->addHarmonic[i];
        if (!f->addHarmonic[i]) continue;
        int m = ((t.fHigh[i] + t.fHigh[i + 1]) >> 1) - kx;
        if (m >= 0 && m < M) start[m] = p->addHarmonic[j] ? 0 : (f->lA < 0 ? 0 : f->lA);
    }
    memcpy(p->addHarmonic, mem, sizeof(mem));
}

void SbrAdjustEnvelope(SbrDecoder* d, SbrChannel* c, const SbrFrameData* f, bool real) {
    const SbrFreqTables& t = d->tables;
    const SbrHeader& h = d->header;
    int kx = t.kx, M = t.kmax - t.kx;
    // Sinusoid start envelopes per subband (5: none).
    int sineStart[64];
    SbrSinusoidStarts(t, f, &c->prev, sineStart);
    int prevTransient = c->prev.transientEnd ? 0 : -1;
    SbrFlt one = SbrFltFromInt(1);
    for (int l = 0; l < f->nEnv; l++) {
        int s0 = 2 * f->tE[l], s1 = 2 * f->tE[l + 1];
        int q = (f->nQ == 2 && f->tE[l] >= f->tQ[1]) ? 1 : 0;
        bool transient = l == f->lA || l == prevTransient;
        const uint8_t* bandTable = f->r[l] ? t.fHigh : t.fLow;
        int nBands = f->r[l] ? t.nHigh : t.nLow;
        SbrFlt eOrig[64], eCurr[64], qM[64], sM[64], g[64];
        bool sine[64], sineBand[64];
        int slots = s1 - s0;
        SbrFlt invSlots = SbrFltDiv(one, SbrFltFromInt(slots));
        // Energies of the generated high band, in the standard's units.
        // Real values carry half a band's energy.
        int64_t energy[64];
        if (real)
            AacDsp().sbrEnergiesReal(c->y[0] + kx, energy, M, s0 + 2, s1 + 2);
        else
            AacDsp().sbrEnergies(c->y[0] + 2 * kx, energy, M, s0 + 2, s1 + 2);
        int eShift = -(2 * kSbrQmfFracBits - 4) + (real ? 1 : 0);
        for (int m = 0; m < M; m++)
            eCurr[m] = SbrFltMul(SbrFltFromInt(energy[m], eShift), invSlots);
        for (int b = 0; b < nBands; b++) {
            int lo = bandTable[b] - kx, hi = bandTable[b + 1] - kx;
            bool any = false;
            for (int m = lo; m < hi; m++) any |= sineStart[m] <= l;
            SbrFlt avg = {0, 0};
            if (!h.interpolFreq) {
                for (int m = lo; m < hi; m++) avg = SbrFltAdd(avg, eCurr[m]);
                avg = SbrFltDiv(avg, SbrFltFromInt(hi - lo));
            }
            for (int m = lo; m < hi; m++) {
                eOrig[m] = f->eOrig[l][b];
                sineBand[m] = any;
                sine[m] = sineStart[m] <= l;
                if (!h.interpolFreq) eCurr[m] = avg;
            }
        }
        // 1 / (1 + Q) and Q / (1 + Q) once per noise band, 1 / (1 + E) per
        // subband.
        SbrFlt invQ[5], ratioQ[5];
        for (int i = 0; i < t.nQ && i < 5; i++) {
            invQ[i] = SbrFltDiv(one, SbrFltAdd(one, f->qOrig[q][i]));
            ratioQ[i] = SbrFltMul(f->qOrig[q][i], invQ[i]);
        }
        int nb = 0;
        for (int m = 0; m < M; m++) {
            while (nb + 1 < t.nQ && m + kx >= t.fNoise[nb + 1]) nb++;
            SbrFlt invE = SbrFltDiv(one, SbrFltAdd(one, eCurr[m]));
            qM[m] = SbrFltMul(eOrig[m], ratioQ[nb]);
            sM[m] = sine[m] ? SbrFltMul(eOrig[m], invQ[nb]) : SbrFlt{0, 0};
            if (sineBand[m])
                g[m] = SbrFltMul(qM[m], invE);
            else if (transient)
                g[m] = SbrFltMul(eOrig[m], invE);
            else
                g[m] = SbrFltMul(SbrFltMul(eOrig[m], invQ[nb]), invE);
        }
        // Limiter and boost per limiter band.
        for (int lb = 0; lb < t.nLim; lb++) {
            int lo = t.fLim[lb] - kx, hi = t.fLim[lb + 1] - kx;
            SbrLimitAndBoost(h.limiterGains, transient, hi - lo, eOrig + lo, eCurr + lo, g + lo,
                             qM + lo, sM + lo);
        }
        if (real) SbrAliasReduction(c->aliasDegree, kx, M, sineBand, eCurr, g);
        // Neighbouring subbands often share their noise level: its root is
        // taken once.
        SbrFlt lastQ = {0, 0}, lastRoot = {0, 0};
        for (int m = 0; m < M; m++) {
            g[m] = SbrFltSqrt(g[m]);
            if (qM[m].m != lastQ.m || qM[m].e != lastQ.e) {
                lastQ = qM[m];
                lastRoot = SbrFltSqrt(qM[m]);
            }
            qM[m] = lastRoot;
            sM[m] = SbrFltSqrt(sM[m]);
        }
        if (c->firstFrame) {
            for (int j = 0; j < 4; j++)
                for (int m = 0; m < M; m++) c->gHist[j][m] = g[m], c->qHist[j][m] = qM[m];
            c->firstFrame = 0;
        }
        // Per band, what a slot applies once the smoothing history holds only
        // this envelope's gains (from its fifth slot on, or at once without
        // smoothing): the weights sum to one. Sinusoid bands take no noise.
        int32_t noiseAmp[64], sineAmp[64], gain[64][2], mixGain[64][2], mixNoise[64], add[64][2];
        SbrFlt mixG[64];
        bool anySine = false, steadyOk = true;
        for (int m = 0; m < M; m++) {
            bool sine = sM[m].m != 0;
            anySine |= sine;
            noiseAmp[m] = transient || sine ? 0 : SbrFltToInt(qM[m], kSbrQmfFracBits);
            // Real noise is independent from band to band, so none of it
            // cancels in the real synthesis as a transposed band's aliasing
            // does: at the complex noise's amplitude it would come out 3 dB
            // louder than complex processing makes it.
            if (real) noiseAmp[m] = (int32_t)(((int64_t)noiseAmp[m] * 23170) >> 15);
            sineAmp[m] = SbrFltToInt(sM[m], kSbrQmfFracBits);
            steadyOk &= ToGain(g[m], gain[m]);
        }
        bool smooth = !real && !transient && h.smoothingMode == 0;
        // This envelope's gains and the kept ones at one exponent per band,
        // once.
        SmoothTerms gTerms[64], qTerms[64];
        if (smooth)
            for (int m = 0; m < M; m++) {
                gTerms[m] = AlignTerms(g[m], c->gHist, m);
                qTerms[m] = AlignTerms(qM[m], c->qHist, m);
            }
        const AacDspTable& dsp = AacDsp();
        if (real) {
            for (int i = s0; i < s1; i++)
                ApplyRealSlot(c, c->y[i + 2] + kx, kx, M, gain, g, steadyOk, noiseAmp, sineAmp,
                              anySine);
        } else
            for (int i = s0; i < s1; i++) {
                int32_t* y = c->y[i + 2] + 2 * kx;
                int d = i - s0;
                bool mixed = smooth && d < 4;
                bool ok = steadyOk;
                const SbrFlt* gf = g;
                int32_t(*gs)[2] = gain;
                const int32_t* qa = noiseAmp;
                if (mixed) {
                    // History j is the slot j + 1 before this one: this
                    // envelope's gain, or one kept from before it.
                    ok = true;
                    for (int m = 0; m < M; m++) {
                        SbrFlt gm = Smoothed(gTerms[m], d);
                        mixG[m] = gm;
                        ok &= ToGain(gm, mixGain[m]);
                        // Sinusoid bands take no noise.
                        mixNoise[m] =
                            sM[m].m ? 0 : SbrFltToInt(Smoothed(qTerms[m], d), kSbrQmfFracBits);
                    }
                    gf = mixG;
                    gs = mixGain;
                    qa = mixNoise;
                }
                if (anySine) {
                    // The sinusoid's phase turns a quarter each slot; odd bands
                    // take the opposite sign in the imaginary part.
                    for (int m = 0; m < M; m++) {
                        int32_t sv = sineAmp[m], odd = (m + kx) & 1;
                        int32_t si = odd ? -sv : sv;
                        int ph = c->sineIndex;
                        add[m][0] = ph == 0 ? sv : (ph == 2 ? -sv : 0);
                        add[m][1] = ph == 1 ? si : (ph == 3 ? -si : 0);
                    }
                }
                const int32_t* noise = NoiseRun().v + 2 * ((c->noiseIndex + 1) & 511);
                if (ok) {
                    dsp.sbrApplyGains(y, gs[0], qa, noise, anySine ? add[0] : nullptr, M);
                } else {
                    // Gains of 2^29 and more (hostile streams only): the general product.
                    for (int m = 0; m < M; m++)
                        for (int k = 0; k < 2; k++) {
                            int32_t v = MulGain(y[2 * m + k], gf[m]);
                            v = AacAddSat(v, (int32_t)(((int64_t)qa[m] * noise[2 * m + k]) >> 30));
                            if (anySine) v = AacAddSat(v, add[m][k]);
                            y[2 * m + k] = v;
                        }
                }
                c->noiseIndex = (c->noiseIndex + M) & 511;
                c->sineIndex = (c->sineIndex + 1) & 3;
            }
        // The history after this envelope: its own gains for its last slots.
        for (int j = 3; j >= 0; j--)
            for (int m = 0; m < M; m++) {
                bool cur = j < slots;
                c->gHist[j][m] = cur ? g[m] : c->gHist[j - slots][m];
                c->qHist[j][m] = cur ? qM[m] : c->qHist[j - slots][m];
            }
    }
    c->prev.transientEnd = f->lA == f->nEnv;
}
