// Set-up of one converter part: layouts, steps, classes, fitting, tables and
// the bounds the kernels sample within.

#include "colorconv/ColorConvContext.h"
#include "colorconv/ColorConvMem.h"

namespace {

// Source and destination coordinates (origin plus size, clip edges) are kept
// below this, so that 16.16 positions and their steps never overflow.
constexpr int32_t kMaxCoord = 16384;

// The branches run from specific to general, and a layout number that matches none of them ends up
// as planar. Fields a branch leaves alone keep the zeros ColorConvSetup put there, so the
// descriptor must arrive cleared.
void FillPlaneDesc(const ColorConvFormatDesc& f, ColorConvPlaneDesc* p) {
    p->layout = f.layout;
    int32_t l = f.layout;
    if (f.isRgb || f.isPalette) {
        p->planeCount = 1;
        p->bits = f.bits;
        // Bits are rounded up to whole bytes: 15 or 16 bits give 2, 24 give 3. A palette index
        // takes one byte whatever its bit count says.
        p->bpp[0] = p->bpp[1] = p->bpp[2] = f.isPalette ? 1 : (f.bits + 7) / 8;
    } else if (f.isGrey) {
        p->planeCount = 1;
        p->planar = 1;
        p->bits = 8;
        p->bpp[0] = p->bpp[1] = p->bpp[2] = 1;
    } else if ((l >= 512 && l <= 531) || l == kLayoutPacked7) {
        p->planeCount = 1;
        p->packed = l != kLayoutPacked7;
        p->planar = l == kLayoutPacked7;
        p->bits = 16;
        // A 4-byte group holds two luma samples and one of each chroma, so luma advances by 2
        // bytes and chroma by 4.
        p->bpp[0] = 2, p->bpp[1] = p->bpp[2] = 4;
        // Byte offsets of planes 0, 1 and 2 within the group, picked by the low two bits of the
        // layout number: 512 takes {0, 3, 1}, 531 (19 & 3 = 3) takes {1, 2, 0}.
        static const int32_t kOff[4][3] = {{0, 3, 1}, {0, 1, 3}, {1, 0, 2}, {1, 2, 0}};
        const int32_t* o = l == kLayoutPacked7 ? nullptr : kOff[(l - 512) & 3];
        p->off[0] = o ? o[0] : 0;
        p->off[1] = o ? o[1] : 2;
        p->off[2] = o ? o[2] : 3;
    } else if (l >= 576 && l <= 579) {
        static const int32_t kOff[4][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
        p->planeCount = 1;
        p->packed = 1;
        p->bits = 24;
        p->bpp[0] = p->bpp[1] = p->bpp[2] = 3;
        for (int k = 0; k < 3; ++k) p->off[k] = kOff[l - 576][k];
    } else {
        // Planar and semi-planar.
        p->planeCount = 3;
        p->planar = 1;
        p->bits = 8;
        bool semi = l >= kLayoutNv21 && l <= kLayoutNv61;
        // Semi-planar chroma interleaves both samples in one plane, so either one recurs every 2
        // bytes.
        p->bpp[0] = 1;
        p->bpp[1] = p->bpp[2] = semi ? 2 : 1;
    }
}

// Turns channel masks into field width and position: 0xF800 gives 5 bits at shift 11. The bit
// count is the field's width only for a mask without gaps. A zero mask is tested first because
// __builtin_ctz(0) is undefined.
void ChannelFields(const ColorConvFormatDesc& f, int32_t bits[3], int32_t shift[3]) {
    for (int ch = 0; ch < 3; ++ch) {
        uint32_t m = f.mask[ch];
        bits[ch] = __builtin_popcount(m);
        shift[ch] = m ? __builtin_ctz(m) : 0;
    }
}

// Meant for values of zero or more, as the division truncates towards zero. An alignment of 1 or
// less returns v unchanged; 13 with alignment 4 gives 12 here and 16 from RoundUp.
int32_t RoundDown(int32_t v, int32_t a) {
    return a > 1 ? v / a * a : v;
}
int32_t RoundUp(int32_t v, int32_t a) {
    return a > 1 ? (v + a - 1) / a * a : v;
}

// The origin is bounded before it is subtracted, and the sum origin + size is never formed, so
// extreme caller values cannot overflow. An origin of 16000 leaves room for a size of at most 384.
bool InRange(int32_t origin, int32_t size) {
    return origin >= 0 && size > 0 && origin <= kMaxCoord && size <= kMaxCoord - origin;
}

}  // namespace

// The part owns its context and the context owns the table, so they are released from the inside
// out. A part whose context was never allocated is accepted too, provided it was zeroed.
void ColorConvFreePart(ColorConvPart* part) {
    if (!part) return;
    if (part->ctx) {
        ColorConvFree(part->ctx->table);
        ColorConvFree(part->ctx);
    }
    ColorConvFree(part);
}

// Derives everything the kernels need in dependent steps: formats, steps, alignment class,
// fitting, table, rows, then clip bounds. On success the caller owns *out and releases it with
// ColorConvFreePart; on failure *out stays null. A nonzero fitAlign replaces the alignment that
// fitting would take from the class.
int32_t ColorConvSetup(const ColorConvFormat* dstF, const ColorConvFormat* srcF,
                       const ColorConvParam* param, int32_t fitAlign, ColorConvPart** out) {
    *out = nullptr;
    if (!dstF || !srcF || !param) return kColorConvErrArgument;
    if (dstF->width <= 0 || dstF->height <= 0 || srcF->width <= 0 || srcF->height <= 0)
        return kColorConvErrArgument;

    auto* part = static_cast<ColorConvPart*>(ColorConvAlloc(sizeof(ColorConvPart)));
    if (!part) return kColorConvErrMemory;
    // Cleared before the context is allocated, so that ColorConvFreePart finds a null ctx if that
    // allocation fails.
    ColorConvZero(part, sizeof(*part));
    auto* c = static_cast<ColorConvContext*>(ColorConvAlloc(sizeof(ColorConvContext)));
    if (!c) {
        ColorConvFreePart(part);
        return kColorConvErrMemory;
    }
    ColorConvZero(c, sizeof(*c));
    part->ctx = c;
    c->param = *param;
    // From here on the part owns the context, so error returns go through this to release both.
    auto fail = [&](int32_t err) {
        ColorConvFreePart(part);
        return err;
    };

    int32_t err = ColorConvParseFormat(*dstF, true, &c->dstFmt);
    if (!err) err = ColorConvParseFormat(*srcF, false, &c->srcFmt);
    if (err) return fail(err);

    ColorConvParam& p = c->param;
    // The limits are symmetric and inclusive: 300 becomes 128 and -500 becomes -128. The change is
    // made to the context's copy of the parameters, not to the caller's.
    auto clamp128 = [](int32_t v) { return v < -128 ? -128 : (v > 128 ? 128 : v); };
    p.brightness = clamp128(p.brightness);
    p.contrast = clamp128(p.contrast);
    p.saturation = clamp128(p.saturation);
    c->centreMode = p.sampling == 2;
    // The rotation word is three independent bits: 1 exchanges the axes, 2 mirrors x, 4 flips y. A
    // word of 3 is thus exchange plus mirror, and 5 exchange plus flip.
    c->swapAxes = p.rotation & 1;
    c->mirrorX = (p.rotation >> 1) & 1;
    c->flipY = (p.rotation >> 2) & 1;

    // Geometry: areas and clip must be representable in 16.16.
    int32_t sx = p.srcX, sy = p.srcY, sw = c->srcFmt.width, sh = c->srcFmt.height;
    int32_t ax = p.dstX, ay = p.dstY, aw = c->dstFmt.width, ah = c->dstFmt.height;
    // Checked before any coordinate is shifted: 16384 << 16 is 2^30, which still fits a signed
    // 32-bit value.
    if (!InRange(sx, sw) || !InRange(sy, sh) || !InRange(ax, aw) || !InRange(ay, ah))
        return fail(kColorConvErrArgument);
    // Four zeros mean that no clip was given, and the source area itself becomes the clip.
    if (p.clipLeft == 0 && p.clipTop == 0 && p.clipRight == 0 && p.clipBottom == 0) {
        c->clip[0] = sx, c->clip[1] = sy, c->clip[2] = sx + sw, c->clip[3] = sy + sh;
    } else {
        // The clip may not reach past what the caller declared: the source
        // area and everything before it in the planes.
        if (!InRange(p.clipLeft, p.clipRight - p.clipLeft) ||
            !InRange(p.clipTop, p.clipBottom - p.clipTop) || p.clipRight > sx + sw ||
            p.clipBottom > sy + sh)
            return fail(kColorConvErrArgument);
        c->clip[0] = p.clipLeft, c->clip[1] = p.clipTop;
        c->clip[2] = p.clipRight, c->clip[3] = p.clipBottom;
    }

    // Steps along the kernel's axes (x runs along the source x).
    int32_t dw = c->swapAxes ? ah : aw, dh = c->swapAxes ? aw : ah;
    // Source samples per destination pixel in 16.16, truncated: 640 onto 480 gives 87381. With
    // exchanged axes dw is the destination's height, because the kernel's x follows the source's
    // x.
    c->xStep = static_cast<int32_t>(static_cast<uint32_t>((double)sw / dw * 65536.0));
    c->yStep = static_cast<int32_t>(static_cast<uint32_t>((double)sh / dh * 65536.0));
    // The steps are divisors in inLo and inHi below, so they must be positive.
    if (c->xStep <= 0 || c->yStep <= 0) return fail(kColorConvErrArgument);
    // At 1:1 the mode is switched off early, so the class choice and the clip bounds below treat
    // the conversion as nearest sampling.
    if (p.sampling == 2 && c->xStep == 0x10000 && c->yStep == 0x10000) c->centreMode = 0;
    c->isDouble = c->xStep == 0x8000 && c->yStep == 0x8000;
    c->isUnity = c->xStep == 0x10000 && c->yStep == 0x10000;

    FillPlaneDesc(c->srcFmt, &c->src);
    FillPlaneDesc(c->dstFmt, &c->dst);
    ChannelFields(c->srcFmt, c->srcBits, c->srcShift);
    ChannelFields(c->dstFmt, c->dstBits, c->dstShift);
    for (int k = 0; k < 3; ++k) {
        c->srcSubH[k] = c->srcFmt.subH[k];
        c->srcSubV[k] = c->srcFmt.subV[k];
        c->dstOwnSubH[k] = c->dstSubH[k] = c->dstFmt.subH[k];
        c->dstOwnSubV[k] = c->dstSubV[k] = c->dstFmt.subV[k];
    }

    bool srcYuv = c->srcFmt.isYuv || c->srcFmt.isGrey;
    bool dstYuv = c->dstFmt.isYuv || c->dstFmt.isGrey;
    // Class 0 is YUV to YUV, 1 YUV to RGB, 2 RGB to RGB and 3 RGB to YUV; grey counts as YUV on
    // either side.
    c->convClass = srcYuv ? (dstYuv ? 0 : 1) : (dstYuv ? 3 : 2);
    c->adjustYuv = c->convClass == 0 && (p.brightness || p.contrast || p.saturation ||
                                         (c->srcFmt.space & 0xFFFF) != (c->dstFmt.space & 0xFFFF));

    // Alignment class.
    int32_t sl = c->src.layout, dl = c->dst.layout;
    bool unity = c->isUnity;
    int32_t k = (p.alignment == 2 || p.alignment == 3 || p.alignment == 4) ? p.alignment : 1;
    // These layouts and palettes take class 1 whatever was requested, and force3 cannot override
    // that, since it is applied only in the other branch.
    if (sl == 768 || sl == 1024 || dl == 768 || dl == 1024 || c->srcFmt.isPalette) {
        k = 1;
    } else {
        // A refused class 4 becomes 3 and then has to pass the class 3 tests as well, so a request
        // for 4 can end up as 2.
        if (k == 4) {
            int32_t r = p.rotation;
            if (!(c->centreMode && sl == 1025 && dl == 1025 && (r == 0 || r == 3 || r == 5))) k = 3;
        }
        // Scaled I420 into packed Y0 U Y1 V at rotation word 3 takes class 3
        // whatever was asked (its turned kernel).
        bool force3 = dl == kLayoutYuyv && sl == kLayoutI420 && !unity && p.rotation == 3;
        if (k == 3) {
            if (!unity && (c->centreMode || c->src.packed || c->dst.packed)) k = 2;
            if ((sl == kLayoutNv21 || sl == kLayoutNv12) && !c->centreMode &&
                !(sl == kLayoutNv21 && dl == kLayoutI420))
                k = 2;
        }
        // Applied last, because the packed destination has just lowered a scaled class 3 to 2.
        if (force3) k = 3;
    }
    c->alignClass = k;

    // Fitting, along the kernel's axes; the destination area is kept
    // unexchanged and mapped back.
    int32_t* kdo[2] = {c->swapAxes ? &ay : &ax, c->swapAxes ? &ax : &ay};  // kernel x, y origin
    // These are pointers so that fitting, written once in kernel axes, changes the plane-axis
    // variables directly, exchanged or not.
    int32_t* kde[2] = {c->swapAxes ? &ah : &aw, c->swapAxes ? &aw : &ah};  // kernel x, y extent
    int32_t* so[2] = {&sx, &sy};
    int32_t* se[2] = {&sw, &sh};
    int32_t* st[2] = {&c->xStep, &c->yStep};
    if (c->xStep != c->yStep && (p.fit & 3)) {
        // Without an explicit value, class 2 aligns margins to 2, class 3 to 4 and the others to
        // 1.
        int32_t a = fitAlign ? fitAlign : (k == 2 ? 2 : (k == 3 ? 4 : 1));
        if (p.fit & 1) {
            // Fit inside: shrink the destination along the axis with the smaller step.
            int ax0 = c->xStep < c->yStep ? 0 : 1, ot = 1 - ax0;
            // Example: 640x480 into 640x640 has the smaller step on y, so the height wanted is 640
            // * 480 / 640 = 480. The margin is 80 at each end, and y takes over the x step of
            // 0x10000.
            int32_t that =
                RoundDown(static_cast<int32_t>((int64_t)*kde[ot] * *se[ax0] / *se[ot]), a);
            // Rounded up, so the shrunk extent never exceeds the aligned size computed above.
            int32_t margin = RoundUp((*kde[ax0] - that + 1) / 2, a);
            if (*kde[ax0] - 2 * margin <= 0) return fail(kColorConvErrArgument);
            *kdo[ax0] += margin;
            *kde[ax0] -= 2 * margin;
            *st[ax0] = *st[ot];
        } else {
            // Fill: shrink the source along the axis with the larger step.
            int ax0 = c->xStep > c->yStep ? 0 : 1, ot = 1 - ax0;
            // With the same 640x480 into 640x640, x has the larger step: 640 * 480 / 640 = 480
            // source columns are kept, starting 80 further right.
            int32_t that =
                RoundDown(static_cast<int32_t>((int64_t)*kde[ax0] * *se[ot] / *kde[ot]), a);
            // Rounded down, so alignment drops less of the source rather than more.
            int32_t margin = RoundDown((*se[ax0] + 1 - that) / 2, a);
            if (*se[ax0] - 2 * margin <= 0) return fail(kColorConvErrArgument);
            *so[ax0] += margin;
            *se[ax0] -= 2 * margin;
            *st[ax0] = *st[ot];
        }
    }

    err = ColorConvBuildTable(c);
    if (err) return fail(err);

    // Fitting may have turned a scaled conversion into 1:1, so this is tested again. Class 4 is
    // lowered before class 3 is examined, which lets it reach 2 in one pass when YUV values need
    // adjusting.
    if (c->xStep == 0x10000 && c->yStep == 0x10000) {
        c->isUnity = 1;
        if (c->alignClass == 4) c->alignClass = 3;
        if (c->adjustYuv && c->alignClass == 3) c->alignClass = 2;
    }

    // The positive pixel sizes are saved before mirroring negates them; a negative size makes a
    // kernel step leftwards through a row.
    for (int i = 0; i < 3; ++i) c->dstBppAbs[i] = c->dst.bpp[i];
    if (c->mirrorX)
        for (int i = 0; i < 3; ++i) c->dst.bpp[i] = -c->dst.bpp[i];
    c->areaX = ax, c->areaY = ay, c->areaW = aw, c->areaH = ah;
    c->srcX = sx, c->srcY = sy, c->srcW = sw, c->srcH = sh;
    c->dstX = ax, c->dstY = ay;
    // The area fields keep plane axes, while dstX, dstY and the working sub-sampling follow the
    // kernel's axes. They are refilled from the untouched own values and locals, so no exchange
    // reads an overwritten field.
    if (c->swapAxes) {
        for (int i = 0; i < 3; ++i) {
            c->dstSubH[i] = c->dstOwnSubV[i];
            c->dstSubV[i] = c->dstOwnSubH[i];
        }
        c->dstX = ay, c->dstY = ax;
    }
    c->dither = p.dither;
    // Steps, class and sub-sampling are final here, but the clip bounds and areaInClip are set
    // only afterwards and are still zero.
    ColorConvChooseRows(c);

    // First and one-past-last destination x (kernel axes) whose samples lie
    // inside the clip; outside them kernels repeat the clip's edge.
    auto inLo = [&](int32_t o, int32_t s, int32_t lo, int32_t step) {
        // At 1:1 with lo equal to s this gives o + 1: the first column counts as edge, which is
        // harmless because its own sample is the clip's first column.
        int32_t v =
            o + static_cast<int32_t>((((int64_t)(lo - s) << 16) + step / 2 + 0x8000) / step);
        if (!c->centreMode) {
            // Corner-aligned samples lie half a step earlier than the rounding
            // above assumes: never let one fall left of the clip.
            while ((int64_t)(s << 16) + (int64_t)step * (v - o) < ((int64_t)lo << 16)) ++v;
        }
        return v;
    };
    auto inHi = [&](int32_t o, int32_t s, int32_t hi, int32_t step) {
        // At 1:1 with 640 columns up to the clip's end this gives o + 641, so no column of a
        // 640-wide area repeats the right edge.
        return o + 1 +
               static_cast<int32_t>((((int64_t)(hi - 1 - s) << 16) + step / 2 + 0x8000) / step);
    };
    c->xInLo = inLo(c->dstX, c->srcX, c->clip[0], c->xStep);
    c->xInHi = inHi(c->dstX, c->srcX, c->clip[2], c->xStep);
    c->yInLo = inLo(c->dstY, c->srcY, c->clip[1], c->yStep);
    c->yInHi = inHi(c->dstY, c->srcY, c->clip[3], c->yStep);

    // Nearest sampling of the whole area inside the clip, the edge columns
    // included: kernels without edge tests then read exactly what the
    // general kernel reads.
    if (!c->centreMode) {
        int32_t kw = c->swapAxes ? ah : aw, kh = c->swapAxes ? aw : ah;
        // The source column that a kernel without edge tests reads for destination x.
        auto ownX = [&](int32_t x) {
            return (((int64_t)sx << 16) + (int64_t)c->xStep * (x - c->dstX)) >> 16;
        };
        int64_t lastY = (((int64_t)sy << 16) + (int64_t)c->yStep * (kh - 1)) >> 16;
        bool rows = sy >= c->clip[1] && lastY < c->clip[3];
        // Columns outside xInLo .. xInHi repeat an edge sample. Dropping the edge tests changes
        // nothing only if the last column before xInLo reads no further right than the clip's
        // first column, and the first one from xInHi - 1 on reads at least its last.
        bool cols = sx >= c->clip[0] && ownX(c->dstX + kw - 1) < c->clip[2] &&
                    (c->xInLo <= c->dstX || ownX(c->xInLo - 1) <= c->clip[0]) &&
                    (c->xInHi - 1 >= c->dstX + kw || ownX(c->xInHi - 1) >= c->clip[2] - 1);
        c->areaInClip = rows && cols;
    }

    // The part reports the geometry after fitting, in plane axes, so it can differ from what the
    // caller passed in.
    part->srcX = sx, part->srcY = sy, part->dstX = ax, part->dstY = ay;
    part->quality = p.quality;
    part->srcW = sw, part->srcH = sh, part->dstW = aw, part->dstH = ah;
    part->rotation = p.rotation;
    part->sampling = p.sampling;
    part->swapAxes = c->swapAxes, part->mirrorX = c->mirrorX, part->flipY = c->flipY;
    *out = part;
    return kColorConvOk;
}
