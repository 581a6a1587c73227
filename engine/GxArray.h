/*
 * Exposes a growable object list as thin accessors over a gxArray, plus macros that walk its
 * storage directly. The macros read the data member themselves, so it has to be public. Counts and
 * positions are unsigned, so an empty array needs care wherever 1 is subtracted.
 */
#pragma once
// Object array holding one reference per element. Indices are not checked.

#include "engine/GxObject.h"
#include "engine/gxCArray.h"

namespace gx {

class GxArray : public GxObject {
  public:
    GxArray();
    ~GxArray() override;

    bool init();
    bool initWithCapacity(unsigned int capacity);

    static GxArray* create();
    static GxArray* createWithCapacity(unsigned int capacity);
    static GxArray* createWithArray(GxArray* other);

    void addObject(GxObject* object);
    void insertObject(GxObject* object, unsigned int index);
    unsigned int count() const { return data->num; }
    unsigned int capacity() const { return data->max; }
    // The index must be below count(); lastObject() is the accessor that copes with an empty
    // array.
    GxObject* objectAtIndex(unsigned int index) const { return data->arr[index]; }
    GxObject* lastObject() const { return data->num > 0 ? data->arr[data->num - 1] : nullptr; }
    unsigned int indexOfObject(GxObject* object) const;
    bool containsObject(GxObject* object) const;
    void removeObject(GxObject* object, bool releaseObj = true);
    void removeObjectAtIndex(unsigned int index, bool releaseObj = true);
    void removeAllObjects();

    GxObject* copyWithZone(GxZone* zone) override;

    // Replaced by initWithCapacity(), so a saved pointer goes stale after that call.
    gxArray* data;
};

}  // namespace gx

// Walks the elements in order, stopping at the first null slot.
#define GXARRAY_FOREACH(array, obj)                                                          \
    if ((array) && (array)->data->num > 0)                                                   \
        for (::gx::GxObject** __arr__##obj = (array)->data->arr,                             \
                              ** __end__##obj = (array)->data->arr + (array)->data->num - 1; \
             __arr__##obj <= __end__##obj && (((obj) = *__arr__##obj) != nullptr); __arr__##obj++)

// Visits 3 elements as 2, 1, 0. The bounds are taken once at the start, so the body must not add
// or remove elements. The count test comes first because 0 - 1 would wrap around.
#define GXARRAY_FOREACH_REVERSE(array, obj)                                               \
    if ((array) && (array)->data->num > 0)                                                \
        for (::gx::GxObject** __arr__##obj = (array)->data->arr + (array)->data->num - 1, \
                              ** __end__##obj = (array)->data->arr;                       \
             __arr__##obj >= __end__##obj && (((obj) = *__arr__##obj) != nullptr); __arr__##obj--)
