// Concealment of macroblocks no slice delivered: zero-motion copy or spatial
// interpolation for IDR pictures and pictures without references, and a
// boundary-matched motion vector otherwise.
#include <cstdlib>

#include "codecs/h264/H264Core.h"

namespace {

// Replaces the macroblocks marked kMbMissing with estimated samples and motion. H264MarkMissing
// marks and counts them; H264ConcealPicture, called afterwards, picks one of two passes, which
// both walk the picture in raster order. Each macroblock handled gets entries in the motion maps
// through SetMbMotion and then turns into kMbConcealed. That change of kind lets macroblocks
// further on use it as a neighbour, so the walking order affects the result.
enum : int { kAbove = 1, kBelow = 2, kLeft = 4, kRight = 8 };

// Weight of the horizontal estimate in 32nds: start, per column, per line.
struct Weight {
    int8_t start, col, line;
};
// Indexed by the neighbour flags; rows without both a vertical and a horizontal side are zero
// because the weight is not used there. For above and left (1 + 4 = 5) the weight is 16 - x + y:
// in a luma block it is 1 at the top right, next to the row above, and 31 at the bottom left, next
// to the left column.
constexpr Weight kWeights[16] = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0},   {0, 0, 0}, {0, 0, 0}, {16, -1, 1}, {31, -1, -1}, {16, -1, 0},
    {0, 0, 0}, {1, 1, 1}, {16, 1, -1}, {1, 1, 0}, {0, 0, 0}, {16, 0, 1},  {31, 0, -1},  {16, 0, 0}};

// Decoded kinds end at kMbP8x8 (7), far below kMbConcealed (254) and kMbMissing (255).
inline bool Decoded(uint8_t kind) {
    return kind < 13;
}

// Builds the index for kWeights from the four direct neighbours. With `concealed` set it accepts
// just the macroblocks already filled in, otherwise just the decoded ones; the position tests keep
// the lookups inside the picture.
int NeighbourFlags(const H264Core* c, int mb, bool concealed) {
    const int w = c->mbW;
    const int x = mb % w;
    const int y = mb / w;
    auto ok = [&](int n) {
        const uint8_t k = c->mbKind[n];
        return concealed ? k == kMbConcealed : Decoded(k);
    };
    int f = 0;
    if (y > 0 && ok(mb - w)) f |= kAbove;
    if (y < c->mbH - 1 && ok(mb + w)) f |= kBelow;
    if (x > 0 && ok(mb - 1)) f |= kLeft;
    if (x < w - 1 && ok(mb + 1)) f |= kRight;
    return f;
}

// Interpolates one size x size block (16 luma or 8 chroma) from the samples
// around it; `shift` is 4 for luma (16ths) and 3 for chroma (8ths).
void Interpolate(uint8_t* dst, int pitch, int size, int shift, int flags) {
    const bool vert = flags & (kAbove | kBelow);
    const bool horz = flags & (kLeft | kRight);
    const Weight wt = kWeights[flags];
    const int one = 1 << shift;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int v = 0;
            if (vert) {
                const int t = (flags & kAbove) ? dst[-pitch + x] : dst[size * pitch + x];
                const int b = (flags & kBelow) ? dst[size * pitch + x] : t;
                v = (one * t + one / 2 + y * (b - t)) >> shift;
            }
            int out = v;
            if (horz) {
                const uint8_t* row = dst + y * pitch;
                const int l = (flags & kLeft) ? row[-1] : row[size];
                const int r = (flags & kRight) ? row[size] : l;
                // Left scaled by 16 or 8, so the mix below divides by 32 * 16 = 512 or 32 * 8 =
                // 256. With v 100, h 16 * 140 and w 16 in luma: (25600 + 35840 + 256) >> 9 = 120.
                const int h = one * l + x * (r - l);
                if (vert) {
                    const int w = wt.start + x * wt.col + y * wt.line;
                    if (shift == 4)
                        out = (v * (512 - 16 * w) + h * w + 256) >> 9;
                    else
                        out = (v * (256 - 8 * w) + h * w + 128) >> 8;
                } else {
                    out = (h + one / 2) >> shift;
                }
            }
            dst[y * pitch + x] = uint8_t(out < 0 ? 0 : out > 255 ? 255 : out);
        }
    }
}

