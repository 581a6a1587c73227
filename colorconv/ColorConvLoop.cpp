// Band loops of the kernel rows that have no hand-written loop: the general
// kernel's sampling, chroma rules and arithmetic, with every source position,
// clip rule and destination address worked out once per band (per column and
// per row) instead of per pixel, and the layouts fixed at compile time. The
// pixel loop is then loads, table look-ups and stores, with no tests,
// divisions or clip rules inside it.

#include "colorconv/ColorConvKernelUtil.h"
#include "colorconv/ColorConvLoopBilinear.h"
#include "colorconv/ColorConvLoopDither.h"
#include "colorconv/ColorConvLoopRuns.h"
#include "colorconv/ColorConvMem.h"
#include "colorconv/ColorConvSimd.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

using namespace ccutil;

// The per-pixel lambdas of the loops must inline into their row loops.
#define CC_INLINE __attribute__((always_inline))

namespace {

// Division of a coordinate (never negative) by a subsampling factor, which
// is nearly always 1 or 2.
inline int32_t Div(int32_t v, int32_t f) {
    return f == 1 ? v : (f == 2 ? v >> 1 : v / f);
}

enum class Src { Yuv, Grey, Rgb };
enum class Dst { Yuv, Grey, Rgb };

// Per band column: source offsets of the pixel's own sample and of the one
// its chroma comes from (two sets for the quad rule, by block row), second
// columns and weights for bilinear sampling, destination offsets.
struct Columns {
    int32_t* own;     // plane-0 byte offset of the own column
    int32_t* ownB;    // bilinear: of the next column
    int32_t* ownW;    // bilinear weight
    int32_t* chr[2];  // chroma source: chroma-plane byte offset (YUV) or plane-0 offset (RGB)
    int32_t* chrB[2];
    int32_t* chrW[2];
    ptrdiff_t* dst0;  // destination offsets along the band's x, plane 0 and chroma planes
    ptrdiff_t* dstC;
    uint8_t* par;      // write-rule parity contributed by the column
    uint8_t* same[2];  // the chroma comes from the pixel's own column
    void* mem;
};

// Per band row: the same, along y.
struct RowSrc {
    const uint8_t* a[3];
    const uint8_t* b[3];
    int32_t w;
};

struct Setup {
    const ColorConvBand& b;
    const ColorConvContext& c;
    const ColorConvRule& rule;
    DstMap map;
    Setup(const ColorConvBand& band, const ColorConvContext& ctx, const ColorConvRule& r)
        : b(band), c(ctx), rule(r), map(band, ctx) {}

