// AVX2 pixel runs of the band loops: eight samples at a time gathered from
// the per-column source offsets, converted with the lookup tables' linear
// terms, written as words or bytes for the band loop to place. They give
// exactly the band loops' bytes.

#include "colorconv/ColorConvLoopRuns.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>

#include "colorconv/ColorConvLinearAvx2.h"

// Converts pixels eight at a time: samples are fetched from byte offsets, split into 8-bit
// channels, put through linear terms or weighted blends, and packed into words or bytes.
// ColorConvRunIndex comes first and turns an offset array into groups; the runs that read through
// offsets then take that index together with the same offsets, because some groups still gather
// from them. The runs handle whole groups of eight and leave the last n % 8 samples unwritten. The
// AVX2 target is set per function and nothing here tests the CPU, so the caller must know that it
// has AVX2 before calling a run.
#define CC_AVX2 __attribute__((target("avx2")))

namespace {

// Per group of eight offsets: how its lanes are read. Windowed groups load
// 16 bytes at two starts (lanes 0-3, 4-7) or, where four lanes do not fit a
// window, at four (lane pairs 0-1, 4-5, 2-3, 6-7), and pick every lane's word
// out of them with byte shuffles; groups whose pairs do not fit are gathered.
struct Group {
    // at holds byte offsets from the fetch base. windowed is 0 for a gather, 1 for two windows
    // read with pick[0] alone, and 2 for four windows read with both picks. The padding puts pick
    // at byte 32, where its vectors are aligned.
    int32_t at[4], windowed, pad[3];
    __m256i pick[2];
};
// 16 bytes of at, 4 of windowed, 12 of padding and two 32-byte vectors make 96, a multiple of the
// 32-byte alignment, so consecutive groups stay aligned.
static_assert(sizeof(Group) == 96, "group layout");

// Eight 32-bit words at base + off[i] (the caller keeps 16 bytes from every
// offset inside what may be read).
CC_AVX2 inline __m256i Fetch(const uint8_t* base, const Group& g, const int32_t* off) {
    // The byte shuffle works inside each 128-bit half, so lanes 0-3 can only come from the low
    // window and lanes 4-7 from the high one.
    if (g.windowed == 1)
        return _mm256_shuffle_epi8(
            _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + g.at[0]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + g.at[1])), 1),
            g.pick[0]);
    if (g.windowed) {
        // The lambda's body is a function of its own, so it names the AVX2 target for itself
        // rather than counting on the enclosing function's.
        auto window = [base](int32_t lo, int32_t hi) CC_AVX2 {
            return _mm256_inserti128_si256(
                _mm256_castsi128_si256(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + lo))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + hi)), 1);
        };
        const __m256i a = _mm256_shuffle_epi8(window(g.at[0], g.at[1]), g.pick[0]);
        const __m256i b = _mm256_shuffle_epi8(window(g.at[2], g.at[3]), g.pick[1]);
        // 0xCC has bits 2, 3, 6 and 7 set: those lanes come from b and the others from a, which
        // drops the filler lanes of both shuffles.
        return _mm256_blend_epi32(a, b, 0xCC);
    }
    // Scale 1 makes the offsets plain bytes. This branch alone reads off, so off must be the same
    // eight offsets the group was built from.
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(off));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), o, 1);
}

// mask is applied before down, so it is in the source word's own bit positions. At least one of
// widenUp and widenDown is zero for a channel, so the same two shifts serve narrow and wide
// channels without a branch.
struct Channels {
    __m256i mask[3], down[3], widenUp[3], widenDown[3];
};

CC_AVX2 inline Channels MakeChannels(const ColorConvRunRgb& in) {
    Channels ch;
    for (int k = 0; k < 3; ++k) {
        ch.mask[k] = _mm256_set1_epi32(static_cast<int32_t>(in.mask[k]));
        ch.down[k] = _mm256_set1_epi32(in.shift[k]);
        // A 5-bit channel goes up by 3, a 10-bit one down by 2, and an 8-bit one is not moved.
        ch.widenUp[k] = _mm256_set1_epi32(in.bits[k] <= 8 ? 8 - in.bits[k] : 0);
        ch.widenDown[k] = _mm256_set1_epi32(in.bits[k] > 8 ? in.bits[k] - 8 : 0);
    }
    return ch;
}

