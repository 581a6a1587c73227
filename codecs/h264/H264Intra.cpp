// Intra prediction routines. Availability is resolved by the caller, which
// picks the DC variants for missing neighbours, so no routine tests it.
#include <cstring>

#include "codecs/h264/H264Core.h"
#include "codecs/h264/H264IntraPlane.h"

namespace {

// Predicts whole blocks from the row above and the left column with plain scalar code, as the
// baseline for 16x16 luma, 4x4 luma and 8x8 chroma. The routines share one signature, so the
// installer at the end can put them into dsp->intra, where callers reach them by slot number. The
// left column is read at multiples of step and the output written at multiples of pitch. The
// directional 4x4 modes first gather their neighbours into local ints, then average them. The
// SSE2, SSSE3 and AVX2 installers overwrite slots of the same table, so this one has to run before
// them.
inline uint8_t Clip255(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The value must already lie in 0..255, because memset keeps only its low byte. Rounded averages
// of bytes meet this without clipping.
inline void Fill(uint8_t* dst, int pitch, int w, int h, int v) {
    for (int y = 0; y < h; ++y) std::memset(dst + y * pitch, v, size_t(w));
}

// ---- 16x16 luma ----
void L16Vertical(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    for (int y = 0; y < 16; ++y) std::memcpy(dst + y * pitch, top, 16);
}
void L16Horizontal(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    for (int y = 0; y < 16; ++y) std::memset(dst + y * pitch, left[y * step], 16);
}
// The sum starts at half the divisor to round to nearest. With all 32 neighbours at 255 it is 8160
// + 16 = 8176, and 8176 >> 5 is 255, so no clip is needed.
void L16Dc(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    int s = 16;
    for (int i = 0; i < 16; ++i) s += top[i] + left[i * step];
    Fill(dst, pitch, 16, 16, s >> 5);
}
// PlaneParameters reads top[-1] as the corner, so that sample must be valid here as well as both
// edges.
void L16Plane(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    const auto [a, b, c] = PlaneParameters<16>(left, top, step);
    for (int y = 0; y < 16; ++y) {
        // The value for x = 0, seven gradient steps left of the centre column, with 16 added to
        // round the shift by 5. Flat neighbours of 100 give b = c = 0 and a = 3200, and 3216 >> 5
        // is 100 again.
        int acc = a + c * (y - 7) - 7 * b + 16;
        // Stepping by b replaces a multiplication per sample. A steep gradient can run below 0 or
        // above 255 towards the block's corners, hence the clip.
        for (int x = 0; x < 16; ++x, acc += b) dst[y * pitch + x] = Clip255(acc >> 5);
    }
}
// One edge gives 16 samples instead of 32, so the rounding term and the shift are 8 and 4; top is
// not touched.
void L16DcLeft(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    int s = 8;
    for (int i = 0; i < 16; ++i) s += left[i * step];
    Fill(dst, pitch, 16, 16, s >> 4);
}
void L16DcTop(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    int s = 8;
    for (int i = 0; i < 16; ++i) s += top[i];
    Fill(dst, pitch, 16, 16, s >> 4);
}
void L16Dc128(uint8_t* dst, const uint8_t*, const uint8_t*, int, int pitch, int) {
    Fill(dst, pitch, 16, 16, 128);
}

// ---- 4x4 luma ----
// Neighbours gathered once: t[0] is the corner, t[1..8] the samples above
// (and above right); l[0] the corner, l[1..4] the samples to the left.
struct Edge4 {
    // Index 0 is position -1, so the accessors add one to the coordinate they are given.
    int t[9];
    int l[5];
    int T(int x) const { return t[x < -1 ? 0 : x + 1]; }  // p[x, -1], x = -1..7
    int L(int y) const { return l[y < -1 ? 0 : y + 1]; }  // p[-1, y], y = -1..3
};

// Fills the corner in both arrays and the top samples, but leaves l[1..4] unset. A mode that reads
// the left column must call GatherLeft before using L(0) and beyond.
inline Edge4 GatherTop(const uint8_t* left, const uint8_t* top, int step, int flags) {
    Edge4 e;
    // Only the chosen source is dereferenced, so with the flag set the left pointer is not read
    // here.
    const int corner = (flags & kH264CornerFromTop) ? top[-1] : left[-step];
    e.t[0] = corner;
    e.l[0] = corner;
    for (int i = 0; i < 4; ++i) e.t[1 + i] = top[i];
    // Without a block above right, top[3] is repeated four times and top[4..7] stay unread.
    for (int i = 4; i < 8; ++i) e.t[1 + i] = (flags & kH264NoTopRight) ? top[3] : top[i];
    return e;
}

inline void GatherLeft(Edge4& e, const uint8_t* left, int step) {
    for (int i = 0; i < 4; ++i) e.l[1 + i] = left[i * step];
}

void L4Vertical(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    for (int y = 0; y < 4; ++y) std::memcpy(dst + y * pitch, top, 4);
}
void L4Horizontal(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    for (int y = 0; y < 4; ++y) std::memset(dst + y * pitch, left[y * step], 4);
}
void L4Dc(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    int s = 4;
    for (int i = 0; i < 4; ++i) s += top[i] + left[i * step];
    Fill(dst, pitch, 4, 4, s >> 3);
}
// Each diagonal running down to the left shares one filtered top sample, as only x + y matters.
// The corner flag is forced so that left is not read; the corner fetched from top[-1] does not
// affect the result.
void L4DiagDownLeft(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch,
                    int flags) {
    const Edge4 e = GatherTop(left, top, step, flags | kH264CornerFromTop);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // At x = y = 3 the third tap would be T(8), one past the array, so T(7) takes its
            // weight too. Elsewhere the 1-2-1 filter applies: for x = y = 0 and samples 10, 20, 30
            // it gives 82 >> 2 = 20.
            const int v = (x == 3 && y == 3)
                              ? (e.T(6) + 3 * e.T(7) + 2) >> 2
                              : (e.T(x + y) + 2 * e.T(x + y + 1) + e.T(x + y + 2) + 2) >> 2;
            dst[y * pitch + x] = uint8_t(v);
        }
}
// Sample p[x, y] of the neighbourhood for x == -1 or y == -1.
inline int P(const Edge4& e, int x, int y) {
    // The corner p[-1, -1] comes through T, which holds the same value as L(-1).
    return y < 0 ? e.T(x) : e.L(y);
}

// Samples with equal x - y are equal: the edge is filtered once along its bend and repeated down
// to the right. Above the main diagonal the taps come from the top, below it from the left, and on
// it they straddle the corner.
void L4DiagDownRight(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch,
                     int flags) {
    Edge4 e = GatherTop(left, top, step, flags);
    GatherLeft(e, left, step);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int v;
            if (x > y)
                v = (P(e, x - y - 2, -1) + 2 * P(e, x - y - 1, -1) + P(e, x - y, -1) + 2) >> 2;
            else if (x < y)
                v = (P(e, -1, y - x - 2) + 2 * P(e, -1, y - x - 1) + P(e, -1, y - x) + 2) >> 2;
            else
                v = (P(e, 0, -1) + 2 * P(e, -1, -1) + P(e, -1, 0) + 2) >> 2;
            dst[y * pitch + x] = uint8_t(v);
        }
}
// Even rows average two top samples and odd rows filter three. Rows 2 and 3 repeat rows 0 and 1
// one column to the right, with new samples entering from the left column.
void L4VerticalRight(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch,
                     int flags) {
    Edge4 e = GatherTop(left, top, step, flags);
    GatherLeft(e, left, step);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // z picks the filter and k the top position. For x = 1, y = 2, z is 0 and k is 0,
            // which averages the corner with T(0), just as x = y = 0 does. Values below -1 occur
            // only at x = 0 in rows 2 and 3, where the left column is filtered.
            const int z = 2 * x - y;
            const int k = x - (y >> 1);
            int v;
            if (z >= 0 && !(z & 1))
                v = (P(e, k - 1, -1) + P(e, k, -1) + 1) >> 1;
            else if (z >= 0)
                v = (P(e, k - 2, -1) + 2 * P(e, k - 1, -1) + P(e, k, -1) + 2) >> 2;
            else if (z == -1)
                v = (P(e, -1, 0) + 2 * P(e, -1, -1) + P(e, 0, -1) + 2) >> 2;
            else
                v = (P(e, -1, y - 1) + 2 * P(e, -1, y - 2) + P(e, -1, y - 3) + 2) >> 2;
            dst[y * pitch + x] = uint8_t(v);
        }
}
// The vertical-right rule with x and y, and top and left, exchanged. A change to one has to be
// mirrored in the other.
void L4HorizontalDown(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch,
                      int flags) {
    Edge4 e = GatherTop(left, top, step, flags);
    GatherLeft(e, left, step);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int z = 2 * y - x;
            const int k = y - (x >> 1);
            int v;
            if (z >= 0 && !(z & 1))
                v = (P(e, -1, k - 1) + P(e, -1, k) + 1) >> 1;
            else if (z >= 0)
                v = (P(e, -1, k - 2) + 2 * P(e, -1, k - 1) + P(e, -1, k) + 2) >> 2;
            else if (z == -1)
                v = (P(e, -1, 0) + 2 * P(e, -1, -1) + P(e, 0, -1) + 2) >> 2;
            else
                v = (P(e, x - 1, -1) + 2 * P(e, x - 2, -1) + P(e, x - 3, -1) + 2) >> 2;
            dst[y * pitch + x] = uint8_t(v);
        }
}
// Uses the top row alone, with the corner flag forced as in L4DiagDownLeft. The furthest sample
// read is T(6), at x = y = 3, so no end case is needed.
void L4VerticalLeft(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch,
                    int flags) {
    const Edge4 e = GatherTop(left, top, step, flags | kH264CornerFromTop);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int k = x + (y >> 1);
            const int v = (y & 1) ? (e.T(k) + 2 * e.T(k + 1) + e.T(k + 2) + 2) >> 2
                                  : (e.T(k) + e.T(k + 1) + 1) >> 1;
            dst[y * pitch + x] = uint8_t(v);
        }
}
// Works from the four left samples only, without a corner, so it keeps its own array with no index
// offset.
void L4HorizontalUp(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    int l[4];
    for (int i = 0; i < 4; ++i) l[i] = left[i * step];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int z = x + 2 * y;
            const int k = y + (x >> 1);
            int v;
            // Past the last left sample there is nothing to interpolate. From z = 6 on l[3] is
            // repeated, and at z = 5 it stands in for the absent third tap; both tests must
            // precede the general ones, which would index past l.
            if (z > 5)
                v = l[3];
            else if (z == 5)
                v = (l[2] + 3 * l[3] + 2) >> 2;
            else if (z & 1)
                v = (l[k] + 2 * l[k + 1] + l[k + 2] + 2) >> 2;
            else
                v = (l[k] + l[k + 1] + 1) >> 1;
            dst[y * pitch + x] = uint8_t(v);
        }
}
void L4DcLeft(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    int s = 2;
    for (int i = 0; i < 4; ++i) s += left[i * step];
    Fill(dst, pitch, 4, 4, s >> 2);
}
void L4DcTop(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    int s = 2;
    for (int i = 0; i < 4; ++i) s += top[i];
    Fill(dst, pitch, 4, 4, s >> 2);
}
void L4Dc128(uint8_t* dst, const uint8_t*, const uint8_t*, int, int pitch, int) {
    Fill(dst, pitch, 4, 4, 128);
}