    // The general kernel's column rule: the sample column(s) and weight.
    void Col(int32_t kx, int32_t* a, int32_t* bb, int32_t* w) const {
        int32_t xpos = ColorConvXStart(c, b.rect.left) + c.xStep * (kx - b.rect.left + 1);
        const int32_t cL = c.clip[0], cR = c.clip[2];
        int32_t col;
        *w = 0;
        if (kx < c.xInLo)
            col = cL;
        else if (kx >= c.xInHi - 1)
            col = cR - 1;
        else
            col = xpos >> 16, *w = xpos & 0xFFFF;
        col = col < cL ? cL : (col > cR - 1 ? cR - 1 : col);
        *a = col;
        *bb = Min(col + 1, cR - 1);
    }
    // And its row rule, for every source plane.
    void Row(int32_t ky, int32_t a[3], int32_t bb[3], int32_t* w, bool second = true) const {
        int32_t ypos = ColorConvYStart(c, b.rect.top) + c.yStep * (ky - b.rect.top + 1);
        const int32_t cT = c.clip[1], cB = c.clip[3];
        int32_t row;
        *w = 0;
        if (ypos < (cT << 16))
            row = cT;
        else
            row = ypos >> 16, *w = ypos & 0xFFFF;
        if (row > cB - 1) row = cB - 1;
        for (int k = 0; k < 3; ++k) {
            int32_t vf = c.srcSubV[k], lim = Div(cB - 1, vf);
            a[k] = Min(Div(row, vf), lim);
            bb[k] = second ? Min(Div(row + 1, vf), lim) : a[k];
        }
    }
    // Nearest sampling (second = false) needs only the first row. Written in
    // place: a returned record copied into a table stalls on its own stores.
    void RowAt(int32_t ky, bool second, RowSrc* r) const {
        int32_t a[3], bb[3], wt;
        Row(ky, a, bb, &wt, second);
        r->w = wt;
        for (int k = 0; k < 3; ++k) {
            r->a[k] = b.src[k] ? b.src[k] + (ptrdiff_t)a[k] * b.srcPitch[k] : nullptr;
            r->b[k] = b.src[k] && second ? b.src[k] + (ptrdiff_t)bb[k] * b.srcPitch[k] : nullptr;
        }
    }
    // The row a pixel of row ky takes its chroma from, under the rule.
    int32_t ChromaRow(int32_t ky) const {
        const int32_t top = b.rect.top;
        if (rule.chroma == kChromaBlock) return top + Div(ky - top, rule.bh) * rule.bh;
        if (rule.chroma == kChromaQuad) return top + (ky - top) / 2 * 2;
        return ky;
    }
    // The column, for block rows of either parity.
    int32_t ChromaCol(int32_t kx, int parity) const {
        const ColorConvRect& r = b.rect;
        if (rule.chroma == kChromaBlock) return r.left + Div(kx - r.left, rule.bw) * rule.bw;
        if (rule.chroma == kChromaQuad) {
            int32_t bx = r.left + (kx - r.left) / 2 * 2, cx = bx + parity;
            return cx >= r.right ? bx : cx;
        }
        return kx;
    }
};

template <Src S>
inline int32_t SrcOffset(const ColorConvContext& c, int32_t col, bool luma) {
    if (S == Src::Yuv) {
        if (luma) {
            bool swap = c.src.layout >= kLayoutYuyvSwapFirst && c.src.layout <= kLayoutYuyvSwapLast;
            return (swap ? (col ^ 1) : col) * c.src.bpp[0];
        }
        return Div(col, c.srcSubH[1]) * c.src.bpp[1];
    }
    return col * c.src.bpp[0];
}

// RGB pixel layouts that the loops read or write with fixed fields: 5-6-5
// with red at the top (R565) or bottom (B565), bytes B, G, R from byte 0
// (Bgr8, 24 or 32 bits), and any other through the masks (Any).
enum class Pk { Any, R565, B565, Bgr8 };

// One RGB source pixel as the general kernel reads it: channels widened to
// 8 bits, and the raw word.
template <Pk P>
struct Reader {
    const ColorConvContext& c;
    int32_t bytes;
    explicit Reader(const ColorConvContext& ctx) : c(ctx), bytes(ctx.src.bpp[0]) {}
    inline void Rgb(const uint8_t* p, int32_t ch[3], uint32_t* raw) const {
        if (P == Pk::R565) {
            const uint32_t v = p[0] | (uint32_t)p[1] << 8;
            *raw = v;
            ch[kRed] = (v >> 8) & 0xF8, ch[kGreen] = (v >> 3) & 0xFC, ch[kBlue] = (v & 0x1F) << 3;
            return;
        }
        if (P == Pk::Bgr8) {
            *raw = p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (bytes > 3 ? (uint32_t)p[3] << 24 : 0);
            ch[kBlue] = p[0], ch[kGreen] = p[1], ch[kRed] = p[2];
            return;
        }
        uint32_t w = p[0];
        if (bytes > 1) w |= (uint32_t)p[1] << 8;
        if (bytes > 2) w |= (uint32_t)p[2] << 16;
        if (bytes > 3) w |= (uint32_t)p[3] << 24;
        *raw = w;
        for (int k = 0; k < 3; ++k) {
            int32_t bits = c.srcBits[k];
            uint32_t v = (w & c.srcFmt.mask[k]) >> c.srcShift[k];
            ch[k] =
                !bits ? 0 : (bits <= 8 ? (int32_t)(v << (8 - bits)) : (int32_t)(v >> (bits - 8)));
        }
    }
};

ColorConvRunRgb RunRgbOf(const ColorConvFormatDesc& f, const int32_t bits[3],
                         const int32_t shift[3], int32_t bytes) {
    ColorConvRunRgb m;
    for (int k = 0; k < 3; ++k) {
        m.mask[k] = bits[k] ? f.mask[k] : 0;
        m.shift[k] = shift[k], m.bits[k] = bits[k];
    }
    m.wordMask = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    return m;
}

// The words a YUV-to-RGB vector run writes for the destination (B, G, R
// bytes; 5-6-5 with red on top or at the bottom; R, G, B bytes), or -1.
int32_t RunPackOf(const ColorConvContext& c, bool bgr8, bool r565, bool b565, bool rgb16) {
    if (bgr8 && !rgb16) return kRunPackBgr8;
    if (r565 && rgb16) return kRunPack565;
    if (b565 && rgb16) return kRunPackBgr565;
    if (!bgr8 && !r565 && !b565 && !rgb16 && (c.dstFmt.bits == 24 || c.dstFmt.bits == 32) &&
        RgbOrder(c.dstBits, c.dstShift))
        return kRunPackRgb8;
    return -1;
}

// How many leading offsets (a multiple of 8) a vector run may read from:
// those whose 16-byte window ends at or before the last byte the band reads
// at any of them (the highest offset plus the pixel's other bytes) or the
// last byte of the clip's last column (edge) in that plane.
int32_t GatherPrefix(const int32_t* off, int32_t m, int32_t pixelBytes, int32_t edge) {
    int32_t hi = edge;
    for (int32_t j = 0; j < m; ++j) hi = Max(hi, off[j]);
    const int32_t limit = hi + pixelBytes - 1;
    int32_t j = 0;
    while (j < m && off[j] + 15 <= limit) ++j;
    return j & ~7;
}

// Offsets that grow by one step: *step receives it (0 for fewer than two).
template <class T>
bool Evenly(const T* a, int32_t m, ptrdiff_t* step) {
    *step = m > 1 ? static_cast<ptrdiff_t>(a[1]) - a[0] : 0;
    for (int32_t j = 2; j < m; ++j)
        if (static_cast<ptrdiff_t>(a[j]) - a[j - 1] != *step) return false;
    return true;
}

// Byte moves along two strides (rows turned a quarter write down a column).
inline void MoveStrided(const uint8_t* s, ptrdiff_t ss, uint8_t* d, ptrdiff_t ds, int32_t m) {
    int32_t j = 0;
    for (; j + 4 <= m; j += 4, s += 4 * ss, d += 4 * ds) {
        const uint8_t a = s[0], b = s[ss], c = s[2 * ss], e = s[3 * ss];
        d[0] = a, d[ds] = b, d[2 * ds] = c, d[3 * ds] = e;
    }
    for (; j < m; ++j, s += ss, d += ds) *d = *s;
}
// The same through the level's rows where the destination bytes are two or
// four apart and the source runs by one byte either way.
inline void Move(const ColorConvRows& rows, const uint8_t* s, ptrdiff_t ss, uint8_t* d,
                 ptrdiff_t ds, int32_t m) {
    if ((ss == 1 || ss == -1) && (ds == 2 || ds == -2 || ds == 4 || ds == -4) && m >= 16) {
        // A source running backwards is the same move from its far end.
        if (ss < 0) s -= m - 1, d += (m - 1) * ds, ds = -ds;
        rows.spread(s, d, ds, m);
        return;
    }
    MoveStrided(s, ss, d, ds, m);
}
// Bytes from offsets to one stride.
inline void MoveTo(const uint8_t* s, const int32_t* off, uint8_t* d, ptrdiff_t ds, int32_t m) {
    int32_t j = 0;
    for (; j + 4 <= m; j += 4, d += 4 * ds) {
        const uint8_t a = s[off[j]], b = s[off[j + 1]], c = s[off[j + 2]], e = s[off[j + 3]];
        d[0] = a, d[ds] = b, d[2 * ds] = c, d[3 * ds] = e;
    }
    for (; j < m; ++j, d += ds) *d = s[off[j]];
}
inline void FillStrided(uint8_t v, uint8_t* d, ptrdiff_t ds, int32_t m) {
    int32_t j = 0;
    for (; j + 4 <= m; j += 4, d += 4 * ds) d[0] = v, d[ds] = v, d[2 * ds] = v, d[3 * ds] = v;
    for (; j < m; ++j, d += ds) *d = v;
}

// Where a band loop writes plane k: the byte of the band's first pixel, and
// the step per destination sample along X and along Y. The destination's
// own geometry, or a buffer in the band's order (see Turned below).
struct DstGeom {
    uint8_t* base[3];
    ptrdiff_t perX[3];
    ptrdiff_t perY[3];
    bool buffered;
};

// The general kernel, unless the loop writes into a buffer: then the caller
// converts the band itself (answer false).
inline bool Fallback(const ColorConvBand& b, const ColorConvContext& c, const ColorConvRule& rule,
                     const DstGeom* geom) {
    if (geom) return false;
    ColorConvGeneral(b, c, rule);
    return true;
}

template <Src S, Dst D, bool Bil, Pk SP, Pk DP>
bool Run(const ColorConvBand& b, const ColorConvContext& c, const ColorConvRule& rule,
         const DstGeom* geom) {
    const ColorConvRect& r = b.rect;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return true;
    Setup su(b, c, rule);
    DstGeom own0{};
    for (int k = 0; k < 3 && !geom; ++k)
        own0.base[k] = b.dst[k], own0.perX[k] = c.dstBppAbs[k], own0.perY[k] = su.map.pitch[k];
    const DstGeom& g = geom ? *geom : own0;
    const bool quad = rule.chroma == kChromaQuad;

    // Column tables.
    Columns col;
    const size_t n = static_cast<size_t>(w);
    // Row tables first (source rows and destinations of every band row),
    // then the column tables.
    struct Out {
        uint8_t* o[3];
        uint8_t parY;
        bool wu, wv;
    };
    const size_t rows = static_cast<size_t>(h);
    col.mem = ColorConvAlloc(rows * (sizeof(RowSrc) + sizeof(Out)) +
                             n * (9 * sizeof(int32_t) + 2 * sizeof(ptrdiff_t) + 3));
    if (!col.mem) return Fallback(b, c, rule, geom);
    RowSrc* rowTab = static_cast<RowSrc*>(col.mem);
    Out* outTab = reinterpret_cast<Out*>(rowTab + rows);
    ptrdiff_t* pd = reinterpret_cast<ptrdiff_t*>(outTab + rows);
    col.dst0 = pd, col.dstC = pd + n;
    int32_t* pi = reinterpret_cast<int32_t*>(pd + 2 * n);
    col.own = pi, col.ownB = pi + n, col.ownW = pi + 2 * n;
    for (int p = 0; p < 2; ++p) {
        col.chr[p] = pi + (3 + 3 * p) * n;
        col.chrB[p] = pi + (4 + 3 * p) * n;
        col.chrW[p] = pi + (5 + 3 * p) * n;
    }
    col.par = reinterpret_cast<uint8_t*>(pi + 9 * n);
    col.same[0] = col.par + n;
    col.same[1] = col.par + 2 * n;

    const bool swapDstLuma =
        c.dst.layout >= kLayoutYuyvSwapFirst && c.dst.layout <= kLayoutYuyvSwapLast;
    int32_t X0, Y0;
    su.map.Dest(r.left, r.top, &X0, &Y0);
    // Destination offset of plane k for a true destination coordinate along
    // the axis that the band's x runs on (X without exchange, Y with it).
    auto dstAlongX = [&](int k, int32_t v, bool luma) -> ptrdiff_t {
        if (!c.swapAxes) {
            if (luma && swapDstLuma) v ^= 1;
            int32_t hf = c.dstOwnSubH[k];
            return (ptrdiff_t)(Div(v, hf) - Div(X0, hf)) * g.perX[k];
        }
        int32_t vf = c.dstOwnSubV[k];
        return (ptrdiff_t)(Div(v, vf) - Div(Y0, vf)) * g.perY[k];
    };
    auto dstAlongY = [&](int k, int32_t v, bool luma) -> ptrdiff_t {
        if (c.swapAxes) {
            if (luma && swapDstLuma) v ^= 1;
            int32_t hf = c.dstOwnSubH[k];
            return (ptrdiff_t)(Div(v, hf) - Div(X0, hf)) * g.perX[k];
        }
        int32_t vf = c.dstOwnSubV[k];
        return (ptrdiff_t)(Div(v, vf) - Div(Y0, vf)) * g.perY[k];
    };
    for (int32_t i = 0; i < w; ++i) {
        const int32_t kx = r.left + i;
        int32_t X, Y;
        su.map.Dest(kx, r.top, &X, &Y);
        const int32_t along = c.swapAxes ? Y : X;
        col.dst0[i] = dstAlongX(0, along, true);
        col.dstC[i] = D == Dst::Yuv ? dstAlongX(1, along, false) : 0;
        // Parity of the write rules: destination X (when it runs along the
        // band's x) and, for the source rule, the source column.
        uint8_t par = c.swapAxes ? 0 : (X & 1);
        if (rule.write == kWriteParityXSource) par ^= (kx - c.dstX + c.srcX) & 1;
        col.par[i] = par;
        int32_t a, bb, wt;
        su.Col(kx, &a, &bb, &wt);
        col.own[i] = SrcOffset<S>(c, a, true);
        col.ownB[i] = SrcOffset<S>(c, bb, true);
        col.ownW[i] = wt;
        for (int p = 0; p < 2; ++p) {
            const int32_t cx = su.ChromaCol(kx, p);
            col.same[p][i] = cx == kx;
            su.Col(cx, &a, &bb, &wt);
            col.chr[p][i] = SrcOffset<S>(c, a, false);
            col.chrB[p][i] = SrcOffset<S>(c, bb, false);
            col.chrW[p][i] = wt;
        }
    }

    const Reader<SP> rd(c);
    const uint8_t* maps = c.adjustYuv ? c.table : nullptr;
    const RgbToYuv toYuv(c);
    // Narrowing to the destination's channels, with the dither carry.
    const bool dither = !rule.noDither && c.dither && c.dstFmt.bits == 16;
    int32_t rem[3], dmask[3];
    for (int k = 0; k < 3; ++k) {
        int32_t bw = c.dstBits[k];
        dmask[k] = bw < 8 ? (1 << (8 - bw)) - 1 : 0;
        rem[k] = dmask[k] >> 1;
    }
    auto narrow = [](int32_t v8, int32_t bw) -> uint32_t {
        return bw <= 8 ? (uint32_t)v8 >> (8 - bw) : (uint32_t)v8 << (bw - 8);
    };
    const uint32_t carry = S == Src::Rgb && D == Dst::Rgb && !Bil ? RawCarryMask(c) : 0;
    const uint32_t* ty = ColorConvTabY(c);
    const uint32_t* tu = ColorConvTabU(c);
    const uint32_t* tv = ColorConvTabV(c);
    const bool rgb16 = c.tableKind == kTableRgb16;
    const int32_t dstBytes = c.dstBppAbs[0];
    const bool parityRule = rule.write == kWriteParityX || rule.write == kWriteParityXSource;
    const bool split = rule.write == kWriteSplitRows;
    const int32_t* own = col.own;
    const ptrdiff_t* d0 = col.dst0;
    const ptrdiff_t* dc = col.dstC;
    const uint8_t* sat8 = c.table ? c.table + c.satOff8 : nullptr;
    const uint8_t* sat5 = c.table ? c.table + c.satOff5 : nullptr;
    const uint8_t* sat6 = c.table ? c.table + c.satOff6 : nullptr;
    const int32_t shR = c.dstShift[kRed], shG = c.dstShift[kGreen], shB = c.dstShift[kBlue];
    const int32_t bR = c.dstBits[kRed], bG = c.dstBits[kGreen], bB = c.dstBits[kBlue];
    const uint32_t mR = c.dstFmt.mask[kRed], mG = c.dstFmt.mask[kGreen], mB = c.dstFmt.mask[kBlue];
    auto put = [dstBytes](uint8_t* p, uint32_t word) {
        p[0] = static_cast<uint8_t>(word);
        if (dstBytes > 1) p[1] = static_cast<uint8_t>(word >> 8);
        if (dstBytes > 2) p[2] = static_cast<uint8_t>(word >> 16);
        if (dstBytes > 3) p[3] = static_cast<uint8_t>(word >> 24);
    };

    // Source rows of band row ky: its own, and the one its chroma comes from
    // (a row of the band at or above it). Rows are worked out once per band
    // and then only pointed at: narrow turned bands have hundreds of rows of
    // a few dozen pixels, and copying row records costs them more than the
    // pixels do.
    for (int32_t j = 0; j < h; ++j) su.RowAt(r.top + j, Bil, rowTab + j);
    struct RowCtx {
        const RowSrc* own;
        const RowSrc* chr;
        int parity;
    };
    auto rowCtx = [&](int32_t ky) {
        const int32_t cy = su.ChromaRow(ky);
        return RowCtx{rowTab + (ky - r.top), rowTab + (cy - r.top), quad ? (ky - cy) & 1 : 0};
    };
    // Destination of band row ky.
    auto outAt = [&](int32_t ky) {
        Out o;
        int32_t X, Y;
        su.map.Dest(r.left, ky, &X, &Y);
        const int32_t along = c.swapAxes ? X : Y;
        for (int k = 0; k < 3; ++k)
            o.o[k] = (k == 0 || D == Dst::Yuv) && b.dst[k] ? g.base[k] + dstAlongY(k, along, k == 0)
                                                           : nullptr;
        o.parY = c.swapAxes ? (X & 1) : 0;
        o.wu = !split || !((ky - r.top) & 1);
        o.wv = !split || ((ky - r.top) & 1);
        return o;
    };
    // With subsampling of at most two, the destination of band row ky
    // repeats with period two: that of row top or top + 1, moved by one step
    // per pair of rows.
    {
        bool pairSteps = h >= 3;
        for (int k = 0; k < 3; ++k)
            pairSteps = pairSteps && c.dstOwnSubH[k] <= 2 && c.dstOwnSubV[k] <= 2;
        for (int32_t j = 0; j < h && (j < 3 || !pairSteps); ++j) outTab[j] = outAt(r.top + j);
        if (pairSteps) {
            ptrdiff_t step[3] = {};
            for (int k = 0; k < 3; ++k)
                step[k] = outTab[2].o[k] ? outTab[2].o[k] - outTab[0].o[k] : 0;
            for (int32_t j = 3; j < h; ++j) {
                Out& q = outTab[j];
                const Out& base = outTab[j & 1];
                for (int k = 0; k < 3; ++k)
                    q.o[k] = base.o[k] ? base.o[k] + (j >> 1) * step[k] : nullptr;
                q.parY = base.parY, q.wu = base.wu, q.wv = base.wv;
            }
        }
    }

    // Converts and stores pixel i of a row: v is its own sample (Y, or red,
    // green, blue), ch the sample its chroma comes from (U and V at 1 and 2,
    // or red, green, blue), raw the source word of RGB copies.
    auto emit = [&](const Out& o, int32_t i, const int32_t* v, const int32_t* ch,
                    uint32_t raw) CC_INLINE {
        if (D == Dst::Rgb) {
            uint32_t n[3];
            if (S != Src::Rgb) {
                const uint32_t t = ty[v[0]], u = tu[ch[1]], vv = tv[ch[2]];
                uint32_t j[3];
                j[kRed] = (vv + t) >> 20;
                j[kGreen] = (((u + vv) << 16) + t) >> 20;
                j[kBlue] = (u + t) >> 20;
                // The carry, channel by channel (a channel of 8 bits or more
                // has mask 0 and carries nothing).
                if (dither) {
                    j[0] += rem[0], rem[0] = j[0] & dmask[0];
                    j[1] += rem[1], rem[1] = j[1] & dmask[1];
                    j[2] += rem[2], rem[2] = j[2] & dmask[2];
                }
                if (rgb16 && (DP == Pk::R565 || DP == Pk::B565)) {
                    n[kRed] = sat5[j[kRed] >> 3], n[kGreen] = sat6[j[kGreen] >> 2];
                    n[kBlue] = sat5[j[kBlue] >> 3];
                } else if (rgb16) {
                    n[kRed] = bR == 5 ? sat5[j[kRed] >> 3] : sat6[j[kRed] >> 2];
                    n[kGreen] = bG == 5 ? sat5[j[kGreen] >> 3] : sat6[j[kGreen] >> 2];
                    n[kBlue] = bB == 5 ? sat5[j[kBlue] >> 3] : sat6[j[kBlue] >> 2];
                } else {
                    n[kRed] = narrow(sat8[j[kRed]], bR), n[kGreen] = narrow(sat8[j[kGreen]], bG);
                    n[kBlue] = narrow(sat8[j[kBlue]], bB);
                }
            } else {
                int32_t q[3] = {v[0], v[1], v[2]};
                if (dither) {
                    q[0] += rem[0], rem[0] = q[0] & dmask[0], q[0] = q[0] > 255 ? 255 : q[0];
                    q[1] += rem[1], rem[1] = q[1] & dmask[1], q[1] = q[1] > 255 ? 255 : q[1];
                    q[2] += rem[2], rem[2] = q[2] & dmask[2], q[2] = q[2] > 255 ? 255 : q[2];
                }
                if (DP == Pk::R565 || DP == Pk::B565) {
                    n[kRed] = q[kRed] >> 3, n[kGreen] = q[kGreen] >> 2, n[kBlue] = q[kBlue] >> 3;
                } else {
                    n[kRed] = narrow(q[kRed], bR), n[kGreen] = narrow(q[kGreen], bG);
                    n[kBlue] = narrow(q[kBlue], bB);
                }
            }
            uint32_t word = raw & carry;
            uint8_t* p = o.o[0] + d0[i];
            if (DP == Pk::R565 || DP == Pk::B565) {
                word = DP == Pk::R565 ? n[kRed] << 11 | n[kGreen] << 5 | n[kBlue]
                                      : n[kBlue] << 11 | n[kGreen] << 5 | n[kRed];
                const uint16_t hw = static_cast<uint16_t>(word);
                std::memcpy(p, &hw, 2);
                return;
            }
            if (DP == Pk::Bgr8) {
                word |= n[kRed] << 16 | n[kGreen] << 8 | n[kBlue];
                if (dstBytes == 4)
                    std::memcpy(p, &word, 4);
                else
                    p[0] = static_cast<uint8_t>(word), p[1] = static_cast<uint8_t>(word >> 8),
                    p[2] = static_cast<uint8_t>(word >> 16);
                return;
            }
            if (bR) word |= (n[kRed] << shR) & mR;
            if (bG) word |= (n[kGreen] << shG) & mG;
            if (bB) word |= (n[kBlue] << shB) & mB;
            put(p, word);
            return;
        }
        int32_t yv, uv, vv;
        YuvTarget(S == Src::Rgb, toYuv, maps, v, ch, &yv, &uv, &vv);
        o.o[0][d0[i]] = static_cast<uint8_t>(yv);
        if (D == Dst::Grey) return;
        bool wu = o.wu, wv = o.wv;
        if (parityRule) {
            const bool even = !((col.par[i] ^ o.parY) & 1);
            wu = even, wv = !even;
        }
        if (wu) o.o[1][dc[i]] = static_cast<uint8_t>(uv);
        if (wv) o.o[2][dc[i]] = static_cast<uint8_t>(vv);
    };

    // Bilinear sampling, separably: each source row is interpolated along x
    // once (kept while the next band row needs it), then each band row along
    // y. That is the general kernel's order (x on both rows, then y) with its
    // truncations, so the bytes are the same.
    const bool needChroma = (S == Src::Yuv && D != Dst::Grey) || (S == Src::Rgb && D == Dst::Yuv);
    const bool interpChroma = !rule.chromaNearest;
    const int nOwn = S == Src::Rgb ? 3 : 1;
    struct Stream {
        const int32_t* a;
        const int32_t* b;
        const int32_t* wt;
        int nch;
        const uint8_t* key[2];
        uint8_t* v[2];
    };
    // Streams: own (plane 0), chroma of parity p from planes 1 and 2 (YUV)
    // or plane 0 (RGB).
    Stream st[7] = {};
    const size_t n3 = 3 * n;
    uint8_t* hmem = Bil ? static_cast<uint8_t*>(ColorConvAlloc(n3 * (2 + 2 * 7))) : nullptr;
    if (Bil && !hmem) {
        ColorConvFree(col.mem);
        return Fallback(b, c, rule, geom);
    }
    uint8_t* ov = hmem;       // own sample per channel, after both passes
    uint8_t* cv = hmem ? hmem + n3 : nullptr;  // chroma sample per channel
    for (int s = 0; s < 7 && Bil; ++s) {
        const int p = s == 0 ? -1 : (s - 1) / 3;
        st[s].a = p < 0 ? col.own : col.chr[p];
        st[s].b = p < 0 ? col.ownB : col.chrB[p];
        st[s].wt = p < 0 ? col.ownW : col.chrW[p];
        st[s].nch = (s == 0 && S == Src::Rgb) || (s > 0 && (s - 1) % 3 == 0) ? 3 : 1;
        st[s].v[0] = hmem + n3 * (2 + 2 * s);
        st[s].v[1] = st[s].v[0] + n3;
    }
    // Vector runs of the pass along x (AVX2): the leading columns of the own
    // stream and of the chroma streams of either parity, each with the
    // indexes of its two offset tables.
    const ColorConvRunRgb lerpRgb = RunRgbOf(c.srcFmt, c.srcBits, c.srcShift, c.src.bpp[0]);
    const size_t lerpIdxBytes = ColorConvRunIndexBytes(w);
    // Byte taps by shuffles where they fit (byte samples, 5-6-5 pixels).
    ColorConvBilX bilX;
    int32_t bytePos[3] = {};
    bool byteRgb = S == Src::Rgb && (c.src.bpp[0] == 3 || c.src.bpp[0] == 4);
    for (int k = 0; k < 3 && byteRgb; ++k) {
        bytePos[k] = c.srcShift[k] / 8;
        byteRgb = c.srcBits[k] == 8 && !(c.srcShift[k] % 8) && bytePos[k] < c.src.bpp[0] &&
                  c.srcFmt.mask[k] == 0xFFu << c.srcShift[k];
    }
    if (Bil && c.simd && (S == Src::Yuv || SP == Pk::R565 || byteRgb)) {
        const int32_t* ta[3] = {col.own, col.chr[0], col.chr[1]};
        const int32_t* tb[3] = {col.ownB, col.chrB[0], col.chrB[1]};
        const int32_t* tw[3] = {col.ownW, col.chrW[0], col.chrW[1]};
        int32_t limit[3];
        for (int t = 0; t < 3; ++t) {
            limit[t] = SrcOffset<S>(c, c.clip[2] - 1, t == 0);
            for (int32_t i = 0; i < w; ++i) limit[t] = Max(limit[t], Max(ta[t][i], tb[t][i]));
        }
        bilX.Init(w, 3, ta, tb, tw, S == Src::Rgb ? c.src.bpp[0] : 1, limit, bytePos);
    }
    // The gathering runs' indexes only where the byte pass leaves columns: a
    // band's memory then stays small enough that freeing it hands no pages
    // back to the system, to be faulted in again by the next band.
    const bool lerpRest = Bil && c.simd && S != Src::Grey &&
                          (bilX.Covered(0) < w || bilX.Covered(1) < w || bilX.Covered(2) < w);
    uint8_t* lerpIdx = lerpRest ? static_cast<uint8_t*>(ColorConvAlloc(6 * lerpIdxBytes)) : nullptr;
    int32_t lerpN[3] = {};  // own, chroma of parity 0 and 1
    if (lerpIdx) {
        const int32_t bytes = S == Src::Rgb ? c.src.bpp[0] : 1;
        const int32_t edge[2] = {
            Min(SrcOffset<S>(c, c.clip[2] - 1, true), (c.clip[2] - 1) * c.src.bpp[0]),
            SrcOffset<S>(c, c.clip[2] - 1, S == Src::Rgb)};
        const int32_t* tabs[3][2] = {
            {col.own, col.ownB}, {col.chr[0], col.chrB[0]}, {col.chr[1], col.chrB[1]}};
        for (int t = 0; t < 3; ++t) {
            if (bilX.Covered(t) == w) continue;
            const int32_t e = edge[t ? 1 : 0];
            lerpN[t] =
                Min(GatherPrefix(tabs[t][0], w, bytes, e), GatherPrefix(tabs[t][1], w, bytes, e));
            ColorConvRunIndex(tabs[t][0], lerpN[t], lerpIdx + (2 * t) * lerpIdxBytes);
            ColorConvRunIndex(tabs[t][1], lerpN[t], lerpIdx + (2 * t + 1) * lerpIdxBytes);
        }
    }
    // Stream of parity p: RGB chroma (all channels of plane 0), or plane k.
    auto chromaStream = [&](int p, int k) -> Stream& {
        return st[1 + 3 * p + (S == Src::Rgb ? 0 : k)];
    };
    auto horiz = [&](Stream& s, const uint8_t* row, const uint8_t* avoid) -> const uint8_t* {
        for (int j = 0; j < 2; ++j)
            if (s.key[j] == row) return s.v[j];
        const int j = s.v[0] == avoid ? 1 : 0;
        uint8_t* h = s.v[j];
        s.key[j] = row;
        int32_t i0 = 0;
        const int t = s.a == col.own ? 0 : (s.a == col.chr[0] ? 1 : 2);
        if (bilX.Covered(t)) {
            i0 = bilX.Covered(t);
            bilX.Lerp(t, row, h, n);
        } else if (lerpIdx) {
            i0 = lerpN[t];
            ColorConvRunLerpAvx2(row, s.a, lerpIdx + (2 * t) * lerpIdxBytes, s.b,
                                 lerpIdx + (2 * t + 1) * lerpIdxBytes, s.wt, i0,
                                 s.nch == 3 ? &lerpRgb : nullptr, h, n);
        }
        if (s.nch == 1) {
            for (int32_t i = i0; i < w; ++i)
                h[i] = static_cast<uint8_t>(Lerp(row[s.a[i]], row[s.b[i]], s.wt[i]));
        } else {
            for (int32_t i = i0; i < w; ++i) {
                int32_t p0[3], p1[3];
                uint32_t raw;
                rd.Rgb(row + s.a[i], p0, &raw);
                rd.Rgb(row + s.b[i], p1, &raw);
                for (int k = 0; k < 3; ++k)
                    h[k * n + i] = static_cast<uint8_t>(Lerp(p0[k], p1[k], s.wt[i]));
            }
        }
        return h;
    };
    // Both passes of stream s between rows ra and rb with weight wy, into out.
    auto both = [&](Stream& s, const uint8_t* ra, const uint8_t* rb, int32_t wy, uint8_t* out) {
        const uint8_t* ha = horiz(s, ra, nullptr);
        const uint8_t* hb = horiz(s, rb, ha);
        if (!wy || ha == hb) {
            for (int k = 0; k < s.nch; ++k) std::memcpy(out + k * n, ha + k * n, n);
            return;
        }
        for (int k = 0; k < s.nch; ++k)
            c.moves->lerpRows(ha + k * n, hb + k * n, out + k * n, w, wy);
    };
    if (D == Dst::Yuv) {
        // YUV targets: luma for every pixel, then only the chroma writes that
        // stay. Within a row a later pixel writing the same chroma byte
        // overwrites an earlier one, and a row whose chroma bytes the next
        // row writes again leaves nothing; so each row writes, per parity of
        // the write rule, the last writer of every chroma byte, and skips its
        // chroma when the next row covers it. The bytes are the same.
        int32_t* lists = static_cast<int32_t*>(ColorConvAlloc(4 * n * sizeof(int32_t)));
        if (!lists) {
            ColorConvFree(lerpIdx);
            ColorConvFree(hmem);
            ColorConvFree(col.mem);
            return Fallback(b, c, rule, geom);
        }
        int32_t count[4];
        for (int l = 0; l < 4; ++l) {
            const int py = l >> 1, k = l & 1;
            int32_t* L = lists + l * n;
            int32_t m = 0;
            for (int32_t i = 0; i < w; ++i) {
                if (parityRule && (((col.par[i] ^ py) & 1) != k)) continue;
                if (m && dc[L[m - 1]] == dc[i])
                    L[m - 1] = i;
                else
                    L[m++] = i;
            }
            count[l] = m;
        }
        // Runs that are plain copies.
        bool dstRun = true;
        for (int32_t i = 0; dstRun && i < w; ++i) dstRun = d0[i] == i;
        bool lumaCopy = !Bil && S == Src::Yuv && !maps && dstRun && c.src.bpp[0] == 1;
        for (int32_t i = 1; lumaCopy && i < w; ++i) lumaCopy = own[i] == own[0] + i;
        bool chromaCopy[2][4];
        for (int p = 0; p < 2; ++p)
            for (int l = 0; l < 4; ++l) {
                const int32_t* L = lists + l * n;
                const int32_t* chr = col.chr[p];
                bool copy = !Bil && S == Src::Yuv && !maps && count[l] > 0 && c.src.bpp[1] == 1;
                for (int32_t j = 1; copy && j < count[l]; ++j)
                    copy = chr[L[j]] == chr[L[0]] + j && dc[L[j]] == dc[L[0]] + j;
                chromaCopy[p][l] = copy;
            }
        // Lists of columns that write one plain run: from every column of a
        // row, or from every other one.
        bool listPlain[4], listHalf[4];
        for (int l = 0; l < 4; ++l) {
            const int32_t* L = lists + l * n;
            bool plain = count[l] > 0, half = count[l] > 0;
            for (int32_t j = 1; (plain || half) && j < count[l]; ++j) {
                plain = plain && L[j] == L[0] + j && dc[L[j]] == dc[L[0]] + j;
                half = half && L[j] == L[0] + 2 * j && dc[L[j]] == dc[L[0]] + j;
            }
            listPlain[l] = plain, listHalf[l] = half;
        }
        // The list's entries of a whole row of chroma bytes.
        auto putList = [&](int l, uint8_t* dst, const uint8_t* row) {
            const int32_t* L = lists + l * n;
            if (listPlain[l])
                std::memcpy(dst + dc[L[0]], row + L[0], count[l]);
            else if (listHalf[l])
                c.moves->pickEven(row + L[0], dst + dc[L[0]], count[l], w - L[0]);
            else
                for (int32_t j = 0; j < count[l]; ++j) dst[dc[L[j]]] = row[L[j]];
        };
        // The chroma stream of parity p takes the own stream's taps.
        bool chrOwn[2];
        for (int p = 0; p < 2; ++p)
            chrOwn[p] = !std::memcmp(col.chr[p], col.own, n * 4) &&
                        !std::memcmp(col.chrB[p], col.ownB, n * 4) &&
                        !std::memcmp(col.chrW[p], col.ownW, n * 4);
        // Nearest sampling: each write list's source and destination offsets
        // side by side; vector runs of RGB sources (the luma of the leading
        // columns, the chroma of the leading entries of each list).
        const bool rgbRun = S == Src::Rgb && !Bil && c.simd && c.yuvTerms.valid;
        const ColorConvRunRgb runIn = RunRgbOf(c.srcFmt, c.srcBits, c.srcShift, c.src.bpp[0]);
        const size_t idxBytes = rgbRun ? ColorConvRunIndexBytes(w) : 0;
        int32_t ownV = 0, listV[2][4] = {};
        const size_t nPad = (n + 7) & ~size_t(7);
        uint8_t* runMem =
            !Bil ? static_cast<uint8_t*>(ColorConvAlloc(nPad * 66 + 9 * idxBytes)) : nullptr;
        uint8_t* runBytes = runMem;
        int32_t* listOff = runMem ? reinterpret_cast<int32_t*>(runMem + nPad) : nullptr;
        ptrdiff_t* listDst = runMem ? reinterpret_cast<ptrdiff_t*>(runMem + 33 * nPad) : nullptr;
        uint8_t* runChroma = runMem ? runMem + 65 * nPad : nullptr;
        uint8_t* runIdx = runMem ? runMem + 66 * nPad : nullptr;
        if (runMem) {
            for (int l = 0; l < 4; ++l) {
                const int32_t* L = lists + l * n;
                for (int32_t j = 0; j < count[l]; ++j) listDst[l * n + j] = dc[L[j]];
                for (int p = 0; p < 2; ++p)
                    for (int32_t j = 0; j < count[l]; ++j)
                        listOff[(p * 4 + l) * n + j] = col.chr[p][L[j]];
            }
        }
        // Evenly spaced offsets (1:1 and whole-number steps) move bytes
        // along two strides without reading the offset tables.
        ptrdiff_t ownStep = 0, d0Step = 0, listSrcStep[2][4] = {}, listDstStep[4] = {};
        const bool d0Even = Evenly(d0, w, &d0Step);
        const bool ownEven = !Bil && d0Even && Evenly(own, w, &ownStep);
        bool listSrcEven[2][4] = {}, listDstEven[4] = {};
        if (runMem)
            for (int l = 0; l < 4; ++l) {
                listDstEven[l] = Evenly(listDst + l * n, count[l], &listDstStep[l]);
                for (int p = 0; p < 2; ++p)
                    listSrcEven[p][l] =
                        Evenly(listOff + (p * 4 + l) * n, count[l], &listSrcStep[p][l]);
            }
        // Lists of parity p whose entries are every column in order with the
        // pixel's own source: their chroma comes from the luma run's pixels.
        bool fuse[2][4] = {};
        if (runMem && rgbRun)
            for (int p = 0; p < 2; ++p)
                for (int l = 0; l < 4; ++l) {
                    const int32_t* L = lists + l * n;
                    const int32_t* off = listOff + (p * 4 + l) * n;
                    bool same = count[l] == w;
                    for (int32_t j = 0; same && j < w; ++j) same = L[j] == j && off[j] == own[j];
                    fuse[p][l] = same;
                }
        if (runMem && rgbRun) {
            const int32_t edge = SrcOffset<S>(c, c.clip[2] - 1, true);
            ownV = GatherPrefix(own, w, c.src.bpp[0], edge);
            ColorConvRunIndex(own, ownV, runIdx);
            for (int p = 0; p < 2; ++p)
                for (int l = 0; l < 4; ++l) {
                    const int32_t* off = listOff + (p * 4 + l) * n;
                    listV[p][l] = GatherPrefix(off, count[l], c.src.bpp[0], edge);
                    ColorConvRunIndex(off, listV[p][l], runIdx + (1 + p * 4 + l) * idxBytes);
                }
        }
        // Quarter turns at 1:1: each source row runs down a destination
        // column, and eight band rows whose rows step evenly and whose
        // destinations lie one byte apart are one 8-wide transpose: whole
        // tiles instead of single bytes down the columns.
        const bool lumaTiles = !Bil && S != Src::Rgb && !maps && c.swapAxes && !g.buffered &&
                               ownEven && w >= 8 && (ownStep == 1 || ownStep == -1) &&
                               c.src.bpp[0] == 1 && c.dstBppAbs[0] == 1;
        const uint8_t* tileSrc[8];
        uint8_t* tileDst[8];
        int32_t tileN = 0;
        auto flushTile = [&] {
            ptrdiff_t ss = tileN == 8 ? tileSrc[1] - tileSrc[0] : 0;
            ptrdiff_t ds = tileN == 8 ? tileDst[1] - tileDst[0] : 0;
            bool even = ds == 1 || ds == -1;
            for (int32_t j = 2; even && j < tileN; ++j)
                even = tileSrc[j] == tileSrc[0] + j * ss && tileDst[j] == tileDst[0] + j * ds;
            if (!even) {
                for (int32_t j = 0; j < tileN; ++j)
                    MoveStrided(tileSrc[j], ownStep, tileDst[j], d0Step, w);
                tileN = 0;
                return;
            }
            // Both unit steps made positive by starting from the other end.
            const uint8_t* s0 = tileSrc[0];
            uint8_t* t0 = tileDst[0];
            ptrdiff_t colStep = d0Step;
            if (ownStep < 0) s0 -= w - 1, t0 += (w - 1) * colStep, colStep = -colStep;
            if (ds < 0) s0 += 7 * ss, ss = -ss, t0 -= 7;
            c.moves->transpose(s0, ss, t0, colStep, w, 8);
            tileN = 0;
        };
        // Bilinear RGB sources: Y, U and V of whole rows eight at a time (AVX2).
        uint8_t* bilYuv = Bil && S == Src::Rgb && c.simd && c.yuvTerms.valid
                              ? static_cast<uint8_t*>(ColorConvAlloc(n))
                              : nullptr;
        // Chroma k of column i from the chroma rows of rc (parity p).
        auto chromaOf = [&](const RowCtx& rc, int p, int32_t i, int k) CC_INLINE {
            const int32_t oa = col.chr[p][i];
            if (S == Src::Rgb) {
                int32_t ch[3];
                uint32_t raw;
                rd.Rgb(rc.chr->a[0] + oa, ch, &raw);
                if (Bil) {
                    const int32_t ob = col.chrB[p][i], wx = col.chrW[p][i], wy = rc.chr->w;
                    int32_t c01[3], c10[3], c11[3];
                    rd.Rgb(rc.chr->a[0] + ob, c01, &raw);
                    rd.Rgb(rc.chr->b[0] + oa, c10, &raw);
                    rd.Rgb(rc.chr->b[0] + ob, c11, &raw);
                    for (int q = 0; q < 3; ++q)
                        ch[q] = Lerp2(ch[q], c01[q], c10[q], c11[q], wx, wy);
                }
                return k == 0 ? toYuv.U(ch[kRed], ch[kGreen], ch[kBlue])
                              : toYuv.V(ch[kRed], ch[kGreen], ch[kBlue]);
            }
            if (S == Src::Grey) return static_cast<uint8_t>(maps ? maps[256 + 128] : 128);
            const uint8_t* ra = rc.chr->a[1 + k];
            int32_t s = ra[oa];
            if (Bil && interpChroma) {
                const uint8_t* rb = rc.chr->b[1 + k];
                const int32_t ob = col.chrB[p][i];
                s = Lerp2(s, ra[ob], rb[oa], rb[ob], col.chrW[p][i], rc.chr->w);
            }
            return static_cast<uint8_t>(maps ? maps[256 + s] : s);
        };
        for (int32_t ky = r.top; ky < r.bottom; ++ky) {
            const RowCtx rc = rowCtx(ky);
            const bool last = ky + 1 >= r.bottom;
            int fusedK = -1;  // the chroma formed with this row's luma
            const Out& o = outTab[ky - r.top];
            const Out& next = last ? o : outTab[ky + 1 - r.top];
            const uint8_t* y0 = rc.own->a[0];
            uint8_t* o0 = o.o[0];
            if (lumaTiles) {
                tileSrc[tileN] = y0 + own[0], tileDst[tileN] = o0 + d0[0];
                if (++tileN == 8) flushTile();
            } else if (Bil) {
                both(st[0], rc.own->a[0], rc.own->b[0], rc.own->w, ov);
                if (S == Src::Rgb) {
                    int32_t i = 0;
                    if (bilYuv) {
                        i = w & ~7;
                        ColorConvRunPlanesToYuvAvx2(ov, n, i, c.yuvTerms.t, 0,
                                                    dstRun ? o0 : bilYuv);
                        if (!dstRun)
                            for (int32_t j = 0; j < i; ++j) o0[d0[j]] = bilYuv[j];
                    }
                    for (; i < w; ++i) o0[d0[i]] = toYuv.Y(ov[i], ov[n + i], ov[2 * n + i]);
                } else if (maps) {
                    for (int32_t i = 0; i < w; ++i) o0[d0[i]] = maps[ov[i]];
                } else if (dstRun) {
                    std::memcpy(o0, ov, n);
                } else {
                    for (int32_t i = 0; i < w; ++i) o0[d0[i]] = ov[i];
                }
            } else if (lumaCopy) {
                std::memcpy(o0, y0 + own[0], n);
            } else if (S == Src::Rgb) {
                int32_t i = 0;
                // The chroma this row writes, if a list of it takes the
                // luma's pixels: formed in the same run.
                for (int k = 0; k < 2 && ownV && rc.chr->a[0] == y0; ++k)
                    if ((k == 0 ? o.wu : o.wv) && fuse[rc.parity][o.parY * 2 + k] &&
                        listV[rc.parity][o.parY * 2 + k] == ownV) {
                        fusedK = k;
                        break;
                    }
                if (fusedK >= 0) {
                    ColorConvRunRgbToYuv2Avx2(y0, own, runIdx, ownV, runIn, c.yuvTerms.t,
                                              1 + fusedK, runBytes, runChroma);
                } else if (ownV) {
                    ColorConvRunRgbToYuvAvx2(y0, own, runIdx, ownV, runIn, c.yuvTerms.t, 0,
                                             runBytes);
                }
                if (ownV) {
                    if (dstRun)
                        std::memcpy(o0, runBytes, static_cast<uint32_t>(ownV));
                    else if (d0Even)
                        Move(*c.moves, runBytes, 1, o0 + d0[0], d0Step, ownV);
                    else
                        for (int32_t j = 0; j < ownV; ++j) o0[d0[j]] = runBytes[j];
                    i = ownV;
                }
                for (; i < w; ++i) {
                    int32_t a[3];
                    uint32_t raw;
                    rd.Rgb(y0 + own[i], a, &raw);
                    o0[d0[i]] = toYuv.Y(a[kRed], a[kGreen], a[kBlue]);
                }
            } else if (maps) {
                for (int32_t i = 0; i < w; ++i) o0[d0[i]] = maps[y0[own[i]]];
            } else if (ownEven) {
                Move(*c.moves, y0 + own[0], ownStep, o0 + d0[0], d0Step, w);
            } else {
                for (int32_t i = 0; i < w; ++i) o0[d0[i]] = y0[own[i]];
            }
            const int p = rc.parity;
            const int32_t* chr = col.chr[p];
            bool bilChromaDone = false;
            const uint8_t* chv = cv;
            for (int k = 0; k < 2; ++k) {
                const bool writes = k == 0 ? o.wu : o.wv;
                const bool nextWrites = k == 0 ? next.wu : next.wv;
                if (!writes ||
                    (!last && nextWrites && next.o[1 + k] == o.o[1 + k] && next.parY == o.parY))
                    continue;
                const int l = o.parY * 2 + k;
                const int32_t* L = lists + l * n;
                uint8_t* dst = o.o[1 + k];
                if (chromaCopy[p][l]) {
                    std::memcpy(dst + dc[L[0]], rc.chr->a[1 + k] + chr[L[0]], count[l]);
                    continue;
                }
                if (S == Src::Grey && runMem) {
                    const ptrdiff_t* dofs = listDst + l * n;
                    const uint8_t g = static_cast<uint8_t>(maps ? maps[256 + 128] : 128);
                    if (listDstEven[l] && count[l])
                        FillStrided(g, dst + dofs[0], listDstStep[l], count[l]);
                    else
                        for (int32_t j = 0; j < count[l]; ++j) dst[dofs[j]] = g;
                    continue;
                }
                if (S == Src::Yuv && runMem) {
                    const int32_t* so = listOff + (p * 4 + l) * n;
                    const ptrdiff_t* dofs = listDst + l * n;
                    const uint8_t* ra = rc.chr->a[1 + k];
                    if (maps)
                        for (int32_t j = 0; j < count[l]; ++j) dst[dofs[j]] = maps[256 + ra[so[j]]];
                    else if (listDstEven[l] && listSrcEven[p][l] && count[l])
                        Move(*c.moves, ra + so[0], listSrcStep[p][l], dst + dofs[0], listDstStep[l],
                             count[l]);
                    else if (listDstEven[l] && count[l])
                        MoveTo(ra, so, dst + dofs[0], listDstStep[l], count[l]);
                    else
                        for (int32_t j = 0; j < count[l]; ++j) dst[dofs[j]] = ra[so[j]];
                    continue;
                }
                if (S == Src::Yuv && Bil && (interpChroma || bilX.Covered(1 + p) == w)) {
                    // Bilinear YUV: the chroma row whole (both passes, or
                    // the first taps), then the list's entries.
                    uint8_t* row = cv + (1 + k) * n;
                    if (interpChroma)
                        both(chromaStream(p, 1 + k), rc.chr->a[1 + k], rc.chr->b[1 + k], rc.chr->w,
                             row);
                    else
                        bilX.Pick(1 + p, rc.chr->a[1 + k], row);
                    if (maps)
                        for (int32_t j = 0; j < count[l]; ++j)
                            dst[dc[L[j]]] = maps[256 + row[L[j]]];
                    else
                        putList(l, dst, row);
                    continue;
                }
                if (S == Src::Rgb && bilYuv) {
                    // Bilinear RGB: the chroma stream of the whole row, its U
                    // or V, then the list's entries.
                    if (!bilChromaDone) {
                        if (chrOwn[p] && rc.chr == rc.own)
                            chv = ov;
                        else
                            both(chromaStream(p, 0), rc.chr->a[0], rc.chr->b[0], rc.chr->w, cv);
                        bilChromaDone = true;
                    }
                    const int32_t m = w & ~7;
                    ColorConvRunPlanesToYuvAvx2(chv, n, m, c.yuvTerms.t, 1 + k, bilYuv);
                    for (int32_t i = m; i < w; ++i)
                        bilYuv[i] = k == 0 ? toYuv.U(chv[i], chv[n + i], chv[2 * n + i])
                                           : toYuv.V(chv[i], chv[n + i], chv[2 * n + i]);
                    putList(l, dst, bilYuv);
                    continue;
                }
                int32_t j = 0;
                if (S == Src::Rgb && rgbRun && listV[p][l]) {
                    const uint8_t* got = runChroma;
                    if (k != fusedK) {
                        ColorConvRunRgbToYuvAvx2(rc.chr->a[0], listOff + (p * 4 + l) * n,
                                                 runIdx + (1 + p * 4 + l) * idxBytes, listV[p][l],
                                                 runIn, c.yuvTerms.t, 1 + k, runBytes);
                        got = runBytes;
                    }
                    const ptrdiff_t* dofs = listDst + l * n;
                    if (listDstEven[l])
                        Move(*c.moves, got, 1, dst + dofs[0], listDstStep[l], listV[p][l]);
                    else
                        for (int32_t i = 0; i < listV[p][l]; ++i) dst[dofs[i]] = got[i];
                    j = listV[p][l];
                }
                for (; j < count[l]; ++j) {
                    const int32_t i = L[j];
                    dst[dc[i]] = chromaOf(rc, p, i, k);
                }
            }
        }
        flushTile();
        ColorConvFree(bilYuv);
        ColorConvFree(runMem);
        ColorConvFree(lists);
        ColorConvFree(lerpIdx);
        ColorConvFree(hmem);
        ColorConvFree(col.mem);
        return true;
    }

    const bool sameWord = S == Src::Rgb && D == Dst::Rgb && !dither &&
                          c.srcFmt.code == c.dstFmt.code && c.srcBits[0] <= 8 &&
                          c.srcBits[1] <= 8 && c.srcBits[2] <= 8;
    if (!Bil) {
        // Nearest sampling: the samples are read where the column tables and
        // the row say; the chroma through the chroma row at the chroma
        // columns, which are the pixel's own where the rule takes its own.
        struct In {
            const uint8_t* y;
            const uint8_t* u;
            const uint8_t* v;
            const uint8_t* c;
            const int32_t* chr;
        };
        auto inAt = [&](const RowCtx& rc) {
            return In{rc.own->a[0], rc.chr->a[1], rc.chr->a[2], rc.chr->a[0], col.chr[rc.parity]};
        };
        auto px = [&](const In& in, const Out& o, int32_t i) CC_INLINE {
            int32_t v[3], ch[3] = {128, 128, 128};
            uint32_t raw = 0;
            if (S == Src::Rgb) {
                rd.Rgb(in.y + own[i], v, &raw);
                if (D == Dst::Yuv) {
                    uint32_t unused;
                    rd.Rgb(in.c + in.chr[i], ch, &unused);
                }
            } else {
                v[0] = in.y[own[i]];
                if (S == Src::Yuv && D != Dst::Grey)
                    ch[1] = in.u[in.chr[i]], ch[2] = in.v[in.chr[i]];
            }
            emit(o, i, v, ch, raw);
        };
        if (dither && rule.ditherBlocks) {
            // The carry runs through 2 x 2 blocks: top-left, top-right,
            // bottom-left, bottom-right. Plain runs of planar luma into
            // 5-6-5 words take whole row pairs through the dither rows.
            ColorConvDitherBlocksFn blocks = nullptr;
            int32_t cs = 0;
            if constexpr (S == Src::Yuv && DP == Pk::R565)
                if (rgb16 && ColorConvDitherBlockColumns(own, col.chr[0], d0, w, &cs))
                    blocks = ColorConvDitherBlocksFor(c);
            const ColorConvDitherYuv dk = blocks ? ColorConvDitherYuvOf(c) : ColorConvDitherYuv{};
            for (int32_t ky = r.top; ky < r.bottom; ky += 2) {
                const bool two = ky + 1 < r.bottom;
                const In i0 = inAt(rowCtx(ky)), i1 = two ? inAt(rowCtx(ky + 1)) : i0;
                const Out& o0 = outTab[ky - r.top];
                const Out& o1 = two ? outTab[ky + 1 - r.top] : o0;
                int32_t i = 0;
                if (blocks && two) {
                    i = w & ~1;
                    blocks(i0.y + own[0], i1.y + own[0], i0.u + i0.chr[0], i0.v + i0.chr[0], cs,
                           o0.o[0] + d0[0], o1.o[0] + d0[0], i, dk, rem);
                }
                for (; i < w; i += 2) {
                    const bool pair = i + 1 < w;
                    px(i0, o0, i);
                    if (pair) px(i0, o0, i + 1);
                    if (!two) continue;
                    px(i1, o1, i);
                    if (pair) px(i1, o1, i + 1);
                }
            }
        } else if (sameWord) {
            // Between identical layouts of 8-bit channels or narrower the word
            // passes unchanged.
            for (int32_t ky = r.top; ky < r.bottom; ++ky) {
                const uint8_t* s = rowCtx(ky).own->a[0];
                uint8_t* o = outTab[ky - r.top].o[0];
                if (dstBytes == 2)
                    for (int32_t i = 0; i < w; ++i) std::memcpy(o + d0[i], s + own[i], 2);
                else if (dstBytes == 4)
                    for (int32_t i = 0; i < w; ++i) std::memcpy(o + d0[i], s + own[i], 4);
                else
                    for (int32_t i = 0; i < w; ++i) std::memcpy(o + d0[i], s + own[i], dstBytes);
            }
        } else {
            // Vector runs where the arithmetic is the tables' linear terms:
            // words for the leading columns, the rest pixel by pixel.
            int32_t pack = -1;
            if (S == Src::Yuv && D == Dst::Rgb && c.simd && c.linear.valid && !dither)
                pack = RunPackOf(c, DP == Pk::Bgr8, DP == Pk::R565, DP == Pk::B565, rgb16);
            const bool rgbRun = S == Src::Rgb && D == Dst::Rgb && c.simd && !dither;
            int32_t nv[2] = {0, 0};
            uint32_t* words = nullptr;
            if (pack >= 0 || rgbRun) {
                const int32_t ownN = GatherPrefix(
                    own, w, S == Src::Rgb ? c.src.bpp[0] : 1,
                    Min(SrcOffset<S>(c, c.clip[2] - 1, true), (c.clip[2] - 1) * c.src.bpp[0]));
                for (int p = 0; p < 2; ++p)
                    nv[p] = S == Src::Rgb
                                ? ownN
                                : Min(ownN, GatherPrefix(col.chr[p], w, 1,
                                                         SrcOffset<S>(c, c.clip[2] - 1, false)));
            }
            // Runs whose windows would read past the clip's last column stop
            // short of the band's last columns, which then go pixel by pixel.
            // Then each row's bytes are copied into buffers
            // with room after them and the runs take every whole group of 8.
            const int32_t whole = w & ~7;
            const int32_t ownBytes = S == Src::Rgb ? c.src.bpp[0] : 1;
            int32_t span[3][2] = {};  // plane: lowest offset, bytes to copy
            uint8_t* padMem = nullptr;
            uint8_t* pad[3] = {};
            if ((pack >= 0 || rgbRun) && whole && Min(nv[0], nv[1]) < whole) {
                auto spanOf = [&](const int32_t* o, int32_t bytes, int32_t* out) {
                    int32_t lo = o[0], hi = o[0];
                    for (int32_t j = 1; j < w; ++j) lo = Min(lo, o[j]), hi = Max(hi, o[j]);
                    out[0] = lo, out[1] = Max(out[1], hi + bytes - lo);
                    return lo;
                };
                spanOf(own, ownBytes, span[0]);
                if (S == Src::Yuv) {
                    int32_t a[2] = {}, b2[2] = {};
                    spanOf(col.chr[0], 1, a);
                    spanOf(col.chr[1], 1, b2);
                    const int32_t lo = Min(a[0], b2[0]);
                    const int32_t hi = Max(a[0] + a[1], b2[0] + b2[1]);
                    span[1][0] = span[2][0] = lo, span[1][1] = span[2][1] = hi - lo;
                }
                const int planes = S == Src::Yuv ? 3 : 1;
                size_t bytes = 0;
                for (int k = 0; k < planes; ++k) bytes += static_cast<size_t>(span[k][1]) + 32;
                padMem = static_cast<uint8_t*>(ColorConvAlloc(bytes));
                if (padMem) {
                    std::memset(padMem, 0, bytes);
                    uint8_t* at = padMem;
                    for (int k = 0; k < planes; ++k) pad[k] = at, at += span[k][1] + 32;
                    nv[0] = nv[1] = whole;
                }
            }
            if (nv[0] || nv[1]) words = static_cast<uint32_t*>(ColorConvAlloc(n * 4));
            // Indexes of the own offsets and of the chroma offsets of both parities.
            const size_t idxBytes = ColorConvRunIndexBytes(w);
            uint8_t* idx = words ? static_cast<uint8_t*>(ColorConvAlloc(3 * idxBytes)) : nullptr;
            if (words && !idx) ColorConvFree(words), words = nullptr;
            if (idx) {
                ColorConvRunIndex(own, nv[0] > nv[1] ? nv[0] : nv[1], idx);
                if (S == Src::Yuv)
                    for (int p = 0; p < 2; ++p)
                        ColorConvRunIndex(col.chr[p], nv[p], idx + (1 + p) * idxBytes);
            }
            const ColorConvRunRgb runIn = RunRgbOf(c.srcFmt, c.srcBits, c.srcShift, c.src.bpp[0]);
            const ColorConvRunRgb runOut = RunRgbOf(c.dstFmt, c.dstBits, c.dstShift, dstBytes);
            bool dstLinear = true;
            for (int32_t i = 0; dstLinear && i < w; ++i) dstLinear = d0[i] == i * dstBytes;
            // Plain runs of B, G, R bytes into 5-6-5 words with the carry.
            ColorConvDitherBgrFn bgrRows = nullptr;
            if constexpr (S == Src::Rgb && SP == Pk::Bgr8 && DP == Pk::R565)
                if (dither && ColorConvDitherPlainColumns(own, d0, w, c.src.bpp[0]))
                    bgrRows = ColorConvDitherBgrFor(c);
            for (int32_t ky = r.top; ky < r.bottom; ++ky) {
                const RowCtx rc = rowCtx(ky);
                const In in = inAt(rc);
                const Out& o = outTab[ky - r.top];
                if (bgrRows) {
                    bgrRows(in.y + own[0], c.src.bpp[0], o.o[0] + d0[0], w, rem);
                    continue;
                }
                int32_t i = 0;
                if (words && nv[rc.parity]) {
                    const int32_t m = nv[rc.parity];
                    uint8_t* o0 = o.o[0];
                    // Words of two or four bytes go straight to a plain run
                    // of the destination, others through the buffer.
                    const bool direct = dstLinear && (dstBytes == 2 || dstBytes == 4);
                    const int32_t outBytes = dstBytes == 2 ? 2 : 4;
                    void* out = direct ? static_cast<void*>(o0) : static_cast<void*>(words);
                    // The rows as the runs read them: in place, or the copies.
                    const uint8_t* rowIn[3] = {in.y, in.u, in.v};
                    if (padMem)
                        for (int k = 0; k < (S == Src::Yuv ? 3 : 1); ++k) {
                            std::memcpy(pad[k], rowIn[k] + span[k][0], span[k][1]);
                            rowIn[k] = pad[k] - span[k][0];
                        }
                    if (S == Src::Rgb)
                        ColorConvRunRgbToRgbAvx2(rowIn[0], own, idx, m, runIn, runOut, carry, out,
                                                 outBytes);
                    else
                        ColorConvRunYuvToRgbAvx2(rowIn[0], own, idx, rowIn[1], rowIn[2], in.chr,
                                                 idx + (1 + rc.parity) * idxBytes, m, pack,
                                                 c.linear, out, outBytes);
                    if (!direct && dstBytes == 2) {
                        const uint16_t* h = reinterpret_cast<const uint16_t*>(words);
                        for (int32_t j = 0; j < m; ++j) std::memcpy(o0 + d0[j], h + j, 2);
                    } else if (!direct) {
                        for (int32_t j = 0; j < m; ++j) put(o0 + d0[j], words[j]);
                    }
                    i = m;
                }
                for (; i < w; ++i) px(in, o, i);
            }
            ColorConvFree(padMem);
            ColorConvFree(idx);
            ColorConvFree(words);
        }
        ColorConvFree(col.mem);
        return true;
    }

    // Vector runs of the conversion (AVX2): the samples after both passes
    // lie side by side, read through an index of plain offsets.
    int32_t pack = -1;
    if (S == Src::Yuv && D == Dst::Rgb && c.simd && c.linear.valid && !dither)
        pack = RunPackOf(c, DP == Pk::Bgr8, DP == Pk::R565, DP == Pk::B565, rgb16);
    const bool rgbPack = S == Src::Rgb && D == Dst::Rgb && c.simd && !dither;
    int32_t* zeroWt = S == Src::Yuv && !interpChroma && lerpIdx
                          ? static_cast<int32_t*>(ColorConvAlloc(n * 4))
                          : nullptr;
    if (zeroWt) std::memset(zeroWt, 0, n * 4);
    const ColorConvRunRgb runOutFmt = RunRgbOf(c.dstFmt, c.dstBits, c.dstShift, dstBytes);
    const int32_t packN = pack >= 0 || rgbPack ? w & ~7 : 0;
    uint8_t* packMem =
        packN ? static_cast<uint8_t*>(ColorConvAlloc(n * 8 + ColorConvRunIndexBytes(w))) : nullptr;
    int32_t* plain = packMem ? reinterpret_cast<int32_t*>(packMem) : nullptr;
    uint32_t* packWords = packMem ? reinterpret_cast<uint32_t*>(packMem + 4 * n) : nullptr;
    uint8_t* plainIdx = packMem ? packMem + 8 * n : nullptr;
    if (plain) {
        for (int32_t i = 0; i < w; ++i) plain[i] = i;
        ColorConvRunIndex(plain, packN, plainIdx);
    }
    bool dstLinear = true;
    for (int32_t i = 0; dstLinear && i < w; ++i) dstLinear = d0[i] == i * dstBytes;
    const bool direct = dstLinear && (dstBytes == 2 || dstBytes == 4);
    const int32_t outBytes = dstBytes == 2 ? 2 : 4;
    for (int32_t ky = r.top; ky < r.bottom; ++ky) {
        const RowCtx rc = rowCtx(ky);
        const Out& o = outTab[ky - r.top];
        both(st[0], rc.own->a[0], rc.own->b[0], rc.own->w, ov);
        if (needChroma) {
            const int p = rc.parity;
            if (S == Src::Rgb) {
                both(chromaStream(p, 0), rc.chr->a[0], rc.chr->b[0], rc.chr->w, cv);
            } else if (interpChroma) {
                for (int k = 1; k < 3; ++k)
                    both(chromaStream(p, k), rc.chr->a[k], rc.chr->b[k], rc.chr->w, cv + k * n);
            } else {
                const int32_t* chr = col.chr[p];
                for (int k = 1; k < 3; ++k) {
                    int32_t i = 0;
                    if (bilX.Covered(1 + p)) {
                        i = bilX.Covered(1 + p);
                        bilX.Pick(1 + p, rc.chr->a[k], cv + k * n);
                    } else if (lerpIdx && zeroWt) {
                        // A pass with weight 0 reads the first samples.
                        const uint8_t* ix = lerpIdx + (2 + 2 * p) * lerpIdxBytes;
                        i = lerpN[1 + p];
                        ColorConvRunLerpAvx2(rc.chr->a[k], chr, ix, chr, ix, zeroWt, i, nullptr,
                                             cv + k * n, n);
                    }
                    for (; i < w; ++i) cv[k * n + i] = rc.chr->a[k][chr[i]];
                }
            }
        }
        int32_t i = 0;
        if (packMem) {
            uint8_t* o0 = o.o[0];
            void* out = direct ? static_cast<void*>(o0) : static_cast<void*>(packWords);
            if (rgbPack)
                ColorConvRunPackAvx2(ov, n, packN, runOutFmt, out, outBytes);
            else
                ColorConvRunYuvToRgbAvx2(ov, plain, plainIdx, cv + n, cv + 2 * n, plain, plainIdx,
                                         packN, pack, c.linear, out, outBytes);
            if (!direct && dstBytes == 2) {
                const uint16_t* h = reinterpret_cast<const uint16_t*>(packWords);
                for (int32_t j = 0; j < packN; ++j) std::memcpy(o0 + d0[j], h + j, 2);
            } else if (!direct) {
                for (int32_t j = 0; j < packN; ++j) put(o0 + d0[j], packWords[j]);
            }
            i = packN;
        }
        for (; i < w; ++i) {
            int32_t v[3] = {ov[i], nOwn == 3 ? ov[n + i] : 0, nOwn == 3 ? ov[2 * n + i] : 0};
            int32_t ch[3] = {128, 128, 128};
            if (needChroma) {
                if (S == Src::Rgb) ch[0] = cv[i];
                ch[1] = cv[n + i], ch[2] = cv[2 * n + i];
            }
            emit(o, i, v, ch, 0);
        }
    }
    ColorConvFree(zeroWt);
    ColorConvFree(packMem);
    ColorConvFree(lerpIdx);
    ColorConvFree(hmem);
    ColorConvFree(col.mem);
    return true;
}

Pk PackOf(const ColorConvFormatDesc& f, const int32_t bits[3], const int32_t shift[3], bool dst) {
    if (!f.isRgb) return Pk::Any;
    if (f.bits == 16 && bits[kRed] == 5 && bits[kGreen] == 6 && bits[kBlue] == 5 &&
        shift[kGreen] == 5) {
        if (shift[kRed] == 11 && shift[kBlue] == 0) return Pk::R565;
        if (dst && shift[kRed] == 0 && shift[kBlue] == 11) return Pk::B565;
    }
    if ((f.bits == 24 || f.bits == 32) && BgrOrder(bits, shift)) return Pk::Bgr8;
    return Pk::Any;
}

// The loop of the sides' kinds and layouts.
template <Src S, Dst D, Pk SP>
bool PickDst(const ColorConvBand& b, const ColorConvContext& c, const ColorConvRule& rule, bool bil,
             Pk dp, const DstGeom* g) {
    if constexpr (D == Dst::Rgb) {
        if (dp == Pk::R565)
            return (bil ? Run<S, D, true, SP, Pk::R565> : Run<S, D, false, SP, Pk::R565>)(b, c,
                                                                                          rule, g);
        if (dp == Pk::B565)
            return (bil ? Run<S, D, true, SP, Pk::B565> : Run<S, D, false, SP, Pk::B565>)(b, c,
                                                                                          rule, g);
        if (dp == Pk::Bgr8)
            return (bil ? Run<S, D, true, SP, Pk::Bgr8> : Run<S, D, false, SP, Pk::Bgr8>)(b, c,
                                                                                          rule, g);
    }
    return (bil ? Run<S, D, true, SP, Pk::Any> : Run<S, D, false, SP, Pk::Any>)(b, c, rule, g);
}
template <Src S, Dst D>
bool Pick(const ColorConvBand& b, const ColorConvContext& c, const ColorConvRule& rule, bool bil,
          Pk sp, Pk dp, const DstGeom* g) {
    if constexpr (S == Src::Rgb) {
        if (sp == Pk::R565) return PickDst<S, D, Pk::R565>(b, c, rule, bil, dp, g);
        if (sp == Pk::Bgr8) return PickDst<S, D, Pk::Bgr8>(b, c, rule, bil, dp, g);
    }
    return PickDst<S, D, Pk::Any>(b, c, rule, bil, dp, g);
}

// The buffer of turned bands, kept by the thread between bands and
// pictures: freeing and taking back a picture's worth of memory each time
// costs more than the turn (the allocator hands it back to the system).
// Buffers beyond a few megabytes are not kept.
struct TurnBuffer {
    uint8_t* p = nullptr;
    size_t n = 0;
    ~TurnBuffer() { ColorConvFree(p); }
};
thread_local TurnBuffer t_turn;
constexpr size_t kTurnKeep = size_t(4) << 20;
uint8_t* TurnScratch(size_t want) {
    if (want > t_turn.n) {
        ColorConvFree(t_turn.p);
        t_turn.p = static_cast<uint8_t*>(ColorConvAlloc(want));
        t_turn.n = t_turn.p ? want : 0;
    }
    return t_turn.p;
}
void TurnScratchDone() {
    if (t_turn.n > kTurnKeep) ColorConvFree(t_turn.p), t_turn.p = nullptr, t_turn.n = 0;
}

// Quarter turns: each band row runs down a destination column, so writing
// in place stores single pixels a pitch apart. Instead the band is converted
// into a buffer laid out in the band's own order (a destination column per
// buffer row) and then turned into place a tile at a time; the bytes are the
// loop's own, only their way into place differs. RGB pixels are whole words
// of the band; packed YUV ones share their elements (luma and one chroma of a
// pair), which the rule may leave alone, so their buffer starts as a copy of
// the destination. Planar YUV targets write in place. Answers false when the
// band is not one it buffers.
template <class Convert>
bool Turned(const ColorConvBand& b, const ColorConvContext& c, Convert convert) {
    const ColorConvRect& r = b.rect;
    const bool rgb = c.dstFmt.isRgb;
    // Packed YUV targets (the planes one run of pixels or pairs) from grey
    // or RGB: their rows' stores then fall two or four bytes apart. (From
    // YUV the rows' moves gain less than the turns cost.)
    const bool packed =
        !rgb && !c.dstFmt.isGrey && c.dst.planeCount == 1 && (c.srcFmt.isGrey || c.srcFmt.isRgb);
    if (!c.swapAxes || !(rgb || packed) || !b.dst[0] || r.right <= r.left || r.bottom <= r.top)
        return false;
    const DstMap map(b, c);
    int32_t Xa, Ya, Xb, Yb;  // X runs with the band's rows, Y with its columns
    map.Dest(r.left, r.top, &Xa, &Ya);
    map.Dest(r.right - 1, r.bottom - 1, &Xb, &Yb);
    const int planes = rgb ? 1 : 3;
    // Element size, and element 0: the pixel (or pair) of the band's first
    // destination sample in the first buffer row.
    int32_t bytes = c.dstBppAbs[0];
    uint8_t* at = b.dst[0];
    if (packed) {
        for (int k = 1; k < 3; ++k) bytes = std::gcd(bytes, c.dstBppAbs[k]);
        at = b.dst[0] - c.dst.off[0];
        for (int k = 1; k < 3; ++k) at = std::min(at, b.dst[k] - c.dst.off[k]);
    }
    const bool swapLuma =
        c.dst.layout >= kLayoutYuyvSwapFirst && c.dst.layout <= kLayoutYuyvSwapLast;
    int32_t eMin = INT32_MAX, eMax = INT32_MIN;
    for (int k = 0; k < planes; ++k) {
        const ptrdiff_t d = b.dst[k] - at;
        if (d < 0 || c.dstBppAbs[k] % bytes || c.dstOwnSubV[k] != 1 ||
            b.dstPitch[k] != b.dstPitch[0])
            return false;
        const int32_t hf = c.dstOwnSubH[k], step = c.dstBppAbs[k] / bytes;
        // The X range of the plane's samples (lumas of swapped pairs sit at
        // X ^ 1).
        int32_t lo = std::min(Xa, Xb), hi = std::max(Xa, Xb);
        if (k == 0 && swapLuma) {
            const int32_t l = lo & 1 ? lo - 1 : (lo + 1 <= hi ? lo : lo + 1);
            const int32_t u = hi & 1 ? (hi - 1 >= lo ? hi : hi - 1) : hi + 1;
            lo = l, hi = u;
        }
        for (int32_t X : {lo, hi}) {
            const int32_t e = static_cast<int32_t>(d / bytes) + (X / hf - map.X0 / hf) * step;
            eMin = std::min(eMin, e), eMax = std::max(eMax, e);
        }
    }
    const int32_t nE = eMax - eMin + 1, nY = std::abs(Yb - Ya) + 1;
    const ptrdiff_t tp = (static_cast<ptrdiff_t>(nY) * bytes + 15) & ~ptrdiff_t(15);
    uint8_t* buf = TurnScratch(static_cast<size_t>(tp) * nE);
    if (!buf) return false;
    // Buffer row e holds element eMin + e of the destination rows, column j
    // the band's column j.
    const int32_t sY = c.flipY ? -1 : 1;
    const ptrdiff_t rowPitch = static_cast<ptrdiff_t>(sY) * map.pitch[0];
    uint8_t* first = at + static_cast<ptrdiff_t>(eMin) * bytes;
    if (packed) ColorConvTransposeElems(*c.moves, first, rowPitch, buf, tp, nE, nY, bytes);
    DstGeom geom;
    geom.buffered = true;
    for (int k = 0; k < 3; ++k) geom.base[k] = nullptr, geom.perX[k] = geom.perY[k] = 0;
    for (int k = 0; k < planes; ++k) {
        const ptrdiff_t d = b.dst[k] - at;
        geom.base[k] = buf + (d / bytes - eMin) * tp + d % bytes;
        geom.perX[k] = static_cast<ptrdiff_t>(c.dstBppAbs[k] / bytes) * tp;
        geom.perY[k] = static_cast<ptrdiff_t>(sY) * bytes;
    }
    const bool done = convert(&geom);
    if (done) ColorConvTransposeElems(*c.moves, buf, tp, first, rowPitch, nY, nE, bytes);
    TurnScratchDone();
    return done;
}

}  // namespace