// Channel k of eight source words, widened to 8 bits as the band loops read it.
CC_AVX2 inline __m256i Channel(const Channels& ch, __m256i w, int k) {
    // Widening fills with zeros and does not repeat the high bits: a 5-bit 31 becomes 248, not
    // 255, while a 10-bit 1023 becomes 255.
    __m256i v = _mm256_srlv_epi32(_mm256_and_si256(w, ch.mask[k]), ch.down[k]);
    return _mm256_srlv_epi32(_mm256_sllv_epi32(v, ch.widenUp[k]), ch.widenDown[k]);
}

// Eight words stored whole, or (two bytes) as their low halves, which the
// callers keep within 16 bits.
CC_AVX2 inline void StoreWords(void* out, int32_t i, int32_t bytes, __m256i w) {
    // i counts output words, not bytes. The pack saturates instead of truncating: a lane of
    // 0x12345 would be stored as 0xFFFF, not 0x2345, so the high half of each lane must be clear.
    if (bytes == 2)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(static_cast<uint16_t*>(out) + i),
            _mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(static_cast<uint32_t*>(out) + i), w);
}

// Eight lanes (low bytes kept) stored as eight bytes.
CC_AVX2 inline void StoreBytes(uint8_t* d, __m256i v) {
    // Without the mask the packs would saturate: a lane of 261 would be stored as 255 rather than
    // as its low byte, 5.
    v = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
    // Packing the two 128-bit halves by hand keeps lanes 0-7 in order; a 256-bit pack would
    // interleave the halves.
    __m128i w = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(w, w));
}

using Linear = ColorConvLinearLanes;

CC_AVX2 inline Linear MakeLinear(const ColorConvLinear& L) {
    return ColorConvLanesOf(L);
}

// A channel index (sum >> shift less the table's bias) clamped to 0 .. max.
CC_AVX2 inline __m256i Field(__m256i sum, int shift, int bias, int max) {
    // The shift is logical, so the sum counts as unsigned; only after the bias is taken off can
    // the index be negative, and the signed max then lifts it to 0. With max 255, a shifted sum of
    // bias + 300 gives 255 and one of bias - 5 gives 0.
    __m256i j =
        _mm256_sub_epi32(_mm256_srl_epi32(sum, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(bias));
    return _mm256_min_epi32(_mm256_max_epi32(j, _mm256_setzero_si256()), _mm256_set1_epi32(max));
}

// (s0 * 65536 + w * (s1 - s0)) >> 16 of eight lanes: never negative, so
// the arithmetic shift gives the truncation.
CC_AVX2 inline __m256i Lerp8(__m256i s0, __m256i s1, __m256i w) {
    // Needs weights in 0 .. 65536. For s0 = 10, s1 = 20 and w = 32768 the sum is 655360 + 327680 =
    // 983040, and the shift gives 15. With 8-bit samples the sum stays at or below 255 * 65536,
    // well inside 32 bits.
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(s0, 16),
                                              _mm256_mullo_epi32(w, _mm256_sub_epi32(s1, s0))),
                             16);
}

// Y, U and V take the runs YR YG YB, UR UG UB and UB VG VB of the class-3
// table; each run is linear, so a coefficient and an offset stand for it.
// The table runs of red, green and blue for Y, U and V.
constexpr int kYuvRuns[3][3] = {{0, 1, 2}, {3, 4, 5}, {5, 6, 7}};

