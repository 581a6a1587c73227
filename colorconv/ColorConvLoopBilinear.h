#pragma once
// The pass along x of the bilinear band loops over byte samples: sixteen
// columns at a time read two 16-byte windows of the source row and take
// their two taps with byte shuffles, the weights applied in 16-bit lanes.
// RGB rows (5-6-5, or 8-bit channels in 3 or 4-byte pixels) are widened to
// 8-bit channel planes first, so their channels take the same byte pass. Exactly the general
// kernel's (s0 * 65536 + w * (s1 - s0)) >> 16.

#include <cstddef>
#include <cstdint>

// The index of n columns: the taps of column i at byte a[i] / div - sub and
// b[i] / div - sub of a row, weight wt[i]. A row may be read from byte 0 to
// byte limit. Returns how many leading columns the runs cover: n, or a
// multiple of 16 where a group's taps do not fit its windows (steps over two
// samples, rows shorter than a window).
size_t ColorConvBilIndexBytes(int32_t n);
int32_t ColorConvBilIndex(const int32_t* a, const int32_t* b, const int32_t* wt, int32_t n,
                          int32_t div, int32_t sub, int32_t limit, void* mem);

// The first n covered columns of a row: lerped (both taps and the weight),
// or the first tap only.
void ColorConvBilLerpAvx2(const uint8_t* row, const void* idx, int32_t n, uint8_t* out);
void ColorConvBilPickAvx2(const uint8_t* row, const void* idx, int32_t n, uint8_t* out);

// n 5-6-5 words (red on top) widened to 8-bit red, green and blue planes the
// way the band loops read them (low bits 0).
void ColorConvWiden565Avx2(const uint8_t* src, int32_t n, uint8_t* red, uint8_t* green,
                           uint8_t* blue);
// n pixels of bpp (3 or 4) bytes split into planes: red, green and blue
// from bytes pos[0], pos[1] and pos[2] of each pixel.
void ColorConvWidenBytesAvx2(const uint8_t* src, int32_t n, int32_t bpp, const int32_t pos[3],
                             uint8_t* red, uint8_t* green, uint8_t* blue);

// The byte pass of one band: the indexes of up to three column tables (the
// pixels' own columns and the chroma columns of either parity). Byte sources
// (srcBytes 1) are read in place; RGB sources through channel planes that
// the first table to read a row widens once: 5-6-5 (srcBytes 2), or pixels
// of 3 or 4 bytes with red, green and blue at bytes pos[0..2].
class ColorConvBilX {
  public:
    ColorConvBilX() = default;
    ColorConvBilX(const ColorConvBilX&) = delete;
    ColorConvBilX& operator=(const ColorConvBilX&) = delete;
    ~ColorConvBilX();
    // Tables t < count: taps at byte offsets a[t][i] and b[t][i], weights
    // wt[t][i]; limit[t] the last byte of a row that table may read (byte
    // sources only). Tables that do not fit cover no columns.
    void Init(int32_t w, int count, const int32_t* const a[], const int32_t* const b[],
              const int32_t* const wt[], int32_t srcBytes, const int32_t limit[],
              const int32_t pos[3] = nullptr);
    int32_t Covered(int t) const { return covered_[t]; }
    // The covered columns of table t over a row: lerped into out (RGB:
    // red, green and blue at out, out + plane, out + 2 * plane), or the
    // first taps only (byte sources).
    void Lerp(int t, const uint8_t* row, uint8_t* out, size_t plane);
    void Pick(int t, const uint8_t* row, uint8_t* out) const;

  private:
    void* mem_ = nullptr;
    size_t idxBytes_ = 0;
    int32_t covered_[3] = {};
    uint8_t* wide_ = nullptr;  // red, green and blue planes of widePlane_ bytes
    size_t widePlane_ = 0;
    int32_t wideFrom_ = 0, wideN_ = 0, bpp_ = 1, pos_[3] = {};
    const uint8_t* wideRow_ = nullptr;
};
