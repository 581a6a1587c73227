#include <cmath>

#include "UiTestSupport.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Shadow.h"
#include "platform/ui/LayerShadow.h"
#include "platform/ui/Render.h"

using namespace ui;

using ShadowTest = UiTest;

namespace {

// How much darker than white a pixel is (red channel).
int Dark(const gfx::Image& img, int x, int y) {
    return 255 - int(img.PixelAt(x, y) >> 24);
}

// Pixels going out from the shape are never darker than the one before, the
// steps are small (a blur, not rings) and the tail fades to nothing.
void ExpectFades(const std::vector<int>& out, int peakAtLeast) {
    ASSERT_FALSE(out.empty());
    EXPECT_GE(out.front(), peakAtLeast);
    for (size_t i = 1; i < out.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_LE(out[i], out[i - 1]);
        EXPECT_LE(out[i - 1] - out[i], 40);
        if (out[i] == 0 && out[i - 1] > 0) {
            EXPECT_LE(out[i - 1], 8);  // no edge where it ends
        }
    }
    EXPECT_EQ(out.back(), 0);
}

// A 100-point dialog with an opaque face at (50, 50) in a white 220-point
// ground, its frame's shadow path rounded by 4, blurred by 10, 4 points down.
struct Dialog {
    ViewPtr root, frame, face;
    Dialog(double radius = 10, Size offset = {0, 4}) {
        root = std::make_shared<View>(Rect(0, 0, 220, 220));
        root->setBackgroundColor(Color::White());
        frame = std::make_shared<View>(Rect(50, 50, 100, 100));
        frame->layer().shadowPath = Rect(0, 0, 100, 100);
        frame->layer().shadowPathCornerRadius = 4;
        frame->layer().shadowOpacity = 1;
        frame->layer().shadowRadius = radius;
        frame->layer().shadowOffset = offset;
        face = std::make_shared<View>(Rect(0, 0, 100, 100));
        face->setBackgroundColor(Color::White());
        frame->addSubview(face);
        root->addSubview(frame);
    }
};

}  // namespace

// The shadow is a dark band outside the frame's edge that fades with the
// distance as a Gaussian of deviation radius / 2 does, moved by the offset,
// nothing inside the face and nothing past the blur's reach.
TEST_F(ShadowTest, AShadowPathCastsABlurredBandOutsideTheFrame) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Dialog d;
        ImagePtr img = RenderView(d.root.get(), scale);
        ASSERT_TRUE(img);
        const int s = int(scale);
        const int reach = gfx::ShadowReachPixels(5 * scale);
        const int mid = 100 * s, left = 50 * s, right = 150 * s, top = 50 * s, bottom = 150 * s;
        const int drop = 4 * s;
        // None inside.
        for (int y = top; y < bottom; y += 7)
            for (int x = left; x < right; x += 7) ASSERT_EQ(Dark(*img, x, y), 0) << x << "," << y;
        // Leftwards from the edge: a band that fades over the reach.
        std::vector<int> out;
        for (int x = left - 1; x >= left - reach - 3; --x) out.push_back(Dark(*img, x, mid));
        ExpectFades(out, 100);
        // Against the Gaussian: half-way at the edge, a sixth of it one
        // deviation out (within the three boxes' few per cent).
        const double sigma = 5 * scale;
        for (int k = 0; k < reach; ++k) {
            const double expect = 255 * 0.5 * std::erfc((k + 0.5) / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(Dark(*img, left - 1 - k, mid), expect, 14) << "pixel " << k;
        }
        for (int x = 0; x < left - reach - 1; ++x) EXPECT_EQ(Dark(*img, x, mid), 0) << x;
        // The offset: the shadow's box is the frame 4 points down; above and
        // below it fades alike from its own edges.
        for (int j = drop + 1; j < reach; ++j)
            EXPECT_NEAR(Dark(*img, mid, top + drop - j), Dark(*img, mid, bottom + drop + j - 1), 1)
                << j;
        EXPECT_GT(Dark(*img, mid, bottom + 2 * s), Dark(*img, mid, top - 2 * s) + 20);
        for (int y = bottom + drop + reach + 1; y < img->PixelHeight(); ++y)
            EXPECT_EQ(Dark(*img, mid, y), 0) << y;
        for (int y = 0; y < top + drop - reach - 1; ++y) EXPECT_EQ(Dark(*img, mid, y), 0) << y;
    }
}

// A view given only a shadow's opacity casts the tablet's default shadow:
// black, blurred by 3 (a Gaussian of deviation 1.5), 3 points up.
TEST_F(ShadowTest, AnOpacityAloneCastsTheDefaultBlurredShadow) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::White());
    auto v = std::make_shared<View>(Rect(30, 30, 40, 40));
    v->setBackgroundColor(Color::White());
    v->layer().shadowOpacity = 1;
    root->addSubview(v);
    ImagePtr img = RenderView(root.get());
    ASSERT_TRUE(img);
    for (int k = 0; k < 6; ++k) {
        const double expect = 255 * 0.5 * std::erfc((k + 0.5) / (1.5 * std::sqrt(2.0)));
        EXPECT_NEAR(Dark(*img, 29 - k, 50), expect, 14) << "pixel " << k;
    }
    EXPECT_GT(Dark(*img, 50, 29), 100) << "above: the shadow is 3 points up";
    EXPECT_EQ(Dark(*img, 50, 71), 0) << "below: none reaches past the face";
}

