// The converter's function interface: create, convert (split into aligned
// parts and strips, then bands), destroy; and the top dispatcher.

#include "colorconv/ColorConv.h"

#include "colorconv/ColorConvContext.h"
#include "colorconv/ColorConvMem.h"
#include "platform/media/CpuFeatures.h"

namespace {

// Creates converters and runs conversions by cutting the wanted destination rectangle into pieces,
// then bands, and offering each band to the kernel groups. A handle holds one part, or three with
// different alignment classes in mode 256, and ColorConvPlan decides which part converts which
// piece. ConvertBands clips a piece, binds the planes and cuts turned pictures into bands; BandOf
// moves a band into kernel coordinates, and ColorConvDispatch finds its kernel. Conversions read
// the contexts that the three setters change, so a setter must not run during a conversion on the
// same handle.
bool Empty(const ColorConvRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

ColorConvRect Intersect(const ColorConvRect& a, const ColorConvRect& b) {
    ColorConvRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                    a.right < b.right ? a.right : b.right,
                    a.bottom < b.bottom ? a.bottom : b.bottom};
    return r;
}

ColorConvRect AreaOf(const ColorConvPart& p) {
    return {p.dstX, p.dstY, p.dstX + p.dstW, p.dstY + p.dstH};
}

bool YuvSinglePlane(const ColorConvFormatDesc& f) {
    return f.isYuv && f.layout != 0 && !f.isGrey;
}

// The caller's planes as the kernels see them: packed layouts give three
// component planes into the one plane, V-first planar layouts are exchanged
// so that plane 1 is always U.
template <typename T>
void BindPlanes(const ColorConvFormatDesc& f, const ColorConvPlaneDesc& d, T* const in[3],
                const int32_t inPitch[3], T* out[3], int32_t outPitch[3]) {
    if (d.planeCount == 1) {
        bool comps = YuvSinglePlane(f);
        for (int k = 0; k < 3; ++k) {
            // Grey and RGB have no separate component bytes to point at, so all three entries then
            // name the same plane start.
            out[k] = comps ? in[0] + d.off[k] : in[0];
            outPitch[k] = inPitch[0];
        }
        return;
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = in[k];
        outPitch[k] = inPitch[k];
    }
    // These are the V-first layouts. The pitches move with their pointers, since the two chroma
    // planes may have different pitches.
    if (d.layout >= 768 && d.layout <= 772) {
        T* t = out[1];
        out[1] = out[2];
        out[2] = t;
        int32_t tp = outPitch[1];
        outPitch[1] = outPitch[2];
        outPitch[2] = tp;
    }
}

ColorConvBand BandOf(const ColorConvContext& c, const ColorConvRect& r, uint8_t* const d[3],
                     const int32_t dp[3], const uint8_t* const s[3], const int32_t sp[3]) {
    ColorConvBand b;
    for (int k = 0; k < 3; ++k) {
        // A flipped band starts at its bottom line and a mirrored one at its rightmost pixel,
        // because the kernel's first pixel lands there. The destination's own subsampling applies,
        // as this address is in unexchanged coordinates: bottom 16 with factor 2 gives chroma row
        // 15 / 2 = 7.
        int32_t row = (c.flipY ? r.bottom - 1 : r.top) / c.dstOwnSubV[k];
        int32_t col = (c.mirrorX ? r.right - 1 : r.left) / c.dstOwnSubH[k];
        b.dst[k] = d[k] + (ptrdiff_t)row * dp[k] + (ptrdiff_t)col * c.dstBppAbs[k];
        b.dstPitch[k] = c.flipY ? -dp[k] : dp[k];
        b.src[k] = s[k];
        b.srcPitch[k] = sp[k];
    }
    ColorConvRect k = r;
    if (c.flipY) {
        k.top = 2 * c.areaY + c.areaH - r.bottom;
        k.bottom = 2 * c.areaY + c.areaH - r.top;
    }
    if (c.mirrorX) {
        k.left = 2 * c.areaX + c.areaW - r.right;
        k.right = 2 * c.areaX + c.areaW - r.left;
    }
    // Comes after the reflections, which use the unexchanged area. From here on, destination lines
    // run along the kernel's x.
    if (c.swapAxes) k = {k.top, k.left, k.bottom, k.right};
    b.rect = k;
    return b;
}

void ConvertBand(const ColorConvContext& c, const ColorConvRect& r, uint8_t* const d[3],
                 const int32_t dp[3], const uint8_t* const s[3], const int32_t sp[3]) {
    ColorConvDispatch(BandOf(c, r, d, dp, s, sp), c);
}

// Turned conversions run in bands of a few dozen destination lines, each a
// few dozen pixels wide along the band's rows. When every band would go to
// the band loop with one rule, and the loop writes the same bytes over their
// union (ColorConvLoopJoins), the union runs as one band: the same bytes,
// without paying each row's set-up once per band.
bool JoinedBands(const ColorConvContext& c, const ColorConvRect& r, int32_t lines,
                 uint8_t* const d[3], const int32_t dp[3], const uint8_t* const s[3],
                 const int32_t sp[3]) {
    if (c.referenceKernels || c.fallbackOnly) return false;
    // Rounds up so that a short last band counts: 100 lines in bands of 32 make 4. A single band
    // has nothing to join, and the upper limit bounds the allocation.
    const int32_t count = (r.bottom - r.top + lines - 1) / lines;
    if (count < 2 || count > 4096) return false;
    ColorConvRect* rects =
        static_cast<ColorConvRect*>(ColorConvAlloc(sizeof(ColorConvRect) * count));
    // Failing here costs only speed, as the caller then converts band by band.
    if (!rects) return false;
    ColorConvProbe first, probe;
    ColorConvProbe*& slot = ColorConvProbeSlot();
    bool same = true;
    for (int32_t i = 0; same && i < count; ++i) {
        const int32_t y = r.top + i * lines;
        const ColorConvRect band{r.left, y, r.right, y + lines < r.bottom ? y + lines : r.bottom};
        const ColorConvBand b = BandOf(c, band, d, dp, s, sp);
        rects[i] = b.rect;
        probe = ColorConvProbe();
        // While the slot is set, the dispatch only notes its choice. It must be cleared straight
        // after, because it points to a local and a real conversion would otherwise be recorded
        // instead of run.
        slot = &probe;
        ColorConvDispatch(b, c);
        slot = nullptr;
        if (i == 0) first = probe;
        same =
            probe.seen && !probe.general && !probe.fn && ColorConvSameRule(probe.rule, first.rule);
    }
    // The loop above stops at the first mismatch and leaves rects partly filled; the short circuit
    // keeps ColorConvLoopJoins from reading such an array.
    same = same && ColorConvLoopJoins(c, rects, count, first.rule);
    ColorConvFree(rects);
    if (!same) return false;
    ColorConvLoop(BandOf(c, r, d, dp, s, sp), c, first.rule);
    return true;
}

void ConvertBands(const ColorConvPart& p, const ColorConvRect& rect, uint8_t* const dst[3],
                  const int32_t dstPitch[3], const uint8_t* const src[3],
                  const int32_t srcPitch[3]) {
    const ColorConvContext& c = *p.ctx;
    ColorConvRect r = Intersect(rect, AreaOf(p));
    if (Empty(r)) return;
    uint8_t* d[3];
    const uint8_t* s[3];
    int32_t dp[3], sp[3];
    BindPlanes(c.dstFmt, c.dst, dst, dstPitch, d, dp);
    BindPlanes(c.srcFmt, c.src, src, srcPitch, s, sp);
    if (!c.swapAxes) {
        ConvertBand(c, r, d, dp, s, sp);
        return;
    }
    int32_t lines = p.quality == 4 ? 64 : 32;
    if (JoinedBands(c, r, lines, d, dp, s, sp)) return;
    for (int32_t y = r.top; y < r.bottom; y += lines) {
        ColorConvRect band{r.left, y, r.right, y + lines < r.bottom ? y + lines : r.bottom};
        ConvertBand(c, band, d, dp, s, sp);
    }
}

bool PlanesPresent(const ColorConvPlaneDesc& d, const void* const planes[3]) {
    if (!planes[0]) return false;
    return d.planeCount == 1 || (planes[1] && planes[2]);
}

}  // namespace

