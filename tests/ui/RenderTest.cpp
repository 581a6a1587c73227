#include "UiTestSupport.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

using namespace ui;

using RenderTest = UiTest;

namespace {

ViewPtr Box(Rect r, Color c) {
    auto v = std::make_shared<View>(r);
    v->setBackgroundColor(c);
    return v;
}

// Rows of pixels whose colour is `rgba` in column x.
std::vector<int> RowsOf(const gfx::Image& img, int x, uint32_t rgba) {
    std::vector<int> rows;
    for (int y = 0; y < img.PixelHeight(); ++y)
        if (img.PixelAt(x, y) == rgba) rows.push_back(y);
    return rows;
}

}  // namespace

// A scrolled view stays where its frame is and moves its content up by the
// offset, clipped to its own rectangle; a scrolled view inside another
// scrolled view adds both offsets.
TEST_F(RenderTest, ContentOffsetsMoveContentOnlyAndNest) {
    struct Case {
        Point outerOffset, innerOffset;
    };
    for (const Case& c : {Case{{0, 0}, {0, 0}}, Case{{0, 30}, {0, 0}}, Case{{0, 30}, {0, 10}},
                          Case{{5, 0}, {5, 20}}}) {
        auto root = Box(Rect(0, 0, 200, 200), Color::White());
        auto outer = std::make_shared<ScrollView>(Rect(20, 40, 120, 100));
        outer->setBackgroundColor(Color::Blue());
        outer->setClipsToBounds(true);
        outer->setContentSize({400, 400});
        auto inner = std::make_shared<ScrollView>(Rect(10, 50, 60, 60));
        inner->setBackgroundColor(Color::Green());
        inner->setClipsToBounds(true);
        inner->setContentSize({400, 400});
        auto red = Box(Rect(5, 25, 10, 10), Color::Red());
        inner->addSubview(red);
        outer->addSubview(inner);
        root->addSubview(outer);
        outer->setContentOffset(c.outerOffset);
        inner->setContentOffset(c.innerOffset);

        ImagePtr img = RenderView(root.get());
        ASSERT_TRUE(img);
        SCOPED_TRACE(testing::Message()
                     << "outer " << c.outerOffset.y << " inner " << c.innerOffset.y);
        // The scrolled view's own background does not move.
        EXPECT_EQ(img->PixelAt(21, 41), 0x0000FFFFu);
        EXPECT_EQ(img->PixelAt(138, 138), 0x0000FFFFu);
        EXPECT_EQ(img->PixelAt(21, 142), 0xFFFFFFFFu);
        // The red square lands at its place less both offsets.
        const double x = 20 + 10 + 5 - c.outerOffset.x - c.innerOffset.x;
        const double y = 40 + 50 + 25 - c.outerOffset.y - c.innerOffset.y;
        EXPECT_EQ(img->PixelAt(int(x) + 1, int(y) + 1), 0xFF0000FFu);
        EXPECT_EQ(img->PixelAt(int(x) + 8, int(y) + 8), 0xFF0000FFu);
        EXPECT_NE(img->PixelAt(int(x) - 1, int(y) + 5), 0xFF0000FFu);
        // The inner view's background sits at its frame less the outer offset only.
        const double ix = 20 + 10 - c.outerOffset.x, iy = 40 + 50 - c.outerOffset.y;
        EXPECT_EQ(img->PixelAt(int(ix) + 55, int(iy) + 5), 0x00FF00FFu);
        EXPECT_EQ(img->PixelAt(int(ix) - 2, int(iy) + 5), 0x0000FFFFu);
    }
}

TEST_F(RenderTest, ScrolledContentIsClippedToTheScrolledView) {
    auto root = Box(Rect(0, 0, 100, 100), Color::White());
    auto sv = std::make_shared<ScrollView>(Rect(0, 20, 100, 40));
    sv->setClipsToBounds(true);
    sv->setContentSize({100, 200});
    sv->addSubview(Box(Rect(0, 0, 100, 200), Color::Red()));
    root->addSubview(sv);
    sv->setContentOffset({0, 50});
    ImagePtr img = RenderView(root.get());
    EXPECT_EQ(RowsOf(*img, 50, 0xFF0000FFu).size(), 40u);
    EXPECT_EQ(RowsOf(*img, 50, 0xFF0000FFu).front(), 20);
}

