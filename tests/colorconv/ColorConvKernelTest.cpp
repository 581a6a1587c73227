// Kernels against the general kernel, bit for bit, with guard bytes around
// every destination; and the I420 kernels' own sampling rules.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include "tests/colorconv/Differential.h"

namespace {

using cctest::Differential;
using cctest::Job;
using cctest::Params;
using cctest::Picture;

TEST(ColorConvI420Rgb32, EqualsGeneralKernel) {
    struct Shape {
        int32_t sw, sh, dw, dh;
    } shapes[] = {{320, 240, 320, 240}, {640, 480, 320, 240}, {333, 171, 200, 100},
                  {64, 48, 200, 150},   {240, 320, 320, 240}, {37, 29, 37, 29}};
    int n = 0;
    for (const Shape& s : shapes)
        for (int32_t rotation : {0, 3, 1, 2})
            for (int32_t alignment : {256, 1, 3}) {
                uint32_t dst =
                    (uint32_t[]){kColorConvBgrx32, kColorConvRgbx32, 0x37000777u}[n++ % 3];
                Job j{dst, kColorConvI420, s.sw, s.sh, s.dw, s.dh, Params(1, rotation, alignment)};
                j.simd = (n / 3) % 2;
                EXPECT_TRUE(Differential(j));
                j.useRect = true;
                j.rect = {1, 3, s.dw - 1, s.dh - 2};
                EXPECT_TRUE(Differential(j, 2));
            }
    // Odd origins, unaligned pitches, bottom-up pictures.
    Job j{kColorConvBgrx32, kColorConvI420, 320, 240, 320, 240, Params(1, 0, 256)};
    j.p.srcX = 1, j.p.srcY = 3, j.p.dstX = 2, j.p.dstY = 1;
    EXPECT_TRUE(Differential(j));
    j.pad = 6;
    EXPECT_TRUE(Differential(j));
    j.pad = 4;
    j.negativePitch = true;
    j.sw = 640, j.sh = 480;
    EXPECT_TRUE(Differential(j));
    // Extreme levels: the vector kernel steps aside where table terms are clamped.
    for (int32_t level : {128, -128, 60}) {
        Job e{kColorConvBgrx32, kColorConvI420, 64, 48, 64, 48, Params(1, 0, 256)};
        e.p.brightness = level, e.p.contrast = level, e.p.saturation = -level / 2;
        EXPECT_TRUE(Differential(e));
        e.p.saturation = level;
        EXPECT_TRUE(Differential(e));
    }
    // A clip inside the area keeps the edge-free kernels away.
    Job c{kColorConvBgrx32, kColorConvI420, 64, 64, 32, 32, Params(1, 0, 256)};
    c.p.clipLeft = 8, c.p.clipTop = 8, c.p.clipRight = 40, c.p.clipBottom = 50;
    EXPECT_TRUE(Differential(c));
}

TEST(ColorConvI420Rgb32, WordCopyOnlyForIdenticalLayouts) {
    for (uint32_t src : {uint32_t(kColorConvBgrx32), uint32_t(kColorConvRgbx32)})
        for (int32_t rotation : {0, 1, 3, 6}) {
            Job j{kColorConvBgrx32, src, 640, 480, 320, 240, Params(1, rotation, 256)};
            EXPECT_TRUE(Differential(j));
        }
}

// Bilinear luma with nearest chroma: with flat chroma it equals the general
// kernel's bilinear result.
TEST(ColorConvI420Rgb32, BilinearLumaKernel) {
    for (auto [sw, sh, dw, dh] : {std::array<int32_t, 4>{64, 48, 150, 100}, {320, 240, 200, 130}}) {
        Picture src(kColorConvI420, sw, sh);
        src.Randomise(3);
        for (int k = 1; k < 3; ++k)
            for (int32_t y = 0; y < src.Rows(k); ++y)
                std::memset(src.Row(k, y), 90 + 40 * k, src.RowBytes(k));
        Picture out[2] = {Picture(kColorConvBgrx32, dw, dh), Picture(kColorConvBgrx32, dw, dh)};
        for (int i = 0; i < 2; ++i) {
            ColorConvFormat d = out[i].Format(), s = src.Format();
            ColorConvParam p = Params(2, 0, 256);
            ColorConvHandle* h = nullptr;
            ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
            ColorConvSetFallbackOnly(h, i == 1);
            ASSERT_EQ(ColorConvConvert(h, out[i].Planes(), nullptr, out[i].pitch, src.CPlanes(),
                                       src.pitch),
                      0);
            ColorConvDestroy(h);
            EXPECT_TRUE(out[i].GuardsIntact());
        }
        EXPECT_TRUE(cctest::SameBytes(out[0], out[1]));
    }
}

// The whole frame through the 1:1 block kernel shares chroma per 2 x 2
// block; halving takes luma (2x, 2y) and chroma (x, y); a turn at 1:1 puts
// source (0, 0) top right.
TEST(ColorConvI420Rgb32, SamplingRules) {
    auto convert = [](const Picture& src, Picture& dst, int32_t rotation) {
        ColorConvFormat d = dst.Format(), s = src.Format();
        ColorConvParam p = Params(1, rotation, 256);
        ColorConvHandle* h = nullptr;
        ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
        ASSERT_EQ(ColorConvConvert(h, dst.Planes(), nullptr, dst.pitch, src.CPlanes(), src.pitch),
                  0);
        ColorConvDestroy(h);
    };
    Picture big(kColorConvI420, 640, 480);
    big.Randomise(11);
    // Chroma of destination (x, y) is big's chroma (x, y) = (2x/2, 2y/2):
    // rebuild it at full chroma resolution through a 4:4:4 picture.
    Picture full(kColorConvI444, 320, 240);
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            full.Row(0, y)[x] = big.Row(0, 2 * y)[2 * x];
            full.Row(1, y)[x] = big.Row(1, y)[x];
            full.Row(2, y)[x] = big.Row(2, y)[x];
        }
    Picture a(kColorConvBgrx32, 320, 240), b(kColorConvBgrx32, 320, 240);
    convert(big, a, 0);
    convert(full, b, 0);
    EXPECT_TRUE(cctest::SameBytes(a, b));

