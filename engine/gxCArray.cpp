/*
 * Implements two growable pointer arrays: gxArray retains the objects it holds and releases them
 * on removal, while gxCArray stores raw pointers and leaves ownership alone. Removal keeps the
 * order of the rest, and searches compare pointers from the front. Growth doubles the capacity,
 * which is why both constructors insist on at least one slot.
 */
#include "engine/gxCArray.h"

#include <cstdlib>
#include <cstring>

#include "engine/GxObject.h"

namespace gx {

gxArray* gxArrayNew(uint32_t capacity) {
    // Doubling zero stays zero, so the loop in gxArrayEnsureExtraCapacity would never end with an
    // empty capacity.
    if (capacity == 0) capacity = 1;
    gxArray* arr = static_cast<gxArray*>(std::malloc(sizeof(gxArray)));
    arr->num = 0;
    arr->max = capacity;
    arr->arr = static_cast<GxObject**>(std::calloc(capacity, sizeof(GxObject*)));
    return arr;
}

void gxArrayFree(gxArray*& arr) {
    if (!arr) return;
    gxArrayRemoveAllObjects(arr);
    std::free(arr->arr);
    std::free(arr);
    arr = nullptr;
}

void gxArrayDoubleCapacity(gxArray* arr) {
    arr->max *= 2;
    arr->arr = static_cast<GxObject**>(std::realloc(arr->arr, arr->max * sizeof(GxObject*)));
}

// Doubles until the extra items fit: with 4 of 4 slots used and 5 more wanted, capacity goes 4, 8,
// 16.
void gxArrayEnsureExtraCapacity(gxArray* arr, uint32_t extra) {
    while (arr->max < arr->num + extra) gxArrayDoubleCapacity(arr);
}

uint32_t gxArrayGetIndexOfObject(gxArray* arr, GxObject* object) {
    for (uint32_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == object) return i;
    }
    return GX_INVALID_INDEX;
}

bool gxArrayContainsObject(gxArray* arr, GxObject* object) {
    return gxArrayGetIndexOfObject(arr, object) != GX_INVALID_INDEX;
}

// Does not check for space; use the WithResize variant unless room is already ensured.
void gxArrayAppendObject(gxArray* arr, GxObject* object) {
    object->retain();
    arr->arr[arr->num++] = object;
}

void gxArrayAppendObjectWithResize(gxArray* arr, GxObject* object) {
    gxArrayEnsureExtraCapacity(arr, 1);
    gxArrayAppendObject(arr, object);
}

// The index may be at most num, or the unsigned remainder wraps. Inserting at 1 into A, B, C moves
// two pointers, B and C, to slots 2 and 3.
void gxArrayInsertObjectAtIndex(gxArray* arr, GxObject* object, uint32_t index) {
    gxArrayEnsureExtraCapacity(arr, 1);
    uint32_t remaining = arr->num - index;
    if (remaining > 0) {
        std::memmove(&arr->arr[index + 1], &arr->arr[index], sizeof(GxObject*) * remaining);
    }
    object->retain();
    arr->arr[index] = object;
    arr->num++;
}

void gxArrayRemoveAllObjects(gxArray* arr) {
    while (arr->num > 0) {
        // The count drops before the release, so a destructor that looks at this array no longer
        // finds the object in it.
        GxObject* last = arr->arr[--arr->num];
        if (last) last->release();
    }
}

// Needs index below num. Passing false for releaseObj leaves the array's reference for the caller
// to settle.
void gxArrayRemoveObjectAtIndex(gxArray* arr, uint32_t index, bool releaseObj) {
    if (releaseObj && arr->arr[index]) arr->arr[index]->release();
    arr->num--;
    // With num already lowered, this counts the items behind the gap: removing index 1 of 4 leaves
    // 3 - 1 = 2 to move.
    uint32_t remaining = arr->num - index;
    if (remaining > 0) {
        std::memmove(&arr->arr[index], &arr->arr[index + 1], remaining * sizeof(GxObject*));
    }
}

// Removes the first match only; an object not in the array changes nothing.
void gxArrayRemoveObject(gxArray* arr, GxObject* object, bool releaseObj) {
    uint32_t index = gxArrayGetIndexOfObject(arr, object);
    if (index != GX_INVALID_INDEX) gxArrayRemoveObjectAtIndex(arr, index, releaseObj);
}

gxCArray* gxCArrayNew(uint32_t capacity) {
    if (capacity == 0) capacity = 1;
    gxCArray* arr = static_cast<gxCArray*>(std::malloc(sizeof(gxCArray)));
    arr->num = 0;
    arr->max = capacity;
    arr->arr = static_cast<void**>(std::malloc(capacity * sizeof(void*)));
    return arr;
}

void gxCArrayFree(gxCArray* arr) {
    if (!arr) return;
    std::free(arr->arr);
    std::free(arr);
}

// Keeps the storage, so the array can be refilled without allocating.
void gxCArrayRemoveAllValues(gxCArray* arr) {
    arr->num = 0;
}

bool gxCArrayContainsValue(gxCArray* arr, void* value) {
    for (uint32_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == value) return true;
    }
    return false;
}

// Writes first and grows afterwards, relying on a free slot at entry. With capacity 8, the eighth
// append fills the last slot and doubles to 16 for the ninth.
void gxCArrayAppendValue(gxCArray* arr, void* value) {
    arr->arr[arr->num++] = value;
    // Keep room for the next append at all times.
    if (arr->num >= arr->max) {
        arr->max *= 2;
        arr->arr = static_cast<void**>(std::realloc(arr->arr, arr->max * sizeof(void*)));
    }
}

// Drops the first match only and does nothing if the value is absent.
void gxCArrayRemoveValue(gxCArray* arr, void* value) {
    for (uint32_t i = 0; i < arr->num; ++i) {
        if (arr->arr[i] == value) {
            arr->num--;
            uint32_t remaining = arr->num - i;
            if (remaining > 0) {
                std::memmove(&arr->arr[i], &arr->arr[i + 1], remaining * sizeof(void*));
            }
            return;
        }
    }
}

}  // namespace gx