int32_t ColorConvCreate(const ColorConvFormat* dst, const ColorConvFormat* src,
                        const ColorConvParam* param, ColorConvHandle** out) {
    if (!out) return kColorConvErrArgument;
    *out = nullptr;
    if (!dst || !src || !param) return kColorConvErrArgument;
    auto* h = static_cast<ColorConvHandle*>(ColorConvAlloc(sizeof(ColorConvHandle)));
    if (!h) return kColorConvErrMemory;
    // Zeroing leaves parts not yet built as null, so a failure halfway can go through
    // ColorConvDestroy.
    ColorConvZero(h, sizeof(*h));
    h->mode = param->alignment;
    if (h->mode == 256) {
        // The three parts share one fitted geometry, so the inner part and
        // the strips around it line up.
        for (int i = 0; i < 3; ++i) {
            ColorConvParam copy = *param;
            // Parts 0, 1 and 2 get alignment classes 1, 2 and 3; ColorConvPlan relies on this
            // order when it picks a part.
            copy.alignment = i + 1;
            int32_t err = ColorConvSetup(dst, src, &copy, 4, &h->part[i]);
            if (err) {
                ColorConvDestroy(h);
                return err;
            }
        }
    } else {
        int32_t err = ColorConvSetup(dst, src, param, 0, &h->part[0]);
        if (err) {
            ColorConvDestroy(h);
            return err;
        }
    }
    *out = h;
    return kColorConvOk;
}

