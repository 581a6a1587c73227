/*
 * Delays releases by parking object references in the current pool until it is emptied. The
 * manager keeps a stack of pools, sends new objects to the top one and creates the first on
 * demand. An object's autorelease count records its entries, and removal uses that count to take
 * them out again.
 */
#include "engine/GxAutoreleasePool.h"

#include "engine/GxArray.h"

namespace gx {

namespace {
GxPoolManager* s_pPoolManager = nullptr;
}

// The array comes from new because create() would return an autoreleased one, which itself needs a
// pool.
GxAutoreleasePool::GxAutoreleasePool() : m_pManagedObjectArray(new GxArray()) {
    m_pManagedObjectArray->initWithCapacity(1);
}

GxAutoreleasePool::~GxAutoreleasePool() {
    delete m_pManagedObjectArray;
}

void GxAutoreleasePool::addObject(GxObject* object) {
    m_pManagedObjectArray->addObject(object);
    ++object->m_uAutoReleaseCount;
    object->release();  // the pool now holds the caller's reference
}

// An object autoreleased 3 times has 3 entries, so the removal runs 3 times.
void GxAutoreleasePool::removeObject(GxObject* object) {
    for (unsigned int i = 0; i < object->m_uAutoReleaseCount; ++i) {
        m_pManagedObjectArray->removeObject(object, false);
    }
}

void GxAutoreleasePool::clear() {
    if (m_pManagedObjectArray->count() > 0) {
        GxObject* obj = nullptr;
        GXARRAY_FOREACH_REVERSE(m_pManagedObjectArray, obj) {
            // The counts go down first, because an object may be destroyed once removeAllObjects()
            // drops its reference.
            --obj->m_uAutoReleaseCount;
        }
        m_pManagedObjectArray->removeAllObjects();
    }
}

GxPoolManager* GxPoolManager::sharedPoolManager() {
    if (!s_pPoolManager) s_pPoolManager = new GxPoolManager();
    return s_pPoolManager;
}

void GxPoolManager::purgePoolManager() {
    delete s_pPoolManager;
    s_pPoolManager = nullptr;
}

GxPoolManager::GxPoolManager() : m_pReleasePoolStack(new GxArray()), m_pCurReleasePool(nullptr) {
    m_pReleasePoolStack->initWithCapacity(1);
}

GxPoolManager::~GxPoolManager() {
    finalize();
    m_pCurReleasePool = nullptr;
    if (m_pReleasePoolStack->count() > 0) m_pReleasePoolStack->removeObjectAtIndex(0);
    delete m_pReleasePoolStack;
}

unsigned int GxPoolManager::poolCount() const {
    return m_pReleasePoolStack->count();
}

void GxPoolManager::finalize() {
    if (m_pReleasePoolStack->count() > 0) {
        GxObject* obj = nullptr;
        GXARRAY_FOREACH(m_pReleasePoolStack, obj) {
            static_cast<GxAutoreleasePool*>(obj)->clear();
        }
    }
}

void GxPoolManager::push() {
    GxAutoreleasePool* pool = new GxAutoreleasePool();
    m_pCurReleasePool = pool;
    m_pReleasePoolStack->addObject(pool);
    pool->release();  // the stack holds the only reference
}

// The bottom pool is emptied but kept. With 2 pools, index 1 is removed and index 0 becomes
// current.
void GxPoolManager::pop() {
    if (!m_pCurReleasePool) return;
    unsigned int count = m_pReleasePoolStack->count();
    m_pCurReleasePool->clear();
    if (count > 1) {
        m_pReleasePoolStack->removeObjectAtIndex(count - 1);
        m_pCurReleasePool =
            static_cast<GxAutoreleasePool*>(m_pReleasePoolStack->objectAtIndex(count - 2));
    }
}

void GxPoolManager::addObject(GxObject* object) {
    if (!m_pCurReleasePool) push();
    m_pCurReleasePool->addObject(object);
}

// Looks in the current pool only; entries in lower pools stay.
void GxPoolManager::removeObject(GxObject* object) {
    if (m_pCurReleasePool) m_pCurReleasePool->removeObject(object);
}

}  // namespace gx
