// The general kernel: converts any band pixel by pixel through the context's
// descriptions. Every specialised kernel must agree with it where both apply;
// kernels with their own chroma or dither rule run it with that rule.

#include "colorconv/ColorConvKernelUtil.h"

using namespace ccutil;

namespace {

// Converts a band one destination pixel at a time, driven by the format descriptions instead of
// fixed layouts. For each position ColorConvGeneral works out the source rows and columns, has
// SourceReader load the samples, blends them when bilinear, then converts and stores through
// DstMap. The rule passed in changes which pixel supplies the chroma, which chroma bytes are
// written and the visiting order. Narrower carries dither remainders from pixel to pixel, so with
// dithering on the visiting order is part of the result. ColorConvFallback is the entry with a
// default rule; a probe set for the thread makes it report itself without converting.
struct Sample {
    int32_t c[3];  // Y, U, V or red, green, blue
    uint32_t raw;  // the source pixel word (32-bit RGB sources)
};

struct SourceReader {
    const ColorConvContext& c;
    const ColorConvBand& b;
    int kind;  // 0 YUV, 1 grey, 2 palette, 3 RGB
    // For these layouts luma is read at col ^ 1, so columns 4 and 5 trade places; chroma columns
    // are not swapped.
    bool swapLuma;

    SourceReader(const ColorConvContext& ctx, const ColorConvBand& band) : c(ctx), b(band) {
        const ColorConvFormatDesc& f = c.srcFmt;
        kind = f.isGrey ? 1 : (f.isPalette ? 2 : (f.isRgb ? 3 : 0));
        swapLuma = c.src.layout >= kLayoutYuyvSwapFirst && c.src.layout <= kLayoutYuyvSwapLast;
    }

    // Luma (or all RGB channels) of one pixel.
    void Read(const int32_t rows[3], int32_t col, Sample* s) const {
        // Non-RGB sources leave raw at zero, so OR-ing raw & carry into the output word later adds
        // nothing.
        s->raw = 0;
        switch (kind) {
            case 0:
            case 1: {
                int32_t ycol = swapLuma ? (col ^ 1) : col;
                s->c[0] =
                    b.src[0][(ptrdiff_t)rows[0] * b.srcPitch[0] + (ptrdiff_t)ycol * c.src.bpp[0]];
                ReadChroma(rows, col, s);
                return;
            }
            case 2: {
                // Leftmost pixels sit in the high bits. With 4 bits per pixel, column 5 lies in
                // byte 2 and is shifted by 4 * (2 - 1 - 1) = 0, the low nibble.
                int32_t bits = c.srcFmt.bits, ppb = 8 / bits;
                uint8_t byte = b.src[0][(ptrdiff_t)rows[0] * b.srcPitch[0] + col / ppb];
                int32_t idx = (byte >> (bits * (ppb - 1 - col % ppb))) & ((1 << bits) - 1);
                // Entries are four bytes with blue first; the fourth byte is not read.
                const uint8_t* e = c.srcFmt.palette + idx * 4;
                s->c[kRed] = e[2], s->c[kGreen] = e[1], s->c[kBlue] = e[0];
                return;
            }
            default: {
                const uint8_t* p =
                    b.src[0] + (ptrdiff_t)rows[0] * b.srcPitch[0] + (ptrdiff_t)col * c.src.bpp[0];
                uint32_t w = 0;
                // Built byte by byte, lowest address first, so 2, 3 and 4 byte pixels work at any
                // alignment and host byte order.
                for (int i = 0; i < c.src.bpp[0]; ++i) w |= (uint32_t)p[i] << (8 * i);
                s->raw = w;
                for (int ch = 0; ch < 3; ++ch) {
                    int32_t bits = c.srcBits[ch];
                    if (!bits) {
                        s->c[ch] = 0;
                        continue;
                    }
                    uint32_t v = (w & c.srcFmt.mask[ch]) >> c.srcShift[ch];
                    // Narrow channels are shifted up without repeating their high bits, so a 5-bit
                    // 31 becomes 248, not 255. Wider ones lose low bits: a 10-bit 1023 becomes
                    // 255.
                    s->c[ch] = bits <= 8 ? (int32_t)(v << (8 - bits)) : (int32_t)(v >> (bits - 8));
                }
                return;
            }
        }
    }
    void ReadChroma(const int32_t rows[3], int32_t col, Sample* s) const {
        if (kind == 1) {
            s->c[1] = s->c[2] = 128;
            return;
        }
        // The rows arrive already divided by the vertical subsampling (see rowAt), while the
        // column is still a luma column and is divided here.
        for (int k = 1; k < 3; ++k)
            s->c[k] = b.src[k][(ptrdiff_t)rows[k] * b.srcPitch[k] +
                               (ptrdiff_t)(col / c.srcSubH[k]) * c.src.bpp[k]];
    }
};

// Source position of one kernel row or column: the sample(s) and weight.
struct RowPos {
    // a and b hold the upper and lower row for each plane; w is the 16-bit fraction between them,
    // 0 meaning row a alone.
    int32_t a[3], b[3], w;
};
struct ColPos {
    int32_t a, b, w;
};

// Channel narrowing with the optional carry of the dropped bits.
struct Narrower {
    // What the last pixel left over per channel. It starts at half the dropped range: 3 for a
    // 5-bit channel, 1 for a 6-bit one.
    int32_t rem[3];
    int32_t mask[3];
    bool on;

