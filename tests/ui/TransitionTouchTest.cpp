// No touch reaches anything in a window while a screen moves in it (a
// presentation or a dismissal of any style, a push, a pop), nor anything
// under a popover still unseen or fading in; touches are taken again when
// the motion ends, however it ends.
#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Transitions.h"

using namespace ui;

namespace {

class TransitionTouchTest : public UiTest {
  public:
    using UiTest::window;

  protected:
    void SetUp() override {
        UiTest::SetUp();
        presenter = std::make_shared<Page>(&log, "presenter");
        window->setRootViewController(presenter);
        presenterAt = placeOf(*presenter);
    }
    void TearDown() override {
        shown.reset();
        nav.reset();
        popover.reset();
        presenter.reset();
        UiTest::TearDown();
    }

  public:  // The window point at the centre of the page's button, where it lands.
    static Point placeOf(Page& p) {
        return p.button->convertPointToView(p.button->bounds().Center(), nullptr);
    }
    // Which button a finger at `at` fires: "presenter", "shown" or "nothing".
    std::string tapReaches(Point at) {
        const int before = presenter->taps, shownBefore = shown ? shown->taps : 0;
        window->sendTouch(at, TouchPhase::Began);
        window->sendTouch(at, TouchPhase::Ended);
        if (presenter->taps > before) return "presenter";
        if (shown && shown->taps > shownBefore) return "shown";
        return "nothing";
    }
    // A screen to present: its button low enough to show beside a curled
    // presenter.
    std::shared_ptr<Page> screen(ModalPresentationStyle style, ModalTransitionStyle transition) {
        auto p = std::make_shared<Page>(&log, "shown");
        p->modalPresentationStyle = style;
        p->modalTransitionStyle = transition;
        p->view();
        p->button->setFrame(Rect(100, 400, 200, 100));
        return p;
    }
    // Half way through the transition asked for in this turn.
    void halfWay() {
        RunFor(kTransitionSeconds / 2);
        ASSERT_GT(RunningTransitionCount(), 0);
    }
    // A navigation holding `first` in a part of the presenter's screen,
    // beside its button.
    void embedNavigation(std::shared_ptr<Page> first) {
        nav = std::make_shared<NavigationController>(first);
        presenter->addChildViewController(nav);
        nav->view()->setFrame(Rect(400, 300, 400, 300));
        presenter->view()->addSubview(nav->viewPtr());
        ASSERT_TRUE(SettleMotion());
    }

    Log log;
    std::shared_ptr<Page> presenter, shown;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<PopoverController> popover;
    Point presenterAt;
};

// Every style, coming in and leaving: half way a finger on the presenter's
// button or on the moving screen's reaches nothing; once it ends, the screen
// on top takes it.
TEST_F(TransitionTouchTest, NoTouchReachesTheWindowWhileAPresentedScreenMoves) {
    struct Case {
        const char* name;
        ModalPresentationStyle style;
        ModalTransitionStyle transition;
    };
    using S = ModalPresentationStyle;
    using T = ModalTransitionStyle;
    const std::vector<Case> cases = {
        {"full screen, cover vertical", S::FullScreen, T::CoverVertical},
        {"full screen, cross dissolve", S::FullScreen, T::CrossDissolve},
        {"full screen, flip", S::FullScreen, T::FlipHorizontal},
        {"full screen, partial curl", S::FullScreen, T::PartialCurl},
        {"form sheet, cover vertical", S::FormSheet, T::CoverVertical},
        {"form sheet, cross dissolve", S::FormSheet, T::CrossDissolve},
        {"form sheet, flip", S::FormSheet, T::FlipHorizontal},
        {"page sheet, cover vertical", S::PageSheet, T::CoverVertical},
        {"page sheet, cross dissolve", S::PageSheet, T::CrossDissolve},
    };
    for (const Case& c : cases) {
        for (bool coming : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (coming ? ", presented" : ", dismissed"));
            shown = screen(c.style, c.transition);
            if (coming) {
                ASSERT_TRUE(presenter->presentViewController(shown, true));
            } else {
                ASSERT_TRUE(presenter->presentViewController(shown, false));
                presenter->dismissViewControllerAnimated(true);
            }
            ASSERT_NO_FATAL_FAILURE(halfWay());
            EXPECT_EQ(tapReaches(presenterAt), "nothing");
            EXPECT_EQ(tapReaches(placeOf(*shown)), "nothing");
            ASSERT_TRUE(SettleMotion());
            if (coming) {
                EXPECT_EQ(tapReaches(placeOf(*shown)), "shown");
                presenter->dismissViewControllerAnimated(false);
            } else {
                EXPECT_EQ(tapReaches(presenterAt), "presenter");
            }
            ASSERT_FALSE(window->holdsTouches());
        }
    }
}

