// Kernel groups: every loop of its own against the general kernel run with
// that kernel's chroma rule, over sizes, origins, orientations and classes;
// and the chroma and dither rules the groups keep, case by case.

#include <gtest/gtest.h>

#include "tests/colorconv/Differential.h"

namespace {

using cctest::Differential;
using cctest::Job;
using cctest::kReference;
using cctest::Params;
using cctest::Picture;

// A job of a destination and source pair; rotations that exchange the axes
// exchange the destination's sides.
Job Turned(const uint32_t pair[2], int32_t sw, int32_t sh, int32_t dw, int32_t dh,
           const ColorConvParam& p) {
    const bool swap = p.rotation & 1;
    return Job{pair[0], pair[1], sw, sh, swap ? dh : dw, swap ? dw : dh, p};
}

// Pairs whose groups have loops of their own, each over a small grid of
// geometries (1:1 and scaled, both samplings, all orientations, split and
// single-part converters, odd origins and rectangles).
TEST(ColorConvGroups, LoopsEqualTheirRules) {
    const uint32_t pairs[][2] = {
        {kColorConvBgr24, kColorConvI420},    {kColorConvRgb24, kColorConvI444},
        {kColorConvBgr24, kColorConvBgr24},   {kColorConvBgr24, kColorConvRgb24},
        {kColorConvRgb24, kColorConvRgb24},   {kColorConvI420, kColorConvBgr24},
        {kColorConvI422, kColorConvBgr24},    {kColorConvBgrx32, kColorConvBgr24},
        {kColorConvRgbx32, kColorConvRgb24},  {kColorConvRgb24, kColorConvRgbx32},
        {kColorConvRgbx32, kColorConvRgbx32}, {kColorConvYuyv, kColorConvBgrx32},
        {kColorConvBgrx32, kColorConvYuyv},   {kColorConvI420, kColorConvI420},
        {kColorConvI444, kColorConvI444},     {kColorConvNv12, kColorConvI420},
        {kColorConvNv21, kColorConvI422},     {kColorConvNv21, kColorConvGrey},
        {kColorConvI420, kColorConvNv21},     {kColorConvYuyv, kColorConvI420},
        {kColorConvYuyv, kColorConvI444},     {kColorConvRgb565, kColorConvI420},
        {kColorConvI420, kColorConvRgb565},   {kColorConvI420, 0x15000444},
        {kColorConvRgb565, kColorConvRgb565}, {kColorConvRgb565, kColorConvBgr24},
        {kColorConvNv16, kColorConvNv16},     {kColorConvYuyv, kColorConvYuyv},
        {kColorConvBgr565, kColorConvI420},   {kColorConvRgb565, kColorConvNv21},
        {kColorConvBgr565, kColorConvRgb24},  {kColorConvRgb565, kColorConvRgb24},
        {kColorConvYuyv, kColorConvBgr24},    {kColorConvBgrx32, kColorConvI420},
        {kColorConvRgbx32, kColorConvYuyv},   {kColorConvYuyv, kColorConvGrey},
    };
    struct Geo {
        int32_t sw, sh, dw, dh, sampling;
    } geos[] = {{48, 32, 48, 32, 1}, {64, 40, 32, 20, 1},   {30, 18, 45, 27, 2},
                {40, 24, 24, 40, 1}, {196, 100, 98, 50, 1}, {90, 60, 64, 40, 2}};
    int n = 0;
    for (const auto& pr : pairs)
        for (const Geo& g : geos)
            for (int32_t rotation = 0; rotation < 8; ++rotation)
                for (int32_t alignment : {256, 1, 2, 3}) {
                    ++n;
                    if (n % 3) continue;  // a third of the grid, spread over every axis
                    Job j =
                        Turned(pr, g.sw, g.sh, g.dw, g.dh, Params(g.sampling, rotation, alignment));
                    j.p.dither = n % 2;
                    j.simd = (n / 3) % 2;
                    if (n % 5 == 0) j.p.srcX = 2, j.p.dstY = 2;
                    if (n % 7 == 0) j.p.srcY = 1, j.p.dstX = 3;
                    if (n % 4 == 0) {
                        j.useRect = true;
                        j.rect = {1, 2, j.dw - 3, j.dh - 1};
                    }
                    ASSERT_TRUE(Differential(j, n, kReference));
                }
}

// Turned conversions run their bands as one where that writes the same
// bytes. Rectangles and origins whose band edges fall inside chroma pairs and
// blocks of either picture, over several bands, in every quarter turn, must
// still give each band's bytes.
TEST(ColorConvGroups, TurnedBandsMatchBandByBand) {
    const uint32_t pairs[][2] = {
        {kColorConvI420, kColorConvI420},    {kColorConvNv21, kColorConvI420},
        {kColorConvI420, kColorConvNv21},    {kColorConvNv16, kColorConvNv16},
        {kColorConvNv16, kColorConvI420},    {kColorConvNv12, kColorConvI444},
        {kColorConvYuyv, kColorConvI420},    {kColorConvYuyv, kColorConvGrey},
        {kColorConvYuyv, kColorConvBgr24},   {kColorConvI422, kColorConvI420},
        {kColorConvRgb565, kColorConvNv21},  {kColorConvRgb565, kColorConvBgr24},
        {kColorConvBgrx32, kColorConvI420},  {kColorConvI420, kColorConvRgb565},
        {kColorConvBgrx32, kColorConvBgr24}, {kColorConvRgb565, kColorConvRgbx32},
    };
    int n = 0;
    for (const auto& pr : pairs)
        for (int32_t rotation : {1, 3, 5, 7})
            for (int32_t alignment : {256, 1, 3})
                for (int32_t top : {0, 1, 3}) {
                    ++n;
                    const int32_t scale = n % 3 ? 1 : 2;  // 1:1 and halving
                    Job j{pr[0],
                          pr[1],
                          70 * scale,
                          100 * scale,
                          100,
                          70,
                          Params(1, rotation, alignment)};
                    j.useRect = true;
                    j.rect = {top & 1, top, 100 - (top & 2), 70 - (top & 1)};
                    if (top == 3) j.p.dstX = 1, j.p.dstY = 1;
                    j.simd = n % 2;
                    ASSERT_TRUE(Differential(j, n, kReference));
                }
}

// The vector RGB-to-YUV kernels hand the columns their loops leave to the
// table kernels: widths that leave some, both orders of the parity.
TEST(ColorConvGroups, VectorKernelsFinishTheirRows) {
    const uint32_t pairs[][2] = {{kColorConvI420, kColorConvBgr24},
                                 {kColorConvI420, kColorConvRgb565},
                                 {kColorConvYuyv, kColorConvBgrx32}};
    for (const auto& pr : pairs)
        for (int32_t w : {54, 70, 14})
            for (int32_t alignment : {3, 256}) {
                Job j{pr[0], pr[1], w, 34, w, 34, Params(1, 0, alignment)};
                ASSERT_TRUE(Differential(j, w, kReference));
                j.p.srcX = 2, j.p.dstX = 2;
                ASSERT_TRUE(Differential(j, w + 1, kReference));
            }
}

// Bilinear loops take their taps along x by byte shuffles where the taps of
// sixteen columns fit two 16-byte windows: widths that leave part of a group,
// steps up to two samples and past them (where the windows do not fit),
// enlargement, mirrors and turns, clipped origins and rectangles.
TEST(ColorConvGroups, BilinearLoopsEqualTheirRules) {
    const uint32_t pairs[][2] = {
        {kColorConvI444, kColorConvI444},     {kColorConvI420, kColorConvI420},
        {kColorConvI422, kColorConvI422},     {kColorConvRgb565, kColorConvI420},
        {kColorConvI420, kColorConvRgb565},   {kColorConvRgb565, kColorConvRgb565},
        {kColorConvRgb565, kColorConvBgr24},  {kColorConvBgr565, kColorConvRgb24},
        {kColorConvRgb565, kColorConvBgrx32},
    };
    struct Geo {
        int32_t sw, sh, dw, dh;
    } geos[] = {{96, 40, 72, 30},  {37, 21, 50, 28}, {101, 24, 51, 12},
                {130, 30, 40, 10}, {17, 9, 16, 8},   {64, 48, 48, 36}};
    int n = 0;
    for (const auto& pr : pairs)
        for (const Geo& g : geos)
            for (int32_t rotation : {0, 2, 3, 4})
                for (int32_t alignment : {2, 256}) {
                    ++n;
                    Job j = Turned(pr, g.sw, g.sh, g.dw, g.dh, Params(2, rotation, alignment));
                    if (n % 3 == 0) j.p.srcX = 3, j.p.dstY = 1;
                    if (n % 4 == 0) {
                        j.useRect = true;
                        j.rect = {1, 2, j.dw - 2, j.dh - 1};
                    }
                    ASSERT_TRUE(Differential(j, n, kReference));
                }
}

// Converts one small picture; returns the destination.
Picture Convert(uint32_t dst, int32_t dw, int32_t dh, const Picture& src, ColorConvParam p) {
    Picture out(dst, dw, dh);
    ColorConvFormat d = out.Format(), s = src.Format();
    ColorConvHandle* h = nullptr;
    EXPECT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
    EXPECT_EQ(ColorConvConvert(h, out.Planes(), nullptr, out.pitch, src.CPlanes(), src.pitch), 0);
    ColorConvDestroy(h);
    EXPECT_TRUE(out.GuardsIntact());
    return out;
}

// Source pictures whose chroma sample values name their position.
void Label(Picture& p) {
    for (int k = 0; k < p.Bufs(); ++k)
        for (int32_t y = 0; y < p.Rows(k); ++y)
            for (int32_t x = 0; x < p.RowBytes(k); ++x)
                p.Row(k, y)[x] = static_cast<uint8_t>((k * 97 + y * 16 + x) & 255);
}

TEST(ColorConvGroups, ResizeTakesTopLeftChroma) {
    Picture src(kColorConvI420, 32, 24);
    Label(src);
    Picture out = Convert(kColorConvI420, 16, 12, src, Params(1, 0, 3));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(out.Row(0, y)[x], src.Row(0, 2 * y)[2 * x]);
    for (int k = 1; k < 3; ++k)
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(out.Row(k, y)[x], src.Row(k, 2 * y)[2 * x]);
}

TEST(ColorConvGroups, RelayoutChromaRows) {
    // 4:2:2 planar into I420: chroma row k from source row 2k + 1 (last
    // written); 4:2:2 semi-planar into I420: from row 2k; packed: 2k + 1.
    Picture p422(kColorConvI422, 16, 8), nv16(kColorConvNv16, 16, 8), yuyv(kColorConvYuyv, 16, 8);
    Label(p422);
    Label(nv16);
    Label(yuyv);
    Picture a = Convert(kColorConvI420, 16, 8, p422, Params(1, 0, 3));
    Picture b = Convert(kColorConvI420, 16, 8, nv16, Params(1, 0, 3));
    Picture c = Convert(kColorConvI420, 16, 8, yuyv, Params(1, 0, 3));
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t m = 0; m < 8; ++m) {
            EXPECT_EQ(a.Row(1, k)[m], p422.Row(1, 2 * k + 1)[m]);
            EXPECT_EQ(b.Row(1, k)[m], nv16.Row(1, 2 * k)[2 * m]);  // U is the pair's first byte
            EXPECT_EQ(b.Row(2, k)[m], nv16.Row(1, 2 * k)[2 * m + 1]);
            EXPECT_EQ(c.Row(1, k)[m], yuyv.Row(0, 2 * k + 1)[4 * m + 1]);
            EXPECT_EQ(c.Row(2, k)[m], yuyv.Row(0, 2 * k + 1)[4 * m + 3]);
        }

