// In-loop deblocking filter, run over the whole picture once all its slices
// are decoded, macroblock by macroblock in raster order. Intra prediction has
// then already used the unfiltered samples, as it must.
#include <cstdlib>
#include <cstring>

#include "codecs/h264/H264Core.h"

// Smooths block edges in the finished picture, with a strength chosen per group of lines.
// H264DeblockPicture passes the macroblocks to a PictureFilter, whose FilterMb derives strengths
// (bS) 0 to 4 from the macroblock kinds, coefficients and motion. FilterDirection then turns QPs
// into thresholds and filters the vertical edges before the horizontal ones. The sample work and
// the general strength routine are called through the table in c->dsp, so
// H264InstallDeblockRoutines or an equivalent must have filled it first. The motion, QP and
// coefficient maps have to be complete by then.
const uint8_t kH264Alpha[52] = {0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
                                0,  0,  0,  4,   4,   5,   6,   7,   8,   9,   10,  12,  13,
                                15, 17, 20, 22,  25,  28,  32,  36,  40,  45,  50,  56,  63,
                                71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
// Like alpha, beta is 0 below index 16. Since the sample tests ask for differences strictly below
// the thresholds, nothing can pass them there, and FilterDirection leaves out the calls.
const uint8_t kH264Beta[52] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,
    6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
// An entry of 0 does not switch filtering off: the routines widen the limit from it. Lines to be
// skipped are marked by -1 in TcTable instead.
const uint8_t kH264Tc0[52][3] = {
    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},   {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},   {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},   {0, 0, 1},  {0, 0, 1},   {0, 0, 1},   {0, 0, 1},
    {0, 1, 1},    {0, 1, 1},    {1, 1, 1},   {1, 1, 1},  {1, 1, 1},   {1, 1, 1},   {1, 1, 2},
    {1, 1, 2},    {1, 1, 2},    {1, 1, 2},   {1, 2, 3},  {1, 2, 3},   {2, 2, 3},   {2, 2, 4},
    {2, 3, 4},    {2, 3, 4},    {3, 3, 5},   {3, 4, 6},  {3, 4, 6},   {4, 5, 7},   {4, 5, 8},
    {4, 6, 9},    {5, 7, 10},   {6, 8, 11},  {6, 8, 13}, {7, 10, 14}, {8, 11, 16}, {9, 12, 18},
    {10, 13, 20}, {11, 15, 23}, {13, 17, 25}};

namespace {

inline int Clip3(int lo, int hi, int v) {
    return v < lo ? lo : v > hi ? hi : v;
}
inline uint8_t Clip255(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// indexA is kept next to the thresholds because tC0 also depends on bS and is looked up later, per
// group of lines.
struct EdgeParams {
    int alpha, beta, indexA;
};

// The offsets can push the sum out of the tables, hence the clipping: QP 50 with offset 6 reads
// entry 51.
inline EdgeParams MakeParams(int qp, const H264MbFilter& f) {
    const int ia = Clip3(0, 51, qp + f.alphaOffset);
    const int ib = Clip3(0, 51, qp + f.betaOffset);
    return {kH264Alpha[ia], kH264Beta[ib], ia};
}

// The reference edge routines. pix points at q0 of the first line; `across`
// steps from p0 to q0, `along` from one line to the next.
template <bool kVertical>
void LumaEdge(uint8_t* pix, int pitch, int alpha, int beta, const int8_t* tc0s) {
    const int across = kVertical ? 1 : pitch;
    const int along = kVertical ? pitch : 1;
    for (int k = 0; k < 4; ++k) {
        const int tc0 = tc0s[k];
        // One entry covers four lines. Negative means leave them alone; 0 still filters, as tc
        // below can reach 2.
        if (tc0 < 0) continue;
        for (int i = 0; i < 4; ++i) {
            uint8_t* q = pix + (k * 4 + i) * along;
            // The samples are read before anything is written, so the p1 and q1 corrections below
            // use the unfiltered p0 and q0.
            const int p0 = q[-across], p1 = q[-2 * across], p2 = q[-3 * across];
            const int q0 = q[0], q1 = q[across], q2 = q[2 * across];
            if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta ||
                std::abs(q1 - q0) >= beta)
                continue;
            // A side that is smooth up to its third sample raises the limit by one and also gets
            // its second sample corrected. With 60 60 60 | 68 68 68, tc0 1 and large enough
            // thresholds, tc is 3 and d is 28 >> 3 = 3, giving 60 61 63 | 65 67 68.
            const int ap = std::abs(p2 - p0);
            const int aq = std::abs(q2 - q0);
            const int tc = tc0 + (ap < beta) + (aq < beta);
            const int d = Clip3(-tc, tc, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3);
            q[-across] = Clip255(p0 + d);
            q[0] = Clip255(q0 - d);
            // No clipping to 8 bits is needed: the correction moves p1 towards the mean of p2 and
            // the p0/q0 average, and limiting it just stops it earlier.
            if (ap < beta)
                q[-2 * across] =
                    uint8_t(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1));
            if (aq < beta)
                q[across] =
                    uint8_t(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1));
        }
    }
}

