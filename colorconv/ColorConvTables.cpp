// Colour matrices and the per-converter lookup tables.

#include "colorconv/ColorConvContext.h"
#include "colorconv/ColorConvMem.h"

namespace {

// YUV to RGB, 16.16: luma gain, V to red, V to green, U to blue, U to green,
// red offset, green offset, blue offset.
struct YuvToRgb {
    int32_t yg, vr, vg, ub, ug, ro, go, bo;
};
const YuvToRgb kBt601Full = {65536, 91881, 46802, 116130, 22554, 11760828, 8877496, 14864613};
const YuvToRgb kBt709Full = {65536, 103206, 30677, 121609, 12275, 13210380, 5497894, 15565901};
const YuvToRgb kBt709Studio = {76605, 117952, 35062, 138982, 14031, 16323497, 5058226, 19015401};
const YuvToRgb kBt601Studio = {76605, 105048, 53510, 132796, 25788, 14671780, 8924535, 18223517};

// RGB to YUV, 16.16.
struct RgbToYuv {
    int32_t yr, yg, yb, ur, ug, ub, vr, vg, vb;
};
const RgbToYuv kToBt601Full = {19595, 38470, 7471, 11058, 21710, 32768, 32768, 27439, 5329};
const RgbToYuv kToBt709Full = {13933, 46871, 4732, 7510, 25258, 32768, 32768, 29766, 3005};
const RgbToYuv kToBt709Studio = {11921, 40095, 4050, 6573, 22099, 28672, 28672, 26044, 2629};
const RgbToYuv kToBt601Studio = {16763, 32910, 6391, 9676, 18999, 28672, 28672, 24012, 4663};

const YuvToRgb& MatrixFor(int32_t space) {
    switch (space) {
        case kSpace601Full:
            return kBt601Full;
        case kSpace709Full:
            return kBt709Full;
        case kSpace709Studio:
            return kBt709Studio;
        default:
            return kBt601Studio;
    }
}

const RgbToYuv& InverseFor(int32_t space) {
    switch (space) {
        case kSpace601Full:
            return kToBt601Full;
        case kSpace709Full:
            return kToBt709Full;
        case kSpace709Studio:
            return kToBt709Studio;
        default:
            return kToBt601Studio;
    }
}

// Contrast and saturation factors (256 = 1.0) and the level adjustment.
struct Levels {
    int32_t c1, s1;  // c', s'
    int32_t C, S;