    // Halving V-first semi-planar: class 3 takes the block's first pixel
    // (source (4m, 4k)), class 1 the last written ((4m + 2, 4k + 2)).
    Picture nv21(kColorConvNv21, 32, 16);
    Label(nv21);
    Picture c3 = Convert(kColorConvI420, 16, 8, nv21, Params(1, 0, 3));
    Picture c1 = Convert(kColorConvI420, 16, 8, nv21, Params(1, 0, 1));
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t m = 0; m < 8; ++m) {
            EXPECT_EQ(c3.Row(2, k)[m], nv21.Row(1, 2 * k)[4 * m]);  // V first in each pair
            EXPECT_EQ(c3.Row(1, k)[m], nv21.Row(1, 2 * k)[4 * m + 1]);
            EXPECT_EQ(c1.Row(1, k)[m], nv21.Row(1, 2 * k + 1)[4 * m + 2 + 1]);
        }

    // 4:4:4 into U-first semi-planar: pair m of row k from column 2m of row 2k.
    Picture p444(kColorConvI444, 16, 8);
    Label(p444);
    Picture nv12 = Convert(kColorConvNv12, 16, 8, p444, Params(1, 0, 3));
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t m = 0; m < 8; ++m) {
            EXPECT_EQ(nv12.Row(1, k)[2 * m], p444.Row(1, 2 * k)[2 * m]);
            EXPECT_EQ(nv12.Row(1, k)[2 * m + 1], p444.Row(2, 2 * k)[2 * m]);
        }
}

