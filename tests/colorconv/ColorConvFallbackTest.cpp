// The general kernel's own rules: palettes, channel widening and narrowing,
// dithering, edges, level maps, orientation; and every pair of layouts with
// guard bytes around the destination.

#include <gtest/gtest.h>

#include "tests/colorconv/Differential.h"
#include "tests/colorconv/Oracle.h"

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

// A plain reference for 1:1 conversions without level changes: every pixel
// of the area holds its own source pixel's colour (its own chroma sample),
// converted with the BT.601 studio-range matrices in double precision.
struct Colour {
    bool rgb = false;
    double c[3] = {0, 0, 0};  // red, green, blue or Y, U, V
    bool chroma = true;       // U and V hold the pixel's own chroma
};

struct RgbFields {
    int bytes, width[3], shift[3];  // red, green, blue
};

RgbFields Fields(uint32_t code) {
    RgbFields f{};
    int s = (code >> 24) & 0xF;
    f.bytes = s == 5 ? 2 : (s == 6 ? 3 : 4);
    f.width[0] = ((code >> 8) & 0xF) + 1, f.width[1] = ((code >> 4) & 0xF) + 1,
    f.width[2] = (code & 0xF) + 1;
    if (code & 0x1000)
        f.shift[0] = 0, f.shift[1] = f.width[0], f.shift[2] = f.width[0] + f.width[1];
    else
        f.shift[2] = 0, f.shift[1] = f.width[2], f.shift[0] = f.width[2] + f.width[1];
    return f;
}

// A channel of `width` bits as an 8-bit value (widened by shifting).
double To8(uint32_t v, int width) {
    return width >= 8 ? double(v >> (width - 8)) : double(v << (8 - width));
}

