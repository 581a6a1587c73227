#include <cmath>
#include <cstdio>

#include "UiTestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"

using namespace ui;

using ViewTest = UiTest;

TEST_F(ViewTest, FrameBoundsAndCenterStayConsistent) {
    auto v = std::make_shared<View>(Rect(10, 20, 100, 50));
    EXPECT_EQ(v->center(), (Point{60, 45}));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    v->setCenter({0, 0});
    EXPECT_EQ(v->frame(), Rect(-50, -25, 100, 50));
    v->setTransform(AffineTransform::MakeRotation(M_PI / 2));
    Rect f = v->frame();
    EXPECT_NEAR(f.Width(), 50, 1e-9);
    EXPECT_NEAR(f.Height(), 100, 1e-9);
}

TEST_F(ViewTest, AutoresizingFollowsTheMask) {
    auto parent = std::make_shared<View>(Rect(0, 0, 200, 100));
    auto centred = std::make_shared<View>(Rect(50, 25, 100, 50));
    centred->setAutoresizingMask(45);  // flexible margins on all sides
    auto stretched = std::make_shared<View>(Rect(10, 10, 180, 80));
    stretched->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    auto fixed = std::make_shared<View>(Rect(10, 10, 20, 20));
    parent->addSubview(centred);
    parent->addSubview(stretched);
    parent->addSubview(fixed);
    parent->setFrame(Rect(0, 0, 400, 300));
    EXPECT_EQ(centred->frame(), Rect(150, 125, 100, 50));
    EXPECT_EQ(stretched->frame(), Rect(10, 10, 380, 280));
    EXPECT_EQ(fixed->frame(), Rect(10, 10, 20, 20));
}

TEST_F(ViewTest, ConvertsPointsThroughTheTree) {
    auto a = std::make_shared<View>(Rect(100, 100, 200, 200));
    auto b = std::make_shared<View>(Rect(10, 20, 50, 50));
    window->addSubview(a);
    a->addSubview(b);
    EXPECT_EQ(b->convertPointToView({1, 2}, nullptr), (Point{111, 122}));
    EXPECT_EQ(b->convertPointFromView({111, 122}, nullptr), (Point{1, 2}));
    a->setBounds(Rect(0, 30, 200, 200));  // scrolled content
    EXPECT_EQ(b->convertPointToView({0, 0}, window.get()), (Point{110, 90}));
    EXPECT_EQ(a->convertRectToView(Rect(0, 30, 10, 10), nullptr), Rect(100, 100, 10, 10));
}

TEST_F(ViewTest, TreeOrderAndTags) {
    auto root = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    a->setTag(1), b->setTag(2), c->setTag(3);
    auto deep = std::make_shared<View>();
    deep->setTag(3);
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(deep);
    root->insertSubviewBelowSubview(c, b.get());
    EXPECT_EQ(root->subviews()[1], c);
    EXPECT_EQ(root->viewWithTag(3), deep.get());  // depth first, in order
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(root->subviews().back(), a);
    root->sendSubviewToBack(a.get());
    EXPECT_EQ(root->subviews().front(), a);
    b->addSubview(deep);  // moves
    EXPECT_TRUE(a->subviews().empty());
    EXPECT_EQ(deep->superview(), b.get());
    deep->removeFromSuperview();
    EXPECT_EQ(deep->superview(), nullptr);
    EXPECT_EQ(root->viewWithTag(3), c.get());
    root->addSubview(root);  // refused: a view cannot hold itself
    EXPECT_EQ(root->subviews().size(), 3u);
}

TEST_F(ViewTest, HitTestingSkipsHiddenAndInactiveViews) {
    auto under = std::make_shared<Button>(Rect(0, 0, 100, 100));
    auto over = std::make_shared<View>(Rect(0, 0, 50, 50));
    window->addSubview(under);
    window->addSubview(over);
    EXPECT_EQ(window->hitTest({10, 10}), over.get());
    over->setHidden(true);
    EXPECT_EQ(window->hitTest({10, 10}), under.get());
    over->setHidden(false);
    over->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({10, 10}), under.get());
    under->setEnabled(false);
    EXPECT_EQ(window->hitTest({10, 10}), window.get());
    EXPECT_EQ(window->hitTest({2000, 10}), nullptr);
}