void ColorConvDestroy(ColorConvHandle* h) {
    if (!h) return;
    for (ColorConvPart* p : h->part) ColorConvFreePart(p);
    ColorConvFree(h);
}

void ColorConvSetFallbackOnly(ColorConvHandle* h, bool on) {
    for (ColorConvPart* p : h->part)
        if (p) p->ctx->fallbackOnly = on;
}

void ColorConvSetReference(ColorConvHandle* h, bool on) {
    for (ColorConvPart* p : h->part)
        if (p) p->ctx->referenceKernels = on;
}

void ColorConvSetSimd(ColorConvHandle* h, bool on) {
    for (ColorConvPart* p : h->part) {
        if (!p) continue;
        // Runs in both cases: it restores the active level's tables when switching on, and the
        // lines below override them when switching off.
        ColorConvChooseRows(p->ctx);
        if (!on) {
            p->ctx->simd = 0;
            p->ctx->rows = p->ctx->moves = &ColorConvRowsFor(0);
        }
    }
}

void ColorConvChooseRows(ColorConvContext* c) {
    const int32_t level = static_cast<int32_t>(plat::ActiveSimdLevel());
    c->simd = level >= static_cast<int32_t>(plat::SimdLevel::AVX2);
    const int32_t table = ColorConvTableLevel(level);
    // The call also fills the context's terms. Level 0 rows are taken when vector arithmetic could
    // not match the table; moves needs no such check because its rows only move bytes.
    c->rows = &ColorConvRowsFor(ColorConvBuildRgbTerms(c) ? table : 0);
    c->moves = &ColorConvRowsFor(table);
    ColorConvBuildYuvTerms(c);
}