// A label of any number of lines shows every line its height holds, and
// ends with an ellipsis only where its box ends.
TEST_F(RenderTest, MultiLineLabelsUseTheirHeight) {
    const std::string text = "一二三四五六七八九十 一二三四五六七八九十 一二三四五六七八九十";
    auto inkRows = [](const gfx::Image& img) {
        int rows = 0;
        for (int y = 0; y < img.PixelHeight(); ++y) {
            bool ink = false;
            for (int x = 0; x < img.PixelWidth() && !ink; ++x)
                ink = (img.PixelAt(x, y) >> 24) < 100;
            rows += ink;
        }
        return rows;
    };
    auto draw = [&](int lines, double height) {
        auto root = Box(Rect(0, 0, 110, height), Color::White());
        auto label = std::make_shared<Label>(Rect(0, 0, 110, height));
        label->setFont(gfx::Font::System(15));
        label->setNumberOfLines(lines);
        label->setText(text);
        root->addSubview(label);
        return RenderView(root.get());
    };
    const int one = inkRows(*draw(1, 80));
    const int all = inkRows(*draw(0, 80));
    const int two = inkRows(*draw(2, 80));
    const int cut = inkRows(*draw(0, 40));
    EXPECT_GT(one, 8);
    EXPECT_GT(all, 2.5 * one);  // three lines and more, not one
    EXPECT_GT(two, 1.5 * one);
    EXPECT_LT(two, 2.5 * one);
    EXPECT_LT(cut, all);  // a short label holds fewer lines
    EXPECT_GT(cut, 1.5 * one);
}

// The root screen stands below the status bar, which is drawn above it.
TEST_F(RenderTest, RootScreenStandsBelowTheStatusBar) {
    auto vc = std::make_shared<ViewController>();
    window->setRootViewController(vc);
    EXPECT_EQ(vc->view()->frame(), Rect(0, 20, 1024, 748));
    vc->view()->setBackgroundColor(Color::White());
    Window::statusBarClockText() = "9:41";
    ImagePtr img = RenderView(window.get());
    Window::statusBarClockText().clear();
    EXPECT_EQ(img->PixelAt(300, 2), 0x000000FFu);
    EXPECT_EQ(img->PixelAt(300, 21), 0xFFFFFFFFu);
    EXPECT_EQ(img->PixelAt(300, 767), 0xFFFFFFFFu);
    bool clock = false;  // white ink of the clock in the strip's middle
    for (int x = 490; x < 534; ++x)
        for (int y = 4; y < 18; ++y) clock |= img->PixelAt(x, y) == 0xFFFFFFFFu;
    EXPECT_TRUE(clock);
}

// A name without artwork draws a visible placeholder, not nothing.
TEST_F(RenderTest, MissingArtworkDrawsAPlaceholder) {
    auto root = Box(Rect(0, 0, 40, 40), Color::White());
    auto iv = std::make_shared<ImageView>(Rect(0, 0, 40, 40));
    iv->setImage(gfx::ImageNamed("no-such-artwork"));
    root->addSubview(iv);
    ImagePtr img = RenderView(root.get());
    int coloured = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) coloured += img->PixelAt(x, y) != 0xFFFFFFFFu;
    EXPECT_GT(coloured, 400);
}

namespace {

// A screen with what partial drawing has to get right: a scrolled view,
// a turned and a half-transparent view, a rounded clipping view, and a
// label whose one line is wider and taller than its bounds.
ViewPtr PartialDrawingScreen(std::shared_ptr<Label>* wideOut) {
    auto root = Box(Rect(0, 0, 320, 240), Color::RGBA8(0x33, 0x4D, 0x66));
    auto scroll = std::make_shared<ScrollView>(Rect(10, 10, 140, 100));
    scroll->setContentSize(Size{140, 400});
    scroll->setClipsToBounds(true);
    scroll->addSubview(Box(Rect(0, 30, 140, 40), Color::RGBA(1, 0.5, 0, 1)));
    scroll->setContentOffset(Point{0, 20});
    root->addSubview(scroll);
    auto turned = Box(Rect(180, 20, 80, 50), Color::RGBA(0, 0.6, 0.3, 1));
    turned->setTransform(AffineTransform::MakeRotation(0.3));
    root->addSubview(turned);
    auto half = Box(Rect(150, 120, 120, 90), Color::RGBA(1, 1, 1, 0.5));
    half->layer().cornerRadius = 14;
    half->setClipsToBounds(true);
    half->addSubview(Box(Rect(-20, -20, 60, 60), Color::RGBA(0.8, 0, 0.4, 1)));
    root->addSubview(half);
    auto wide = std::make_shared<Label>(Rect(40, 170, 60, 10));
    wide->setFont(gfx::Font::System(18));
    wide->setLineBreakMode(gfx::LineBreakMode::Clip);
    wide->setTextAlignment(gfx::TextAlignment::Center);
    wide->setText("一行比它的标签宽得多的字");
    root->addSubview(wide);
    if (wideOut) *wideOut = wide;
    return root;
}

// Equal but for cairo's rounding: where a rounded clip meets the box's own
// clip it antialiases the edge up to a level apart from a whole drawing.
bool SamePixels(const gfx::Image& a, const gfx::Image& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = a.PixelAt(x, y), q = b.PixelAt(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > 1) return false;
        }
    return true;
}

}  // namespace

