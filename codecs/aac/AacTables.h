// Constant fixed-point tables of the AAC decoder (generated, see AacTables.inc).
#pragma once

#include <cstdint>

extern const uint32_t kPow43Q17[1025];    // |q|^(4/3), q = 0..1024, Q17
extern const int32_t kFracGainQ30[4];     // 2^(k/4)
extern const int32_t kIntensityQ28[4];    // 2^(-k/4)
extern const int32_t kDrcGainQ28[47];     // 2^(r/24), r = -23..23
extern const int32_t kTnsCoefQ31_3[16];   // negated reflection coefficients, 3-bit resolution
extern const int32_t kTnsCoefQ31_4[16];   // 4-bit resolution
extern const int32_t kSineWinLong[1024];  // rising halves, Q31
extern const int32_t kKbdWinLong[1024];
extern const int32_t kSineWinShort[128];
extern const int32_t kKbdWinShort[128];
extern const int32_t kPreTwiddleLong[1024];  // (cos, -sin) pairs
extern const int32_t kPostTwiddleLong[1024];
extern const int32_t kPreTwiddleShort[128];
extern const int32_t kPostTwiddleShort[128];
extern const int32_t kFftTwiddle512[768];  // exp(-2 pi i k / 512), k < 384
extern const uint16_t* const kSwbLongByRate[12];
extern const uint16_t* const kSwbShortByRate[12];
extern const uint8_t kNumSwbLong[12];
extern const uint8_t kNumSwbShort[12];
extern const int16_t
    kSbrLog2Q12[66];  // log2(i) for i = 0..64, Q12; entry 0 is -32768, then a trailing 0
extern const int16_t kSbrRecipQ14[256];  // 1 / (0.5 + (k + 1) / 512), Q14
extern const int16_t kSbrSqrtQ15[256];   // sqrt(0.5 + (k + 1) / 512), Q15, at most 32767