int32_t ColorConvPlan(const ColorConvHandle* h, const ColorConvRect* rect, const uint8_t* dst0,
                      int32_t dstPitch0, const uint8_t* src0, int32_t srcPitch0,
                      ColorConvPiece out[5]) {
    const ColorConvPart& a = *h->part[0];
    ColorConvRect r = rect ? Intersect(*rect, AreaOf(a)) : AreaOf(a);
    if (Empty(r)) return 0;
    if (h->mode != 256) {
        out[0] = {0, r};
        return 1;
    }
    const ColorConvPart& c = *h->part[2];
    // The stricter inner part needs first-plane pointers and pitches that are multiples of 4. When
    // mirrored, the area size must be one too, since reflecting subtracts edges from it and could
    // otherwise move them off the grid.
    bool aligned4 = (dstPitch0 & 3) == 0 && (srcPitch0 & 3) == 0 &&
                    (reinterpret_cast<uintptr_t>(dst0) & 3) == 0 &&
                    (reinterpret_cast<uintptr_t>(src0) & 3) == 0 &&
                    (!(c.mirrorX || c.flipY) || ((c.dstW & 3) == 0 && (c.dstH & 3) == 0));
    int32_t al = aligned4 ? 4 : 2;
    // Left and top round up, right and bottom down: 3, 1, 18, 9 with al 4 gives an inner 4, 4, 16,
    // 8.
    ColorConvRect in{(r.left + al - 1) / al * al, (r.top + al - 1) / al * al, r.right / al * al,
                     r.bottom / al * al};
    // A rectangle too small to hold an aligned cell turns inside out: 5..7 rounds to 8..4.
    // Clamping makes it empty at 8, and the strips then cover everything.
    if (in.right < in.left) in.right = in.left;
    if (in.bottom < in.top) in.bottom = in.top;
    int n = 0;
    if (!Empty(in)) out[n++] = {aligned4 ? 2 : 1, in};
    // Top and bottom strips take the full width and the side strips only the inner height, so no
    // corner is converted twice.
    ColorConvRect strips[4] = {{r.left, r.top, r.right, in.top},
                               {r.left, in.bottom, r.right, r.bottom},
                               {r.left, in.top, in.left, in.bottom},
                               {in.right, in.top, r.right, in.bottom}};
    for (const ColorConvRect& s : strips) {
        // Needed after the clamp above, where in.left or in.top can lie beyond r.
        ColorConvRect t = Intersect(s, r);
        if (!Empty(t)) out[n++] = {0, t};
    }
    return n;
}

int32_t ColorConvConvert(ColorConvHandle* h, uint8_t* const dstPlanes[3], const ColorConvRect* rect,
                         const int32_t dstPitches[3], const uint8_t* const srcPlanes[3],
                         const int32_t srcPitches[3]) {
    if (!h || !h->part[0] || !dstPlanes || !dstPitches || !srcPlanes || !srcPitches)
        return kColorConvErrArgument;
    // Part 0 can speak for all parts here, as they were set up from the same formats.
    const ColorConvContext& c = *h->part[0]->ctx;
    const void* dp[3] = {dstPlanes[0], dstPlanes[1], dstPlanes[2]};
    const void* sp[3] = {srcPlanes[0], srcPlanes[1], srcPlanes[2]};
    if (!PlanesPresent(c.dst, dp) || !PlanesPresent(c.src, sp)) return kColorConvErrArgument;
    ColorConvPiece pieces[5];
    int n =
        ColorConvPlan(h, rect, dstPlanes[0], dstPitches[0], srcPlanes[0], srcPitches[0], pieces);
    // A rectangle wholly outside the area yields no pieces, so nothing is written and the result
    // is still kColorConvOk.
    for (int i = 0; i < n; ++i)
        ConvertBands(*h->part[pieces[i].part], pieces[i].rect, dstPlanes, dstPitches, srcPlanes,
                     srcPitches);
    return kColorConvOk;
}

int32_t ColorConvDispatch(const ColorConvBand& band, const ColorConvContext& ctx) {
    // Order matters: the first group to answer kBandDone takes the band, and later ones are not
    // asked.
    static const ColorConvGroup kGroups[] = {
        ColorConvGroupRgb24,     ColorConvGroupRelayout,   ColorConvGroupRgb16,
        ColorConvGroupYuvResize, ColorConvGroupYuyvTarget, ColorConvGroupI420Rgb32,
        ColorConvGroupRgb32Yuyv, ColorConvGroupRgbRgb,
    };
    if (!ctx.fallbackOnly) {
        for (ColorConvGroup g : kGroups)
            if (g(band, ctx) == kBandDone) return kBandDone;
    }
    // Reached when no group took the band, or directly with fallbackOnly, so the answer is
    // kBandDone either way.
    ColorConvFallback(band, ctx);
    return kBandDone;
}