// ---- 8x8 chroma ----
inline int SumTop(const uint8_t* top, int from) {
    return top[from] + top[from + 1] + top[from + 2] + top[from + 3];
}
inline int SumLeft(const uint8_t* left, int step, int from) {
    return left[from * step] + left[(from + 1) * step] + left[(from + 2) * step] +
           left[(from + 3) * step];
}
inline void Quarters(uint8_t* dst, int pitch, int q00, int q10, int q01, int q11) {
    Fill(dst, pitch, 4, 4, q00);
    Fill(dst + 4, pitch, 4, 4, q10);
    Fill(dst + 4 * pitch, pitch, 4, 4, q01);
    Fill(dst + 4 * pitch + 4, pitch, 4, 4, q11);
}
// The quarters on the main diagonal average four top and four left samples. The top right one uses
// only the top and the bottom left one only the left, the edge each touches. With top at 100 and
// left at 50 the quarters are 75, 100, 50 and 75.
void C8Dc(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    const int t0 = SumTop(top, 0), t1 = SumTop(top, 4);
    const int l0 = SumLeft(left, step, 0), l1 = SumLeft(left, step, 4);
    Quarters(dst, pitch, (t0 + l0 + 4) >> 3, (t1 + 2) >> 2, (l1 + 2) >> 2, (t1 + l1 + 4) >> 3);
}
void C8Horizontal(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    for (int y = 0; y < 8; ++y) std::memset(dst + y * pitch, left[y * step], 8);
}
void C8Vertical(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    for (int y = 0; y < 8; ++y) std::memcpy(dst + y * pitch, top, 8);
}
void C8Plane(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    const auto [a, b, c] = PlaneParameters<8>(left, top, step);
    for (int y = 0; y < 8; ++y) {
        // Same scheme as the luma plane, centred on column and row 3.
        int acc = a + c * (y - 3) - 3 * b + 16;
        for (int x = 0; x < 8; ++x, acc += b) dst[y * pitch + x] = Clip255(acc >> 5);
    }
}
// Each half of the left column sets both quarters beside it, so the result varies only from top to
// bottom.
void C8DcLeft(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    const int a = (SumLeft(left, step, 0) + 2) >> 2;
    const int b = (SumLeft(left, step, 4) + 2) >> 2;
    Quarters(dst, pitch, a, a, b, b);
}
void C8DcTop(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    const int a = (SumTop(top, 0) + 2) >> 2;
    const int b = (SumTop(top, 4) + 2) >> 2;
    Quarters(dst, pitch, a, b, a, b);
}
void C8Dc128(uint8_t* dst, const uint8_t*, const uint8_t*, int, int pitch, int) {
    Fill(dst, pitch, 8, 8, 128);
}

}  // namespace

void H264InstallIntraRoutines(H264Dsp* dsp) {
    // The position in this list is the slot number, and the vector installers use those numbers
    // literally: 3 is the luma plane, 10 to 15 the directional 4x4 modes. Reordering it means
    // changing them too.
    static constexpr H264IntraFn kTable[kH264IntraSlots] = {
        L16Vertical,    L16Horizontal,   L16Dc,           L16Plane,         L16DcLeft,
        L16DcTop,       L16Dc128,        L4Vertical,      L4Horizontal,     L4Dc,
        L4DiagDownLeft, L4DiagDownRight, L4VerticalRight, L4HorizontalDown, L4VerticalLeft,
        L4HorizontalUp, L4DcLeft,        L4DcTop,         L4Dc128,          C8Dc,
        C8Horizontal,   C8Vertical,      C8Plane,         C8DcLeft,         C8DcTop,
        C8Dc128,
    };
    for (int i = 0; i < kH264IntraSlots; ++i) dsp->intra[i] = kTable[i];
}