CC_AVX2 inline void Coefficients(const int32_t* table, int32_t which, __m256i k[3],
                                 __m256i* offset) {
    const auto& runs = kYuvRuns;
    int32_t base = 0;
    for (int c = 0; c < 3; ++c) {
        // Entry v of a run equals run[0] + v * (run[1] - run[0]), so the first two of its 256
        // entries are enough. A run starting 100, 107 gives 170 at v = 10, as the table would. The
        // three run[0] terms add up to one offset; a run that is not linear would give different
        // bytes here.
        const int32_t* run = table + 256 * runs[which][c];
        k[c] = _mm256_set1_epi32(run[1] - run[0]);
        base += run[0];
    }
    *offset = _mm256_set1_epi32(base);
}

// Y, U or V of 8-bit channels at bytes 0, 1 and 2 of each word (blue or red
// first), as two 16-bit multiply-adds: bytes 0 and 2 with their own terms,
// byte 1 twice with its term split in halves. Exact where the terms fit 16
// bits (valid); the sums are the same integers as the three products.
struct ByteTerms {
    // While this is false the vectors may be unset, so callers test it before they use ByteSum.
    bool valid = false;
    __m256i k02, k11, offset;
};
CC_AVX2 inline ByteTerms MakeByteTerms(const ColorConvRunRgb& in, const int32_t* table,
                                       int32_t which) {
    ByteTerms t;
    // Green has to sit in byte 1; red and blue may take bytes 0 and 2 in either order. Other
    // layouts go through Channel and 32-bit multiplies.
    const bool bgr = in.shift[kBlue] == 0 && in.shift[kGreen] == 8 && in.shift[kRed] == 16;
    const bool rgb = in.shift[kRed] == 0 && in.shift[kGreen] == 8 && in.shift[kBlue] == 16;
    if (!(bgr || rgb) || in.bits[0] != 8 || in.bits[1] != 8 || in.bits[2] != 8) return t;
    int32_t k[3], base = 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t* run = table + 256 * kYuvRuns[which][c];
        k[c] = run[1] - run[0], base += run[0];
    }
    t.offset = _mm256_set1_epi32(base);
    const int32_t k0 = k[bgr ? kBlue : kRed], k2 = k[bgr ? kRed : kBlue], kg = k[kGreen];
    // gb takes the remainder, so ga + gb is kg for odd and negative values too: 38471 splits into
    // 19235 and 19236, and -5 into -2 and -3. This lets a green term of up to about twice the
    // 16-bit range be used.
    const int32_t ga = kg / 2, gb = kg - ga;
    auto fits = [](int32_t v) { return v >= -32768 && v <= 32767; };
    if (!fits(k0) || !fits(k2) || !fits(ga) || !fits(gb)) return t;
    // The multiply-add pairs low half with low half, so byte 0's term goes low and byte 2's high.
    // Masking the low term keeps the sign bits of a negative one out of the high half.
    t.k02 = _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(k2) << 16) |
                                                   (static_cast<uint32_t>(k0) & 0xFFFF)));
    t.k11 = _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(gb) << 16) |
                                                   (static_cast<uint32_t>(ga) & 0xFFFF)));
    t.valid = true;
    return t;
}
CC_AVX2 inline __m256i ByteSum(const ByteTerms& t, __m256i w) {
    // Leaves bytes 0 and 2 as two 16-bit values of 0 .. 255, which the signed multiply reads as
    // non-negative. Green is copied into both halves below so that it meets both parts of its
    // split term.
    const __m256i b02 = _mm256_and_si256(w, _mm256_set1_epi32(0x00FF00FF));
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(w, 8), _mm256_set1_epi32(0xFF));
    const __m256i g11 = _mm256_or_si256(g, _mm256_slli_epi32(g, 16));
    return _mm256_add_epi32(
        t.offset, _mm256_add_epi32(_mm256_madd_epi16(b02, t.k02), _mm256_madd_epi16(g11, t.k11)));
}

// Rounds the block up to a 64-byte boundary. The writer and the readers both find the groups this
// way, so an index has to be used at the address where it was built; a copy at another alignment
// could be read from the wrong place.
const Group* Groups(const void* mem) {
    return reinterpret_cast<const Group*>((reinterpret_cast<uintptr_t>(mem) + 63) & ~uintptr_t(63));
}