TEST_F(ViewTest, TapRecogniserSeesTheTouchFirst) {
    auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto b = std::make_shared<Button>(Rect(10, 10, 30, 30));
    v->addSubview(b);
    window->addSubview(v);
    int taps = 0, presses = 0;
    b->addTarget(
        nullptr, [&](Control*) { ++presses; }, ControlEventTouchUpInside);
    v->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([&](GestureRecognizer*) { ++taps; }));
    EXPECT_TRUE(Tap(b.get()));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(presses, 0);  // the recogniser cancels the touch in the view
    EXPECT_TRUE(Drag(v.get(), {50, 50}, {90, 90}));
    EXPECT_EQ(taps, 1);  // moved too far for a tap
}

TEST_F(ViewTest, PanRecogniserReportsTranslation) {
    auto v = std::make_shared<View>(Rect(100, 100, 300, 300));
    window->addSubview(v);
    std::vector<std::pair<GestureRecognizer::State, Point>> seen;
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addTarget([&](GestureRecognizer* g) {
        seen.push_back(
            {g->state(), static_cast<PanGestureRecognizer*>(g)->translationInView(v.get())});
    });
    v->addGestureRecognizer(pan);
    EXPECT_TRUE(Drag(v.get(), {50, 50}, {150, 50}));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().first, GestureRecognizer::State::Began);
    EXPECT_EQ(seen.back().first, GestureRecognizer::State::Ended);
    EXPECT_EQ(seen.back().second, (Point{100, 0}));
    seen.clear();
    EXPECT_TRUE(Tap(v.get()));  // no movement: no pan
    EXPECT_TRUE(seen.empty());
}

TEST_F(ViewTest, AnimationsEndOnTheRunLoopClock) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    bool done = false;
    View::animate(
        0.4,
        [&] {
            v->setCenter({100, 5});
        },
        [&](bool finished) { done = finished; });
    EXPECT_EQ(v->center(), (Point{100, 5}));  // the end state is set at once
    EXPECT_EQ(View::runningAnimationCount(), 1);
    RunFor(0.39);
    EXPECT_FALSE(done);
    RunFor(0.02);
    EXPECT_TRUE(done);
    EXPECT_EQ(View::runningAnimationCount(), 0);
}

