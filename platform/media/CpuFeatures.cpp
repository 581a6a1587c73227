/*
 * Probes the processor through CPUID, lowers the result by the environment cap and keeps the level
 * in force in one atomic. The first query fills that atomic and later ones just read it; forcing a
 * level works the cap out afresh and overwrites it.
 */
#include "platform/media/CpuFeatures.h"

#include <strings.h>
#include <atomic>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace plat {
namespace {

// Climbs from the lowest level upwards; the first missing feature ends the search at the level
// already proved.
SimdLevel Detect() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return SimdLevel::C;
    if (!(d & bit_SSE2)) return SimdLevel::C;
    if (!(c & bit_SSSE3)) return SimdLevel::SSE2;
    // AVX2 also needs the OS to save the YMM state (OSXSAVE and XCR0 bits 1, 2).
    const bool osxsave = (c & bit_OSXSAVE) && (c & bit_AVX);
    if (osxsave) {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // Both bits must be set: a value of 2 has only the SSE state enabled, so the result stays
        // at SSSE3.
        if ((lo & 6u) == 6u) {
            unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
            if (__get_cpuid_count(7, 0, &a7, &b7, &c7, &d7) && (b7 & bit_AVX2))
                return SimdLevel::AVX2;
        }
    }
    return SimdLevel::SSSE3;
#else
    return SimdLevel::C;
#endif
}

SimdLevel CapFromEnvironment(SimdLevel level) {
    const char* cap = std::getenv("SHOWROOM_SIMD");
    if (!cap || !*cap) return level;
    SimdLevel asked = level;
    if (!strcasecmp(cap, "c") || !strcasecmp(cap, "none"))
        asked = SimdLevel::C;
    else if (!strcasecmp(cap, "sse2"))
        asked = SimdLevel::SSE2;
    else if (!strcasecmp(cap, "ssse3"))
        asked = SimdLevel::SSSE3;
    else if (!strcasecmp(cap, "avx2"))
        asked = SimdLevel::AVX2;
    // The cap can only lower: on SSSE3 hardware "avx2" still gives SSSE3 and "sse2" gives SSE2.
    // Unknown text leaves the level as it was.
    return asked < level ? asked : level;
}

// -1 means not worked out yet; real levels are 0 to 3.
std::atomic<int> g_active{-1};

}  // namespace

SimdLevel HardwareSimdLevel() {
    static const SimdLevel hw = Detect();
    return hw;
}

SimdLevel ActiveSimdLevel() {
    int v = g_active.load(std::memory_order_acquire);
    if (v < 0) {
        v = static_cast<int>(CapFromEnvironment(HardwareSimdLevel()));
        g_active.store(v, std::memory_order_release);
    }
    return static_cast<SimdLevel>(v);
}

SimdLevel ForceSimdLevel(SimdLevel level) {
    SimdLevel capped = CapFromEnvironment(HardwareSimdLevel());
    if (level < capped) capped = level;
    g_active.store(static_cast<int>(capped), std::memory_order_release);
    return capped;
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::C:
            return "c";
        case SimdLevel::SSE2:
            return "sse2";
        case SimdLevel::SSSE3:
            return "ssse3";
        case SimdLevel::AVX2:
            return "avx2";
    }
    return "c";
}

}  // namespace plat