TEST(ColorConvGroups, SemiPlanar422QuarterTurnSplitsRows) {
    // Rotation 5: the output chroma rows of source columns x, x + 1 hold at
    // pair q the U of source row 2q and the V of row 2q + 1, from pair x / 2.
    Picture src(kColorConvNv16, 16, 16);
    Label(src);
    Picture out = Convert(kColorConvNv16, 16, 16, src, Params(1, 5, 3));
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t q = 0; q < 8; ++q) {
            int32_t Y = 15 - x;  // exchange and flip: source column x runs up the destination
            EXPECT_EQ(out.Row(1, Y)[2 * q], src.Row(1, 2 * q)[(x / 2) * 2]) << x << "," << q;
            EXPECT_EQ(out.Row(1, Y)[2 * q + 1], src.Row(1, 2 * q + 1)[(x / 2) * 2 + 1])
                << x << "," << q;
        }
}

// With an odd horizontal offset between the source and destination origins,
// a source pixel's chroma pair may begin one byte before the pixel: each
// output chroma sample comes from the whole pair holding a source pixel it
// covers, U from U and V from V. Reading the pair from the pixel's own byte
// on would give V for U and the next pair's U for V. Each row names the
// output pixel of the block (column + 2 x row) whose source pair gives U and
// the one whose pair gives V.
TEST(ColorConvGroups, OddOriginOffsetsTakeWholeChromaPairs) {
    struct Row {
        const char* kernel;
        uint32_t src, dst;
        int32_t rotation;
        int uFrom, vFrom;
    };
    const Row rows[] = {
        // The last pixel of the 2 x 2 block written.
        {"packed 4:2:2 into I420", kColorConvYuyv, kColorConvI420, 0, 3, 3},
        {"semi-planar 4:2:2 into I420", kColorConvNv16, kColorConvI420, 0, 0, 0},
        {"semi-planar 4:2:2 flipped", kColorConvNv16, kColorConvNv16, 4, 1, 1},
        {"semi-planar 4:2:2 mirrored", kColorConvNv16, kColorConvNv16, 2, 0, 0},
        {"semi-planar 4:2:2 mirrored and flipped", kColorConvNv16, kColorConvNv16, 6, 0, 0},
        // The pair's two pixels lie in two source rows: U comes from the
        // first source row's pair, V from the second's (the output pixel of
        // the second source row is the first one when mirrored too).
        {"semi-planar 4:2:2 turned", kColorConvNv16, kColorConvNv16, 5, 0, 1},
        {"semi-planar 4:2:2 turned and mirrored", kColorConvNv16, kColorConvNv16, 3, 1, 0},
    };
    // The source area starts at column 1 of planes two pixels wider.
    constexpr int32_t kW = 16, kH = 8, kPairs = (kW + 2) / 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kernel);
        const bool packed = row.src == kColorConvYuyv;
        Picture src(row.src, kW + 2, kH);
        // Luma names its pixel of the area; chroma names its pair, U under
        // 128 and V from 128 on.
        auto luma = [&](int32_t x, int32_t y) -> uint8_t& {
            return packed ? src.Row(0, y)[2 * x] : src.Row(0, y)[x];
        };
        auto chroma = [&](int32_t pair, int32_t y, int v) -> uint8_t& {
            return packed ? src.Row(0, y)[4 * pair + 1 + 2 * v] : src.Row(1, y)[2 * pair + v];
        };
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW + 2; ++x)
                luma(x, y) = x >= 1 && x <= kW ? uint8_t(y * kW + x - 1) : 255;
            for (int32_t j = 0; j < kPairs; ++j) {
                chroma(j, y, 0) = uint8_t(y * kPairs + j);
                chroma(j, y, 1) = uint8_t(128 + y * kPairs + j);
            }
        }
        const bool turned = row.rotation & 1;
        const int32_t dw = turned ? kH : kW, dh = turned ? kW : kH;
        Picture out(row.dst, dw, dh);
        ColorConvFormat d = out.Format(), s{row.src, kW, kH, nullptr};
        ColorConvParam p = Params(1, row.rotation, 3);
        p.srcX = 1;
        ColorConvHandle* h = nullptr;
        ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
        ASSERT_EQ(ColorConvConvert(h, out.Planes(), nullptr, out.pitch, src.CPlanes(), src.pitch),
                  0);
        ColorConvDestroy(h);
        ASSERT_TRUE(out.GuardsIntact());

        // Each output chroma sample against the pair of the source pixel
        // the row names (read back from its luma).
        const bool i420 = row.dst == kColorConvI420;
        const int32_t blockRows = i420 ? 2 : 1;
        auto sourcePair = [&](int32_t x, int32_t y, int at, int v) {
            const int l = out.Row(0, y + at / 2)[x + at % 2];
            EXPECT_LT(l, kW * kH) << "pixel " << x + at % 2 << "," << y + at / 2;
            return int(chroma((l % kW + 1) / 2, l / kW, v));
        };
        for (int32_t y = 0; y < dh; y += blockRows)
            for (int32_t x = 0; x < dw; x += 2) {
                ASSERT_LT(row.uFrom / 2, blockRows);
                ASSERT_LT(row.vFrom / 2, blockRows);
                const int u = i420 ? out.Row(1, y / 2)[x / 2] : out.Row(1, y)[x];
                const int v = i420 ? out.Row(2, y / 2)[x / 2] : out.Row(1, y)[x + 1];
                EXPECT_EQ(u, sourcePair(x, y, row.uFrom, 0)) << "U at " << x << "," << y;
                EXPECT_EQ(v, sourcePair(x, y, row.vFrom, 1)) << "V at " << x << "," << y;
                if (turned) {  // U from the first source row of the two, V from the second
                    EXPECT_EQ(out.Row(0, y)[x + row.uFrom] / kW % 2, 0) << x << "," << y;
                    EXPECT_EQ(out.Row(0, y)[x + row.vFrom] / kW % 2, 1) << x << "," << y;
                }
            }
    }
}