// A view taken off the screen stops moving: its animation ends with it (the
// completion runs on the next turn, not finished) and leaves no timer behind,
// whether the view itself, an ancestor or the last reference goes. An
// animation that still moves another view goes on to its end.
TEST_F(ViewTest, AViewThatLeavesEndsItsAnimationsAndTheirTimers) {
    auto& loop = plat::RunLoop::Main();
    struct Case {
        const char* name;
        bool otherStays;  // the animation also moves a view that stays
        std::function<void(std::shared_ptr<View>&, View& parent)> leave;
    } cases[] = {
        {"removed", false, [](auto& v, View&) { v->removeFromSuperview(); }},
        {"ancestor removed", false, [](auto&, View& parent) { parent.removeFromSuperview(); }},
        {"released", false, [](auto& v, View&) { v.reset(); }},
        {"removed, another view stays", true, [](auto& v, View&) { v->removeFromSuperview(); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_shared<View>(Rect(0, 0, 500, 100));
        window->addSubview(parent);
        auto v = std::make_shared<View>(Rect(500, 0, 10, 10));
        auto other = std::make_shared<View>(Rect(500, 50, 10, 10));
        if (std::string(c.name) != "released") parent->addSubview(v);
        window->addSubview(other);
        const size_t timers = loop.TimerCount();
        std::vector<bool> ends;
        View::animate(
            20,
            [&] {
                v->setCenter({-100, 5});
                if (c.otherStays) other->setCenter({-100, 55});
            },
            [&](bool finished) { ends.push_back(finished); }, 0, AnimationOptionCurveLinear);
        EXPECT_EQ(loop.TimerCount(), timers + 1);
        RunFor(1);
        EXPECT_TRUE(v->isAnimating());
        c.leave(v, *parent);
        if (v) {
            EXPECT_FALSE(v->isAnimating());
            EXPECT_EQ(v->presentationCenter(), (Point{-100, 5}));
        }
        RunFor(0.01);
        if (c.otherStays) {
            EXPECT_TRUE(ends.empty());
            EXPECT_TRUE(other->isAnimating());
            EXPECT_EQ(View::runningAnimationCount(), 1);
            RunFor(20);
            EXPECT_EQ(ends, std::vector<bool>{true});
        } else {
            EXPECT_EQ(ends, std::vector<bool>{false});
            EXPECT_EQ(loop.TimerCount(), timers);
        }
        EXPECT_EQ(View::runningAnimationCount(), 0);
        parent->removeFromSuperview();
        other->removeFromSuperview();
    }
}

// Thousands of lines sent off early leave as many animations: none stays.
TEST_F(ViewTest, ManyViewsSentOffEarlyLeaveNoTimers) {
    auto& loop = plat::RunLoop::Main();
    auto pane = std::make_shared<View>(Rect(0, 0, 700, 300));
    window->addSubview(pane);
    const size_t timers = loop.TimerCount();
    std::vector<std::weak_ptr<View>> lines;
    int ended = 0;
    for (int i = 0; i < 5000; ++i) {
        auto line = std::make_shared<View>(Rect(700, i % 300, 3000, 30));
        pane->addSubview(line);
        View::animate(
            60,
            [line] {
                line->setCenter({-1500, line->center().y});
            },
            [weak = std::weak_ptr<View>(line), &ended](bool) {
                ++ended;
                if (auto l = weak.lock()) l->removeFromSuperview();
            },
            0, AnimationOptionCurveLinear);
        lines.push_back(line);
        // The pane keeps the newest ten.
        if (i >= 10)
            if (auto old = lines[size_t(i - 10)].lock()) old->removeFromSuperview();
        EXPECT_LE(loop.TimerCount(), timers + 11);
    }
    EXPECT_TRUE(RunUntil([&] { return ended == 4990; }, 0.01));
    EXPECT_EQ(View::runningAnimationCount(), 10);
    EXPECT_EQ(pane->subviews().size(), 10u);
    RunFor(61);
    EXPECT_EQ(ended, 5000);
    EXPECT_TRUE(pane->subviews().empty());
    pane->removeFromSuperview();
}

TEST_F(ViewTest, PresentationFollowsTheClockDuringAnimations) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    v->setCenter({0, 0});
    View::animate(
        1.0,
        [&] {
            v->setCenter({100, 0});
            v->setAlpha(0);
            v->setTransform(AffineTransform::MakeScale(3, 3));
        },
        {}, 0.5, AnimationOptionCurveLinear);
    EXPECT_EQ(v->presentationCenter(), (Point{0, 0}));  // still in its delay
    RunFor(1.0);
    EXPECT_NEAR(v->presentationCenter().x, 50, 1e-6);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-6);
    EXPECT_NEAR(v->presentationTransform().a, 2, 1e-6);
    EXPECT_NEAR(v->presentationTransform().d, 2, 1e-6);
    EXPECT_EQ(v->transform(), AffineTransform::MakeScale(3, 3));
    EXPECT_TRUE(v->isAnimating());
    RunFor(0.6);
    EXPECT_EQ(v->presentationCenter(), (Point{100, 0}));
    EXPECT_FALSE(v->isAnimating());

    // The begin/commit form, with the timing set after the change.
    bool stopped = false;
    View::beginAnimations();
    v->setCenter({300, 0});
    View::setAnimationDuration(2);
    View::setAnimationCurve(AnimationOptionCurveLinear);
    View::setAnimationDidStopHandler([&] { stopped = true; });
    View::commitAnimations();
    EXPECT_EQ(v->center(), (Point{300, 0}));
    RunFor(1);
    EXPECT_NEAR(v->presentationCenter().x, 200, 1e-6);
    EXPECT_FALSE(stopped);
    RunFor(1.01);
    EXPECT_TRUE(stopped);
}

