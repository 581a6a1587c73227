#pragma once
// The converter's memory comes from the player's platform primitives.

#include <cstddef>

#if __has_include("player/plat/PlatMem.h")
#include "player/plat/PlatMem.h"
inline void* ColorConvAlloc(size_t n) {
    return PlatMemAlloc(nullptr, n);
}
inline void ColorConvFree(void* p) {
    PlatMemFree(nullptr, p);
}
inline void ColorConvZero(void* p, size_t n) {
    PlatMemSet(p, 0, n);
}
#else
#include <cstdlib>
#include <cstring>
inline void* ColorConvAlloc(size_t n) {
    return std::malloc(n);
}
inline void ColorConvFree(void* p) {
    std::free(p);
}
inline void ColorConvZero(void* p, size_t n) {
    std::memset(p, 0, n);
}
#endif