TEST(ColorConvGroups, PackedTargetsKeepUOnEvenColumns) {
    // 32-bit pixels into Y0 U Y1 V (studio range): black and white give Y0 16
    // and Y1 234, U from the first pixel and V from the second.
    Picture rgb(kColorConvBgrx32, 4, 4);
    for (int32_t y = 0; y < 4; ++y) {
        const uint8_t px[16] = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0};
        std::memcpy(rgb.Row(0, y), px, 16);
    }
    Picture out = Convert(kColorConvYuyv, 4, 4, rgb, Params(1, 0, 3));
    const uint8_t* m = out.Row(0, 0);
    EXPECT_EQ(m[0], 16);
    EXPECT_EQ(m[2], 234);
    EXPECT_EQ(m[1], 128);  // U of black
    EXPECT_EQ(m[3], 127);  // V of white (the sums truncate)

    // Planar 4:4:4 through the pair kernel: pixel x keeps U(x) on even
    // columns and V(x) on odd ones; through the quad kernel row 2j takes both
    // at column x, row 2j + 1 at column x + 1.
    Picture p444(kColorConvI444, 8, 4);
    Label(p444);
    Picture pair = Convert(kColorConvYuyv, 8, 4, p444, Params(1, 0, 2));
    Picture quad = Convert(kColorConvYuyv, 8, 4, p444, Params(1, 0, 3));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; x += 2) {
            EXPECT_EQ(pair.Row(0, y)[2 * x + 1], p444.Row(1, y)[x]);
            EXPECT_EQ(pair.Row(0, y)[2 * x + 3], p444.Row(2, y)[x + 1]);
            int32_t row = y & ~1, col = x + (y & 1);
            EXPECT_EQ(quad.Row(0, y)[2 * x + 1], p444.Row(1, row)[col]);
            EXPECT_EQ(quad.Row(0, y)[2 * x + 3], p444.Row(2, row)[col]);
        }

    // Packed copy turned with rotation 3: source column c of rows r, r + 1
    // becomes [Y(r + 1, c), U, Y(r, c), V], U and V from rows r + 1 and r for
    // even c, from rows r and r + 1 for odd c.
    Picture packed(kColorConvYuyv, 8, 8);
    Label(packed);
    Picture turned = Convert(kColorConvYuyv, 8, 8, packed, Params(1, 3, 3));
    for (int32_t r = 0; r < 8; r += 2)
        for (int32_t c = 0; c < 8; ++c) {
            const uint8_t* m = turned.Row(0, c) + 2 * (6 - r);
            const uint8_t* a = packed.Row(0, r) + (c / 2) * 4;
            const uint8_t* z = packed.Row(0, r + 1) + (c / 2) * 4;
            EXPECT_EQ(m[0], z[c & 1 ? 2 : 0]);
            EXPECT_EQ(m[2], a[c & 1 ? 2 : 0]);
            EXPECT_EQ(m[1], (c & 1 ? a : z)[1]) << r << "," << c;
            EXPECT_EQ(m[3], (c & 1 ? z : a)[3]) << r << "," << c;
        }

    // Grey gives [Y, 128] everywhere, in every orientation.
    Picture grey(kColorConvGrey, 8, 8);
    for (int32_t y = 0; y < 8; ++y) std::memset(grey.Row(0, y), 200, 8);
    for (int32_t rotation : {0, 2, 3, 5}) {
        Picture g = Convert(kColorConvYuyv, 8, 8, grey, Params(1, rotation, 3));
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t i = 0; i < 16; ++i) ASSERT_EQ(g.Row(0, y)[i], i & 1 ? 128 : 200);
    }
}

