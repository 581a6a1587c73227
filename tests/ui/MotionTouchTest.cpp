// Views that an animation moves take no touch while they move, unless the
// animation allows it: what a tap reaches at the start, half way and after
// the end, how an interrupted motion frees its views, and a motion that
// repeats for as long as it runs.
#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"

using namespace ui;

namespace {

// A panel with a button, over a button beneath that counts what reaches it.
class MotionTouchTest : public UiTest {
  public:
    using UiTest::window;

  protected:
    void SetUp() override {
        UiTest::SetUp();
        beneath = std::make_shared<Button>(window->bounds());
        beneath->addTarget(
            nullptr, [this](Control*) { ++beneathTaps; }, ControlEventTouchUpInside);
        window->addSubview(beneath);
        panel = std::make_shared<View>(Rect(100, 100, 300, 200));
        button = std::make_shared<Button>(Rect(50, 50, 100, 60));
        button->addTarget(
            nullptr, [this](Control*) { ++buttonTaps; }, ControlEventTouchUpInside);
        panel->addSubview(button);
        window->addSubview(panel);
    }
    // A finger on the button where it lands (its model place).
    void tapButton() {
        const Point at = button->convertPointToView(button->bounds().Center(), nullptr);
        window->sendTouch(at, TouchPhase::Began);
        window->sendTouch(at, TouchPhase::Ended);
    }
    // Which of the two a tap on the button's place reached.
    std::string tapReaches() {
        const int onButton = buttonTaps, onBeneath = beneathTaps;
        tapButton();
        if (buttonTaps > onButton) return "button";
        if (beneathTaps > onBeneath) return "beneath";
        return "nothing";
    }

