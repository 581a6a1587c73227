#pragma once
// Routine tables of the converter's hot rows. Every family has a plain C++
// row, the reference and the fallback, and vector rows for SSE2, SSSE3 and
// AVX2; a converter takes the table of the SIMD level in force when it is
// created (plat::ActiveSimdLevel, capped by SHOWROOM_SIMD). Vector rows give
// exactly the bytes of the C++ rows.
//
// This header is included by the vector translation units, which are built
// for other instruction sets: it declares plain data and functions only.

#include <cstddef>
#include <cstdint>

// The class-1 (YUV to RGB) arithmetic of one converter. C++ rows and the
// tails of vector rows read the tables; vector rows compute the same table
// words from 16-bit terms instead of looking them up:
//   luma:  t >> 16 = y * yKh + hi16(y * yKl) + yAh,  t & 0xFFFF = lo16(y * yKl)
//   chroma term j (U high, U low, V high, V low), modulo 2^16, the high half
//   of a + c * k (32 bits, k = kh:kl):
//          ah + c * kh + hi16((c + ke) * kl)
// where ke moves the low half a's carry into the product: (c + ke) * kl has
// the same carries out of its low half as the low half of a plus c * kl, for
// every c of 0 .. 255, and ah takes away hi16(ke * kl) (ColorConvBuildRgbTerms
// finds ke and checks every c). Where some term has no such offset (rare:
// offsets is false), ke holds ~al and ah the high half plus 1, and the rows
// add the carry of al + lo16(c * kl) themselves. The high U and V terms also carry yAh, which
// the luma then leaves out; yAh takes away the saturation table's bias (times
// 16), so that the high half of a channel sum shifted right by 4 is the
// channel before saturation, as a signed 16-bit value.
struct ColorConvRgbTerms {
    const uint32_t* ty;
    const uint32_t* tu;
    const uint32_t* tv;
    const uint8_t* sat;
    uint16_t yKh, yKl, yAh;
    uint16_t kh[4], kl[4], ah[4], ke[4];
    bool offsets;
};
enum { kTermUHigh = 0, kTermULow = 1, kTermVHigh = 2, kTermVLow = 3 };

// The planes of a run of I420 rows into 32-bit RGB; each pitch is the step
// from one row of its plane to the next as the entry walks them.
struct ColorConvI420Band {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint8_t* d;
    ptrdiff_t yPitch, uPitch, vPitch, dPitch;
};

// I420 to 32-bit RGB at 1:1, `pairs` pairs of rows, each pair sharing one
// chroma row: pixel x of either row takes chroma x / 2. Pair i is luma and
// destination rows 2i and 2i + 1, chroma row i. Bgrx writes B, G, R, 0;
// otherwise R, G, B, 0. The whole band in one call keeps the vector rows'
// terms in registers from one pair to the next.
using ColorConvRgbRow2 = void (*)(const ColorConvI420Band& s, int32_t width, int32_t pairs,
                                  const ColorConvRgbTerms& k);
// I420 to 32-bit RGB at 2:1, `rows` rows: row i is luma, chroma and
// destination row i (the caller's luma pitch steps two source rows), pixel x
// taking luma 2x and chroma x. Vector rows read luma bytes of a row only
// below lumaReadable (the byte after luma 2x may be read when it lies below
// it).
using ColorConvRgbRowHalf = void (*)(const ColorConvI420Band& s, int32_t width, int32_t rows,
                                     int32_t lumaReadable, const ColorConvRgbTerms& k);

// Every other byte, for halving resizes: d[i] = s[2i], i < n. Vector rows
// read bytes only below readable (s[2i + 1] may be read when it lies below it).
using ColorConvPickEven = void (*)(const uint8_t* s, uint8_t* d, int32_t n, int32_t readable);

// Interleaved pairs apart and together (semi-planar chroma): split gives
// a[i] = s[2i], b[i] = s[2i + 1]; merge the reverse; i < n.
using ColorConvSplitPairs = void (*)(const uint8_t* s, uint8_t* a, uint8_t* b, int32_t n);
using ColorConvMergePairs = void (*)(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n);

// Planar to Y0 U Y1 V: pair i is y[2i], u[i], y[2i + 1], v[i]; i < pairs.
using ColorConvPackYuyv = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d,
                                   int32_t pairs);

// The class-3 (RGB to YUV) arithmetic of one converter. Its tables are
// linear, so Y, U and V are each the low byte of (kr * r + kg * g + kb * b +
// off) >> 16; vector rows form the products 16 bits at a time, with every
// coefficient split into two halves k1 + k2 that fit a signed 16-bit lane.
// The C++ rows read the tables (t: the eight runs YR, YG, YB, UR, UG, UB,
// VG, VB).
struct ColorConvYuvTerms {
    const int32_t* t;
    int16_t k1[3][3], k2[3][3];  // [Y, U, V][red, green, blue]
    int32_t off[3];
    bool valid;  // the tables are linear and every coefficient splits
};

// B, G, R bytes to I420, two source rows into two luma rows and one row of
// each chroma plane: Y for every pixel, U and V of each 2 x 2 block from its
// bottom-right pixel; width is even.
using ColorConvBgr24ToI420Row = void (*)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0,
                                         uint8_t* y1, uint8_t* u, uint8_t* v, int32_t width,
                                         const ColorConvYuvTerms& k);