// Places 8-bit channel values into the output word's fields: each narrowed
// or widened to its field's bits, shifted to its place and masked.
struct Packer {
    // Add shifts a channel into place before it applies dmask, so the masks are in output word
    // positions. It ORs into the word, so the field's bits must still be clear when it is called.
    __m256i narrowDown[3], narrowUp[3], place[3], dmask[3];
    CC_AVX2 explicit Packer(const ColorConvRunRgb& outFmt) {
        for (int k = 0; k < 3; ++k) {
            const int32_t bw = outFmt.bits[k];
            // A 5-bit field drops 3 bits, so 200 becomes 25; a 10-bit field gains 2 zero bits, so
            // 200 becomes 800.
            narrowDown[k] = _mm256_set1_epi32(bw <= 8 ? 8 - bw : 0);
            narrowUp[k] = _mm256_set1_epi32(bw > 8 ? bw - 8 : 0);
            place[k] = _mm256_set1_epi32(outFmt.shift[k]);
            // A channel of no bits adds nothing.
            dmask[k] = _mm256_set1_epi32(bw ? static_cast<int32_t>(outFmt.mask[k]) : 0);
        }
    }
    CC_AVX2 __m256i Add(__m256i word, __m256i v, int k) const {
        v = _mm256_sllv_epi32(_mm256_srlv_epi32(v, narrowDown[k]), narrowUp[k]);
        return _mm256_or_si256(word, _mm256_and_si256(_mm256_sllv_epi32(v, place[k]), dmask[k]));
    }
};

}  // namespace

// The extra 64 bytes cover the rounding in Groups, which skips at most 63. For n = 20 there are
// two whole groups: 2 * 96 + 64 = 256 bytes.
size_t ColorConvRunIndexBytes(int32_t n) {
    return static_cast<size_t>(n / 8) * sizeof(Group) + 64;
}

// Chooses the cheapest read for each group: two windows if both halves fit, else four windows,
// else a gather. It uses no AVX2 itself, since the vectors are written with memcpy. The offsets
// must stay unchanged for as long as the index is in use.
void ColorConvRunIndex(const int32_t* off, int32_t n, void* mem) {
    Group* g = const_cast<Group*>(Groups(mem));
    // Lane j's window: pairs (0, 1) and (4, 5) in the first shuffle's two
    // halves, (2, 3) and (6, 7) in the second's.
    static const int kWindow[8] = {0, 0, 2, 2, 1, 1, 3, 3};
    for (int32_t i = 0; i + 8 <= n; i += 8, ++g) {
        const int32_t* o = off + i;
        // Stored in load order, not lane order: at[0] and at[1] are the low and high halves of the
        // first load, at[2] and at[3] those of the second.
        g->at[0] = o[0], g->at[1] = o[4], g->at[2] = o[2], g->at[3] = o[6];
        bool fits = true;
        uint8_t pick[2][32] = {};
        for (int j = 0; j < 8; ++j) {
            // A lane takes bytes d to d + 3 of a 16-byte window, so d may be at most 12. A
            // negative d, as in offsets that run backwards, lies before the window and fails.
            // Offsets 8 apart pass for pairs; offsets 16 apart end in a gather.
            const int32_t d = o[j] - g->at[kWindow[j]];
            fits = fits && d >= 0 && d <= 12;
            for (int k = 0; k < 4; ++k)
                pick[(j >> 1) & 1][4 * j + k] = static_cast<uint8_t>(fits ? d + k : 0);
        }
        g->windowed = fits ? 2 : 0;
        // Four lanes in one window each half: one load per half, one shuffle.
        bool wide = true;
        uint8_t one[32] = {};
        for (int j = 0; j < 8; ++j) {
            // This test does not depend on the pair test and overrides it. Offsets 0, 3, 6, 9 fit
            // one window, and so do 0, 8, 12, 4, although in the latter lane 3 lies before lane 2
            // and the pair test fails.
            const int32_t d = o[j] - o[j < 4 ? 0 : 4];
            wide = wide && d >= 0 && d <= 12;
            for (int k = 0; k < 4; ++k) one[4 * j + k] = static_cast<uint8_t>(wide ? d + k : 0);
        }
        if (wide) {
            g->windowed = 1;
            g->at[1] = o[4];
            std::memcpy(pick[0], one, 32);
        }
        std::memcpy(g->pick, pick, sizeof pick);
    }
}

