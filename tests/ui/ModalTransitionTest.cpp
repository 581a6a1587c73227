// Modal presentations and dismissals as they move on the run loop's clock:
// where the moving view shows at the start, half way and at the end, the
// order of appearance calls and completions, and requests that interrupt a
// running transition.
#include "UiTestSupport.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

const char* StyleName(ModalPresentationStyle s) {
    switch (s) {
        case ModalPresentationStyle::FormSheet:
            return "form sheet";
        case ModalPresentationStyle::PageSheet:
            return "page sheet";
        default:
            return "full screen";
    }
}

class ModalTransitionTest : public UiTest {
  public:
    void SetUp() override {
        UiTest::SetUp();
        root = page("root");
        window->setRootViewController(root);
        log.clear();
    }
    // A screen whose log marks the calls that come without a transition, and
    // leaves its loading out.
    std::shared_ptr<Page> page(const std::string& name) {
        auto p = std::make_shared<Page>(&log, name);
        p->logsLoad = false;
        p->marksAtOnce = true;
        return p;
    }
    std::shared_ptr<Page> make(const std::string& name, ModalPresentationStyle style,
                               ModalTransitionStyle transition) {
        auto s = page(name);
        s->modalPresentationStyle = style;
        s->modalTransitionStyle = transition;
        s->view();
        return s;
    }
    void Run(double s) { RunFor(s); }
    // One turn of the loop, the clock standing still.
    void Turn() { plat::RunLoop::Main().RunOnce(0); }
    bool TransitionsEnd() {
        return RunUntil([] { return RunningTransitionCount() == 0; }, 2);
    }
    // The presentation roots in the window (screens presented over the root).
    int ShownRoots() const {
        int n = 0;
        for (auto& s : window->subviews())
            if (s != root->viewPtr()) ++n;
        return n;
    }

    Log log;
    std::shared_ptr<Page> root;
};

// The view that moves or fades, and the measure of where it shows.
struct ModalProbe {
    View* moving;  // rises or falls (cover vertical), else fades
    View* dim;     // a sheet's dimmed cover when it fades apart, or nullptr
    bool fades;
    double shown() const {
        return fades ? moving->presentationAlpha() : moving->presentationCenter().y;
    }
};

ModalProbe ProbeOf(Page& s) {
    View* v = s.view();
    const bool sheet = s.modalPresentationStyle != ModalPresentationStyle::FullScreen;
    View* container = sheet ? v->superview() : v;
    View* rootView = sheet ? container->superview() : v;
    View* dim = sheet ? rootView->subviews().front().get() : nullptr;
    if (s.modalTransitionStyle == ModalTransitionStyle::CrossDissolve)
        return {rootView, nullptr, true};
    return {container, dim, false};
}

}  // namespace

