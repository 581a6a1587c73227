// Transform, intra and inter routines against direct transcriptions of the
// standard's formulas, on random inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "codecs/h264/H264Core.h"

namespace {

// The plane and six-tap formulas below can leave the 8-bit range on either side, so RefPlane and
// RefLuma bring their results back to 0..255 here.
int Clip(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Puts one coefficient at each of the 16 positions in turn and requires the shortcut routine to
// give the same bytes as the full inverse transform. Both start from the same random samples, so
// rounding and clipping are compared too.
TEST(H264TransformTest, SingleCoefficientEqualsFullTransform) {
    std::mt19937 rng(3);
    // Small values of both signs exercise rounding, and the last two are the int16_t limits, so
    // the cast into coeffs keeps each value unchanged. The loop below adds random values from
    // -10000 to 10000.
    std::vector<int> values = {1,   -1,  2,     -2,   7,     -7,    63,
                               -64, 500, -2942, 4095, -4096, 32767, -32768};
    for (int i = 0; i < 30; ++i) values.push_back(int(rng() % 20001) - 10000);
    for (int pos = 0; pos < 16; ++pos) {
        for (int v : values) {
            uint8_t a[4 * 8];
            uint8_t b[4 * 8];
            // The block is 4 wide but the pitch is 8. The four spare columns are filled alike and
            // are part of the memcmp, so a write beside the block by just one of the routines
            // fails the test.
            for (int k = 0; k < 32; ++k) a[k] = b[k] = uint8_t(rng());
            int16_t coeffs[16] = {};
            coeffs[pos] = int16_t(v);
            H264InverseTransform4x4(a, 8, coeffs);
            H264AddSingleCoefficient(b, 8, pos, v);
            ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "pos " << pos << " value " << v;
        }
    }
    // -2942 at row 1, column 1 moves the sample of row 2, column 1 by +12 (not +11).
    uint8_t flat[4 * 4];
    std::memset(flat, 100, sizeof(flat));
    // Position 5 is row 1, column 1. Halving -2942 gives -1471, and halving that with an
    // arithmetic shift gives -736, which row 2 subtracts: (736 + 32) >> 6 = 12. Rounding the
    // second half toward zero would give 735, and 767 >> 6 = 11.
    H264AddSingleCoefficient(flat, 4, 5, -2942);
    EXPECT_EQ(flat[2 * 4 + 1], 112);
}

TEST(H264TransformTest, DcTransformsMatchTheStandardScaling) {
    std::mt19937 rng(5);
    for (int qp = 0; qp < 52; ++qp) {
        int16_t dc[16];
        int c[16];
        // Inputs run from -40 to 40. The routine overwrites dc, so c keeps the original values for
        // the reference calculation.
        for (int i = 0; i < 16; ++i) c[i] = dc[i] = int16_t(int(rng() % 81) - 40);
        H264InverseLumaDc(dc, qp);
        // The matrix is symmetric, so h serves as its own transpose in the product h * c * h
        // below.
        static const int h[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
        static const int v0[6] = {10, 11, 13, 14, 16, 18};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                int f = 0;
                for (int k = 0; k < 4; ++k)
                    for (int l = 0; l < 4; ++l) f += h[i][k] * c[k * 4 + l] * h[l][j];
                // The scale repeats every 6 qp steps, and qp / 6 only changes the shift. For qp 28
                // the remainder is 4, so the scale is 16 * 16 = 256 and the shift is 6 - 4 = 2
                // with a rounding term of 2.
                const int scale = v0[qp % 6] * 16;
                int expect = qp >= 36 ? (f * scale) << (qp / 6 - 6)
                                      : (f * scale + (1 << (5 - qp / 6))) >> (6 - qp / 6);
                // A sum can reach 16 * 40 = 640, which at qp 35 gives (640 * 288 + 1) >> 1 =
                // 92160. That does not fit the 16-bit output, so the expected value saturates.
                expect = expect < -32768 ? -32768 : expect > 32767 ? 32767 : expect;
                ASSERT_EQ(dc[i * 4 + j], expect) << "qp " << qp;
            }
    }
}

// Neighbourhood of a block in a small picture with a margin.
struct Picture {
    static constexpr int kPitch = 64;
    uint8_t buf[kPitch * 48];
    // Coordinates are relative to a block origin 16 samples in from the top and left. Valid x is
    // -16 to 47 and valid y is -16 to 31, so neighbours at -1 and the samples above right stay
    // inside buf.
    uint8_t* At(int x, int y) { return buf + (y + 16) * kPitch + (x + 16); }
    int P(int x, int y) { return *At(x, y); }
};

// Returns the predicted sample at (x, y) of a 4x4 block. It reads just the row above (j = -1), the
// left column (i = -1) and their shared corner, so the picture must still hold the neighbours from
// before prediction.
int Ref4x4(Picture& pic, int mode, int x, int y, bool topRight) {
    auto p = [&](int i, int j) {
        // Without samples above right, columns 4 to 7 of the row above all repeat column 3.
        if (j == -1 && i > 3 && !topRight) return pic.P(3, -1);
        return pic.P(i, j);
    };
    switch (mode) {
        case 0:
            return p(x, -1);
        case 1:
            return p(-1, y);
        case 2: {
            // The sum starts at 4 to round the division of eight neighbours by 8.
            int s = 4;
            for (int i = 0; i < 4; ++i) s += p(i, -1) + p(-1, i);
            return s >> 3;
        }
        case 3:
            // The general formula would need column 8 of the row above at this corner. The last
            // sample, column 7, takes over its weight, hence the 3.
            if (x == 3 && y == 3) return (p(6, -1) + 3 * p(7, -1) + 2) >> 2;
            return (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2;
        case 4:
            // The diagonal runs down and to the right, so x - y picks the place along the top row
            // or the left column. At x = 1, y = 0 the three samples are the corner, column 0 and
            // column 1.
            if (x > y) return (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2;
            if (x < y) return (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2;
            return (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
        case 5: {
            // z tells which edge the direction meets. Even values average two top samples, odd
            // ones filter three, -1 is centred on the corner, and -2 and -3 occur only at x = 0 in
            // rows 2 and 3, which filter the left column.
            const int z = 2 * x - y;
            if (z >= 0 && z % 2 == 0)
                return (p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 1) >> 1;
            if (z >= 0)
                return (p(x - (y >> 1) - 2, -1) + 2 * p(x - (y >> 1) - 1, -1) +
                        p(x - (y >> 1), -1) + 2) >>
                       2;
            if (z == -1) return (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
            return (p(-1, y - 1) + 2 * p(-1, y - 2) + p(-1, y - 3) + 2) >> 2;
        }
        case 6: {
            // Mode 5 with the roles of x and y exchanged: the left column leads, and the row above
            // serves x = 2 and 3 in row 0.
            const int z = 2 * y - x;
            if (z >= 0 && z % 2 == 0)
                return (p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 1) >> 1;
            if (z >= 0)
                return (p(-1, y - (x >> 1) - 2) + 2 * p(-1, y - (x >> 1) - 1) +
                        p(-1, y - (x >> 1)) + 2) >>
                       2;
            if (z == -1) return (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
            return (p(x - 1, -1) + 2 * p(x - 2, -1) + p(x - 3, -1) + 2) >> 2;
        }
        case 7:
            // Even rows average two samples and odd rows filter three. The position moves one
            // column right every two rows, so the furthest sample read is column 6, from above
            // right.
            if (y % 2 == 0) return (p(x + (y >> 1), -1) + p(x + (y >> 1) + 1, -1) + 1) >> 1;
            return (p(x + (y >> 1), -1) + 2 * p(x + (y >> 1) + 1, -1) + p(x + (y >> 1) + 2, -1) +
                    2) >>
                   2;
        default: {
            // This mode reads only the left column. Past its end, at z > 5, the last sample is
            // repeated, and at z = 5 it stands in for the missing fourth row with weight 3. At x =
            // 1, y = 1, z is 3 and rows 1, 2 and 3 are filtered.
            const int z = x + 2 * y;
            if (z > 5) return p(-1, 3);
            if (z == 5) return (p(-1, 2) + 3 * p(-1, 3) + 2) >> 2;
            if (z % 2)
                return (p(-1, y + (x >> 1)) + 2 * p(-1, y + (x >> 1) + 1) +
                        p(-1, y + (x >> 1) + 2) + 2) >>
                       2;
            return (p(-1, y + (x >> 1)) + p(-1, y + (x >> 1) + 1) + 1) >> 1;
        }
    }
}

// Fits a sloped plane to the top and left neighbours of an n x n block, where n is 16 for luma or
// 8 for chroma.
int RefPlane(Picture& pic, int n, int x, int y) {
    const int half = n / 2;
    int h = 0;
    int v = 0;
    for (int i = 0; i < half; ++i) {
        // Differences are taken symmetrically about the middle of the edge, weighted by distance.
        // The last pair reaches index -1, the corner: for n = 16 and i = 7 it is column 15 minus
        // the corner, times 8.
        h += (i + 1) * (pic.P(half + i, -1) - pic.P(half - 2 - i, -1));
        v += (i + 1) * (pic.P(-1, half + i) - pic.P(-1, half - 2 - i));
    }
    const int a = 16 * (pic.P(-1, n - 1) + pic.P(n - 1, -1));
    const int b = n == 16 ? (5 * h + 32) >> 6 : (34 * h + 32) >> 6;
    const int c = n == 16 ? (5 * v + 32) >> 6 : (34 * v + 32) >> 6;
    // On a flat edge of 100 both slopes are 0 and a is 3200, so the result is (3200 + 16) >> 5 =
    // 100. Steep slopes can overshoot, hence the clip.
    return Clip((a + b * (x - (half - 1)) + c * (y - (half - 1)) + 16) >> 5);
}

TEST(H264IntraTest, EveryRoutineMatchesTheFormulas) {
    H264Dsp core{};
    H264InstallIntraRoutines(&core);
    std::mt19937 rng(11);
    for (int trial = 0; trial < 200; ++trial) {
        Picture pic;
        // Every third trial draws from 200 to 255, close to the upper limit; the others use the
        // full range.
        for (uint8_t& b : pic.buf) b = uint8_t(trial % 3 == 0 ? 200 + rng() % 56 : rng());
        uint8_t* dst = pic.At(0, 0);
        const int pitch = Picture::kPitch;
        // Luma 4x4, with and without the samples above right.
        for (int mode = 0; mode < 9; ++mode) {
            for (bool topRight : {true, false}) {
                // Prediction writes into a copy, so the reference formula still reads the
                // untouched neighbours from pic.
                Picture copy = pic;
                uint8_t* d = copy.At(0, 0);
                // The 4x4 modes start at entry 7 of the table. The left neighbours are read from d
                // - 1 with their own step, here the picture pitch, apart from the pitch of the
                // destination.
                core.intra[7 + mode](d, d - 1, d - pitch, pitch, pitch,
                                     topRight ? 0 : kH264NoTopRight);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        ASSERT_EQ(copy.P(x, y), Ref4x4(pic, mode, x, y, topRight))
                            << "mode " << mode << " at " << x << "," << y;
            }
        }
        // Left column read through a separate buffer with step 1.
        uint8_t left[4];
        for (int i = 0; i < 4; ++i) left[i] = pic.P(-1, i);
        // In the formulas these two modes use the left column alone, so the four-entry buffer,
        // which has no corner sample, is enough.
        for (int mode : {1, 8}) {
            Picture copy = pic;
            uint8_t* d = copy.At(0, 0);
            core.intra[7 + mode](d, left, d - pitch, 1, pitch, kH264CornerFromTop);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) ASSERT_EQ(copy.P(x, y), Ref4x4(pic, mode, x, y, true));
        }
        // 16x16 and chroma: vertical, horizontal, DC variants and plane.
        for (int n : {16, 8}) {
            // The 16x16 routines occupy entries 0 to 6 and the chroma ones 19 to 25, in a
            // different order for the first three.
            const int base = n == 16 ? 0 : 19;
            int sumTop = 0, sumLeft = 0;
            for (int i = 0; i < n; ++i) {
                sumTop += pic.P(i, -1);
                sumLeft += pic.P(-1, i);
            }
            for (int slot = 0; slot < 7; ++slot) {
                Picture copy = pic;
                uint8_t* d = copy.At(0, 0);
                core.intra[base + slot](d, d - 1, d - pitch, pitch, pitch, 0);
                for (int y = 0; y < n; ++y)
                    for (int x = 0; x < n; ++x) {
                        int e = 0;
                        // Chroma slots are DC, horizontal, vertical, plane.
                        const int kind = n == 16 ? slot
                                                 : (slot == 0   ? 2
                                                    : slot == 1 ? 1
                                                    : slot == 2 ? 0
                                                                : slot);
                        // Kinds are 0 vertical, 1 horizontal, 2 DC from both edges, 3 plane, 4 DC
                        // from the left, 5 DC from the top, and 6 the constant 128 that needs no
                        // neighbours.
                        if (kind == 0) e = pic.P(x, -1);
                        if (kind == 1) e = pic.P(-1, y);
                        if (kind == 3) e = RefPlane(pic, n, x, y);
                        if (kind == 6) e = 128;
                        if (n == 16) {
                            if (kind == 2) e = (sumTop + sumLeft + 16) >> 5;
                            if (kind == 4) e = (sumLeft + 8) >> 4;
                            if (kind == 5) e = (sumTop + 8) >> 4;
                        } else if (kind == 2 || kind == 4 || kind == 5) {
                            int t = 0, l = 0;
                            for (int i = 0; i < 4; ++i) {
                                // Chroma DC is worked out for each 4x4 quadrant: x & 4 and y & 4
                                // are 0 or 4 and select the four neighbours beside the sample's
                                // own quadrant.
                                t += pic.P((x & 4) + i, -1);
                                l += pic.P(-1, (y & 4) + i);
                            }
                            // True for the top-left and bottom-right quadrants, which average both
                            // edges. The other two use one edge even when both exist: at x = 5, y
                            // = 1 only top columns 4 to 7 count.
                            const bool both = (x < 4) == (y < 4);
                            if (kind == 4)
                                e = (l + 2) >> 2;
                            else if (kind == 5)
                                e = (t + 2) >> 2;
                            else if (both)
                                e = (t + l + 4) >> 3;
                            else
                                e = x >= 4 ? (t + 2) >> 2 : (l + 2) >> 2;
                        }
                        ASSERT_EQ(copy.P(x, y), e) << "n " << n << " slot " << slot;
                    }
            }
        }
        (void)dst;
    }
}

// Luma sample at quarter position (4x + fx, 4y + fy) by the standard's definitions.
int RefLuma(const uint8_t* g, int pitch, int fx, int fy) {
    auto G = [&](int x, int y) { return int(g[y * pitch + x]); };
    // The six weights add up to 32, so one pass is scaled back by a shift of 5 and two passes by a
    // shift of 10.
    auto tap = [](int a, int b, int c, int d, int e, int f) {
        return a - 5 * b + 20 * c + 20 * d - 5 * e + f;
    };
    // b1 and h1 are the unrounded sums half a sample to the right and half a sample down. They
    // stay unrounded because j filters them a second time.
    auto b1 = [&](int x, int y) {
        return tap(G(x - 2, y), G(x - 1, y), G(x, y), G(x + 1, y), G(x + 2, y), G(x + 3, y));
    };
    auto h1 = [&](int x, int y) {
        return tap(G(x, y - 2), G(x, y - 1), G(x, y), G(x, y + 1), G(x, y + 2), G(x, y + 3));
    };
    auto b = [&](int x, int y) { return Clip((b1(x, y) + 16) >> 5); };
    auto h = [&](int x, int y) { return Clip((h1(x, y) + 16) >> 5); };
    // The centre position filters six rows of b1 and rounds just once. Building it from the
    // clipped b values would give different samples.
    auto j = [&](int x, int y) {
        return Clip(
            (tap(b1(x, y - 2), b1(x, y - 1), b1(x, y), b1(x, y + 1), b1(x, y + 2), b1(x, y + 3)) +
             512) >>
            10);
    };
    auto avg = [](int a, int c) { return (a + c + 1) >> 1; };
    // The case number is the quarter position, fy * 4 + fx. Odd offsets average the two nearest
    // whole or half samples, rounding up: case 7 (fx 3, fy 1) uses b here and h one column to the
    // right.
    switch (fy * 4 + fx) {
        case 0:
            return G(0, 0);
        case 1:
            return avg(G(0, 0), b(0, 0));
        case 2:
            return b(0, 0);
        case 3:
            return avg(b(0, 0), G(1, 0));
        case 4:
            return avg(G(0, 0), h(0, 0));
        case 5:
            return avg(b(0, 0), h(0, 0));
        case 6:
            return avg(b(0, 0), j(0, 0));
        case 7:
            return avg(b(0, 0), h(1, 0));
        case 8:
            return h(0, 0);
        case 9:
            return avg(h(0, 0), j(0, 0));
        case 10:
            return j(0, 0);
        case 11:
            return avg(j(0, 0), h(1, 0));
        case 12:
            return avg(h(0, 0), G(0, 1));
        case 13:
            return avg(h(0, 0), b(0, 1));
        case 14:
            return avg(j(0, 0), b(0, 1));
        default:
            return avg(h(1, 0), b(0, 1));
    }
}

TEST(H264InterTest, EveryLumaRoutineAndChromaMatchTheFormulas) {
    H264Dsp core{};
    H264InstallMcRoutines(&core);
    std::mt19937 rng(13);
    constexpr int kPitch = 48;
    std::vector<uint8_t> src(kPitch * 48);
    for (int trial = 0; trial < 6; ++trial) {
        // The first trial is a flat 200, which interpolation must leave at 200 in every position;
        // later trials are random.
        for (uint8_t& v : src) v = uint8_t(trial == 0 ? 200 : rng());
        for (int f = 0; f < 16; ++f) {
            for (auto [w, h] :
                 {std::pair{16, 16}, {16, 8}, {8, 16}, {8, 8}, {8, 4}, {4, 8}, {4, 4}}) {
                std::vector<uint8_t> dst(kPitch * 48, 0);
                // Blocks start 8 samples in, because the six-tap filter reads 2 samples before the
                // block and 3 after it. A 16-wide block thus reads columns 6 to 26 of 48.
                const uint8_t* s = src.data() + 8 * kPitch + 8;
                // The table index f uses the same order as RefLuma, with the horizontal quarter in
                // the low two bits and the vertical one above them.
                core.lumaMc[f](s, dst.data() + 8 * kPitch + 8, kPitch, w, h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(dst[(8 + y) * kPitch + 8 + x],
                                  RefLuma(s + y * kPitch + x, kPitch, f & 3, f >> 2))
                            << "position " << f << " size " << w << "x" << h;
            }
        }
        for (int fx = 0; fx < 8; ++fx)
            for (int fy = 0; fy < 8; ++fy)
                for (int w : {2, 4, 8}) {
                    std::vector<uint8_t> dst(kPitch * 48, 0);
                    const uint8_t* s = src.data() + 8 * kPitch + 8;
                    // Chroma offsets are in eighths, and w is passed as both width and height, so
                    // the blocks tested are square.
                    core.chromaMc(s, dst.data() + 8 * kPitch + 8, kPitch, w, w, fx, fy);
                    for (int y = 0; y < w; ++y)
                        for (int x = 0; x < w; ++x) {
                            const uint8_t* p = s + y * kPitch + x;
                            // The four weights add up to 64, so the result needs no clipping. For
                            // fx = 2 and fy = 4 they are 24, 8, 24 and 8, and adding 32 rounds to
                            // nearest.
                            const int e =
                                ((8 - fx) * (8 - fy) * p[0] + fx * (8 - fy) * p[1] +
                                 (8 - fx) * fy * p[kPitch] + fx * fy * p[kPitch + 1] + 32) >>
                                6;
                            ASSERT_EQ(dst[(8 + y) * kPitch + 8 + x], e);
                        }
                }
    }
}

}  // namespace