// The run with its word layout and width fixed, so the loop has no tests.
template <int32_t pack, int32_t outBytes>
CC_AVX2 void RunYuvToRgb(const uint8_t* y, const int32_t* yOff, const Group* yg, const uint8_t* u,
                         const uint8_t* v, const int32_t* cOff, const Group* cg, int32_t n,
                         const Linear& t, void* out) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        // Each fetch brings four bytes per lane but only the lowest is the sample; the rest are
        // neighbours and must be cleared before the multiplies. U and V share one set of offsets
        // and one index.
        const __m256i ys = _mm256_and_si256(Fetch(y, yg[i / 8], yOff + i), byte);
        const __m256i cb = _mm256_and_si256(Fetch(u, cg[i / 8], cOff + i), byte);
        const __m256i cr = _mm256_and_si256(Fetch(v, cg[i / 8], cOff + i), byte);
        const ColorConvChromaLanes ch = ColorConvChromaOf(t, cb, cr);
        const __m256i uu = ch.uu, vv = ch.vv, uv = ch.uv;
        // The luma term already includes t.window and is common to the three channels; blue, green
        // and red differ only in the chroma term added to it.
        const __m256i ty = _mm256_add_epi32(_mm256_mullo_epi32(ys, t.ky16), t.window);
        const __m256i sb = _mm256_add_epi32(uu, ty), sg = _mm256_add_epi32(uv, ty),
                      sr = _mm256_add_epi32(vv, ty);
        __m256i w;
        if (pack == kRunPackBgr8 || pack == kRunPackRgb8) {
            // Bits 20 and up of a sum are the 8-bit index plus this bias. Field removes the bias
            // and clamps, so no table is read.
            const int bias = kSatWindow + 512;
            const __m256i b = Field(sb, 20, bias, 255), g = Field(sg, 20, bias, 255),
                          r = Field(sr, 20, bias, 255);
            const __m256i low = pack == kRunPackBgr8 ? b : r, high = pack == kRunPackBgr8 ? r : b;
            w = _mm256_or_si256(
                low, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(high, 16)));
        } else {
            // Three more bits of shift, in the sum and in the bias, give a 5-bit field directly,
            // and two more give green's 6 bits: 200 becomes 25 or 50. This matches cutting the
            // clamped 8-bit value as long as the bias is a multiple of 8.
            const __m256i b = Field(sb, 23, (kSatWindow + 512) >> 3, 31),
                          g = Field(sg, 22, (kSatWindow + 512) >> 2, 63),
                          r = Field(sr, 23, (kSatWindow + 512) >> 3, 31);
            const __m256i top = pack == kRunPack565 ? r : b, bottom = pack == kRunPack565 ? b : r;
            w = _mm256_or_si256(
                bottom, _mm256_or_si256(_mm256_slli_epi32(g, 5), _mm256_slli_epi32(top, 11)));
        }
        StoreWords(out, i, outBytes, w);
    }
}

CC_AVX2 void ColorConvRunYuvToRgbAvx2(const uint8_t* y, const int32_t* yOff, const void* yIdx,
                                      const uint8_t* u, const uint8_t* v, const int32_t* cOff,
                                      const void* cIdx, int32_t n, int32_t pack,
                                      const ColorConvLinear& L, void* out, int32_t outBytes) {
    const Linear t = MakeLinear(L);
    const Group* yg = Groups(yIdx);
    const Group* cg = Groups(cIdx);
// Turns the run-time layout and word width into template arguments once per run. A match returns
// from the function; a pack value outside the four below writes nothing.
#define CC_RUN(P)                                                                            \
    if (pack == P) {                                                                         \
        if (outBytes == 2) return RunYuvToRgb<P, 2>(y, yOff, yg, u, v, cOff, cg, n, t, out); \
        return RunYuvToRgb<P, 4>(y, yOff, yg, u, v, cOff, cg, n, t, out);                    \
    }
    CC_RUN(kRunPackBgr8)
    CC_RUN(kRunPack565)
    CC_RUN(kRunPackBgr565)
    CC_RUN(kRunPackRgb8)
#undef CC_RUN
}

