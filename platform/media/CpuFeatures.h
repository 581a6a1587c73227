// Which SIMD level the routine tables may use on this machine.
//
// The level is the highest of SSE2, SSSE3 and AVX2 (with AVX2 needing the
// operating system to save the wide registers) that the processor has, capped
// by the environment variable SHOWROOM_SIMD ("c", "sse2", "ssse3" or "avx2")
// so tests can run every level and a fault can be narrowed down by hand.

#pragma once

namespace plat {

enum class SimdLevel { C = 0, SSE2 = 1, SSSE3 = 2, AVX2 = 3 };

// What the processor supports, ignoring the cap.
SimdLevel HardwareSimdLevel();

// The level in force: the hardware level capped by SHOWROOM_SIMD, read once.
SimdLevel ActiveSimdLevel();

// Reads the cap again and sets the level in force to min(hardware, level).
// For tests that fill their tables at each level in turn; returns the level set.
SimdLevel ForceSimdLevel(SimdLevel level);

const char* SimdLevelName(SimdLevel level);

}  // namespace plat