TEST(ColorConvGroups, Rgb16Rules) {
    // I420 to RGB565 1:1 class 3: blocks share chroma; studio 16/128 -> 0, 235 -> 0xFFFF.
    Picture src(kColorConvI420, 8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) src.Row(0, y)[x] = x < 4 ? 16 : 235;
    for (int k = 1; k < 3; ++k)
        for (int32_t y = 0; y < 2; ++y) std::memset(src.Row(k, y), 128, 4);
    Picture out = Convert(kColorConvRgb565, 8, 4, src, Params(1, 0, 3));
    uint16_t v[8];
    std::memcpy(v, out.Row(0, 1), 16);
    EXPECT_EQ(v[0], 0x0000);
    EXPECT_EQ(v[7], 0xFFFF);

    // 4:2:2 planar in class 3: the block kernel would give the lower row the
    // upper row's chroma; each row takes its own, as in class 1.
    Picture p422(kColorConvI422, 4, 2);
    for (int32_t y = 0; y < 2; ++y) std::memset(p422.Row(0, y), 128, 4);
    std::memset(p422.Row(1, 0), 60, 2);
    std::memset(p422.Row(1, 1), 200, 2);
    std::memset(p422.Row(2, 0), 128, 2);
    std::memset(p422.Row(2, 1), 128, 2);
    Picture blk = Convert(kColorConvRgb565, 4, 2, p422, Params(1, 0, 3));
    Picture pix = Convert(kColorConvRgb565, 4, 2, p422, Params(1, 0, 1));
    EXPECT_NE(0, std::memcmp(pix.Row(0, 0), pix.Row(0, 1), 8));
    for (int32_t y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(blk.Row(0, y), pix.Row(0, y), 8));

    // RGB565 0xF800 to full-range I420: Y = 19595 * 248 >> 16 = 74.
    Picture red(kColorConvRgb565, 2, 2);
    for (int32_t y = 0; y < 2; ++y) {
        uint16_t px[2] = {0xF800, 0xF800};
        std::memcpy(red.Row(0, y), px, 4);
    }
    Picture yuv = Convert(kColorConvI420 | kColorConvFullRange, 2, 2, red, Params(1, 0, 3));
    EXPECT_EQ(yuv.Row(0, 0)[0], 74);

    // 24-bit B, G, R (8, 4, 8) to RGB565 with dither: first pixel 1, 1, 1.
    Picture bgr(kColorConvBgr24, 2, 1);
    const uint8_t px[6] = {8, 4, 8, 255, 255, 255};
    std::memcpy(bgr.Row(0, 0), px, 6);
    ColorConvParam p = Params(1, 0, 1);
    p.dither = 1;
    Picture d = Convert(kColorConvRgb565, 2, 1, bgr, p);
    uint16_t w[2];
    std::memcpy(w, d.Row(0, 0), 4);
    EXPECT_EQ(w[0], 1 << 11 | 1 << 5 | 1);
    EXPECT_EQ(w[1], 0xFFFF);
}

}  // namespace

