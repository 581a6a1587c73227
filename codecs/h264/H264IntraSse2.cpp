// Intra prediction with SSE2: whole rows are filled or stored at once; the
// plane modes run a row of 16-bit sums per register (every intermediate fits
// in 16 bits: at most 16 * 510 plus 15 steps of at most 717 either way).
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "codecs/h264/H264Dsp.h"
#include "codecs/h264/H264IntraPlane.h"

namespace {

// Replaces most of the scalar intra predictors with SSE2 ones that compute the same rounded
// values. Flat and copied blocks are built from a replicated byte or one loaded row, while the
// plane modes share PlaneRows, fed by PlaneParameters. The installer writes only its own slots and
// leaves 10 to 15, the directional 4x4 modes, as it finds them, so the scalar installer must have
// filled the table before. It also sets slot 3, which the AVX2 installer replaces, so it has to
// run before that one.
inline void Store16(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Writes exactly 8 bytes, so the pixels to the right of an 8-wide block stay untouched.
inline void Store8(uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline void Store4(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void Fill16(uint8_t* dst, int pitch, int v) {
    const __m128i x = _mm_set1_epi8(char(v));
    for (int y = 0; y < 16; ++y) Store16(dst + y * pitch, x);
}
// The absolute difference from zero is the byte itself, so the instruction adds up eight bytes in
// each 64-bit half.
inline int SumTop16(const uint8_t* top) {
    const __m128i s =
        _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top)), _mm_setzero_si128());
    // Word 4 is the bottom of the upper half. Each half sums to at most 8 * 255 = 2040, so 16 bits
    // hold it.
    return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}
// The column's samples lie step bytes apart, so they are added one at a time rather than loaded as
// a vector.
inline int SumLeft(const uint8_t* left, int step, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i) s += left[i * step];
    return s;
}

// ---- 16x16 luma ----
void L16Vertical(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
    for (int y = 0; y < 16; ++y) Store16(dst + y * pitch, t);
}
void L16Horizontal(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    for (int y = 0; y < 16; ++y) Store16(dst + y * pitch, _mm_set1_epi8(char(left[y * step])));
}
// The 16 is half of the 32 samples summed, and the result stays within 0..255, as Fill16 needs.
void L16Dc(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    Fill16(dst, pitch, (SumTop16(top) + SumLeft(left, step, 16) + 16) >> 5);
}
void L16DcLeft(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    Fill16(dst, pitch, (SumLeft(left, step, 16) + 8) >> 4);
}
void L16DcTop(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    Fill16(dst, pitch, (SumTop16(top) + 8) >> 4);
}
void L16Dc128(uint8_t* dst, const uint8_t*, const uint8_t*, int, int pitch, int) {
    Fill16(dst, pitch, 128);
}

// Rows of a plane: each lane holds a + b * (x - xc) + c * (y - yc) + 16 for
// its column, stepped by c per row; w is 8 or 16.
template <int W>
inline void PlaneRows(uint8_t* dst, int pitch, int a, int b, int c, int center) {
    const __m128i ramp = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i bv = _mm_set1_epi16(int16_t(b));
    // The value at x = 0, y = 0, center steps away from the middle in both directions. The 16
    // rounds the later shift by 5.
    const __m128i start = _mm_set1_epi16(int16_t(a - center * (b + c) + 16));
    __m128i lo = _mm_add_epi16(start, _mm_mullo_epi16(ramp, bv));
    // Columns 8 to 15 are the first eight moved on by 8 * b. Only the 16-wide case stores them.
    __m128i hi = _mm_add_epi16(lo, _mm_slli_epi16(bv, 3));
    const __m128i cv = _mm_set1_epi16(int16_t(c));
    for (int y = 0; y < W; ++y) {
        // The shift must be arithmetic, since sums can be negative; the unsigned saturating pack
        // then clamps them to 0..255 as Clip255 does in the scalar version.
        const __m128i l = _mm_srai_epi16(lo, 5);
        if constexpr (W == 16)
            Store16(dst + y * pitch, _mm_packus_epi16(l, _mm_srai_epi16(hi, 5)));
        else
            Store8(dst + y * pitch, _mm_packus_epi16(l, l));
        // Both halves step together to keep the row continuous across column 8.
        lo = _mm_add_epi16(lo, cv);
        hi = _mm_add_epi16(hi, cv);
    }
}

// The centre is 7, that is W / 2 - 1, matching the offsets of the scalar plane.
void L16Plane(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    const PlaneParams p = PlaneParameters<16>(left, top, step);
    PlaneRows<16>(dst, pitch, p.a, p.b, p.c, 7);
}

// ---- 4x4 luma: the plain modes ----
void L4Vertical(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    // Going through a 32-bit integer and memcpy reads exactly four bytes and needs no alignment.
    uint32_t t;
    std::memcpy(&t, top, 4);
    for (int y = 0; y < 4; ++y) Store4(dst + y * pitch, t);
}
void L4Horizontal(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    // Multiplying by 0x01010101 copies the byte into all four positions: 0x50 becomes 0x50505050.
    for (int y = 0; y < 4; ++y) Store4(dst + y * pitch, left[y * step] * 0x01010101u);
}
// v must lie in 0..255; a larger value would carry into the neighbouring bytes of the product.
inline void Fill4(uint8_t* dst, int pitch, int v) {
    const uint32_t x = uint32_t(v) * 0x01010101u;
    for (int y = 0; y < 4; ++y) Store4(dst + y * pitch, x);
}
void L4Dc(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    Fill4(dst, pitch, (top[0] + top[1] + top[2] + top[3] + SumLeft(left, step, 4) + 4) >> 3);
}
void L4DcLeft(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    Fill4(dst, pitch, (SumLeft(left, step, 4) + 2) >> 2);
}
void L4DcTop(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    Fill4(dst, pitch, (top[0] + top[1] + top[2] + top[3] + 2) >> 2);
}
void L4Dc128(uint8_t* dst, const uint8_t*, const uint8_t*, int, int pitch, int) {
    Fill4(dst, pitch, 128);
}

