// Kernels against the general kernel, bit for bit, with guard bytes around
// every destination; and the I420 kernels' own sampling rules.

#include <gtest/gtest.h>

#include <functional>

#include "tests/colorconv/Differential.h"
#include "tests/colorconv/Oracle.h"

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

// The player's conversions against the colour oracle, pixel by pixel: at
// 1:1 each 2 x 2 block shares its chroma sample; halving takes luma
// (2x, 2y) and chroma (x, y); a turn at 1:1 puts source (0, 0) top right.
TEST(ColorConvI420Rgb32, SamplingRules) {
    auto convert = [](const Picture& src, Picture& dst, int32_t rotation) {
        ColorConvFormat d = dst.Format(), s = src.Format();
        ColorConvParam p = Params(1, rotation, 256);
        ColorConvHandle* h = nullptr;
        ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
        ASSERT_EQ(ColorConvConvert(h, dst.Planes(), nullptr, dst.pitch, src.CPlanes(), src.pitch),
                  0);
        ColorConvDestroy(h);
        ASSERT_TRUE(dst.GuardsIntact());
    };
    // Destination pixel (x, y) against the oracle's colour of the source
    // samples (lx, ly) of luma and (cx, cy) of chroma, within the tables'
    // rounding.
    struct Where {
        int32_t lx, ly, cx, cy;
    };
    auto check = [](const char* what, const Picture& src, const Picture& dst,
                    const std::function<Where(int32_t, int32_t)>& at) {
        int bad = 0;
        for (int32_t y = 0; y < dst.h; ++y)
            for (int32_t x = 0; x < dst.w; ++x) {
                Where w = at(x, y);
                int r, g, b;
                cctest::ToRgb(src.Row(0, w.ly)[w.lx], src.Row(1, w.cy)[w.cx],
                              src.Row(2, w.cy)[w.cx], &r, &g, &b);
                const uint8_t* p = dst.Row(0, y) + 4 * x;
                bool ok = std::abs(p[0] - b) <= 1 && std::abs(p[1] - g) <= 1 &&
                          std::abs(p[2] - r) <= 1 && p[3] == 0;
                if (!ok && bad++ < 3)
                    ADD_FAILURE() << what << " pixel " << x << "," << y << ": " << int(p[2]) << ","
                                  << int(p[1]) << "," << int(p[0]) << " want " << r << "," << g
                                  << "," << b;
            }
        return bad == 0;
    };
    Picture big(kColorConvI420, 640, 480);
    big.Randomise(11, 16, 235);
    Picture a(kColorConvBgrx32, 320, 240);
    convert(big, a, 0);
    EXPECT_TRUE(check("halving", big, a, [](int32_t x, int32_t y) {
        return Where{2 * x, 2 * y, x, y};
    }));

    Picture small(kColorConvI420, 320, 240);
    small.Randomise(5, 16, 235);
    convert(small, a, 0);
    EXPECT_TRUE(check("1:1", small, a, [](int32_t x, int32_t y) {
        return Where{x, y, x / 2, y / 2};
    }));

    Picture turned(kColorConvBgrx32, 240, 320);
    convert(small, turned, 3);
    EXPECT_TRUE(check("turned", small, turned, [](int32_t x, int32_t y) {
        return Where{y, 239 - x, y / 2, (239 - x) / 2};
    }));
}

}  // namespace

namespace {

using cctest::FencedPlane;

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

namespace {

using cctest::FencedPicture;

// Sources as tight as a caller may pass them, each buffer against an
// inaccessible page after its last byte and then before its first: the
// re-layout copies, whose source positions shift by the origins' odd and
// even offsets, read nothing outside the source planes, and write what the
// general kernel writes under their rules.
TEST(ColorConvRelayout, ReadsOnlyTheSourcePlanes) {
    struct Case {
        uint32_t dst, src;
        int32_t w, h, srcX, srcY, dstX, dstY;
    };
    std::vector<Case> cases = {
        // Found by the fuzz target (C routines, class 3): the chroma rows
        // were read from one column on, past the end of the plane.
        {kColorConvI420 | kColorConvBt709, kColorConvI420 | kColorConvBt709, 38, 38, 2, 0, 3, 1},
    };
    const uint32_t pairs[][2] = {
        {kColorConvI420, kColorConvI420}, {kColorConvI422, kColorConvI422},
        {0x50000801, 0x50000801},         {kColorConvI444, kColorConvI444},
        {kColorConvI420, kColorConvI422}, {kColorConvI420, 0x50000801},
        {kColorConvI422, kColorConvI420}, {0x50000801, kColorConvI420},
        {kColorConvI420, kColorConvNv21}, {kColorConvNv12, kColorConvI420},
        {kColorConvNv21, kColorConvI444}, {kColorConvNv12, kColorConvGrey},
        {kColorConvNv16, kColorConvI420}, {kColorConvNv16, kColorConvNv16},
        {kColorConvI420, kColorConvNv16}, {kColorConvI420, kColorConvYuyv},
    };
    const int32_t origins[][4] = {
        {0, 0, 0, 0}, {2, 0, 3, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}, {3, 2, 1, 3}};
    for (const auto& pr : pairs)
        for (const auto& o : origins)
            for (int32_t size : {38, 37})
                cases.push_back({pr[0], pr[1], size, size - 2, o[0], o[1], o[2], o[3]});
    int n = 0;
    for (const Case& k : cases)
        for (int32_t alignment : {3, 1, 2, 256})
            for (bool simd : {false, true})
                for (bool head : {false, true}) {
                    ++n;
                    ColorConvParam p = Params(1, 0, alignment);
                    p.srcX = k.srcX, p.srcY = k.srcY, p.dstX = k.dstX, p.dstY = k.dstY;
                    Picture src(k.src, k.srcX + k.w, k.srcY + k.h, 0);
                    src.Randomise(n);
                    const FencedPicture tight(src, head);
                    ColorConvFormat s{k.src, k.w, k.h, nullptr}, d{k.dst, k.w, k.h, nullptr};
                    Picture out[2] = {Picture(k.dst, k.dstX + k.w, k.dstY + k.h, 1),
                                      Picture(k.dst, k.dstX + k.w, k.dstY + k.h, 1)};
                    for (int reference = 0; reference < 2; ++reference) {
                        ColorConvHandle* h = nullptr;
                        ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
                        ColorConvSetSimd(h, simd);
                        ColorConvSetReference(h, reference);
                        ASSERT_EQ(ColorConvConvert(h, out[reference].Planes(), nullptr,
                                                   out[reference].pitch, tight.plane, tight.pitch),
                                  0);
                        ColorConvDestroy(h);
                    }
                    const std::string what = ::testing::PrintToString(std::vector<int64_t>{
                        k.dst, k.src, k.w, k.h, k.srcX, k.srcY, k.dstX, k.dstY, alignment, simd});
                    ASSERT_TRUE(out[0].GuardsIntact()) << what;
                    ASSERT_TRUE(cctest::SameBytes(out[0], out[1])) << what;
                }
}

}  // namespace
