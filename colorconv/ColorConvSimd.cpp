// The C++ rows of the routine tables, the tables per SIMD level and the
// 16-bit terms the vector rows compute the class-1 table words from.

#include "colorconv/ColorConvSimd.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "colorconv/ColorConvContext.h"

namespace {

// The high halves of the chroma words serve blue and red, the low halves green, so two words cover
// three channels. The low halves still count in the blue and red sums through their carry, which
// the vector rows have to reproduce.
template <bool Bgrx>
inline void Put(const ColorConvRgbTerms& k, uint32_t u, uint32_t v, uint8_t y, uint8_t* d) {
    uint32_t t = k.ty[y];
    // The shift by 20 leaves a 12-bit index into the saturation table. For green, the shift by 16
    // throws away the high halves and whatever the low halves carried into them.
    uint32_t b = k.sat[(u + t) >> 20], g = k.sat[(((u + v) << 16) + t) >> 20],
             r = k.sat[(v + t) >> 20];
    uint32_t w = Bgrx ? (b | g << 8 | r << 16) : (r | g << 8 | b << 16);
    // The copy permits an unaligned d. On a little-endian machine the lowest byte of w lands first
    // and the fourth byte is 0.
    std::memcpy(d, &w, 4);
}

// One chroma row serves two luma rows, so luma and destination advance by two pitches per pair,
// and both rows of a pair are always written.
template <bool Bgrx>
void Rows2(const ColorConvI420Band& s, int32_t width, int32_t pairs, const ColorConvRgbTerms& k) {
    for (int32_t i = 0; i < pairs; ++i) {
        const uint8_t* y0 = s.y + 2 * i * s.yPitch;
        const uint8_t* u = s.u + i * s.uPitch;
        const uint8_t* v = s.v + i * s.vPitch;
        uint8_t* d0 = s.d + 2 * i * s.dPitch;
        for (int32_t x = 0; x < width; ++x) {
            // Two neighbouring pixels share a chroma sample; with an odd width the last sample
            // serves a single column, so (width + 1) / 2 samples are read.
            uint32_t uu = k.tu[u[x >> 1]], vv = k.tv[v[x >> 1]];
            Put<Bgrx>(k, uu, vv, y0[x], d0 + 4 * x);
            Put<Bgrx>(k, uu, vv, y0[s.yPitch + x], d0 + s.dPitch + 4 * x);
        }
    }
}

// Halves the luma by taking every second byte of a row, without averaging, so that chroma is used
// at one sample per pixel.
template <bool Bgrx>
void RowHalf(const ColorConvI420Band& s, int32_t width, int32_t rows, const ColorConvRgbTerms& k) {
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* y = s.y + i * s.yPitch;
        const uint8_t* u = s.u + i * s.uPitch;
        const uint8_t* v = s.v + i * s.vPitch;
        uint8_t* d = s.d + i * s.dPitch;
        for (int32_t x = 0; x < width; ++x)
            Put<Bgrx>(k, k.tu[u[x]], k.tv[v[x]], y[2 * x], d + 4 * x);
    }
}

// Begins with the portable rows and lets each instruction set up to the level overwrite entries,
// lowest first. What a higher set does not supply therefore stays with the best lower one.
ColorConvRows MakeTable(int32_t level) {
    ColorConvRows t{};
    t.level = 0;
    t.i420ToBgrx2 = ColorConvI420ToBgrx2C;
    t.i420ToRgbx2 = ColorConvI420ToRgbx2C;
    t.i420ToBgrxHalf = ColorConvI420ToBgrxHalfC;
    t.i420ToRgbxHalf = ColorConvI420ToRgbxHalfC;
    t.pickEven = ColorConvPickEvenC;
    t.splitPairs = ColorConvSplitPairsC;
    t.mergePairs = ColorConvMergePairsC;
    t.packYuyv = ColorConvPackYuyvC;
    t.lerpRows = ColorConvLerpRowsC;
    t.bgr24ToI420 = ColorConvBgr24ToI420C;
    t.bgrToYuyv = ColorConvBgrToYuyvC;
    t.transpose = ColorConvTransposeC;
    t.transpose2 = ColorConvTranspose2C;
    t.transpose4 = ColorConvTranspose4C;
    t.spread = ColorConvSpreadC;
#if defined(__x86_64__) || defined(__i386__)
    if (level >= 1) ColorConvFillRowsSse2(&t);
    if (level >= 2) ColorConvFillRowsSsse3(&t);
    if (level >= 3) ColorConvFillRowsAvx2(&t);
    // The processor is asked again here, so a request for level 4 without support yields the AVX2
    // rows instead of illegal instructions.
    if (level >= 4 && ColorConvHasAvx512Rows()) {
        ColorConvFillRowsAvx512(&t);
        t.level = 4;
    }
#endif
    return t;
}

}  // namespace

