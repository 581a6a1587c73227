// The media clock that paces pictures: runs at wall-clock speed from a start
// value, can be paused, resumed and moved.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/media/CMMutex.h"

class CMediaClock {
  public:
    using TimeSource = uint32_t (*)();

    // Wall time comes from PlatTimeMs unless a test gives its own source.
    explicit CMediaClock(TimeSource now = nullptr);

    void Start(uint32_t value, bool paused);
    void Pause();
    void Resume();
    uint32_t Now();
    void Set(uint32_t value);
    void Reset();
    bool IsRunning() const { return m_running.load(); }

  private:
    uint32_t Elapsed(uint32_t wall) const;

    uint32_t m_start = 0;
    uint32_t m_current = 0;
    uint32_t m_lastWall = 0;
    bool m_paused = false;
    int32_t m_rate = 1;
    std::atomic<bool> m_running{false};
    CMMutex m_mutex;
    TimeSource m_now;
};
