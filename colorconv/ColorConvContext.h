#pragma once
// Internal records of the converter, shared by the set-up, the band driver
// and every kernel group. Everything here is fixed when a converter is
// created; conversions only read it.

#include <cstddef>
#include <cstdint>

#include "colorconv/ColorConv.h"
#include "colorconv/ColorConvSimd.h"

// Internal layout codes.
enum : int32_t {
    kLayoutRgb = 256,
    kLayoutYuyvAlt = 512,  // Y0 V Y1 U
    kLayoutYuyv = 513,     // Y0 U Y1 V
    kLayoutUyvy = 514,     // U Y0 V Y1
    kLayoutVyuy = 515,     // V Y0 U Y1
    kLayoutYuyvSwapFirst = 528,
    kLayoutYuyvSwapLast = 531,
    kLayoutPacked444First = 576,
    kLayoutPacked444Last = 579,
    kLayoutGrey = 640,
    kLayoutPlanarVFirst = 768,  // general planar, V plane given first
    kLayoutYv12 = 769,
    kLayoutYv16V = 770,
    kLayoutYv16 = 771,
    kLayoutYv24 = 772,
    kLayoutPlanar = 1024,  // general planar
    kLayoutI420 = 1025,
    kLayoutI420V = 1026,  // chroma halved vertically only
    kLayoutI422 = 1027,
    kLayoutI444 = 1028,
};
constexpr int32_t kLayoutNv21 = 0x70000002;
constexpr int32_t kLayoutNv12 = 0x70000003;
constexpr int32_t kLayoutNv16 = 0x70000004;
constexpr int32_t kLayoutNv61 = 0x70000005;
constexpr int32_t kLayoutPacked7 = 0x70000008;

// Colour-space words of YUV formats.
enum : int32_t {
    kSpace601Studio = 0x10001,
    kSpace601Full = 0x10002,
    kSpace709Studio = 0x20001,
    kSpace709Full = 0x20002,
};

// Kinds of the class-1 lookup table.
enum : int32_t {
    kTableNone = 0,
    kTableRgb8 = 1,   // 8-bit saturation table, tables at words 320/576/832
    kTableRgb16 = 2,  // 5- and 6-bit saturation tables, tables at words 120/376/632
    kTableRgbToYuv = 3,
    kTableYuvMaps = 4,
};

// Channel order of RGB fields: red, green, blue.
enum { kRed = 0, kGreen = 1, kBlue = 2 };

struct ColorConvFormatDesc {
    uint32_t code;  // after the 0x37 family alias
    int32_t layout;
    int32_t width, height;
    int32_t bits;      // bits per pixel (RGB, palette), 0 for YUV
    int32_t space;     // colour-space word (YUV and grey)
    uint32_t mask[3];  // RGB channel masks: red, green, blue
    int32_t subH[3], subV[3];
    const uint8_t* palette;
    int32_t isRgb, isPalette, isYuv, isGrey;
};

struct ColorConvPlaneDesc {
    int32_t layout;
    int32_t bpp[3];  // destination: negated when mirroring horizontally
    int32_t packed;
    int32_t planar;
    int32_t planeCount;
    int32_t off[3];  // component offsets Y, U, V in a packed pixel
    int32_t bits;
};

// The class-1 table entries as linear terms, for kernels that compute them:
// Y[i] = i * ky16 + window; U[i] = ((bt + i * kub) >> 12) << 16 | ((i * kug) >> 12) & 0xFFFF;
// V[i] = ((rt + i * kvr) >> 12) << 16 | ((gt + i * kvg) >> 12) & 0xFFFF.
struct ColorConvLinear {
    int32_t valid;
    int32_t ky16, window, bt, kub, kug, rt, kvr, gt, kvg;
};

