// Action sheets placed and drawn as the large screen shows them: in a view,
// centred on it without an arrow; from a rectangle, beside it on the side
// that fits with the arrow at it; always inside the window, with no cancel
// row drawn (a touch outside is the cancel).
#include "UiTestSupport.h"
#include "platform/ui/Render.h"
#include "platform/ui/Transitions.h"

using namespace ui;

namespace {

struct PlacementLog : ActionSheetDelegate {
    Log* log;
    explicit PlacementLog(Log* l) : log(l) {}
    void actionSheetClickedButtonAtIndex(ActionSheet*, int i) override {
        log->push_back("clicked:" + std::to_string(i));
    }
    void actionSheetCancel(ActionSheet*) override { log->push_back("cancel"); }
    void actionSheetWillDismissWithButtonIndex(ActionSheet*, int i) override {
        log->push_back("willDismiss:" + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet*, int i) override {
        log->push_back("didDismiss:" + std::to_string(i));
    }
};

// Where the status bar leaves room for a sheet in the 1024 x 768 window.
const Rect kSheetArea(0, Screen::kStatusBarHeight + 4, 1024, 768 - Screen::kStatusBarHeight - 4);

bool Within(const Rect& inner, const Rect& outer) {
    return inner.MinX() >= outer.MinX() - 1e-9 && inner.MaxX() <= outer.MaxX() + 1e-9 &&
           inner.MinY() >= outer.MinY() - 1e-9 && inner.MaxY() <= outer.MaxY() + 1e-9;
}

bool Dark(std::uint32_t rgba) {
    return (rgba >> 24) < 80 && ((rgba >> 16) & 0xFF) < 80 && ((rgba >> 8) & 0xFF) < 80;
}

class SheetPlacementTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        window->setBackgroundColor(Color::White());
    }
    void TearDown() override {
        ActionSheet::dismissAllForTesting();
        UiTest::TearDown();
    }
    void settle() {
        ASSERT_TRUE(RunUntil(
            [] { return RunningTransitionCount() == 0 && View::runningAnimationCount() == 0; }));
    }
    // A sheet with a cancel button (index 2) and two more, untitled.
    std::shared_ptr<ActionSheet> sheet() {
        return std::make_shared<ActionSheet>(
            "", &answers, "取消", std::nullopt,
            std::vector<std::string>{"分享给微信好友", "分享到微信朋友圈"});
    }
    // A plain view at `frame` in the window.
    View* holder(const Rect& frame) {
        auto v = std::make_shared<View>(frame);
        window->addSubview(v);
        return v.get();
    }
    void tapAt(Point p) {
        window->sendTouch(p, TouchPhase::Began);
        window->sendTouch(p, TouchPhase::Ended);
    }

    Log log;
    PlacementLog answers{&log};
};

}  // namespace