// ---- 8x8 chroma ----
// Four 4x4 quarters of constant values, two 8-byte rows.
inline void Quarters(uint8_t* dst, int pitch, int q00, int q10, int q01, int q11) {
    // Each product is at most 0xFFFFFFFF, so it fits in 32 bits, and it is widened before the
    // shift so the right quarter survives. The low half lands at the lower address on
    // little-endian x86, which makes it the left quarter.
    const uint64_t upper = uint64_t(q00 * 0x01010101u) | uint64_t(q10 * 0x01010101u) << 32;
    const uint64_t lower = uint64_t(q01 * 0x01010101u) | uint64_t(q11 * 0x01010101u) << 32;
    for (int y = 0; y < 4; ++y) {
        std::memcpy(dst + y * pitch, &upper, 8);
        std::memcpy(dst + (y + 4) * pitch, &lower, 8);
    }
}
// Sums of top[0..3] and top[4..7].
inline void SumTop8(const uint8_t* top, int* s0, int* s1) {
    // Interleaving with zeros leaves top[0..3] alone in the low 64 bits, and shifting by 32 does
    // the same for top[4..7], so each low sum covers four samples.
    const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
    const __m128i z = _mm_setzero_si128();
    *s0 = _mm_cvtsi128_si32(_mm_sad_epu8(_mm_unpacklo_epi32(t, z), z));
    *s1 = _mm_cvtsi128_si32(_mm_sad_epu8(_mm_srli_epi64(t, 32), z));
}
void C8Dc(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    int t0, t1;
    SumTop8(top, &t0, &t1);
    // The second sum starts four rows down. The quarters then follow the scalar rule: both edges
    // on the main diagonal, one edge elsewhere.
    const int l0 = SumLeft(left, step, 4), l1 = SumLeft(left + 4 * step, step, 4);
    Quarters(dst, pitch, (t0 + l0 + 4) >> 3, (t1 + 2) >> 2, (l1 + 2) >> 2, (t1 + l1 + 4) >> 3);
}
void C8Horizontal(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    for (int y = 0; y < 8; ++y) {
        // The 64-bit constant makes the multiplication 64 bits wide, so the byte fills all eight
        // positions.
        const uint64_t row = left[y * step] * 0x0101010101010101ull;
        std::memcpy(dst + y * pitch, &row, 8);
    }
}
void C8Vertical(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top));
    for (int y = 0; y < 8; ++y) Store8(dst + y * pitch, t);
}
// Centre 3 is W / 2 - 1 for the 8-wide block.
void C8Plane(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch, int) {
    const PlaneParams p = PlaneParameters<8>(left, top, step);
    PlaneRows<8>(dst, pitch, p.a, p.b, p.c, 3);
}
void C8DcLeft(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    const int a = (SumLeft(left, step, 4) + 2) >> 2;
    const int b = (SumLeft(left + 4 * step, step, 4) + 2) >> 2;
    Quarters(dst, pitch, a, a, b, b);
}
// The left and right halves of the top row each fill a column of two quarters, so upper and lower
// rows are identical.
void C8DcTop(uint8_t* dst, const uint8_t*, const uint8_t* top, int, int pitch, int) {
    int t0, t1;
    SumTop8(top, &t0, &t1);
    const int a = (t0 + 2) >> 2;
    const int b = (t1 + 2) >> 2;
    Quarters(dst, pitch, a, b, a, b);
}
void C8Dc128(uint8_t* dst, const uint8_t*, const uint8_t*, int, int pitch, int) {
    Quarters(dst, pitch, 128, 128, 128, 128);
}

}  // namespace

void H264InstallIntraSse2(H264Dsp* dsp) {
    H264IntraFn* t = dsp->intra;
    // The numbers must match the order of kTable in H264Intra.cpp; a wrong one would run another
    // mode, perhaps of another block size, without a compile error.
    t[0] = L16Vertical;
    t[1] = L16Horizontal;
    t[2] = L16Dc;
    t[3] = L16Plane;
    t[4] = L16DcLeft;
    t[5] = L16DcTop;
    t[6] = L16Dc128;
    t[7] = L4Vertical;
    t[8] = L4Horizontal;
    t[9] = L4Dc;
    // Numbering resumes after the six directional modes, which H264InstallIntraSsse3 fills.
    t[16] = L4DcLeft;
    t[17] = L4DcTop;
    t[18] = L4Dc128;
    t[19] = C8Dc;
    t[20] = C8Horizontal;
    t[21] = C8Vertical;
    t[22] = C8Plane;
    t[23] = C8DcLeft;
    t[24] = C8DcTop;
    t[25] = C8Dc128;
}
