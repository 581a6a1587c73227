// Band loops of the kernel rows that have no hand-written loop: the general
// kernel's sampling, chroma rules and arithmetic, with every source position,
// clip rule and destination address worked out once per band (per column and
// per row) instead of per pixel, and the layouts fixed at compile time. The
// pixel loop is then loads, table look-ups and stores, with no tests,
// divisions or clip rules inside it.

#include "colorconv/ColorConvKernelUtil.h"
#include "colorconv/ColorConvMem.h"

using namespace ccutil;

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
    void Row(int32_t ky, int32_t a[3], int32_t bb[3], int32_t* w) const {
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
            bb[k] = Min(Div(row + 1, vf), lim);
        }
    }
    RowSrc RowAt(int32_t ky) const {
        int32_t a[3], bb[3];
        RowSrc r;
        Row(ky, a, bb, &r.w);
        for (int k = 0; k < 3; ++k) {
            r.a[k] = b.src[k] ? b.src[k] + (ptrdiff_t)a[k] * b.srcPitch[k] : nullptr;
            r.b[k] = b.src[k] ? b.src[k] + (ptrdiff_t)bb[k] * b.srcPitch[k] : nullptr;
        }
        return r;
    }
    // The row a pixel of row ky takes its chroma from, under the rule.
    int32_t ChromaRow(int32_t ky) const {
        const int32_t top = b.rect.top;
        if (rule.chroma == kChromaBlock) return top + (ky - top) / rule.bh * rule.bh;
        if (rule.chroma == kChromaQuad) return top + (ky - top) / 2 * 2;
        return ky;
    }
    // The column, for block rows of either parity.
    int32_t ChromaCol(int32_t kx, int parity) const {
        const ColorConvRect& r = b.rect;
        if (rule.chroma == kChromaBlock) return r.left + (kx - r.left) / rule.bw * rule.bw;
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

// One source sample as the general kernel reads it.
template <Src S>
struct Reader {
    const ColorConvContext& c;
    int32_t bytes;
    explicit Reader(const ColorConvContext& ctx) : c(ctx), bytes(ctx.src.bpp[0]) {}
    // RGB channels widened to 8 bits, and the raw word.
    inline void Rgb(const uint8_t* p, int32_t ch[3], uint32_t* raw) const {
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

template <Src S, Dst D, bool Bil>
void Run(const ColorConvBand& b, const ColorConvContext& c, const ColorConvRule& rule) {
    const ColorConvRect& r = b.rect;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    Setup su(b, c, rule);
    const bool quad = rule.chroma == kChromaQuad;

    // Column tables.
    Columns col;
    const size_t n = static_cast<size_t>(w);
    col.mem = ColorConvAlloc(n * (9 * sizeof(int32_t) + 2 * sizeof(ptrdiff_t) + 3));
    if (!col.mem) {
        ColorConvGeneral(b, c, rule);
        return;
    }
    ptrdiff_t* pd = static_cast<ptrdiff_t*>(col.mem);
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
    const int32_t* pitch = su.map.pitch;
    // Destination offset of plane k for a true destination coordinate along
    // the axis that the band's x runs on (X without exchange, Y with it).
    auto dstAlongX = [&](int k, int32_t v, bool luma) -> ptrdiff_t {
        if (!c.swapAxes) {
            if (luma && swapDstLuma) v ^= 1;
            int32_t hf = c.dstOwnSubH[k];
            return (ptrdiff_t)(Div(v, hf) - Div(X0, hf)) * c.dstBppAbs[k];
        }
        int32_t vf = c.dstOwnSubV[k];
        return (ptrdiff_t)(Div(v, vf) - Div(Y0, vf)) * pitch[k];
    };
    auto dstAlongY = [&](int k, int32_t v, bool luma) -> ptrdiff_t {
        if (c.swapAxes) {
            if (luma && swapDstLuma) v ^= 1;
            int32_t hf = c.dstOwnSubH[k];
            return (ptrdiff_t)(Div(v, hf) - Div(X0, hf)) * c.dstBppAbs[k];
        }
        int32_t vf = c.dstOwnSubV[k];
        return (ptrdiff_t)(Div(v, vf) - Div(Y0, vf)) * pitch[k];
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

    const Reader<S> rd(c);
    const uint8_t* maps = c.adjustYuv ? c.table : nullptr;
    const RgbToYuv toYuv(c);
    const bool srcYuv = S != Src::Rgb;
    const bool interpChroma = !rule.chromaNearest;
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

    // Samples: channels 0..2 (Y, U, V or R, G, B) and the raw RGB word.
    struct Px {
        int32_t v[3];
        uint32_t raw;
    };
    auto read = [&](int32_t o, int32_t oc, const uint8_t* const* rows, Px* s) {
        if (S == Src::Rgb) {
            rd.Rgb(rows[0] + o, s->v, &s->raw);
            return;
        }
        s->raw = 0;
        s->v[0] = rows[0][o];
        if (S == Src::Grey) {
            s->v[1] = s->v[2] = 128;
        } else {
            s->v[1] = rows[1][oc];
            s->v[2] = rows[2][oc];
        }
    };
    // A sample with the bilinear rule: luma (or the RGB word) along the
    // columns o, oB with weight wx, chroma along oc, ocB with wc; chroma of
    // YUV sources interpolated only when asked.
    auto sample = [&](const RowSrc& rs, int32_t o, int32_t oB, int32_t wx, int32_t oc, int32_t ocB,
                      int32_t wc, bool interp, Px* s) {
        read(o, oc, rs.a, s);
        if (!Bil) return;
        Px s01, s10, s11;
        read(oB, ocB, rs.a, &s01);
        read(o, oc, rs.b, &s10);
        read(oB, ocB, rs.b, &s11);
        int nch = (srcYuv && !interp) ? 1 : 3;
        for (int i = 0; i < nch; ++i)
            s->v[i] =
                Lerp2(s->v[i], s01.v[i], s10.v[i], s11.v[i], i == 0 || !srcYuv ? wx : wc, rs.w);
    };

    auto store = [&](uint8_t* const* drow, int32_t i, const Px& s, const Px& ch, uint8_t parY,
                     int32_t rowInBand) {
        if (D == Dst::Rgb) {
            uint32_t nv[3];
            if (S != Src::Rgb) {
                uint32_t t = ty[s.v[0]], u = tu[ch.v[1]], v = tv[ch.v[2]];
                uint32_t sum[3];
                sum[kRed] = v + t;
                sum[kGreen] = ((u + v) << 16) + t;
                sum[kBlue] = u + t;
                for (int k = 0; k < 3; ++k) {
                    uint32_t j = sum[k] >> 20;
                    if (dither && dmask[k]) {
                        j += rem[k];
                        rem[k] = j & dmask[k];
                    }
                    if (rgb16)
                        nv[k] = c.dstBits[k] == 5 ? c.table[c.satOff5 + (j >> 3)]
                                                  : c.table[c.satOff6 + (j >> 2)];
                    else
                        nv[k] = narrow(c.table[c.satOff8 + j], c.dstBits[k]);
                }
            } else {
                for (int k = 0; k < 3; ++k) {
                    int32_t v = s.v[k];
                    if (dither && dmask[k]) {
                        v += rem[k];
                        rem[k] = v & dmask[k];
                        if (v > 255) v = 255;
                    }
                    nv[k] = narrow(v, c.dstBits[k]);
                }
            }
            uint32_t word = 0;
            for (int k = 0; k < 3; ++k)
                if (c.dstBits[k]) word |= (nv[k] << c.dstShift[k]) & c.dstFmt.mask[k];
            word |= s.raw & carry;
            uint8_t* p = drow[0] + col.dst0[i];
            for (int k = 0; k < dstBytes; ++k) p[k] = static_cast<uint8_t>(word >> (8 * k));
            return;
        }
        int32_t yv, uv, vv;
        YuvTarget(S == Src::Rgb, toYuv, maps, s.v, ch.v, &yv, &uv, &vv);
        drow[0][col.dst0[i]] = static_cast<uint8_t>(yv);
        if (D == Dst::Grey) return;
        bool wu = true, wv = true;
        if (rule.write == kWriteParityX || rule.write == kWriteParityXSource) {
            bool even = !((col.par[i] ^ parY) & 1);
            wu = even, wv = !even;
        } else if (rule.write == kWriteSplitRows) {
            wu = !(rowInBand & 1), wv = rowInBand & 1;
        }
        if (wu) drow[1][col.dstC[i]] = static_cast<uint8_t>(uv);
        if (wv) drow[2][col.dstC[i]] = static_cast<uint8_t>(vv);
    };

    struct RowCtx {
        RowSrc own, chr;
        uint8_t* drow[3];
        uint8_t parY;
        int parity;
        bool sameRow;
    };
    auto rowCtx = [&](int32_t ky) {
        RowCtx rc;
        rc.own = su.RowAt(ky);
        const int32_t cy = su.ChromaRow(ky);
        rc.sameRow = cy == ky;
        rc.chr = rc.sameRow ? rc.own : su.RowAt(cy);
        rc.parity = quad ? (ky - cy) & 1 : 0;
        int32_t X, Y;
        su.map.Dest(r.left, ky, &X, &Y);
        const int32_t along = c.swapAxes ? X : Y;
        for (int k = 0; k < 3; ++k)
            rc.drow[k] = (k == 0 || D == Dst::Yuv) && b.dst[k]
                             ? b.dst[k] + dstAlongY(k, along, k == 0)
                             : nullptr;
        rc.parY = c.swapAxes ? (X & 1) : 0;
        return rc;
    };
    auto pixel = [&](const RowCtx& rc, int32_t i, int32_t rowInBand) {
        Px s;
        const int p = rc.parity;
        // The own sample, with its own chroma when the rule takes that.
        sample(rc.own, col.own[i], col.ownB[i], col.ownW[i], col.chr[0][i], col.chrB[0][i],
               col.chrW[0][i], interpChroma, &s);
        if (rc.sameRow && col.same[p][i]) {
            store(rc.drow, i, s, s, rc.parY, rowInBand);
            return;
        }
        Px ch;
        if (S == Src::Rgb)
            sample(rc.chr, col.chr[p][i], col.chrB[p][i], col.chrW[p][i], 0, 0, 0, interpChroma,
                   &ch);
        else
            sample(rc.chr, col.own[i], col.ownB[i], col.ownW[i], col.chr[p][i], col.chrB[p][i],
                   col.chrW[p][i], interpChroma, &ch);
        store(rc.drow, i, s, ch, rc.parY, rowInBand);
    };

    // Nearest sampling in row order: the direct loop. Chroma is
    // read through the chroma rows at the chroma columns, which are the
    // pixel's own where the rule takes its own.
    if (!Bil && !(dither && rule.ditherBlocks)) {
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
        const uint32_t mR = c.dstFmt.mask[kRed], mG = c.dstFmt.mask[kGreen],
                       mB = c.dstFmt.mask[kBlue];
        auto put = [dstBytes](uint8_t* p, uint32_t word) {
            p[0] = static_cast<uint8_t>(word);
            if (dstBytes > 1) p[1] = static_cast<uint8_t>(word >> 8);
            if (dstBytes > 2) p[2] = static_cast<uint8_t>(word >> 16);
            if (dstBytes > 3) p[3] = static_cast<uint8_t>(word >> 24);
        };
        for (int32_t ky = r.top; ky < r.bottom; ++ky) {
            const RowCtx rc = rowCtx(ky);
            const int32_t* chr = col.chr[rc.parity];
            const uint8_t* y0 = rc.own.a[0];
            uint8_t* o0 = rc.drow[0];
            if (D == Dst::Rgb && S != Src::Rgb) {
                const uint8_t* u0 = rc.chr.a[1];
                const uint8_t* v0 = rc.chr.a[2];
                for (int32_t i = 0; i < w; ++i) {
                    const uint32_t t = ty[y0[own[i]]];
                    const uint32_t u = S == Src::Grey ? tu[128] : tu[u0[chr[i]]];
                    const uint32_t v = S == Src::Grey ? tv[128] : tv[v0[chr[i]]];
                    uint32_t jr = (v + t) >> 20, jg = (((u + v) << 16) + t) >> 20,
                             jb = (u + t) >> 20;
                    if (dither) {
                        uint32_t* j[3] = {&jr, &jg, &jb};
                        for (int k = 0; k < 3; ++k)
                            if (dmask[k]) {
                                *j[k] += rem[k];
                                rem[k] = *j[k] & dmask[k];
                            }
                    }
                    uint32_t nr, ng, nb;
                    if (rgb16) {
                        nr = bR == 5 ? sat5[jr >> 3] : sat6[jr >> 2];
                        ng = bG == 5 ? sat5[jg >> 3] : sat6[jg >> 2];
                        nb = bB == 5 ? sat5[jb >> 3] : sat6[jb >> 2];
                    } else {
                        nr = narrow(sat8[jr], bR), ng = narrow(sat8[jg], bG),
                        nb = narrow(sat8[jb], bB);
                    }
                    uint32_t word = 0;
                    if (bR) word |= (nr << shR) & mR;
                    if (bG) word |= (ng << shG) & mG;
                    if (bB) word |= (nb << shB) & mB;
                    put(o0 + d0[i], word);
                }
                continue;
            }
            if (D == Dst::Rgb) {
                for (int32_t i = 0; i < w; ++i) {
                    int32_t ch[3];
                    uint32_t raw;
                    rd.Rgb(y0 + own[i], ch, &raw);
                    if (dither)
                        for (int k = 0; k < 3; ++k)
                            if (dmask[k]) {
                                ch[k] += rem[k];
                                rem[k] = ch[k] & dmask[k];
                                if (ch[k] > 255) ch[k] = 255;
                            }
                    uint32_t word = raw & carry;
                    if (bR) word |= (narrow(ch[kRed], bR) << shR) & mR;
                    if (bG) word |= (narrow(ch[kGreen], bG) << shG) & mG;
                    if (bB) word |= (narrow(ch[kBlue], bB) << shB) & mB;
                    put(o0 + d0[i], word);
                }
                continue;
            }
            uint8_t* o1 = rc.drow[1];
            uint8_t* o2 = rc.drow[2];
            const bool wuRow = !split || !((ky - r.top) & 1), wvRow = !split || ((ky - r.top) & 1);
            for (int32_t i = 0; i < w; ++i) {
                int32_t yv, uv, vv;
                if (S == Src::Rgb) {
                    int32_t a[3], ch[3];
                    uint32_t raw;
                    rd.Rgb(y0 + own[i], a, &raw);
                    rd.Rgb(rc.chr.a[0] + chr[i], ch, &raw);
                    yv = toYuv.Y(a[kRed], a[kGreen], a[kBlue]);
                    uv = toYuv.U(ch[kRed], ch[kGreen], ch[kBlue]);
                    vv = toYuv.V(ch[kRed], ch[kGreen], ch[kBlue]);
                } else {
                    yv = y0[own[i]];
                    uv = S == Src::Grey ? 128 : rc.chr.a[1][chr[i]];
                    vv = S == Src::Grey ? 128 : rc.chr.a[2][chr[i]];
                    if (maps) {
                        yv = maps[yv];
                        uv = maps[256 + uv];
                        vv = maps[256 + vv];
                    }
                }
                o0[d0[i]] = static_cast<uint8_t>(yv);
                if (D == Dst::Grey) continue;
                bool wu = wuRow, wv = wvRow;
                if (parityRule) {
                    const bool even = !((col.par[i] ^ rc.parY) & 1);
                    wu = even, wv = !even;
                }
                if (wu) o1[dc[i]] = static_cast<uint8_t>(uv);
                if (wv) o2[dc[i]] = static_cast<uint8_t>(vv);
            }
        }
    } else if (rule.ditherBlocks) {
        for (int32_t ky = r.top; ky < r.bottom; ky += 2) {
            RowCtx r0 = rowCtx(ky);
            const bool two = ky + 1 < r.bottom;
            RowCtx r1 = two ? rowCtx(ky + 1) : r0;
            for (int32_t i = 0; i < w; i += 2) {
                pixel(r0, i, ky - r.top);
                if (i + 1 < w) pixel(r0, i + 1, ky - r.top);
                if (two) {
                    pixel(r1, i, ky + 1 - r.top);
                    if (i + 1 < w) pixel(r1, i + 1, ky + 1 - r.top);
                }
            }
        }
    } else {
        for (int32_t ky = r.top; ky < r.bottom; ++ky) {
            RowCtx rc = rowCtx(ky);
            for (int32_t i = 0; i < w; ++i) pixel(rc, i, ky - r.top);
        }
    }
    ColorConvFree(col.mem);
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
    const Src sk = s.isRgb ? Src::Rgb : (s.isGrey ? Src::Grey : Src::Yuv);
    const Dst dk = d.isRgb ? Dst::Rgb : (d.isGrey ? Dst::Grey : Dst::Yuv);
#define CC_LOOP(SK, DK)                                                                 \
    if (sk == Src::SK && dk == Dst::DK) {                                               \
        (bil ? Run<Src::SK, Dst::DK, true> : Run<Src::SK, Dst::DK, false>)(b, c, rule); \
        return;                                                                         \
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
