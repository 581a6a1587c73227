/*
 * Declares two growable arrays that share one layout, a count, a capacity and a heap block of
 * pointers, but differ in element type and ownership. Both are created with a starting capacity
 * and handed around by pointer.
 */
#pragma once
// Low-level growable pointer arrays: gxArray retains what it stores,
// gxCArray holds plain pointers. The caller keeps indices in range.

#include <cstdint>

namespace gx {

class GxObject;

struct gxArray {
    uint32_t num;
    uint32_t max;
    GxObject** arr;
};

struct gxCArray {
    uint32_t num;
    uint32_t max;
    void** arr;
};

// Cannot clash with a real index: num is a uint32_t, so the highest index an array could hold is
// 0xfffffffe.
constexpr uint32_t GX_INVALID_INDEX = 0xffffffffu;

gxArray* gxArrayNew(uint32_t capacity);
void gxArrayFree(gxArray*& arr);
void gxArrayDoubleCapacity(gxArray* arr);
void gxArrayEnsureExtraCapacity(gxArray* arr, uint32_t extra);
uint32_t gxArrayGetIndexOfObject(gxArray* arr, GxObject* object);
bool gxArrayContainsObject(gxArray* arr, GxObject* object);
void gxArrayAppendObject(gxArray* arr, GxObject* object);
void gxArrayAppendObjectWithResize(gxArray* arr, GxObject* object);
void gxArrayInsertObjectAtIndex(gxArray* arr, GxObject* object, uint32_t index);
void gxArrayRemoveAllObjects(gxArray* arr);
void gxArrayRemoveObjectAtIndex(gxArray* arr, uint32_t index, bool releaseObj = true);
void gxArrayRemoveObject(gxArray* arr, GxObject* object, bool releaseObj = true);

gxCArray* gxCArrayNew(uint32_t capacity);
// Takes the pointer by value, unlike gxArrayFree, so the caller's own copy keeps its old address
// afterwards.
void gxCArrayFree(gxCArray* arr);
void gxCArrayRemoveAllValues(gxCArray* arr);
bool gxCArrayContainsValue(gxCArray* arr, void* value);
void gxCArrayAppendValue(gxCArray* arr, void* value);
void gxCArrayRemoveValue(gxCArray* arr, void* value);

}  // namespace gx