// Fills the 16 blocks of the macroblock in the motion maps. refPic takes the store index of
// whatever is in refPicList0[0] at the time of the call, or -1 when that is empty.
void SetMbMotion(H264Core* c, int mb, int mvx, int mvy, int8_t ref) {
    const int w = c->mbW;
    const int stride = 4 * w;
    const int bx0 = (mb % w) * 4;
    const int by0 = (mb / w) * 4;
    const H264FrameStore* rp = c->refPicList0[0];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const int mi = (by0 + j) * stride + bx0 + i;
            c->mv[2 * mi] = int16_t(mvx);
            c->mv[2 * mi + 1] = int16_t(mvy);
            c->refIdx[mi] = ref;
            c->refPic[mi] = rp ? int8_t(rp->index) : int8_t(-1);
        }
}

void ConcealZeroMotion(H264Core* c) {
    const int savedCount = c->shortTermCount;
    H264FrameStore* savedRef = c->refPicList0[0];
    H264FrameStore* cur = c->currentPicture;
    c->shortTermCount = 1;
    // The previous picture stands in for an empty first reference if it has a buffer and is not
    // the picture being filled. Both the list entry and shortTermCount are put back after the
    // loop.
    if (!c->refPicList0[0] && c->previousPicture && c->previousPicture != cur &&
        c->previousPicture->base)
        c->refPicList0[0] = c->previousPicture;
    const int w = c->mbW;
    const int pitch = cur->pitch;
    const int cp = pitch / 2;
    for (int mb = 0; mb < c->mbCount; ++mb) {
        if (c->mbKind[mb] != kMbMissing) continue;
        int flags = NeighbourFlags(c, mb, false);
        // Concealed neighbours are a fallback for a macroblock that touches no decoded one.
        if (!flags) flags = NeighbourFlags(c, mb, true);
        const int x = (mb % w) * 16;
        const int y = (mb / w) * 16;
        // Interpolation is for the case without any reference; otherwise the co-located 16x16 area
        // is predicted with a zero vector.
        if (flags && !c->refPicList0[0]) {
            Interpolate(cur->originY + y * pitch + x, pitch, 16, 4, flags);
            Interpolate(cur->originU + (y / 2) * cp + x / 2, cp, 8, 3, flags);
            Interpolate(cur->originV + (y / 2) * cp + x / 2, cp, 8, 3, flags);
        } else if (c->refPicList0[0]) {
            const int16_t zero[2] = {0, 0};
            H264PredictPartition(c, 0, 16, 16, x, y, zero);
        }
        // Runs before refPicList0[0] is restored, so the map names the picture that was really
        // copied from.
        SetMbMotion(c, mb, 0, 0, 0);
        c->mbKind[mb] = kMbConcealed;
    }
    c->shortTermCount = savedCount;
    c->refPicList0[0] = savedRef;
}

// Limits c to the range of a and b: (3, 9, 12) gives 9 and (3, 9, 5) gives 5.
inline int Median(int a, int b, int c) {
    const int mx = a > b ? a : b;
    const int mn = a < b ? a : b;
    return c > mx ? mx : c < mn ? mn : c;
}