void ColorConvLoop(const ColorConvBand& b, const ColorConvContext& c, const ColorConvRule& rule) {
    const bool bil = c.centreMode != 0;
    const ColorConvFormatDesc& s = c.srcFmt;
    const ColorConvFormatDesc& d = c.dstFmt;
    if (s.isPalette) {
        ColorConvGeneral(b, c, rule);
        return;
    }
    if (ColorConvLoopRgbYuyv(b, c, rule)) return;
    const Src sk = s.isRgb ? Src::Rgb : (s.isGrey ? Src::Grey : Src::Yuv);
    const Dst dk = d.isRgb ? Dst::Rgb : (d.isGrey ? Dst::Grey : Dst::Yuv);
    const Pk sp = PackOf(c.srcFmt, c.srcBits, c.srcShift, false);
    const Pk dp = PackOf(c.dstFmt, c.dstBits, c.dstShift, true);
#define CC_LOOP(SK, DK)                                                    \
    if (sk == Src::SK && dk == Dst::DK) {                                  \
        if (!Turned(b, c, [&](const DstGeom* g) {                          \
                return Pick<Src::SK, Dst::DK>(b, c, rule, bil, sp, dp, g); \
            }))                                                            \
            Pick<Src::SK, Dst::DK>(b, c, rule, bil, sp, dp, nullptr);      \
        return;                                                            \
    }
    CC_LOOP(Yuv, Yuv)
    CC_LOOP(Yuv, Grey)
    CC_LOOP(Yuv, Rgb)
    CC_LOOP(Grey, Yuv)
    CC_LOOP(Grey, Grey)
    CC_LOOP(Grey, Rgb)
    CC_LOOP(Rgb, Yuv)
    CC_LOOP(Rgb, Grey)
    CC_LOOP(Rgb, Rgb)
#undef CC_LOOP
    ColorConvGeneral(b, c, rule);
}

