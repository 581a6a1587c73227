/*
 * Implements the opaque handles over POSIX threads. Each handle is a heap record that its create
 * function returns only when fully set up, and that the matching destroy, or the join for a
 * thread, releases. An event pairs a condition variable with its own mutex and stores no signalled
 * state, so wait and signal meet only while a thread is blocked.
 */
#include "platform/media/PlatSync.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

struct PlatMutex {
    pthread_mutex_t mutex;
};

struct PlatEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

struct PlatThread {
    pthread_t thread;
};

PlatMutex* PlatMutexCreate() {
    auto* mutex = new (std::nothrow) PlatMutex;
    if (!mutex) return nullptr;
    // Default attributes: a thread must not lock the mutex again while it holds it.
    if (pthread_mutex_init(&mutex->mutex, nullptr) != 0) {
        delete mutex;
        return nullptr;
    }
    return mutex;
}

// No thread may hold or wait for the mutex at this point.
int32_t PlatMutexDestroy(PlatMutex* mutex) {
    if (mutex) {
        pthread_mutex_destroy(&mutex->mutex);
        delete mutex;
    }
    return PLAT_OK;
}

int32_t PlatMutexLock(PlatMutex* mutex) {
    if (!mutex) return PLAT_NULL_HANDLE;
    pthread_mutex_lock(&mutex->mutex);
    return PLAT_OK;
}

int32_t PlatMutexUnlock(PlatMutex* mutex) {
    if (!mutex) return PLAT_NULL_HANDLE;
    pthread_mutex_unlock(&mutex->mutex);
    return PLAT_OK;
}

PlatEvent* PlatEventCreate() {
    auto* event = new (std::nothrow) PlatEvent;
    if (!event) return nullptr;
    if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
        delete event;
        return nullptr;
    }
    if (pthread_cond_init(&event->cond, nullptr) != 0) {
        // Undoes the steps already taken, so a failure leaves nothing behind.
        pthread_mutex_destroy(&event->mutex);
        delete event;
        return nullptr;
    }
    return event;
}

int32_t PlatEventDestroy(PlatEvent* event) {
    if (event) {
        pthread_cond_destroy(&event->cond);
        pthread_mutex_destroy(&event->mutex);
        delete event;
    }
    return PLAT_OK;
}

int32_t PlatEventWait(PlatEvent* event, int32_t timeout) {
    if (!event) return PLAT_NULL_HANDLE;
    if (pthread_mutex_lock(&event->mutex) != 0) return PLAT_FAILED;
    int32_t result = PLAT_FAILED;
    // The wait releases the mutex while blocked and holds it again on return, hence the unlock
    // below. POSIX allows a wake-up without a signal, so PLAT_OK alone does not prove that one was
    // given.
    if (timeout == PLAT_WAIT_FOREVER)
        result = pthread_cond_wait(&event->cond, &event->mutex) == 0 ? PLAT_OK : PLAT_FAILED;
    pthread_mutex_unlock(&event->mutex);
    return result;
}

int32_t PlatEventSignal(PlatEvent* event) {
    if (!event) return PLAT_NULL_HANDLE;
    // Holding the mutex keeps a signal from falling between a waiter's lock and the moment it
    // blocks.
    if (pthread_mutex_lock(&event->mutex) != 0) return PLAT_FAILED;
    int rc = pthread_cond_signal(&event->cond);
    pthread_mutex_unlock(&event->mutex);
    return rc == 0 ? PLAT_OK : PLAT_FAILED;
}

// The event stores no state, so there is nothing to clear.
int32_t PlatEventReset(PlatEvent*) {
    return PLAT_OK;
}

PlatThread* PlatThreadCreate(PlatThreadEntry entry, void* argument) {
    if (!entry) return nullptr;
    auto* thread = new (std::nothrow) PlatThread;
    if (!thread) return nullptr;
    // The new thread may already be running its entry before the caller receives the handle.
    if (pthread_create(&thread->thread, nullptr, entry, argument) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

int32_t PlatThreadSleep(PlatThread*, int32_t milliseconds) {
    if (milliseconds <= 0) return PLAT_OK;
    // 1500 ms becomes 1 s and 500000000 ns, keeping the nanoseconds below one second as nanosleep
    // requires.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted sleep writes the remaining time back into left, so the loop sleeps only the
    // rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return PLAT_OK;
}

int32_t PlatThreadJoin(PlatThread* thread) {
    if (!thread) return PLAT_OK;
    if (pthread_equal(thread->thread, pthread_self()))
        pthread_detach(thread->thread);  // a thread cannot wait for itself
    else
        pthread_join(thread->thread, nullptr);
    // The record goes in both cases, so a handle may be joined only once.
    delete thread;
    return PLAT_OK;
}

int32_t PlatThreadResume(PlatThread*) {
    return PLAT_OK;
}

bool PlatThreadIsCurrent(PlatThread* thread) {
    return thread && pthread_equal(thread->thread, pthread_self());
}

namespace {

int64_t MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

uint32_t PlatTimeMs() {
    // Fixed on the first call; later calls from any thread only read it.
    static const int64_t base = MonotonicMicros();
    int64_t elapsed = MonotonicMicros() - base;
    // Rounds to the nearest millisecond: 1499 microseconds give 1 and 1500 give 2. The 32-bit
    // result wraps to 0 after about 49.7 days.
    return static_cast<uint32_t>((elapsed + 500) / 1000);
}