struct ColorConvContext {
    int32_t tableSize;
    uint8_t* table;
    int32_t tableKind;
    int32_t tabU, tabV, tabY;
    int32_t satOff8, satOff5, satOff6;  // byte offsets of the saturation tables
    int32_t adjustYuv;
    int32_t convClass;  // 0 YUV->YUV, 1 YUV->RGB, 2 RGB->RGB, 3 RGB->YUV
    int32_t isDouble, isUnity;
    int32_t centreMode;
    int32_t alignClass;
    int32_t srcSubH[3], srcSubV[3];
    int32_t dstSubH[3], dstSubV[3];        // exchanged when the axes are exchanged
    int32_t dstOwnSubH[3], dstOwnSubV[3];  // the destination's own factors
    int32_t srcBits[3], srcShift[3], dstBits[3], dstShift[3];  // red, green, blue
    ColorConvFormatDesc dstFmt, srcFmt;
    ColorConvParam param;
    ColorConvPlaneDesc src, dst;
    int32_t swapAxes, mirrorX, flipY;
    int32_t xStep, yStep;
    int32_t dstX, dstY;  // along the kernel's axes (exchanged with swapAxes)
    int32_t srcX, srcY;
    int32_t clip[4];  // left, top, right, bottom
    int32_t xInLo, xInHi, yInLo, yInHi;
    int32_t dither;
    // Destination area (unexchanged), for mirroring bands and exact addressing.
    int32_t areaX, areaY, areaW, areaH;
    int32_t srcW, srcH;
    int32_t dstBppAbs[3];
    // Every sample of the area lies inside the clip, so kernels without
    // edge tests may be used.
    int32_t areaInClip;
    int32_t fallbackOnly;
    int32_t
        referenceKernels;  // test hook: selected kernels run as the general kernel with their rule
    ColorConvLinear linear;
    int32_t simd;  // AVX2 kernels outside the routine tables may be used
    // The class-1 arithmetic as 16-bit terms, and the routine table of the
    // SIMD level in force at creation (the C++ rows where vector rows could
    // not give the table's bytes).
    ColorConvRgbTerms terms;
    ColorConvYuvTerms yuvTerms;
    const ColorConvRows* rows;
    const ColorConvRows* moves;  // the level's table whatever the terms: byte-moving rows
};

struct ColorConvPart {
    ColorConvContext* ctx;
    int32_t srcX, srcY, dstX, dstY;  // unexchanged
    int32_t quality;
    int32_t srcW, srcH, dstW, dstH;
    int32_t rotation, sampling;
    int32_t swapAxes, mirrorX, flipY;
};

struct ColorConvHandle {
    int32_t mode;
    ColorConvPart* part[3];  // A, B, C
};

// One band handed to the dispatchers: the rectangle in kernel coordinates
// (mirrored and, with swapAxes, transposed), destination planes positioned at
// its first pixel, destination pitches negated for a vertical flip.
struct ColorConvBand {
    ColorConvRect rect;
    uint8_t* dst[3];
    int32_t dstPitch[3];
    const uint8_t* src[3];
    int32_t srcPitch[3];
};

// Group dispatchers answer 0 when they converted the band, 3 when it is not theirs.
enum : int32_t { kBandDone = 0, kBandNotMine = 3 };
using ColorConvGroup = int32_t (*)(const ColorConvBand& band, const ColorConvContext& ctx);

// Start positions of Part rows and columns (the kernel adds the step before
// each row or column).
inline int32_t ColorConvYStart(const ColorConvContext& c, int32_t top) {
    if (c.centreMode) return c.yStep * (top - c.dstY) + (c.srcY << 16) - c.yStep / 2 - 0x8000;
    return (c.srcY << 16) + c.yStep * (top - c.dstY - 1);
}
inline int32_t ColorConvXStart(const ColorConvContext& c, int32_t left) {
    if (c.centreMode) return c.xStep * (left - c.dstX) + (c.srcX << 16) - c.xStep / 2 - 0x8000;
    return (c.srcX << 16) + c.xStep * (left - c.dstX - 1);
}

inline bool ColorConvIs1to1(const ColorConvContext& c) {
    return c.xStep == 0x10000 && c.yStep == 0x10000;
}

// Class-1 tables. A channel sum u + t, v + t or ((u + v) << 16) + t carries
// the channel value plus its bias in bits 20 and up, offset by kSatWindow so
// that every 32-bit sum indexes the saturation tables inside their bounds
// (values -kSatWindow - bias .. 4095 - kSatWindow - bias; the sums of the
// largest contrast and saturation factors stay inside). Dithering adds at
// most 127 to an index, hence the margins.
constexpr int32_t kSatWindow = 1400;
constexpr int32_t kSat8Size = 4096 + 128;
constexpr int32_t kSat5Size = 512 + 16;
constexpr int32_t kSat6Size = 1024 + 32;
static_assert((kSatWindow + 512) % 8 == 0, "5-bit saturation index must stay exact");

inline const uint32_t* ColorConvTabY(const ColorConvContext& c) {
    return reinterpret_cast<const uint32_t*>(c.table) + c.tabY;
}
inline const uint32_t* ColorConvTabU(const ColorConvContext& c) {
    return reinterpret_cast<const uint32_t*>(c.table) + c.tabU;
}
inline const uint32_t* ColorConvTabV(const ColorConvContext& c) {
    return reinterpret_cast<const uint32_t*>(c.table) + c.tabV;
}