bool ColorConvLoopJoins(const ColorConvContext& c, const ColorConvRect* bands, int32_t n,
                        const ColorConvRule& rule) {
    if (!c.swapAxes || n < 1 || c.srcFmt.isPalette) return false;
    // The dither carry runs through a band's pixels in order.
    if (!rule.noDither && c.dither && c.dstFmt.bits == 16) return false;
    int32_t L = bands[0].left, R = bands[0].right;
    for (int32_t i = 1; i < n; ++i) {
        if (bands[i].top != bands[0].top || bands[i].bottom != bands[0].bottom) return false;
        L = std::min(L, bands[i].left), R = std::max(R, bands[i].right);
    }
    // Destination Y of kernel column kx (turned: columns run along Y).
    auto destY = [&](int32_t kx) { return c.flipY ? 2 * c.areaY + c.areaH - 1 - kx : kx; };
    for (int32_t i = 0; i < n; ++i) {
        const ColorConvRect& b = bands[i];
        // Chroma blocks and pairs keep their phase, and no pair is cut short
        // by a band's edge inside the union.
        if (rule.chroma == kChromaBlock && (b.left - L) % rule.bw) return false;
        if (rule.chroma == kChromaQuad &&
            (((b.left - L) & 1) || (b.right != R && ((b.right - b.left) & 1))))
            return false;
        // No destination chroma sample is shared by two bands: which band
        // wrote it last would depend on the order of the bands.
        if (b.left == L) continue;
        for (int k = 0; k < 3; ++k) {
            const int32_t vf = c.dstOwnSubV[k];
            if (vf > 1 && Div(destY(b.left - 1), vf) == Div(destY(b.left), vf)) return false;
        }
    }
    return true;
}
