// The general kernel's own rules: palettes, channel widening and narrowing,
// dithering, edges, level maps, orientation; and every pair of layouts with
// guard bytes around the destination.

#include <gtest/gtest.h>

#include "tests/colorconv/Differential.h"

namespace {

using cctest::Params;
using cctest::Picture;

void Convert(const Picture& src, Picture& dst, ColorConvParam p,
             const ColorConvRect* rect = nullptr) {
    ColorConvFormat d = dst.Format(), s = src.Format();
    ColorConvHandle* h = nullptr;
    ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
    ASSERT_EQ(ColorConvConvert(h, dst.Planes(), rect, dst.pitch, src.CPlanes(), src.pitch), 0);
    ColorConvDestroy(h);
    EXPECT_TRUE(dst.GuardsIntact());
}

TEST(ColorConvFallback, Palettes) {
    for (uint32_t code : {0x41000000u, 0x43000000u, 0x44000000u}) {
        int bits = code == 0x41000000u ? 1 : (code == 0x43000000u ? 4 : 8);
        Picture src(code, 16, 2);
        src.Randomise(3);
        Picture dst(kColorConvBgrx32, 16, 2);
        Convert(src, dst, Params(1, 0, 1));
        int ppb = 8 / bits;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                uint8_t byte = src.Row(0, y)[x / ppb];
                int idx = (byte >> (bits * (ppb - 1 - x % ppb))) & ((1 << bits) - 1);
                const uint8_t* e = &src.palette[idx * 4];
                const uint8_t* p = dst.Row(0, y) + 4 * x;
                EXPECT_EQ(p[0], e[0]);
                EXPECT_EQ(p[1], e[1]);
                EXPECT_EQ(p[2], e[2]);
                EXPECT_EQ(p[3], 0);
            }
    }
}

TEST(ColorConvFallback, ChannelWidths) {
    // A 5-bit channel of 31 widens to 248; narrowing truncates.
    Picture src(0x15000444, 4, 1);  // 5-5-5
    uint16_t px[4] = {0x7FFF, 0x7C00, 0x03E0, 0x001F};
    std::memcpy(src.Row(0, 0), px, 8);
    Picture dst(kColorConvBgr24, 4, 1);
    Convert(src, dst, Params(1, 0, 1));
    const uint8_t want[12] = {248, 248, 248, 0, 0, 248, 0, 248, 0, 248, 0, 0};
    EXPECT_EQ(0, std::memcmp(dst.Row(0, 0), want, 12));

    Picture rgb(kColorConvBgr24, 2, 1);
    const uint8_t in[6] = {255, 255, 255, 7, 3, 200};
    std::memcpy(rgb.Row(0, 0), in, 6);
    Picture out(kColorConvRgb565, 2, 1);
    Convert(rgb, out, Params(1, 0, 1));
    uint16_t o[2];
    std::memcpy(o, out.Row(0, 0), 4);
    EXPECT_EQ(o[0], 0xFFFF);
    EXPECT_EQ(o[1], (200 >> 3) << 11 | 0 << 5 | 0);

    // 32-bit to 32-bit nearest carries the fourth byte when red is at bit 16.
    Picture a(kColorConvBgrx32, 3, 1), b(kColorConvBgrx32, 3, 1), c(kColorConvRgbx32, 3, 1);
    const uint8_t s32[12] = {1, 2, 3, 0x44, 5, 6, 7, 0x88, 9, 10, 11, 0xCC};
    std::memcpy(a.Row(0, 0), s32, 12);
    Convert(a, b, Params(1, 0, 1));
    EXPECT_EQ(0, std::memcmp(b.Row(0, 0), s32, 12));
    Convert(a, c, Params(1, 0, 1));
    const uint8_t swapped[12] = {3, 2, 1, 0, 7, 6, 5, 0, 11, 10, 9, 0};
    EXPECT_EQ(0, std::memcmp(c.Row(0, 0), swapped, 12));
}

