#include "platform/ui/Transitions.h"

#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
int g_transitionHolds = 0;
std::uint64_t g_transitionHoldResets = 0;  // the loop's reset count the tally belongs to

// The loop's reset count, with the tally of the holds made since it. A reset
// drops the work that keeps the holds, so the tally starts again from none
// and a hold made before it ends nothing when it goes.
std::uint64_t TransitionHoldEpoch() {
    const std::uint64_t resets = plat::RunLoop::Main().ResetCount();
    if (resets != g_transitionHoldResets) {
        g_transitionHoldResets = resets;
        g_transitionHolds = 0;
    }
    return resets;
}
}  // namespace

void StartAfterThisTurn(std::function<void()> start) {
    plat::RunLoop::Main().Post(std::move(start));
}

int RunningTransitionCount() {
    TransitionHoldEpoch();
    return g_transitionHolds;
}

std::shared_ptr<void> HoldTransition() {
    const std::uint64_t epoch = TransitionHoldEpoch();
    ++g_transitionHolds;
    return std::shared_ptr<void>(new char, [epoch](void* p) {
        delete static_cast<char*>(p);
        if (TransitionHoldEpoch() == epoch && g_transitionHolds > 0) --g_transitionHolds;
    });
}

std::shared_ptr<void> HoldScreenTransition(Window* window) {
    using Holds = std::pair<std::shared_ptr<void>, std::shared_ptr<void>>;
    return std::make_shared<Holds>(HoldTransition(), window ? window->holdTouches() : nullptr);
}

bool SettleMotion(double timeout, double longest) {
    plat::RunLoop& loop = plat::RunLoop::Main();
    const double end = plat::Now() + timeout;
    while (true) {
        if (!loop.RunUntil([] { return RunningTransitionCount() == 0; }, end - plat::Now()))
            return false;
        const double by = plat::Now() + longest;
        // A completion that asks for a transition sends the wait back to it.
        if (!loop.RunUntil(
                [by] {
                    return RunningTransitionCount() > 0 || RunningAnimationCountEndingBy(by) == 0;
                },
                end - plat::Now()))
            return false;
        if (RunningTransitionCount() == 0) return true;
    }
}

}  // namespace ui