void ColorConvI420ToBgrx2C(const ColorConvI420Band& s, int32_t width, int32_t pairs,
                           const ColorConvRgbTerms& k) {
    Rows2<true>(s, width, pairs, k);
}
void ColorConvI420ToRgbx2C(const ColorConvI420Band& s, int32_t width, int32_t pairs,
                           const ColorConvRgbTerms& k) {
    Rows2<false>(s, width, pairs, k);
}
// The unnamed parameter is the count of readable luma bytes. Vector rows need it because they load
// whole blocks; this one reads nothing beyond y[2 * (width - 1)].
void ColorConvI420ToBgrxHalfC(const ColorConvI420Band& s, int32_t width, int32_t rows, int32_t,
                              const ColorConvRgbTerms& k) {
    RowHalf<true>(s, width, rows, k);
}
void ColorConvI420ToRgbxHalfC(const ColorConvI420Band& s, int32_t width, int32_t rows, int32_t,
                              const ColorConvRgbTerms& k) {
    RowHalf<false>(s, width, rows, k);
}

// w and h are the source's size: each source column becomes a destination row of h bytes, w rows
// in all. Source and destination must not overlap.
void ColorConvTransposeC(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                         int32_t h) {
    for (int32_t x = 0; x < w; ++x, d += dp)
        for (int32_t y = 0; y < h; ++y) d[y] = s[y * sp + x];
}

namespace {
// The element size is a compile-time constant, so the copy has a fixed length, and elements need
// no alignment.
template <int N>
void TransposeN(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w, int32_t h) {
    for (int32_t x = 0; x < w; ++x, d += dp)
        for (int32_t y = 0; y < h; ++y) std::memcpy(d + y * N, s + y * sp + x * N, N);
}
}  // namespace

void ColorConvTranspose2C(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                          int32_t h) {
    TransposeN<2>(s, sp, d, dp, w, h);
}
void ColorConvTranspose4C(const uint8_t* s, ptrdiff_t sp, uint8_t* d, ptrdiff_t dp, int32_t w,
                          int32_t h) {
    TransposeN<4>(s, sp, d, dp, w, h);
}
// Lays a row out as a column: with ds as the destination pitch, byte j lands j rows down.
void ColorConvSpreadC(const uint8_t* s, uint8_t* d, ptrdiff_t ds, int32_t n) {
    for (int32_t j = 0; j < n; ++j, d += ds) *d = s[j];
}

// Sizes with a table entry go to the chosen SIMD level. Three bytes use the fixed-size template,
// and other sizes a copy of run-time length, so bytes must be positive.
void ColorConvTransposeElems(const ColorConvRows& t, const uint8_t* s, ptrdiff_t sp, uint8_t* d,
                             ptrdiff_t dp, int32_t w, int32_t h, int32_t bytes) {
    switch (bytes) {
        case 1:
            return t.transpose(s, sp, d, dp, w, h);
        case 2:
            return t.transpose2(s, sp, d, dp, w, h);
        case 4:
            return t.transpose4(s, sp, d, dp, w, h);
        case 3:
            return TransposeN<3>(s, sp, d, dp, w, h);
        default:
            for (int32_t x = 0; x < w; ++x, d += dp)
                for (int32_t y = 0; y < h; ++y)
                    std::memcpy(d + y * bytes, s + y * sp + x * bytes, static_cast<size_t>(bytes));
    }
}

// Reads no further than s[2 * n - 2]; the unnamed parameter is not needed for that.
void ColorConvPickEvenC(const uint8_t* s, uint8_t* d, int32_t n, int32_t) {
    for (int32_t i = 0; i < n; ++i) d[i] = s[2 * i];
}

void ColorConvSplitPairsC(const uint8_t* s, uint8_t* a, uint8_t* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) a[i] = s[2 * i], b[i] = s[2 * i + 1];
}
// The inverse of ColorConvSplitPairsC: n bytes from either input become 2n bytes of output.
void ColorConvMergePairsC(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[2 * i] = a[i], d[2 * i + 1] = b[i];
}

