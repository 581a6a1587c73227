// Creating converters: steps, classes, refusals; the split plan.

#include <gtest/gtest.h>

#include <vector>

#include "colorconv/ColorConv.h"
#include "colorconv/ColorConvContext.h"
#include "tests/colorconv/Picture.h"

namespace {

ColorConvParam Params(int32_t sampling = 1, int32_t rotation = 0, int32_t alignment = 1) {
    ColorConvParam p{};
    p.sampling = sampling;
    p.rotation = rotation;
    p.alignment = alignment;
    return p;
}

struct Handle {
    ColorConvHandle* h = nullptr;
    int32_t err = -1;
    Handle(ColorConvFormat d, ColorConvFormat s, ColorConvParam p) {
        err = ColorConvCreate(&d, &s, &p, &h);
    }
    ~Handle() { ColorConvDestroy(h); }
    const ColorConvContext& Ctx(int part = 0) const { return *h->part[part]->ctx; }
};

TEST(ColorConvCreate, StepsAndScaleFlags) {
    struct Case {
        int32_t sw, sh, dw, dh, rotation, sampling;
        int32_t xStep, yStep, unity, dbl, centre;
    } cases[] = {
        {320, 240, 320, 240, 0, 2, 0x10000, 0x10000, 1, 0, 0},  // sampling 2 ignored at 1:1
        {640, 480, 320, 240, 0, 1, 0x20000, 0x20000, 0, 0, 0},
        {160, 120, 320, 240, 0, 2, 0x8000, 0x8000, 0, 1, 1},
        {240, 320, 320, 240, 1, 1, 0x10000, 0x10000, 1, 0, 0},  // axes exchanged
        {100, 50, 300, 75, 0, 1, 21845, 43690, 0, 0, 0},
    };
    for (const Case& t : cases) {
        Handle h({kColorConvBgrx32, t.dw, t.dh, nullptr}, {kColorConvI420, t.sw, t.sh, nullptr},
                 Params(t.sampling, t.rotation));
        ASSERT_EQ(h.err, 0);
        EXPECT_EQ(h.Ctx().xStep, t.xStep) << t.sw;
        EXPECT_EQ(h.Ctx().yStep, t.yStep) << t.sw;
        EXPECT_EQ(h.Ctx().isUnity, t.unity) << t.sw;
        EXPECT_EQ(h.Ctx().isDouble, t.dbl) << t.sw;
        EXPECT_EQ(h.Ctx().centreMode, t.centre) << t.sw;
    }
}

TEST(ColorConvCreate, Refusals) {
    ColorConvFormat rgb{kColorConvBgrx32, 32, 32, nullptr}, yuv{kColorConvI420, 32, 32, nullptr};
    ColorConvParam p = Params();
    ColorConvHandle* h = reinterpret_cast<ColorConvHandle*>(1);
    EXPECT_EQ(ColorConvCreate(nullptr, &yuv, &p, &h), kColorConvErrArgument);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(ColorConvCreate(&rgb, nullptr, &p, &h), kColorConvErrArgument);
    EXPECT_EQ(ColorConvCreate(&rgb, &yuv, nullptr, &h), kColorConvErrArgument);

    struct Case {
        uint32_t dst, src;
        int32_t sw, dw;
        int32_t expect;
    } codes[] = {
        {kColorConvBgrx32, kColorConvI420, 0, 32, kColorConvErrArgument},
        {kColorConvBgrx32, kColorConvI420, 32, -4, kColorConvErrArgument},
        {0x18000777, kColorConvI420, 32, 32, kColorConvErrFormat},    // 8 bytes per pixel
        {kColorConvBgrx32, 0x50000900, 32, 32, kColorConvErrFormat},  // bit 8 set
        {kColorConvBgrx32, 0x38000777, 32, 32, kColorConvErrFormat},
        {kColorConvBgrx32, 0x65000000, 32, 32, kColorConvErrFormat},
        {kColorConvBgrx32, 0x70000006, 32, 32, kColorConvErrFormat},
        {0x44000000, kColorConvI420, 32, 32, kColorConvErrFormat},      // palettes are read only
        {kColorConvBgrx32, 0x44000000, 32, 32, kColorConvErrArgument},  // palette missing
        {kColorConvBgrx32, 0x20000000, 32, 32, kColorConvErrFormat},
    };
    for (const Case& t : codes) {
        ColorConvFormat d{t.dst, t.dw, 32, nullptr}, s{t.src, t.sw, 32, nullptr};
        h = reinterpret_cast<ColorConvHandle*>(1);
        EXPECT_EQ(ColorConvCreate(&d, &s, &p, &h), t.expect) << std::hex << t.dst << " " << t.src;
        EXPECT_EQ(h, nullptr);
    }

    // Geometry outside what 16.16 positions represent, or reading before
    // the planes, is refused.
    auto geom = [&](void (*edit)(ColorConvParam&)) {
        ColorConvParam q = Params(1, 0, 256);
        edit(q);
        ColorConvHandle* out = nullptr;
        int32_t e = ColorConvCreate(&rgb, &yuv, &q, &out);
        ColorConvDestroy(out);
        return e;
    };
    EXPECT_EQ(geom([](ColorConvParam& q) { q.srcX = -1; }), kColorConvErrArgument);
    EXPECT_EQ(geom([](ColorConvParam& q) { q.dstY = -2; }), kColorConvErrArgument);
    EXPECT_EQ(geom([](ColorConvParam& q) { q.srcX = 20000; }), kColorConvErrArgument);
    EXPECT_EQ(geom([](ColorConvParam& q) { q.clipLeft = 5, q.clipRight = 5, q.clipBottom = 9; }),
              kColorConvErrArgument);
    EXPECT_EQ(geom([](ColorConvParam& q) { q.clipLeft = -1, q.clipRight = 5, q.clipBottom = 9; }),
              kColorConvErrArgument);
    EXPECT_EQ(geom([](ColorConvParam& q) { q.clipLeft = 0, q.clipRight = 40, q.clipBottom = 40; }),
              kColorConvErrArgument);  // past the 32 x 32 source
    EXPECT_EQ(geom([](ColorConvParam& q) {
                  q.srcX = 8, q.clipLeft = 2, q.clipRight = 40, q.clipBottom = 32;
              }),
              kColorConvOk);
    ColorConvFormat huge{kColorConvBgrx32, 16385, 2, nullptr};
    h = nullptr;
    EXPECT_EQ(ColorConvCreate(&huge, &yuv, &p, &h), kColorConvErrArgument);
}

// A conversion missing any plane its layouts have is refused with 2 and
// writes nothing; a packed layout's planes 1 and 2 are not needed.
TEST(ColorConvConvert, MissingPlanesAreRefused) {
    struct Case {
        const char* name;
        uint32_t dst, src;
        int side, plane;  // side 0 destination, 1 source; -1: nothing missing
        int32_t expect;
    } cases[] = {
        {"I420 source, plane 0", kColorConvBgrx32, kColorConvI420, 1, 0, kColorConvErrArgument},
        {"I420 source, plane 1", kColorConvBgrx32, kColorConvI420, 1, 1, kColorConvErrArgument},
        {"I420 source, plane 2", kColorConvBgrx32, kColorConvI420, 1, 2, kColorConvErrArgument},
        {"NV12 source, plane 2", kColorConvI420, kColorConvNv12, 1, 2, kColorConvErrArgument},
        {"I420 target, plane 1", kColorConvI420, kColorConvBgrx32, 0, 1, kColorConvErrArgument},
        {"RGB target, plane 0", kColorConvBgrx32, kColorConvI420, 0, 0, kColorConvErrArgument},
        {"packed planes 1, 2", kColorConvYuyv, kColorConvBgrx32, 0, 1, kColorConvOk},
        {"all present", kColorConvBgrx32, kColorConvI420, -1, 0, kColorConvOk},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bytes[2][3];
        uint8_t* planes[2][3];
        int32_t pitches[2][3];
        for (int side = 0; side < 2; ++side)
            for (int n = 0; n < 3; ++n) {
                bytes[side][n].assign(16 * 16 * 4, 0x5A);
                planes[side][n] = bytes[side][n].data();
                pitches[side][n] = 16 * 4;
            }
        if (k.side >= 0) planes[k.side][k.plane] = nullptr;
        if (k.dst == kColorConvYuyv) planes[0][1] = planes[0][2] = nullptr;
        const std::vector<uint8_t> before = bytes[0][0];
        Handle h({k.dst, 16, 16, nullptr}, {k.src, 16, 16, nullptr}, Params());
        ASSERT_EQ(h.err, 0) << k.name;
        EXPECT_EQ(ColorConvConvert(h.h, planes[0], nullptr, pitches[0], planes[1], pitches[1]),
                  k.expect)
            << k.name;
        if (k.expect != kColorConvOk) {
            EXPECT_EQ(bytes[0][0], before) << k.name;
        }
    }
}

TEST(ColorConvCreate, AliasCodesAndClampedLevels) {
    ColorConvFormat d{0x37000777, 64, 48, nullptr}, s{kColorConvI420, 64, 48, nullptr};
    ColorConvParam p = Params();
    p.brightness = 200;
    p.contrast = -300;
    ColorConvHandle* h = nullptr;
    ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
    EXPECT_EQ(d.code, 0x37000777u);
    const ColorConvContext& c = *h->part[0]->ctx;
    EXPECT_EQ(c.dstFmt.code, 0x17000777u);
    EXPECT_EQ(c.param.brightness, 128);
    EXPECT_EQ(c.param.contrast, -128);
    EXPECT_EQ(c.dstShift[kRed], 16);
    EXPECT_EQ(c.dstShift[kBlue], 0);
    EXPECT_EQ(c.convClass, 1);
    ColorConvDestroy(h);
    ColorConvDestroy(nullptr);
}

TEST(ColorConvCreate, ClassesAndAlignment) {
    struct Case {
        uint32_t dst, src;
        int32_t sw, dw, sampling, rotation, alignment;
        int32_t convClass, alignClass;
    } cases[] = {
        {kColorConvBgrx32, kColorConvI420, 64, 64, 1, 0, 3, 1, 3},
        {kColorConvBgrx32, kColorConvI420, 64, 32, 2, 0, 3, 1, 2},  // scaled, centre
        {kColorConvI420, kColorConvI420, 64, 32, 2, 0, 4, 0, 4},
        {kColorConvI420, kColorConvI420, 64, 32, 2, 1, 4, 0, 2},  // 4 -> 3 -> 2 (centre)
        {kColorConvI420, kColorConvI420, 64, 64, 2, 0, 4, 0, 3},  // 1:1 turns 4 into 3
        {kColorConvI420, 0x50000821, 64, 64, 1, 0, 3, 0, 1},      // general planar
        {kColorConvYuyv, kColorConvI420, 64, 32, 1, 0, 3, 0, 2},  // packed, scaled
        {kColorConvYuyv, kColorConvI420, 64, 32, 1, 3, 3, 0, 3},  // kept for the turned kernel
        {kColorConvYuyv, kColorConvI420, 64, 32, 1, 3, 1, 0, 3},  // forced from any class
        {kColorConvYuyv, kColorConvI420, 64, 32, 2, 3, 2, 0, 3},
        {kColorConvYuyv, kColorConvI420, 64, 64, 1, 3, 1, 0, 1},  // not at 1:1
        {kColorConvI420, kColorConvNv12, 64, 64, 1, 0, 3, 0, 2},
        {kColorConvI420, kColorConvNv21, 64, 64, 1, 0, 3, 0, 3},
        {kColorConvBgrx32, kColorConvBgr24, 64, 64, 1, 0, 3, 2, 3},
        {kColorConvI420, kColorConvBgrx32, 64, 64, 1, 0, 3, 3, 3},
        {kColorConvI420 | kColorConvFullRange, kColorConvI420, 64, 64, 1, 0, 3, 0,
         2},  // levels remapped
        {kColorConvGrey, kColorConvI420, 64, 64, 1, 0, 7, 0, 1},
    };
    for (const Case& t : cases) {
        Handle h({t.dst, t.dw, t.dw, nullptr}, {t.src, t.sw, t.sw, nullptr},
                 Params(t.sampling, t.rotation, t.alignment));
        ASSERT_EQ(h.err, 0) << std::hex << t.dst << " " << t.src;
        EXPECT_EQ(h.Ctx().convClass, t.convClass) << std::hex << t.dst << " " << t.src;
        EXPECT_EQ(h.Ctx().alignClass, t.alignClass)
            << std::hex << t.dst << " " << t.src << std::dec << " rot " << t.rotation;
    }
}

TEST(ColorConvCreate, PaletteSourcesTakeAnyRectangleClass) {
    static const uint8_t palette[256 * 4] = {};
    Handle h({kColorConvBgrx32, 64, 64, nullptr}, {0x44000000, 64, 64, palette}, Params(1, 0, 3));
    ASSERT_EQ(h.err, 0);
    EXPECT_EQ(h.Ctx().convClass, 2);
    EXPECT_EQ(h.Ctx().alignClass, 1);
}

TEST(ColorConvCreate, FitKeepsAspectRatio) {
    // 400 x 200 inside 320 x 240: 320 x 160 centred, both steps 1.25.
    ColorConvParam p = Params(1, 0, 1);
    p.fit = 1;
    Handle inside({kColorConvBgrx32, 320, 240, nullptr}, {kColorConvI420, 400, 200, nullptr}, p);
    ASSERT_EQ(inside.err, 0);
    const ColorConvPart& a = *inside.h->part[0];
    EXPECT_EQ(a.dstY, 40);
    EXPECT_EQ(a.dstH, 160);
    EXPECT_EQ(a.dstW, 320);
    EXPECT_EQ(inside.Ctx().xStep, inside.Ctx().yStep);

    // Fill: the source is cropped to 320 x 200 / 240 = 266 columns, 264 when
    // 4-aligned as on a split handle, and centred.
    p.fit = 2;
    p.alignment = 256;
    Handle fill({kColorConvBgrx32, 320, 240, nullptr}, {kColorConvI420, 400, 200, nullptr}, p);
    ASSERT_EQ(fill.err, 0);
    for (int i = 0; i < 3; ++i) {
        const ColorConvPart& q = *fill.h->part[i];
        EXPECT_EQ(q.srcX, 68) << i;
        EXPECT_EQ(q.srcW, 264) << i;
        EXPECT_EQ(q.ctx->xStep, q.ctx->yStep) << i;
    }
}

// A split converter fits its three parts with one geometry (aligned to 4,
// the inner part's class): the edge strips part A converts line up with the
// inner part, so the picture equals that of one converter of the inner
// part's class. Parts fitted each by its own class would place the area or
// crop the source differently in the strips (400 x 195 inside 320 x 240:
// rows 42 to 197 in part A, 44 to 195 in part C; filling it: source columns
// 70 to 329 in part A, 68 to 331 in part C).
TEST(ColorConvCreate, SplitPartsShareOneFit) {
    cctest::Picture src(kColorConvI420, 400, 195);
    src.Randomise(7);
    for (int32_t fit : {1, 2}) {
        cctest::Picture split(kColorConvBgrx32, 320, 240), single(kColorConvBgrx32, 320, 240);
        ColorConvRect r{1, 1, 319, 239};
        for (int32_t alignment : {256, 3}) {
            cctest::Picture& out = alignment == 256 ? split : single;
            ColorConvParam p = Params(1, 0, alignment);
            p.fit = fit;
            ColorConvFormat d = out.Format(), s = src.Format();
            ColorConvHandle* h = nullptr;
            ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
            ASSERT_EQ(ColorConvConvert(h, out.Planes(), &r, out.pitch, src.CPlanes(), src.pitch),
                      0);
            ColorConvDestroy(h);
        }
        EXPECT_TRUE(cctest::SameBytes(split, single)) << "fit " << fit;
    }
}

TEST(ColorConvPlan, SplitAndStripOrder) {
    ColorConvFormat d{kColorConvBgrx32, 320, 240, nullptr}, s{kColorConvI420, 320, 240, nullptr};
    ColorConvParam p = Params(1, 0, 256);
    ColorConvHandle* h = nullptr;
    ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
    alignas(4) static uint8_t dst[16], src[16];
    ColorConvPiece pc[5];

    ColorConvRect r{1, 1, 319, 239};
    ASSERT_EQ(ColorConvPlan(h, &r, dst, 1280, src, 320, pc), 5);
    ColorConvPiece expect[5] = {{2, {4, 4, 316, 236}},
                                {0, {1, 1, 319, 4}},
                                {0, {1, 236, 319, 239}},
                                {0, {1, 4, 4, 236}},
                                {0, {316, 4, 319, 236}}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pc[i].part, expect[i].part) << i;
        EXPECT_EQ(pc[i].rect.left, expect[i].rect.left) << i;
        EXPECT_EQ(pc[i].rect.top, expect[i].rect.top) << i;
        EXPECT_EQ(pc[i].rect.right, expect[i].rect.right) << i;
        EXPECT_EQ(pc[i].rect.bottom, expect[i].rect.bottom) << i;
    }

