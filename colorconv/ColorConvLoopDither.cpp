// The C++ rows of the dithered 5-6-5 band loops: the band loop's per-pixel
// arithmetic, the reference of the vector rows and their tails.

#include "colorconv/ColorConvLoopDither.h"

#include <cstring>

namespace {

// The fields are not masked, so r and b must be below 32 and g below 64. The copy lets d have any
// alignment.
inline void Put565(uint8_t* d, uint32_t r, uint32_t g, uint32_t b) {
    const uint16_t w = static_cast<uint16_t>(r << 11 | g << 5 | b);
    std::memcpy(d, &w, 2);
}

// Adds the carry to channel value q and keeps the bits below the field.
inline int32_t Carry(int32_t q, int32_t* rem, int32_t mask) {
    // The sum is returned with its low bits still in place for the caller to shift out: 13 with a
    // carry of 5 gives 18, leaving 2 as the new carry and 18 >> 3 = 2 as the field.
    q += *rem;
    *rem = q & mask;
    return q;
}

}  // namespace

ColorConvDitherYuv ColorConvDitherYuvOf(const ColorConvContext& c) {
    ColorConvDitherYuv k;
    k.ty = ColorConvTabY(c);
    k.tu = ColorConvTabU(c);
    k.tv = ColorConvTabV(c);
    // The saturation pointers lead into the context's own table, so the result must not be used
    // after that table is gone.
    k.sat5 = c.table + c.satOff5;
    k.sat6 = c.table + c.satOff6;
    k.linear = c.linear;
    return k;
}

void ColorConvDitherBlocksC(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                            const uint8_t* v, int32_t cs, uint8_t* d0, uint8_t* d1, int32_t n,
                            const ColorConvDitherYuv& k, int32_t rem[3]) {
    for (int32_t x = 0; x < n; x += 2, u += cs, v += cs) {
        const uint32_t uu = k.tu[*u], vv = k.tv[*v];
        auto px = [&](uint8_t y, uint8_t* d) {
            const uint32_t t = k.ty[y];
            const int32_t r = Carry(static_cast<int32_t>((vv + t) >> 20), &rem[kRed], 7);
            // Green's chroma terms sit in the low halves of the two table words; the shift lifts
            // their sum to the top and pushes the blue and red terms out.
            const int32_t g =
                Carry(static_cast<int32_t>((((uu + vv) << 16) + t) >> 20), &rem[kGreen], 3);
            const int32_t b = Carry(static_cast<int32_t>((uu + t) >> 20), &rem[kBlue], 7);
            Put565(d, k.sat5[r >> 3], k.sat6[g >> 2], k.sat5[b >> 3]);
        };
        // The order of these four calls is part of the result, as each pixel consumes the carry of
        // the one before.
        px(y0[x], d0 + 2 * x);
        px(y0[x + 1], d0 + 2 * x + 2);
        px(y1[x], d1 + 2 * x);
        px(y1[x + 1], d1 + 2 * x + 2);
    }
}

void ColorConvDitherBgrC(const uint8_t* s, int32_t bpp, uint8_t* d, int32_t n, int32_t rem[3]) {
    auto narrow = [](int32_t q, int32_t* r, int32_t mask) {
        // The carry is taken before the clamp: 254 plus 5 is 259, which carries 3 on and is
        // clamped to 255. Unclamped, 259 >> 3 = 32 would spill into the next field.
        q = Carry(q, r, mask);
        return static_cast<uint32_t>(q > 255 ? 255 : q);
    };
    for (int32_t x = 0; x < n; ++x, s += bpp, d += 2) {
        const uint32_t r = narrow(s[2], &rem[kRed], 7), g = narrow(s[1], &rem[kGreen], 3),
                       b = narrow(s[0], &rem[kBlue], 7);
        Put565(d, r >> 3, g >> 2, b >> 3);
    }
}

ColorConvDitherBlocksFn ColorConvDitherBlocksFor(const ColorConvContext& c) {
    // The vector row computes its terms from c.linear instead of looking them up, so it needs
    // valid linear terms as well as SIMD.
    return c.simd && c.linear.valid ? ColorConvDitherBlocksAvx2 : ColorConvDitherBlocksC;
}

ColorConvDitherBgrFn ColorConvDitherBgrFor(const ColorConvContext& c) {
    return c.simd ? ColorConvDitherBgrAvx2 : ColorConvDitherBgrC;
}

bool ColorConvDitherPlainColumns(const int32_t* own, const ptrdiff_t* dst, int32_t w, int32_t bpp) {
    for (int32_t i = 0; i < w; ++i)
        if (own[i] != own[0] + i * bpp || dst[i] != dst[0] + 2 * i) return false;
    return true;
}

bool ColorConvDitherBlockColumns(const int32_t* own, const int32_t* chr, const ptrdiff_t* dst,
                                 int32_t w, int32_t* cs) {
    // The width test comes first because chr[2] is read next.
    if (w < 4 || !ColorConvDitherPlainColumns(own, dst, w, 1)) return false;
    *cs = chr[2] - chr[0];
    if (*cs != 1 && *cs != 2) return false;
    // At cs = 2 the offsets from chr[0] must run 0, 0, 2, 2, 4, 4. cs is set even when the answer
    // is false, so it counts only on true.
    for (int32_t i = 0; i + 1 < w; i += 2)
        if (chr[i] != chr[0] + i / 2 * *cs || chr[i + 1] != chr[i]) return false;
    return true;
}