// Each 4-byte group takes two luma bytes and one of each chroma, so 2 * pairs luma bytes must be
// readable.
void ColorConvPackYuyvC(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* d,
                        int32_t pairs) {
    for (int32_t i = 0; i < pairs; ++i, d += 4)
        d[0] = y[2 * i], d[1] = u[i], d[2] = y[2 * i + 1], d[3] = v[i];
}

void ColorConvBgr24ToI420C(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1,
                           uint8_t* u, uint8_t* v, int32_t width, const ColorConvYuvTerms& k) {
    const int32_t* t = k.t;
    auto yOf = [t](const uint8_t* p) {
        return static_cast<uint8_t>((t[p[2]] + t[256 + p[1]] + t[512 + p[0]]) >> 16);
    };
    for (int32_t x = 0; x < width; x += 2, s0 += 6, s1 += 6) {
        y0[x] = yOf(s0), y0[x + 1] = yOf(s0 + 3);
        y1[x] = yOf(s1), y1[x + 1] = yOf(s1 + 3);
        // Chroma comes from the lower right pixel of the block alone; the other three contribute
        // only luma.
        const uint8_t* p = s1 + 3;
        u[x >> 1] = static_cast<uint8_t>((t[768 + p[2]] + t[1024 + p[1]] + t[1280 + p[0]]) >> 16);
        // The run at 1280 serves blue in U and red in V, so the eight runs cover nine products.
        v[x >> 1] = static_cast<uint8_t>((t[1280 + p[2]] + t[1536 + p[1]] + t[1792 + p[0]]) >> 16);
    }
}

// The offsets in off pick a source pixel for each output pixel, which covers scaling and mirroring
// without a branch. Chroma is read from row cs at the same offsets; ownV 0 takes V from the pixel
// that gave U, 1 from the second pixel of the pair.
void ColorConvBgrToYuyvC(const uint8_t* s, const uint8_t* cs, const int32_t* off, int32_t,
                         int32_t ownV, uint8_t* d, int32_t pairs, const ColorConvYuvTerms& k) {
    const int32_t* t = k.t;
    for (int32_t j = 0; j < pairs; ++j, d += 4, off += 2) {
        const uint8_t *p0 = s + off[0], *p1 = s + off[1], *cu = cs + off[0], *cv = cs + off[ownV];
        d[0] = static_cast<uint8_t>((t[p0[2]] + t[256 + p0[1]] + t[512 + p0[0]]) >> 16);
        d[1] = static_cast<uint8_t>((t[768 + cu[2]] + t[1024 + cu[1]] + t[1280 + cu[0]]) >> 16);
        d[2] = static_cast<uint8_t>((t[p1[2]] + t[256 + p1[1]] + t[512 + p1[0]]) >> 16);
        d[3] = static_cast<uint8_t>((t[1280 + cv[2]] + t[1536 + cv[1]] + t[1792 + cv[0]]) >> 16);
    }
}

// Tests whether the table can be replaced by multiplications and splits it into 16-bit factors if
// so. False means the vector rows must not rely on the factors.
bool ColorConvBuildYuvTerms(ColorConvContext* c) {
    ColorConvYuvTerms& k = c->yuvTerms;
    k = ColorConvYuvTerms{};
    if (c->tableKind != kTableRgbToYuv) return false;
    const int32_t* t = reinterpret_cast<const int32_t*>(c->table);
    // Set before the linearity tests, so the C++ rows can use the table even when this function
    // returns false.
    k.t = t;
    // Tables of Y, U and V for red, green and blue (V takes UB for red).
    const int runs[3][3] = {{0, 1, 2}, {3, 4, 5}, {5, 6, 7}};
    for (int o = 0; o < 3; ++o) {
        k.off[o] = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t* run = t + 256 * runs[o][ch];
            // Taken in 64 bits, since the difference of two 32-bit entries may not fit in 32.
            const int64_t slope = static_cast<int64_t>(run[1]) - run[0];
            for (int32_t i = 0; i < 256; ++i)
                if (run[i] != run[0] + slope * i) return false;
            // The factor is split into two halves that must both fit a signed 16-bit value: 65534
            // gives 32767 twice, while 65535 would leave 32768 for the second.
            if (slope < -65536 || slope > 65534) return false;
            const int32_t s = static_cast<int32_t>(slope), half = s >> 1;
            k.k1[o][ch] = static_cast<int16_t>(half);
            k.k2[o][ch] = static_cast<int16_t>(s - half);
            // The three constants of an output are merged, so one addition per pixel is enough.
            k.off[o] += run[0];
        }
    }
    k.valid = true;
    return true;
}