// (present, dismiss) x (cover vertical, cross dissolve) x (full screen, form
// sheet, page sheet) x (animated, not): the shown position or transparency
// at the start, half way and at the end, and the order of the calls. A
// full-screen screen covers the root, which disappears while it comes in
// and appears again while it leaves; a sheet covers nothing.
TEST_F(ModalTransitionTest, PresentAndDismissMoveOnTheClock) {
    const ModalPresentationStyle styles[] = {ModalPresentationStyle::FullScreen,
                                             ModalPresentationStyle::FormSheet,
                                             ModalPresentationStyle::PageSheet};
    const double height = window->bounds().size.height;
    for (bool present : {true, false})
        for (auto transition :
             {ModalTransitionStyle::CoverVertical, ModalTransitionStyle::CrossDissolve})
            for (auto style : styles)
                for (bool animated : {true, false}) {
                    const bool fades = transition == ModalTransitionStyle::CrossDissolve;
                    SCOPED_TRACE(std::string(present ? "present" : "dismiss") + ", " +
                                 (fades ? "cross dissolve" : "cover vertical") + ", " +
                                 StyleName(style) + (animated ? ", animated" : ", at once"));
                    auto m = make("m", style, transition);
                    if (!present) {
                        ASSERT_TRUE(root->presentViewController(m, false));
                    }
                    log.clear();
                    bool completed = false;
                    auto completion = [&] { log.push_back("completion"), completed = true; };
                    if (present)
                        ASSERT_TRUE(root->presentViewController(m, animated, completion));
                    else
                        root->dismissViewControllerAnimated(animated, completion);
                    const std::string will = present ? "m:willAppear" : "m:willDisappear";
                    const std::string did = present ? "m:didAppear" : "m:didDisappear";
                    const bool covers = style == ModalPresentationStyle::FullScreen;
                    const std::string rootWill = present ? "root:willDisappear" : "root:willAppear";
                    const std::string rootDid = present ? "root:didDisappear" : "root:didAppear";
                    // The presenter's will comes before the screen's coming in, after its leaving.
                    auto starts = [&](const std::string& now) {
                        if (!covers) return Log{will + now};
                        return present ? Log{rootWill + now, will + now}
                                       : Log{will + now, rootWill + now};
                    };
                    auto ends = [&](const std::string& now) {
                        Log l = starts(now);
                        l.push_back(did);
                        if (covers) l.push_back(rootDid);
                        l.push_back("completion");
                        return l;
                    };
                    if (!animated) {
                        EXPECT_EQ(log, ends("(now)"));
                        EXPECT_EQ(RunningTransitionCount(), 0);
                        EXPECT_EQ(m->view()->window() != nullptr, present);
                        EXPECT_EQ(root->presentedViewController(), present ? m.get() : nullptr);
                        if (!present) continue;
                        ModalProbe p = ProbeOf(*m);
                        EXPECT_FALSE(p.moving->isAnimating());
                        root->dismissViewControllerAnimated(false);
                        continue;
                    }
                    // Nothing moves, or is called, before the turn ends.
                    EXPECT_TRUE(log.empty());
                    EXPECT_FALSE(completed);
                    EXPECT_EQ(RunningTransitionCount(), 1);
                    EXPECT_EQ(root->presentedViewController(), m.get());
                    ModalProbe p = ProbeOf(*m);
                    const Point rest = p.moving->center();
                    const double shut =
                        fades ? 0 : rest.y + height - p.moving->frame().MinY() + (p.dim ? 8 : 0);
                    const double open = fades ? 1 : rest.y;
                    const double from = present ? shut : open, to = present ? open : shut;
                    if (present) {
                        // In the window for the caller to frame, shown only once it starts.
                        EXPECT_EQ(m->view()->window(), window.get());
                        EXPECT_TRUE(p.moving->isDescendantOfView(window.get()));
                    }
                    Turn();
                    EXPECT_EQ(log, starts(""));
                    EXPECT_DOUBLE_EQ(p.shown(), from);
                    if (p.dim) {
                        EXPECT_DOUBLE_EQ(p.dim->presentationAlpha(), present ? 0 : 1);
                    }
                    if (!present) {
                        // Nothing reaches a screen that leaves.
                        const Point inside =
                            m->view()->convertPointToView(m->view()->bounds().Center(), nullptr);
                        View* hit = window->hitTest(inside);
                        EXPECT_TRUE(!hit || !hit->isDescendantOfView(m->view()));
                    }
                    RunFor(kTransitionSeconds / 2);
                    EXPECT_GT(std::abs(p.shown() - from), 1e-3);
                    EXPECT_GT(std::abs(p.shown() - to), 1e-3);
                    EXPECT_EQ(p.shown() > std::min(from, to) && p.shown() < std::max(from, to),
                              true);
                    if (p.dim) {
                        EXPECT_GT(p.dim->presentationAlpha(), 0);
                        EXPECT_LT(p.dim->presentationAlpha(), 1);
                    }
                    EXPECT_EQ(log, starts(""));
                    EXPECT_EQ(root->presentedViewController(), m.get());
                    EXPECT_TRUE(m->view()->window());
                    // Just before the end the screen still moves, then it rests.
                    RunFor(kTransitionSeconds / 2 - 0.01);
                    EXPECT_FALSE(completed);
                    ASSERT_TRUE(TransitionsEnd());
                    EXPECT_EQ(log, ends(""));
                    if (present) {
                        EXPECT_DOUBLE_EQ(p.shown(), to);
                        EXPECT_FALSE(p.moving->isAnimating());
                        EXPECT_EQ(p.moving->center(), rest);
                        if (p.dim) {
                            EXPECT_DOUBLE_EQ(p.dim->presentationAlpha(), 1);
                        }
                        root->dismissViewControllerAnimated(false);
                    } else {
                        EXPECT_EQ(root->presentedViewController(), nullptr);
                        EXPECT_EQ(m->view()->window(), nullptr);
                        EXPECT_EQ(ShownRoots(), 0);
                        // The screen's own view is as it was, ready to be shown again.
                        EXPECT_DOUBLE_EQ(m->view()->alpha(), 1);
                        EXPECT_TRUE(m->view()->isUserInteractionEnabled());
                        EXPECT_FALSE(m->view()->isHidden());
                    }
                }
}