CC_AVX2 void ColorConvRunRgbToRgbAvx2(const uint8_t* s, const int32_t* off, const void* idx,
                                      int32_t n, const ColorConvRunRgb& in,
                                      const ColorConvRunRgb& outFmt, uint32_t carry, void* out,
                                      int32_t outBytes) {
    const Channels ch = MakeChannels(in);
    const Packer pack(outFmt);
    // Carried bits keep their positions from source to output and are ORed with the fields, so
    // carry must not overlap an output field.
    const __m256i keep = _mm256_set1_epi32(static_cast<int32_t>(in.wordMask & carry));
    const __m256i wordMask = _mm256_set1_epi32(static_cast<int32_t>(in.wordMask));
    // 8-bit channels into fields of at most 8 bits: each field is one shift
    // down, a mask and a shift up of the source word.
    bool narrow = true;
    __m256i down[3], low[3], up[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t bw = outFmt.bits[k];
        narrow = narrow && in.bits[k] == 8 && bw >= 0 && bw <= 8;
        // An 8-bit red at bit 16 going to a 5-bit field at bit 11 shifts down by 16 + 8 - 5 = 19,
        // is masked with 31 and shifts up by 11, so 200 lands as 25 << 11. A field of no bits gets
        // a mask of 0.
        down[k] = _mm256_set1_epi32(in.shift[k] + 8 - bw);
        low[k] = _mm256_set1_epi32(bw ? (1 << bw) - 1 : 0);
        up[k] = _mm256_set1_epi32(outFmt.shift[k]);
    }
    if (narrow) {
        for (int32_t i = 0; i + 8 <= n; i += 8) {
            const __m256i w = _mm256_and_si256(Fetch(s, Groups(idx)[i / 8], off + i), wordMask);
            __m256i word = _mm256_and_si256(w, keep);
            for (int k = 0; k < 3; ++k)
                word = _mm256_or_si256(
                    word, _mm256_sllv_epi32(_mm256_and_si256(_mm256_srlv_epi32(w, down[k]), low[k]),
                                            up[k]));
            StoreWords(out, i, outBytes, word);
        }
        return;
    }
    // Reached when a source channel is not 8 bits wide or an output field is wider than 8; each
    // channel then goes through 8 bits on its way.
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        const __m256i w = _mm256_and_si256(Fetch(s, Groups(idx)[i / 8], off + i), wordMask);
        __m256i word = _mm256_and_si256(w, keep);
        for (int k = 0; k < 3; ++k) {
            __m256i v = Channel(ch, w, k);
            word = pack.Add(word, v, k);
        }
        StoreWords(out, i, outBytes, word);
    }
}

CC_AVX2 void ColorConvRunRgbToYuvAvx2(const uint8_t* s, const int32_t* off, const void* idx,
                                      int32_t n, const ColorConvRunRgb& in, const int32_t* table,
                                      int32_t which, uint8_t* out) {
    const Channels ch = MakeChannels(in);
    __m256i k[3], offset;
    Coefficients(table, which, k, &offset);
    const __m256i wordMask = _mm256_set1_epi32(static_cast<int32_t>(in.wordMask));
    const ByteTerms bt = MakeByteTerms(in, table, which);
    // Both paths give the same integers; this one replaces three 32-bit multiplies with two 16-bit
    // multiply-adds and needs no channel split.
    if (bt.valid) {
        for (int32_t i = 0; i + 8 <= n; i += 8) {
            const __m256i w = _mm256_and_si256(Fetch(s, Groups(idx)[i / 8], off + i), wordMask);
            // The sums have 16 fraction bits, so the shift truncates to the whole part: 0x00EB8000
            // gives 0xEB. There is no clamp, only the low byte is kept.
            StoreBytes(out + i, _mm256_srli_epi32(ByteSum(bt, w), 16));
        }
        return;
    }
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        const __m256i w = _mm256_and_si256(Fetch(s, Groups(idx)[i / 8], off + i), wordMask);
        __m256i sum = _mm256_add_epi32(offset, _mm256_mullo_epi32(Channel(ch, w, kRed), k[0]));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(Channel(ch, w, kGreen), k[1]));
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(Channel(ch, w, kBlue), k[2]));
        StoreBytes(out + i, _mm256_srli_epi32(sum, 16));
    }
}

