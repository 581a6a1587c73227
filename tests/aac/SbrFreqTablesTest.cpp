// SBR band tables against a double-precision transcription of the standard's
// formulas, for every header at every output rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "codecs/aac/SbrFreqTables.h"

namespace {

// Halves round up, towards plus infinity: 2.5 gives 3 and -0.5 gives 0.
int Nint(double x) {
    return (int)std::floor(x + 0.5);
}

// Start and stop parameters for one output rate, in QMF bands. The start field of a header picks
// one of the 16 offsets, which is added to startMin.
struct Row {
    int rate, startMin, stopMin;
    std::vector<int> offsets;
};

// Tests index this list by position: Rows()[5] has to stay the 32 kHz row. Several rates share an
// offset list, so an edit to o48 changes three rows and one to o8 another three.
const std::vector<Row>& Rows() {
    static const std::vector<int> o16 = {-8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7};
    static const std::vector<int> o22 = {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13};
    static const std::vector<int> o24 = {-5, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16};
    static const std::vector<int> o32 = {-6, -4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16};
    static const std::vector<int> o48 = {-4, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
    static const std::vector<int> o96 = {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24};
    static const std::vector<int> o8 = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 24, 28, 33};
    static const std::vector<Row> rows = {
        {96000, 7, 13, o96},  {88200, 7, 15, o96},  {64000, 10, 20, o48}, {48000, 11, 21, o48},
        {44100, 12, 23, o48}, {32000, 16, 32, o32}, {24000, 16, 32, o24}, {22050, 17, 35, o22},
        {16000, 24, 48, o16}, {12000, 32, 64, o8},  {11025, 35, 70, o8},  {8000, 48, 96, o8}};
    return rows;
}

// Splits a to b into n bands of equal ratio and returns their widths in ascending order. The
// borders are rounded, not the widths, so the widths still add up to b - a. From 10 to 20 in 8
// bands the borders are 11, 12, 13, 14, 15, 17, 18 and 20, which gives six widths of 1 and two of
// 2.
std::vector<int> Widths(int a, int b, int n) {
    std::vector<int> w;
    int prev = a;
    for (int i = 1; i <= n; i++) {
        int v = Nint(a * std::pow((double)b / a, (double)i / n));
        w.push_back(v - prev);
        prev = v;
    }
    std::sort(w.begin(), w.end());
    return w;
}

// The standard's master frequency band table; empty when the header is refused.
std::vector<int> Master(const Row& r, int start, int stop, int scale, int alter) {
    // At 32 kHz with start 0 this is 16 - 6 = 10.
    int k0 = r.startMin + r.offsets[(size_t)start];
    int k2;
    // Stop values below 14 add that many of the narrowest of 13 widths to stopMin. At 32 kHz, stop
    // 6 adds six widths of 2 to 32, giving 44. Values 14 and 15 take a multiple of k0 instead,
    // which can pass 64 and is capped below.
    if (stop < 14) {
        auto w = Widths(r.stopMin, 64, 13);
        k2 = r.stopMin;
        for (int i = 0; i < stop; i++) k2 += w[(size_t)i];
    } else {
        k2 = (stop == 14 ? 2 : 3) * k0;
    }
    k2 = std::min(k2, 64);
    // An empty range is refused, and so is one too wide for its rate: more than 48 bands in
    // general, 35 at 44.1 kHz and 32 from 48 kHz up.
    if (k2 <= k0 || k2 - k0 > 48 || (r.rate == 44100 && k2 - k0 > 35) ||
        (r.rate >= 48000 && k2 - k0 > 32))
        return {};
    std::vector<int> w;
    if (scale == 0) {
        int dk = alter ? 2 : 1;
        // The band count is kept even. For a span of 34 with alter set, 34 / 4 = 8.5 rounds to 9,
        // so n is 18 bands of 2, which is 2 too many.
        int n = alter ? 2 * Nint((k2 - k0) / (dk * 2.0)) : 2 * ((k2 - k0) / 2);
        if (n < 2) return {};
        w.assign((size_t)n, dk);
        int diff = k2 - (k0 + n * dk);
        // A remainder widens the top bands and an excess narrows the bottom ones, so widths never
        // fall with frequency. In the example above, the two lowest bands shrink to 1.
        for (int i = n - 1; diff > 0; i--, diff--) w[(size_t)i]++;
        for (int i = 0; diff < 0; i++, diff++) w[(size_t)i]--;
    } else {
        // Bands per octave for scales 1, 2 and 3. The warp of 1.3 thins out just the upper region
        // of a split range.
        int bands = scale == 1 ? 12 : (scale == 2 ? 10 : 8);
        double warp = alter ? 1.3 : 1.0;
        // A range well over an octave is split at 2 * k0, and each region gets its own band count.
        // With k0 10 and k2 44 the regions are 10 to 20 and 20 to 44.
        if ((double)k2 / k0 > 2.2449) {
            int k1 = 2 * k0;
            int n0 = 2 * Nint(bands * std::log((double)k1 / k0) / (2 * std::log(2.0)));
            int n1 = 2 * Nint(bands * std::log((double)k2 / k1) / (2 * std::log(2.0) * warp));
            if (n0 < 1 || n1 < 1) return {};
            w = Widths(k0, k1, n0);
            // Widths are sorted, so the first tells whether two borders rounded to the same band.
            // From 10 at 12 bands per octave, 10.59 and 11.22 both round to 11, and the header is
            // refused.
            if (w[0] <= 0) return {};
            auto w1 = Widths(k1, k2, n1);
            // The upper region should not begin with a band narrower than the widest one below it.
            // Width moves from its widest band to its narrowest, so the sum and thus k2 stay the
            // same. Half their difference is the limit, which keeps the two from changing places,
            // and the sort restores the order.
            if (w1[0] < w.back()) {
                int change = std::min(w.back() - w1[0], (w1.back() - w1[0]) / 2);
                w1[0] += change;
                w1.back() -= change;
                std::sort(w1.begin(), w1.end());
            }
            w.insert(w.end(), w1.begin(), w1.end());
        } else {
            int n = 2 * Nint(bands * std::log((double)k2 / k0) / (2 * std::log(2.0)));
            if (n < 1) return {};
            w = Widths(k0, k2, n);
            if (w[0] <= 0) return {};
        }
    }
    // Running sums turn n widths into n + 1 borders, from k0 to k2.
    std::vector<int> f = {k0};
    for (int x : w) f.push_back(f.back() + x);
    return f;
}

// Both sides must agree on which headers are refused as well as on each border of the accepted
// ones.
TEST(SbrFreqTables, MasterTablesForEveryHeader) {
    int accepted = 0;
    for (const Row& r : Rows()) {
        for (int start = 0; start < 16; start++)
            for (int stop = 0; stop < 16; stop++)
                for (int scale = 0; scale < 4; scale++)
                    for (int alter = 0; alter < 2; alter++) {
                        SbrBandHeader h = {r.rate, start, stop, 0, scale, alter, 2};
                        uint8_t f[64];
                        int n = 0;
                        int res = SbrMasterTable(&h, f, &n);
                        auto want = Master(r, start, stop, scale, alter);
                        ASSERT_EQ(res == 0, !want.empty()) << r.rate << " " << start << " " << stop
                                                           << " " << scale << " " << alter;
                        if (want.empty()) continue;
                        accepted++;
                        ASSERT_EQ(n + 1, (int)want.size())
                            << r.rate << " " << start << " " << stop << " " << scale;
                        for (int i = 0; i <= n; i++)
                            ASSERT_EQ(f[i], want[(size_t)i])
                                << r.rate << " " << start << " " << stop << " " << scale;
                    }
    }
    // Guards against a hollow pass: if both sides refused nearly everything, the loop would
    // compare next to nothing.
    EXPECT_GT(accepted, 10000);
}

// The header whose fixed-point evaluation gives 6 upper bands where the
// formula gives 8 follows the formula here.
TEST(SbrFreqTables, ThirtyTwoKilohertzCaseFollowsTheFormula) {
    SbrBandHeader h = {32000, 0, 6, 0, 3, 1, 2};
    uint8_t f[64];
    int n = 0;
    ASSERT_EQ(SbrMasterTable(&h, f, &n), 0);
    auto want = Master(Rows()[5], 0, 6, 3, 1);
    ASSERT_EQ(n + 1, (int)want.size());
    EXPECT_EQ(n, 16);  // 8 bands below 2 k0 and 8 above
    for (int i = 0; i <= n; i++) EXPECT_EQ(f[i], want[(size_t)i]);
}

// Rebuilds the high, low and noise tables from the reference master table and compares them with
// SbrDeriveTables. The steps through start, stop and crossover thin out the sweep, and alter stays
// 0.
TEST(SbrFreqTables, DerivedTablesAndLimits) {
    int checked = 0;
    for (const Row& r : Rows()) {
        for (int start = 0; start < 16; start += 3)
            for (int stop = 0; stop < 16; stop += 2)
                for (int scale = 0; scale < 4; scale++)
                    for (int xover = 0; xover < 8; xover += 3)
                        for (int noise = 0; noise < 4; noise++) {
                            SbrBandHeader h = {r.rate, start, stop, xover, scale, 0, noise};
                            auto m = Master(r, start, stop, scale, 0);
                            SbrFreqTables t = {};
                            int res = SbrDeriveTables(&h, &t);
                            if (m.empty()) {
                                EXPECT_EQ(res, -1);
                                continue;
                            }
                            int nm = (int)m.size() - 1;
                            // The crossover skips that many master borders, so it cannot exceed
                            // the band count. When equal, one border remains and no band, which
                            // the limits further down refuse.
                            if (nm < xover) {
                                EXPECT_EQ(res, -1);
                                continue;
                            }
                            std::vector<int> high(m.begin() + xover, m.end());
                            int nh = (int)high.size() - 1;
                            std::vector<int> low;
                            // The low table keeps every second high border and has to end on the
                            // top one. With 4 high bands it takes borders 0, 2 and 4. With 5 it
                            // takes 0, 1, 3 and 5, so the lowest band covers a single high band.
                            if (nh % 2) {
                                low.push_back(high[0]);
                                for (int i = 1; i <= (nh + 1) / 2; i++)
                                    low.push_back(high[(size_t)(2 * i - 1)]);
                            } else {
                                for (int i = 0; i <= nh / 2; i++)
                                    low.push_back(high[(size_t)(2 * i)]);
                            }
                            int nl = (int)low.size() - 1;
                            // The noise field counts bands per octave, with at least one band in
                            // total. Noise 2 from 10 to 44 gives 2 * 2.14 = 4.3, so 4 bands.
                            int nq = noise == 0
                                         ? 1
                                         : std::max(1, Nint(noise * std::log2((double)high.back() /
                                                                              high[0])));
                            // Limits for a usable header: 1 to 24 low bands, a start no higher
                            // than band 32, a range that is not empty and at most 5 noise bands.
                            bool ok = nl >= 1 && nl <= 24 && low[0] <= 32 && low[0] < low.back() &&
                                      nq <= 5;
                            ASSERT_EQ(res == 0, ok)
                                << r.rate << " " << start << " " << stop << " " << scale;
                            if (!ok) continue;
                            checked++;
                            EXPECT_EQ(t.nHigh, nh);
                            EXPECT_EQ(t.nLow, nl);
                            EXPECT_EQ(t.nQ, nq);
                            EXPECT_EQ(t.kx, low[0]);
                            EXPECT_EQ(t.kmax, low.back());
                            for (int i = 0; i <= nl; i++) EXPECT_EQ(t.fLow[i], low[(size_t)i]);
                            int idx = 0;
                            EXPECT_EQ(t.fNoise[0], low[0]);
                            for (int k = 1; k <= nq; k++) {
                                // Shares the remaining low bands among the remaining noise bands.
                                // With 8 low and 3 noise bands, idx goes 2, 5, 8. The last divisor
                                // is 1, so the final noise border is the top low border.
                                idx += (nl - idx) / (nq + 1 - k);
                                EXPECT_EQ(t.fNoise[k], low[(size_t)idx]);
                            }
                        }
    }
    EXPECT_GT(checked, 1000);
}

// The standard's limiter band reduction, in doubles.
std::vector<int> Limiter(const std::vector<int>& low, const std::vector<int>& patches, int kmax,
                         int lim) {
    // Limiter bands per octave, indexed by lim. Entry 0 is not used, since lim 0 means one band
    // over the whole range.
    double per[4] = {0, 1.2, 2.0, 3.0};
    if (lim == 0) return {low[0], kmax};
    std::vector<int> table = low;
    // The first patch border is skipped because the caller's patches start at kx, which the low
    // table already holds.
    for (size_t i = 1; i < patches.size(); i++) table.push_back(patches[i]);
    std::sort(table.begin(), table.end());
    // The end of the range counts as a patch border although the patch list holds starts only.
    auto isBorder = [&](int v) {
        return v == kmax || std::find(patches.begin(), patches.end(), v) != patches.end();
    };
    size_t k = 1;
    while (k < table.size()) {
        double oct = std::log2((double)table[k] / table[k - 1]);
        // Two borders are too close when the limiter bands between them come to less than 0.49.
        // With lim 2 that is under 0.245 octave.
        if (oct * per[lim] < 0.49) {
            if (table[k] == table[k - 1]) {
                table.erase(table.begin() + (long)k);
            } else if (isBorder(table[k])) {
                // Patch borders survive: two close ones both stay, and an ordinary border below
                // one gives way to it. After an erase k stays put, because the next border has
                // moved into its place.
                if (isBorder(table[k - 1]))
                    k++;
                else
                    table.erase(table.begin() + (long)k - 1);
            } else {
                // An ordinary upper border is dropped, and the lower one is then measured against
                // the border that follows.
                table.erase(table.begin() + (long)k);
            }
        } else {
            k++;
        }
    }
    return table;
}

TEST(SbrFreqTables, LimiterBands) {
    int checked = 0;
    for (const Row& r : Rows()) {
        for (int start = 0; start < 16; start += 2)
            for (int stop = 0; stop < 14; stop += 3) {
                SbrBandHeader h = {r.rate, start, stop, 0, 2, 0, 2};
                SbrFreqTables t = {};
                if (SbrDeriveTables(&h, &t) != 0) continue;
                std::vector<int> low(t.fLow, t.fLow + t.nLow + 1);
                for (int np = 1; np <= 3; np++) {
                    std::vector<int> patches;
                    // Made-up patches that divide the range evenly, as starts without the end. For
                    // kx 10, kmax 44 and three patches they are 10, 21 and 32.
                    for (int i = 0; i < np; i++) patches.push_back(t.kx + i * (t.kmax - t.kx) / np);
                    std::vector<uint8_t> ps(patches.begin(), patches.end());
                    for (int lim = 0; lim < 4; lim++) {
                        auto want = Limiter(low, patches, t.kmax, lim);
                        int res = SbrLimiterBands(&t, ps.data(), np, lim);
                        int n = (int)want.size() - 1;
                        // A result of 1 to 12 limiter bands is accepted and anything else must be
                        // refused.
                        ASSERT_EQ(res == 0, n >= 1 && n <= 12);
                        if (res != 0) continue;
                        checked++;
                        ASSERT_EQ(t.nLim, n)
                            << r.rate << " " << start << " " << stop << " " << np << " " << lim;
                        for (int i = 0; i <= n; i++) EXPECT_EQ(t.fLim[i], want[(size_t)i]);
                    }
                }
            }
    }
    EXPECT_GT(checked, 500);
}

// Band counts in 16-bit fixed point (log2 from a Q12 table of the integers,
// bands per octave in Q11, the warp 1.3 as 25200/32768): the plainer rule
// the exact rounding replaces.
int Log2Q12(int i) {
    // Zero has no logarithm, so the lowest 16-bit value takes its place.
    return i == 0 ? -32768 : (int)std::lround(std::log2((double)i) * 4096);
}

// The Q11 density times the Q12 octave count, shifted by 15, leaves Q8. Adding 256 and shifting by
// 9 rounds half of that, and doubling makes the count even. For 8 bands per octave from 20 to 44
// with warp: diff is 4659, x is 2329 and then 1791, and (1791 + 256) >> 9 = 3, so 6 bands. One
// more unit in x would have given 8.
int NumBandsQ8(int bands, int from, int to, bool warp) {
    int diff = std::clamp(Log2Q12(to) - Log2Q12(from), -32768, 32767);
    int bandsQ11 = bands == 12 ? 0x6000 : (bands == 10 ? 0x5000 : 0x4000);
    int x = (bandsQ11 * diff) >> 15;
    if (warp) x = (x * 25200) >> 15;
    return 2 * ((x + 256) >> 9);
}

// The same rounding rule as in Master, so the two count functions differ only in arithmetic
// precision.
int NumBandsExact(int bands, int from, int to, bool warp) {
    return 2 * Nint(bands * std::log((double)to / from) / (2 * std::log(2.0) * (warp ? 1.3 : 1.0)));
}

// Band counts rounded exactly: the fixed-point evaluation counts 6 bands
// for the upper region of one header (32 kHz output, start 0, stop 6,
// scale 3, alter 1) where the formula counts 8, and that header is the only
// one at the nine standard rates; the noise band count agrees everywhere.
TEST(SbrFreqTables, FixedPointCountsDifferForOneHeader) {
    std::vector<std::string> differ;
    for (const Row& r : Rows()) {
        // Leaves out the three rates below 16 kHz, so nine remain.
        if (r.rate < 16000) continue;
        for (int start = 0; start < 16; start++)
            for (int stop = 0; stop < 16; stop++)
                for (int scale = 1; scale < 4; scale++)
                    for (int alter = 0; alter < 2; alter++) {
                        if (Master(r, start, stop, scale, alter).empty()) continue;
                        // Works out k0 and k2 again as Master does, because Master returns borders
                        // and not the band counts of each region.
                        int k0 = r.startMin + r.offsets[(size_t)start], k2;
                        if (stop < 14) {
                            auto w = Widths(r.stopMin, 64, 13);
                            k2 = r.stopMin;
                            for (int i = 0; i < stop; i++) k2 += w[(size_t)i];
                        } else {
                            k2 = (stop == 14 ? 2 : 3) * k0;
                        }
                        k2 = std::min(k2, 64);
                        int bands = scale == 1 ? 12 : (scale == 2 ? 10 : 8);
                        // The split test in integers: k2 / k0 above 2.245. Without a split, k1 is
                        // k2 and a single count is compared.
                        bool two = k0 * 2245 < k2 * 1000;
                        int k1 = two ? 2 * k0 : k2;
                        bool same =
                            NumBandsQ8(bands, k0, k1, false) == NumBandsExact(bands, k0, k1, false);
                        // Alter warps only the upper region, so the lower count above is taken
                        // without it.
                        if (two)
                            same &= NumBandsQ8(bands, k1, k2, alter) ==
                                    NumBandsExact(bands, k1, k2, alter);
                        if (!same)
                            differ.push_back(std::to_string(r.rate) + " " + std::to_string(start) +
                                             " " + std::to_string(stop) + " " +
                                             std::to_string(scale) + " " + std::to_string(alter));
                        for (int noise = 1; noise < 4; noise++)
                            for (int xover = 0; xover < 8; xover++) {
                                SbrBandHeader h = {r.rate, start, stop, xover, scale, alter, noise};
                                SbrFreqTables t = {};
                                if (SbrDeriveTables(&h, &t) != 0) continue;
                                // The noise count in fixed point: octaves go from Q12 to Q10, and
                                // the factor 2 * noise brings the product to Q11 before rounding.
                                // From 10 to 44 with noise 2, hq is 8755, y is 8752 and nq is 4.
                                int hq = Log2Q12(t.fHigh[t.nHigh]) - Log2Q12(t.fHigh[0]);
                                int y = std::min(2 * noise * (hq >> 2), 32767);
                                int nq = std::max(1, (y + 1024) >> 11);
                                ASSERT_EQ(nq, t.nQ) << r.rate << " " << start << " " << stop;
                            }
                    }
    }
    // A second entry would mean that the exact rounding changes the tables of more headers than
    // the one named here.
    ASSERT_EQ(differ.size(), 1u);
    EXPECT_EQ(differ[0], "32000 0 6 3 1");
    // k0 10, k1 20, k2 44: 8 * log2(2.2) / 1.3 = 7.0, half of it rounds to 4.
    EXPECT_EQ(NumBandsQ8(8, 20, 44, true), 6);
    EXPECT_EQ(NumBandsExact(8, 20, 44, true), 8);
    // Ties the counts to the decoder: SbrMasterTable must return 8 bands below k1 and the exact 8
    // above.
    SbrBandHeader h = {32000, 0, 6, 0, 3, 1, 2};
    uint8_t f[64];
    int n = 0;
    ASSERT_EQ(SbrMasterTable(&h, f, &n), 0);
    EXPECT_EQ(n, 16);  // 14 with the fixed-point count
}

}  // namespace