    // Whole area, aligned: part C alone.
    ASSERT_EQ(ColorConvPlan(h, nullptr, dst, 1280, src, 320, pc), 1);
    EXPECT_EQ(pc[0].part, 2);
    EXPECT_EQ(pc[0].rect.right, 320);
    EXPECT_EQ(pc[0].rect.bottom, 240);

    // A pitch that is not a multiple of 4: part B on even edges.
    ASSERT_EQ(ColorConvPlan(h, &r, dst, 1280, src, 322, pc), 5);
    EXPECT_EQ(pc[0].part, 1);
    EXPECT_EQ(pc[0].rect.left, 2);
    EXPECT_EQ(pc[0].rect.bottom, 238);
    EXPECT_EQ(pc[1].rect.bottom, 2);

    // A rectangle too small for an inner part, partly outside the area.
    ColorConvRect small{-5, 1, 3, 3};
    ASSERT_EQ(ColorConvPlan(h, &small, dst, 1280, src, 320, pc), 1);
    EXPECT_EQ(pc[0].part, 0);
    EXPECT_EQ(pc[0].rect.left, 0);
    EXPECT_EQ(pc[0].rect.right, 3);
    ColorConvDestroy(h);

    // A rectangle past an area whose width is not a multiple of 4 is clipped
    // to the area before it is rounded: the inner part ends at 316 and the
    // any-alignment part takes 316 to 318 (not part C's own unaligned edge).
    d.width = 318;
    ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
    ColorConvRect wide{0, 0, 320, 240};
    ASSERT_EQ(ColorConvPlan(h, &wide, dst, 1272, src, 320, pc), 2);
    EXPECT_EQ(pc[0].part, 2);
    EXPECT_EQ(pc[0].rect.right, 316);
    EXPECT_EQ(pc[1].part, 0);
    EXPECT_EQ(pc[1].rect.left, 316);
    EXPECT_EQ(pc[1].rect.right, 318);
    EXPECT_EQ(pc[1].rect.bottom, 240);
    ColorConvDestroy(h);
}

}  // namespace