// A display draws only boxes around what changed into the picture it keeps:
// a box drawn that way holds exactly the pixels of a whole drawing, and
// pixels outside it stay as they were.
TEST_F(RenderTest, DrawingOneBoxGivesTheWholeDrawingsPixelsThereAndLeavesTheRest) {
    const double scales[] = {1, 1.5};
    for (double scale : scales) {
        ViewPtr root = PartialDrawingScreen(nullptr);
        gfx::ImagePtr whole = RenderView(root.get(), scale);
        ASSERT_NE(whole, nullptr);
        gfx::BitmapContext canvas(root->bounds().size, scale);
        canvas.SetFillColor(Color::RGBA(0, 1, 0, 1));  // no drawing leaves this green
        canvas.FillRect(root->bounds());
        DrawnViews drawn;
        NoteDrawnViews(root.get(), scale, nullptr, drawn);
        const int w = whole->PixelWidth(), h = whole->PixelHeight();
        struct Box {
            int x, y, w, h;
        } boxes[] = {{0, 0, w / 2, h / 3}, {w / 3, h / 4, w / 3, h / 2}, {w / 2, 0, w - w / 2, h}};
        for (const Box& b : boxes) {
            RenderViewInto(canvas, root.get(), b.x, b.y, b.w, b.h, &drawn);
            gfx::ImagePtr now = canvas.MakeImage();
            EXPECT_TRUE(SamePixels(*now, *whole, b.x, b.y, b.x + b.w, b.y + b.h))
                << "scale " << scale << " box " << b.x << "," << b.y;
        }
        gfx::ImagePtr now = canvas.MakeImage();
        EXPECT_EQ(now->PixelAt(0, h - 1), 0x00FF00FFu) << "outside every box";
        // The three boxes together cover all but the bottom-left corner.
        EXPECT_TRUE(SamePixels(*now, *whole, 0, 0, w, h / 3));
    }
}

// Where a view's drawing reaches is measured, not assumed: a label's line
// taller than its bounds counts in full, so a display that draws
// only around changed views never leaves part of the line behind.
TEST_F(RenderTest, NotedAreasCoverDrawingBeyondAViewsBounds) {
    std::shared_ptr<Label> wide;
    ViewPtr root = PartialDrawingScreen(&wide);
    gfx::ImagePtr whole = RenderView(root.get());
    DrawnViews drawn;
    NoteDrawnViews(root.get(), 1, nullptr, drawn);
    ASSERT_TRUE(drawn.count(wide.get()));
    const Rect area = drawn[wide.get()].area;
    // Every pixel of the line's ink lies in the noted area.
    auto bare = PartialDrawingScreen(nullptr);
    bare->subviews().back()->setHidden(true);
    gfx::ImagePtr without = RenderView(bare.get());
    int inked = 0;
    for (int y = 0; y < whole->PixelHeight(); ++y)
        for (int x = 0; x < whole->PixelWidth(); ++x)
            if (whole->PixelAt(x, y) != without->PixelAt(x, y)) {
                ++inked;
                EXPECT_TRUE(area.Contains(Point{x + 0.5, y + 0.5})) << x << "," << y;
            }
    EXPECT_GT(inked, 100);
    EXPECT_GE(area.Height(), 20);  // the whole line, not the 10-point label
    // Moving the label changes its look; an untouched view keeps its own.
    DrawnViews again;
    const std::uint64_t before = drawn[wide.get()].look;
    const std::uint64_t rootLook = drawn[root.get()].look;
    wide->setCenter(Point{wide->center().x + 3, wide->center().y});
    NoteDrawnViews(root.get(), 1, &drawn, again);
    EXPECT_NE(again[wide.get()].look, before);
    EXPECT_EQ(again[root.get()].look, rootLook);
    EXPECT_FALSE(again[root.get()].unknownContent);
    EXPECT_FALSE(again[wide.get()].unknownContent);
}

