// Spectral tools: dequantisation, pulses, mid/side, noise substitution,
// intensity stereo, temporal noise shaping and dynamic range control. The
// spectrum holds 32 times the standard's rescaled values.
#include <cstring>

#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacDsp.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacTables.h"

namespace {

// |q|^(4/3) in Q17 (Q13 when *scaled is 4, for values past the table).
inline int64_t Pow43(int q, int* scaled) {
    // Both branches return at most about 2^30.3, so Dequant can multiply by a Q30 gain below 2 and
    // stay inside 64 bits.
    if (q <= 1024) {
        *scaled = 0;
        return kPow43Q17[q];
    }
    // q^(4/3) = 16 (q/8)^(4/3), interpolated between table points.
    int m = q >> 3, r = q & 7;
    // With q capped at 8191, m is at most 1023 and m + 1 is still the table's last entry.
    int64_t a = kPow43Q17[m], b = kPow43Q17[m + 1];
    // The weighted sum is 8 times the interpolated value, so doubling it gives the factor 16.
    int64_t p = (a * 8 + (b - a) * r) * 2;  // Q17, up to 2^35
    *scaled = 4;
    return p >> 4;
}

// Gives 32 * sign(q) * |q|^(4/3) * 2^((sf - 100) / 4), saturated. The magnitude is worked out
// alone and the sign put back last, so q and -q give exactly opposite results.
inline int32_t Dequant(int q, int sf) {
    if (q == 0) return 0;
    // Valid streams stay within 8191; pulses on an escape value can pass it,
    // and the interpolation must stay inside the table.
    int mag = q < 0 ? -q : q;
    if (mag > 8191) mag = 8191;
    int scaled;
    int64_t p = Pow43(mag, &scaled);
    int l = (sf - 100) >> 2;  // floor
    // 100 is a multiple of 4, so sf & 3 is also the fractional part of (sf - 100) / 4, below zero
    // too.
    int64_t t = p * kFracGainQ30[sf & 3];
    // The product is in Q47 and the result in Q5, hence 42. For q = 8 and sf = 104, p is 2^21, t
    // is 2^51 and the shift 41, giving 1024 = 32 * 16 * 2.
    int shift = 42 - l - scaled;
    int64_t v;
    if (shift >= 63)
        v = 0;
    else if (shift >= 0)
        v = t >> shift;
    else
        v = INT64_MAX;  // unreachable for sf <= 255, saturate anyway
    int32_t r = v > INT32_MAX ? INT32_MAX : (int32_t)v;
    return q < 0 ? -r : r;
}

// Linear congruential step; the unsigned arithmetic wraps modulo 2^32 by design.
inline uint32_t NextNoise(uint32_t* x) {
    *x = *x * 1664525u + 1013904223u;
    return *x;
}

// Floor of the square root, one result bit per round without division. For v = 10 the rounds start
// at bit 4, r goes 4 then 3, and 3 is returned.
uint64_t Isqrt64(uint64_t v) {
    uint64_t r = 0, bit = (uint64_t)1 << 62;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

// Scales a band of noise so that the root of its energy is 32 * 2^(nrg/4).
void ScaleNoise(int32_t* v, int n, int nrg) {
    // Each square loses 8 bits before summing, so sqrt(e) is the true root divided by 16; the
    // constant in the shift below makes up for it.
    uint64_t e = 0;
    for (int i = 0; i < n; i++) e += (uint64_t)((int64_t)v[i] * v[i]) >> 8;
    // Zero also covers a band whose samples are all below 16 in magnitude; it stays as it is.
    // Without this exit the normalising loop would not end and r would be zero.
    if (e == 0) return;
    int s = 0;
    while ((e << s) < ((uint64_t)1 << 60)) s += 2;
    // s is even so that its half can be taken back exactly from the root.
    uint64_t r = Isqrt64(e << s);  // sqrt(e) * 2^(s/2), within [2^30, 2^31)
    int64_t gm = ((int64_t)kFracGainQ30[nrg & 3] << 30) / (int64_t)r;
    // With a single sample of 16 and nrg = 0, e is 1, s is 60, r and gm are 2^30 and the shift is
    // -29, so 16 * 2^30 >> 29 gives 32.
    int shift = 1 + (nrg >> 2) + s / 2 - 60;
    for (int i = 0; i < n; i++) {
        int64_t p = (int64_t)v[i] * gm;
        // A left shift can pass 64 bits, so it is done in 128 bits, or replaced by the extreme of
        // the right sign when very large, and then clamped.
        if (shift >= 0) {
            __int128 w =
                shift > 60 ? (p > 0 ? INT64_MAX : (p < 0 ? INT64_MIN : 0)) : (__int128)p << shift;
            v[i] = w > INT32_MAX ? INT32_MAX : (w < INT32_MIN ? INT32_MIN : (int32_t)w);
        } else
            v[i] = -shift > 62 ? 0 : AacSat32(p >> -shift);
    }
}

// Takes the upper 16 bits of each generator step as a signed sample, -32768 to 32767. The level
// does not matter since ScaleNoise normalises it.
void FillNoise(int32_t* v, int n, uint32_t* state) {
    for (int i = 0; i < n; i++) v[i] = (int32_t)NextNoise(state) >> 16;
}

}  // namespace

int32_t AacDequantValue(int q, int sf) {
    return Dequant(q, sf);
}

// Takes its arguments in the same order as the dsp.dequant call in AacDequantise.
void AacDequantRef(const int16_t* q, int32_t* out, int n, int sf) {
    for (int i = 0; i < n; i++) out[i] = Dequant(q[i], sf);
}

// Adds the pulses to the quantised integers, so it has to run before AacDequantise reads them. On
// an error the pulses already added stay in place.
int AacApplyPulses(const AacIcsInfo* ics, int16_t* quant) {
    int pos = ics->swbOffset[ics->pulseStartSfb];
    for (int i = 0; i <= ics->numPulse; i++) {
        pos += ics->pulseOffset[i];
        if (pos >= 1024) return AAC_ERR_SECTION;
        int q = quant[pos];
        // The magnitude grows away from zero, and a zero counts as negative: with amplitude 3, 5
        // becomes 8, -2 becomes -5 and 0 becomes -3.
        q = q > 0 ? q + ics->pulseAmp[i] : q - ics->pulseAmp[i];
        quant[pos] = (int16_t)(q > 32767 ? 32767 : (q < -32768 ? -32768 : q));
    }
    return 0;
}

// Writes the whole spectrum, zeros included, so the tools that fill noise and intensity bands must
// come after it.
int AacDequantise(AacIcsInfo* ics, const int16_t* quant, int32_t* out) {
    if (!ics || !quant || !out) return -1;
    const uint16_t* off = ics->swbOffset;
    int winLen = ics->numWindows == 8 ? 128 : 1024;
    int win = 0;
    const AacDspTable& dsp = AacDsp();
    for (int g = 0; g < ics->numGroups; g++) {
        for (int w = 0; w < ics->groupLen[g]; w++, win++) {
            const int16_t* q = quant + win * winLen;
            int32_t* o = out + win * winLen;
            for (int sfb = 0; sfb < ics->maxSfb; sfb++) {
                int cb = ics->cb[g][sfb];
                int a = off[sfb], b = off[sfb + 1];
                // Noise and intensity bands carry no coefficients; their sf entry is read later as
                // a noise level or an intensity position, so it must not be used as a gain here.
                if (cb >= AAC_NOISE_HCB || cb == AAC_ZERO_HCB) {
                    if (cb == AAC_NOISE_HCB) ics->noiseUsed = 1;
                    memset(o + a, 0, (size_t)(b - a) * sizeof(int32_t));
                    continue;
                }
                dsp.dequant(q + a, o + a, b - a, ics->sf[g][sfb]);
            }
            // Lines above the last transmitted band are cleared too, as out may hold an earlier
            // spectrum.
            int end = off[ics->maxSfb];
            memset(o + end, 0, (size_t)(winLen - end) * sizeof(int32_t));
        }
    }
    return 0;
}

// Turns mid in l and side in r into left and right, in place. Only a's layout is used, so both
// channels must share windows, grouping and bands.
void AacApplyMidSide(AacIcsInfo* a, AacIcsInfo* b, int32_t* l, int32_t* r) {
    const uint16_t* off = a->swbOffset;
    int winLen = a->numWindows == 8 ? 128 : 1024;
    int win = 0;
    for (int g = 0; g < a->numGroups; g++) {
        for (int w = 0; w < a->groupLen[g]; w++, win++) {
            for (int sfb = 0; sfb < a->maxSfb; sfb++) {
                // If either channel has noise or intensity here there is no mid/side pair to undo;
                // for those bands msUsed is read by AacApplyNoise and AacApplyIntensity instead.
                if (a->cb[g][sfb] >= AAC_NOISE_HCB || b->cb[g][sfb] >= AAC_NOISE_HCB) continue;
                // A mask value of 2 switches on every band without looking at the flags.
                if (a->msMaskPresent != 2 && !a->msUsed[g][sfb]) continue;
                int32_t* x = l + win * winLen;
                int32_t* y = r + win * winLen;
                for (int i = off[sfb]; i < off[sfb + 1]; i++) {
                    // Both inputs are read before either is overwritten: 100 and 30 become 130 and
                    // 70.
                    int32_t m = x[i], s = y[i];
                    x[i] = AacAddSat(m, s);
                    y[i] = AacSat32((int64_t)m - s);
                }
            }
        }
    }
}

// Handles one channel per call. Channel 0 has to go first, since it leaves its raw noise in r for
// channel 1 to reuse; a is needed when which is 1. Both draw from core->noiseState, so the order
// of calls also determines the samples.
void AacApplyNoise(AacIcsInfo* a, AacIcsInfo* b, int32_t* l, int32_t* r, AACDecCore* core,
                   int which) {
    AacIcsInfo* me = which ? b : a;
    int32_t* spec = which ? r : l;
    const uint16_t* off = me->swbOffset;
    int winLen = me->numWindows == 8 ? 128 : 1024;
    bool pair = b != nullptr && a != nullptr;
    int win = 0;
    for (int g = 0; g < me->numGroups; g++) {
        for (int w = 0; w < me->groupLen[g]; w++, win++) {
            for (int sfb = 0; sfb < me->maxSfb; sfb++) {
                if (me->cb[g][sfb] != AAC_NOISE_HCB) continue;
                int lo = off[sfb], n = off[sfb + 1] - lo;
                int32_t* v = spec + win * winLen + lo;
                if (which == 0) {
                    // The copy is taken before scaling, so channel 1 can bring the same noise to
                    // its own level. If the band turns out not to be correlated, channel 1
                    // overwrites the copy.
                    FillNoise(v, n, &core->noiseState);
                    if (pair && a->commonWindow && b->cb[g][sfb] == AAC_NOISE_HCB)
                        memcpy(r + win * winLen + lo, v, (size_t)n * sizeof(int32_t));
                } else {
                    bool correlated =
                        a->commonWindow && a->cb[g][sfb] == AAC_NOISE_HCB &&
                        (a->msMaskPresent == 2 || (a->msMaskPresent == 1 && a->msUsed[g][sfb]));
                    if (!correlated) FillNoise(v, n, &core->noiseState);
                }
                ScaleNoise(v, n, me->sf[g][sfb]);
            }
        }
    }
}

// Builds r's intensity bands as l times 2^(-p/4), with either sign. l must already hold its
// dequantised values.
void AacApplyIntensity(AacIcsInfo* a, AacIcsInfo* b, const int32_t* l, int32_t* r) {
    const uint16_t* off = b->swbOffset;
    int winLen = b->numWindows == 8 ? 128 : 1024;
    int win = 0;
    for (int g = 0; g < b->numGroups; g++) {
        for (int w = 0; w < b->groupLen[g]; w++, win++) {
            for (int sfb = 0; sfb < b->maxSfb; sfb++) {
                int cb = b->cb[g][sfb];
                if (cb != AAC_INTENSITY_HCB && cb != AAC_INTENSITY_HCB2) continue;
                int p = b->sf[g][sfb];
                int sign = cb == AAC_INTENSITY_HCB ? 1 : -1;
                // In an intensity band a set mask flag means inverted phase; a mask value of 2
                // does not flip the sign.
                if (a->msMaskPresent == 1 && a->msUsed[g][sfb]) sign = -sign;
                // Position 5 halves and then applies 2^(-1/4); position -1 gives sh = -1 and index
                // 3, so 2 * 2^(-3/4) = 2^(1/4).
                int sh = p >> 2;  // floor
                int32_t gain = kIntensityQ28[p & 3];
                const int32_t* x = l + win * winLen;
                int32_t* y = r + win * winLen;
                for (int i = off[sfb]; i < off[sfb + 1]; i++) {
                    int32_t t = AacShiftSat(x[i], -sh);
                    int32_t v = AacSat32(((int64_t)t * gain + (1 << 27)) >> 28);
                    y[i] = sign > 0 ? v : (v == INT32_MIN ? INT32_MAX : -v);
                }
            }
        }
    }
}

static const uint8_t kTnsMaxBandsLong[12] = {31, 31, 34, 40, 42, 51, 46, 46, 42, 42, 42, 39};
static const uint8_t kTnsMaxBandsShort[12] = {9, 9, 10, 14, 14, 14, 14, 14, 14, 14, 14, 14};

// Runs the all-pole filters along frequency, in place, window by window. rateIndex must be 0 to
// 11, the range of the band tables.
void AacApplyTns(AacIcsInfo* ics, int32_t* spec, const AacTnsData* tns, int rateIndex) {
    bool isShort = ics->numWindows == 8;
    int maxBands = isShort ? kTnsMaxBandsShort[rateIndex] : kTnsMaxBandsLong[rateIndex];
    if (maxBands > ics->maxSfb) maxBands = ics->maxSfb;
    int maxOrder = isShort ? 7 : 12;
    int winLen = isShort ? 128 : 1024;
    const uint16_t* off = ics->swbOffset;
    for (int w = 0; w < ics->numWindows; w++) {
        // Filters are laid from the highest band downwards, each starting where the one before
        // ended. With 49 bands, a limit of 40 and a length of 20, the first covers bands 29 to 39
        // and the next starts below 29.
        int top = ics->numSwb;
        const int32_t* coefTable = tns->coefRes[w] ? kTnsCoefQ31_4 : kTnsCoefQ31_3;
        for (int f = 0; f < tns->nFilt[w]; f++) {
            const AacTnsFilter& flt = tns->filt[w][f];
            int bottom = top - flt.length;
            if (bottom < 0) bottom = 0;
            int order = flt.order < maxOrder ? flt.order : maxOrder;
            int start = off[bottom < maxBands ? bottom : maxBands];
            int end = off[top < maxBands ? top : maxBands];
            // Must come before the skip below: a filter of order 0 still uses up its bands.
            top = bottom;
            if (order == 0 || end <= start) continue;
            // Reflection to direct form in Q31, kept in 64 bits since the
            // coefficients grow past 1 (up to the binomial coefficients).
            int64_t a[13] = {0}, tmp[13];
            // Each step updates the lower coefficients from their mirror images, so tmp keeps the
            // old values until all are done. Inputs 0.5 and 0.25 give 0.375 and 0.25.
            for (int i = 0; i < order; i++) {
                int64_t k = coefTable[flt.coef[i] & 15];
                for (int j = 0; j < i; j++)
                    tmp[j] = a[j] - (int64_t)(((__int128)a[i - 1 - j] * k) >> 31);
                for (int j = 0; j < i; j++) a[j] = tmp[j];
                a[i] = k;
            }
            int32_t c[12];
            // Q20 leaves room for magnitudes up to 2048 in 32 bits, above the largest binomial
            // coefficient of order 12, 924.
            for (int i = 0; i < order; i++) c[i] = AacSat32(a[i] >> 11);  // Q20
            int32_t state[12] = {0};
            int32_t* x = spec + w * winLen;
            int step = flt.direction ? -1 : 1;
            int pos = flt.direction ? end - 1 : start;
            for (int n = 0; n < end - start; n++, pos += step) {
                // Hostile coefficients can sum past 64 bits; the sum saturates.
                __int128 acc = (__int128)x[pos] << 20;
                for (int i = 0; i < order; i++) acc += (int64_t)c[i] * state[i];
                acc >>= 20;
                int32_t y =
                    acc > INT32_MAX ? INT32_MAX : (acc < INT32_MIN ? INT32_MIN : (int32_t)acc);
                // The state holds past outputs, newest first, which makes the filter recursive; it
                // starts from zero for each filter.
                for (int i = order - 1; i > 0; i--) state[i] = state[i - 1];
                state[0] = y;
                x[pos] = y;
            }
        }
    }
}

void AacApplyDrc(const AacDrcInfo* drc, int ch, int32_t* spec) {
    // Nothing asked for (the default): the coded gains stay unapplied.
    if (!drc->present || (!drc->cutFactor && !drc->boostFactor)) return;
    if (drc->excludedChnsPresent && ch >= 0 && ch < kAacMaxChannels && drc->exclude[ch]) return;
    int bottom = 0;
    for (int b = 0; b < drc->numBands; b++) {
        int top = drc->numBands == 1 ? 1024 : 4 * (drc->bandTop[b] + 1);
        if (top > 1024) top = 1024;
        // The coded gain in 1/24 octave steps, scaled by the share asked
        // for; the program reference level is not a gain (no normalisation
        // towards a target level).
        int factor = drc->dynRngSgn[b] ? drc->cutFactor : drc->boostFactor;
        // Factors are Q14, so 16384 applies the coded gain in full, and 8192 rounds.
        int c = (drc->dynRngCtl[b] * factor + 8192) >> 14;
        if (drc->dynRngSgn[b]) c = -c;
        // Division truncates toward zero, so r stays within -23 to 23 and r + 23 within the table.
        // A cut of 30 steps gives q = -1 and r = -6: halve, then multiply by 2^(-6/24).
        int q = c / 24, r = c - 24 * q;
        for (int i = bottom; c && i < top; i++) {
            int32_t v = AacShiftSat(spec[i], q);
            if (r) v = AacSat32(((int64_t)v * kDrcGainQ28[r + 23] + (1 << 27)) >> 28);
            spec[i] = v;
        }
        // Moves on even when the gain was zero and the loop did nothing, so the next band starts
        // in the right place.
        bottom = top;
    }
}