// Filter for bS 4, which applies to a whole macroblock edge; that is why it takes no tc0 and runs
// over all 16 lines. It changes up to three samples on each side and reads a fourth.
template <bool kVertical>
void LumaStrong(uint8_t* pix, int pitch, int alpha, int beta) {
    const int across = kVertical ? 1 : pitch;
    const int along = kVertical ? pitch : 1;
    for (int i = 0; i < 16; ++i) {
        uint8_t* q = pix + i * along;
        const int p0 = q[-across], p1 = q[-2 * across], p2 = q[-3 * across];
        const int q0 = q[0], q1 = q[across], q2 = q[2 * across];
        if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta || std::abs(q1 - q0) >= beta)
            continue;
        // The long filter needs a small step across the edge: with alpha 40 the difference must be
        // below 12. Each side then decides by its own flatness, so one side may get the long
        // filter and the other the short one.
        const bool strong = std::abs(p0 - q0) < ((alpha >> 2) + 2);
        if (strong && std::abs(p2 - p0) < beta) {
            const int p3 = q[-4 * across];
            q[-across] = uint8_t((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
            q[-2 * across] = uint8_t((p2 + p1 + p0 + q0 + 2) >> 2);
            q[-3 * across] = uint8_t((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
        } else {
            q[-across] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
        }
        if (strong && std::abs(q2 - q0) < beta) {
            const int q3 = q[3 * across];
            q[0] = uint8_t((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
            q[across] = uint8_t((p0 + q0 + q1 + q2 + 2) >> 2);
            q[2 * across] = uint8_t((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
        } else {
            q[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
        }
    }
}

// tc0s[k] < 0 skips lines 2k and 2k + 1; strong filtering when tc0s is null.
template <bool kVertical>
void ChromaPlane(uint8_t* pix, int pitch, int alpha, int beta, const int8_t* tc0s) {
    const int across = kVertical ? 1 : pitch;
    const int along = kVertical ? pitch : 1;
    for (int k = 0; k < 4; ++k) {
        if (tc0s && tc0s[k] < 0) continue;
        // Chroma has no smoothness test, so the limit is tC0 plus a fixed 1, and a tC0 of 0 still
        // allows a change of 1.
        const int tc = tc0s ? tc0s[k] + 1 : 0;
        for (int i = 0; i < 2; ++i) {
            uint8_t* q = pix + (k * 2 + i) * along;
            const int p0 = q[-across], p1 = q[-2 * across];
            const int q0 = q[0], q1 = q[across];
            if (std::abs(p0 - q0) >= alpha || std::abs(p1 - p0) >= beta ||
                std::abs(q1 - q0) >= beta)
                continue;
            if (tc0s) {
                const int d = Clip3(-tc, tc, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3);
                q[-across] = Clip255(p0 + d);
                q[0] = Clip255(q0 - d);
            } else {
                // Strong chroma filtering changes just the sample next to the edge on each side,
                // without a limit.
                q[-across] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
                q[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
            }
        }
    }
}

// Both planes take the same thresholds because a macroblock has a single chroma QP offset for the
// two.
template <bool kVertical>
void ChromaEdge(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta, const int8_t* tc0s) {
    ChromaPlane<kVertical>(u, pitch, alpha, beta, tc0s);
    ChromaPlane<kVertical>(v, pitch, alpha, beta, tc0s);
}

// The null tc0s selects the strong filter in ChromaPlane.
template <bool kVertical>
void ChromaStrong(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta) {
    ChromaPlane<kVertical>(u, pitch, alpha, beta, nullptr);
    ChromaPlane<kVertical>(v, pitch, alpha, beta, nullptr);
}

// The reference strength routine: block q of edge e and line group k, and its
// p neighbour one column to the left or one row up.
template <bool kVertical>
void Strength(uint8_t* bs, const uint8_t* nnz, const uint8_t* nnzP, const int8_t* ref,
              const int8_t* refP, const int16_t* mv, const int16_t* mvP, int stride) {
    for (int e = 0; e < 4; ++e) {
        for (int k = 0; k < 4; ++k) {
            // e counts edges and k counts blocks along the edge, so the two swap roles between the
            // directions. The motion maps are picture-wide with `stride` per row, while nnz is
            // local to the macroblock with 4 per row.
            const int x = kVertical ? e : k;
            const int y = kVertical ? k : e;
            const int qi = y * stride + x;
            const int pi = kVertical ? qi - 1 : qi - stride;
            const int pn = kVertical ? y * 4 + x - 1 : (y - 1) * 4 + x;
            // For edge 0 the p side belongs to another macroblock and comes from the separate
            // arrays; pn and pi are not used there.
            const int np = e ? nnz[pn] : nnzP[k];
            const int rp = e ? ref[pi] : refP[k];
            const int16_t* mp = e ? mv + 2 * pi : mvP + 2 * k;
            const int16_t* mq = mv + 2 * qi;
            uint8_t v = 0;
            // Coefficients in either block give 2 before motion is looked at. Without them,
            // another reference or a difference of 4 quarter samples, one whole sample, in either
            // component gives 1. Intra is not known here; FilterMb overrides the outer edges for
            // it.
            if (nnz[y * 4 + x] | np)
                v = 2;
            else if (ref[qi] != rp || std::abs(mq[0] - mp[0]) >= 4 || std::abs(mq[1] - mp[1]) >= 4)
                v = 1;
            bs[e * 4 + k] = v;
        }
    }
}

// tC0 by indexA and bS 0 to 3, -1 for bS 0 (the lines stay as they are).
struct TcTable {
    int8_t v[52][4];
};
// Shifts the bS 1 to 3 columns up by one so that bS indexes directly: index 30 becomes {-1, 1, 1,
// 2}.
TcTable BuildTcTable() {
    TcTable t{};
    for (int i = 0; i < 52; ++i) {
        t.v[i][0] = -1;
        for (int b = 1; b < 4; ++b) t.v[i][b] = int8_t(kH264Tc0[i][b - 1]);
    }
    return t;
}

const TcTable kTcByStrength = BuildTcTable();

// Relies on the three intra kinds coming first in the enum.
inline bool IsIntra(uint8_t kind) {
    return kind <= kMbIPcm;
}

// The offset is applied and clipped on the luma scale, before the table maps the result to a
// chroma QP.
inline int ChromaQp(int qp, const H264MbFilter& f) {
    return kH264ChromaQp[Clip3(0, 51, qp + f.chromaQpOffset)];
}

// Made for one picture: it keeps that picture's store and reuses its threshold tables from
// macroblock to macroblock while the slice offsets stay the same.
class PictureFilter {
  public:
    explicit PictureFilter(H264Core* c) : c_(c), pic_(c->currentPicture) {}

    void FilterMb(int mb, int mbx, int mby) {
        const int w = c_->mbW;
        const uint8_t kind = c_->mbKind[mb];
        const H264MbFilter& f = c_->mbFilter[mb];
        // Concealed and missing neighbours are left out by their high kinds. An idc other than 0
        // confines filtering to the slice, compared by serial. The neighbour's own idc is not
        // consulted, so this macroblock's setting decides for the shared edge.
        auto usable = [&](int n) {
            return c_->mbKind[n] < kMbConcealed &&
                   (f.idc == 0 || c_->mbSlice[n] == c_->mbSlice[mb]);
        };
        const bool left = mbx > 0 && usable(mb - 1);
        const bool top = mby > 0 && usable(mb - w);
        const bool intra = IsIntra(kind);
        const int stride = 4 * w;
        const int b0 = mby * 4 * stride + mbx * 4;  // first 4x4 block of the macroblock
        const uint8_t* nnz = c_->nnz + size_t(mb) * 24;
        alignas(16) uint8_t bsV[4][4];
        alignas(16) uint8_t bsH[4][4];
        bool any;
        if (intra) {
            // Intra gives 3 on inner edges and 4 on macroblock edges, or 0 where there is no
            // usable neighbour.
            std::memset(bsV, 3, sizeof(bsV));
            std::memset(bsH, 3, sizeof(bsH));
            std::memset(bsV[0], left ? 4 : 0, 4);
            std::memset(bsH[0], top ? 4 : 0, 4);
            any = true;
        } else if (kind == kMbPSkip) {
            SkipStrengths(mb, left, top, b0, stride, bsV, bsH);
            uint64_t words[2];
            std::memcpy(&words[0], bsV[0], 4);
            std::memcpy(&words[1], bsH[0], 4);
            any = (words[0] | words[1]) != 0;
        } else {
            // The p sides of the macroblock edges: the left macroblock's
            // right column and the upper one's bottom row (anything when
            // unused: those strengths are replaced below).
            const int8_t* ref = c_->refPic + b0;
            const int16_t* mv = c_->mv + 2 * b0;
            uint8_t nnzL[4] = {};
            int8_t refL[4] = {};
            alignas(16) int16_t mvL[8] = {};
            if (left) {
                const uint8_t* nl = c_->nnz + size_t(mb - 1) * 24;
                // The left neighbour's right column is scattered through the maps, so it is
                // gathered into small arrays. The row above is contiguous and needs just pointers.
                for (int k = 0; k < 4; ++k) {
                    nnzL[k] = nl[k * 4 + 3];
                    refL[k] = ref[k * stride - 1];
                    mvL[2 * k] = mv[2 * (k * stride - 1)];
                    mvL[2 * k + 1] = mv[2 * (k * stride - 1) + 1];
                }
            }
            static constexpr uint8_t kNone[4] = {};
            static constexpr int8_t kNoRef[4] = {};
            static constexpr int16_t kNoMv[8] = {};
            // 12 skips three rows of four, to the bottom row of luma blocks.
            const uint8_t* nnzT = top ? c_->nnz + size_t(mb - w) * 24 + 12 : kNone;
            const int8_t* refT = top ? ref - stride : kNoRef;
            const int16_t* mvT = top ? mv - 2 * stride : kNoMv;
            c_->dsp.strength[kH264VerticalEdge](bsV[0], nnz, nnzL, ref, refL, mv, mvL, stride);
            c_->dsp.strength[kH264HorizontalEdge](bsH[0], nnz, nnzT, ref, refT, mv, mvT, stride);
            // Must follow the strength calls, which write edge 0 as well. Value 4 is set for the
            // whole edge at once, and FilterDirection relies on that when it tests a single entry
            // for it.
            if (!left)
                std::memset(bsV[0], 0, 4);
            else if (IsIntra(c_->mbKind[mb - 1]))
                std::memset(bsV[0], 4, 4);
            if (!top)
                std::memset(bsH[0], 0, 4);
            else if (IsIntra(c_->mbKind[mb - w]))
                std::memset(bsH[0], 4, 4);
            uint64_t words[4];
            std::memcpy(words, bsV, 16);
            std::memcpy(words + 2, bsH, 16);
            any = (words[0] | words[1] | words[2] | words[3]) != 0;
        }
        if (!any) return;

        const int pitch = pic_->pitch;
        const int cp = pitch / 2;
        uint8_t* y = pic_->originY + mby * 16 * pitch + mbx * 16;
        uint8_t* u = pic_->originU + mby * 8 * cp + mbx * 8;
        uint8_t* v = pic_->originV + mby * 8 * cp + mbx * 8;
        const int qp = c_->mbQp[mb];
        // Has to come before params_ and chromaQp_ are read: they may still hold another slice's
        // offsets.
        UseOffsets(f);
        const EdgeParams own = params_[qp];
        const EdgeParams ownC = params_[chromaQp_[qp]];
        // Vertical edges, then horizontal ones.
        FilterDirection<true>(mb, left, mb - 1, bsV, y, u, v, own, ownC, pitch, f);
        // Works on samples the vertical pass has already changed, so the two calls cannot be
        // swapped.
        FilterDirection<false>(mb, top, mb - w, bsH, y, u, v, own, ownC, pitch, f);
    }

  private:
    // A skipped macroblock has one vector and reference and no coefficients,
    // so its inner edges have bS 0 and its macroblock edges compare each
    // neighbouring block with that one motion: the strength routines' result
    // without their two calls.
    void SkipStrengths(int mb, bool left, bool top, int b0, int stride, uint8_t (*bsV)[4],
                       uint8_t (*bsH)[4]) {
        // The inner edges keep this 0; just row 0 of either array is written further down.
        std::memset(bsV, 0, 16);
        std::memset(bsH, 0, 16);
        const int8_t* ref = c_->refPic + b0;
        const int16_t* mv = c_->mv + 2 * b0;
        const int r = ref[0];
        const int mx = mv[0];
        const int my = mv[1];
        // The comparison in the second return gives 1 or 0, so the results match those of
        // Strength.
        auto side = [&](uint8_t nz, int rp, const int16_t* mp) -> uint8_t {
            if (nz) return 2;
            return rp != r || std::abs(mp[0] - mx) >= 4 || std::abs(mp[1] - my) >= 4;
        };
        const int w = c_->mbW;
        // A skipped neighbour is one motion too: one comparison for the edge.
        if (left) {
            const uint8_t nk = c_->mbKind[mb - 1];
            if (IsIntra(nk)) {
                std::memset(bsV[0], 4, 4);
            } else if (nk == kMbPSkip) {
                // The nearest block stands for the whole neighbour, and 0 is passed because a
                // skipped macroblock has no coefficients.
                std::memset(bsV[0], side(0, ref[-1], mv - 2), 4);
            } else {
                const uint8_t* nl = c_->nnz + size_t(mb - 1) * 24;
                for (int k = 0; k < 4; ++k) {
                    // Negative for k = 0: the block just left of this macroblock's first one, in
                    // the picture-wide maps.
                    const int pi = k * stride - 1;
                    bsV[0][k] = side(nl[k * 4 + 3], ref[pi], mv + 2 * pi);
                }
            }
        }
        if (top) {
            const uint8_t nk = c_->mbKind[mb - w];
            if (IsIntra(nk)) {
                std::memset(bsH[0], 4, 4);
            } else if (nk == kMbPSkip) {
                std::memset(bsH[0], side(0, ref[-stride], mv - 2 * stride), 4);
            } else {
                const uint8_t* nt = c_->nnz + size_t(mb - w) * 24 + 12;
                for (int k = 0; k < 4; ++k) {
                    const int pi = k - stride;
                    bsH[0][k] = side(nt[k], ref[pi], mv + 2 * pi);
                }
            }
        }
    }

    // Edge parameters by QP and chroma QPs by luma QP under one set of slice
    // offsets, looked up per macroblock and edge instead of clipped and
    // looked up again each time; made anew when the offsets change.
    void UseOffsets(const H264MbFilter& f) {
        // ready_ forces the first build. The stored offsets start at 0, so a first slice with zero
        // offsets would otherwise look unchanged and use unfilled tables.
        if (!ready_ || f.alphaOffset != alphaOffset_ || f.betaOffset != betaOffset_) {
            for (int q = 0; q < 52; ++q) params_[q] = MakeParams(q, f);
            alphaOffset_ = f.alphaOffset;
            betaOffset_ = f.betaOffset;
        }
        if (!ready_ || f.chromaQpOffset != chromaQpOffset_) {
            // Separate from the thresholds, since it depends on the chroma offset alone.
            for (int q = 0; q < 52; ++q) chromaQp_[q] = uint8_t(ChromaQp(q, f));
            chromaQpOffset_ = f.chromaQpOffset;
        }
        // Set after both tests, so the first call fills both tables.
        ready_ = true;
    }

    // Filters the four edges of one direction, in order from the macroblock edge inwards:
    // neighbouring luma edges are four samples apart, so an edge reads samples that the one before
    // may have changed. Without a usable neighbour it starts at edge 1 and `nb` is not read.
    template <bool kVertical>
    void FilterDirection(int mb, bool hasMbEdge, int nb, uint8_t (*bs)[4], uint8_t* y, uint8_t* u,
                         uint8_t* v, const EdgeParams& own, const EdgeParams& ownC, int pitch,
                         const H264MbFilter& f) {
        const int cp = pitch / 2;
        const int across = kVertical ? 1 : pitch;
        const int acrossC = kVertical ? 1 : cp;
        const int qp = c_->mbQp[mb];
        for (int e = hasMbEdge ? 0 : 1; e < 4; ++e) {
            uint32_t edge;
            // The four strengths are tested as one word; zero means the edge is left as it is.
            std::memcpy(&edge, bs[e], 4);
            if (!edge) continue;
            EdgeParams pl = own;
            EdgeParams pc = ownC;
            // Across a macroblock edge the two QPs are averaged, rounding up: 30 and 27 give 29.
            // The thresholds still come from this macroblock's offsets.
            if (e == 0) {
                const int nqp = c_->mbQp[nb];
                const H264MbFilter& nf = c_->mbFilter[nb];
                // The neighbour's chroma QP uses its own offset; the table can serve when that
                // equals ours. The chroma QPs are averaged after mapping, not derived from the
                // averaged luma QP.
                const int nqpc =
                    nf.chromaQpOffset == f.chromaQpOffset ? chromaQp_[nqp] : ChromaQp(nqp, nf);
                pl = params_[(qp + nqp + 1) >> 1];
                pc = params_[(chromaQp_[qp] + nqpc + 1) >> 1];
            }
            const H264Dsp& dsp = c_->dsp;
            const int dir = kVertical ? kH264VerticalEdge : kH264HorizontalEdge;
            // Chroma blocks are 8 samples wide, so just edges 0 and 2 exist there, at samples 0
            // and 4. A zero threshold would let no line through.
            const bool chroma = !(e & 1) && pc.alpha && pc.beta;
            uint8_t* eu = u + e * 2 * acrossC;
            uint8_t* ev = v + e * 2 * acrossC;
            // Testing the first entry is enough, because 4 is set for a whole edge or not at all.
            if (bs[e][0] == 4) {
                if (pl.alpha && pl.beta)
                    dsp.lumaStrong[dir](y + e * 4 * across, pitch, pl.alpha, pl.beta);
                if (chroma) dsp.chromaStrong[dir](eu, ev, cp, pc.alpha, pc.beta);
                continue;
            }
            int8_t tc[4];
            if (pl.alpha && pl.beta) {
                for (int k = 0; k < 4; ++k) tc[k] = kTcByStrength.v[pl.indexA][bs[e][k]];
                dsp.lumaEdge[dir](y + e * 4 * across, pitch, pl.alpha, pl.beta, tc);
            }
            if (chroma) {
                // Refilled because chroma has its own indexA; the luma call above is done with the
                // array by now.
                for (int k = 0; k < 4; ++k) tc[k] = kTcByStrength.v[pc.indexA][bs[e][k]];
                dsp.chromaEdge[dir](eu, ev, cp, pc.alpha, pc.beta, tc);
            }
        }
    }

    H264Core* c_;
    H264FrameStore* pic_;
    bool ready_ = false;
    int8_t alphaOffset_ = 0, betaOffset_ = 0, chromaQpOffset_ = 0;
    // Indexed by averaged luma and chroma QPs alike, 0 to 51; valid once UseOffsets has run.
    EdgeParams params_[52];
    uint8_t chromaQp_[52];
};

}  // namespace

// Fills the ten entries that PictureFilter calls. Must run before the first H264DeblockPicture on
// a decoder that uses this table.
void H264InstallDeblockRoutines(H264Dsp* dsp) {
    dsp->lumaEdge[kH264VerticalEdge] = LumaEdge<true>;
    dsp->lumaEdge[kH264HorizontalEdge] = LumaEdge<false>;
    dsp->lumaStrong[kH264VerticalEdge] = LumaStrong<true>;
    dsp->lumaStrong[kH264HorizontalEdge] = LumaStrong<false>;
    dsp->chromaEdge[kH264VerticalEdge] = ChromaEdge<true>;
    dsp->chromaEdge[kH264HorizontalEdge] = ChromaEdge<false>;
    dsp->chromaStrong[kH264VerticalEdge] = ChromaStrong<true>;
    dsp->chromaStrong[kH264HorizontalEdge] = ChromaStrong<false>;
    dsp->strength[kH264VerticalEdge] = Strength<true>;
    dsp->strength[kH264HorizontalEdge] = Strength<false>;
}

// Concealed and missing macroblocks and those with idc 1 are not filtered themselves. One with idc
// 1 can still have samples near its right or bottom edge changed when the next macroblock filters
// the shared edge.
void H264DeblockPicture(H264Core* c) {
    PictureFilter pf(c);
    for (int mb = 0, mbx = 0, mby = 0; mb < c->mbCount; ++mb) {
        if (c->mbKind[mb] < kMbConcealed && c->mbFilter[mb].idc != 1) pf.FilterMb(mb, mbx, mby);
        if (++mbx == c->mbW) {
            mbx = 0;
            ++mby;
        }
    }
}