// Key frames of the layer's transform: straight lines between evenly spaced
// values, the transform itself untouched, replaced under the same key, gone
// at the end; they keep a window drawing only while their view is in it, and
// a view let go of takes them along.
TEST_F(ViewTest, TransformKeyframesRunOnTheClockAndOnlyAWindowShowingThemDraws) {
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto up = [](double y) { return AffineTransform::MakeTranslation(0, -y); };
    const auto requests = View::displayRequestCount();
    v->addTransformKeyframes("hop", {up(0), up(10), up(4), up(0)}, 0.3);
    EXPECT_EQ(View::displayRequestCount(), requests) << "no window has it to draw";
    EXPECT_FALSE(View::layerAnimationsRunIn(window.get()));  // not in the window
    window->addSubview(v);
    EXPECT_TRUE(View::layerAnimationsRunIn(window.get()));
    const struct {
        double at, y;
    } rows[] = {{0.0, 0}, {0.05, 5}, {0.1, 10}, {0.15, 7}, {0.2, 4}, {0.25, 2}};
    double clock = 0;
    for (const auto& r : rows) {
        RunFor(r.at - clock);
        clock = r.at;
        EXPECT_NEAR(v->presentationTransform().ty, -r.y, 1e-6) << r.at;
        EXPECT_TRUE(v->transform().IsIdentity());
    }
    // Added again under its key: starts over, one animation.
    v->addTransformKeyframes("hop", {up(0), up(20)}, 0.2);
    RunFor(0.1);
    EXPECT_NEAR(v->presentationTransform().ty, -10, 1e-6);
    RunFor(0.11);
    EXPECT_TRUE(v->presentationTransform().IsIdentity());
    EXPECT_FALSE(v->hasKeyframes("hop"));
    EXPECT_FALSE(View::layerAnimationsRunIn(window.get()));
    // Removed, or the view gone, before the end.
    v->addTransformKeyframes("hop", {up(0), up(20)}, 1);
    v->removeKeyframes("hop");
    EXPECT_FALSE(View::layerAnimationsRunIn(window.get()));
    v->addTransformKeyframes("hop", {up(0), up(20)}, 1);
    v->removeFromSuperview();
    EXPECT_FALSE(View::layerAnimationsRunIn(window.get()));
    v.reset();
    EXPECT_FALSE(View::layerAnimationsRunIn(window.get()));
    // Nothing to run: no values or no time.
    auto w = std::make_shared<View>(Rect(0, 0, 10, 10));
    window->addSubview(w);
    w->addTransformKeyframes("none", {}, 1);
    w->addTransformKeyframes("still", {up(5)}, 0);
    EXPECT_FALSE(View::layerAnimationsRunIn(window.get()));
    EXPECT_TRUE(w->presentationTransform().IsIdentity());
}

// The four curves against the same Bezier curves inverted another way: x(t)
// sampled finely, the crossing found by a scan and interpolated.
TEST_F(ViewTest, EachCurveHasItsOwnShape) {
    const auto sampled = [](double x1, double y1, double x2, double y2, double x) {
        const auto at = [](double p1, double p2, double t) {
            return 3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t;
        };
        constexpr int kSteps = 200000;
        double prevT = 0, prevX = 0;
        for (int i = 1; i <= kSteps; ++i) {
            const double t = double(i) / kSteps, xt = at(x1, x2, t);
            if (xt >= x) {
                const double u = prevT + (t - prevT) * (x - prevX) / (xt - prevX);
                return at(y1, y2, u);
            }
            prevT = t, prevX = xt;
        }
        return 1.0;
    };
    struct Case {
        const char* name;
        unsigned option;
        double x1, y1, x2, y2;
    } cases[] = {
        {"linear", AnimationOptionCurveLinear, 0, 0, 1, 1},
        {"ease in", AnimationOptionCurveEaseIn, 0.42, 0, 1, 1},
        {"ease out", AnimationOptionCurveEaseOut, 0, 0, 0.58, 1},
        {"ease in and out", AnimationOptionCurveEaseInOut, 0.42, 0, 0.58, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (double x : {0.25, 0.5, 0.75})
            EXPECT_NEAR(AnimationCurveValue(c.option, x), sampled(c.x1, c.y1, c.x2, c.y2, x), 1e-7)
                << "at " << x;
        EXPECT_EQ(AnimationCurveValue(c.option, 0), 0);
        EXPECT_EQ(AnimationCurveValue(c.option, 1), 1);
        EXPECT_EQ(AnimationCurveValue(c.option, -3), 0);
        EXPECT_EQ(AnimationCurveValue(c.option, 7), 1);
        EXPECT_EQ(AnimationCurveValue(c.option, std::nan("")), 0);
        // Only the curve bits count.
        EXPECT_EQ(AnimationCurveValue(c.option | AnimationOptionAllowUserInteraction, 0.3),
                  AnimationCurveValue(c.option, 0.3));
    }
    // Rough figures of the shapes, so that two curves swapped show.
    EXPECT_NEAR(AnimationCurveValue(AnimationOptionCurveEaseIn, 0.5), 0.3153, 1e-4);
    EXPECT_NEAR(AnimationCurveValue(AnimationOptionCurveEaseOut, 0.5), 0.6847, 1e-4);
    EXPECT_NEAR(AnimationCurveValue(AnimationOptionCurveEaseInOut, 0.25), 0.1291, 1e-4);
    // Ease in and out is the default, of both forms.
    EXPECT_EQ(AnimationCurveValue(AnimationOptionNone, 0.25),
              AnimationCurveValue(AnimationOptionCurveEaseInOut, 0.25));

    // A view moved with each curve shows that curve's position half way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
        window->addSubview(v);
        v->setCenter({0, 0});
        View::animate(
            2,
            [&] {
                v->setCenter({100, 0});
            },
            {}, 0, c.option);
        RunFor(1);
        EXPECT_NEAR(v->presentationCenter().x, 100 * sampled(c.x1, c.y1, c.x2, c.y2, 0.5), 1e-5);
        RunFor(1.01);
        EXPECT_EQ(v->presentationCenter().x, 100);
        v->removeFromSuperview();
    }
    // The begin/commit form takes the curve set before the commit.
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    v->setCenter({0, 0});
    View::beginAnimations();
    v->setCenter({100, 0});
    View::setAnimationDuration(1);
    View::setAnimationCurve(AnimationOptionCurveEaseOut);
    View::commitAnimations();
    RunFor(0.25);
    EXPECT_NEAR(v->presentationCenter().x, 100 * sampled(0, 0, 0.58, 1, 0.25), 1e-5);
}

