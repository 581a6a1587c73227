#pragma once
// A display link on the main run loop: sees the loop's refreshes (a frame
// timer at 60 Hz on the process clock, virtual in tests) and calls back on
// every n-th one, counted on the clock's numbering of refreshes (see
// RunLoop::RefreshIndex), so it keeps its phase when the loop rests them.
// Scheduled in the default run-loop mode only, so it pauses while the loop
// runs another mode. Safe to invalidate or destroy from its own callback.

#include <functional>
#include <memory>

#include "platform/foundation/RunLoop.h"

namespace gx {

class GxDisplayLink {
  public:
    explicit GxDisplayLink(std::function<void()> callback);
    ~GxDisplayLink();
    GxDisplayLink(const GxDisplayLink&) = delete;
    GxDisplayLink& operator=(const GxDisplayLink&) = delete;

    // Refreshes per callback; values below 1 count as 1.
    void setFrameInterval(int interval);
    int getFrameInterval() const;
    void addToRunLoop(plat::RunLoop& loop, plat::RunLoopMode mode = plat::RunLoopMode::Default);
    void invalidate();
    bool isValid() const;
    // Refreshes seen and callbacks made since scheduling.
    unsigned long refreshCount() const;
    unsigned long fireCount() const;

  private:
    struct State {
        std::function<void()> callback;
        int interval = 1;
        bool valid = true;
        unsigned long refreshes = 0;
        unsigned long fires = 0;
    };
    std::shared_ptr<State> m_state;
    plat::RunLoop* m_pLoop = nullptr;
    plat::RunLoop::TimerId m_timer = 0;
};

}  // namespace gx