// Internal entry points.
int32_t ColorConvSetup(const ColorConvFormat* dst, const ColorConvFormat* src,
                       const ColorConvParam* param, int32_t fitAlign, ColorConvPart** out);
void ColorConvFreePart(ColorConvPart* part);
int32_t ColorConvParseFormat(const ColorConvFormat& f, bool isDestination,
                             ColorConvFormatDesc* out);
int32_t ColorConvBuildTable(ColorConvContext* c);
int32_t ColorConvDispatch(const ColorConvBand& band, const ColorConvContext& ctx);
int32_t ColorConvFallback(const ColorConvBand& band, const ColorConvContext& ctx);

// How a kernel takes and writes chroma, and dithers, where it differs from
// the general kernel (every pixel reads its own sample and writes it; the
// last pixel written into a subsampled group stays).
enum : int32_t {
    kChromaOwn = 0,
    kChromaBlock,  // every pixel reads the chroma of its bw x bh block's first pixel
    kChromaQuad,   // block row 0 reads at the block's column, block row 1 one column on
};
enum : int32_t {
    kWriteAll = 0,
    kWriteParityX,        // U written by pixels on even destination columns, V by odd ones
    kWriteParityXSource,  // as kWriteParityX, exchanged on odd source columns
    kWriteSplitRows,      // U written by even kernel rows, V by odd ones
};
struct ColorConvRule {
    int32_t chroma = kChromaOwn;
    int32_t bw = 1, bh = 1;
    int32_t write = kWriteAll;
    bool chromaNearest = false;  // bilinear: chroma not interpolated
    bool ditherBlocks = false;   // dithering runs through 2 x 2 blocks (TL, TR, BL, BR)
    bool ditherColumns = false;  // with ditherBlocks: down each column (TL, BL, TR, BR)
    bool noDither = false;       // the kernel narrows by truncation only
};
// The general kernel with a kernel's own chroma rule: the per-pixel engine
// behind the kernels whose rows this build does not give a loop of their own.
void ColorConvGeneral(const ColorConvBand& band, const ColorConvContext& ctx,
                      const ColorConvRule& rule);

// The band loop of the rows without a hand-written loop: the rule's samples,
// with every position and address worked out once per band (ColorConvLoop.cpp).
void ColorConvLoop(const ColorConvBand& band, const ColorConvContext& ctx,
                   const ColorConvRule& rule);
// Whether the band loop, run once over the union of turned bands (kernel
// rectangles side by side along x, in any order, all with this rule), writes
// exactly the bytes it writes band by band.
bool ColorConvLoopJoins(const ColorConvContext& ctx, const ColorConvRect* bands, int32_t n,
                        const ColorConvRule& rule);
// The band loop's one-pass loop of B, G, R to Y0 U Y1 V rows (ColorConvLoopRgbYuyv.cpp);
// false when the band is not of that kind.
bool ColorConvLoopRgbYuyv(const ColorConvBand& band, const ColorConvContext& ctx,
                          const ColorConvRule& rule);

// Runs a selected kernel; a null kernel (a row without a loop of its own)
// runs the band loop with the kernel's rule, and the reference test hook the
// general kernel with that rule.
using ColorConvKernelFn = void (*)(const ColorConvBand&, const ColorConvContext&);

// What the dispatch would run for a band, asked without converting it: while
// this thread's probe is set, ColorConvRun and the fallback only note their
// choice in it.
struct ColorConvProbe {
    bool seen = false;     // a kernel was chosen
    bool general = false;  // the general kernel, through the fallback
    ColorConvKernelFn fn = nullptr;
    ColorConvRule rule;
};
ColorConvProbe*& ColorConvProbeSlot();
inline bool ColorConvSameRule(const ColorConvRule& a, const ColorConvRule& b) {
    return a.chroma == b.chroma && a.bw == b.bw && a.bh == b.bh && a.write == b.write &&
           a.chromaNearest == b.chromaNearest && a.ditherBlocks == b.ditherBlocks &&
           a.ditherColumns == b.ditherColumns && a.noDither == b.noDither;
}

