#include "platform/media/CMEvent.h"
#include "platform/media/CMMutex.h"
#include "platform/media/CMThread.h"

CMMutex::CMMutex() : m_hMutex(PlatMutexCreate()) {}

CMMutex::~CMMutex() {
    PlatMutexDestroy(m_hMutex);
}

CMEvent::CMEvent() : m_hEvent(PlatEventCreate()) {}

CMEvent::~CMEvent() {
    PlatEventDestroy(m_hEvent);
}

CMThread::~CMThread() {
    if (m_nExit.load() == 0) Exit();
    // A body that was never started or was already ended leaves the event.
    delete m_pEvent;
    m_pEvent = nullptr;
}

void* CMThread::Entry(void* self) {
    if (!self) return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    static_cast<CMThread*>(self)->Run();
    return nullptr;
}

int32_t CMThread::Start() {
    if (m_hThread) return 1;
    if (!m_pEvent) m_pEvent = new CMEvent;
    PlatThread* thread = PlatThreadCreate(&CMThread::Entry, this);
    m_hThread = thread;
    return thread ? 1 : 0;
}

int32_t CMThread::Run() {
    if (m_pEvent) m_pEvent->Signal();
    return 0;
}

int32_t CMThread::Exit() {
    m_nExit.store(1);
    if (PlatThread* thread = m_hThread.exchange(nullptr)) {
        // Joining cannot miss a body that has already ended, unlike waiting
        // on the bare end-of-body signal.
        PlatThreadJoin(thread);
    }
    delete m_pEvent;
    m_pEvent = nullptr;
    return 1;
}
