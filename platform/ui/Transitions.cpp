#include "platform/ui/Transitions.h"

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {
int g_transitionCount = 0;
std::uint64_t g_transitionResets = 0;  // the loop's reset count the tally belongs to

// Tickets are the loop's reset count plus one, so 0 stays "no ticket".
std::uint64_t CurrentTicket() {
    const std::uint64_t resets = plat::RunLoop::Main().ResetCount();
    if (resets != g_transitionResets) {
        g_transitionResets = resets;
        g_transitionCount = 0;
    }
    return resets + 1;
}
}  // namespace

void StartAfterThisTurn(std::function<void()> start) {
    plat::RunLoop::Main().Post(std::move(start));
}

std::uint64_t TransitionBegan() {
    const std::uint64_t ticket = CurrentTicket();
    ++g_transitionCount;
    return ticket;
}

void TransitionEnded(std::uint64_t ticket) {
    if (CurrentTicket() != ticket && ticket != 0) return;
    if (g_transitionCount > 0) --g_transitionCount;
}

int RunningTransitionCount() {
    CurrentTicket();
    return g_transitionCount;
}

std::shared_ptr<void> HoldTransition() {
    const std::uint64_t ticket = TransitionBegan();
    return std::shared_ptr<void>(new char, [ticket](void* p) {
        delete static_cast<char*>(p);
        TransitionEnded(ticket);
    });
}

}  // namespace ui
