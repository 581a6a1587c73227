/*
 * Wraps a platform mutex handle in an object, with a guard that locks on construction and unlocks
 * on destruction.
 */
#pragma once

#include <cstdint>

#include "platform/media/PlatSync.h"

class CMMutex {
  public:
    CMMutex();
    virtual ~CMMutex();
    CMMutex(const CMMutex&) = delete;
    CMMutex& operator=(const CMMutex&) = delete;

    int32_t Lock() { return PlatMutexLock(m_hMutex); }
    int32_t Unlock() { return PlatMutexUnlock(m_hMutex); }

  private:
    PlatMutex* m_hMutex;
};

// Holds a CMMutex for the scope.
class CMAutoLock {
  public:
    // The guard keeps only a reference, so the mutex must outlive it.
    explicit CMAutoLock(CMMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~CMAutoLock() { m_mutex.Unlock(); }
    CMAutoLock(const CMAutoLock&) = delete;
    CMAutoLock& operator=(const CMAutoLock&) = delete;

  private:
    CMMutex& m_mutex;
};
