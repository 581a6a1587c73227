#pragma once

#include <cstdint>

#include "platform/media/PlatSync.h"

// A bare condition (see PlatEvent): signals given while nobody waits are lost.
class CMEvent {
  public:
    CMEvent();
    virtual ~CMEvent();
    CMEvent(const CMEvent&) = delete;
    CMEvent& operator=(const CMEvent&) = delete;

    int32_t Wait(int32_t timeout) { return PlatEventWait(m_hEvent, timeout); }
    int32_t Signal() { return PlatEventSignal(m_hEvent); }
    int32_t Reset() { return PlatEventReset(m_hEvent); }

  private:
    PlatEvent* m_hEvent;
};
