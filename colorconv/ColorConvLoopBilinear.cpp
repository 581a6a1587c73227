// The byte pass of the bilinear band loops: per-band indexes and the
// widening of 5-6-5 rows, around the AVX2 runs.

#include "colorconv/ColorConvLoopBilinear.h"

#include <cstring>

#include "colorconv/ColorConvMem.h"

// Prepares column indexes for up to three offset tables and blends or picks row samples through
// them. Init makes one allocation that holds the index blocks and, for sources of more than one
// byte, three widened channel planes after them; freeing mem_ therefore releases both. Lerp and
// Pick rely on what Init stored.
ColorConvBilX::~ColorConvBilX() {
    ColorConvFree(mem_);
}

void ColorConvBilX::Init(int32_t w, int count, const int32_t* const a[], const int32_t* const b[],
                         const int32_t* const wt[], int32_t srcBytes, const int32_t limit[],
                         const int32_t pos[3]) {
    if (w <= 0 || count <= 0 || count > 3 || srcBytes < 1 || srcBytes > 4) return;
    if (srcBytes > 2 && !pos) return;
    idxBytes_ = ColorConvBilIndexBytes(w);
    bpp_ = srcBytes;
    if (pos) pos_[0] = pos[0], pos_[1] = pos[1], pos_[2] = pos[2];
    if (srcBytes > 1) {
        // Takes the lowest offset from a and the highest from b, so a must hold the left sample of
        // each pair.
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (int t = 0; t < count; ++t)
            for (int32_t i = 0; i < w; ++i) {
                lo = a[t][i] < lo ? a[t][i] : lo;
                hi = b[t][i] > hi ? b[t][i] : hi;
            }
        // Byte offsets become pixels: at 2 bytes, 20 to 58 gives a start of 10 and a count of 20.
        wideFrom_ = lo / srcBytes;
        wideN_ = hi / srcBytes - wideFrom_ + 1;
        // Room for the last window, read but never used.
        widePlane_ = static_cast<size_t>(wideN_) + 32;
    }
    mem_ = ColorConvAlloc(count * idxBytes_ + 3 * widePlane_);
    if (!mem_) return;
    uint8_t* base = static_cast<uint8_t*>(mem_);
    if (srcBytes > 1) {
        wide_ = base + count * idxBytes_;
        ColorConvZero(wide_, 3 * widePlane_);
    }
    // Widened indexes count samples from wideFrom_, with the plane's last byte as limit; limit[t]
    // is used for one-byte sources only.
    for (int t = 0; t < count; ++t)
        covered_[t] =
            srcBytes > 1
                ? ColorConvBilIndex(a[t], b[t], wt[t], w, srcBytes, wideFrom_,
                                    static_cast<int32_t>(widePlane_) - 1, base + t * idxBytes_)
                : ColorConvBilIndex(a[t], b[t], wt[t], w, 1, 0, limit[t], base + t * idxBytes_);
}

void ColorConvBilX::Lerp(int t, const uint8_t* row, uint8_t* out, size_t plane) {
    const void* idx = static_cast<const uint8_t*>(mem_) + t * idxBytes_;
    if (!wide_) {
        ColorConvBilLerpAvx2(row, idx, covered_[t], out);
        return;
    }
    // Calls for several tables on one row share the widening. Rows are matched by address, so the
    // contents must not change in between.
    if (row != wideRow_) {
        uint8_t* g = wide_ + widePlane_;
        uint8_t* b = wide_ + 2 * widePlane_;
        if (bpp_ == 2)
            ColorConvWiden565Avx2(row + 2 * wideFrom_, wideN_, wide_, g, b);
        else
            ColorConvWidenBytesAvx2(row + bpp_ * wideFrom_, wideN_, bpp_, pos_, wide_, g, b);
        wideRow_ = row;
    }
    for (int k = 0; k < 3; ++k)
        ColorConvBilLerpAvx2(wide_ + k * widePlane_, idx, covered_[t], out + k * plane);
}

void ColorConvBilX::Pick(int t, const uint8_t* row, uint8_t* out) const {
    // Reads the row itself, so it needs an index built for one-byte sources.
    ColorConvBilPickAvx2(row, static_cast<const uint8_t*>(mem_) + t * idxBytes_, covered_[t], out);
}