// B, G, R pixels (bytes 0-2 of pixels of 3 or 4 bytes) to Y0 U Y1 V, pair j
// of d being Y of s + off[2j], U of cs + off[2j], Y of s + off[2j + 1] and V
// of cs + off[2j + ownV] (ownV 0 or 1). The offsets never decrease; vector
// rows read 4 bytes at an offset only where it is below readable - 3.
using ColorConvBgrToYuyvRow = void (*)(const uint8_t* s, const uint8_t* cs, const int32_t* off,
                                       int32_t readable, int32_t ownV, uint8_t* d, int32_t pairs,
                                       const ColorConvYuvTerms& k);

// Two rows blended with a 16-bit weight w (0 .. 65535), truncating as the
// bilinear rule does: d[i] = (a[i] * 65536 + w * (b[i] - a[i])) >> 16, i < n.
using ColorConvLerpRows = void (*)(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n,
                                   int32_t w);

// A block turned about its diagonal: d[x * dp + y] = s[y * sp + x], x < w,
// y < h (either pitch may be negative). Rows turned a quarter write down
// destination columns; whole tiles keep the stores wide.
using ColorConvTranspose = void (*)(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp,
                                    int32_t w, int32_t h);

struct ColorConvRows {
    int32_t level;  // plat::SimdLevel of the table, or kColorConvWideRows
    ColorConvRgbRow2 i420ToBgrx2, i420ToRgbx2;
    ColorConvRgbRowHalf i420ToBgrxHalf, i420ToRgbxHalf;
    ColorConvPickEven pickEven;
    ColorConvSplitPairs splitPairs;
    ColorConvMergePairs mergePairs;
    ColorConvPackYuyv packYuyv;
    ColorConvLerpRows lerpRows;
    ColorConvBgr24ToI420Row bgr24ToI420;
    ColorConvBgrToYuyvRow bgrToYuyv;
    ColorConvTranspose transpose;
    // The same for elements of two and four bytes (w and h count elements).
    ColorConvTranspose transpose2, transpose4;
    // Bytes to every second or fourth byte, either way: d[j * ds] = s[j] for
    // j < n, ds one of 2, -2, 4, -4; the bytes between keep their values
    // (luma or one chroma of packed Y0 U Y1 V rows).
    void (*spread)(const uint8_t* s, uint8_t* d, ptrdiff_t ds, int32_t n);
};

// The table of a level (0 = C, 1 = SSE2, 2 = SSSE3, 3 = AVX2, 4 = AVX2 with
// 512-bit rows where the processor has AVX-512BW); a level above what this
// build or machine has gives the highest one below it.
enum { kColorConvWideRows = 4 };
const ColorConvRows& ColorConvRowsFor(int32_t level);
// The table a converter takes at a plat::SimdLevel.
int32_t ColorConvTableLevel(int32_t level);

// The C++ rows (references, and the tails of the vector rows).
void ColorConvI420ToBgrx2C(const ColorConvI420Band& s, int32_t width, int32_t pairs,
                           const ColorConvRgbTerms& k);
void ColorConvI420ToRgbx2C(const ColorConvI420Band& s, int32_t width, int32_t pairs,
                           const ColorConvRgbTerms& k);
void ColorConvI420ToBgrxHalfC(const ColorConvI420Band& s, int32_t width, int32_t rows,
                              int32_t lumaReadable, const ColorConvRgbTerms& k);
void ColorConvI420ToRgbxHalfC(const ColorConvI420Band& s, int32_t width, int32_t rows,
                              int32_t lumaReadable, const ColorConvRgbTerms& k);
void ColorConvPickEvenC(const uint8_t* s, uint8_t* d, int32_t n, int32_t readable);
void ColorConvSplitPairsC(const uint8_t* s, uint8_t* a, uint8_t* b, int32_t n);
void ColorConvMergePairsC(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n);
void ColorConvPackYuyvC(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d,
                        int32_t pairs);
void ColorConvBgr24ToI420C(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1,
                           uint8_t* u, uint8_t* v, int32_t width, const ColorConvYuvTerms& k);
void ColorConvBgrToYuyvC(const uint8_t* s, const uint8_t* cs, const int32_t* off, int32_t readable,
                         int32_t ownV, uint8_t* d, int32_t pairs, const ColorConvYuvTerms& k);
void ColorConvLerpRowsC(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t w);
void ColorConvTransposeC(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                         int32_t h);
void ColorConvTranspose2C(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                          int32_t h);
void ColorConvTranspose4C(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                          int32_t h);
void ColorConvSpreadC(const uint8_t* s, uint8_t* d, ptrdiff_t ds, int32_t n);
// Elements of any size: the table's entry for one, two and four bytes.
void ColorConvTransposeElems(const ColorConvRows& t, const uint8_t* s, ptrdiff_t sp, uint8_t* d,
                             ptrdiff_t dp, int32_t w, int32_t h, int32_t bytes);

// Vector rows of each instruction set fill the entries they have.
void ColorConvFillRowsSse2(ColorConvRows* t);
void ColorConvFillRowsSsse3(ColorConvRows* t);
void ColorConvFillRowsAvx2(ColorConvRows* t);
void ColorConvFillRowsAvx512(ColorConvRows* t);
bool ColorConvHasAvx512Rows();
