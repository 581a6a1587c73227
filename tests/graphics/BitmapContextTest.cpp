/*
 * Draws shapes, images, text and shadows into bitmap contexts and checks the pixels of the images
 * they produce. Small helpers build source images with known bytes, so expected colours can be
 * worked out by hand. Shape and image checks are mostly exact, while text checks use tolerances or
 * count inked pixels because glyph shapes depend on the installed fonts. Layout reuse is counted
 * per thread, so those tests run their drawing in new threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/graphics/Text.h"

#include <cairo.h>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Shadow.h"

using namespace gfx;

namespace {

// Each store into a byte keeps the low 8 bits of the shifted value, so 0x336699FF becomes 33, 66,
// 99, FF in memory.
ImagePtr Solid(int w, int h, uint32_t rgba) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = rgba >> 24, px[i + 1] = rgba >> 16, px[i + 2] = rgba >> 8, px[i + 3] = rgba;
    }
    return Image::Create(w, h, std::move(px));
}

// Each row y of the image has the grey value 10 * y.
ImagePtr Rows(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // The cast wraps above 255, from row 26 on. The 20 rows used below reach only 190, so
            // each row keeps a grey of its own.
            p[0] = p[1] = p[2] = uint8_t(10 * y), p[3] = 255;
        }
    return Image::Create(w, h, std::move(px));
}

// Counts pixels whose alpha is above zero, so faint antialiased edges count and colour plays no
// part. The edges are cut to whole numbers and the far ones are left out: Rect(12, 5, 96, 30)
// covers x 12 to 107 and y 5 to 34.
int CountInk(const Image& img, const Rect& r) {
    int n = 0;
    for (int y = int(r.MinY()); y < int(r.MaxY()); ++y)
        for (int x = int(r.MinX()); x < int(r.MaxX()); ++x) n += (img.PixelAt(x, y) & 0xFF) > 0;
    return n;
}

}  // namespace

TEST(BitmapContext, FillsClipsAndTransforms) {
    BitmapContext ctx({40, 30});
    ASSERT_TRUE(ctx.Valid());
    ctx.SetFillColor(Color::Red());
    ctx.FillRect(Rect(0, 0, 10, 10));
    ctx.Save();
    ctx.ClipToRect(Rect(20, 0, 5, 30));
    ctx.SetFillColor(Color::Blue());
    ctx.FillRect(Rect(0, 20, 40, 10));  // only 20..25 survives the clip
    ctx.Restore();
    ctx.Save();
    // Moving first and turning second makes the rotation pivot on (30, 0). A point (x, y) then
    // lands at (30 - y, x), so y -4..-2 becomes x 32..34 and x 2..6 becomes y 2..6.
    ctx.Translate(30, 0);
    ctx.Rotate(M_PI / 2);  // clockwise: +x now points down
    ctx.SetFillColor(Color::Green());
    ctx.FillRect(Rect(2, -4, 4, 2));  // lands at x 32..34, y 2..6
    ctx.Restore();
    ImagePtr img = ctx.MakeImage();
    EXPECT_EQ(img->PixelAt(5, 5), 0xFF0000FFu);
    // The far edge is exclusive: a rectangle 10 wide fills columns 0 to 9.
    EXPECT_EQ(img->PixelAt(10, 5), 0u);
    EXPECT_EQ(img->PixelAt(22, 25), 0x0000FFFFu);
    EXPECT_EQ(img->PixelAt(19, 25), 0u);
    EXPECT_EQ(img->PixelAt(25, 25), 0u);
    EXPECT_EQ(img->PixelAt(33, 4), 0x00FF00FFu);
    EXPECT_EQ(img->PixelAt(33, 7), 0u);
}

TEST(BitmapContext, ScaleTwoDoublesPixels) {
    BitmapContext ctx({10, 5}, 2);
    EXPECT_EQ(ctx.PixelWidth(), 20);
    EXPECT_EQ(ctx.PixelHeight(), 10);
    ctx.SetFillColor(Color::White());
    ctx.FillRect(Rect(0, 0, 1, 1));
    ImagePtr img = ctx.MakeImage();
    EXPECT_EQ(img->PointSize(), (Size{10, 5}));
    // One point covers pixels 0 and 1 on each axis, so pixel 2 is the first outside.
    EXPECT_EQ(img->PixelAt(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(img->PixelAt(2, 2), 0u);
}

TEST(BitmapContext, TranslucentColoursSurviveTheRoundTrip) {
    BitmapContext ctx({4, 4});
    ctx.SetFillColor(Color::RGBA8(200, 100, 50, 128));
    ctx.FillRect(Rect(0, 0, 4, 4));
    uint32_t p = ctx.MakeImage()->PixelAt(1, 1);
    EXPECT_EQ(p & 0xFF, 128u);
    // Cairo stores colour multiplied by alpha. 200 * 128 / 255 rounds to 100, and dividing back
    // gives about 199, so the round trip can be off by one.
    EXPECT_NEAR(int(p >> 24), 200, 1);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 100, 1);
}

TEST(BitmapContext, DrawImageStretchesWhole) {
    BitmapContext ctx({20, 20});
    ctx.DrawImage(*Solid(2, 2, 0x336699FF), Rect(0, 0, 20, 20));
    ImagePtr img = ctx.MakeImage();
    // Looks at both corners as well as the middle, since smoothing during the enlargement could
    // fade the outermost pixels.
    for (int p : {0, 9, 19}) EXPECT_EQ(img->PixelAt(p, p), 0x336699FFu);
}

TEST(BitmapContext, StretchableImageStretchesOnlyItsMiddleRow) {
    // 200 x 20 rows image, top cap 9: 9 rows kept, row 9 stretched, 10 rows kept.
    ImagePtr s = Rows(200, 20)->StretchableCopy(0, 9);
    BitmapContext ctx({200, 80});
    ctx.DrawImage(*s, Rect(0, 0, 200, 80));
    ImagePtr img = ctx.MakeImage();
    for (int y = 0; y < 9; ++y) EXPECT_EQ(img->PixelAt(100, y) >> 24, uint32_t(10 * y)) << y;
    // The kept rows take 9 + 10 of the 80, which leaves 61 for source row 9, drawn at y 9 to 69
    // with its grey of 90.
    for (int y = 9; y < 70; ++y) EXPECT_EQ(img->PixelAt(37, y) >> 24, 90u) << y;
    // The bottom rows keep their size: y 70 shows source row 10 with grey 100, and y 79 shows row
    // 19 with grey 190.
    for (int y = 70; y < 80; ++y)
        EXPECT_EQ(img->PixelAt(199, y) >> 24, uint32_t(10 * (y - 60))) << y;
}

TEST(BitmapContext, CapsKeepCornersWhenGrowingBothWays) {
    // A 3 x 3 image with a distinct centre; caps of 1 stretch only the centre.
    std::vector<uint8_t> px(9 * 4, 0);
    // Red identifies the source pixel: index times 10, or 255 in the centre. The four corners are
    // therefore 0, 20, 60 and 80.
    for (int i = 0; i < 9; ++i) px[i * 4] = i == 4 ? 255 : 10 * i, px[i * 4 + 3] = 255;
    ImagePtr s = Image::Create(3, 3, px)->StretchableCopy(1, 1);
    BitmapContext ctx({10, 8});
    ctx.DrawImage(*s, Rect(0, 0, 10, 8));
    ImagePtr img = ctx.MakeImage();
    EXPECT_EQ(img->PixelAt(0, 0) >> 24, 0u);
    EXPECT_EQ(img->PixelAt(9, 0) >> 24, 20u);
    EXPECT_EQ(img->PixelAt(0, 7) >> 24, 60u);
    EXPECT_EQ(img->PixelAt(9, 7) >> 24, 80u);
    EXPECT_EQ(img->PixelAt(5, 4) >> 24, 255u);
    // The middle of the top edge comes from source pixel 1: it is stretched sideways but keeps its
    // one row.
    EXPECT_EQ(img->PixelAt(5, 0) >> 24, 10u);
}

TEST(BitmapContext, PatternTilesFromOrigin) {
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
    ImagePtr tile = Image::Create(2, 1, px);
    BitmapContext ctx({7, 2});
    ctx.SetFillColor(Color::Pattern(tile));
    ctx.FillRect(Rect(1, 0, 6, 2));
    ImagePtr img = ctx.MakeImage();
    EXPECT_EQ(img->PixelAt(0, 0), 0u);
    // Tiles are laid from the context's origin and not from the filled rectangle, so even columns
    // are red and odd ones blue. Column 1 is blue although the fill begins there.
    EXPECT_EQ(img->PixelAt(1, 1), 0x0000FFFFu);
    EXPECT_EQ(img->PixelAt(2, 0), 0xFF0000FFu);
    EXPECT_EQ(img->PixelAt(6, 1), 0xFF0000FFu);
}

TEST(BitmapContext, StrokedLineCoversItsWidth) {
    BitmapContext ctx({20, 10});
    ctx.SetStrokeColor(Color::Black());
    ctx.SetLineWidth(2);
    ctx.StrokeLine({0, 5}, {20, 5});
    ImagePtr img = ctx.MakeImage();
    // A width of 2 centred on y 5 covers y 4 to 6, which is exactly rows 4 and 5, so neither is
    // partly covered and both are solid black.
    EXPECT_EQ(img->PixelAt(10, 4), 0x000000FFu);
    EXPECT_EQ(img->PixelAt(10, 5), 0x000000FFu);
    EXPECT_EQ(img->PixelAt(10, 2), 0u);
}

TEST(BitmapContext, OrientedImageIsDrawnUpright) {
    // Stored 2 x 1 red|blue, shown turned clockwise: 1 x 2 red over blue.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255};
    ImagePtr img = Image::Create(2, 1, px, 1, ImageOrientation::Right);
    EXPECT_EQ(img->PointSize(), (Size{1, 2}));
    BitmapContext ctx({1, 2});
    ctx.DrawImage(*img, Rect(0, 0, 1, 2));
    ImagePtr out = ctx.MakeImage();
    EXPECT_EQ(out->PixelAt(0, 0), 0xFF0000FFu);
    EXPECT_EQ(out->PixelAt(0, 1), 0x0000FFFFu);
}

TEST(Text, MeasuresLatinAndChineseText) {
    Font f = Font::System(20);
    Size one = MeasureText("重试", f);
    EXPECT_NEAR(one.width, 40, 2);  // CJK glyphs are one em wide
    EXPECT_GE(one.height, 20);
    Size two = MeasureText("重试重试", f);
    EXPECT_NEAR(two.width, 2 * one.width, 2);
    EXPECT_LT(MeasureText("ii", f).width, MeasureText("WW", f).width);
    // Empty text measures zero in height too, not one line.
    EXPECT_EQ(MeasureText("", f), (Size{0, 0}));
    // Wrapped at 45 points the four characters take two lines.
    Size wrapped = MeasureText("重试重试", f, 45, LineBreakMode::WordWrap);
    // Two characters of 20 points fit in 45 and a third would need 60, so the break falls after
    // the second.
    EXPECT_LE(wrapped.width, 45);
    EXPECT_NEAR(wrapped.height, 2 * one.height, 2);
    // The last argument caps the number of lines, so the same wrapped text is only one line high.
    EXPECT_NEAR(MeasureText("重试重试", f, 45, LineBreakMode::WordWrap, 1).height, one.height, 1);
    FontMetrics m = MetricsOf(f);
    EXPECT_GT(m.ascender, 0);
    EXPECT_LT(m.descender, 0);
}

TEST(Text, DrawsChineseGlyphsInsideTheirRectangle) {
    BitmapContext ctx({120, 40});
    TextStyle style;
    style.font = Font::System(24);
    style.color = Color::Black();
    style.alignment = TextAlignment::Center;
    Size used = ctx.DrawText("加载失败", Rect(0, 5, 120, 30), style);
    ImagePtr img = ctx.MakeImage();
    EXPECT_NEAR(used.width, 96, 3);
    // Centred: ink only between x 12 and 108, none above y 5.
    EXPECT_GT(CountInk(*img, Rect(12, 5, 96, 30)), 200);
    // The side strips stop 2 pixels short of the expected text edges to allow for small
    // differences between fonts.
    EXPECT_EQ(CountInk(*img, Rect(0, 0, 10, 40)), 0);
    EXPECT_EQ(CountInk(*img, Rect(110, 0, 10, 40)), 0);
    EXPECT_EQ(CountInk(*img, Rect(0, 0, 120, 5)), 0);
    // Broken UTF-8 from outside is drawn, not refused or crashed on.
    BitmapContext c2({60, 30});
    // The literal is split because a hex escape takes every hex digit after it, and the letter b
    // would otherwise become part of \xfe. Nothing is compared: the call only has to return.
    c2.DrawText(std::string("a\xff\xfe"
                            "b"),
                Rect(0, 0, 60, 30), style);
}

// A text drawn again, anywhere on a canvas of the same kind and scale, is
// laid out once and drawn with exactly the pixels a fresh layout gives.
TEST(Text, DrawingATextAgainReusesItsLayoutWithTheSamePixels) {
    TextStyle style;
    style.font = Font::BoldSystem(15);
    style.color = Color::RGBA(0.9, 0.2, 0.5, 0.8);
    const std::string text = "主播接受了 Fan 点的歌曲：小幸运";
    // The fractional origins differ between the two places, so a reused layout must also get its
    // position within a pixel right.
    const Rect at1(3.5, 2.25, 260, 24), at2(11.75, 7.5, 260, 24);
    // Every call makes a new context, so a layout can only be reused if it outlives the canvas it
    // was first drawn on.
    auto draw = [&](const Rect& at, double scale) {
        BitmapContext ctx({280, 40}, scale);
        ctx.SetFillColor(Color::RGBA(0.1, 0.3, 0.2));
        ctx.FillRect(Rect(0, 0, 280, 40));
        ctx.DrawText(text, at, style);
        return ctx.MakeImage();
    };
    // Each thread starts with no layouts of its own.
    ImagePtr first, again, moved, scaled;
    std::uint64_t made = 0, madeScaled = 0;
    // The results are written through references, and join() makes them ready to read before the
    // checks begin.
    std::thread([&] {
        const std::uint64_t before = TextLayoutsMade();
        first = draw(at1, 1);
        for (int i = 0; i < 32; ++i) moved = draw(at2, 1);
        again = draw(at1, 1);
        made = TextLayoutsMade() - before;
        scaled = draw(at1, 2);
        // Subtracts the layouts already counted in made, leaving those caused by the draw at scale
        // 2.
        madeScaled = TextLayoutsMade() - before - made;
    }).join();
    EXPECT_EQ(made, 1u);
    EXPECT_EQ(madeScaled, 1u);  // another scale shapes the text anew
    EXPECT_EQ(again->RGBA(), first->RGBA());
    ImagePtr freshMoved, freshScaled;
    // In this new thread both drawings need a fresh layout, which gives the reference pixels for
    // the reused ones.
    std::thread([&] {
        freshMoved = draw(at2, 1);
        freshScaled = draw(at1, 2);
    }).join();
    int inked = 0;  // pixels the text changed
    // The background covers the whole canvas, so pixel (0, 0) shows its plain colour. Without this
    // count, two images that both lack the text would pass as equal.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 280; ++x) inked += moved->PixelAt(x, y) != moved->PixelAt(0, 0);
    EXPECT_GT(inked, 100);
    EXPECT_EQ(moved->RGBA(), freshMoved->RGBA());
    EXPECT_EQ(scaled->RGBA(), freshScaled->RGBA());
    // Measuring reuses its own layouts too.
    std::thread([&] {
        const Size a = MeasureText(text, style.font);
        // The first measurement may have made a layout, so counting starts after it and the second
        // must add none.
        const std::uint64_t before = TextLayoutsMade();
        EXPECT_EQ(MeasureText(text, style.font), a);
        EXPECT_EQ(TextLayoutsMade(), before);
    }).join();
}

TEST(BitmapContext, RefusesHugeBitmaps) {
    BitmapContext ctx({100000, 10});
    EXPECT_FALSE(ctx.Valid());
    // Drawing into a context that is not valid must do nothing harmful, and asking for its image
    // gives null.
    ctx.FillRect(Rect(0, 0, 1, 1));
    EXPECT_FALSE(ctx.MakeImage());
}

TEST(Text, RendersCaptionImagesForTextures) {
    TextStyle style;
    style.font = Font::System(20);
    style.color = Color::White();
    ImagePtr img = RenderTextImage("秀币 x 99", style);
    ASSERT_TRUE(img);
    Size fit = MeasureText("秀币 x 99", style.font);
    EXPECT_EQ(img->PointSize(), fit);
    EXPECT_GT(CountInk(*img, Rect(0, 0, fit.width, fit.height)), 100);
    // The size is in points: 64 at scale 2 makes 128 pixels.
    EXPECT_EQ(RenderTextImage("ab", style, {64, 32}, 2)->PixelWidth(), 128);
    EXPECT_FALSE(RenderTextImage("", style));
    // Premultiplied copy for textures.
    std::vector<uint8_t> px = {200, 100, 50, 128};
    auto one = Image::Create(1, 1, px);
    // Each colour is multiplied by 128 / 255 and rounded: 200 gives 100, 100 gives 50 and 50 gives
    // 25, while alpha stays.
    EXPECT_EQ(one->PremultipliedRGBA(), (std::vector<uint8_t>{100, 50, 25, 128}));
}

// The blur against the Gaussian it stands for: a straight edge blurred
// becomes the Gaussian's integral, within the three boxes' few per cent.
TEST(ShadowBlur, AnEdgeBlursAsTheGaussianOfHalfTheRadius) {
    for (double sigma : {1.0, 2.5, 5.0, 12.0}) {
        SCOPED_TRACE(sigma);
        // Away from the plane's borders (zero beyond them), rows alike.
        const int w = 200, h = 80, stride = 208, mid = h / 2;
        std::vector<uint8_t> row(size_t(stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x) row[size_t(y) * stride + x] = 255;
        BlurAlpha(row.data(), w, h, stride, sigma);
        const int reach = ShadowReachPixels(sigma);
        // The middle row must lie further from the top and bottom than the blur reaches, or the
        // zeros beyond the plane would darken it.
        ASSERT_LT(reach, mid);
        // Starts past the left border's influence. The right border needs no such care, as the
        // plane is already zero there.
        for (int x = reach + 1; x < w; ++x) {
            // Distance from the pixel's centre to the edge between columns 99 and 100, so column
            // 100 gives 0.5. With sigma 1 the formula below then expects about 79 of 255.
            const double d = x + 0.5 - w / 2;
            const double expect = 255 * 0.5 * std::erfc(d / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(row[size_t(stride) * mid + x], expect, 9) << x;
            // Beyond the reach the blur must change nothing at all, so here the comparison is
            // exact.
            if (std::abs(d) > reach + 1)
                EXPECT_EQ(row[size_t(stride) * mid + x], d < 0 ? 255 : 0) << x;
        }
    }
}

// A shadowed drawing looks the same drawn straight into pixels and recorded
// first (a kept drawing) then replayed; the shadow reaches past the shape
// by the blur and is moved by its offset.
TEST(ShadowBlur, ADrawingWithItsShadowIsTheSameRecordedOrDrawn) {
    const Shadow shadow{{3, 2}, 6, Color::RGBA(0, 0.5, 0, 0.8)};
    auto draw = [](BitmapContext& c) {
        c.SetFillColor(Color::RGBA(1, 0, 0));
        c.FillRect(Rect(20, 20, 30, 10));
    };
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        BitmapContext direct(Size{80, 60}, scale);
        // A quarter of a point puts the shape's sides on partly covered pixels, where the two ways
        // of drawing could most easily differ.
        direct.Translate(0.25, 0);
        direct.DrawWithShadow(shadow, draw);
        auto rec = BitmapContext::Recording(scale);
        rec->Translate(0.25, 0);
        rec->DrawWithShadow(shadow, draw);
        const Rect ink = rec->InkPixels();
        // Sigma is half the blur of 6, so 3 points, times the scale to get pixels.
        const double reach = ShadowReachPixels(3 * scale);
        // Moved by (3, 2), the shadow of the 20..50 by 20..30 rectangle lies at 23..53 by 22..32
        // before blurring. The extra pixel allows for the quarter-point shift and rounding.
        EXPECT_LE(ink.MinX(), 23 * scale - reach + 1);
        EXPECT_GE(ink.MaxX(), (53 * scale) + reach - 1);
        EXPECT_GE(ink.MaxY(), (32 * scale) + reach - 1);
        BitmapContext replayed(Size{80, 60}, scale);
        cairo_t* cr = replayed.Cairo();
        // The recording already holds pixel coordinates. Leaving the context's own scale in place
        // would apply it twice.
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, cairo_get_target(rec->Cairo()), 0, 0);
        cairo_paint(cr);
        const ImagePtr a = direct.MakeImage(), b = replayed.MakeImage();
        int worst = 0;
        for (size_t i = 0; i < a->RGBA().size(); ++i) {
            const int diff = std::abs(int(a->RGBA()[i]) - int(b->RGBA()[i]));
            worst = std::max(worst, diff);
        }
        // Allows a rounding difference of 2 in any one byte, since the two paths blend separately.
        EXPECT_LE(worst, 2);
        // Green below the rectangle, fading.
        const int x = int(35 * scale), y0 = int(32 * scale);
        EXPECT_GT(a->PixelAt(x, y0) >> 16 & 0xff, 40u);
        EXPECT_GE(a->PixelAt(x, y0) & 0xff, a->PixelAt(x, y0 + 2) & 0xff);
        // Past the blur's reach, with a small margin, alpha must be exactly zero.
        EXPECT_EQ(a->PixelAt(x, int(y0 + 2 * scale + reach + 2)) & 0xff, 0u);
    }
}