// A push or a pop in a navigation that fills part of the window: beside it,
// too, nothing takes a touch until the slide ends.
TEST_F(TransitionTouchTest, NoTouchReachesTheWindowWhileANavigationSlides) {
    struct Case {
        const char* name;
        std::function<void(TransitionTouchTest&)> slide;
    };
    const std::vector<Case> cases = {
        {"push",
         [](TransitionTouchTest& t) {
             t.nav->pushViewController(std::make_shared<Page>(&t.log, "next"), true);
         }},
        {"pop",
         [](TransitionTouchTest& t) {
             t.nav->pushViewController(std::make_shared<Page>(&t.log, "next"), false);
             t.nav->popViewControllerAnimated(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown = std::make_shared<Page>(&log, "shown");
        ASSERT_NO_FATAL_FAILURE(embedNavigation(shown));
        c.slide(*this);
        ASSERT_NO_FATAL_FAILURE(halfWay());
        EXPECT_EQ(tapReaches(presenterAt), "nothing");
        ASSERT_TRUE(SettleMotion());
        EXPECT_EQ(tapReaches(presenterAt), "presenter");
        nav->view()->removeFromSuperview();
    }
}

// However a transition ends early, touches come back at once: nothing is
// left holding the window.
TEST_F(TransitionTouchTest, ATransitionCutShortLeavesNoTouchHeld) {
    struct Case {
        const char* name;
        std::function<void(TransitionTouchTest&)> start, cut;
    };
    const auto present = [](TransitionTouchTest& t) {
        t.shown = t.screen(ModalPresentationStyle::FormSheet, ModalTransitionStyle::CoverVertical);
        ASSERT_TRUE(t.presenter->presentViewController(t.shown, true));
    };
    const auto push = [](TransitionTouchTest& t) {
        t.embedNavigation(std::make_shared<Page>(&t.log, "first"));
        t.nav->pushViewController(std::make_shared<Page>(&t.log, "next"), true);
    };
    const std::vector<Case> cases = {
        {"a presentation dismissed at once", present,
         [](TransitionTouchTest& t) { t.presenter->dismissViewControllerAnimated(false); }},
        {"a dismissal hurried",
         [](TransitionTouchTest& t) {
             t.shown =
                 t.screen(ModalPresentationStyle::FullScreen, ModalTransitionStyle::CrossDissolve);
             ASSERT_TRUE(t.presenter->presentViewController(t.shown, false));
             t.presenter->dismissViewControllerAnimated(true);
         },
         [](TransitionTouchTest& t) { t.presenter->dismissViewControllerAnimated(false); }},
        {"the presenter let go of (another root takes its place)", present,
         [](TransitionTouchTest& t) {
             auto next = std::make_shared<Page>(&t.log, "presenter");
             t.window->setRootViewController(next);
             t.presenter = next;
             t.shown.reset();
         }},
        {"a push followed by a pop at once", push,
         [](TransitionTouchTest& t) { t.nav->popViewControllerAnimated(false); }},
        {"the loop's work dropped", push,
         [](TransitionTouchTest&) { plat::RunLoop::Main().Reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start(*this);
        ASSERT_NO_FATAL_FAILURE(halfWay());
        ASSERT_EQ(tapReaches(presenterAt), "nothing");
        c.cut(*this);
        EXPECT_EQ(tapReaches(presenterAt), "presenter");
        ASSERT_TRUE(SettleMotion());
        if (nav) nav->view()->removeFromSuperview();
        nav.reset();
        shown.reset();
    }
}

// A window closed mid-transition: the transition still ends, holding nothing.
TEST_F(TransitionTouchTest, AWindowClosedMidTransitionEndsItsTransitionsQuietly) {
    shown = screen(ModalPresentationStyle::FullScreen, ModalTransitionStyle::CoverVertical);
    ASSERT_TRUE(presenter->presentViewController(shown, true));
    ASSERT_NO_FATAL_FAILURE(halfWay());
    window.reset();
    ASSERT_TRUE(SettleMotion());
    EXPECT_EQ(RunningTransitionCount(), 0);
}

// A popover catches every touch from the moment it is presented: while it is
// unseen or fades in a touch, beside the panel or on it, goes nowhere and it
// stays; once shown, a touch beside it closes it and reaches nothing else.
TEST_F(TransitionTouchTest, APopoverComingInCatchesTouchesAndAnswersThemOnceShown) {
    struct Case {
        const char* name;
        double after;  // seconds from the request
    };
    const std::vector<Case> cases = {
        {"unseen (its fade not started)", 0},
        {"fading in", PopoverController::kFadeSeconds / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown = std::make_shared<Page>(&log, "shown");
        popover = std::make_shared<PopoverController>(shown);
        popover->popoverContentSize = Size{400, 300};
        popover->presentPopoverFromRect(Rect(500, 700, 40, 40), presenter->view(),
                                        PopoverArrowDirectionDown, true);
        if (c.after > 0) RunFor(c.after);
        EXPECT_EQ(tapReaches(presenterAt), "nothing");
        EXPECT_EQ(tapReaches(placeOf(*shown)), "nothing");
        EXPECT_TRUE(popover->isPopoverVisible());
        ASSERT_TRUE(SettleMotion());
        ASSERT_TRUE(popover->isPopoverVisible());
        EXPECT_EQ(tapReaches(placeOf(*shown)), "shown");
        EXPECT_EQ(tapReaches(presenterAt), "nothing");
        EXPECT_FALSE(popover->isPopoverVisible());
        ASSERT_TRUE(SettleMotion());
        EXPECT_EQ(tapReaches(presenterAt), "presenter");
    }
}

}  // namespace