// The weight w is 16.16, where 0 gives a and 65536 gives b. With a = 10, b = 20 and w = 0x4000 the
// sum is 12.5, truncated to 12.
void ColorConvLerpRowsC(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n, int32_t w) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>((a[i] * 65536 + w * (b[i] - a[i])) >> 16);
}

// All tables are built on the first call and live until the program ends, so the reference may be
// kept. Levels outside the range are clamped, not refused.
const ColorConvRows& ColorConvRowsFor(int32_t level) {
    static const ColorConvRows tables[5] = {MakeTable(0), MakeTable(1), MakeTable(2), MakeTable(3),
                                            MakeTable(4)};
    if (level < 0) level = 0;
    if (level > kColorConvWideRows) level = kColorConvWideRows;
    return tables[level];
}

int32_t ColorConvTableLevel(int32_t level) {
    if (level < 3) return level;
    // The 512-bit rows go with the AVX2 level unless SHOWROOM_SIMD caps the
    // level at all ("avx512" asks for them by name).
    static const bool wide = ColorConvHasAvx512Rows();
    // An unset or empty variable sets no cap. Any value other than "avx512", compared without
    // regard to case, keeps level 3 here.
    const char* cap = std::getenv("SHOWROOM_SIMD");
    return wide && (!cap || !*cap || !strcasecmp(cap, "avx512")) ? kColorConvWideRows : 3;
}

// Finds ke such that the high half of (c + ke) * kl, less that of ke * kl, equals the high half of
// al + c * kl for each byte c, or returns -1. This folds the carry into a single multiplication.
// For al = kl = 0x8000 it returns 1: c = 0 yields 0 and c = 1 yields 1 both ways.
int32_t ColorConvCarryOffset(uint16_t al, uint16_t kl) {
    // Exact when (ke * kl) mod 2^16 lies where al does between the points
    // at which some c's carry changes, the values (-c * kl) mod 2^16: those
    // are multiples of kl's lowest set bit, and so is al rounded down to it.
    // The offset solving (ke * kl) mod 2^16 = that value is unique below
    // 2^16 over that bit; where c + ke could pass 65535, neighbouring
    // values are tried. Every candidate is checked against every c.
    auto exact = [&](uint32_t e) {
        // Keeps c + e within 16 bits for c up to 255, as the vector addition would wrap.
        if (e > 65535 - 255) return false;
        const uint32_t m = (e * kl) >> 16;
        for (uint32_t c = 0; c < 256; ++c)
            if (((c + e) * kl >> 16) - m != (al + c * kl) >> 16) return false;
        return true;
    };
    // A zero factor never causes a carry, so offset 0 is exact; the test also keeps zero away from
    // __builtin_ctz.
    if (kl == 0) return 0;
    const int t = __builtin_ctz(kl);
    const uint32_t odd = kl >> t, mask = 0xFFFFu >> t;
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits and four
    // doublings pass the 16 needed.
    uint32_t inv = odd;  // Newton's steps: each doubles the bits of the inverse
    for (int i = 0; i < 4; ++i) inv *= 2 - odd * inv;
    const int32_t base = al >> t;
    // Searches outwards from the rounded al, so the nearest residue that passes the full check
    // wins.
    for (int32_t d = 0; d < 256; ++d) {
        for (int32_t s : {base - d, base + d}) {
            if (s < 0 || s > static_cast<int32_t>(mask)) continue;
            // Solves e * odd = s modulo mask + 1, which makes the low 16 bits of e * kl equal s <<
            // t.
            const uint32_t e = (static_cast<uint32_t>(s) * inv) & mask;
            if (exact(e)) return static_cast<int32_t>(e);
        }
    }
    return -1;
}