// The colour at (x, y) of a picture of any layout but the two-byte packed
// 0x70000008 (which the reference leaves out).
Colour ColourAt(const Picture& p, int32_t x, int32_t y) {
    Colour c;
    const uint32_t fam = p.code >> 28;
    if (fam == 1) {
        RgbFields f = Fields(p.code);
        const uint8_t* q = p.Row(0, y) + f.bytes * x;
        uint32_t v = 0;
        for (int i = 0; i < f.bytes; ++i) v |= uint32_t(q[i]) << (8 * i);
        c.rgb = true;
        for (int ch = 0; ch < 3; ++ch)
            c.c[ch] = To8((v >> f.shift[ch]) & ((1u << f.width[ch]) - 1), f.width[ch]);
        return c;
    }
    if (fam == 4) {
        int bits = p.code == 0x41000000u ? 1 : (p.code == 0x43000000u ? 4 : 8), ppb = 8 / bits;
        int idx = (p.Row(0, y)[x / ppb] >> (bits * (ppb - 1 - x % ppb))) & ((1 << bits) - 1);
        const uint8_t* e = &p.palette[idx * 4];
        c.rgb = true;
        c.c[0] = e[2], c.c[1] = e[1], c.c[2] = e[0];
        return c;
    }
    if (fam == 6) {
        c.c[0] = p.Row(0, y)[x], c.c[1] = c.c[2] = 128;
        return c;
    }
    if (fam == 7) {
        int32_t vf = (p.code & ~0x3000u) <= 0x70000003u ? 2 : 1;
        c.c[0] = p.Row(0, y)[x];
        const uint8_t* row = p.Row(1, y / vf) + x / 2 * 2;
        int uFirst = p.plane[1] < p.plane[2] ? 0 : 1;
        c.c[1] = row[uFirst], c.c[2] = row[1 - uFirst];
        return c;
    }
    const uint32_t l = p.code & 0xFFF;
    if (!(l & 0x800)) {
        const uint8_t* row = p.Row(0, y);
        if (l & 0x010) {
            static const int kOff[4][3] = {{0, 1, 3}, {0, 3, 1}, {1, 0, 2}, {1, 2, 0}};
            const int* o = kOff[(l >> 9) & 3];
            int32_t pair = 4 * (x / 2), lumaOf = (l & 0x100) ? (x ^ 1) : x;
            c.c[0] = row[pair + o[0] + 2 * (lumaOf & 1)];
            c.c[1] = row[pair + o[1]], c.c[2] = row[pair + o[2]];
        } else {
            static const int kOff[4][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
            const int* o = kOff[(l >> 9) & 3];
            for (int k = 0; k < 3; ++k) c.c[k] = row[3 * x + o[k]];
        }
        return c;
    }
    int32_t hf = ((l >> 4) & 0xF) + 1, vf = (l & 0xF) + 1;
    bool vFirst = l & 0x200;
    c.c[0] = p.Row(0, y)[x];
    double a = p.Row(1, y / vf)[x / hf], b = p.Row(2, y / vf)[x / hf];
    c.c[1] = vFirst ? b : a, c.c[2] = vFirst ? a : b;
    return c;
}

// Destination chroma that belongs to this pixel alone (not shared with a
// neighbour through subsampling).
bool OwnChroma(uint32_t code) {
    const uint32_t fam = code >> 28, l = code & 0xFFF;
    if (fam != 5) return false;
    if (!(l & 0x800)) return !(l & 0x010);
    return ((l >> 4) & 0xF) == 0 && (l & 0xF) == 0;
}

Colour Converted(const Colour& s, bool toRgb) {
    if (s.rgb == toRgb) return s;
    Colour c;
    c.rgb = toRgb;
    if (toRgb) {
        int r, g, b;
        cctest::ToRgb(int(s.c[0]), int(s.c[1]), int(s.c[2]), &r, &g, &b);
        c.c[0] = r, c.c[1] = g, c.c[2] = b;
    } else {
        int r = int(s.c[0]), g = int(s.c[1]), b = int(s.c[2]);
        c.c[0] = cctest::ToY(r, g, b), c.c[1] = cctest::ToU(r, g, b), c.c[2] = cctest::ToV(r, g, b);
    }
    return c;
}

// Checks the area of a 1:1 conversion `j` (run with source seed `seed`)
// against the plain reference; returns the first mismatch.
::testing::AssertionResult MatchesReference(const cctest::Job& j, uint32_t seed) {
    Picture src(j.src, j.p.srcX + j.sw + 1, j.p.srcY + j.sh + 1, j.pad, j.negativePitch);
    Picture dst(j.dst, j.p.dstX + j.dw + 1, j.p.dstY + j.dh + 1, j.pad, j.negativePitch);
    cctest::Outcome o = cctest::RunOnce(j, cctest::kKernels, seed, dst);
    if (o.createErr) return ::testing::AssertionFailure() << "create " << o.createErr;
    src.Randomise(seed);
    const bool swap = j.p.rotation & 1, mirror = j.p.rotation & 2, flip = j.p.rotation & 4;
    const bool toRgb = (j.dst >> 28) == 1;
    const bool sameFamily = toRgb == ((j.src >> 28) == 1 || (j.src >> 28) == 4);
    const double tol = sameFamily ? 0 : 2.5;
    const bool ownChroma = OwnChroma(j.dst);
    RgbFields f = toRgb ? Fields(j.dst) : RgbFields{};
    for (int32_t y = 0; y < j.sh; ++y)
        for (int32_t x = 0; x < j.sw; ++x) {
            int32_t mx = swap ? y : x, my = swap ? x : y;
            int32_t X = j.p.dstX + (mirror ? j.dw - 1 - mx : mx),
                    Y = j.p.dstY + (flip ? j.dh - 1 - my : my);
            if (j.useRect &&
                (X < j.rect.left || X >= j.rect.right || Y < j.rect.top || Y >= j.rect.bottom))
                continue;
            Colour want = Converted(ColourAt(src, j.p.srcX + x, j.p.srcY + y), toRgb);
            Colour got = ColourAt(dst, X, Y);
            for (int ch = 0; ch < 3; ++ch) {
                if (!toRgb && ch > 0 && !ownChroma) break;
                double lo = got.c[ch] - tol, hi = got.c[ch] + tol;
                if (toRgb && f.width[ch] < 8) {
                    // Narrowed: the value read back is the bottom of its step;
                    // dithering may carry it one step up.
                    double step = double(1 << (8 - f.width[ch]));
                    hi += step - 1;
                    if (j.p.dither) lo -= step;
                } else if (toRgb && f.width[ch] > 8) {
                    hi += 1;
                }
                if (want.c[ch] < lo || want.c[ch] > hi)
                    return ::testing::AssertionFailure()
                           << "pixel " << X << "," << Y << " channel " << ch << ": got "
                           << got.c[ch] << " want " << want.c[ch] << " — " << j.Describe();
            }
        }
    return ::testing::AssertionSuccess();
}

// Every pair of layouts in every orientation, scaled both ways, on small odd
// pictures and rectangles: no write outside the destination, the source left
// alone, and every selected kernel equal to the general kernel run with that
// kernel's chroma rule (the rules themselves have their own cases); at 1:1
// without level changes, the pixels also equal the plain reference's.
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
    int n = 0, checked = 0;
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
                if (i == 0 && !j.p.brightness && s != 0x70000008u && d != 0x70000008u) {
                    ASSERT_TRUE(MatchesReference(j, n));
                    ++checked;
                }
            }
        }
    EXPECT_GT(checked, 600);  // most 1:1 pairs have their pixels checked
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

