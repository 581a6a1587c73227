#pragma once
// The converter's memory comes from the player's platform primitives (heap).

#include <cstddef>

#include "platform/media/PlatMem.h"

inline void* ColorConvAlloc(size_t n) {
    return PlatMemAlloc(nullptr, n);
}
inline void ColorConvFree(void* p) {
    PlatMemFree(nullptr, p);
}
inline void ColorConvZero(void* p, size_t n) {
    PlatMemSet(p, 0, n);
}