// A caller that presents and then frames the sheet in the same turn (the
// dialog helpers do) sees it rise straight to that frame; a frame set while
// it moves is where it lands, with no jump on the way.
TEST_F(ModalTransitionTest, FramesSetDuringTheTransitionAreWhereItLands) {
    auto m = make("m", ModalPresentationStyle::FormSheet, ModalTransitionStyle::CoverVertical);
    ASSERT_TRUE(root->presentViewController(m, true));
    View* container = m->view()->superview();
    container->setFrame(Rect(100, 50, 300, 200));  // the helper's frame
    Turn();
    EXPECT_FALSE(container->superview()->isHidden());
    const double height = window->bounds().size.height;
    EXPECT_DOUBLE_EQ(container->presentationCenter().y, 150 + height - 50 + 8);
    EXPECT_DOUBLE_EQ(container->presentationCenter().x, 250);
    RunFor(kTransitionSeconds / 2);
    // Moved again half way: on from where it shows, to the new place.
    double last = container->presentationCenter().y;
    container->setCenter({600, 500});
    EXPECT_NEAR(container->presentationCenter().y, last, 1e-9);
    double largest = 0;
    while (RunningTransitionCount() > 0) {
        RunFor(1.0 / 60);
        largest = std::max(largest, std::abs(container->presentationCenter().y - last));
        last = container->presentationCenter().y;
    }
    EXPECT_EQ(container->presentationCenter(), (Point{600, 500}));
    // The rest of the way in about ten frames: no step near the whole way.
    EXPECT_LT(largest, (height - 50 + 8) / 4);
}