// Returns true only if 16-bit lanes reproduce the table words and saturation exactly. The table
// pointers are filled in before the linear form is examined, so the C++ rows can work even when
// that form is not valid.
bool ColorConvBuildRgbTerms(ColorConvContext* c) {
    ColorConvRgbTerms& k = c->terms;
    k = ColorConvRgbTerms{};
    if (c->tableKind != kTableRgb8) return false;
    k.ty = ColorConvTabY(*c);
    k.tu = ColorConvTabU(*c);
    k.tv = ColorConvTabV(*c);
    k.sat = c->table + c->satOff8;
    const ColorConvLinear& L = c->linear;
    if (!L.valid) return false;

    // The saturation index is a sum's high half shifted right by 4, so an offset counted in index
    // entries weighs 16 times as much in the high half.
    const int32_t bias16 = (kSatWindow + 512) * 16;
    const uint32_t ky = static_cast<uint32_t>(L.ky16), w = static_cast<uint32_t>(L.window);
    k.yKh = static_cast<uint16_t>(ky >> 16);
    k.yKl = static_cast<uint16_t>(ky);
    k.yAh = static_cast<uint16_t>((w >> 16) - bias16);

    // Term j is (a + c * kk) >> 12, taken modulo 2^16: scaled by 16 it is the
    // high half of a 32-bit sum.
    const int32_t as[4] = {L.bt, 0, L.rt, L.gt}, ks[4] = {L.kub, L.kug, L.kvr, L.kvg};
    int64_t lo[4], hi[4];
    int32_t ke[4];
    // One flag covers all four terms, because the vector rows pick their code path once per call:
    // a single term without an offset moves them all to the explicit carry.
    k.offsets = true;
    for (int j = 0; j < 4; ++j) {
        // Shifted as unsigned, so negative constants wrap modulo 2^32, which is the arithmetic the
        // lanes use.
        const uint32_t a16 = static_cast<uint32_t>(as[j]) << 4;
        const uint32_t k16 = static_cast<uint32_t>(ks[j]) << 4;
        ke[j] = ColorConvCarryOffset(static_cast<uint16_t>(a16), static_cast<uint16_t>(k16));
        if (ke[j] < 0) k.offsets = false;
        // The true range of the term over all byte values, kept unwrapped in 64 bits for the final
        // test.
        lo[j] = INT64_MAX, hi[j] = INT64_MIN;
        for (int64_t i = 0; i < 256; ++i) {
            int64_t v = (as[j] + i * ks[j]) >> 12;
            lo[j] = v < lo[j] ? v : lo[j];
            hi[j] = v > hi[j] ? v : hi[j];
        }
    }
    for (int j = 0; j < 4; ++j) {
        const uint32_t a16 = static_cast<uint32_t>(as[j]) << 4;
        const uint32_t k16 = static_cast<uint32_t>(ks[j]) << 4, kl = k16 & 0xFFFF;
        k.kh[j] = static_cast<uint16_t>(k16 >> 16);
        k.kl[j] = static_cast<uint16_t>(kl);
        if (k.offsets) {
            k.ke[j] = static_cast<uint16_t>(ke[j]);
            // The high half of ke * kl is the same for every sample, so it is subtracted once here
            // rather than per pixel.
            k.ah[j] =
                static_cast<uint16_t>((a16 >> 16) - ((static_cast<uint32_t>(ke[j]) * kl) >> 16));
        } else {
            // A product's low half carries when it exceeds ~al: with al = 0xFFF0 the limit is
            // 0x000F, and 0x0010 carries. The constant is stored one too high because Term takes 1
            // off when there is no carry.
            k.ke[j] = static_cast<uint16_t>(~a16);
            k.ah[j] = static_cast<uint16_t>((a16 >> 16) + 1);
        }
    }
    // Blue and red get the luma's constant here, once the loop has set their terms; green gets it
    // in ChromaOf, so no channel counts it twice.
    k.ah[kTermUHigh] = static_cast<uint16_t>(k.ah[kTermUHigh] + k.yAh);
    k.ah[kTermVHigh] = static_cast<uint16_t>(k.ah[kTermVHigh] + k.yAh);
    int64_t thLo = INT64_MAX, thHi = INT64_MIN;
    for (uint32_t y = 0; y < 256; ++y) {
        int64_t th = (y * ky + w) >> 16;
        thLo = th < thLo ? th : thLo;
        thHi = th > thHi ? th : thHi;
    }
    // The vector rows saturate a channel from the signed 16-bit value of its
    // sum's high half less the bias: exact while every such high half stays
    // inside 0 .. 32767 + bias16 (no sum wraps, none reads past 16 bits).
    auto inside = [&](int64_t a, int64_t b) { return a >= 0 && b <= 32767 + bias16; };
    // Blue and red allow 1 more at the top for the carry out of the low halves. Green needs none,
    // as its chroma is shifted clear of the low half.
    return inside(lo[kTermUHigh] + thLo, hi[kTermUHigh] + thHi + 1) &&
           inside(lo[kTermVHigh] + thLo, hi[kTermVHigh] + thHi + 1) &&
           inside(lo[kTermULow] + lo[kTermVLow] + thLo, hi[kTermULow] + hi[kTermVLow] + thHi);
}
