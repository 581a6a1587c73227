// The routine tables at every SIMD level this machine has, each forced in
// turn: every entry against its C++ row on random and extreme rows, and whole
// conversions against the same conversion at the C level.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "colorconv/ColorConvContext.h"
#include "colorconv/ColorConvLoopBilinear.h"
#include "platform/media/CpuFeatures.h"
#include "tests/colorconv/Picture.h"

namespace {

using cctest::Picture;
using plat::SimdLevel;

// Steps through the levels up to the machine's (and SHOWROOM_SIMD's) own,
// leaving the level in force as it was.
class Levels : public ::testing::Test {
  protected:
    // Asks for the highest level again, which ForceSimdLevel cuts down to what is available.
    // GoogleTest runs this after a fatal failure too, so a test that stops halfway does not leave
    // a lower level in force for the tests that follow.
    void TearDown() override { plat::ForceSimdLevel(SimdLevel::AVX2); }
    // Finds the top by asking for AVX2 and reading back the level that was granted. This itself
    // changes the level in force, so a caller has to force its own level after the call; the loops
    // below do so in their first statement.
    static std::vector<SimdLevel> All() {
        std::vector<SimdLevel> v;
        SimdLevel top = plat::ForceSimdLevel(SimdLevel::AVX2);
        // Counts upwards from zero with the top included, which needs enumerators without gaps. A
        // top of value 2 gives 0, 1, 2. The lowest level comes first, and
        // ConversionsEqualTheCLevel relies on that for its reference.
        for (int l = 0; l <= static_cast<int>(top); ++l) v.push_back(static_cast<SimdLevel>(l));
        return v;
    }
};

// One set of picture settings. The three levels travel in ColorConvParam, while the colour space
// is a set of bits ORed into the format code of the I420 side, be it source or destination.
// ConversionsEqualTheCLevel picks entries 0, 3 and 6 of the table by index, so inserting a row
// near the top changes what that test covers.
struct Levelled {
    int32_t brightness, contrast, saturation;
    uint32_t space;
};
// The colour spaces and levels the terms are built for, extremes included.
const Levelled kLevelled[] = {
    {0, 0, 0, 0},
    {0, 0, 0, kColorConvFullRange},
    {0, 0, 0, kColorConvBt709},
    {0, 0, 0, 0x3000},
    {128, 128, 128, 0},
    {-128, -128, -128, 0},
    {40, -70, 128, 0x3000},
    {-90, 128, -128, kColorConvFullRange},
    {128, 0, 0, 0},
};

// Builds a handle from bare codes and sizes, destination first; the caller has to pass it to
// ColorConvDestroy. The check is an EXPECT because a fatal assertion returns without a value and
// so does not compile in a function that returns a handle.
ColorConvHandle* Create(uint32_t dst, int32_t dw, int32_t dh, uint32_t src, int32_t sw, int32_t sh,
                        const ColorConvParam& p) {
    ColorConvFormat d{dst, dw, dh, nullptr}, s{src, sw, sh, nullptr};
    ColorConvHandle* h = nullptr;
    EXPECT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
    return h;
}

// Turns a table entry into settings with sampling 1 and alignment 256. The colour space is not
// copied, since it belongs in the format code, and the caller has to add it there.
ColorConvParam WithLevels(const Levelled& l) {
    ColorConvParam p{};
    p.sampling = 1;
    p.alignment = 256;
    p.brightness = l.brightness, p.contrast = l.contrast, p.saturation = l.saturation;
    return p;
}

// Rows whose samples run through every value, then random ones.
std::vector<uint8_t> Samples(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    // As 97 is odd, i * 97 modulo 256 meets each byte value exactly once in the first 256 samples;
    // seed 1 begins 1, 98, 195, 36. Rows shorter than 256 get a part of that run. Later samples
    // are the low bytes of a generator with a fixed seed, so a failure can be repeated.
    for (size_t i = 0; i < n; ++i) v[i] = i < 256 ? static_cast<uint8_t>(i * 97 + seed) : rng();
    return v;
}

TEST_F(Levels, RowsEqualTheirReference) {
    // The table of level 0 supplies the expected values. Most checks below call the same entry of
    // both tables with equal arguments and compare the whole buffers.
    const ColorConvRows& ref = ColorConvRowsFor(0);
    for (const Levelled& l : kLevelled) {
        for (SimdLevel level : All()) {
            // The level has to be forced before the handle is created, because the tables under
            // test are taken from the context that the creation builds.
            plat::ForceSimdLevel(level);
            ColorConvHandle* h =
                Create(kColorConvBgrx32, 64, 64, kColorConvI420 | l.space, 64, 64, WithLevels(l));
            // The handle is not used for a conversion here: it supplies the routine tables and the
            // colour terms, and the routines are called directly. The 64x64 size therefore does
            // not limit the widths below. The reference stays valid until the handle is destroyed.
            const ColorConvContext& c = *h->part[0]->ctx;
            // The moves table must hold vector routines at every level above C, whatever the
            // brightness, contrast and saturation. For the colour rows this is demanded further
            // down, and just where all three are zero.
            EXPECT_EQ(c.moves->level > 0, level > SimdLevel::C);
            // Where the 512-bit rows stand in for the AVX2 ones, both are checked.
            std::vector<const ColorConvRows*> tables{c.rows};
            if (c.rows->level == kColorConvWideRows) tables.push_back(&ColorConvRowsFor(3));
            for (const ColorConvRows* table : tables) {
                const ColorConvRows& rows = *table;
                if (l.brightness == 0 && l.contrast == 0 && l.saturation == 0) {
                    EXPECT_EQ(rows.level > 0, level > SimdLevel::C) << "vector rows refused";
                }
                const int32_t kMax = 700;
                // The luma rows have 2 * 700 + 64 = 1464 bytes. The halving routines take two
                // samples per output pixel and are told of up to 40 readable bytes more, 1440 at
                // the greatest width.
                std::vector<uint8_t> y0 = Samples(2 * kMax + 64, 1), y1 = Samples(2 * kMax + 64, 2),
                                     u = Samples(kMax, 3), v = Samples(kMax, 4);
                // The widths lie below, on and just beside multiples of 16, 32 and 64, so that
                // whole vectors, tails and rows too short for one vector are all met.
                for (int32_t width : {1, 2, 7, 16, 31, 32, 33, 64, 95, 128, 191, 320, kMax}) {
                    // The widest output has four bytes per pixel or pair. The eight bytes beyond
                    // it keep the filler 0xA5, and as whole buffers are compared, a write past the
                    // end of the row shows. Width 7 uses 28 of 36 bytes.
                    const size_t bytes = 4 * width + 8;
                    std::vector<uint8_t> a0(bytes, 0xA5), a1(bytes, 0xA5), b0(bytes, 0xA5),
                        b1(bytes, 0xA5);
                    // Bands of one and of three row pairs (three rows at 2:1),
                    // the planes' rows kPitch apart, the destinations' dPitch.
                    const ptrdiff_t kPitch = 2 * kMax + 64, dPitch = 4 * width + 8;
                    // Three row pairs need six luma rows and three rows of either chroma plane.
                    // The 2:1 case fits as well: its three output rows start at luma rows 0, 2 and
                    // 4.
                    std::vector<uint8_t> ys = Samples(6 * kPitch, 5), us = Samples(3 * kPitch, 6),
                                         vs = Samples(3 * kPitch, 7);
                    // Pairs the entry under test with its reference for both orders of the 32-bit
                    // pixel, so that one loop checks the two alike.
                    const struct {
                        ColorConvRgbRow2 mine, theirs;
                    } two[] = {{rows.i420ToBgrx2, ref.i420ToBgrx2},
                               {rows.i420ToRgbx2, ref.i420ToRgbx2}};
                    for (const auto& f : two)
                        for (int32_t pairs : {1, 3}) {
                            // Two destination rows for every pair, with eight filler bytes after
                            // the pixels of each row. A write past a row is thus caught between
                            // the rows too, not just at the end of the band.
                            std::vector<uint8_t> a(2 * pairs * dPitch, 0xA5),
                                b(2 * pairs * dPitch, 0xA5);
                            f.mine({ys.data(), us.data(), vs.data(), a.data(), kPitch, kPitch,
                                    kPitch, dPitch},
                                   width, pairs, c.terms);
                            f.theirs({ys.data(), us.data(), vs.data(), b.data(), kPitch, kPitch,
                                      kPitch, dPitch},
                                     width, pairs, c.terms);
                            ASSERT_EQ(a, b) << "two rows, width " << width << " pairs " << pairs
                                            << " level " << int(level);
                        }
                    const struct {
                        ColorConvRgbRowHalf mine, theirs;
                    } half[] = {{rows.i420ToBgrxHalf, ref.i420ToBgrxHalf},
                                {rows.i420ToRgbxHalf, ref.i420ToRgbxHalf}};
                    for (const auto& f : half)
                        for (int32_t count : {1, 3})
                            for (int32_t readable : {2 * width - 1, 2 * width + 40}) {
                                std::vector<uint8_t> a(count * dPitch, 0xA5),
                                    b(count * dPitch, 0xA5);
                                // The luma pitch is doubled while the chroma pitch is not: one
                                // output row at 2:1 uses up two luma rows but a single chroma row.
                                const ColorConvI420Band sa{ys.data(), us.data(),  vs.data(),
                                                           a.data(),  2 * kPitch, kPitch,
                                                           kPitch,    dPitch};
                                // Copying the band and replacing the destination pointer keeps the
                                // sources and pitches identical for the two calls.
                                ColorConvI420Band sb = sa;
                                sb.d = b.data();
                                f.mine(sa, width, count, readable, c.terms);
                                f.theirs(sb, width, count, readable, c.terms);
                                ASSERT_EQ(a, b) << "half row, width " << width << " rows " << count
                                                << " level " << int(level);
                            }
                    // The last even byte has index 2 * width - 2, so 2 * width - 1 is the smallest
                    // row that still holds all the samples. At width 16 that is 31 bytes, one
                    // short of two full vectors of 16; the other value leaves ample room.
                    for (int32_t readable : {2 * width - 1, 2 * width + 40}) {
                        rows.pickEven(y0.data(), a0.data(), width, readable);
                        ref.pickEven(y0.data(), b0.data(), width, readable);
                        ASSERT_EQ(a0, b0)
                            << "even bytes, width " << width << " level " << int(level);
                    }
                    rows.splitPairs(y0.data(), a0.data(), a1.data(), width);
                    ref.splitPairs(y0.data(), b0.data(), b1.data(), width);
                    ASSERT_TRUE(a0 == b0 && a1 == b1) << "split, width " << width;
                    rows.mergePairs(u.data(), v.data(), a0.data(), width);
                    ref.mergePairs(u.data(), v.data(), b0.data(), width);
                    ASSERT_EQ(a0, b0) << "merge, width " << width << " level " << int(level);
                    // The width counts pairs here: 2 * width luma bytes and width bytes of either
                    // chroma go into 4 * width output bytes, which the buffers were sized for.
                    rows.packYuyv(y0.data(), u.data(), v.data(), a0.data(), width);
                    ref.packYuyv(y0.data(), u.data(), v.data(), b0.data(), width);
                    ASSERT_EQ(a0, b0) << "Y0 U Y1 V, pairs " << width << " level " << int(level);
                    // The weights sit at both ends and around 32768, where a 16-bit lane read as
                    // signed turns negative.
                    for (int32_t wt : {0, 1, 255, 32767, 32768, 40000, 65535}) {
                        rows.lerpRows(y0.data(), y1.data(), a0.data(), width, wt);
                        ref.lerpRows(y0.data(), y1.data(), b0.data(), width, wt);
                        ASSERT_EQ(a0, b0) << "blend " << wt << ", width " << width;
                    }
                }
                // Bytes spread to every second or fourth byte, either way,
                // over whole and partial groups of sixteen, between guards.
                for (ptrdiff_t ds : {2, -2, 4, -4})
                    for (int32_t m : {16, 17, 31, 48, 70}) {
                        const std::vector<uint8_t> src = Samples(m, 5);
                        // Both buffers start with the same random bytes, not a constant filler, so
                        // a byte between the targets that one routine alters and the other does
                        // not is seen. The size leaves room beyond 70 bytes spread by four.
                        std::vector<uint8_t> a = Samples(4 * 70 + 64, 6), b = a;
                        // With a negative step the first byte goes to the highest place. For 17
                        // bytes at step -4 the start is 32 + 64 = 96 and the last byte lands at
                        // 32, so at least 32 guard bytes remain below.
                        const ptrdiff_t at = 32 + (ds < 0 ? (m - 1) * -ds : 0);
                        rows.spread(src.data(), a.data() + at, ds, m);
                        ref.spread(src.data(), b.data() + at, ds, m);
                        // Checks the reference against the definition of the operation first;
                        // otherwise two routines with the same mistake would agree.
                        for (int32_t j = 0; j < m; ++j) ASSERT_EQ(b[at + j * ds], src[j]);
                        ASSERT_EQ(a, b)
                            << "spread " << m << " by " << ds << " level " << int(level);
                    }
                // Turned blocks of 1, 2 and 4-byte elements: whole tiles,
                // partial ones at both edges, and negative pitches on either
                // side, inside guard bytes.
                for (int32_t e : {1, 2, 4}) {
                    // A source row holds 40 elements, the width of the largest block. A
                    // destination row holds 48, so even a block 40 high leaves eight elements
                    // between rows to show a stray write.
                    const ptrdiff_t sr = 40 * e, dr = 48 * e;  // row bytes
                    const std::vector<uint8_t> src = Samples(40 * sr, 9);
                    auto turn = [&](const ColorConvRows& t) {
                        return e == 1 ? t.transpose : (e == 2 ? t.transpose2 : t.transpose4);
                    };
                    for (const auto& [bw, bh] : {std::pair{8, 8},
                                                 {1, 1},
                                                 {7, 9},
                                                 {16, 24},
                                                 {33, 17},
                                                 {40, 40},
                                                 {24, 5},
                                                 {4, 4},
                                                 {5, 3}})
                        for (int flip = 0; flip < 4; ++flip) {
                            // The two bits of the counter negate the source and the destination
                            // pitch independently, which gives all four combinations.
                            const ptrdiff_t sp = flip & 1 ? -sr : sr, dp = flip & 2 ? -dr : dr;
                            // With a negative pitch the walk has to begin at the last row: for a
                            // height of 9 it starts at row 8 and ends at row 0, inside the buffer.
                            const uint8_t* s = src.data() + (sp < 0 ? (bh - 1) * sr : 0);
                            std::vector<uint8_t> a(dr * 41 + 16, 0xA5), b = a;
                            // The destination has as many rows as the block is wide, so the start
                            // for a negative pitch depends on bw, not bh. The 8 keeps guard bytes
                            // in front of the lowest row.
                            const ptrdiff_t at = 8 + (dp < 0 ? (bw - 1) * dr : 0);
                            turn(rows)(s, sp, a.data() + at, dp, bw, bh);
                            turn(ref)(s, sp, b.data() + at, dp, bw, bh);
                            // Tests the reference by definition: the element in column x of row y
                            // must arrive in row x at column y, all its bytes in order. For
                            // two-byte elements, x = 3 and y = 1 compares source byte sp + 6 with
                            // destination byte 3 * dp + 2.
                            for (int32_t x = 0; x < bw; ++x)
                                for (int32_t y = 0; y < bh; ++y)
                                    for (int32_t k = 0; k < e; ++k)
                                        ASSERT_EQ(b[at + x * dp + y * e + k],
                                                  s[y * sp + x * e + k]);
                            ASSERT_EQ(a, b)
                                << "transpose of " << e << "-byte elements " << bw << "x" << bh
                                << " pitches " << sp << ", " << dp << " level " << int(level);
                        }
                }
            }
            // The context, its tables and its terms were used through references until here, so
            // this must follow the last check. The variable then takes the second handle.
            ColorConvDestroy(h);

            // B, G, R to I420 with the class-3 arithmetic of the same levels.
            h = Create(kColorConvI420 | l.space, 64, 64, kColorConvBgr24, 64, 64, WithLevels(l));
            const ColorConvContext& c3 = *h->part[0]->ctx;
            // The terms are required to be valid just at neutral levels; for the other entries the
            // rows are compared whatever this flag says.
            if (l.brightness == 0 && l.contrast == 0 && l.saturation == 0) {
                EXPECT_TRUE(c3.yuvTerms.valid);
            }
            const ColorConvRows& rows = *c3.moves;
            std::vector<uint8_t> s0 = Samples(3 * 700, 5), s1 = Samples(3 * 700, 6);
            // The widths are even because either chroma row holds width / 2 samples for two luma
            // rows.
            for (int32_t width : {2, 8, 14, 16, 30, 32, 34, 126, 640, 700}) {
                // Two luma rows and two half-width chroma rows take exactly 3 * width bytes. For
                // width 14 they start at 0, 14, 28 and 35 and end at 42, the end of the buffer.
                std::vector<uint8_t> a(2 * width + width, 0xA5), b = a;
                auto run = [&](ColorConvBgr24ToI420Row row, uint8_t* d) {
                    // The planes end where the row ends: reads and writes stay inside.
                    std::vector<uint8_t> r0(s0.begin(), s0.begin() + 3 * width),
                        r1(s1.begin(), s1.begin() + 3 * width);
                    row(r0.data(), r1.data(), d, d + width, d + 2 * width,
                        d + 2 * width + width / 2, width, c3.yuvTerms);
                };
                run(rows.bgr24ToI420, a.data());
                run(ref.bgr24ToI420, b.data());
                ASSERT_EQ(a, b) << "B, G, R to I420, width " << width << " level " << int(level);
            }

            // B, G, R to Y0 U Y1 V: 1:1 and halved columns (the windowed
            // reads), uneven and repeated ones, 3- and 4-byte pixels, the
            // chroma from the own row or another, U and V from a pair's two
            // pixels or its first; each row ends where its last pixel does.
            std::mt19937 rng(11);
            for (int32_t bytes : {3, 4})
                for (int32_t steps : {1, 2, 0})
                    for (int32_t pairs : {1, 4, 5, 8, 13, 160}) {
                        const int32_t n = 2 * pairs;
                        std::vector<int32_t> off(n);
                        // The columns start at 0, 1 or 2 and then advance by one, by two, or, for
                        // step 0, by a random 0 to 3, where 0 repeats a column. With 3 bytes, step
                        // 2 and a start at column 1 the offsets are 3, 9, 15, 21.
                        int32_t col = static_cast<int32_t>(rng() % 3);
                        for (int32_t i = 0; i < n; ++i)
                            off[i] = col * bytes,
                            col += steps ? steps : static_cast<int32_t>(rng() % 4);
                        // The offsets do not decrease, so the last pixel is the furthest one and
                        // its end is the length of the row; offsets ending in 21 with 3 bytes give
                        // 24. The rows are allocated at just this length.
                        const int32_t readable = off[n - 1] + bytes;
                        const std::vector<uint8_t> r0 = Samples(readable, 7 + bytes),
                                                   r1 = Samples(readable, 8 + steps);
                        for (int32_t ownV : {0, 1})
                            for (bool other : {false, true}) {
                                // The routines write from byte 4 on, which leaves four filler
                                // bytes on either side of the 4 * pairs bytes of output.
                                std::vector<uint8_t> a(4 * pairs + 8, 0xA5), b = a;
                                const uint8_t* cs = other ? r1.data() : r0.data();
                                rows.bgrToYuyv(r0.data(), cs, off.data(), readable, ownV,
                                               a.data() + 4, pairs, c3.yuvTerms);
                                ref.bgrToYuyv(r0.data(), cs, off.data(), readable, ownV,
                                              b.data() + 4, pairs, c3.yuvTerms);
                                ASSERT_EQ(a, b)
                                    << "B, G, R to Y0 U Y1 V, " << bytes << " bytes, step " << steps
                                    << ", pairs " << pairs << ", ownV " << ownV << ", other row "
                                    << other << " level " << int(level);
                            }
                    }
            ColorConvDestroy(h);
        }
    }
}

// Whole conversions: 1:1 and 2:1 (the player's), other steps, rectangles,
// odd origins and both 32-bit orders, each level against the C level.
TEST_F(Levels, ConversionsEqualTheCLevel) {
    // One geometry: format, sizes, the origins inside the two pictures, and whether the conversion
    // is limited to a rectangle. The origins go into the settings, not into the plane pointers.
    struct Case {
        uint32_t dst;
        int32_t sw, sh, dw, dh;
        int32_t srcX, srcY, dstX, dstY;
        bool rect;
    } cases[] = {
        {kColorConvBgrx32, 320, 240, 320, 240, 0, 0, 0, 0, false},
        {kColorConvBgrx32, 640, 480, 320, 240, 0, 0, 0, 0, false},
        {kColorConvRgbx32, 640, 480, 320, 240, 1, 3, 2, 1, true},
        {kColorConvRgbx32, 98, 34, 98, 34, 2, 2, 6, 0, true},
        {kColorConvBgrx32, 130, 66, 65, 33, 3, 1, 0, 2, true},
        {kColorConvBgrx32, 333, 171, 200, 100, 0, 0, 0, 0, false},
    };
    for (const Case& k : cases)
        for (const Levelled& l : {kLevelled[0], kLevelled[3], kLevelled[6]}) {
            ColorConvParam p = WithLevels(l);
            p.srcX = k.srcX, p.srcY = k.srcY, p.dstX = k.dstX, p.dstY = k.dstY;
            const uint32_t srcCode = kColorConvI420 | l.space;
            // The picture is larger than the converted area by the origin, so the area ends
            // exactly at the right and bottom edges. The destination picture is sized in the same
            // way.
            Picture src(srcCode, k.srcX + k.sw, k.srcY + k.sh);
            src.Randomise(7);
            const ColorConvRect rect{1, 1, k.dw - 3, k.dh - 1};
            std::vector<Picture> outs;
            for (SimdLevel level : All()) {
                plat::ForceSimdLevel(level);
                ColorConvHandle* h = Create(k.dst, k.dw, k.dh, srcCode, k.sw, k.sh, p);
                Picture out(k.dst, k.dstX + k.dw, k.dstY + k.dh);
                ASSERT_EQ(ColorConvConvert(h, out.Planes(), k.rect ? &rect : nullptr, out.pitch,
                                           src.CPlanes(), src.pitch),
                          0);
                ColorConvDestroy(h);
                // The guards are examined before the comparison, so a write outside the picture is
                // reported as such, even where every level would make the same one.
                ASSERT_TRUE(out.GuardsIntact());
                // Stored before it is compared, so that front() exists on the first pass, where
                // the picture is compared with itself. That first picture is from the lowest level
                // and is the reference for all later ones.
                outs.push_back(out);
                ASSERT_TRUE(outs.front().buf[0] == out.buf[0])
                    << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh << " level "
                    << int(level);
            }
        }
}

// The byte pass of the bilinear loops against the general kernel's
// arithmetic: steps from enlargement to past two samples, weights at the
// ends and around the sign bit of 16-bit lanes, rows of extremes and random
// rows that end where the last window may read (so a read past it faults
// under the address sanitizer); 5-6-5 widening of every field extreme, and
// 3 and 4-byte pixels split into planes from rows that end at their last
// pixel.
TEST(BilinearPass, EqualsTheGeneralArithmetic) {
    if (plat::ActiveSimdLevel() != SimdLevel::AVX2) GTEST_SKIP() << "the pass is AVX2 only";
    // 77 columns are four groups of sixteen and a tail of thirteen.
    const int32_t n = 77;
    const int32_t weights[] = {0, 1, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
    for (int32_t step : {0x8000, 0x10000, 0x15555, 0x1F000, 0x30000}) {
        // The steps are in 16.16 fixed point: 0x8000 is half a sample and 0x30000 three. This is
        // the last sample index a column may use; for 0x10000 it is 78.
        const int32_t last = static_cast<int32_t>((int64_t{step} * n) >> 16) + 1;
        std::vector<int32_t> a(n), b(n), wt(n);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t pos = step * i + 0x3000;
            // The right neighbour stops at the last sample, so neither index leaves the row. With
            // step 0x15555, column 2 is at 0x2DAAA: left sample 2, right sample 3, weight 0xDAAA.
            a[i] = pos >> 16, b[i] = a[i] + 1 < last ? a[i] + 1 : last;
            // Even columns keep the fraction of their position; odd ones run through the list of
            // extreme weights. Columns 1, 3 and 5 take 0, 1 and 0x7FFF, and column 13 starts the
            // list again.
            wt[i] = i % 2 ? weights[i / 2 % 6] : pos & 0xFFFF;
        }
        std::vector<uint8_t> idx(ColorConvBilIndexBytes(n));
        const int32_t covered = ColorConvBilIndex(a.data(), b.data(), wt.data(), n, 1, 0,
                                                  std::max(last, 15), idx.data());
        // Up to 0x1F000, sixteen columns with their right neighbours reach over at most 32
        // samples, and every column must be covered. At 0x30000 they reach over 47, so the index
        // may stop early, but on a multiple of sixteen. The columns beyond it are not checked
        // below.
        if (step <= 0x1F000)
            ASSERT_EQ(covered, n) << std::hex << step;
        else
            ASSERT_TRUE(covered < n && covered % 16 == 0) << covered;
        for (uint32_t seed : {0u, 1u, 2u}) {
            // The row ends at the last usable index. For seed 0 it is overwritten with 0, 255, 255
            // repeated, so that neighbours differ by +255, 0 and -255, the extremes of the blend.
            std::vector<uint8_t> row = Samples(static_cast<size_t>(std::max(last, 15)) + 1, seed);
            if (seed == 0)
                for (size_t i = 0; i < row.size(); ++i) row[i] = i % 3 ? 255 : 0;
            std::vector<uint8_t> lerp(n), pick(n);
            ColorConvBilLerpAvx2(row.data(), idx.data(), covered, lerp.data());
            ColorConvBilPickAvx2(row.data(), idx.data(), covered, pick.data());
            for (int32_t i = 0; i < covered; ++i) {
                const int32_t s0 = row[a[i]], s1 = row[b[i]];
                // The shift rounds down, also for falling values: 255 to 0 at weight 0x8000 gives
                // 127. The right sample is not quite reached either: 0 to 255 at weight 0xFFFF
                // gives 254.
                ASSERT_EQ(lerp[i], (s0 * 65536 + wt[i] * (s1 - s0)) >> 16)
                    << std::hex << step << std::dec << " column " << i;
                ASSERT_EQ(pick[i], s0);
            }
        }
    }
    std::vector<uint8_t> words = Samples(2 * 53, 5);
    // The low bit of k fills the low byte and the next bit the high byte, so the first pixels are
    // 0x0000, 0x00FF, 0xFF00 and 0xFFFF, then the first two again. The rest of the 53 pixels stay
    // as sampled.
    for (int k = 0; k < 6; ++k)
        words[2 * k] = k & 1 ? 0xFF : 0, words[2 * k + 1] = k & 2 ? 0xFF : 0;
    std::vector<uint8_t> r(53), g(53), bl(53);
    ColorConvWiden565Avx2(words.data(), 53, r.data(), g.data(), bl.data());
    // Widening here is a plain shift that leaves the low bits zero, so full red gives 248 and full
    // green 252, not 255. The word 0x00FF becomes red 0, green 28 and blue 248.
    for (int32_t i = 0; i < 53; ++i) {
        const uint32_t v = words[2 * i] | uint32_t{words[2 * i + 1]} << 8;
        ASSERT_EQ(r[i], (v >> 11) << 3);
        ASSERT_EQ(g[i], ((v >> 5) & 63) << 2);
        ASSERT_EQ(bl[i], (v & 31) << 3);
    }
    // Describes a pixel by its size and the places of red, green and blue within it. The last
    // layout starts its colours at byte 1, so an unused byte in front is covered as well as one
    // behind.
    struct Bytes {
        int32_t bpp, pos[3];
    } layouts[] = {{3, {2, 1, 0}}, {3, {0, 1, 2}}, {4, {2, 1, 0}}, {4, {1, 3, 2}}};
    for (const Bytes& l : layouts)
        for (int32_t m : {53, 8, 3}) {
            // The row has no spare bytes after its last pixel. The counts 8 and 3 are rows of
            // fewer than sixteen pixels, and the output planes of 53 bytes from above are large
            // enough for all three counts.
            const std::vector<uint8_t> px = Samples(static_cast<size_t>(l.bpp * m), 11);
            ColorConvWidenBytesAvx2(px.data(), m, l.bpp, l.pos, r.data(), g.data(), bl.data());
            for (int32_t i = 0; i < m; ++i) {
                // For the layout of 4 bytes with places 1, 3, 2, pixel 2 must deliver bytes 9, 11
                // and 10 as red, green and blue.
                ASSERT_EQ(r[i], px[l.bpp * i + l.pos[0]]) << l.bpp << " bytes, pixel " << i;
                ASSERT_EQ(g[i], px[l.bpp * i + l.pos[1]]);
                ASSERT_EQ(bl[i], px[l.bpp * i + l.pos[2]]);
            }
        }
}

}  // namespace