inline int32_t ColorConvRun(const ColorConvBand& b, const ColorConvContext& c, ColorConvKernelFn fn,
                            const ColorConvRule& rule = ColorConvRule()) {
    if (ColorConvProbe* p = ColorConvProbeSlot()) {
        p->seen = true, p->fn = fn, p->rule = rule;
        return kBandDone;
    }
    if (c.referenceKernels)
        ColorConvGeneral(b, c, rule);
    else if (!fn)
        ColorConvLoop(b, c, rule);
    else
        fn(b, c);
    return kBandDone;
}
inline ColorConvRule ColorConvRuleBlock(int32_t bw, int32_t bh) {
    ColorConvRule r;
    r.chroma = kChromaBlock;
    r.bw = bw, r.bh = bh;
    return r;
}
inline ColorConvRule ColorConvRuleWrite(int32_t write) {
    ColorConvRule r;
    r.write = write;
    return r;
}
inline ColorConvRule ColorConvRuleNearestChroma() {
    ColorConvRule r;
    r.chromaNearest = true;
    return r;
}

// Kernel groups, asked in this order by the top dispatcher.
int32_t ColorConvGroupRgb24(const ColorConvBand& band, const ColorConvContext& ctx);
int32_t ColorConvGroupRelayout(const ColorConvBand& band, const ColorConvContext& ctx);
int32_t ColorConvGroupRgb16(const ColorConvBand& band, const ColorConvContext& ctx);
int32_t ColorConvGroupYuvResize(const ColorConvBand& band, const ColorConvContext& ctx);
int32_t ColorConvGroupYuyvTarget(const ColorConvBand& band, const ColorConvContext& ctx);
int32_t ColorConvGroupI420Rgb32(const ColorConvBand& band, const ColorConvContext& ctx);
int32_t ColorConvGroupRgb32Yuyv(const ColorConvBand& band, const ColorConvContext& ctx);
int32_t ColorConvGroupRgbRgb(const ColorConvBand& band, const ColorConvContext& ctx);

// The pieces a conversion is made of, in order: which part converts which
// destination rectangle. Used by ColorConvConvert and by tests.
struct ColorConvPiece {
    int32_t part;  // 0 = A, 1 = B, 2 = C
    ColorConvRect rect;
};
int32_t ColorConvPlan(const ColorConvHandle* h, const ColorConvRect* rect, const uint8_t* dst0,
                      int32_t dstPitch0, const uint8_t* src0, int32_t srcPitch0,
                      ColorConvPiece out[5]);

// Test hooks: every band of this converter goes to the general kernel; the
// vector versions of kernels are used or not (off: the C++ rows).
void ColorConvSetFallbackOnly(ColorConvHandle* h, bool on);
void ColorConvSetReference(ColorConvHandle* h, bool on);
void ColorConvSetSimd(ColorConvHandle* h, bool on);
// Test hook: while set, this thread's conversions raise *flag when a band
// goes to the general kernel other than through the two hooks above.
void ColorConvWatchGeneral(bool* flag);

// Fills ctx->terms from the class-1 table; true when vector rows give
// exactly the table's bytes for every input.
bool ColorConvBuildRgbTerms(ColorConvContext* c);
// The offset ke of a chroma term's low half (see ColorConvRgbTerms): for
// every c of 0 .. 255, hi16((c + ke) * kl) - hi16(ke * kl) equals
// hi16(al + c * kl), and c + ke stays below 2^16; -1 when none is found.
int32_t ColorConvCarryOffset(uint16_t al, uint16_t kl);
// Fills ctx->yuvTerms from the class-3 table; true when vector rows give
// exactly the table's bytes.
bool ColorConvBuildYuvTerms(ColorConvContext* c);
// The routine table and the AVX2 flag for the SIMD level in force.
void ColorConvChooseRows(ColorConvContext* c);

// Vector kernels outside the routine tables.
void ColorConvBlock565Avx2(const ColorConvBand& b, const ColorConvContext& c);
void ColorConvBlockBgr565Avx2(const ColorConvBand& b, const ColorConvContext& c);
void ColorConvScaledAvx2(const ColorConvBand& b, const ColorConvContext& c);
void ColorConvRgb565ToI420Avx2(const ColorConvBand& b, const ColorConvContext& c);
// The table kernels the vector ones stand for (they finish the vector loops' columns).
void ColorConvBgr24ToI420Block(const ColorConvBand& b, const ColorConvContext& c);
void ColorConvRgb565ToI420Block(const ColorConvBand& b, const ColorConvContext& c);
void ColorConvRgb32ToYuyvBlock(const ColorConvBand& b, const ColorConvContext& c);
void ColorConvRgb32ToYuyvAvx2(const ColorConvBand& b, const ColorConvContext& c);
