// The plane mode's parameters, shared by the plain and the vector intra
// routines. Internal linkage on purpose: each including file gets its own copy
// built for its own instruction set (see H264LumaMcKernels.h).
#pragma once

#include <cstdint>

namespace {  // NOLINT: one copy per instruction set, see above

struct PlaneParams {
    int a;  // 16 * (bottom-left + top-right neighbour)
    int b;  // horizontal gradient
    int c;  // vertical gradient
};

// N is 16 for luma and 8 for chroma: gradients from the row above and the
// column on the left, weighted by distance from their middles.
template <int N>
inline PlaneParams PlaneParameters(const uint8_t* left, const uint8_t* top, int step) {
    constexpr int kHalf = N / 2;
    constexpr int kScale = N == 16 ? 5 : 34;
    const int corner = top[-1];
    int h = 0;
    int v = 0;
    for (int i = 0; i < kHalf; ++i) {
        h += (i + 1) * (top[kHalf + i] - (i == kHalf - 1 ? corner : top[kHalf - 2 - i]));
        v += (i + 1) *
             (left[(kHalf + i) * step] - (i == kHalf - 1 ? corner : left[(kHalf - 2 - i) * step]));
    }
    return {16 * (left[(N - 1) * step] + top[N - 1]), (kScale * h + 32) >> 6,
            (kScale * v + 32) >> 6};
}

}  // namespace
