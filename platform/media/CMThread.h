#pragma once

#include <atomic>
#include <cstdint>

#include "platform/media/CMEvent.h"
#include "platform/media/PlatSync.h"

// Base of the player's threads: the body is Run, which loops while the exit
// flag is 0 and ends by calling the base Run.
class CMThread {
  public:
    CMThread() = default;
    virtual ~CMThread();
    CMThread(const CMThread&) = delete;
    CMThread& operator=(const CMThread&) = delete;

    // 1 when the thread runs (already or newly started), 0 when it cannot be made.
    int32_t Start();
    int32_t Resume() { return 1; }
    int32_t Sleep(int32_t milliseconds) { return PlatThreadSleep(nullptr, milliseconds); }
    // Sets the exit flag, waits for the body to end and joins it. Derived
    // classes that own resources used by Run call this from their own
    // destructor, before those resources go away.
    int32_t Exit();

    bool IsRunning() const { return m_hThread != nullptr; }

  protected:
    // The base body signals the end of the thread.
    virtual int32_t Run();

    std::atomic<int32_t> m_nExit{0};

  private:
    static void* Entry(void* self);

    std::atomic<PlatThread*> m_hThread{nullptr};
    CMEvent* m_pEvent = nullptr;
};