// Tries up to five vectors per macroblock and keeps the one whose reference block fits the samples
// around the gap best. Needs a non-null refPicList0[0] that has the same pitch as the current
// picture.
void ConcealMotion(H264Core* c) {
    H264FrameStore* cur = c->currentPicture;
    const H264FrameStore* ref = c->refPicList0[0];
    const int w = c->mbW;
    const int stride = 4 * w;
    const int pitch = cur->pitch;
    for (int mb = 0; mb < c->mbCount; ++mb) {
        if (c->mbKind[mb] != kMbMissing) continue;
        const int mbx = mb % w;
        const int mby = mb / w;
        const int bx0 = mbx * 4;
        const int by0 = mby * 4;
        int cand[5][2];
        int n = 0;
        auto mvAt = [&](int bx, int by, int* out) {
            const int i = by * stride + bx;
            out[0] = c->mv[2 * i];
            out[1] = c->mv[2 * i + 1];
        };
        // (a) the 16x16 prediction over the neighbours present in the picture.
        {
            auto nb = [&](bool avail, int bx, int by, int& ref, int* mv) {
                if (!avail) {
                    // -2 means not available, as distinct from -1 for intra; the zero vector still
                    // takes part in the median.
                    ref = -2;
                    mv[0] = mv[1] = 0;
                    return;
                }
                ref = c->refIdx[by * stride + bx];
                mvAt(bx, by, mv);
            };
            int ra, rb, rc;
            int ma[2], mbv[2], mc[2];
            nb(mbx > 0 && c->mbKind[mb - 1] != kMbMissing, bx0 - 1, by0, ra, ma);
            nb(mby > 0 && c->mbKind[mb - w] != kMbMissing, bx0, by0 - 1, rb, mbv);
            nb(mby > 0 && mbx < w - 1 && c->mbKind[mb - w + 1] != kMbMissing, bx0 + 4, by0 - 1, rc,
               mc);
            if (rc == -2)
                nb(mby > 0 && mbx > 0 && c->mbKind[mb - w - 1] != kMbMissing, bx0 - 1, by0 - 1, rc,
                   mc);
            if (ra != -2 || rb != -2 || rc != -2) {
                if (rb == -2 && rc == -2) {
                    cand[n][0] = ma[0];
                    cand[n][1] = ma[1];
                } else {
                    // If exactly one neighbour uses reference 0 its vector is taken as it is,
                    // otherwise the median of the three.
                    const int matches = (ra == 0) + (rb == 0) + (rc == 0);
                    const int* one = ra == 0 ? ma : rb == 0 ? mbv : mc;
                    cand[n][0] = matches == 1 ? one[0] : Median(ma[0], mbv[0], mc[0]);
                    cand[n][1] = matches == 1 ? one[1] : Median(ma[1], mbv[1], mc[1]);
                }
                ++n;
            }
        }
        // This macroblock's own entry has not been written by this loop yet. The candidate is
        // added without a condition, so n is at least 1.
        mvAt(bx0, by0, cand[n++]);                                      // (b) co-located
        if (mbx > 0) mvAt(bx0 - 1, by0, cand[n++]);                     // (c) left
        if (mby > 0) mvAt(bx0, by0 - 1, cand[n++]);                     // (d) above
        if (mby > 0 && mbx < w - 1) mvAt(bx0 + 4, by0 - 1, cand[n++]);  // (e) above right

        const int x0 = mbx * 16;
        const int y0 = mby * 16;
        const uint8_t* curY = cur->originY;
        const uint8_t* refY = ref->originY;
        int best = 0;
        int bestErr = -1;
        for (int k = 0; k < n; ++k) {
            // Quarter samples to whole ones: 7 gives 2, 6 gives 1.
            int X = x0 + int16_t((cand[k][0] + 1) >> 2);
            int Y = y0 + int16_t((cand[k][1] + 1) >> 2);
            // With these limits the reads below reach at most 17 samples outside the reference on
            // the left and top and 16 on the right and bottom, so its border must be that wide.
            X = X < -16 ? -16 : X > 16 * w + 1 ? 16 * w + 1 : X;
            Y = Y < -16 ? -16 : Y > 16 * c->mbH + 1 ? 16 * c->mbH + 1 : Y;
            int err = 0;
            if (mby > 0) {
                for (int i = 0; i < 16; i += 2) {
                    const int r = refY[(Y - 1) * pitch + X + i];
                    err += std::abs(curY[(y0 - 1) * pitch + x0 + i] - r);
                    err += std::abs(refY[y0 * pitch + x0 + i] - r);
                }
            }
            if (mbx > 0) {
                for (int i = 0; i < 16; i += 2)
                    err +=
                        std::abs(curY[(y0 + i) * pitch + x0 - 1] - refY[(Y + i) * pitch + X - 1]);
            }
            // Ties keep the earlier candidate. Macroblock 0 has no edge to compare, so its first
            // candidate wins with error 0.
            if (bestErr < 0 || err < bestErr) {
                bestErr = err;
                best = k;
            }
        }
        const int16_t mv[2] = {int16_t(cand[best][0]), int16_t(cand[best][1])};
        H264PredictPartition(c, 0, 16, 16, x0, y0, mv);
        SetMbMotion(c, mb, mv[0], mv[1], 0);
        c->mbKind[mb] = kMbConcealed;
    }
}

}  // namespace

void H264MarkMissing(H264Core* c, int32_t first, int32_t end) {
    // `end` is exclusive: 10 to 14 marks four macroblocks. An empty or out-of-range request is
    // ignored whole. The count grows by the length of the range, whatever was marked before, so
    // ranges should not overlap.
    if (first < 0 || end < 0 || first >= c->mbCount || end > c->mbCount || first >= end) return;
    for (int32_t i = first; i < end; ++i) c->mbKind[i] = kMbMissing;
    c->missingCount += end - first;
}

void H264ConcealPicture(H264Core* c) {
    // ConcealMotion reads the first reference without a check, so an empty entry has to go the
    // other way.
    if (c->lastSliceWasIdr || !c->refPicList0[0])
        ConcealZeroMotion(c);
    else
        ConcealMotion(c);
}
