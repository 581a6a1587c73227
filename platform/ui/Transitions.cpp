#include "platform/ui/Transitions.h"

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {
int g_running = 0;
std::uint64_t g_resets = 0;  // the loop's reset count the tally belongs to

// Tickets are the loop's reset count plus one, so 0 stays "no ticket".
std::uint64_t Current() {
    const std::uint64_t resets = plat::RunLoop::Main().ResetCount();
    if (resets != g_resets) {
        g_resets = resets;
        g_running = 0;
    }
    return resets + 1;
}
}  // namespace

void StartAfterThisTurn(std::function<void()> start) {
    plat::RunLoop::Main().Post(std::move(start));
}

std::uint64_t TransitionBegan() {
    const std::uint64_t ticket = Current();
    ++g_running;
    return ticket;
}

void TransitionEnded(std::uint64_t ticket) {
    if (Current() != ticket && ticket != 0) return;
    if (g_running > 0) --g_running;
}

int RunningTransitionCount() {
    Current();
    return g_running;
}

std::shared_ptr<void> HoldTransition() {
    const std::uint64_t ticket = TransitionBegan();
    return std::shared_ptr<void>(new char, [ticket](void* p) {
        delete static_cast<char*>(p);
        TransitionEnded(ticket);
    });
}

}  // namespace ui