TEST(ColorConvFallback, DitherCarriesDroppedBits) {
    // Full-range grey 130 is red 16.25 and green 32.5 steps of 565.
    Picture src(kColorConvI420 | kColorConvFullRange, 64, 2);
    for (int32_t y = 0; y < 2; ++y) std::memset(src.Row(0, y), 130, 64);
    std::memset(src.Row(1, 0), 128, 32);
    std::memset(src.Row(2, 0), 128, 32);
    for (int32_t dither : {0, 1}) {
        Picture dst(kColorConvRgb565, 64, 2);
        ColorConvParam p = Params(1, 0, 1);
        p.dither = dither;
        Convert(src, dst, p);
        double red = 0, green = 0;
        for (int32_t x = 0; x < 64; ++x) {
            uint16_t v;
            std::memcpy(&v, dst.Row(0, 0) + 2 * x, 2);
            int r = v >> 11, g = (v >> 5) & 63;
            EXPECT_TRUE(r == 16 || (dither && r == 17)) << x;
            EXPECT_TRUE(g == 32 || (dither && g == 33)) << x;
            red += r, green += g;
        }
        if (dither) {
            EXPECT_NEAR(red / 64, 16.25, 0.05);
            EXPECT_NEAR(green / 64, 32.5, 0.05);
            uint16_t first;
            std::memcpy(&first, dst.Row(0, 0), 2);
            EXPECT_EQ(first >> 11, 16);        // 130 + 3 = 133 -> 16, remainder 5
            EXPECT_EQ((first >> 5) & 63, 32);  // 130 + 1 = 131 -> 32, remainder 3
        }
    }
}

TEST(ColorConvFallback, BilinearEdgesAndLevelMaps) {
    // Upscaling a horizontal ramp repeats the last column at the right edge.
    Picture src(kColorConvGrey, 5, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) src.Row(0, y)[x] = static_cast<uint8_t>(40 * x + 10);
    Picture dst(kColorConvGrey, 13, 13);
    Convert(src, dst, Params(2, 0, 1));
    for (int32_t y = 0; y < 13; ++y) {
        EXPECT_EQ(dst.Row(0, y)[12], 170);
        EXPECT_EQ(dst.Row(0, y)[0], 10);
        for (int32_t x = 1; x < 13; ++x) EXPECT_GE(dst.Row(0, y)[x], dst.Row(0, y)[x - 1]);
    }

    // Studio to full range: 16 -> 0, 235 -> 255, 128 chroma stays.
    Picture studio(kColorConvI420, 4, 2), full(kColorConvI420 | kColorConvFullRange, 4, 2);
    const uint8_t luma[4] = {16, 235, 0, 255};
    std::memcpy(studio.Row(0, 0), luma, 4);
    std::memcpy(studio.Row(0, 1), luma, 4);
    std::memset(studio.Row(1, 0), 128, 2);
    std::memset(studio.Row(2, 0), 128, 2);
    Convert(studio, full, Params(1, 0, 1));
    const uint8_t want[4] = {0, 255, 0, 255};
    EXPECT_EQ(0, std::memcmp(full.Row(0, 0), want, 4));
    EXPECT_EQ(full.Row(1, 0)[0], 128);
}

TEST(ColorConvFallback, Orientation) {
    const int32_t W = 7, H = 5;
    Picture src(kColorConvGrey, W, H);
    src.Randomise(9);
    for (int32_t rotation = 0; rotation < 8; ++rotation) {
        bool swap = rotation & 1, mirror = rotation & 2, flip = rotation & 4;
        int32_t dw = swap ? H : W, dh = swap ? W : H;
        Picture dst(kColorConvGrey, dw, dh);
        Convert(src, dst, Params(1, rotation, 1));
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                int32_t mx = swap ? y : x, my = swap ? x : y;
                int32_t X = mirror ? dw - 1 - mx : mx, Y = flip ? dh - 1 - my : my;
                ASSERT_EQ(dst.Row(0, Y)[X], src.Row(0, y)[x]) << "rotation " << rotation;
            }
    }
}