// A value set outside any animation while one moves the view: the motion
// goes on from where the view shows to the new value and ends there (no
// jump when it ends); a value the motion leaves alone changes at once.
TEST_F(ViewTest, ChangesOutsideAnAnimationBecomeItsEnd) {
    struct Case {
        const char* name;
        std::function<void(View&)> change;
        std::function<double(const View&)> shown;
        double end;
    } cases[] = {
        {"centre",
         [](View& v) {
             v.setCenter({300, 0});
         },
         [](const View& v) { return v.presentationCenter().x; }, 300},
        {"frame", [](View& v) { v.setFrame(Rect(295, -5, 10, 10)); },
         [](const View& v) { return v.presentationCenter().x; }, 300},
        {"alpha", [](View& v) { v.setAlpha(0.8); },
         [](const View& v) { return v.presentationAlpha(); }, 0.8},
        {"transform", [](View& v) { v.setTransform(AffineTransform::MakeScale(4, 4)); },
         [](const View& v) { return v.presentationTransform().a; }, 4},
        {"size, not animated", [](View& v) { v.setBounds(Rect(0, 0, 40, 10)); },
         [](const View& v) { return v.presentationSize().width; }, 40},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = std::make_shared<View>(Rect(-5, -5, 10, 10));
        View::animate(1.0, [&] {
            v->setCenter({100, 0});
            v->setAlpha(0);
            v->setTransform(AffineTransform::MakeScale(3, 3));
        });
        RunFor(0.5);
        const double before = c.shown(*v);
        c.change(*v);
        if (std::string(c.name) == "size, not animated") {
            EXPECT_DOUBLE_EQ(c.shown(*v), c.end);  // at once
            continue;
        }
        EXPECT_NEAR(c.shown(*v), before, 1e-9);
        double last = before, largest = 0;
        for (int i = 0; i < 40; ++i) {
            RunFor(1.0 / 60);
            largest = std::max(largest, std::abs(c.shown(*v) - last));
            last = c.shown(*v);
        }
        EXPECT_FALSE(v->isAnimating());
        EXPECT_DOUBLE_EQ(c.shown(*v), c.end);
        EXPECT_LT(largest, std::abs(c.end - before) / 4);
    }
}

