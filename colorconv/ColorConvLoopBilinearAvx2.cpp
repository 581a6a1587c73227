// AVX2 pass along x of the bilinear band loops over byte samples, and the
// widening of 5-6-5 rows into channel planes for it.

#include "colorconv/ColorConvLoopBilinear.h"

#include <cstring>

namespace {

// Sixteen columns: each 128-bit half (eight columns) reads the 16 bytes from
// its own start and shuffles its taps out of them as 16-bit lanes.
struct Group {
    // Byte offsets from the row's start of the two 16-byte windows. The padding fills them out to
    // 32 bytes, so that pickA, pickB and w all sit on 32-byte boundaries, which the aligned loads
    // in Taps need.
    int32_t at[2], pad[6];
    uint8_t pickA[32], pickB[32];
    int16_t w[16];
};
static_assert(sizeof(Group) == 128, "group layout");

// Rounds mem up to the next multiple of 64, so an address ending in 0x10 becomes one ending in
// 0x40. Builder and readers each repeat this rounding, so both must be given the same mem pointer;
// an index copied to a block of other alignment would be read from the wrong place.
Group* Groups(void* mem) {
    return reinterpret_cast<Group*>((reinterpret_cast<uintptr_t>(mem) + 63) & ~uintptr_t(63));
}
const Group* Groups(const void* mem) {
    return Groups(const_cast<void*>(mem));
}

}  // namespace

size_t ColorConvBilIndexBytes(int32_t n) {
    // Whole groups plus 64 bytes for the rounding in Groups: 17 columns take two groups, 2 * 128 +
    // 64 = 320 bytes.
    return static_cast<size_t>((n + 15) / 16) * sizeof(Group) + 64;
}

int32_t ColorConvBilIndex(const int32_t* a, const int32_t* b, const int32_t* wt, int32_t n,
                          int32_t div, int32_t sub, int32_t limit, void* mem) {
    Group* g = Groups(mem);
    for (int32_t i0 = 0; i0 < n; i0 += 16, ++g) {
        for (int h = 0; h < 2; ++h) {
            // Columns past the end repeat the last one with weight 0.
            int32_t oa[8], ob[8], lo = INT32_MAX, hi = INT32_MIN;
            for (int j = 0; j < 8; ++j) {
                const int32_t i = i0 + 8 * h + j, k = i < n ? i : n - 1;
                oa[j] = a[k] / div - sub, ob[j] = b[k] / div - sub;
                // Weights run up to 65535 and wrap negative here above 32767 (40000 is kept as
                // -25536); Taps undoes the wrap.
                g->w[8 * h + j] = static_cast<int16_t>(i < n ? wt[k] : 0);
                lo = oa[j] < lo ? oa[j] : lo, lo = ob[j] < lo ? ob[j] : lo;
                hi = oa[j] > hi ? oa[j] : hi, hi = ob[j] > hi ? ob[j] : hi;
            }
            // The window starts at the lowest tap, or earlier where it would otherwise run past
            // limit, the last readable byte. With limit 99 and lowest tap 90 it starts at 84, and
            // that tap becomes shuffle index 6.
            const int32_t at = lo < limit - 15 ? lo : limit - 15;
            // Fails when the row is shorter than a window or the eight columns' taps span more
            // than 16 bytes. At a step of two samples the taps span bytes 0 to 15 and fit; at
            // three the last first tap is already at 21. The group may be half written by then,
            // but the returned count excludes it.
            if (at < 0 || hi > at + 15) return i0;
            g->at[h] = at;
            for (int j = 0; j < 8; ++j) {
                g->pickA[16 * h + 2 * j] = static_cast<uint8_t>(oa[j] - at);
                g->pickB[16 * h + 2 * j] = static_cast<uint8_t>(ob[j] - at);
                // A shuffle index with its top bit set yields zero, so each sample arrives
                // zero-extended in its 16-bit lane.
                g->pickA[16 * h + 2 * j + 1] = g->pickB[16 * h + 2 * j + 1] = 0x80;
            }
        }
    }
    return n;
}

#if defined(__x86_64__)
#include <immintrin.h>

// Enables AVX2 for single functions, not the whole file, so the index builder above stays plain
// code. Callers must know that the CPU has AVX2 before entering a function marked with it.
#define CC_AVX2 __attribute__((target("avx2")))

namespace {

// Loads all 16 bytes of each window even if few are used, which is why the index keeps both starts
// within the row's limit.
CC_AVX2 inline __m256i Window(const uint8_t* row, const Group& g) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.at[0]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.at[1])), 1);
}

// s0 + ((w * (s1 - s0)) >> 16) in 16-bit lanes: the signed high product
// takes w above 0x7FFF as w - 65536, which the masked difference puts back.
template <bool Two>
CC_AVX2 inline __m256i Taps(const uint8_t* row, const Group& g) {
    const __m256i win = Window(row, g);
    const __m256i s0 =
        _mm256_shuffle_epi8(win, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.pickA)));
    if (!Two) return s0;
    const __m256i s1 =
        _mm256_shuffle_epi8(win, _mm256_load_si256(reinterpret_cast<const __m256i*>(g.pickB)));
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.w));
    const __m256i d = _mm256_sub_epi16(s1, s0);
    // For s0 = 10, s1 = 110 and w = 49152, the lane holds w as -16384: the high product is -25,
    // the mask adds back d = 100, and the result is 85, as 10 + 75 should be.
    return _mm256_add_epi16(_mm256_add_epi16(s0, _mm256_mulhi_epi16(d, w)),
                            _mm256_and_si256(d, _mm256_srai_epi16(w, 15)));
}

