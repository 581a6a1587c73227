// Mutexes, events, threads, sleeping and the millisecond clock. Handles are
// opaque; every function taking a handle accepts null (reported with 2 where a
// code is returned).
#pragma once

#include <cstdint>

struct PlatMutex;
struct PlatEvent;
struct PlatThread;

// Result codes of the synchronisation functions.
enum : int32_t {
    PLAT_OK = 0,
    PLAT_FAILED = 1,
    PLAT_NULL_HANDLE = 2,
};

// Wait timeout that blocks until a signal; any other value does not wait.
constexpr int32_t PLAT_WAIT_FOREVER = -1;

PlatMutex* PlatMutexCreate();
int32_t PlatMutexDestroy(PlatMutex* mutex);
int32_t PlatMutexLock(PlatMutex* mutex);
int32_t PlatMutexUnlock(PlatMutex* mutex);

// A bare condition: a signal given while nobody waits is not remembered, so a
// waiter tests its own condition in a loop.
PlatEvent* PlatEventCreate();
int32_t PlatEventDestroy(PlatEvent* event);
// PLAT_WAIT_FOREVER: waits for a signal, 0 (1 on a system error). Any other
// timeout returns 1 at once.
int32_t PlatEventWait(PlatEvent* event, int32_t timeout);
// Wakes one waiter.
int32_t PlatEventSignal(PlatEvent* event);
int32_t PlatEventReset(PlatEvent* event);

using PlatThreadEntry = void* (*)(void*);
// Null when entry is null or the system refuses. The handle is released by
// PlatThreadJoin.
PlatThread* PlatThreadCreate(PlatThreadEntry entry, void* argument);
// Sleeps the calling thread; the handle is not used.
int32_t PlatThreadSleep(PlatThread* thread, int32_t milliseconds);
// Waits for the thread to end and releases the handle (null allowed).
int32_t PlatThreadJoin(PlatThread* thread);
int32_t PlatThreadResume(PlatThread* thread);
// True when called on the thread the handle names.
bool PlatThreadIsCurrent(PlatThread* thread);

// Milliseconds since the first call, from a monotonic clock; the first call
// returns 0 and fixes the base.
uint32_t PlatTimeMs();
