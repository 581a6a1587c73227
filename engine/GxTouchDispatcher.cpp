/*
 * Routes each touch phase to the targeted handlers first, touch by touch, and then passes whatever
 * was not swallowed to the standard handlers as a set. The four phase methods feed touches(),
 * which keeps the handler lists locked while it calls delegates. Delegates added or removed in
 * that time go into queues that touches() works off at its end: removals, then additions, then a
 * full clear. Both lists stay sorted by rising priority, and init() has to create them before
 * anything is added or dispatched.
 */
#include "engine/GxTouchDispatcher.h"

#include <vector>

#include "engine/GxMacros.h"

namespace gx {

namespace {
// Casts across to the reference-counted base, which GxTouchDelegate itself lacks. The result is
// null for a null delegate or one not derived from GxObject; the handler then holds a plain
// pointer, and the delegate must outlive the handler.
GxObject* asObject(GxTouchDelegate* d) {
    return dynamic_cast<GxObject*>(d);
}
}  // namespace

// Balances the retain in initWithDelegate. The cast inspects the delegate, so the delegate must
// still exist at this point.
GxTouchHandler::~GxTouchHandler() {
    if (GxObject* o = asObject(m_pDelegate)) o->release();
}

// Retains a delegate that is a GxObject, so it stays alive as long as its handler. Both create
// functions call this once on a fresh handler; a delegate set earlier would not be released here.
bool GxTouchHandler::initWithDelegate(GxTouchDelegate* delegate, int priority) {
    m_pDelegate = delegate;
    if (GxObject* o = asObject(delegate)) o->retain();
    m_nPriority = priority;
    m_nEnabledSelectors = 0;
    return true;
}

GxStandardTouchHandler* GxStandardTouchHandler::create(GxTouchDelegate* delegate, int priority) {
    GxStandardTouchHandler* h = new GxStandardTouchHandler();
    h->initWithDelegate(delegate, priority);
    // The caller gets no reference of its own, so a handler survives only if a list or the add
    // queue retains it. One turned away as a duplicate goes with the autorelease pool and gives up
    // its hold on the delegate.
    h->autorelease();
    return h;
}

GxTargetedTouchHandler::~GxTargetedTouchHandler() {
    GX_SAFE_RELEASE(m_pClaimedTouches);
}

GxTargetedTouchHandler* GxTargetedTouchHandler::create(GxTouchDelegate* delegate, int priority,
                                                       bool swallow) {
    GxTargetedTouchHandler* h = new GxTargetedTouchHandler();
    h->initWithDelegate(delegate, priority);
    // The claimed set exists only for handlers built here, and touches() uses it without a null
    // check, so targeted handlers have to come from this function.
    h->m_pClaimedTouches = new GxSet();
    h->m_bSwallowsTouches = swallow;
    h->autorelease();
    return h;
}

GxTouchDispatcher::~GxTouchDispatcher() {
    GX_SAFE_RELEASE(m_pTargetedHandlers);
    GX_SAFE_RELEASE(m_pStandardHandlers);
    GX_SAFE_RELEASE(m_pHandlersToAdd);
    // gxCArrayFree takes its pointer by value, so the field is cleared by hand. The queued
    // delegates were not retained and need no release.
    gxCArrayFree(m_pHandlersToRemove);
    m_pHandlersToRemove = nullptr;
}

bool GxTouchDispatcher::init() {
    m_bDispatchEvents = true;
    m_pTargetedHandlers = new GxArray();
    m_pTargetedHandlers->initWithCapacity(8);
    m_pStandardHandlers = new GxArray();
    m_pStandardHandlers->initWithCapacity(4);
    m_pHandlersToAdd = new GxArray();
    m_pHandlersToAdd->initWithCapacity(8);
    m_pHandlersToRemove = gxCArrayNew(8);
    m_bToRemove = m_bToAdd = m_bToQuit = m_bLocked = false;
    return true;
}

// Counts the handlers with a strictly lower priority and inserts at that index. With priorities
// -5, 0, 10 in the list, a new 0 gets index 1 and lands before the existing 0, so among equals the
// latest comes first.
void GxTouchDispatcher::forceAddHandler(GxTouchHandler* handler, GxArray* array) {
    unsigned int u = 0;
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(array, obj) {
        GxTouchHandler* h = static_cast<GxTouchHandler*>(obj);
        if (h->getPriority() < handler->getPriority()) ++u;
        // The test covers this one list, so a delegate may be both standard and targeted.
        // Registering it again with another priority leaves the first handler as it is.
        if (h->getDelegate() == handler->getDelegate()) return;  // registered once
    }
    array->insertObject(handler, u);
}

void GxTouchDispatcher::addHandler(GxTouchHandler* handler, bool targeted) {
    if (!m_bLocked) {
        forceAddHandler(handler, targeted ? m_pTargetedHandlers : m_pStandardHandlers);
        return;
    }
    // A removal queued in this dispatch cancels out against the new add.
    if (gxCArrayContainsValue(m_pHandlersToRemove, handler->getDelegate())) {
        gxCArrayRemoveValue(m_pHandlersToRemove, handler->getDelegate());
        return;
    }
    m_pHandlersToAdd->addObject(handler);
    m_bToAdd = true;
}

void GxTouchDispatcher::addStandardDelegate(GxTouchDelegate* delegate, int priority) {
    addHandler(GxStandardTouchHandler::create(delegate, priority), false);
}

void GxTouchDispatcher::addTargetedDelegate(GxTouchDelegate* delegate, int priority,
                                            bool swallowsTouches) {
    addHandler(GxTargetedTouchHandler::create(delegate, priority, swallowsTouches), true);
}

// Takes out at most one handler per list, which is enough because forceAddHandler admits a
// delegate once per list. Each loop breaks right after the removal, since the array has shifted
// under it.
void GxTouchDispatcher::forceRemoveDelegate(GxTouchDelegate* delegate) {
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(m_pStandardHandlers, obj) {
        GxTouchHandler* h = static_cast<GxTouchHandler*>(obj);
        if (h->getDelegate() == delegate) {
            m_pStandardHandlers->removeObject(h);
            break;
        }
    }
    GXARRAY_FOREACH(m_pTargetedHandlers, obj) {
        GxTouchHandler* h = static_cast<GxTouchHandler*>(obj);
        if (h->getDelegate() == delegate) {
            m_pTargetedHandlers->removeObject(h);
            break;
        }
    }
}

void GxTouchDispatcher::removeDelegate(GxTouchDelegate* delegate) {
    if (!delegate) return;
    if (!m_bLocked) {
        forceRemoveDelegate(delegate);
        return;
    }
    GxObject* obj = nullptr;
    // An add still waiting in the queue is simply withdrawn; it never reached a list, so no
    // removal is queued for it.
    GXARRAY_FOREACH(m_pHandlersToAdd, obj) {
        GxTouchHandler* h = static_cast<GxTouchHandler*>(obj);
        if (h->getDelegate() == delegate) {
            m_pHandlersToAdd->removeObject(h);
            return;
        }
    }
    // Only the bare pointer is queued. The handler stays in its list until the dispatch ends, so
    // its delegate can still be called in this pass, and a GxObject delegate is kept alive by it.
    gxCArrayAppendValue(m_pHandlersToRemove, delegate);
    m_bToRemove = true;
}

void GxTouchDispatcher::forceRemoveAllDelegates() {
    m_pStandardHandlers->removeAllObjects();
    m_pTargetedHandlers->removeAllObjects();
}

void GxTouchDispatcher::removeAllDelegates() {
    if (!m_bLocked) {
        forceRemoveAllDelegates();
    } else {
        m_bToQuit = true;
    }
}

void GxTouchDispatcher::touches(GxSet* pTouches, GxEvent* pEvent, unsigned int uIndex) {
    m_bLocked = true;
    unsigned int targetedCount = m_pTargetedHandlers->count();
    unsigned int standardCount = m_pStandardHandlers->count();
    // A copy is needed only when both kinds exist, because swallowing must hide touches from
    // standard handlers without altering the caller's set. With standard handlers alone, they
    // receive the caller's set itself.
    bool needsMutableSet = targetedCount && standardCount;
    GxSet* pMutableTouches = needsMutableSet ? pTouches->mutableCopy() : pTouches;

    if (targetedCount > 0) {
        // Walk a snapshot of the members: a touch may be taken out of the set.
        std::vector<GxObject*> members(pTouches->begin(), pTouches->end());
        for (GxObject* touchObj : members) {
            GxTouch* pTouch = static_cast<GxTouch*>(touchObj);
            GxObject* obj = nullptr;
            GXARRAY_FOREACH(m_pTargetedHandlers, obj) {
                GxTargetedTouchHandler* h = static_cast<GxTargetedTouchHandler*>(obj);
                if (!h) break;
                bool claimed = false;
                if (uIndex == GXTOUCHBEGAN) {
                    claimed = h->getDelegate()->gxTouchBegan(pTouch, pEvent);
                    // The claim decides who gets the later phases: moved, ended and cancelled
                    // reach only handlers whose claimed set holds the touch.
                    if (claimed) h->getClaimedTouches()->addObject(pTouch);
                } else if (h->getClaimedTouches()->containsObject(pTouch)) {
                    claimed = true;
                    switch (uIndex) {
                        case GXTOUCHMOVED:
                            h->getDelegate()->gxTouchMoved(pTouch, pEvent);
                            break;
                        case GXTOUCHENDED:
                            h->getDelegate()->gxTouchEnded(pTouch, pEvent);
                            // The claim is dropped after the callback, as ended and cancelled are
                            // the last phases of a touch.
                            h->getClaimedTouches()->removeObject(pTouch);
                            break;
                        case GXTOUCHCANCELLED:
                            h->getDelegate()->gxTouchCancelled(pTouch, pEvent);
                            h->getClaimedTouches()->removeObject(pTouch);
                            break;
                    }
                }
                // Swallowing hides the touch from later targeted handlers and from all standard
                // ones. Say handlers at -1 (swallowing) and 0 are registered: once the first
                // claims a touch, the second is not asked about it. Each phase starts from a new
                // copy, so the touch is taken out again every time while the claim lasts.
                if (claimed && h->isSwallowsTouches()) {
                    if (needsMutableSet && pMutableTouches->containsObject(pTouch)) {
                        pMutableTouches->removeObject(pTouch);
                    }
                    break;
                }
            }
        }
    }

    // If every touch was swallowed, the standard handlers are not called at all for this phase.
    if (standardCount > 0 && pMutableTouches->count() > 0) {
        GxObject* obj = nullptr;
        GXARRAY_FOREACH(m_pStandardHandlers, obj) {
            GxStandardTouchHandler* h = static_cast<GxStandardTouchHandler*>(obj);
            if (!h) break;
            switch (uIndex) {
                case GXTOUCHBEGAN:
                    h->getDelegate()->gxTouchesBegan(pMutableTouches, pEvent);
                    break;
                case GXTOUCHMOVED:
                    h->getDelegate()->gxTouchesMoved(pMutableTouches, pEvent);
                    break;
                case GXTOUCHENDED:
                    h->getDelegate()->gxTouchesEnded(pMutableTouches, pEvent);
                    break;
                case GXTOUCHCANCELLED:
                    h->getDelegate()->gxTouchesCancelled(pMutableTouches, pEvent);
                    break;
            }
        }
    }

    if (needsMutableSet) pMutableTouches->release();
    m_bLocked = false;

    if (m_bToRemove) {
        m_bToRemove = false;
        for (unsigned int i = 0; i < m_pHandlersToRemove->num; ++i) {
            // The cast must name GxTouchDelegate, the exact type stored in the queue: void*
            // carries no offset, and a delegate may have several bases.
            forceRemoveDelegate(static_cast<GxTouchDelegate*>(m_pHandlersToRemove->arr[i]));
        }
        gxCArrayRemoveAllValues(m_pHandlersToRemove);
    }
    if (m_bToAdd) {
        m_bToAdd = false;
        GxObject* obj = nullptr;
        GXARRAY_FOREACH(m_pHandlersToAdd, obj) {
            GxTouchHandler* h = static_cast<GxTouchHandler*>(obj);
            if (!h) break;
            // The queue does not record the mode, so the handler's dynamic type picks the list.
            if (dynamic_cast<GxTargetedTouchHandler*>(h)) {
                forceAddHandler(h, m_pTargetedHandlers);
            } else {
                forceAddHandler(h, m_pStandardHandlers);
            }
        }
        m_pHandlersToAdd->removeAllObjects();
    }
    // Comes last, so it also clears handlers that were added from the queue just above.
    if (m_bToQuit) {
        m_bToQuit = false;
        forceRemoveAllDelegates();
    }
}

// The switch is read once on entry; turning dispatch off inside a callback does not stop the phase
// already running.
void GxTouchDispatcher::touchesBegan(GxSet* t, GxEvent* e) {
    if (m_bDispatchEvents) touches(t, e, GXTOUCHBEGAN);
}
void GxTouchDispatcher::touchesMoved(GxSet* t, GxEvent* e) {
    if (m_bDispatchEvents) touches(t, e, GXTOUCHMOVED);
}
void GxTouchDispatcher::touchesEnded(GxSet* t, GxEvent* e) {
    if (m_bDispatchEvents) touches(t, e, GXTOUCHENDED);
}
void GxTouchDispatcher::touchesCancelled(GxSet* t, GxEvent* e) {
    if (m_bDispatchEvents) touches(t, e, GXTOUCHCANCELLED);
}

}  // namespace gx
