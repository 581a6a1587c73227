/*
 * Computes the SBR band borders from a stream header. SbrMasterTable turns the output rate and the
 * start, stop and scale fields into one rising list of borders. SbrDeriveTables calls it and picks
 * the high resolution, low resolution and noise borders out of that list. SbrLimiterBands must run
 * after it, since it merges the low resolution borders with the patch starts and reads kx and
 * kmax. Rounding is decided by comparing exact integer powers, so no floating point is involved. A
 * return of -1 means the header was rejected, and the output tables may then be partly written.
 */
#include "codecs/aac/SbrFreqTables.h"

#include "codecs/aac/SbrFixed.h"
#include "codecs/aac/SbrTables.h"

#include <algorithm>
#include <cstring>

namespace {

// Unsigned big integers, just enough to compare powers of small integers
// exactly: the band formulas round powers and logarithms to the nearest
// integer, and no fixed precision decides every header the same way.
struct Big {
    // The limiter needs the most room: for borders up to 64, 64^300 * 2^49 takes 1850 bits.
    // MulSmall drops a carry out of the last word, so larger bases or powers need a larger array.
    uint32_t w[64];  // little-endian words, up to 2048 bits
    // Words in use. Those from index n up are uninitialised, so every read has to be bounded by n.
    int n;
};

void SetSmall(Big* a, uint32_t v) {
    a->w[0] = v;
    a->n = 1;
}

void MulSmall(Big* a, uint32_t m) {
    uint64_t carry = 0;
    for (int i = 0; i < a->n; i++) {
        uint64_t t = (uint64_t)a->w[i] * m + carry;
        a->w[i] = (uint32_t)t;
        carry = t >> 32;
    }
    if (carry && a->n < 64) a->w[a->n++] = (uint32_t)carry;
}

void Shl(Big* a, int bits) {
    int words = bits / 32, rem = bits % 32;
    int n = std::min(a->n + words + 1, 64);
    // Runs from the top down because each word is built from words at the same or a lower index,
    // which must not be overwritten yet.
    for (int i = n - 1; i >= 0; i--) {
        int src = i - words;
        uint64_t hi = src >= 0 && src < a->n ? a->w[src] : 0;
        uint64_t lo = src - 1 >= 0 && src - 1 < a->n ? a->w[src - 1] : 0;
        a->w[i] = rem ? (uint32_t)((hi << rem) | (lo >> (32 - rem))) : (uint32_t)hi;
    }
    a->n = n;
    while (a->n > 1 && a->w[a->n - 1] == 0) a->n--;
}

int Cmp(const Big& a, const Big& b) {
    int na = a.n, nb = b.n;
    while (na > 1 && a.w[na - 1] == 0) na--;
    while (nb > 1 && b.w[nb - 1] == 0) nb--;
    if (na != nb) return na < nb ? -1 : 1;
    for (int i = na - 1; i >= 0; i--)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// base^e1 * other^e2 * 2^shift.
Big PowProd(uint32_t base, int e1, uint32_t other, int e2, int shift) {
    Big r;
    SetSmall(&r, 1);
    for (int i = 0; i < e1; i++) MulSmall(&r, base);
    for (int i = 0; i < e2; i++) MulSmall(&r, other);
    if (shift > 0) Shl(&r, shift);
    return r;
}

// NINT(a * (b / a)^(k / n)), a and b in 1..64.
int NintPow(int a, int b, int k, int n) {
    // m is the largest integer with (2m - 1)^n <= 2^n a^(n - k) b^k.
    Big rhs = PowProd((uint32_t)a, n - k, (uint32_t)b, k, n);
    // The result lies between a and b, so bisection over that range is enough. For a = 16, b = 32,
    // k = 1, n = 2 the bound is 2048: 45^2 = 2025 passes and 47^2 = 2209 does not, so m = 23 (the
    // exact value is 22.63).
    int lo = std::min(a, b), hi = std::max(a, b) + 1;
    while (lo < hi) {
        // Rounding the midpoint up guarantees progress when lo = m; rounding down would loop for
        // ever once hi = lo + 1.
        int m = (lo + hi + 1) / 2;
        Big lhs = PowProd((uint32_t)(2 * m - 1), n, 1, 0, 0);
        if (Cmp(lhs, rhs) <= 0)
            lo = m;
        else
            hi = m - 1;
    }
    return lo;
}

// NINT(num * log2(kb / ka) / den) for kb >= ka: the largest m >= 0 with
// 2^((2m - 1) den) ka^(2 num) <= kb^(2 num).
int NintLog(int num, int den, int ka, int kb) {
    int m = 0;
    while (m < 64) {
        int next = m + 1;
        Big lhs = PowProd((uint32_t)ka, 2 * num, 1, 0, (2 * next - 1) * den);
        Big rhs = PowProd((uint32_t)kb, 2 * num, 1, 0, 0);
        if (Cmp(lhs, rhs) > 0) break;
        m = next;
    }
    return m;
}

// Number of bands between a and b: 2 * NINT(bands * log2(b / a) / (2 * warp))
// with warp 1 or 1.3.
int NumBands(int bands, int a, int b, bool warp) {
    // The fraction 10 / 26 is 1 / (2 * 1.3) in integers. With 12 bands from 32 to 64, no warp
    // gives 2 * 6 = 12 bands and warp gives 2 * NINT(4.6) = 10.
    return 2 * (warp ? NintLog(bands * 10, 26, a, b) : NintLog(bands, 2, a, b));
}

// Differences of NINT(a * (b / a)^(i / n)), i = 0..n, sorted ascending.
void ExpWidths(int a, int b, int n, int* widths) {
    int prev = a;
    for (int i = 1; i <= n; i++) {
        int v = NintPow(a, b, i, n);
        widths[i - 1] = v - prev;
        prev = v;
    }
    std::sort(widths, widths + n);
}

// Base values for one output rate: startMin is added to the start offset to give k0, stopMin is
// the lowest k2 for stopFreq below 14, and offsetRow 6 selects kStartOffsetRow6.
struct RateRow {
    int rate, startMin, offsetRow, stopMin;
};
const RateRow kRates[12] = {{96000, 7, 5, 13},  {88200, 7, 5, 15},  {64000, 10, 4, 20},
                            {48000, 11, 4, 21}, {44100, 12, 4, 23}, {32000, 16, 3, 32},
                            {24000, 16, 2, 32}, {22050, 17, 1, 35}, {16000, 24, 0, 48},
                            {12000, 32, 6, 64}, {11025, 35, 6, 70}, {8000, 48, 6, 96}};
// Row 6 (8 to 12 kHz output) is not among the standard's rows.
const int8_t kStartOffsetRow6[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24, 28, 33};

const RateRow* FindRate(int rate) {
    for (const RateRow& r : kRates)
        if (r.rate == rate) return &r;
    return nullptr;
}

}  // namespace

int SbrMasterTable(const SbrBandHeader* h, uint8_t* fMaster, int* nMaster) {
    const RateRow* row = FindRate(h->outputRate);
    if (!row || h->startFreq < 0 || h->startFreq > 15 || h->stopFreq < 0 || h->stopFreq > 15 ||
        h->freqScale < 0 || h->freqScale > 3)
        return -1;
    const int8_t* offsets =
        row->offsetRow < 6 ? kSbrStartOffsetRows[row->offsetRow] : kStartOffsetRow6;
    int k0 = row->startMin + offsets[h->startFreq];
    int k2;
    if (h->stopFreq < 14) {
        int widths[13];
        // Thirteen steps lead from stopMin to 64, so stopFreq 0 gives stopMin and 13 gives 64.
        ExpWidths(row->stopMin, 64, 13, widths);
        k2 = row->stopMin;
        for (int i = 0; i < h->stopFreq; i++) k2 += widths[i];
    } else {
        k2 = (h->stopFreq == 14 ? 2 : 3) * k0;
    }
    // Needed for 3 * k0 and for the rows whose stopMin is 70 or 96.
    k2 = std::min(k2, 64);
    if (k2 <= k0 || k2 - k0 > 48 || (h->outputRate == 44100 && k2 - k0 > 35) ||
        (h->outputRate >= 48000 && k2 - k0 > 32))
        return -1;
    int widths[64];
    int n = 0;
    if (h->freqScale == 0) {
        int dk = h->alterScale ? 2 : 1;
        // With alterScale the count is about half the range, made even below. A range of 10 gives
        // six bands of 2, which is 2 too many, so the first two shrink to 1; a range of 13 also
        // gives six, and the last grows to 3. Narrow bands thus stay at the bottom.
        int m = h->alterScale ? (k2 - k0) / 2 + 1 : k2 - k0;
        if (m < 2) return -1;
        n = m & ~1;
        for (int i = 0; i < n; i++) widths[i] = dk;
        int diff = (k2 - k0) - n * dk;
        for (int i = n - 1; diff > 0 && i >= 0; i--, diff--) widths[i]++;
        for (int i = 0; diff < 0 && i < n; i++, diff++) widths[i]--;
        if (diff != 0) return -1;
    } else {
        static const int kBands[4] = {0, 12, 10, 8};
        int bands = kBands[h->freqScale];
        // Tests k2 / k0 > 2.245 in integers: for k0 = 16, k2 = 36 splits the range and 35 does
        // not. The octave up to 2 * k0 is then divided on its own, and only the part above it can
        // be warped.
        if (k0 * 2245 < k2 * 1000) {
            int k1 = 2 * k0;
            int n0 = NumBands(bands, k0, k1, false);
            int n1 = NumBands(bands, k1, k2, h->alterScale != 0);
            if (n0 < 1 || n1 < 1 || n0 + n1 > 63) return -1;
            ExpWidths(k0, k1, n0, widths);
            if (widths[0] <= 0) return -1;
            int* w1 = widths + n0;
            ExpWidths(k1, k2, n1, w1);
            // Bands should not get narrower across the split, so width moves from the widest upper
            // band to the narrowest. The total, and so k2, is unchanged. After a lower band of 3,
            // widths 2, 4, 6 become 3, 4, 5.
            if (w1[0] < widths[n0 - 1]) {
                int change = std::min(widths[n0 - 1] - w1[0], (w1[n1 - 1] - w1[0]) >> 1);
                w1[0] += change;
                w1[n1 - 1] -= change;
                std::sort(w1, w1 + n1);
            }
            n = n0 + n1;
        } else {
            n = NumBands(bands, k0, k2, false);
            if (n < 1 || n > 63) return -1;
            ExpWidths(k0, k2, n, widths);
            if (widths[0] <= 0) return -1;
        }
    }
    if (n < 1 || n > 63) return -1;
    fMaster[0] = (uint8_t)k0;
    for (int i = 0; i < n; i++) {
        int v = fMaster[i] + widths[i];
        if (v < 0 || v > 64) return -1;
        fMaster[i + 1] = (uint8_t)v;
    }
    *nMaster = n;
    return 0;
}

int SbrDeriveTables(const SbrBandHeader* h, SbrFreqTables* t) {
    if (SbrMasterTable(h, t->fMaster, &t->nMaster) != 0) return -1;
    if (t->nMaster < h->xoverBand || h->xoverBand < 0) return -1;
    t->nHigh = t->nMaster - h->xoverBand;
    for (int i = 0; i <= t->nHigh; i++) t->fHigh[i] = t->fMaster[i + h->xoverBand];
    // An odd count leaves the lowest high resolution band unpaired: nHigh = 5 gives nLow = 3 with
    // borders fHigh[0], [1], [3], [5]. Either way both tables start and end on the same borders.
    if (t->nHigh & 1) {
        t->nLow = (t->nHigh + 1) / 2;
        t->fLow[0] = t->fHigh[0];
        for (int i = 1; i <= t->nLow; i++) t->fLow[i] = t->fHigh[2 * i - 1];
    } else {
        t->nLow = t->nHigh / 2;
        for (int i = 0; i <= t->nLow; i++) t->fLow[i] = t->fHigh[2 * i];
    }
    if (t->nLow < 1 || t->nLow > 24 || t->fLow[0] > 32 || t->fLow[0] >= t->fLow[t->nLow]) return -1;
    if (h->noiseBands == 0) {
        t->nQ = 1;
    } else {
        // NINT(bs_noise_bands * log2(k2 / kx)), at least 1.
        t->nQ = std::max(1, NintLog(h->noiseBands, 1, t->fHigh[0], t->fHigh[t->nHigh]));
    }
    if (t->nQ > 5) return -1;
    int idx = 0, rest = t->nLow;
    t->fNoise[0] = t->fLow[0];
    for (int k = 1; k <= t->nQ; k++) {
        // Dividing what is left by the noise bands still to fill spreads the remainder, and the
        // last division by 1 takes the rest, so the top border is fLow[nLow]. Seven low bands over
        // three noise bands split as 2, 2, 3.
        int d = SbrDivInt(rest, t->nQ + 1 - k);
        rest -= d;
        idx += d;
        t->fNoise[k] = t->fLow[idx];
    }
    t->kx = t->fLow[0];
    t->kmax = t->fLow[t->nLow];
    return 0;
}

int SbrLimiterBands(SbrFreqTables* t, const uint8_t* patchStart, int numPatches, int limiterBands) {
    if (t->nLow < 1 || numPatches < 0 || numPatches > 6 || limiterBands < 0 || limiterBands > 3)
        return -1;
    if (limiterBands == 0) {
        t->fLim[0] = (uint8_t)t->kx;
        t->fLim[1] = (uint8_t)t->kmax;
        t->nLim = 1;
        return 0;
    }
    // log2(b / a) * L < 0.49, with L = 1.2, 2 or 3: b^(100 L) < 2^49 a^(100 L).
    static const int kPow[4] = {0, 120, 200, 300};
    int p = kPow[limiterBands];
    // SbrDeriveTables limits nLow to 24, so at most 25 low borders and 5 patch starts are stored.
    uint8_t table[40];
    bool border[65] = {false};
    int count = 0;
    for (int i = 0; i <= t->nLow; i++) table[count++] = t->fLow[i];
    for (int i = 1; i < numPatches; i++) {
        table[count++] = patchStart[i];
    }
    for (int i = 0; i < numPatches; i++)
        if (patchStart[i] <= 64) border[patchStart[i]] = true;
    border[t->kmax] = true;
    int total = count;
    std::sort(table, table + total);
    count = total - 1;  // bands
    // j is the last border kept and u the candidate. A removed entry is overwritten with kmax, so
    // the final sort moves it behind the kept ones, and count + 1 entries remain valid.
    int j = 0, u = 1;
    const uint8_t dropped = (uint8_t)t->kmax;
    while (u <= total - 1) {
        if (table[u] == 0 || table[j] == 0) return -1;
        Big lhs = PowProd(table[u], p, 1, 0, 0);
        Big rhs = PowProd(table[j], p, 1, 0, 49);
        // Far enough apart, so both stay. For limiterBands = 2 the ratio must reach 2^0.245, about
        // 1.185: after 20, a border at 23 is too close and 24 is kept.
        if (Cmp(lhs, rhs) >= 0) {
            j = u++;
        } else if (table[u] == table[j]) {
            table[u++] = dropped;
            count--;
        } else if (border[table[u]]) {
            // Two patch borders both stay however close they are; otherwise the entry that is not
            // a patch border gives way.
            if (border[table[j]]) {
                j = u++;
            } else {
                table[j] = dropped;
                count--;
                j = u++;
            }
        } else {
            table[u++] = dropped;
            count--;
        }
    }
    std::sort(table, table + total);
    // fLim and nLim are written only after this check, so a rejected call leaves the previous
    // limiter table intact.
    if (count < 1 || count > 12) return -1;
    for (int i = 0; i <= count; i++) t->fLim[i] = table[i];
    t->nLim = count;
    return 0;
}
