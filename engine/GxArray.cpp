/*
 * Wraps the C-style gxArray functions in a reference-counted object, passing element operations
 * straight through to the storage behind data. That storage exists from construction on, so the
 * methods use it without a null check.
 */
#include "engine/GxArray.h"

namespace gx {

GxArray::GxArray() : data(gxArrayNew(1)) {}

GxArray::~GxArray() {
    gxArrayFree(data);
}

bool GxArray::init() {
    return initWithCapacity(1);
}

// Throws away the current storage, so calling it on a filled array loses the contents.
bool GxArray::initWithCapacity(unsigned int capacity) {
    gxArrayFree(data);
    data = gxArrayNew(capacity);
    return true;
}

GxArray* GxArray::create() {
    GxArray* a = new GxArray();
    a->autorelease();
    return a;
}

GxArray* GxArray::createWithCapacity(unsigned int capacity) {
    GxArray* a = new GxArray();
    a->initWithCapacity(capacity);
    a->autorelease();
    return a;
}

// Elements are copied, not shared, and other must not be null.
GxArray* GxArray::createWithArray(GxArray* other) {
    GxArray* a = static_cast<GxArray*>(other->copy());
    a->autorelease();
    return a;
}

void GxArray::addObject(GxObject* object) {
    gxArrayAppendObjectWithResize(data, object);
}

void GxArray::insertObject(GxObject* object, unsigned int index) {
    gxArrayInsertObjectAtIndex(data, object, index);
}

unsigned int GxArray::indexOfObject(GxObject* object) const {
    return gxArrayGetIndexOfObject(data, object);
}

bool GxArray::containsObject(GxObject* object) const {
    return gxArrayContainsObject(data, object);
}

void GxArray::removeObject(GxObject* object, bool releaseObj) {
    gxArrayRemoveObject(data, object, releaseObj);
}

void GxArray::removeObjectAtIndex(unsigned int index, bool releaseObj) {
    gxArrayRemoveObjectAtIndex(data, index, releaseObj);
}

void GxArray::removeAllObjects() {
    gxArrayRemoveAllObjects(data);
}

// A deep copy: the new array takes its own reference to an element's copy, so the one from copy()
// is released. Skipped elements leave no gap, so later ones move down an index.
GxObject* GxArray::copyWithZone(GxZone*) {
    GxArray* copy = new GxArray();
    copy->initWithCapacity(data->num > 0 ? data->num : 1);
    for (unsigned int i = 0; i < data->num; ++i) {
        GxObject* element = data->arr[i]->copy();
        if (!element) continue;  // not copyable
        copy->addObject(element);
        element->release();
    }
    return copy;
}

}  // namespace gx