    Picture flatLuma(kColorConvI420, 320, 240);
    flatLuma.Randomise(5);
    for (int32_t y = 0; y < 240; ++y) std::memset(flatLuma.Row(0, y), 120, 320);
    convert(flatLuma, a, 0);
    for (int32_t y = 0; y < 240; y += 2)
        for (int32_t x = 0; x < 320; x += 2)
            ASSERT_EQ(0, std::memcmp(a.Row(0, y) + 4 * x, a.Row(0, y + 1) + 4 * (x + 1), 4))
                << x << "," << y;

    Picture turned(kColorConvBgrx32, 240, 320);
    convert(flatLuma, turned, 3);
    convert(flatLuma, a, 0);
    EXPECT_EQ(0, std::memcmp(turned.Row(0, 0) + 4 * 239, a.Row(0, 0), 4));
    EXPECT_EQ(0, std::memcmp(turned.Row(0, 319) + 0, a.Row(0, 239) + 4 * 319, 4));
}

}  // namespace

namespace {

// A plane whose last byte sits just before an inaccessible page, so that a
// kernel reading past the end of the picture faults.
struct FencedPlane {
    uint8_t* map = nullptr;
    size_t mapSize = 0;
    uint8_t* data = nullptr;
    explicit FencedPlane(size_t size) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t body = (size + page - 1) / page * page;
        mapSize = body + page;
        map = static_cast<uint8_t*>(
            mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(map + body, page, PROT_NONE);
        data = map + body - size;
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    ~FencedPlane() { munmap(map, mapSize); }
};

TEST(ColorConvI420Rgb32, NoReadPastThePicture) {
    for (auto [sw, sh, dw, dh] : {std::array<int32_t, 4>{640, 480, 320, 240},
                                  {321, 241, 320, 240},
                                  {100, 60, 320, 240},
                                  {320, 240, 320, 240},
                                  {330, 250, 97, 51}}) {
        int32_t cw = (sw + 1) / 2, ch = (sh + 1) / 2;
        FencedPlane y(static_cast<size_t>(sw) * sh), u(static_cast<size_t>(cw) * ch),
            v(static_cast<size_t>(cw) * ch);
        for (int32_t sampling : {1, 2})
            for (uint32_t dst : {uint32_t(kColorConvBgrx32), uint32_t(kColorConvRgb565)}) {
                Picture out(dst, dw, dh);
                ColorConvFormat d = out.Format(), s{kColorConvI420, sw, sh, nullptr};
                ColorConvParam p = Params(sampling, 0, 256);
                ColorConvHandle* h = nullptr;
                ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
                const uint8_t* planes[3] = {y.data, u.data, v.data};
                const int32_t pitches[3] = {sw, cw, cw};
                ASSERT_EQ(ColorConvConvert(h, out.Planes(), nullptr, out.pitch, planes, pitches),
                          0);
                ColorConvDestroy(h);
                EXPECT_TRUE(out.GuardsIntact());
            }
    }
}

}  // namespace
