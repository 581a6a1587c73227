#include "platform/ui/Transitions.h"

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {
int g_running = 0;
}  // namespace

void StartAfterThisTurn(std::function<void()> start) {
    plat::RunLoop::Main().Post(std::move(start));
}

void TransitionBegan() {
    ++g_running;
}

void TransitionEnded() {
    if (g_running > 0) --g_running;
}

int RunningTransitionCount() {
    return g_running;
}

std::shared_ptr<void> HoldTransition() {
    TransitionBegan();
    return std::shared_ptr<void>(new char, [](void* p) {
        delete static_cast<char*>(p);
        TransitionEnded();
    });
}

}  // namespace ui