    Narrower(const ColorConvContext& c, bool allowed) {
        on = allowed && c.dither && c.dstFmt.bits == 16;
        for (int ch = 0; ch < 3; ++ch) {
            int32_t w = c.dstBits[ch];
            mask[ch] = w < 8 ? (1 << (8 - w)) - 1 : 0;
            rem[ch] = mask[ch] >> 1;
        }
    }
    // Takes an 8-bit value to w bits: 255 becomes 31 for w = 5 and 1020 for w = 10.
    static uint32_t Narrow(int32_t v8, int32_t w) {
        return w <= 8 ? (uint32_t)v8 >> (8 - w) : (uint32_t)v8 << (w - 8);
    }
};

}  // namespace

namespace {
thread_local bool* g_generalWatch = nullptr;
}  // namespace

// Keeps the pointer itself, for the calling thread; the flag must outlive the watch, which a null
// pointer ends.
void ColorConvWatchGeneral(bool* flag) {
    g_generalWatch = flag;
}

// Returns a reference so that the caller can both install and clear the probe of its own thread.
ColorConvProbe*& ColorConvProbeSlot() {
    thread_local ColorConvProbe* probe = nullptr;
    return probe;
}

int32_t ColorConvFallback(const ColorConvBand& b, const ColorConvContext& c) {
    if (ColorConvProbe* p = ColorConvProbeSlot()) {
        p->seen = p->general = true;
        return kBandDone;
    }
    ColorConvGeneral(b, c, ColorConvRule());
    return kBandDone;
}

