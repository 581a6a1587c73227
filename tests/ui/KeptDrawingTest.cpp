// A kept drawing against the same drawing made straight into the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/KeptDrawing.h"

namespace {

std::vector<std::uint8_t> Pixels(const gfx::BitmapContext& c) {
    std::vector<std::uint8_t> out(size_t(c.PixelWidth()) * c.PixelHeight() * 4);
    c.CopyRGBA(0, 0, c.PixelWidth(), c.PixelHeight(), out.data(), size_t(c.PixelWidth()) * 4);
    return out;
}

int WorstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Tiles are at most this wide, so a moving line keeps the pane's width and
// two tiles.
constexpr double kWidestTile = 1024;

}  // namespace

// A line far wider than the pane crosses it: the drawing runs once, for the
// display's measure and every frame; what shows is what drawing it straight
// into one bitmap shows at the same whole pixel, tile seams included; and
// only what the pane shows is kept.
TEST(KeptDrawingTest, TheDrawingRunsOnceAndItsTilesHoldItsPixels) {
    const ui::Size bounds{3000, 60};
    std::string text;
    for (int i = 0; i < 18; ++i) text += "晚上好 well ";
    int runs = 0;
    // Text, a shape and a stroke, reaching left of and above the view's
    // origin and across several tiles, at places between pixels.
    const ui::KeptDrawing::Draw draw = [&](gfx::BitmapContext& ctx) {
        ++runs;
        ctx.SetFillColor(ui::Color::RGBA(0.9, 0.2, 0.5, 0.8));
        ctx.FillEllipse(ui::Rect(-6.3, -4.7, 40.2, 70.1));
        ctx.SetFillColor(ui::Color::RGBA(0.1, 0.8, 0.3, 0.6));
        ctx.FillRect(ui::Rect(0.5, 30.25, 2998.8, 2.5));
        ctx.SetStrokeColor(ui::Color::RGBA(0.1, 0.3, 0.8, 0.7));
        ctx.SetLineWidth(1.5);
        ctx.StrokeLine({1020.3, 2.2}, {1030.6, 50.9});
        ctx.DrawTextAt(text, {12.4, 8.6}, ui::Font::BoldSystem(30), ui::Color::White());
    };
    const ui::Size pane{900, 90};
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        ui::KeptDrawing kept;
        runs = 0;
        // A display measures where the view draws first.
        auto measured = gfx::BitmapContext::Recording(scale);
        kept.DrawInto(*measured, bounds, 7, draw);
        EXPECT_EQ(runs, 1);
        auto straightRecording = gfx::BitmapContext::Recording(scale);
        draw(*straightRecording);
        const gfx::Rect ink = measured->InkPixels(), straightInk = straightRecording->InkPixels();
        EXPECT_NEAR(ink.MinX(), straightInk.MinX(), 1);
        EXPECT_NEAR(ink.MinY(), straightInk.MinY(), 1);
        EXPECT_NEAR(ink.MaxX(), straightInk.MaxX(), 1);
        EXPECT_NEAR(ink.MaxY(), straightInk.MaxY(), 1);
        // The same drawn straight into one bitmap at whole pixels of its reach.
        const int x0 = int(std::floor(straightInk.MinX())),
                  y0 = int(std::floor(straightInk.MinY()));
        gfx::BitmapContext picture(ui::Size{(std::ceil(straightInk.MaxX()) - x0) / scale,
                                            (std::ceil(straightInk.MaxY()) - y0) / scale},
                                   scale);
        picture.Translate(-x0 / scale, -y0 / scale);
        ASSERT_TRUE(picture.Valid());
        draw(picture);
        runs = 1;
        // Then frames while it crosses the pane from its right edge.
        for (double x = 900.4; x > -3020; x -= 137.35) {
            SCOPED_TRACE(x);
            const double y = 12.3;
            // Over an opaque ground, as a pane shows it.
            gfx::BitmapContext shown(pane, scale);
            shown.SetFillColor(ui::Color::RGBA(0.2, 0.1, 0.25));
            shown.FillRect(ui::Rect(ui::Point{}, pane));
            shown.Translate(x, y);
            kept.DrawInto(shown, bounds, 7, draw);
            ASSERT_EQ(runs, 1);
            gfx::BitmapContext straight(pane, scale);
            straight.SetFillColor(ui::Color::RGBA(0.2, 0.1, 0.25));
            straight.FillRect(ui::Rect(ui::Point{}, pane));
            straight.DrawBitmapAtPixel(picture, int(std::lround(x * scale)) + x0,
                                       int(std::lround(y * scale)) + y0);
            EXPECT_LE(WorstDifference(Pixels(shown), Pixels(straight)), 1);
            EXPECT_LE(double(kept.picturePixels()),
                      (pane.width * scale + 2 * kWidestTile) * (bounds.height + 20) * scale);
        }
        EXPECT_EQ(kept.picturesMade(), 1);
        // Each tile was made once, as it came into the pane.
        const int across = int(std::ceil((std::ceil(straightInk.MaxX()) - x0) / kWidestTile));
        EXPECT_EQ(kept.tilesMade(), across);
    }
}

// A display draws a frame in several boxes, each clipped to its own: a tile
// one box leaves out is still kept for the next box and the next frame, so
// no tile is made twice while the view moves on.
TEST(KeptDrawingTest, AFrameDrawnInSeveralBoxesMakesNoTileTwice) {
    const ui::Size bounds{3000, 40};
    int runs = 0;
    const ui::KeptDrawing::Draw draw = [&](gfx::BitmapContext& ctx) {
        ++runs;
        ctx.SetFillColor(ui::Color::RGBA(0.9, 0.2, 0.5, 1));
        ctx.FillRect(ui::Rect(ui::Point{}, bounds));
    };
    ui::KeptDrawing kept;
    gfx::BitmapContext pane(ui::Size{900, 60});
    // Tiles 0 and 1 show in the pane, tile 1 in both halves.
    for (double x = -600; x > -640; x -= 5) {
        SCOPED_TRACE(x);
        for (int half = 0; half < 2; ++half) {
            pane.Save();
            pane.ClipToPixelRect(half * 450, 0, 450, 60);
            pane.Translate(x, 10);
            kept.DrawInto(pane, bounds, 1, draw);
            pane.Restore();
        }
        EXPECT_EQ(kept.tilesMade(), 2);
        EXPECT_EQ(kept.tiles(), 2);
    }
    EXPECT_EQ(runs, 1);
}
