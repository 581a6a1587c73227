// The general kernel: converts any band pixel by pixel through the context's
// descriptions. Every specialised kernel must agree with it where both apply.

#include "colorconv/ColorConvContext.h"

namespace {

struct Sample {
    int32_t c[3];  // Y, U, V or red, green, blue
    uint32_t raw;  // the source pixel word (32-bit RGB sources)
};

inline int32_t Lerp(int32_t a, int32_t b, int32_t w) {
    return (a * 65536 + w * (b - a)) >> 16;
}

inline int32_t Min(int32_t a, int32_t b) {
    return a < b ? a : b;
}

struct SourceReader {
    const ColorConvContext& c;
    const ColorConvBand& b;
    int kind;  // 0 YUV, 1 grey, 2 palette, 3 RGB
    bool swapLuma;

    SourceReader(const ColorConvContext& ctx, const ColorConvBand& band) : c(ctx), b(band) {
        const ColorConvFormatDesc& f = c.srcFmt;
        kind = f.isGrey ? 1 : (f.isPalette ? 2 : (f.isRgb ? 3 : 0));
        swapLuma = c.src.layout >= kLayoutYuyvSwapFirst && c.src.layout <= kLayoutYuyvSwapLast;
    }

    // One pixel at source row r (per plane rows rows[k]) and column col.
    void Read(const int32_t rows[3], int32_t col, Sample* s) const {
        s->raw = 0;
        switch (kind) {
            case 0:
            case 1: {
                int32_t ycol = swapLuma ? (col ^ 1) : col;
                s->c[0] =
                    b.src[0][(ptrdiff_t)rows[0] * b.srcPitch[0] + (ptrdiff_t)ycol * c.src.bpp[0]];
                if (kind == 1) {
                    s->c[1] = s->c[2] = 128;
                    return;
                }
                for (int k = 1; k < 3; ++k)
                    s->c[k] = b.src[k][(ptrdiff_t)rows[k] * b.srcPitch[k] +
                                       (ptrdiff_t)(col / c.srcSubH[k]) * c.src.bpp[k]];
                return;
            }
            case 2: {
                int32_t bits = c.srcFmt.bits, ppb = 8 / bits;
                uint8_t byte = b.src[0][(ptrdiff_t)rows[0] * b.srcPitch[0] + col / ppb];
                int32_t idx = (byte >> (bits * (ppb - 1 - col % ppb))) & ((1 << bits) - 1);
                const uint8_t* e = c.srcFmt.palette + idx * 4;
                s->c[kRed] = e[2], s->c[kGreen] = e[1], s->c[kBlue] = e[0];
                return;
            }
            default: {
                const uint8_t* p =
                    b.src[0] + (ptrdiff_t)rows[0] * b.srcPitch[0] + (ptrdiff_t)col * c.src.bpp[0];
                uint32_t w = 0;
                for (int i = 0; i < c.src.bpp[0]; ++i) w |= (uint32_t)p[i] << (8 * i);
                s->raw = w;
                for (int ch = 0; ch < 3; ++ch) {
                    int32_t bits = c.srcBits[ch];
                    if (!bits) {
                        s->c[ch] = 0;
                        continue;
                    }
                    uint32_t v = (w & c.srcFmt.mask[ch]) >> c.srcShift[ch];
                    s->c[ch] = bits <= 8 ? (int32_t)(v << (8 - bits)) : (int32_t)(v >> (bits - 8));
                }
                return;
            }
        }
    }
};

// Channel narrowing with the optional carry of the dropped bits.
struct Narrower {
    int32_t rem[3];
    int32_t mask[3];
    bool on;

    Narrower(const ColorConvContext& c) {
        on = c.dither && c.dstFmt.bits == 16;
        for (int ch = 0; ch < 3; ++ch) {
            int32_t w = c.dstBits[ch];
            mask[ch] = w < 8 ? (1 << (8 - w)) - 1 : 0;
            rem[ch] = mask[ch] >> 1;
        }
    }
    // 8-bit value to the channel's width.
    static uint32_t Narrow(int32_t v8, int32_t w) {
        return w <= 8 ? (uint32_t)v8 >> (8 - w) : (uint32_t)v8 << (w - 8);
    }
};

}  // namespace

