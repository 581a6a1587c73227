// The SBR tool's QMF banks: a 32-band complex analysis of the core signal and
// a 64-band complex synthesis at twice the rate. Subband values are 32-bit
// integers at 16 times the standard's scale (kSbrQmfFracBits).
#pragma once

#include <cstdint>

constexpr int kSbrQmfFracBits = 4;

struct SbrQmfAnalysis {
    int16_t history[288];  // the last input samples, oldest first
};

// The synthesis keeps the standard's v (1280 values, newest block first) at
// v + pos: each slot moves it down one block, and only every ninth slot
// copies it back to the top.
constexpr int kSbrQmfSynthesisRing = 1280 + 8 * 128;
struct SbrQmfSynthesis {
    alignas(64) int32_t v[kSbrQmfSynthesisRing];
    int pos;
};
inline const int32_t* SbrQmfNewest(const SbrQmfSynthesis* s) {
    return s->v + s->pos;
}

void SbrQmfAnalysisReset(SbrQmfAnalysis* a);
void SbrQmfSynthesisReset(SbrQmfSynthesis* s);
// 1024 input samples into 32 slots of 32 complex bands (re, im interleaved);
// slot l of the output is at out + l * stride (stride in int32 words).
// Only bands below `bands` are computed; the rest are zeroed.
void SbrQmfAnalyse(SbrQmfAnalysis* a, const int16_t* in, int32_t* out, int stride, int bands);
// One slot of 64 complex bands into 64 output samples.
void SbrQmfSynthesiseSlot(SbrQmfSynthesis* s, const int32_t* x, int16_t* out);
// Down-sampled output: the lower 32 complex bands of a slot into 32 samples
// at the core rate (the state's first 640 values, newest block first).
void SbrQmfSynthesiseSlot32(SbrQmfSynthesis* s, const int32_t* x, int16_t* out);

// The real-valued (low-power) banks for two-channel streams: 32 real bands
// a slot, X(k) = 2 sum_n u[n] cos(pi (k + 0.5)(2n - 96) / 64), which equals
// Re(X_c(k) e^(-i phi_k)) of the complex analysis's X_c with phi_k = pi
// (k + 0.5) 95.5 / 64; slot l's 32 words at out + l * stride (bands from
// `bands` on zero).
void SbrQmfAnalyseReal(SbrQmfAnalysis* a, const int16_t* in, int32_t* out, int stride, int bands);
// One slot of 64 real bands into 64 samples: v[n] = 1/32 sum_k x_k cos(pi
// (k + 0.5)(2n - 64) / 128).
void SbrQmfSynthesiseSlotReal(SbrQmfSynthesis* s, const int32_t* x, int16_t* out);
// Down-sampled: the lower 32 real bands into 32 samples at the core rate.
void SbrQmfSynthesiseSlot32Real(SbrQmfSynthesis* s, const int32_t* x, int16_t* out);
// A band value between the two modes, for slots carried across a change:
// complex (re, im) to real and real to complex, by the phase above.
int32_t SbrQmfToReal(int k, int32_t re, int32_t im);
void SbrQmfToComplex(int k, int32_t r, int32_t* re, int32_t* im);
