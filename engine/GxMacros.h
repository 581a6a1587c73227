#pragma once
// Small helpers shared by every engine file: the few internal consistency
// checks that stop the program (kept in release builds too), and the usual
// reference-count shorthands.

#include <cstdio>
#include <cstdlib>

namespace gx {

[[noreturn]] inline void gxAssertFailed(const char* cond, const char* msg, const char* func,
                                        const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: (%s), function %s, file %s, line %d: %s\n", cond, func,
                 file, line, msg ? msg : "");
    std::fflush(stderr);
    std::abort();
}

}  // namespace gx

#define GX_ASSERT(cond, msg)                                                         \
    do {                                                                             \
        if (!(cond)) ::gx::gxAssertFailed(#cond, msg, __func__, __FILE__, __LINE__); \
    } while (0)

#define GX_SAFE_RELEASE(p)     \
    do {                       \
        if (p) (p)->release(); \
    } while (0)

#define GX_SAFE_RELEASE_NULL(p) \
    do {                        \
        if (p) {                \
            (p)->release();     \
            (p) = nullptr;      \
        }                       \
    } while (0)

#define GX_SAFE_RETAIN(p)     \
    do {                      \
        if (p) (p)->retain(); \
    } while (0)

#define GX_SAFE_DELETE(p) \
    do {                  \
        delete (p);       \
        (p) = nullptr;    \
    } while (0)

// Degrees to radians with the factor the transforms use.
#define GX_DEGREES_TO_RADIANS(a) ((a)*0.017453292f)
