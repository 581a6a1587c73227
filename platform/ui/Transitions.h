#pragma once
// Screen transitions (presentations, dismissals, pushes, pops, popovers) as
// the toolkit runs them: each starts once the run loop's current turn ends,
// so the frames a caller sets in that turn are where the views land, and
// moves on the run loop's clock. Tests and the tour wait until none runs.

#include <functional>
#include <memory>

namespace ui {

// The usual length of a screen transition, in seconds.
inline constexpr double kTransitionSeconds = 0.35;

// Runs `start` when the current turn of the main run loop ends.
void StartAfterThisTurn(std::function<void()> start);

// Transitions asked for and not yet ended (a transition counts from the
// request, before it starts moving). A reset of the main run loop drops the
// work that would end them, so it clears the count.
int RunningTransitionCount();

// Counts one transition for as long as the returned hold lives. A transition
// keeps it only in the work that starts and ends it (a posted start, an end
// timer), so work the loop drops (a test's reset) ends its count too.
std::shared_ptr<void> HoldTransition();

class Window;
// A screen transition's hold: it counts as HoldTransition does, and no touch
// reaches anything in `window` (if any) until it goes.
std::shared_ptr<void> HoldScreenTransition(Window* window);

// View animations running whose completions fall due by `time` on the
// process clock (a picture waits for a fade, not for a line that scrolls for
// ten seconds).
int RunningAnimationCountEndingBy(double time);

// Pumps the main run loop until every transition asked for has started and
// ended, and every view animation that ends within `longest` seconds of
// that has ended too (their completions may ask for more: those are waited
// for as well), or `timeout` passes on the process clock; answers whether
// all ended. Longer motions (a line that scrolls for seconds) go on. Motion
// that starts after the current turn holds a transition (HoldTransition)
// from the request on, so that this waits for it too.
inline constexpr double kLongestSettledAnimation = 1;
bool SettleMotion(double timeout = 5, double longest = kLongestSettledAnimation);

}  // namespace ui