int32_t ColorConvFallback(const ColorConvBand& b, const ColorConvContext& c) {
    const ColorConvRect& r = b.rect;
    if (r.right <= r.left || r.bottom <= r.top) return kBandDone;
    SourceReader in(c, b);
    Narrower nar(c);
    const bool bilinear = c.centreMode != 0;
    const int32_t cL = c.clip[0], cT = c.clip[1], cR = c.clip[2], cB = c.clip[3];
    const bool dstRgb = c.dstFmt.isRgb;
    const bool dstGrey = c.dstFmt.isGrey;
    const bool dstSwapLuma =
        c.dst.layout >= kLayoutYuyvSwapFirst && c.dst.layout <= kLayoutYuyvSwapLast;
    const bool carryByte3 = c.convClass == 2 && !bilinear && c.srcFmt.bits == 32 &&
                            c.dstFmt.bits == 32 && c.srcShift[kRed] == 16 && c.dstShift[kRed] == 16;
    const int32_t* rgbToYuv = reinterpret_cast<const int32_t*>(c.table);
    const uint8_t* maps = c.adjustYuv ? c.table : nullptr;

    // Destination addressing from true destination coordinates, so that
    // subsampled planes stay exact under mirroring and odd origins.
    auto destOf = [&](int32_t kx, int32_t ky, int32_t* X, int32_t* Y) {
        int32_t mx = c.swapAxes ? ky : kx, my = c.swapAxes ? kx : ky;
        *X = c.mirrorX ? 2 * c.areaX + c.areaW - 1 - mx : mx;
        *Y = c.flipY ? 2 * c.areaY + c.areaH - 1 - my : my;
    };
    int32_t X0, Y0;
    destOf(r.left, r.top, &X0, &Y0);
    int32_t pitch[3];
    for (int k = 0; k < 3; ++k) pitch[k] = c.flipY ? -b.dstPitch[k] : b.dstPitch[k];
    auto addr = [&](int k, int32_t X, int32_t Y) {
        int32_t hf = c.dstOwnSubH[k], vf = c.dstOwnSubV[k];
        return b.dst[k] + (ptrdiff_t)(Y / vf - Y0 / vf) * pitch[k] +
               (ptrdiff_t)(X / hf - X0 / hf) * c.dstBppAbs[k];
    };

    int32_t ypos = ColorConvYStart(c, r.top);
    for (int32_t ky = r.top; ky < r.bottom; ++ky) {
        ypos += c.yStep;
        int32_t row, wy;
        if (ypos < (cT << 16)) {
            row = cT, wy = 0;
        } else {
            row = ypos >> 16, wy = ypos & 0xFFFF;
        }
        if (row > cB - 1) row = cB - 1;
        int32_t rowsA[3], rowsB[3];
        for (int k = 0; k < 3; ++k) {
            int32_t vf = c.srcSubV[k], lim = (cB - 1) / vf;
            rowsA[k] = Min(row / vf, lim);
            rowsB[k] = Min((row + 1) / vf, lim);
        }
        int32_t xpos = ColorConvXStart(c, r.left);
        for (int32_t kx = r.left; kx < r.right; ++kx) {
            xpos += c.xStep;
            int32_t col, wx;
            if (kx < c.xInLo) {
                col = cL, wx = 0;
            } else if (kx >= c.xInHi - 1) {
                col = cR - 1, wx = 0;
            } else {
                col = xpos >> 16, wx = xpos & 0xFFFF;
            }
            col = col < cL ? cL : (col > cR - 1 ? cR - 1 : col);
            Sample s;
            in.Read(rowsA, col, &s);
            if (bilinear) {
                int32_t col1 = Min(col + 1, cR - 1);
                Sample s01, s10, s11;
                in.Read(rowsA, col1, &s01);
                in.Read(rowsB, col, &s10);
                in.Read(rowsB, col1, &s11);
                for (int i = 0; i < 3; ++i) {
                    int32_t a0 = Lerp(s.c[i], s01.c[i], wx);
                    int32_t a1 = Lerp(s10.c[i], s11.c[i], wx);
                    s.c[i] = Lerp(a0, a1, wy);
                }
            }

            int32_t X, Y;
            destOf(kx, ky, &X, &Y);
            if (dstRgb) {
                uint32_t n[3];
                if (c.convClass == 1) {
                    uint32_t t = ColorConvTabY(c)[s.c[0]];
                    uint32_t u = ColorConvTabU(c)[s.c[1]];
                    uint32_t v = ColorConvTabV(c)[s.c[2]];
                    uint32_t sum[3];
                    sum[kRed] = v + t;
                    sum[kGreen] = ((u + v) << 16) + t;
                    sum[kBlue] = u + t;
                    for (int ch = 0; ch < 3; ++ch) {
                        uint32_t j = sum[ch] >> 20;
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
                            if (v > 255) v = 255;
                        }
                        n[ch] = Narrower::Narrow(v, c.dstBits[ch]);
                    }
                }
                uint32_t w = 0;
                for (int ch = 0; ch < 3; ++ch)
                    if (c.dstBits[ch]) w |= (n[ch] << c.dstShift[ch]) & c.dstFmt.mask[ch];
                if (carryByte3) w |= s.raw & 0xFF000000u;
                uint8_t* p = addr(0, X, Y);
                for (int i = 0; i < c.dstBppAbs[0]; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
                continue;
            }

            int32_t yv, uv, vv;
            if (c.convClass == 3) {
                const int32_t* t = rgbToYuv;
                int32_t rr = s.c[kRed], gg = s.c[kGreen], bb = s.c[kBlue];
                yv = (t[rr] + t[256 + gg] + t[512 + bb]) >> 16;
                uv = (t[768 + rr] + t[1024 + gg] + t[1280 + bb]) >> 16;
                vv = (t[1280 + rr] + t[1536 + gg] + t[1792 + bb]) >> 16;
            } else {
                yv = s.c[0], uv = s.c[1], vv = s.c[2];
                if (maps) {
                    yv = maps[yv];
                    uv = maps[256 + uv];
                    vv = maps[256 + vv];
                }
            }
            *addr(0, dstSwapLuma ? (X ^ 1) : X, Y) = static_cast<uint8_t>(yv);
            if (dstGrey) continue;
            *addr(1, X, Y) = static_cast<uint8_t>(uv);
            *addr(2, X, Y) = static_cast<uint8_t>(vv);
        }
    }
    return kBandDone;
}