// Requests that come while a transition runs: the end state is the one the
// last request asks for, every will has its did, each completion runs once,
// and never are two screens presented over the root.
TEST_F(ModalTransitionTest, InterruptionsEndInTheLastRequestedState) {
    using Style = ModalTransitionStyle;
    struct Case {
        const char* name;
        std::function<void(ModalTransitionTest&, Page& m)> run;
        Log expected;
        bool shown;  // m presented at the end
    } cases[] = {
        {"dismissed while it rises",
         [](ModalTransitionTest& t, Page&) {
             t.Turn();
             t.Run(kTransitionSeconds / 2);
             t.root->dismissViewControllerAnimated(true, [&t] { t.log.push_back("dismissed"); });
         },
         {"m:willAppear", "m:didAppear", "presented", "m:willDisappear", "m:didDisappear",
          "dismissed"},
         false},
        {"dismissed in the turn it was presented",
         [](ModalTransitionTest& t, Page&) {
             t.root->dismissViewControllerAnimated(true, [&t] { t.log.push_back("dismissed"); });
         },
         {"m:willAppear", "m:didAppear", "presented", "m:willDisappear", "m:didDisappear",
          "dismissed"},
         false},
        {"dismissed at once while it rises",
         [](ModalTransitionTest& t, Page&) {
             t.Turn();
             t.root->dismissViewControllerAnimated(false);
         },
         {"m:willAppear", "m:didAppear", "presented", "m:willDisappear(now)", "m:didDisappear"},
         false},
        {"closed twice (the back key pressed again)",
         [](ModalTransitionTest& t, Page& m) {
             t.Turn();
             t.Run(kTransitionSeconds);
             m.dismissViewControllerAnimated(true, [&t] { t.log.push_back("closed 1"); });
             t.Turn();
             t.Run(0.1);
             m.dismissViewControllerAnimated(true, [&t] { t.log.push_back("closed 2"); });
         },
         {"m:willAppear", "m:didAppear", "presented", "m:willDisappear", "m:didDisappear",
          "closed 1", "closed 2"},
         false},
        {"a second screen asked while it rises",
         [](ModalTransitionTest& t, Page&) {
             t.Turn();
             auto second = t.make("s", ModalPresentationStyle::FullScreen, Style::CoverVertical);
             EXPECT_FALSE(t.root->presentViewController(second, true));
         },
         {"m:willAppear", "m:didAppear", "presented"},
         true},
        {"a second screen asked while it leaves",
         [](ModalTransitionTest& t, Page&) {
             t.Turn();
             t.Run(kTransitionSeconds);
             t.root->dismissViewControllerAnimated(true, [&t] { t.log.push_back("dismissed"); });
             t.Turn();
             t.Run(0.1);
             auto second = t.make("s", ModalPresentationStyle::FormSheet, Style::CrossDissolve);
             EXPECT_TRUE(t.root->presentViewController(second, true));
             EXPECT_EQ(t.ShownRoots(), 1);
             EXPECT_EQ(t.root->presentedViewController(), second.get());
         },
         {"m:willAppear", "m:didAppear", "presented", "m:willDisappear", "m:didDisappear",
          "dismissed", "s:willAppear", "s:didAppear"},
         false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto m = make("m", ModalPresentationStyle::FormSheet, Style::CoverVertical);
        ASSERT_TRUE(root->presentViewController(m, true, [this] { log.push_back("presented"); }));
        c.run(*this, *m);
        int most = ShownRoots();
        while (RunningTransitionCount() > 0) {
            RunFor(1.0 / 60);
            most = std::max(most, ShownRoots());
        }
        EXPECT_LE(most, 1);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(m->view()->window() != nullptr, c.shown);
        EXPECT_EQ(root->presentedViewController() == m.get(), c.shown);
        if (c.shown) {
            EXPECT_EQ(m->view()->superview()->presentationCenter(),
                      m->view()->superview()->center());
        }
        // Whatever is left goes at once.
        root->dismissViewControllerAnimated(false);
        EXPECT_EQ(ShownRoots(), 0);
    }
}

// A transition hurried to its end stops counting then, though its queued
// start or end timer is still to come; a presentation and a dismissal asked
// in one turn count as the one transition left.
TEST_F(ModalTransitionTest, AHurriedTransitionEndsItsCountAtOnce) {
    auto m = make("m", ModalPresentationStyle::FormSheet, ModalTransitionStyle::CoverVertical);
    ASSERT_TRUE(root->presentViewController(m, true));
    EXPECT_EQ(RunningTransitionCount(), 1);
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(RunningTransitionCount(), 0) << "dismissed before its start ran";

    ASSERT_TRUE(root->presentViewController(m, true));
    Turn();
    RunFor(kTransitionSeconds / 2);
    EXPECT_EQ(RunningTransitionCount(), 1);
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(RunningTransitionCount(), 0) << "dismissed while it rose";

    ASSERT_TRUE(root->presentViewController(m, false));
    root->dismissViewControllerAnimated(true);
    EXPECT_EQ(RunningTransitionCount(), 1);
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(RunningTransitionCount(), 0) << "its dismissal hurried before it started";

    ASSERT_TRUE(root->presentViewController(m, true));
    root->dismissViewControllerAnimated(true);
    EXPECT_EQ(RunningTransitionCount(), 1) << "the dismissal only";
    ASSERT_TRUE(TransitionsEnd());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(ShownRoots(), 0);
}

// The presenter let go of while its screen moves (a room left, a window
// closed): nothing it presented stays, nothing runs on what is gone, and no
// transition is left counted.
TEST_F(ModalTransitionTest, APresenterThatGoesMidTransitionLeavesNothing) {
    for (bool leaving : {false, true}) {
        SCOPED_TRACE(leaving ? "while its screen leaves" : "while its screen rises");
        auto presenter = page("p");
        window->addSubview(presenter->viewPtr());
        auto m = make("m", ModalPresentationStyle::FormSheet, ModalTransitionStyle::CoverVertical);
        std::weak_ptr<Page> gone = m;
        int completions = 0;
        ASSERT_TRUE(presenter->presentViewController(m, true, [&] { ++completions; }));
        m.reset();
        Turn();
        if (leaving) {
            RunFor(kTransitionSeconds);
            presenter->dismissViewControllerAnimated(true, [&] { ++completions; });
            Turn();
        }
        RunFor(kTransitionSeconds / 2);
        presenter->view()->removeFromSuperview();
        presenter.reset();
        EXPECT_EQ(ShownRoots(), 0);
        EXPECT_EQ(RunningTransitionCount(), 0);
        RunFor(1);
        EXPECT_TRUE(gone.expired());
        EXPECT_EQ(completions, leaving ? 1 : 0);
    }
}

// A test's reset of the loop drops the work that would end a transition:
// the count does not stay up.
TEST_F(ModalTransitionTest, ALoopResetEndsTheCount) {
    for (int turns : {0, 1}) {
        auto m = make("m", ModalPresentationStyle::FullScreen, ModalTransitionStyle::CrossDissolve);
        ASSERT_TRUE(root->presentViewController(m, true));
        if (turns) Turn();
        EXPECT_EQ(RunningTransitionCount(), 1);
        plat::RunLoop::Main().Reset();
        EXPECT_EQ(RunningTransitionCount(), 0);
        root->dismissViewControllerAnimated(false);
        EXPECT_EQ(RunningTransitionCount(), 0);
    }
}

// Flip horizontal: in the first half the screen shown turns about its
// vertical centre line to edge-on (its width scale 1 to 0), in the second
// the other turns from edge-on to whole; a dismissal turns them back. The
// presenter turns only when a full screen covers it; a sheet's container
// turns over the presenter, which stays.
TEST_F(ModalTransitionTest, FlipTurnsOneScreenOutAndTheOtherIn) {
    for (auto style : {ModalPresentationStyle::FullScreen, ModalPresentationStyle::FormSheet})
        for (bool present : {true, false}) {
            SCOPED_TRACE(std::string(present ? "present, " : "dismiss, ") + StyleName(style));
            auto m = make("m", style, ModalTransitionStyle::FlipHorizontal);
            if (!present) {
                ASSERT_TRUE(root->presentViewController(m, false));
            }
            const bool covers = style == ModalPresentationStyle::FullScreen;
            log.clear();
            bool completed = false;
            if (present)
                ASSERT_TRUE(root->presentViewController(m, true, [&] { completed = true; }));
            else
                root->dismissViewControllerAnimated(true, [&] { completed = true; });
            // Held: a sheet's container goes once the sheet has left.
            const ViewPtr shownHeld =
                (covers ? m->view() : m->view()->superview())->shared_from_this();
            View* shown = shownHeld.get();
            View* presenter = root->view();
            // Width scale of the screen leaving and of the one coming.
            View* out = present ? presenter : shown;
            View* in = present ? shown : presenter;
            auto width = [](View* v) { return v->presentationTransform().a; };
            Turn();
            const double q = kTransitionSeconds / 4;
            RunFor(q);
            if (covers || !present) {
                EXPECT_GT(width(out), 0.05);
                EXPECT_LT(width(out), 0.95);
            }
            if (covers || present) {
                EXPECT_NEAR(width(in), 0, 1e-3) << "waits edge-on for its half";
            }
            RunFor(q);
            // Half way both are edge-on (a sheet's presenter stays whole).
            EXPECT_NEAR(width(shown), 0, 1e-3);
            EXPECT_EQ(width(presenter) > 0.5, !covers);
            if (covers) {
                EXPECT_NEAR(width(presenter), 0, 1e-3);
                // Darkest edge-on: a black shade that turns with it.
                View* shade = nullptr;
                for (auto& v : window->subviews())
                    if (v->debugName == "flip-shade") shade = v.get();
                ASSERT_TRUE(shade);
                EXPECT_NEAR(shade->presentationAlpha(), 0.3, 1e-9);
                EXPECT_NEAR(width(shade), 0, 1e-3);
                EXPECT_FALSE(shade->isUserInteractionEnabled());
            }
            // Nothing turns up or down: only the width changes.
            EXPECT_DOUBLE_EQ(shown->presentationTransform().d, 1);
            EXPECT_EQ(shown->presentationCenter(), shown->center());
            RunFor(q);
            if (covers || present) {
                EXPECT_GT(width(in), 0.05);
                EXPECT_LT(width(in), 0.95);
            }
            EXPECT_FALSE(completed);
            ASSERT_TRUE(TransitionsEnd());
            EXPECT_TRUE(completed);
            for (auto& v : window->subviews()) EXPECT_NE(v->debugName, "flip-shade");
            // At rest: whole screens, no motion left, the calls all made.
            EXPECT_TRUE(presenter->transform().IsIdentity());
            EXPECT_TRUE(presenter->presentationTransform().IsIdentity());
            EXPECT_FALSE(presenter->isAnimating());
            EXPECT_TRUE(shown->transform().IsIdentity());
            EXPECT_FALSE(shown->isAnimating());
            if (present) {
                EXPECT_TRUE(shown->presentationTransform().IsIdentity());
                const Log in = covers ? Log{"root:willDisappear", "m:willAppear", "m:didAppear",
                                            "root:didDisappear"}
                                      : Log{"m:willAppear", "m:didAppear"};
                EXPECT_EQ(log, in);
                root->dismissViewControllerAnimated(false);
            } else {
                const Log away = covers ? Log{"m:willDisappear", "root:willAppear",
                                              "m:didDisappear", "root:didAppear"}
                                        : Log{"m:willDisappear", "m:didDisappear"};
                EXPECT_EQ(log, away);
                EXPECT_EQ(m->view()->window(), nullptr);
                EXPECT_EQ(ShownRoots(), 0);
            }
        }
}

// A flip interrupted half way ends in the state last asked for, both
// screens whole and still.
TEST_F(ModalTransitionTest, AnInterruptedFlipRestsWhole) {
    for (bool hurried : {false, true}) {
        SCOPED_TRACE(hurried ? "dismissed at once" : "dismissed animated");
        auto m =
            make("m", ModalPresentationStyle::FullScreen, ModalTransitionStyle::FlipHorizontal);
        ASSERT_TRUE(root->presentViewController(m, true));
        Turn();
        RunFor(kTransitionSeconds / 4);
        root->dismissViewControllerAnimated(!hurried);
        ASSERT_TRUE(TransitionsEnd());
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(ShownRoots(), 0);
        for (View* v : {root->view(), m->view()}) {
            EXPECT_TRUE(v->transform().IsIdentity());
            EXPECT_TRUE(v->presentationTransform().IsIdentity());
            EXPECT_FALSE(v->isAnimating());
        }
    }
}

// Partial curl: the presented screen goes under the presenter's, which
// lifts part way up and stays there, its lower part showing over the top of
// the screen; a touch on that part dismisses, and the presenter comes down
// again. Nothing of the presenter's own takes that touch.
TEST_F(ModalTransitionTest, PartialCurlLiftsThePresenterPartWay) {
    auto m = make("m", ModalPresentationStyle::FullScreen, ModalTransitionStyle::PartialCurl);
    View* presenter = root->view();
    const Point rest = presenter->center();
    const double height = presenter->frame().size.height;
    bool completed = false;
    ASSERT_TRUE(root->presentViewController(m, true, [&] { completed = true; }));
    auto index = [this](View* v) {
        auto& s = window->subviews();
        return std::find_if(s.begin(), s.end(), [v](auto& p) { return p.get() == v; }) - s.begin();
    };
    EXPECT_LT(index(m->view()), index(presenter)) << "under the presenter";
    Turn();
    RunFor(kTransitionSeconds / 2);
    const double y = presenter->presentationCenter().y;
    EXPECT_LT(y, rest.y - 1);
    EXPECT_GT(y, rest.y - height * 0.65 + 1);
    EXPECT_EQ(m->view()->presentationCenter(), m->view()->center()) << "the screen stays put";
    ASSERT_TRUE(TransitionsEnd());
    EXPECT_TRUE(completed);
    EXPECT_DOUBLE_EQ(presenter->presentationCenter().y, rest.y - height * 0.65);
    EXPECT_FALSE(presenter->isAnimating());
    // The lower part of the screen is the presented one's; the top is the curl.
    const Point low{500, height * 0.9}, top{500, height * 0.1};
    View* hitLow = window->hitTest(low);
    ASSERT_TRUE(hitLow);
    EXPECT_TRUE(hitLow->isDescendantOfView(m->view()));
    View* hitTop = window->hitTest(top);
    ASSERT_TRUE(hitTop);
    EXPECT_FALSE(hitTop->isDescendantOfView(presenter));
    EXPECT_FALSE(hitTop->isDescendantOfView(m->view()));
    log.clear();
    window->sendTouch(top, TouchPhase::Began);
    window->sendTouch(top, TouchPhase::Ended);
    Turn();
    RunFor(kTransitionSeconds / 2);
    EXPECT_GT(presenter->presentationCenter().y, rest.y - height * 0.65 + 1);
    EXPECT_LT(presenter->presentationCenter().y, rest.y - 1);
    View* second = window->hitTest(top);
    EXPECT_NE(second, hitTop) << "the curl takes no second touch";
    EXPECT_FALSE(second && second->isDescendantOfView(presenter))
        << "nor the screen on its way down";
    ASSERT_TRUE(TransitionsEnd());
    EXPECT_EQ(log, (Log{"m:willDisappear", "root:willAppear", "m:didDisappear", "root:didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(presenter->center(), rest);
    EXPECT_FALSE(presenter->isAnimating());
    EXPECT_EQ(window->subviews().size(), 1u) << "no curl left";
}

// A curl hurried or dismissed at once leaves the presenter where it rested.
TEST_F(ModalTransitionTest, ACurlDismissedAtOnceRestsThePresenter) {
    for (int turns : {0, 1}) {
        SCOPED_TRACE(turns ? "while it lifts" : "before it starts");
        auto m = make("m", ModalPresentationStyle::FullScreen, ModalTransitionStyle::PartialCurl);
        const Point rest = root->view()->center();
        ASSERT_TRUE(root->presentViewController(m, true));
        if (turns) Turn(), RunFor(kTransitionSeconds / 3);
        root->dismissViewControllerAnimated(false);
        EXPECT_EQ(root->view()->center(), rest);
        EXPECT_EQ(root->view()->presentationCenter(), rest);
        EXPECT_EQ(window->subviews().size(), 1u);
        // Presented and dismissed at once too.
        ASSERT_TRUE(root->presentViewController(m, false));
        EXPECT_LT(root->view()->center().y, rest.y);
        root->dismissViewControllerAnimated(false);
        EXPECT_EQ(root->view()->center(), rest);
        EXPECT_EQ(window->subviews().size(), 1u);
    }
}
