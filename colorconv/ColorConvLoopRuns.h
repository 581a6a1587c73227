#pragma once
// Vector pixel runs of the band loops (ColorConvLoop.cpp): n pixels (a
// multiple of 8 is converted; the loop finishes the rest) whose samples lie at
// per-column byte offsets of one source row. The samples are read through
// 16-byte windows (or as 32-bit words), so the caller keeps offset + 15
// inside what may be read. Each offset run has an index, made once per band.

#include "colorconv/ColorConvContext.h"

// An RGB word's channels (red, green, blue): masks, shifts and widths; and
// the bytes of a pixel as a word mask.
struct ColorConvRunRgb {
    uint32_t mask[3];
    int32_t shift[3], bits[3];
    uint32_t wordMask;
};

// Destination words of the YUV-to-RGB run.
enum : int32_t {
    kRunPackBgr8 = 0,  // blue | green << 8 | red << 16
    kRunPack565,       // red << 11 | green << 5 | blue (16-bit tables)
    kRunPackBgr565,    // blue << 11 | green << 5 | red (16-bit tables)
    kRunPackRgb8,      // red | green << 8 | blue << 16
};

// The index of the offsets off[0 .. n): its size, and filling it.
size_t ColorConvRunIndexBytes(int32_t n);
void ColorConvRunIndex(const int32_t* off, int32_t n, void* mem);

// The two runs into words write outBytes (2 or 4) per word.
// YUV to RGB words through the class-1 table's linear terms: luma at
// y + yOff[i], chroma at u + cOff[i] and v + cOff[i].
void ColorConvRunYuvToRgbAvx2(const uint8_t* y, const int32_t* yOff, const void* yIdx,
                              const uint8_t* u, const uint8_t* v, const int32_t* cOff,
                              const void* cIdx, int32_t n, int32_t pack, const ColorConvLinear& L,
                              void* out, int32_t outBytes);
// RGB words to RGB words (narrowing by truncation), keeping the source bits
// under carry.
void ColorConvRunRgbToRgbAvx2(const uint8_t* s, const int32_t* off, const void* idx, int32_t n,
                              const ColorConvRunRgb& in, const ColorConvRunRgb& outFmt,
                              uint32_t carry, void* out, int32_t outBytes);
// RGB words to Y (which 0), U (1) or V (2) bytes through the class-3 table,
// whose runs must be linear.
void ColorConvRunRgbToYuvAvx2(const uint8_t* s, const int32_t* off, const void* idx, int32_t n,
                              const ColorConvRunRgb& in, const int32_t* table, int32_t which,
                              uint8_t* out);
// Y into outY and U (which 1) or V (2) into outC from the same pixels.
void ColorConvRunRgbToYuv2Avx2(const uint8_t* s, const int32_t* off, const void* idx, int32_t n,
                               const ColorConvRunRgb& in, const int32_t* table, int32_t which,
                               uint8_t* outY, uint8_t* outC);

// Bilinear sampling along x: out[i] = (s0 * 65536 + wt[i] * (s1 - s0)) >> 16
// with s0, s1 the samples at row + a[i] and row + b[i]; of a single byte
// (rgb null), or of each RGB channel widened to 8 bits into out, out + plane
// and out + 2 * plane (red, green, blue).
void ColorConvRunLerpAvx2(const uint8_t* row, const int32_t* a, const void* aIdx, const int32_t* b,
                          const void* bIdx, const int32_t* wt, int32_t n,
                          const ColorConvRunRgb* rgb, uint8_t* out, size_t plane);
// 8-bit red, green and blue at ch, ch + plane and ch + 2 * plane narrowed
// (by truncation) and packed into the words of outFmt.
void ColorConvRunPackAvx2(const uint8_t* ch, size_t plane, int32_t n, const ColorConvRunRgb& outFmt,
                          void* out, int32_t outBytes);
// Y (which 0), U (1) or V (2) bytes from 8-bit red, green and blue at ch,
// ch + plane and ch + 2 * plane, through the class-3 table (linear runs).
void ColorConvRunPlanesToYuvAvx2(const uint8_t* ch, size_t plane, int32_t n, const int32_t* table,
                                 int32_t which, uint8_t* out);