// n must not exceed the count ColorConvBilIndex returned, since groups beyond it were never
// completed.
template <bool Two>
CC_AVX2 void Pass(const uint8_t* row, const void* idx, int32_t n, uint8_t* out) {
    const Group* g = Groups(idx);
    for (int32_t i = 0; i < n; i += 32, g += 2) {
        const __m256i lo = Taps<Two>(row, g[0]);
        // An odd number of groups has no second one here, so g[1] is read only when columns remain
        // for it.
        const __m256i hi = i + 16 < n ? Taps<Two>(row, g[1]) : _mm256_setzero_si256();
        // The pack works within 128-bit halves and leaves columns 0-7, 16-23, 8-15, 24-31; the
        // permute swaps the middle two quarters.
        const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        if (i + 32 <= n) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
        } else {
            // The last columns go through a buffer so that nothing past out + n is written.
            alignas(32) uint8_t tail[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(tail), v);
            std::memcpy(out + i, tail, static_cast<size_t>(n - i));
        }
    }
}

}  // namespace

CC_AVX2 void ColorConvBilLerpAvx2(const uint8_t* row, const void* idx, int32_t n, uint8_t* out) {
    Pass<true>(row, idx, n, out);
}

CC_AVX2 void ColorConvBilPickAvx2(const uint8_t* row, const void* idx, int32_t n, uint8_t* out) {
    Pass<false>(row, idx, n, out);
}

CC_AVX2 void ColorConvWiden565Avx2(const uint8_t* src, int32_t n, uint8_t* red, uint8_t* green,
                                   uint8_t* blue) {
    const __m256i m8 = _mm256_set1_epi16(0xF8), m4 = _mm256_set1_epi16(0xFC);
    auto store = [](uint8_t* d, __m256i v) CC_AVX2 {
        // Sixteen 16-bit lanes to sixteen bytes.
        const __m256i p = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(p));
    };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
        // Each shift brings a field's top bit to bit 7 and the mask clears its neighbours' bits,
        // so 0xFFFF widens to 248, 252, 248. No lane exceeds 255, so the pack in store never
        // saturates.
        store(red + i, _mm256_and_si256(_mm256_srli_epi16(v, 8), m8));
        store(green + i, _mm256_and_si256(_mm256_srli_epi16(v, 3), m4));
        store(blue + i, _mm256_and_si256(_mm256_slli_epi16(v, 3), m8));
    }
    for (; i < n; ++i) {
        const uint32_t v = src[2 * i] | static_cast<uint32_t>(src[2 * i + 1]) << 8;
        red[i] = static_cast<uint8_t>((v >> 8) & 0xF8);
        green[i] = static_cast<uint8_t>((v >> 3) & 0xFC);
        blue[i] = static_cast<uint8_t>((v & 0x1F) << 3);
    }
}

CC_AVX2 void ColorConvWidenBytesAvx2(const uint8_t* src, int32_t n, int32_t bpp,
                                     const int32_t pos[3], uint8_t* red, uint8_t* green,
                                     uint8_t* blue) {
    // Each half takes four pixels and gathers their red, green and blue as
    // three 32-bit lanes; the lanes of both halves then pair up by channel.
    alignas(32) uint8_t pick[32];
    // With 3-byte pixels and red at byte 2, the red lane gathers bytes 2, 5, 8 and 11.
    for (int h = 0; h < 2; ++h)
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j)
                pick[16 * h + 4 * k + j] = k < 3 ? static_cast<uint8_t>(j * bpp + pos[k]) : 0x80;
    const __m256i shuf = _mm256_load_si256(reinterpret_cast<const __m256i*>(pick));
    // Puts lane k of the second half right after lane k of the first: eight reds, eight greens,
    // eight blues, then eight zeros.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = 0;
    // The second half's 16-byte load must end inside the n pixels.
    for (; bpp * i + 4 * bpp + 16 <= bpp * n; i += 8) {
        const uint8_t* p = src + bpp * i;
        __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * bpp)), 1);
        v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, shuf), order);
        const __m128i rg = _mm256_castsi256_si128(v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(red + i), rg);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(green + i), _mm_unpackhi_epi64(rg, rg));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(blue + i), _mm256_extracti128_si256(v, 1));
    }
    for (; i < n; ++i) {
        const uint8_t* p = src + bpp * i;
        red[i] = p[pos[0]], green[i] = p[pos[1]], blue[i] = p[pos[2]];
    }
}

#else

// Without x86-64 these bodies leave their outputs untouched, so no pixels can be taken from them.
void ColorConvWidenBytesAvx2(const uint8_t*, int32_t, int32_t, const int32_t[3], uint8_t*, uint8_t*,
                             uint8_t*) {}
void ColorConvBilLerpAvx2(const uint8_t*, const void*, int32_t, uint8_t*) {}
void ColorConvBilPickAvx2(const uint8_t*, const void*, int32_t, uint8_t*) {}
void ColorConvWiden565Avx2(const uint8_t*, int32_t, uint8_t*, uint8_t*, uint8_t*) {}

#endif