// Every pair of layouts in every orientation, scaled both ways, on small odd
// pictures and rectangles: no write outside the destination, the source left
// alone, and every selected kernel equal to the general kernel run with that
// kernel's chroma rule (the rules themselves have their own cases).
TEST(ColorConvFallback, AllLayoutPairs) {
    const uint32_t dsts[] = {kColorConvRgb565, kColorConvBgr565, 0x15000444,       0x15000333,
                             kColorConvBgr24,  kColorConvRgb24,  kColorConvBgrx32, kColorConvRgbx32,
                             0x17000999,       kColorConvI420,   kColorConvYv12,   kColorConvI422,
                             0x50000801,       kColorConvI444,   0x50000821,       0x50000A21,
                             kColorConvYuyv,   0x50000210,       0x50000410,       0x50000610,
                             0x50000110,       0x50000310,       0x50000000,       0x50000200,
                             0x50000400,       0x50000600,       kColorConvGrey,   kColorConvNv21,
                             kColorConvNv12,   kColorConvNv16,   0x70000005,       0x70000008};
    std::vector<uint32_t> srcs(std::begin(dsts), std::end(dsts));
    srcs.insert(srcs.end(), {0x41000000u, 0x43000000u, 0x44000000u});
    std::mt19937 rng(42);
    int n = 0;
    for (uint32_t s : srcs)
        for (uint32_t d : dsts) {
            for (int i = 0; i < 3; ++i) {
                int32_t rotation = rng() % 8;
                int32_t sampling = 1 + rng() % 2;
                int32_t alignment = (int32_t[]){256, 1, 2, 3}[rng() % 4];
                int32_t sw = 6 + rng() % 11, sh = 6 + rng() % 9;
                int32_t dw = (i == 0) ? (rotation & 1 ? sh : sw) : 5 + rng() % 14;
                int32_t dh = (i == 0) ? (rotation & 1 ? sw : sh) : 5 + rng() % 12;
                cctest::Job j{d, s, sw, sh, dw, dh, Params(sampling, rotation, alignment)};
                j.p.srcX = rng() % 3, j.p.srcY = rng() % 3, j.p.dstX = rng() % 3,
                j.p.dstY = rng() % 3;
                j.p.dither = rng() % 2;
                if (rng() % 4 == 0) j.p.brightness = 20, j.p.contrast = -30, j.p.saturation = 40;
                if (rng() % 3 == 0) {
                    j.useRect = true;
                    j.rect = {int32_t(rng() % 4), int32_t(rng() % 4), dw - int32_t(rng() % 3),
                              dh + 1};
                }
                j.pad = rng() % 2 ? 4 : 3;
                j.negativePitch = rng() % 5 == 0;
                ASSERT_TRUE(cctest::Differential(j, ++n, cctest::kReference));
            }
        }
}

}  // namespace

namespace {

// The largest contrast and saturation with full brightness still saturate
// every channel the right way: no sum wraps round to the other extreme.
TEST(ColorConvFallback, ExtremeLevelsSaturate) {
    struct Px {
        uint8_t y, u, v;
        int r, g, b;  // expected: 0 or 255, -1 = not checked
    } px[] = {{255, 255, 255, 255, 0, 255}, {0, 0, 0, 0, 255, 0},      {255, 0, 0, 0, 255, 0},
              {0, 255, 255, 255, 0, 255},   {128, 255, 0, 0, -1, 255}, {128, 0, 255, 255, -1, 0}};
    for (uint32_t dst : {uint32_t(kColorConvBgrx32), uint32_t(kColorConvRgb565)})
        for (int32_t brightness : {-128, 0, 128}) {
            Picture src(kColorConvI444, 6, 1);
            for (int i = 0; i < 6; ++i) {
                src.Row(0, 0)[i] = px[i].y;
                src.Row(1, 0)[i] = px[i].u;
                src.Row(2, 0)[i] = px[i].v;
            }
            Picture out(dst, 6, 1);
            ColorConvParam p = Params(1, 0, 1);
            p.contrast = 128, p.saturation = 128, p.brightness = brightness;
            Convert(src, out, p);
            for (int i = 0; i < 6; ++i) {
                int r, g, b;
                if (dst == kColorConvRgb565) {
                    uint16_t v;
                    std::memcpy(&v, out.Row(0, 0) + 2 * i, 2);
                    r = (v >> 11) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63,
                    b = (v & 31) * 255 / 31;
                } else {
                    const uint8_t* q = out.Row(0, 0) + 4 * i;
                    b = q[0], g = q[1], r = q[2];
                }
                if (px[i].r >= 0) {
                    EXPECT_EQ(r, px[i].r) << i << " " << std::hex << dst;
                }
                if (px[i].g >= 0) {
                    EXPECT_EQ(g, px[i].g) << i << " " << std::hex << dst;
                }
                if (px[i].b >= 0) {
                    EXPECT_EQ(b, px[i].b) << i << " " << std::hex << dst;
                }
            }
        }
}

}  // namespace

TEST(ColorConvFallback, NearestSamplingWithLevelsOnOnePixel) {
    // The nearest-sampling loop keeps no bilinear rows; it must not form
    // addresses into the rows it did not allocate.
    ColorConvParam p{};
    p.sampling = 1;
    p.alignment = 1;
    p.brightness = 3;
    p.contrast = -1;
    p.saturation = -1;
    Picture src(kColorConvRgb565, 1, 1);
    const uint16_t px = 0xF81F;
    std::memcpy(src.Row(0, 0), &px, 2);
    Picture dst(kColorConvRgb565, 1, 1);
    Convert(src, dst, p);
}