TEST_F(ViewTest, RendersBackgroundsCornersAndClipping) {
    auto root = std::make_shared<View>(Rect(0, 0, 40, 40));
    root->setBackgroundColor(Color::White());
    auto box = std::make_shared<View>(Rect(10, 10, 20, 20));
    box->setBackgroundColor(Color::Red());
    box->setClipsToBounds(true);
    auto inner = std::make_shared<View>(Rect(15, 15, 20, 20));  // half outside the box
    inner->setBackgroundColor(Color::Blue());
    box->addSubview(inner);
    root->addSubview(box);
    auto faded = std::make_shared<View>(Rect(0, 0, 5, 5));
    faded->setBackgroundColor(Color::Black());
    faded->setAlpha(0.5);
    root->addSubview(faded);
    ImagePtr img = RenderView(root.get());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->PixelAt(12, 12), 0xFF0000FFu);
    EXPECT_EQ(img->PixelAt(27, 27), 0x0000FFFFu);
    EXPECT_EQ(img->PixelAt(32, 32), 0xFFFFFFFFu);  // clipped away
    EXPECT_NEAR(int(img->PixelAt(2, 2) >> 24), 128, 2);
    EXPECT_NE(DumpViewTree(root.get()).find("ui::View"), std::string::npos);
    std::string path = WritePicture(root.get(), "render_test");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(gfx::Image::FromFile(path)->RGBA(), img->RGBA());
}

// Each property keeps the timing of the animation that set it: a short fade
// started while a long move runs leaves the move on its own clock.
TEST_F(ViewTest, ALongMoveKeepsItsTimingThroughAShortFade) {
    auto v = std::make_shared<View>(Rect(-5, -5, 10, 10));
    window->addSubview(v);
    int moved = 0, faded = 0;
    View::animate(
        10,
        [&] {
            v->setCenter({100, 0});
        },
        [&](bool f) { moved += f; }, 0, AnimationOptionCurveLinear);
    RunFor(1);
    View::animate(
        0.3, [&] { v->setAlpha(0); }, [&](bool f) { faded += f; }, 0, AnimationOptionCurveLinear);
    EXPECT_NEAR(v->presentationCenter().x, 10, 1e-9);
    EXPECT_EQ(v->presentationAlpha(), 1);
    RunFor(0.15);
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    EXPECT_NEAR(v->presentationCenter().x, 11.5, 1e-9);
    RunFor(0.16);
    EXPECT_EQ(faded, 1);
    EXPECT_EQ(v->presentationAlpha(), 0);
    EXPECT_NEAR(v->presentationCenter().x, 13.1, 1e-9);
    EXPECT_TRUE(v->isAnimating());
    RunFor(8.68);
    EXPECT_NEAR(v->presentationCenter().x, 99.9, 1e-9);
    EXPECT_EQ(moved, 0);
    RunFor(0.02);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(v->presentationCenter().x, 100);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(View::runningAnimationCount(), 0);
}

