#pragma once
// Whether a step moves a screen as it should: half way through a transition
// on the virtual clock, the view that comes or goes is still moving when the
// step asked for an animation, and already where the step leaves it when it
// did not. Tables of steps share this one checker.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/View.h"

namespace testsupport {

enum class Moves { Animated, AtOnce };

// The view or a view above it moves now.
inline bool Moving(const ui::View* v) {
    for (; v; v = v->superview())
        if (v->isAnimating()) return true;
    return false;
}

// The view is in a window, and neither it nor a view above it is hidden.
inline bool OnScreen(const ui::View* v) {
    if (!v || !v->window()) return false;
    for (; v; v = v->superview())
        if (v->isHidden()) return false;
    return true;
}

// A step of a table: what it does, and whether its view comes (`arrives`)
// or goes. `step` does it and answers the view to watch: for a view that
// goes, taken before the step (the pointer keeps it alive).
struct MotionStep {
    std::string what;
    Moves asked;
    bool arrives;
    std::function<ui::ViewPtr()> step;
};

// Runs the step, checks its view half way through a transition, then lets
// every motion end (bounded), so the next step starts from rest.
inline ::testing::AssertionResult MovesAsAsked(const MotionStep& s) {
    ui::ViewPtr view = s.step();
    if (!view) return ::testing::AssertionFailure() << s.what << ": no view to watch";
    plat::RunLoop::Main().RunFor(ui::kTransitionSeconds / 2);
    const bool shown = OnScreen(view.get()), moving = shown && Moving(view.get());
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    if (s.asked == Moves::Animated && !moving)
        result = ::testing::AssertionFailure() << s.what << ": asked animated, but half way it "
                                               << (shown ? "already rests" : "is already gone");
    if (s.asked == Moves::AtOnce && (moving || shown != s.arrives))
        result = ::testing::AssertionFailure()
                 << s.what << ": asked without animation, but half way it "
                 << (moving  ? "still moves"
                     : shown ? "still shows"
                             : "is not shown");
    if (!ui::SettleMotion()) result = ::testing::AssertionFailure() << s.what << ": never rests";
    return result;
}

}  // namespace testsupport