    Levels(int32_t contrast, int32_t saturation) {
        c1 = contrast >= 0 ? contrast : (contrast >> 1);
        s1 = saturation >= 0 ? saturation : (saturation >> 1);
        C = 256 + 4 * c1;
        S = 256 + 4 * s1;
    }
    // x * f / 256 rounded half away from zero.
    static int64_t Mul(int64_t f, int64_t x) {
        int64_t p = x * f;
        return p >= 0 ? (p + 128) >> 8 : -((-p + 128) >> 8);
    }
    int64_t Luma(int64_t k) const { return Mul(C, k); }
    int64_t Chroma(int64_t k) const { return Mul(C, Mul(S, k)); }
    // A constant term belonging with chroma coefficient k: saturation acts
    // around chroma 128, contrast around level 128.
    int64_t Adjusted(int64_t a, int64_t k) const {
        int64_t a1 = a + ((k * s1 * -4) >> 1);
        return a1 + Mul(-4 * c1, 128LL * 65536 - a1);
    }
};

// Every channel sum carries the bias 512 (and the window): the 5- and 6-bit
// saturation tables are indexed by the sum's top 9 and 10 bits instead of a
// bias of their own, which keeps the largest green sums of a 16-bit target
// inside the window.
int32_t ChannelBias(const ColorConvContext&, int) {
    return 512;
}

// Keeps a table term inside the range the 32-bit sums can carry: beyond it
// the channel is saturated whatever the other terms are, so the result does
// not change, and the sum never wraps. Units are 16.16 channel values.
int64_t ClampTerm(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void BuildYuvToRgb(ColorConvContext* c, uint32_t* w, uint8_t* bytes) {
    const YuvToRgb& m = MatrixFor(c->srcFmt.space);
    int32_t contrast = c->param.contrast, saturation = c->param.saturation;
    if (c->srcFmt.isGrey) contrast = saturation = 0;
    Levels lv(contrast, saturation);
    int64_t b = c->param.brightness;
    int64_t yg = m.yg * b;

    // Saturation tables indexed by the whole top 12 bits of a sum; the Y
    // table carries the window offset, so indexes never leave the table.
    if (c->tableKind == kTableRgb16) {
        uint8_t* s5 = bytes + c->satOff5;
        uint8_t* s6 = bytes + c->satOff6;
        for (int32_t k = 0; k < kSat5Size; ++k) {
            int32_t v = k - ((kSatWindow + 512) >> 3);
            s5[k] = static_cast<uint8_t>(v < 0 ? 0 : (v > 31 ? 31 : v));
        }
        for (int32_t k = 0; k < kSat6Size; ++k) {
            int32_t v = k - ((kSatWindow + 512) >> 2);
            s6[k] = static_cast<uint8_t>(v < 0 ? 0 : (v > 63 ? 63 : v));
        }
    } else {
        uint8_t* s8 = bytes + c->satOff8;
        for (int32_t k = 0; k < kSat8Size; ++k) {
            int32_t v = k - kSatWindow - 512;
            s8[k] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
    int64_t biasR = ChannelBias(*c, kRed) * 65536LL, biasG = ChannelBias(*c, kGreen) * 65536LL,
            biasB = ChannelBias(*c, kBlue) * 65536LL;
    int64_t rt = lv.Adjusted(yg - m.ro, m.vr) + biasR + 0x8000;
    int64_t bt = lv.Adjusted(yg - m.bo, m.ub) + biasB + 0x8000;
    int64_t gt = lv.Adjusted(m.go + yg + 0x8000, -(int64_t)m.ug - m.vg) + biasG;
    int64_t ky = lv.Luma(m.yg), kub = lv.Chroma(m.ub), kug = lv.Chroma(-(int64_t)m.ug),
            kvr = lv.Chroma(m.vr), kvg = lv.Chroma(-(int64_t)m.vg);

    // The luma term is at most ymax; a chroma term (bias included) below
    // bias - ymax - 1 or above bias + 256 cannot change a red or blue result.
    // Green has two chroma terms: the V term is limited first, the U term is
    // never far from zero (|U gain| < 1 at the largest factors).
    const int64_t one = 65536;
    int64_t ymax = 255 * ky + one;
    int64_t uGreenMin = kug < 0 ? 255 * kug : 0, uGreenMax = kug < 0 ? 0 : 255 * kug;
    auto rb = [&](int64_t v, int64_t bias) { return ClampTerm(v, bias - ymax, bias + 257 * one); };
    auto gv = [&](int64_t v) {
        return ClampTerm(v, biasG - ymax - uGreenMax, biasG + 257 * one - uGreenMin);
    };
    uint32_t* ty = w + c->tabY;
    uint32_t* tu = w + c->tabU;
    uint32_t* tv = w + c->tabV;
    for (int64_t i = 0; i < 256; ++i) {
        ty[i] = static_cast<uint32_t>((i * ky) << 4) + (static_cast<uint32_t>(kSatWindow) << 20);
        uint32_t uh = static_cast<uint32_t>(rb(bt + i * kub, biasB) >> 12);
        uint32_t ul = static_cast<uint32_t>((i * kug) >> 12) & 0xFFFF;
        tu[i] = (uh << 16) | ul;
        uint32_t vh = static_cast<uint32_t>(rb(rt + i * kvr, biasR) >> 12);
        uint32_t vl = static_cast<uint32_t>(gv(gt + i * kvg) >> 12) & 0xFFFF;
        tv[i] = (vh << 16) | vl;
    }

    // Vector kernels compute the table entries instead of looking them up;
    // they may do so only where the entries are these plain linear terms
    // (no term clamped) and every term fits in 32 bits.
    auto fits = [](int64_t v) { return v > -(1LL << 30) && v < (1LL << 30); };
    bool linear = fits(bt) && fits(rt) && fits(gt) && fits(bt + 255 * kub) &&
                  fits(rt + 255 * kvr) && fits(gt + 255 * kvg) && fits(255 * kug) &&
                  fits(255 * (ky << 4));
    for (int64_t i = 0; linear && i < 256; ++i)
        linear = rb(bt + i * kub, biasB) == bt + i * kub &&
                 rb(rt + i * kvr, biasR) == rt + i * kvr && gv(gt + i * kvg) == gt + i * kvg;
    ColorConvLinear& L = c->linear;
    L.valid = linear;
    L.ky16 = static_cast<int32_t>(ky << 4);
    L.window = kSatWindow << 20;
    L.bt = static_cast<int32_t>(bt), L.kub = static_cast<int32_t>(kub),
    L.kug = static_cast<int32_t>(kug);
    L.rt = static_cast<int32_t>(rt), L.kvr = static_cast<int32_t>(kvr);
    L.gt = static_cast<int32_t>(gt), L.kvg = static_cast<int32_t>(kvg);
}

void BuildRgbToYuv(ColorConvContext* c, int32_t* t) {
    const RgbToYuv& m = InverseFor(c->dstFmt.space);
    int32_t studio = (c->dstFmt.space & 0xFFFF) == 1 ? 16 * 65536 : 0;
    for (int32_t i = 0; i < 256; ++i) {
        t[0 * 256 + i] = m.yr * i + studio;
        t[1 * 256 + i] = m.yg * i;
        t[2 * 256 + i] = m.yb * i;
        t[3 * 256 + i] = -m.ur * i;
        t[4 * 256 + i] = -m.ug * i;
        t[5 * 256 + i] = 128 * 65536 + m.ub * i;
        t[6 * 256 + i] = -m.vg * i;
        t[7 * 256 + i] = -m.vb * i;
    }
}

void BuildYuvMaps(ColorConvContext* c, uint8_t* maps) {
    int32_t srcRange = c->srcFmt.space & 0xFFFF, dstRange = c->dstFmt.space & 0xFFFF;
    int64_t lumaGain = 0x10000, lumaOff = 0, chromaGain = 0x10000, chromaOff = 0;
    if (srcRange == 2 && dstRange == 1) {
        lumaGain = 56066, lumaOff = 16 * 65536, chromaGain = 0xE000, chromaOff = 16 * 65536;
    } else if (srcRange == 1 && dstRange == 2) {
        lumaGain = 76608, lumaOff = -16 * 76608, chromaGain = 74901, chromaOff = -1198372;
    }
    Levels lv(c->param.contrast, c->param.saturation);
    int64_t lg = lv.Luma(lumaGain);
    int64_t lo = lv.Adjusted(lumaOff + (int64_t)c->param.brightness * 65536, 0) + 0x8000;
    int64_t cg = lv.Chroma(chromaGain);
    int64_t co = lv.Adjusted(chromaOff, chromaGain) + 0x8000;
    for (int64_t i = 0; i < 256; ++i) {
        int64_t l = lo + i * lg, ch = co + i * cg;
        maps[i] = static_cast<uint8_t>(l < 0 ? 0 : (l > 0xFEFFFF ? 255 : l >> 16));
        maps[256 + i] = static_cast<uint8_t>(ch < 0 ? 0 : (ch > 0xFEFFFF ? 255 : ch >> 16));
    }
}

}  // namespace

int32_t ColorConvBuildTable(ColorConvContext* c) {
    switch (c->convClass) {
        case 1: {
            // 5- and 6-bit saturation tables serve 16-bit targets made of 5-
            // and 6-bit channels; every other target narrows 8-bit values.
            bool narrow = c->dstFmt.bits == 16;
            for (int ch = 0; ch < 3; ++ch)
                if (c->dstBits[ch] != 5 && c->dstBits[ch] != 6) narrow = false;
            if (narrow) {
                c->tableKind = kTableRgb16;
                c->tabY = 120, c->tabU = 376, c->tabV = 632;
                c->satOff5 = 3552;
                c->satOff6 = c->satOff5 + kSat5Size;
                c->tableSize = c->satOff6 + kSat6Size;
            } else {
                c->tableKind = kTableRgb8;
                c->tabY = 320, c->tabU = 576, c->tabV = 832;
                c->satOff8 = 4352;
                c->tableSize = c->satOff8 + kSat8Size;
            }
            c->table = static_cast<uint8_t*>(ColorConvAlloc(c->tableSize));
            if (!c->table) return kColorConvErrMemory;
            ColorConvZero(c->table, c->tableSize);
            BuildYuvToRgb(c, reinterpret_cast<uint32_t*>(c->table), c->table);
            return kColorConvOk;
        }
        case 3:
            c->tableKind = kTableRgbToYuv;
            c->tableSize = 8192;
            c->table = static_cast<uint8_t*>(ColorConvAlloc(c->tableSize));
            if (!c->table) return kColorConvErrMemory;
            BuildRgbToYuv(c, reinterpret_cast<int32_t*>(c->table));
            return kColorConvOk;
        case 0:
            if (!c->adjustYuv) return kColorConvOk;
            c->tableKind = kTableYuvMaps;
            c->tableSize = 512;
            c->table = static_cast<uint8_t*>(ColorConvAlloc(c->tableSize));
            if (!c->table) return kColorConvErrMemory;
            BuildYuvMaps(c, c->table);
            return kColorConvOk;
        default:
            return kColorConvOk;
    }
}