void ColorConvGeneral(const ColorConvBand& b, const ColorConvContext& c,
                      const ColorConvRule& rule) {
    const ColorConvRect& r = b.rect;
    // Leaves before the watch flag is touched, so an empty band does not count as a use of this
    // kernel.
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (g_generalWatch && !c.fallbackOnly && !c.referenceKernels) *g_generalWatch = true;
    SourceReader in(c, b);
    // Built once per call, so the dither remainders start afresh with each band.
    Narrower nar(c, !rule.noDither);
    DstMap map(b, c);
    const bool bilinear = c.centreMode != 0;
    const int32_t cL = c.clip[0], cT = c.clip[1], cR = c.clip[2], cB = c.clip[3];
    const bool dstRgb = c.dstFmt.isRgb;
    const bool dstGrey = c.dstFmt.isGrey;
    const bool dstSwapLuma =
        c.dst.layout >= kLayoutYuyvSwapFirst && c.dst.layout <= kLayoutYuyvSwapLast;
    // Nearest RGB copies between identical layouts keep the bits outside
    // every channel; 32-bit ones with red at bit 16 on both sides keep the
    // fourth byte.
    const bool rawCopy = c.convClass == 2 && !bilinear && c.srcFmt.isRgb && c.dstFmt.isRgb;
    const uint32_t carry = rawCopy ? RawCarryMask(c) : 0;
    // Between identical layouts the sampled word itself: channels wider
    // than 8 bits would lose their low bits on the way through 8-bit ones.
    const bool sameWord = rawCopy && !c.srcFmt.isPalette && c.srcFmt.code == c.dstFmt.code;
    const RgbToYuv toYuv(c);
    const uint8_t* maps = c.adjustYuv ? c.table : nullptr;
    const bool srcYuv = c.srcFmt.isYuv || c.srcFmt.isGrey;

    auto rowAt = [&](int32_t ky) {
        // 16.16 fixed point, with the step added before the first read. From a start of 0 and a
        // step of 0x18000, the first row is 1 with weight 0x8000.
        int32_t ypos = ColorConvYStart(c, r.top) + c.yStep * (ky - r.top + 1);
        RowPos p;
        int32_t row;
        // Above the clip the weight must be zero too, or the first row would be blended with the
        // second.
        if (ypos < (cT << 16)) {
            row = cT, p.w = 0;
        } else {
            row = ypos >> 16, p.w = ypos & 0xFFFF;
        }
        // At the last row a and b become the same row, so whatever weight remains has no effect.
        if (row > cB - 1) row = cB - 1;
        for (int k = 0; k < 3; ++k) {
            // The limit is taken per plane: with cB = 480 and vf = 2 the last chroma row is 239.
            // Luma row 5 gives chroma rows 2 and 3, luma row 4 gives 2 twice.
            int32_t vf = c.srcSubV[k], lim = (cB - 1) / vf;
            p.a[k] = Min(row / vf, lim);
            p.b[k] = Min((row + 1) / vf, lim);
        }
        return p;
    };
    auto colAt = [&](int32_t kx) {
        int32_t xpos = ColorConvXStart(c, r.left) + c.xStep * (kx - r.left + 1);
        ColPos p;
        int32_t col;
        // The side columns are decided by the kernel column against xInLo and xInHi, not by the
        // source position; BilinearLuma makes the same choice and must stay in step.
        if (kx < c.xInLo) {
            col = cL, p.w = 0;
        } else if (kx >= c.xInHi - 1) {
            col = cR - 1, p.w = 0;
        } else {
            col = xpos >> 16, p.w = xpos & 0xFFFF;
        }
        col = col < cL ? cL : (col > cR - 1 ? cR - 1 : col);
        p.a = col;
        p.b = Min(col + 1, cR - 1);
        return p;
    };
    // One (possibly interpolated) source sample; chromaOnly skips nothing but
    // lets nearest-chroma kernels take the first sample's chroma.
    auto sample = [&](const RowPos& rp, const ColPos& cp, bool interpChroma, Sample* s) {
        in.Read(rp.a, cp.a, s);
        if (!bilinear) return;
        Sample s01, s10, s11;
        in.Read(rp.a, cp.b, &s01);
        in.Read(rp.b, cp.a, &s10);
        in.Read(rp.b, cp.b, &s11);
        // With nearest chroma a YUV source blends luma alone and keeps the chroma of the upper
        // left sample. RGB sources blend all three channels regardless.
        int n = (srcYuv && !interpChroma) ? 1 : 3;
        for (int i = 0; i < n; ++i)
            s->c[i] = Lerp2(s->c[i], s01.c[i], s10.c[i], s11.c[i], cp.w, rp.w);
    };
    // The chroma (or, from RGB, the colour) a pixel takes under the rule.
    auto chromaPos = [&](int32_t kx, int32_t ky, int32_t* cx, int32_t* cy) {
        *cx = kx, *cy = ky;
        // Blocks are counted from the band's corner: with left = 10 and bw = 2, column 13 takes
        // its chroma from column 12.
        if (rule.chroma == kChromaBlock) {
            *cx = r.left + (kx - r.left) / rule.bw * rule.bw;
            *cy = r.top + (ky - r.top) / rule.bh * rule.bh;
        } else if (rule.chroma == kChromaQuad) {
            // The upper row of a 2 x 2 block takes the chroma of its top left pixel, the lower row
            // that of its top right one. From origin (10, 10), pixel (12, 11) uses (13, 10).
            int32_t bx = r.left + (kx - r.left) / 2 * 2, by = r.top + (ky - r.top) / 2 * 2;
            *cx = bx + (ky - by), *cy = by;
            // In a band of odd width the last block has no right column, so the left one serves
            // both rows.
            if (*cx >= r.right) *cx = bx;
        }
    };

    auto convertAndStore = [&](int32_t kx, int32_t ky, Sample s, const Sample& chroma) {
        int32_t X, Y;
        map.Dest(kx, ky, &X, &Y);
        if (dstRgb) {
            uint32_t n[3];
            if (c.convClass == 1) {
                uint32_t t = ColorConvTabY(c)[s.c[0]];
                uint32_t u = ColorConvTabU(c)[chroma.c[1]];
                uint32_t v = ColorConvTabV(c)[chroma.c[2]];
                uint32_t sum[3];
                sum[kRed] = v + t;
                // The green shares sit in the low 16 bits of the u and v entries; the shift lifts
                // them to the scale of t and pushes the upper halves out.
                sum[kGreen] = ((u + v) << 16) + t;
                sum[kBlue] = u + t;
                for (int ch = 0; ch < 3; ++ch) {
                    uint32_t j = sum[ch] >> 20;
                    // For a 5-bit channel at a steady j = 100, the remainder 3 gives 103, output
                    // index 12 and remainder 7; the next pixel gives 107, index 13 and remainder
                    // 3. The average is 12.5, as 100 / 8 asks.
                    if (nar.on && nar.mask[ch]) {
                        j += nar.rem[ch];
                        nar.rem[ch] = j & nar.mask[ch];
                    }
                    if (c.tableKind == kTableRgb16) {
                        n[ch] = c.dstBits[ch] == 5 ? c.table[c.satOff5 + (j >> 3)]
                                                   : c.table[c.satOff6 + (j >> 2)];
                    } else {
                        n[ch] = Narrower::Narrow(c.table[c.satOff8 + j], c.dstBits[ch]);
                    }
                }
            } else {
                for (int ch = 0; ch < 3; ++ch) {
                    int32_t v = s.c[ch];
                    if (nar.on && nar.mask[ch]) {
                        v += nar.rem[ch];
                        nar.rem[ch] = v & nar.mask[ch];
                        // The remainder is taken before the clamp. Without the clamp, 255 + 7 =
                        // 262 would narrow to 32, which does not fit five bits.
                        if (v > 255) v = 255;
                    }
                    n[ch] = Narrower::Narrow(v, c.dstBits[ch]);
                }
            }
            uint32_t w = 0;
            for (int ch = 0; ch < 3; ++ch)
                if (c.dstBits[ch]) w |= (n[ch] << c.dstShift[ch]) & c.dstFmt.mask[ch];
            w |= s.raw & carry;
            if (sameWord) w = s.raw;
            uint8_t* p = map.AtDest(0, X, Y);
            for (int i = 0; i < c.dstBppAbs[0]; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
            return;
        }
        int32_t yv, uv, vv;
        YuvTarget(c.convClass == 3, toYuv, maps, s.c, chroma.c, &yv, &uv, &vv);
        *map.AtDest(0, dstSwapLuma ? (X ^ 1) : X, Y) = static_cast<uint8_t>(yv);
        if (dstGrey) return;
        bool writeU = true, writeV = true;
        if (rule.write == kWriteParityX) {
            writeU = !(X & 1), writeV = X & 1;
        } else if (rule.write == kWriteParityXSource) {
            // U is written where the destination column and the unscaled source column have the
            // same parity, V where they differ.
            bool even = !((X ^ (kx - c.dstX + c.srcX)) & 1);
            writeU = even, writeV = !even;
        } else if (rule.write == kWriteSplitRows) {
            writeU = !((ky - r.top) & 1), writeV = (ky - r.top) & 1;
        }
        if (writeU) *map.AtDest(1, X, Y) = static_cast<uint8_t>(uv);
        if (writeV) *map.AtDest(2, X, Y) = static_cast<uint8_t>(vv);
    };

    auto pixel = [&](int32_t kx, int32_t ky, const RowPos& rp) {
        ColPos cp = colAt(kx);
        Sample s;
        sample(rp, cp, !rule.chromaNearest, &s);
        int32_t cx, cy;
        chromaPos(kx, ky, &cx, &cy);
        if (cx == kx && cy == ky) {
            convertAndStore(kx, ky, s, s);
            return;
        }
        Sample ch;
        // The chroma pixel is sampled afresh from the source, so the result does not depend on
        // whether that pixel was visited before.
        sample(rowAt(cy), colAt(cx), !rule.chromaNearest, &ch);
        convertAndStore(kx, ky, s, ch);
    };

    if (rule.ditherBlocks) {
        for (int32_t ky = r.top; ky < r.bottom; ky += 2)
            for (int32_t kx = r.left; kx < r.right; kx += 2)
                for (int i = 0; i < 4; ++i) {
                    // Order within a block matters because of the carried remainders: down each
                    // column first with ditherColumns, otherwise across each row.
                    int32_t x = kx + (rule.ditherColumns ? i >> 1 : i & 1),
                            y = ky + (rule.ditherColumns ? i & 1 : i >> 1);
                    if (x < r.right && y < r.bottom) pixel(x, y, rowAt(y));
                }
        return;
    }
    for (int32_t ky = r.top; ky < r.bottom; ++ky) {
        RowPos rp = rowAt(ky);
        for (int32_t kx = r.left; kx < r.right; ++kx) pixel(kx, ky, rp);
    }
}
