/*
 * Keeps a list of key listeners, each wrapped in a handler that holds a reference to it, and
 * passes a back or menu key to them in array order. While a key is being delivered the list is
 * locked: adds and removes go into two pending arrays and are carried out once the loop ends.
 * Outside a delivery they act at once through the force variants.
 */
#include "engine/GxKeypadDispatcher.h"

#include "engine/GxArray.h"

namespace gx {

GxKeypadHandler::~GxKeypadHandler() {
    if (auto* obj = dynamic_cast<GxObject*>(m_pDelegate)) obj->release();
}

void GxKeypadHandler::setDelegate(GxKeypadDelegate* delegate) {
    // Retains the new delegate before releasing the old one, so setting the same delegate again
    // cannot destroy it midway. The casts give null for a null delegate or one that is not a
    // GxObject; the latter is stored without a reference.
    if (auto* obj = dynamic_cast<GxObject*>(delegate)) obj->retain();
    if (auto* old = dynamic_cast<GxObject*>(m_pDelegate)) old->release();
    m_pDelegate = delegate;
}

bool GxKeypadHandler::initWithKeypadDelegate(GxKeypadDelegate* delegate) {
    setDelegate(delegate);
    return true;
}

GxKeypadHandler* GxKeypadHandler::handlerWithDelegate(GxKeypadDelegate* delegate) {
    auto* handler = new GxKeypadHandler();
    handler->initWithKeypadDelegate(delegate);
    handler->autorelease();
    return handler;
}

GxKeypadDispatcher::GxKeypadDispatcher() {
    m_pDelegates = GxArray::create();
    m_pDelegates->retain();
    m_pHandlersToAdd = gxCArrayNew(8);
    m_pHandlersToRemove = gxCArrayNew(8);
}

GxKeypadDispatcher::~GxKeypadDispatcher() {
    m_pDelegates->release();
    gxCArrayFree(m_pHandlersToAdd);
    gxCArrayFree(m_pHandlersToRemove);
}

void GxKeypadDispatcher::addDelegate(GxKeypadDelegate* delegate) {
    if (!delegate) return;
    if (!m_bLocked) {
        forceAddDelegate(delegate);
    } else {
        gxCArrayAppendValue(m_pHandlersToAdd, delegate);
        m_bToAdd = true;
    }
}

void GxKeypadDispatcher::removeDelegate(GxKeypadDelegate* delegate) {
    if (!delegate) return;
    if (!m_bLocked) {
        forceRemoveDelegate(delegate);
    } else {
        gxCArrayAppendValue(m_pHandlersToRemove, delegate);
        m_bToRemove = true;
    }
}

void GxKeypadDispatcher::forceAddDelegate(GxKeypadDelegate* delegate) {
    // There is no duplicate check: a delegate added twice gets two handlers and two calls per key,
    // and takes two removals.
    m_pDelegates->addObject(GxKeypadHandler::handlerWithDelegate(delegate));
}

void GxKeypadDispatcher::forceRemoveDelegate(GxKeypadDelegate* delegate) {
    for (unsigned int i = 0; i < m_pDelegates->count(); ++i) {
        auto* handler = static_cast<GxKeypadHandler*>(m_pDelegates->objectAtIndex(i));
        if (handler->getDelegate() == delegate) {
            m_pDelegates->removeObjectAtIndex(i);
            return;
        }
    }
}

bool GxKeypadDispatcher::dispatchKeypadMSG(gxKeypadMSGType msgType) {
    // From here addDelegate and removeDelegate only queue, so a callback that uses them cannot
    // shift the indexes of the running loop.
    m_bLocked = true;
    for (unsigned int i = 0; i < m_pDelegates->count(); ++i) {
        GxKeypadDelegate* delegate =
            static_cast<GxKeypadHandler*>(m_pDelegates->objectAtIndex(i))->getDelegate();
        if (msgType == kTypeBackClicked) {
            delegate->keyBackClicked();
        } else if (msgType == kTypeMenuClicked) {
            delegate->keyMenuClicked();
        }
    }
    m_bLocked = false;
    // Removals run before additions, so a delegate removed and then added again during the
    // callbacks ends up registered.
    if (m_bToRemove) {
        m_bToRemove = false;
        for (unsigned int i = 0; i < m_pHandlersToRemove->num; ++i) {
            forceRemoveDelegate(static_cast<GxKeypadDelegate*>(m_pHandlersToRemove->arr[i]));
        }
        gxCArrayRemoveAllValues(m_pHandlersToRemove);
    }
    if (m_bToAdd) {
        m_bToAdd = false;
        for (unsigned int i = 0; i < m_pHandlersToAdd->num; ++i) {
            forceAddDelegate(static_cast<GxKeypadDelegate*>(m_pHandlersToAdd->arr[i]));
        }
        gxCArrayRemoveAllValues(m_pHandlersToAdd);
    }
    return true;
}

unsigned int GxKeypadDispatcher::handlerCount() const {
    return m_pDelegates->count();
}

}  // namespace gx