  public:
    std::shared_ptr<Button> beneath, button;
    std::shared_ptr<View> panel;
    int buttonTaps = 0, beneathTaps = 0;
};

// One second of motion; taps at its start, half way and once it has ended.
TEST_F(MotionTouchTest, AMovingViewAndItsSubviewsTakeNoTouchUnlessAllowed) {
    struct Case {
        const char* name;
        std::function<void(MotionTouchTest&)> start;
        const char *atStart, *halfWay, *after;
    };
    const auto move = [](unsigned options, double delay = 0) {
        return [options, delay](MotionTouchTest& t) {
            View::animate(
                1,
                [&] {
                    t.panel->setCenter({300, 250});
                },
                {}, delay, options);
        };
    };
    const std::vector<Case> cases = {
        {"moved", move(AnimationOptionNone), "beneath", "beneath", "button"},
        {"moved, eased in, touches allowed",
         move(AnimationOptionAllowUserInteraction | AnimationOptionCurveEaseIn), "button", "button",
         "button"},
        {"moved after a delay of 0.5 s (the delay counts)", move(AnimationOptionNone, 0.5),
         "beneath", "beneath", "button"},
        {"faded", [](MotionTouchTest& t) { View::animate(1, [&] { t.panel->setAlpha(0.5); }); },
         "beneath", "beneath", "button"},
        {"scaled",
         [](MotionTouchTest& t) {
             View::animate(1, [&] { t.panel->setTransform(AffineTransform::MakeScale(1.1, 1.1)); });
         },
         "beneath", "beneath", "button"},
        {"only the button moved: the panel takes the touch",
         [](MotionTouchTest& t) { View::animate(1, [&] {
                                      t.button->setCenter({110, 90});
                                  }); },
         "nothing", "nothing", "button"},
        {"animated to where it is: nothing moves",
         [](MotionTouchTest& t) { View::animate(1, [&] { t.panel->setFrame(t.panel->frame()); }); },
         "button", "button", "button"},
        {"the begin/commit form",
         [](MotionTouchTest& t) {
             View::beginAnimations();
             View::setAnimationDuration(1);
             t.panel->setCenter({300, 250});
             View::commitAnimations();
         },
         "button", "button", "button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->setFrame(Rect(100, 100, 300, 200));
        panel->setAlpha(1);
        panel->setTransform(AffineTransform());
        button->setFrame(Rect(50, 50, 100, 60));
        c.start(*this);
        EXPECT_EQ(tapReaches(), c.atStart);
        RunFor(0.5);
        EXPECT_EQ(tapReaches(), c.halfWay);
        ASSERT_TRUE(RunUntil([] { return View::runningAnimationCount() == 0; }));
        EXPECT_EQ(tapReaches(), c.after);
    }
}

// A motion cut short frees its views when the motion they then follow ends.
TEST_F(MotionTouchTest, AnInterruptedMotionFreesTouchesWhenItsMotionEnds) {
    struct Case {
        const char* name;
        std::function<void(MotionTouchTest&)> interrupt;  // half way through
        const char* justAfter;                            // 0.05 s later
        const char* at0_7;                                // 0.7 s from the start
    };
    const std::vector<Case> cases = {
        {"a value set outside any animation (the motion ends there at 1 s)",
         [](MotionTouchTest& t) {
             t.panel->setCenter({320, 260});
         },
         "beneath", "beneath"},
        {"a new animation of 0.1 s",
         [](MotionTouchTest& t) { View::animate(0.1, [&] {
                                      t.panel->setCenter({320, 260});
                                  }); },
         "beneath", "button"},
        {"a new animation that allows touches",
         [](MotionTouchTest& t) {
             View::animate(
                 1,
                 [&] {
                     t.panel->setCenter({320, 260});
                 },
                 {}, 0, AnimationOptionAllowUserInteraction);
         },
         "button", "button"},
        {"a zero-length animation",
         [](MotionTouchTest& t) { View::animate(0, [&] {
                                      t.panel->setCenter({320, 260});
                                  }); },
         "button", "button"},
        {"taken out of the window and put back",
         [](MotionTouchTest& t) {
             t.panel->removeFromSuperview();
             t.window->addSubview(t.panel);
         },
         "button", "button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->setFrame(Rect(100, 100, 300, 200));
        View::animate(1, [&] { panel->setCenter({300, 250}); });
        RunFor(0.5);
        ASSERT_EQ(tapReaches(), "beneath");
        c.interrupt(*this);
        RunFor(0.05);
        EXPECT_EQ(tapReaches(), c.justAfter);
        RunFor(0.15);
        EXPECT_EQ(tapReaches(), c.at0_7);
        ASSERT_TRUE(RunUntil([] { return View::runningAnimationCount() == 0; }));
        EXPECT_EQ(tapReaches(), "button");
    }
}

// A motion started again from its own completion, as the app's strips
// repeat theirs, holds touches for as long as it goes on; stopped, the view
// takes them once its last pass has ended. Allowed, it never holds them.
TEST_F(MotionTouchTest, ARepeatingMotionHoldsTouchesWhileItRuns) {
    for (unsigned options :
         {unsigned(AnimationOptionNone), unsigned(AnimationOptionAllowUserInteraction)}) {
        const bool allowed = options != AnimationOptionNone;
        SCOPED_TRACE(allowed ? "touches allowed" : "default");
        bool running = true;
        std::function<void()> pass = [&] {
            if (!running) return;
            panel->setCenter({250, 200});
            View::animate(
                0.5,
                [&] {
                    panel->setCenter({300, 250});
                },
                [&](bool) { pass(); }, 0, options);
        };
        pass();
        // Never at a pass's end: 0.35 s steps.
        for (int i = 1; i <= 8; ++i) {
            RunFor(0.35);
            EXPECT_EQ(tapReaches(), allowed ? "button" : "beneath") << "at " << 0.35 * i;
        }
        running = false;
        ASSERT_TRUE(RunUntil([] { return View::runningAnimationCount() == 0; }));
        EXPECT_EQ(tapReaches(), "button");
    }
}

}  // namespace