// Each way of showing, near each edge of the window: the sheet's frame, its
// arrow's side and tip, and that a touch outside answers the cancel index.
TEST_F(SheetPlacementTest, ASheetStandsWhereTheLargeScreenPutsItAndInsideTheWindow) {
    // Untitled, two rows drawn: a body of 320 x 120 and a 13-point arrow.
    const double w = ActionSheet::kWidth, h = 120, a = PopoverController::kArrowHeight;
    struct Case {
        const char* name;
        Rect view;                 // in the window
        std::optional<Rect> from;  // in the view; none: shown in the view
        Rect frame;                // the sheet's, in the window
        std::optional<PopoverArrowDirection> arrow;
        Point tip;  // in the window
    };
    const std::vector<Case> cases = {
        {"in a large view: centred on it",
         Rect(0, 20, 1024, 748),
         std::nullopt,
         Rect(512 - w / 2, 394 - h / 2, w, h),
         std::nullopt,
         {}},
        {"in a small view: centred on it, over its edges",
         Rect(400, 300, 100, 60),
         std::nullopt,
         Rect(450 - w / 2, 330 - h / 2, w, h),
         std::nullopt,
         {}},
        {"in a small view in a corner: kept inside the window",
         Rect(980, 740, 44, 28),
         std::nullopt,
         Rect(1024 - w, 768 - h, w, h),
         std::nullopt,
         {}},
        {"from a rect at the top: below it",
         Rect(0, 0, 1024, 768),
         Rect(480, 30, 64, 30),
         Rect(512 - w / 2, 60, w, h + a),
         PopoverArrowDirectionUp,
         {512, 60}},
        {"from a rect at the bottom: above it",
         Rect(0, 0, 1024, 768),
         Rect(480, 720, 64, 30),
         Rect(512 - w / 2, 720 - h - a, w, h + a),
         PopoverArrowDirectionDown,
         {512, 720}},
        {"from a tall rect at the left edge: right of it",
         Rect(0, 0, 1024, 768),
         Rect(0, 40, 40, 700),
         Rect(40, 390 - h / 2, w + a, h),
         PopoverArrowDirectionLeft,
         {40, 390}},
        {"from a tall rect at the right edge: left of it",
         Rect(0, 0, 1024, 768),
         Rect(984, 40, 40, 700),
         Rect(984 - w - a, 390 - h / 2, w + a, h),
         PopoverArrowDirectionRight,
         {984, 390}},
        {"from a rect in a view's top left corner: below it, kept inside",
         Rect(0, 24, 300, 200),
         Rect(0, 0, 60, 30),
         Rect(0, 54, w, h + a),
         PopoverArrowDirectionUp,
         {30, 54}},
        {"from a rect in the bottom right corner: above it, kept inside",
         Rect(0, 0, 1024, 768),
         Rect(994, 730, 30, 38),
         Rect(1024 - w, 730 - h - a, w, h + a),
         PopoverArrowDirectionDown,
         {1024 - a - 8, 730}},
        {"from a rect that fills the window: inside it all the same",
         Rect(0, 0, 1024, 768),
         Rect(0, 0, 1024, 768),
         Rect(512 - w / 2, 768 - h - a, w, h + a),
         PopoverArrowDirectionUp,
         {512, 768 - h - a}},
        {"from a rect far outside the window: inside it all the same",
         Rect(0, 0, 1024, 768),
         Rect(-5000, -5000, 10, 10),
         Rect(0, kSheetArea.MinY(), w, h + a),
         PopoverArrowDirectionUp,
         {a + 8, kSheetArea.MinY()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View* in = holder(c.view);
        auto s = sheet();
        if (c.from)
            s->showFromRect(*c.from, in, true);
        else
            s->showInView(in);
        settle();
        const Rect frame = s->convertRectToView(s->bounds(), nullptr);
        EXPECT_EQ(frame, c.frame);
        EXPECT_TRUE(Within(frame, kSheetArea)) << "inside the window, below its status bar";
        EXPECT_EQ(s->arrowDirection(), c.arrow);
        if (c.arrow) {
            const Point tip = s->convertPointToView(s->arrowTip(), nullptr);
            EXPECT_DOUBLE_EQ(tip.x, c.tip.x);
            EXPECT_DOUBLE_EQ(tip.y, c.tip.y);
        }
        // The two rows are drawn inside the panel, the cancel button is not.
        EXPECT_TRUE(s->buttonRect(s->cancelButtonIndex).IsEmpty());
        for (int i : {0, 1}) EXPECT_TRUE(Within(s->buttonRect(i), s->bounds()));
        EXPECT_EQ(window->hitTest(s->convertPointToView(s->buttonRect(1).Center(), nullptr)),
                  s.get());
        // A touch outside is the cancel: the delegate hears it with the cancel index.
        log.clear();
        const Point outside = frame.MinX() > 10 ? Point{5, 400} : Point{1019, 30};
        ASSERT_EQ(window->hitTest(outside), s->backdropView());
        tapAt(outside);
        settle();
        EXPECT_EQ(log, (Log{"clicked:2", "willDismiss:2", "didDismiss:2"}));
        EXPECT_EQ(s->superview(), nullptr);
        in->removeFromSuperview();
    }
}

// Read back from a drawing of the window: a sheet from a rectangle has its
// arrow's pixels at the rectangle, on each side, and the corners beside the
// arrow clear; shown in a view it has no arrow; neither draws a cancel row.
TEST_F(SheetPlacementTest, ASheetIsDrawnAsAPanelWithItsArrowAndNoCancelRow) {
    struct Case {
        const char* name;
        std::optional<Rect> from;  // in the window; none: shown in it
        Point inward;              // from the tip into the arrow
    };
    const std::vector<Case> cases = {
        {"below a rect", Rect(480, 100, 64, 30), {0, 1}},
        {"above a rect", Rect(480, 700, 64, 30), {0, -1}},
        {"right of a rect", Rect(0, 40, 40, 700), {1, 0}},
        {"left of a rect", Rect(984, 40, 40, 700), {-1, 0}},
        {"in the window", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sheet();
        if (c.from)
            s->showFromRect(*c.from, window.get(), true);
        else
            s->showInView(window.get());
        settle();
        ImagePtr img = RenderView(window.get());
        ASSERT_TRUE(img);
        auto at = [&](Point p) { return img->PixelAt(int(std::floor(p.x)), int(std::floor(p.y))); };
        const Rect frame = s->convertRectToView(s->bounds(), nullptr);
        if (c.from) {
            const Point tip = s->convertPointToView(s->arrowTip(), nullptr);
            const Point in = c.inward;
            const Point side{in.y, in.x};  // along the panel's edge
            EXPECT_TRUE(Dark(at({tip.x + 4 * in.x, tip.y + 4 * in.y})))
                << "the arrow is drawn near its tip";
            const double a = PopoverController::kArrowHeight;
            for (double sign : {-1.0, 1.0}) {
                // Beside the tip, at the arrow strip's outer edge: clear.
                const Point beside{tip.x + sign * (a - 2) * side.x + in.x,
                                   tip.y + sign * (a - 2) * side.y + in.y};
                EXPECT_EQ(at(beside), 0xFFFFFFFFu) << "clear beside the arrow";
            }
            // Where the rectangle is, nothing of the sheet is drawn.
            EXPECT_EQ(at({tip.x - 2 * in.x, tip.y - 2 * in.y}), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(s->arrowDirection(), std::nullopt);
            for (Point corner :
                 {Point{frame.MidX(), frame.MinY() + 1}, Point{frame.MidX(), frame.MaxY() - 1},
                  Point{frame.MinX() + 1, frame.MidY()}, Point{frame.MaxX() - 1, frame.MidY()}})
                EXPECT_TRUE(Dark(at(corner))) << "the panel fills its frame: no arrow strip";
        }
        // Down the panel beside the buttons' titles: two rows, lighter than the panel.
        const double x = s->convertRectToView(s->buttonRect(0), nullptr).MinX() + 4;
        int rows = 0;
        bool inRow = false;
        for (double y = frame.MinY(); y < frame.MaxY(); ++y) {
            const bool light = !Dark(at({x, y})) && at({x, y}) != 0xFFFFFFFFu;
            rows += light && !inRow;
            inRow = light;
        }
        EXPECT_EQ(rows, 2) << "the cancel row is not drawn";
        ActionSheet::dismissAllForTesting();
    }
}