// One pixel through the nearest-sampling loop with levels set (a loop that
// keeps no bilinear rows, which it must not address either): what the caller
// receives is the pixel the rules give. Levels act on YUV sources only, so
// 16-bit RGB into itself is copied as it stands and into 32-bit RGB widened
// (31 to 248); a YUV pixel takes the level formula (within the one step of
// the tables' fixed-point rounding).
TEST(ColorConvFallback, NearestSamplingWithLevelsOnOnePixel) {
    ColorConvParam p{};
    p.sampling = 1;
    p.alignment = 1;
    p.brightness = 3;
    p.contrast = -1;
    p.saturation = -1;
    const uint16_t magenta = 0xF81F;
    Picture rgb(kColorConvRgb565, 1, 1);
    std::memcpy(rgb.Row(0, 0), &magenta, 2);

    Picture same(kColorConvRgb565, 1, 1);
    Convert(rgb, same, p);
    uint16_t got = 0;
    std::memcpy(&got, same.Row(0, 0), 2);
    EXPECT_EQ(got, magenta);

    Picture wide(kColorConvBgrx32, 1, 1);
    Convert(rgb, wide, p);
    const uint8_t* q = wide.Row(0, 0);
    EXPECT_EQ(q[0], 248);  // blue
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 248);  // red
    EXPECT_EQ(q[3], 0);

    // Studio-range BT.601: contrast and saturation -1 are factors 252/256,
    // brightness 3 adds 3 x Yg before the contrast around level 128.
    Picture yuv(kColorConvI444, 1, 1);
    const uint8_t Y = 150, U = 90, V = 200;
    yuv.Row(0, 0)[0] = Y, yuv.Row(1, 0)[0] = U, yuv.Row(2, 0)[0] = V;
    Picture out(kColorConvBgrx32, 1, 1);
    Convert(yuv, out, p);
    const double k = 252.0 / 256, u = 128 + k * (U - 128), v = 128 + k * (V - 128);
    auto level = [&](double sum) {
        return cctest::ClampByte(k * ((sum + 76605.0 * 3) / 65536 - 128) + 128);
    };
    const int r = level(76605.0 * Y + 105048.0 * v - 14671780);
    const int g = level(76605.0 * Y - 53510.0 * v - 25788.0 * u + 8924535);
    const int b = level(76605.0 * Y + 132796.0 * u - 18223517);
    q = out.Row(0, 0);
    EXPECT_NEAR(q[0], b, 1);
    EXPECT_NEAR(q[1], g, 1);
    EXPECT_NEAR(q[2], r, 1);
    EXPECT_EQ(q[3], 0);
}