// Makes Y and one chroma plane from a single fetch of each pixel; which selects the chroma, 1 for
// U and 2 for V.
CC_AVX2 void ColorConvRunRgbToYuv2Avx2(const uint8_t* s, const int32_t* off, const void* idx,
                                       int32_t n, const ColorConvRunRgb& in, const int32_t* table,
                                       int32_t which, uint8_t* outY, uint8_t* outC) {
    const Channels ch = MakeChannels(in);
    __m256i ky[3], kc[3], offY, offC;
    Coefficients(table, 0, ky, &offY);
    Coefficients(table, which, kc, &offC);
    const __m256i wordMask = _mm256_set1_epi32(static_cast<int32_t>(in.wordMask));
    const ByteTerms by = MakeByteTerms(in, table, 0), bc = MakeByteTerms(in, table, which);
    // Both planes must qualify, since one large coefficient in either is enough to rule out the
    // 16-bit form; the loop below then serves both.
    if (by.valid && bc.valid) {
        for (int32_t i = 0; i + 8 <= n; i += 8) {
            const __m256i w = _mm256_and_si256(Fetch(s, Groups(idx)[i / 8], off + i), wordMask);
            StoreBytes(outY + i, _mm256_srli_epi32(ByteSum(by, w), 16));
            StoreBytes(outC + i, _mm256_srli_epi32(ByteSum(bc, w), 16));
        }
        return;
    }
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        const __m256i w = _mm256_and_si256(Fetch(s, Groups(idx)[i / 8], off + i), wordMask);
        const __m256i r = Channel(ch, w, kRed), g = Channel(ch, w, kGreen),
                      b = Channel(ch, w, kBlue);
        __m256i y = _mm256_add_epi32(offY, _mm256_mullo_epi32(r, ky[0]));
        __m256i c = _mm256_add_epi32(offC, _mm256_mullo_epi32(r, kc[0]));
        y = _mm256_add_epi32(y, _mm256_mullo_epi32(g, ky[1]));
        c = _mm256_add_epi32(c, _mm256_mullo_epi32(g, kc[1]));
        y = _mm256_add_epi32(y, _mm256_mullo_epi32(b, ky[2]));
        c = _mm256_add_epi32(c, _mm256_mullo_epi32(b, kc[2]));
        StoreBytes(outY + i, _mm256_srli_epi32(y, 16));
        StoreBytes(outC + i, _mm256_srli_epi32(c, 16));
    }
}

