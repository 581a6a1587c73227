#pragma once
// Rows of the band loops that narrow to 5-6-5 words (red on top) with the
// carry of the dropped bits: each channel adds the bits its previous pixel
// dropped, so the carry before a pixel is the running sum of the channel
// values before it (plus the carry in), modulo 8 (red, blue) or 4 (green).
// Vector rows form those running sums for a whole vector at once. Every row
// takes the carry in rem (red, green, blue) and leaves the carry out there.

#include "colorconv/ColorConvContext.h"

// The class-1 arithmetic of a 16-bit target: the tables, and their linear
// terms for vector rows (which need linear.valid).
struct ColorConvDitherYuv {
    const uint32_t* ty;
    const uint32_t* tu;
    const uint32_t* tv;
    const uint8_t* sat5;
    const uint8_t* sat6;
    ColorConvLinear linear;
};
ColorConvDitherYuv ColorConvDitherYuvOf(const ColorConvContext& c);

// Two rows of 2 x 2 blocks: block k is pixels 2k and 2k + 1 of both rows,
// all four taking the chroma u[k * cs], v[k * cs]; the carry runs through
// each block's top-left, top-right, bottom-left and bottom-right pixel in
// turn. n is even; d0 and d1 receive n words each.
using ColorConvDitherBlocksFn = void (*)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                         const uint8_t* v, int32_t cs, uint8_t* d0, uint8_t* d1,
                                         int32_t n, const ColorConvDitherYuv& k, int32_t rem[3]);
// One row of pixels with blue, green, red in bytes 0, 1, 2 of each bpp (3 or
// 4) bytes, the carry running along the row.
using ColorConvDitherBgrFn = void (*)(const uint8_t* s, int32_t bpp, uint8_t* d, int32_t n,
                                      int32_t rem[3]);

void ColorConvDitherBlocksC(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                            const uint8_t* v, int32_t cs, uint8_t* d0, uint8_t* d1, int32_t n,
                            const ColorConvDitherYuv& k, int32_t rem[3]);
void ColorConvDitherBgrC(const uint8_t* s, int32_t bpp, uint8_t* d, int32_t n, int32_t rem[3]);
// The AVX2 rows (chroma steps 1 and 2; the C++ rows finish what they leave).
void ColorConvDitherBlocksAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                               const uint8_t* v, int32_t cs, uint8_t* d0, uint8_t* d1, int32_t n,
                               const ColorConvDitherYuv& k, int32_t rem[3]);
void ColorConvDitherBgrAvx2(const uint8_t* s, int32_t bpp, uint8_t* d, int32_t n, int32_t rem[3]);

// The rows a converter uses: vector rows where it may (and, for YUV, where
// its tables are linear).
ColorConvDitherBlocksFn ColorConvDitherBlocksFor(const ColorConvContext& c);
ColorConvDitherBgrFn ColorConvDitherBgrFor(const ColorConvContext& c);

// Whether a band's column tables fit the rows: luma (or whole pixels of
// bpp bytes) at plain steps from own[0], destination words side by side from
// dst[0]; for blocks also the block's chroma, at cs (1 or 2) bytes a block.
bool ColorConvDitherBlockColumns(const int32_t* own, const int32_t* chr, const ptrdiff_t* dst,
                                 int32_t w, int32_t* cs);
bool ColorConvDitherPlainColumns(const int32_t* own, const ptrdiff_t* dst, int32_t w, int32_t bpp);