// The blurred shape is made once and kept while the dialog stands or moves;
// a new radius or size makes it again.
TEST_F(ShadowTest, TheBlurredShapeIsKeptUntilTheShadowChanges) {
    Dialog d;
    ASSERT_TRUE(RenderView(d.root.get()));
    ASSERT_TRUE(d.frame->keptShadow());
    EXPECT_EQ(d.frame->keptShadow()->made(), 1);
    d.frame->setCenter({90, 110});
    ImagePtr moved = RenderView(d.root.get());
    EXPECT_EQ(d.frame->keptShadow()->made(), 1);
    EXPECT_GT(Dark(*moved, 39, 110), 50);  // drawn where the frame now is
    d.frame->layer().shadowRadius = 6;
    ASSERT_TRUE(RenderView(d.root.get()));
    EXPECT_EQ(d.frame->keptShadow()->made(), 2);
    d.frame->layer().shadowPath = Rect(0, 0, 100, 90);
    ASSERT_TRUE(RenderView(d.root.get()));
    EXPECT_EQ(d.frame->keptShadow()->made(), 3);
}

// A view that clips its content still casts its shadow outside its bounds;
// without a path the shadow takes the view's rounded bounds (a background)
// or the alpha its subviews draw.
TEST_F(ShadowTest, ClippedAndPathlessViewsCastTheirShapesShadow) {
    struct Case {
        const char* name;
        bool clips, background;
    };
    for (const Case& c : {Case{"clipped background", true, true}, Case{"background", false, true},
                          Case{"drawn subview", false, false}}) {
        SCOPED_TRACE(c.name);
        auto root = std::make_shared<View>(Rect(0, 0, 200, 200));
        root->setBackgroundColor(Color::White());
        auto v = std::make_shared<View>(Rect(60, 60, 80, 80));
        v->setClipsToBounds(c.clips);
        v->layer().shadowOpacity = 1;
        v->layer().shadowRadius = 8;
        v->layer().shadowOffset = {0, 0};
        auto inner =
            std::make_shared<View>(c.background ? Rect(-20, -20, 120, 120) : Rect(20, 20, 40, 40));
        inner->setBackgroundColor(Color::White());
        if (c.background) v->setBackgroundColor(Color::White());
        v->addSubview(inner);
        root->addSubview(v);
        ImagePtr img = RenderView(root.get());
        ASSERT_TRUE(img);
        const int edge = c.background ? 60 : 80;  // the shape's left edge
        std::vector<int> out;
        for (int x = edge - 1; x >= edge - 16; --x) out.push_back(Dark(*img, x, 100));
        if (c.clips || !c.background) {
            ExpectFades(out, 90);
        } else {
            // The unclipped subview covers the band it casts over.
            EXPECT_EQ(out.front(), 0);
        }
    }
}

// What a display notes as the view's drawn area holds its shadow, so a
// display that draws only what changed draws and clears it too.
TEST_F(ShadowTest, TheShadowIsPartOfTheViewsDrawnArea) {
    Dialog d;
    DrawnViews noted;
    NoteDrawnViews(d.root.get(), 1, nullptr, noted);
    const Rect area = noted[d.frame.get()].area;
    const double reach = gfx::ShadowReachPixels(5);
    EXPECT_LE(area.MinX(), 50 - reach);
    EXPECT_LE(area.MinY(), 54 - reach);
    EXPECT_GE(area.MaxY(), 154 + reach);
    const std::uint64_t look = noted[d.frame.get()].look;
    d.frame->layer().shadowOpacity = 0.5;
    NoteDrawnViews(d.root.get(), 1, nullptr, noted);
    EXPECT_NE(noted[d.frame.get()].look, look);
}

// Hostile sizes: a huge radius or a huge shape is drawn from a bounded mask.
TEST_F(ShadowTest, HugeRadiiAndShapesKeepTheMaskBounded) {
    struct Case {
        const char* name;
        double radius;
        Rect path;
    };
    for (const Case& c : {Case{"huge radius", 1e9, Rect(0, 0, 100, 100)},
                          Case{"huge path", 10, Rect(-1e7, -1e7, 2e7, 2e7)},
                          Case{"both", 1e300, Rect(0, 0, 1e12, 50)},
                          Case{"not a number", std::nan(""), Rect(0, 0, 100, 100)}}) {
        SCOPED_TRACE(c.name);
        Dialog d;
        d.frame->layer().shadowRadius = c.radius;
        d.frame->layer().shadowPath = c.path;
        ImagePtr img = RenderView(d.root.get());
        ASSERT_TRUE(img);
        ASSERT_TRUE(d.frame->keptShadow());
        EXPECT_LE(d.frame->keptShadow()->pixels(), gfx::kMaxShadowPixels);
    }
    // Into an unbounded recording (a kept drawing) as well.
    auto rec = gfx::BitmapContext::Recording(2);
    gfx::ShadowMask mask;
    rec->DrawShadowOf(
        gfx::Shadow{{0, 0}, 1e6, Color::Black()},
        [](gfx::BitmapContext& c) { c.FillRect(Rect(-1e8, -1e8, 2e8, 2e8)); }, &mask, 7);
    EXPECT_LE(mask.pixels(), gfx::kMaxShadowPixels);
    EXPECT_EQ(mask.made(), 1);
}