// Blends the samples at offsets a and b by the weights wt. With rgb null the samples are single
// bytes and one plane is written; otherwise three channel planes are written, plane bytes apart,
// in the layout that ColorConvRunPackAvx2 and ColorConvRunPlanesToYuvAvx2 read.
CC_AVX2 void ColorConvRunLerpAvx2(const uint8_t* row, const int32_t* a, const void* aIdx,
                                  const int32_t* b, const void* bIdx, const int32_t* wt, int32_t n,
                                  const ColorConvRunRgb* rgb, uint8_t* out, size_t plane) {
    const Group* ga = Groups(aIdx);
    const Group* gb = Groups(bIdx);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    Channels ch{};
    __m256i wordMask = byte;
    if (rgb) {
        ch = MakeChannels(*rgb);
        wordMask = _mm256_set1_epi32(static_cast<int32_t>(rgb->wordMask));
    }
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wt + i));
        const __m256i p0 = _mm256_and_si256(Fetch(row, ga[i / 8], a + i), wordMask);
        const __m256i p1 = _mm256_and_si256(Fetch(row, gb[i / 8], b + i), wordMask);
        if (!rgb) {
            StoreBytes(out + i, Lerp8(p0, p1, w));
            continue;
        }
        // Channels are split before blending, because blending whole words would carry from one
        // field into the next.
        for (int k = 0; k < 3; ++k)
            StoreBytes(out + k * plane + i, Lerp8(Channel(ch, p0, k), Channel(ch, p1, k), w));
    }
}

CC_AVX2 void ColorConvRunPackAvx2(const uint8_t* ch, size_t plane, int32_t n,
                                  const ColorConvRunRgb& outFmt, void* out, int32_t outBytes) {
    const Packer pack(outFmt);
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        __m256i word = _mm256_setzero_si256();
        for (int k = 0; k < 3; ++k) {
            // Loads exactly eight bytes, so a plane needs no spare room past its last whole group.
            __m256i v = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ch + k * plane + i)));
            word = pack.Add(word, v, k);
        }
        StoreWords(out, i, outBytes, word);
    }
}

// Same sum as ColorConvRunRgbToYuvAvx2, but from channels that are already 8 bits wide. Plane 0 is
// multiplied by the red term, plane 1 by green's and plane 2 by blue's, so the planes must be in
// that order.
CC_AVX2 void ColorConvRunPlanesToYuvAvx2(const uint8_t* ch, size_t plane, int32_t n,
                                         const int32_t* table, int32_t which, uint8_t* out) {
    __m256i k[3], offset;
    Coefficients(table, which, k, &offset);
    for (int32_t i = 0; i + 8 <= n; i += 8) {
        __m256i sum = offset;
        for (int c = 0; c < 3; ++c) {
            const __m256i v = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ch + c * plane + i)));
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(v, k[c]));
        }
        StoreBytes(out + i, _mm256_srli_epi32(sum, 16));
    }
}

#else

// Off x86-64 the runs have empty bodies and leave their outputs untouched, so a caller cannot
// count any sample as converted.
void ColorConvRunPlanesToYuvAvx2(const uint8_t*, size_t, int32_t, const int32_t*, int32_t,
                                 uint8_t*) {}

void ColorConvRunPackAvx2(const uint8_t*, size_t, int32_t, const ColorConvRunRgb&, void*, int32_t) {
}

void ColorConvRunLerpAvx2(const uint8_t*, const int32_t*, const void*, const int32_t*, const void*,
                          const int32_t*, int32_t, const ColorConvRunRgb*, uint8_t*, size_t) {}

// Zero matches the empty ColorConvRunIndex below, which stores nothing.
size_t ColorConvRunIndexBytes(int32_t) {
    return 0;
}
void ColorConvRunIndex(const int32_t*, int32_t, void*) {}
void ColorConvRunYuvToRgbAvx2(const uint8_t*, const int32_t*, const void*, const uint8_t*,
                              const uint8_t*, const int32_t*, const void*, int32_t, int32_t,
                              const ColorConvLinear&, void*, int32_t) {}
void ColorConvRunRgbToRgbAvx2(const uint8_t*, const int32_t*, const void*, int32_t,
                              const ColorConvRunRgb&, const ColorConvRunRgb&, uint32_t, uint32_t*) {
}
void ColorConvRunRgbToYuvAvx2(const uint8_t*, const int32_t*, const void*, int32_t,
                              const ColorConvRunRgb&, const int32_t*, int32_t, uint8_t*) {}
void ColorConvRunRgbToYuv2Avx2(const uint8_t*, const int32_t*, const void*, int32_t,
                               const ColorConvRunRgb&, const int32_t*, int32_t, uint8_t*,
                               uint8_t*) {}

#endif