namespace {

TEST(ColorConvGroups, PackedTargetFromYuvAppliesLevels) {
    // Studio-range I420 into full-range Y0 U Y1 V: the levels reach the
    // samples (16 -> 0, 235 -> 255) in every kernel row of the group, the
    // 1:1 quad and pair rows and the scaled ones alike.
    Picture src(kColorConvI420, 8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) src.Row(0, y)[x] = x & 1 ? 235 : 16;
    for (int k = 1; k < 3; ++k)
        for (int32_t y = 0; y < 2; ++y) std::memset(src.Row(k, y), 128, 4);
    const struct { int32_t dw, alignment; } rows[] = {{8, 3}, {8, 2}, {8, 1}, {16, 3}, {16, 2}};
    for (const auto& row : rows) {
        Picture out = Convert(kColorConvYuyv | kColorConvFullRange, row.dw, 4, src,
                              Params(1, 0, row.alignment));
        for (int32_t x = 0; x < row.dw; ++x)
            ASSERT_EQ(out.Row(0, 2)[2 * x], ((x * 8 / row.dw) & 1) ? 255 : 0)
                << "width " << row.dw << " alignment " << row.alignment << " x " << x;
    }
}

TEST(ColorConvGroups, IdenticalWordLayoutsScaleAsWholeWords) {
    // Nearest scaling between identical 32-bit layouts copies each sampled
    // word unchanged, channels of any width: halving takes word (2x, 2y).
    const struct {
        uint32_t code;
        int32_t alignment;
    } rows[] = {{0x17000999u, 3},
                {0x17000999u, 1},
                {0x17000888u, 3},
                {kColorConvRgbx32, 3},
                {kColorConvBgrx32, 1}};
    for (const auto& row : rows) {
        Picture src(row.code, 16, 8);
        src.Randomise(row.code + row.alignment);
        Picture out = Convert(row.code, 8, 4, src, Params(1, 0, row.alignment));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(0, std::memcmp(out.Row(0, y) + 4 * x, src.Row(0, 2 * y) + 8 * x, 4))
                    << std::hex << row.code << std::dec << " alignment " << row.alignment << " at "
                    << x << "," << y;
    }
}

TEST(ColorConvGroups, TurnedSemiPlanarDitherRunsDownEachSourceColumn) {
    // V-first 4:2:0 into RGB565 turned (exchange and flip) at 1:1, pair class,
    // dithered: each source column of a row pair is one store of two pixels,
    // row r then row r + 1, so the carry runs (r, c), (r + 1, c), (r, c + 1),
    // ... The oracle: the same pixels in that order along one 4:4:4 row
    // through the 1:1 pixel kernel, whose carry runs left to right.
    const int32_t W = 8, H = 4;
    Picture src(kColorConvNv21, W, H);
    src.Randomise(7);
    Picture line(kColorConvI444, W * H, 1);
    int32_t i = 0;
    for (int32_t r = 0; r < H; r += 2)
        for (int32_t c = 0; c < W; ++c)
            for (int32_t y = r; y < r + 2; ++y, ++i) {
                line.Row(0, 0)[i] = src.Row(0, y)[c];
                line.Row(1, 0)[i] = src.plane[1][(r >> 1) * src.pitch[1] + (c & ~1)];
                line.Row(2, 0)[i] = src.plane[2][(r >> 1) * src.pitch[2] + (c & ~1)];
            }
    for (int32_t dither : {0, 1}) {
        ColorConvParam p = Params(1, 5, 2), q = Params(1, 0, 1);
        p.dither = q.dither = dither;
        Picture turned = Convert(kColorConvRgb565, H, W, src, p);
        Picture want = Convert(kColorConvRgb565, W * H, 1, line, q);
        i = 0;
        for (int32_t r = 0; r < H; r += 2)
            for (int32_t c = 0; c < W; ++c)
                for (int32_t y = r; y < r + 2; ++y, ++i)
                    // Source (c, y) lands at column y of row W - 1 - c.
                    ASSERT_EQ(
                        0, std::memcmp(turned.Row(0, W - 1 - c) + 2 * y, want.Row(0, 0) + 2 * i, 2))
                        << "dither " << dither << " source column " << c << " row " << y;
    }
}

}  // namespace
