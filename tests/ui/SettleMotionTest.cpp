// Waiting for the motion asked for before a picture: a presentation asked in
// this turn starts and ends, a completion that asks for another is waited
// for too, a fade runs out, and a long motion is left running.

#include "UiTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Render.h"
#include "platform/ui/Transitions.h"

namespace {

using namespace ui;

class SettleMotionTest : public UiTest {};

TEST_F(SettleMotionTest, WaitsForWhatWasAskedAndLeavesLongMotionRunning) {
    Log log;
    auto root = std::make_shared<Page>(&log, "root");
    window->setRootViewController(root);
    auto first = std::make_shared<Page>(&log, "first");
    auto second = std::make_shared<Page>(&log, "second");
    // A presentation whose completion dismisses it and presents another.
    root->presentViewController(first, true, [&] {
        root->dismissViewControllerAnimated(false);
        root->presentViewController(second, true);
    });
    EXPECT_EQ(RunningTransitionCount(), 1);  // asked, not started: nothing set yet
    auto fading = std::make_shared<View>(Rect(0, 0, 10, 10));
    auto sliding = std::make_shared<View>(Rect(0, 0, 10, 10));
    window->addSubview(fading);
    window->addSubview(sliding);
    View::animate(0.3, [&] { fading->setAlpha(0); });
    View::animate(10, [&] { sliding->setCenter(Point{500, 5}); });
    const double start = plat::Now();
    ASSERT_TRUE(SettleMotion());
    EXPECT_EQ(root->presentedViewController(), second.get());
    EXPECT_EQ(RunningTransitionCount(), 0);
    EXPECT_FALSE(second->view()->superview()->isAnimating());
    EXPECT_FALSE(fading->isAnimating());
    EXPECT_TRUE(sliding->isAnimating()) << "a motion of seconds goes on";
    EXPECT_LT(plat::Now() - start, 2 * kTransitionSeconds + kLongestSettledAnimation);
    // A picture taken now shows the second page at rest.
    auto shown = std::make_shared<Page>(&log, "third");
    root->dismissViewControllerAnimated(false);
    root->presentViewController(shown, true);
    EXPECT_FALSE(WritePicture(window.get(), "settle-motion").empty());
    EXPECT_EQ(RunningTransitionCount(), 0);
    EXPECT_EQ(shown->view()->window(), window.get());
}

}  // namespace