// Two animations overlap on one view: the first (A, 10 s, linear) moves its
// centre from x 0 to 100 and fades it from 1 to 0; one second in, a second
// (B, 1 s, linear) changes something. What B takes over starts from where it
// shows; what it leaves keeps A's timing; a value set outside both re-aims
// only its own property's motion; a view that goes ends both animations,
// each completion once.
TEST_F(ViewTest, OverlappingAnimationsTimeEachPropertyOnItsOwn) {
    struct Sample {
        double at, x, alpha, scale;
    };
    // "A finished at 10.000": which completion ran, how, and when.
    using End = std::string;
    struct Case {
        const char* name;
        std::function<void(View&)> second;                   // B's changes, at 1 s
        std::function<void(std::shared_ptr<View>&)> during;  // at 1.5 s
        std::vector<Sample> samples;                         // from 1.5 s on
        std::vector<End> ends;
        bool inWindow = true;  // else only the test holds the view
    } cases[] = {
        {"the same property again",
         [](View& v) {
             v.setCenter({50, 0});
         },
         {},
         {{1.5, 30, 0.85, 1}, {2.5, 50, 0.75, 1}, {10.01, 50, 0, 1}},
         {"B finished at 2.000", "A finished at 10.000"}},
        {"another property",
         [](View& v) { v.setTransform(AffineTransform::MakeScale(3, 3)); },
         {},
         {{1.5, 15, 0.85, 2}, {2.5, 25, 0.75, 3}, {10.01, 100, 0, 3}},
         {"B finished at 2.000", "A finished at 10.000"}},
        // The centre, A's, goes on from 15 to 200 by 10 s; the alpha, B's
        // (from 0.9 to 0.5), from 0.7 to 1 by 2 s.
        {"set outside during both",
         [](View& v) { v.setAlpha(0.5); },
         [](auto& v) {
             v->setCenter({200, 0});
             v->setAlpha(1);
         },
         {{1.5, 15, 0.7, 1},
          {1.75, 15 + 185 * 0.25 / 8.5, 0.85, 1},
          {5.75, 107.5, 1, 1},
          {10.01, 200, 1, 1}},
         {"B finished at 2.000", "A finished at 10.000"}},
        {"removed during both",
         [](View& v) { v.setAlpha(0.5); },
         [](auto& v) { v->removeFromSuperview(); },
         {{1.5, 100, 0.5, 1}},
         {"A cut at 1.500", "B cut at 1.500"}},
        {"let go of during both",
         [](View& v) { v.setAlpha(0.5); },
         [](auto& v) { v.reset(); },
         {},
         {"A cut at 1.500", "B cut at 1.500"},
         false},
        // A moves nothing any more: it ends there, cut, and the view's
        // leaving ends only B.
        {"all taken over, then removed",
         [](View& v) {
             v.setCenter({50, 0});
             v.setAlpha(0.5);
         },
         [](auto& v) { v->removeFromSuperview(); },
         {{1.5, 50, 0.5, 1}},
         {"A cut at 1.000", "B cut at 1.500"}},
    };
    auto& loop = plat::RunLoop::Main();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = std::make_shared<View>(Rect(-5, -5, 10, 10));
        if (c.inWindow) window->addSubview(v);
        const double t0 = plat::Now();
        const size_t timers = loop.TimerCount();
        std::vector<End> ends;
        auto ending = [&](char animation) {
            return [&ends, animation, t0](bool finished) {
                char end[48];
                std::snprintf(end, sizeof end, "%c %s at %.3f", animation,
                              finished ? "finished" : "cut", plat::Now() - t0);
                ends.push_back(end);
            };
        };
        View::animate(
            10,
            [&] {
                v->setCenter({100, 0});
                v->setAlpha(0);
            },
            ending('A'), 0, AnimationOptionCurveLinear);
        RunFor(1);
        View::animate(
            1, [&] { c.second(*v); }, ending('B'), 0, AnimationOptionCurveLinear);
        RunFor(0.5);
        if (c.during) c.during(v);
        for (const Sample& s : c.samples) {
            RunFor(t0 + s.at - plat::Now());
            SCOPED_TRACE("at " + std::to_string(s.at));
            EXPECT_NEAR(v->presentationCenter().x, s.x, 1e-9);
            EXPECT_NEAR(v->presentationAlpha(), s.alpha, 1e-9);
            EXPECT_NEAR(v->presentationTransform().a, s.scale, 1e-9);
        }
        RunFor(t0 + 10.01 - plat::Now());
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(View::runningAnimationCount(), 0);
        EXPECT_EQ(loop.TimerCount(), timers);
        if (v) {
            EXPECT_FALSE(v->isAnimating());
            v->removeFromSuperview();
        }
    }
}

// An animation that moves several views ends when its last view goes, even
// where later animations took over some of its properties; one that still
// moves a view that stays goes on to its end. Each completion runs once.
TEST_F(ViewTest, AnAnimationEndsWithTheLastViewItStillMoves) {
    auto a = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<View>(Rect(0, 0, 10, 10));
    window->addSubview(a);
    window->addSubview(b);
    std::vector<std::string> ends;
    auto ending = [&](std::string name) {
        return [&ends, name](bool finished) { ends.push_back(name + (finished ? "" : " cut")); };
    };
    // First: a's centre and b's alpha. Second: a's centre and b's transform.
    View::animate(
        2,
        [&] {
            a->setCenter({100, 0});
            b->setAlpha(0);
        },
        ending("first"));
    RunFor(0.5);
    View::animate(
        1,
        [&] {
            a->setCenter({0, 100});
            b->setTransform(AffineTransform::MakeScale(2, 2));
        },
        ending("second"));
    EXPECT_EQ(View::runningAnimationCount(), 2);
    RunFor(0.25);
    // b is the first's last view; the second still moves a.
    b->removeFromSuperview();
    RunFor(0.01);
    EXPECT_EQ(ends, std::vector<std::string>{"first cut"});
    EXPECT_TRUE(a->isAnimating());
    RunFor(0.75);
    EXPECT_EQ(ends, (std::vector<std::string>{"first cut", "second"}));
    RunFor(2);
    EXPECT_EQ(ends.size(), 2u);
    EXPECT_EQ(View::runningAnimationCount(), 0);
}
