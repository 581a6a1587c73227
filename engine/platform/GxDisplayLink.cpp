#include "engine/platform/GxDisplayLink.h"

#include "platform/foundation/Clock.h"

namespace gx {

GxDisplayLink::GxDisplayLink(std::function<void()> callback) : m_state(std::make_shared<State>()) {
    m_state->callback = std::move(callback);
}

GxDisplayLink::~GxDisplayLink() {
    invalidate();
}

void GxDisplayLink::setFrameInterval(int interval) {
    m_state->interval = interval < 1 ? 1 : interval;
}

int GxDisplayLink::getFrameInterval() const {
    return m_state->interval;
}

void GxDisplayLink::addToRunLoop(plat::RunLoop& loop, plat::RunLoopMode mode) {
    if (!m_state->valid || m_pLoop) return;
    m_pLoop = &loop;
    // The timer holds the state, not this object, so the callback may destroy us.
    std::shared_ptr<State> state = m_state;
    plat::RunLoop* on = &loop;
    m_timer = loop.AddFrameTimer(
        [state, on] {
            if (!state->valid) return;
            ++state->refreshes;
            // Every n-th refresh of the process clock's numbering, so links
            // and displays of one rate keep one phase, however the loop rested.
            const long long every = state->interval;
            const long long index = plat::RunLoop::RefreshIndex(plat::GetClock().Now());
            if (const long long off = ((index % every) + every) % every; off != 0) {
                // Nothing to do before the refresh we fire at.
                on->NoteIdleRefresh(plat::RunLoop::RefreshTime(index - off + every));
                return;
            }
            ++state->fires;
            // Copy: the callback may invalidate the link and clear the state.
            std::function<void()> fn = state->callback;
            fn();
        },
        mode);
}

void GxDisplayLink::invalidate() {
    if (!m_state->valid) return;
    m_state->valid = false;
    if (m_pLoop) m_pLoop->CancelTimer(m_timer);
    m_pLoop = nullptr;
    m_timer = 0;
}

bool GxDisplayLink::isValid() const {
    return m_state->valid;
}
unsigned long GxDisplayLink::refreshCount() const {
    return m_state->refreshes;
}
unsigned long GxDisplayLink::fireCount() const {
    return m_state->fires;
}

}  // namespace gx
