/*
 * Ties membership to ownership: an insert that succeeds retains the object and an erase that finds
 * it releases it.
 */
#include "engine/GxSet.h"

namespace gx {

GxSet::~GxSet() {
    for (GxObject* obj : m_set) {
        if (!obj) break;
        obj->release();
    }
}

GxSet* GxSet::create() {
    GxSet* s = new GxSet();
    s->autorelease();
    return s;
}

// Shares the members instead of cloning them. Unlike create(), the result is not autoreleased, so
// the caller must release it.
GxSet* GxSet::copy() {
    GxSet* s = new GxSet();
    for (GxObject* obj : m_set) s->addObject(obj);
    return s;
}

GxSet* GxSet::mutableCopy() {
    return copy();
}

void GxSet::addObject(GxObject* object) {
    // A second add of a member would otherwise leak a reference.
    if (m_set.insert(object).second && object) object->retain();
}

void GxSet::removeObject(GxObject* object) {
    if (m_set.erase(object) > 0 && object) object->release();
}

bool GxSet::containsObject(GxObject* object) const {
    return m_set.count(object) > 0;
}

}  // namespace gx
