/*
 * Keeps a list of observer registrations in one shared center that is created on first use. A
 * registration is identified by its target's address together with its name, and adding and
 * removing both search the list in order for that pair. Targets are only compared, never called or
 * kept alive, so an owner should remove its registration before the target dies.
 */
#include "engine/GxNotificationCenter.h"

#include <cstring>

#include "engine/GxArray.h"
#include "engine/GxScriptSupport.h"

namespace gx {

namespace {
GxNotificationCenter* s_sharedNotifCenter = nullptr;
}

// A null name is stored as "", and the lookups map null the same way, so null and "" are the same
// name.
GxNotificationObserver::GxNotificationObserver(GxObject* target, SEL_CallFuncO selector,
                                               const char* name, GxObject* object)
    : m_target(target), m_selector(selector), m_name(name ? name : ""), m_object(object) {}

GxNotificationObserver::~GxNotificationObserver() = default;

GxNotificationCenter* GxNotificationCenter::sharedNotificationCenter() {
    if (!s_sharedNotifCenter) s_sharedNotifCenter = new GxNotificationCenter();
    return s_sharedNotifCenter;
}

void GxNotificationCenter::purgeNotificationCenter() {
    // Drops the reference taken by new; the next sharedNotificationCenter call then builds a
    // fresh, empty center.
    if (s_sharedNotifCenter) s_sharedNotifCenter->release();
    s_sharedNotifCenter = nullptr;
}

bool GxNotificationCenter::hasSharedNotificationCenter() {
    return s_sharedNotifCenter != nullptr;
}

GxNotificationCenter::GxNotificationCenter() {
    m_observers = GxArray::createWithCapacity(3);
    // Balanced by the release in the destructor.
    m_observers->retain();
}

GxNotificationCenter::~GxNotificationCenter() {
    if (m_scriptHandler) {
        if (GxScriptEngineProtocol* engine =
                GxScriptEngineManager::sharedManager()->getScriptEngine()) {
            engine->removeScriptHandler(m_scriptHandler);
        }
    }
    m_observers->release();
}

bool GxNotificationCenter::observerExisted(GxObject* target, const char* name) const {
    for (unsigned int i = 0; i < m_observers->count(); ++i) {
        auto* o = static_cast<GxNotificationObserver*>(m_observers->objectAtIndex(i));
        if (o->getTarget() == target && std::strcmp(o->getName(), name ? name : "") == 0)
            return true;
    }
    return false;
}

void GxNotificationCenter::addObserver(GxObject* target, SEL_CallFuncO selector, const char* name,
                                       GxObject* obj) {
    if (observerExisted(target, name)) return;
    auto* observer = new GxNotificationObserver(target, selector, name, obj);
    // Hands the reference from new to the autorelease pool, so no release is needed here.
    observer->autorelease();
    m_observers->addObject(observer);
}

void GxNotificationCenter::removeObserver(GxObject* target, const char* name) {
    for (unsigned int i = 0; i < m_observers->count(); ++i) {
        auto* o = static_cast<GxNotificationObserver*>(m_observers->objectAtIndex(i));
        if (o->getTarget() == target && std::strcmp(o->getName(), name ? name : "") == 0) {
            m_observers->removeObjectAtIndex(i);
            // Stopping here is enough, as addObserver admits no second match. An unknown pair is
            // silently ignored.
            return;
        }
    }
}

unsigned int GxNotificationCenter::observerCount() const {
    return m_observers->count();
}

}  // namespace gx