// Drawing a box asks only views whose own drawing reaches into it to draw:
// a view whose subview sticks out is not drawn again for a box around that
// subview alone, and the box still holds a whole drawing's pixels.
TEST_F(RenderTest, ABoxIsDrawnOnlyByViewsWhoseDrawingReachesIt) {
    struct Counting : View {
        using View::View;
        int draws = 0;
        void drawRect(gfx::BitmapContext& ctx, const Rect&) override {
            ++draws;
            ctx.SetFillColor(Color::RGBA(0.2, 0.4, 0.6, 1));
            ctx.FillRect(Rect(0, 0, 40, 20));
        }
    };
    auto root = Box(Rect(0, 0, 200, 150), Color::White());
    auto panel = std::make_shared<Counting>(Rect(0, 0, 100, 150));
    root->addSubview(panel);
    panel->addSubview(Box(Rect(150, 10, 20, 20), Color::Red()));  // beyond the panel
    gfx::ImagePtr whole = RenderView(root.get());
    DrawnViews drawn;
    NoteDrawnViews(root.get(), 1, nullptr, drawn);
    gfx::BitmapContext canvas(root->bounds().size, 1);
    panel->draws = 0;
    RenderViewInto(canvas, root.get(), 140, 0, 60, 40, &drawn);
    EXPECT_EQ(panel->draws, 0);
    gfx::ImagePtr now = canvas.MakeImage();
    EXPECT_TRUE(SamePixels(*now, *whole, 140, 0, 200, 40));
    EXPECT_EQ(now->PixelAt(160, 20), 0xFF0000FFu);
    // A box that meets the panel's own drawing has it drawn.
    RenderViewInto(canvas, root.get(), 0, 0, 60, 40, &drawn);
    EXPECT_EQ(panel->draws, 1);
    EXPECT_TRUE(SamePixels(*canvas.MakeImage(), *whole, 0, 0, 60, 40));
}

// A fade transition cross-fades the whole view from what it showed into what
// it shows now, evenly: where both have colour the two mix, where the new
// one is clear the old one fades out alone; the view's own opacity applies
// on top, and the noted look changes at every step so a window draws it.
TEST_F(RenderTest, AFadeTransitionCrossFadesTheViewsPictures) {
    auto show = std::make_shared<View>(Rect(0, 0, 40, 20));
    auto box = [&](Rect r, Color c) {
        auto b = std::make_shared<View>(r);
        b->setBackgroundColor(c);
        show->addSubview(b);
        return b;
    };
    auto red = box(Rect(0, 0, 40, 20), Color::RGBA(1, 0, 0, 1));
    window->addSubview(show);
    const double start = plat::Now();
    show->addFadeTransition(1.0);
    red->removeFromSuperview();
    box(Rect(0, 0, 20, 20), Color::RGBA(0, 0, 1, 1));  // the left half only
    EXPECT_TRUE(View::layerAnimationsRunIn(window.get()));
    auto byte = [](uint32_t px, int shift) { return int((px >> shift) & 0xff); };
    std::uint64_t lastLook = 0;
    for (double t : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(t);
        RunFor(start + t - plat::Now());
        gfx::ImagePtr p = RenderView(show.get());
        ASSERT_TRUE(p);
        const uint32_t left = p->PixelAt(10, 10), right = p->PixelAt(30, 10);
        EXPECT_NEAR(byte(left, 24), 255 * (1 - t), 3) << "red going";
        EXPECT_NEAR(byte(left, 8), 255 * t, 3) << "blue coming";
        EXPECT_EQ(byte(left, 0), 255) << "both cover it";
        EXPECT_NEAR(byte(right, 0), 255 * (1 - t), 3) << "red fading out alone";
        DrawnViews drawn;
        NoteDrawnViews(window.get(), 1, nullptr, drawn);
        EXPECT_NE(drawn[show.get()].look, lastLook);
        lastLook = drawn[show.get()].look;
    }
    show->setAlpha(0.5);
    EXPECT_NEAR(byte(RenderView(show.get())->PixelAt(10, 10), 0), 128, 3) << "its opacity on top";
    RunFor(start + 1.01 - plat::Now());
    EXPECT_FALSE(show->fadeProgress());
    EXPECT_FALSE(View::layerAnimationsRunIn(window.get()));
    show->setAlpha(1);
    gfx::ImagePtr end = RenderView(show.get());
    EXPECT_EQ(end->PixelAt(10, 10), 0x0000FFFFu);
    EXPECT_EQ(byte(end->PixelAt(30, 10), 0), 0);
    // A view with no size or no time has nothing to fade; one in no window
    // shows nothing and takes no picture to fade from.
    auto none = std::make_shared<View>(Rect(0, 0, 0, 0));
    none->addFadeTransition(1);
    show->addFadeTransition(0);
    EXPECT_FALSE(none->fadeProgress());
    EXPECT_FALSE(show->fadeProgress());
    show->removeFromSuperview();
    show->addFadeTransition(1);
    EXPECT_FALSE(show->fadeProgress());
}
