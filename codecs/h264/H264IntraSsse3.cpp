// The directional 4x4 intra modes with SSSE3. The neighbours go into one
// register as an edge running from the bottom left sample, through the
// corner, to the last sample above right; every predicted sample is one of
// the edge's two-tap or three-tap averages, so a mode is the two filtered
// edges and one byte shuffle by a table built from the mode's rule.
#include <tmmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "codecs/h264/H264Dsp.h"

namespace {

// Edge positions: 0..3 the left samples from the bottom (l3, l2, l1, l0), 4
// the corner, 5..12 the samples above and above right, then the last one
// again. The mode of the left samples alone uses l0..l3 and then l3 again.
constexpr int kCorner = 4;
constexpr int kTop = 5;

// The source of one predicted sample: the two-tap average of positions i and
// i + 1, or the three-tap one centred on i.
struct Tap {
    bool two;
    int i;
};

// The rules of the modes, in edge positions.
constexpr Tap DiagDownLeft(int x, int y) {
    return {false, kTop + 1 + x + y};
}
constexpr Tap DiagDownRight(int x, int y) {
    return {false, kCorner + x - y};
}
constexpr Tap VerticalRight(int x, int y) {
    const int z = 2 * x - y;
    const int k = x - (y >> 1);
    if (z >= 0) return {!(z & 1), kCorner + k};
    if (z == -1) return {false, kCorner};
    return {false, kCorner + 1 - y};
}
constexpr Tap HorizontalDown(int x, int y) {
    const int z = 2 * y - x;
    const int k = y - (x >> 1);
    if (z >= 0) return (z & 1) ? Tap{false, kCorner - k} : Tap{true, kCorner - 1 - k};
    if (z == -1) return {false, kCorner};
    return {false, kCorner - 1 + x};
}
constexpr Tap VerticalLeft(int x, int y) {
    const int k = x + (y >> 1);
    return (y & 1) ? Tap{false, kTop + 1 + k} : Tap{true, kTop + k};
}
constexpr Tap HorizontalUp(int x, int y) {
    const int z = x + 2 * y;
    const int k = y + (x >> 1);
    if (z > 5) return {true, 3};
    if (z == 5) return {false, 3};
    return (z & 1) ? Tap{false, k + 1} : Tap{true, k};
}

// Shuffle of a register holding three-tap averages from position f in its
// low half and two-tap ones from position t in its high half.
struct Shuffle {
    std::array<uint8_t, 16> index;
    int f, t;
};

template <typename Rule>
constexpr Shuffle Build(Rule rule) {
    int f = 99, t = 99;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const Tap p = rule(x, y);
            if (p.two && p.i < t) t = p.i;
            if (!p.two && p.i < f) f = p.i;
        }
    if (f == 99) f = 0;
    if (t == 99) t = 0;
    Shuffle s{{}, f, t};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const Tap p = rule(x, y);
            s.index[size_t(y * 4 + x)] = uint8_t(p.two ? 8 + p.i - t : p.i - f);
        }
    return s;
}

constexpr Shuffle kDiagDownLeft = Build(DiagDownLeft);
constexpr Shuffle kDiagDownRight = Build(DiagDownRight);
constexpr Shuffle kVerticalRight = Build(VerticalRight);
constexpr Shuffle kHorizontalDown = Build(HorizontalDown);
constexpr Shuffle kVerticalLeft = Build(VerticalLeft);
constexpr Shuffle kHorizontalUp = Build(HorizontalUp);

// Every index must fall inside its half and name an average whose taps all
// lie on the edge (three-tap centres 1..14, two-tap starts 0..14).
constexpr bool Fits(const Shuffle& s) {
    for (uint8_t i : s.index) {
        if (i > 15) return false;
        if (i < 8 && (i + s.f < 1 || i + s.f > 14)) return false;
        if (i >= 8 && i - 8 + s.t > 14) return false;
    }
    return true;
}
static_assert(Fits(kDiagDownLeft) && Fits(kDiagDownRight) && Fits(kVerticalRight) &&
              Fits(kHorizontalDown) && Fits(kVerticalLeft) && Fits(kHorizontalUp));

// Byte shift right by a run-time count (0..15) through a shuffle.
inline __m128i ShiftDown(__m128i v, int n) {
    const __m128i idx =
        _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                     _mm_set1_epi8(char(n)));
    // Indices past 15 have their top bit clear but select nothing useful; the
    // table never asks for them.
    return _mm_shuffle_epi8(v, idx);
}

inline void Predict(uint8_t* dst, int pitch, __m128i edge, const Shuffle& s) {
    const __m128i next = _mm_srli_si128(edge, 1);
    const __m128i prev = _mm_slli_si128(edge, 1);
    const __m128i two = _mm_avg_epu8(edge, next);
    // (a + 2b + c + 2) >> 2 as avg(b, floor((a + c) / 2)), exact.
    const __m128i ac = _mm_sub_epi8(_mm_avg_epu8(prev, next),
                                    _mm_and_si128(_mm_xor_si128(prev, next), _mm_set1_epi8(1)));
    const __m128i three = _mm_avg_epu8(ac, edge);
    const __m128i both = _mm_unpacklo_epi64(ShiftDown(three, s.f), ShiftDown(two, s.t));
    const __m128i out =
        _mm_shuffle_epi8(both, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.index.data())));
    alignas(16) uint8_t b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), out);
    for (int y = 0; y < 4; ++y) std::memcpy(dst + y * pitch, b + 4 * y, 4);
}

// The edge from the samples above (and above right) and the corner; the
// modes of the top alone never read the left positions.
inline void GatherTop(uint8_t* e, const uint8_t* left, const uint8_t* top, int step, int flags) {
    const uint8_t corner = (flags & kH264CornerFromTop) ? top[-1] : left[-step];
    e[kCorner] = corner;
    std::memcpy(e + kTop, top, 4);
    if (flags & kH264NoTopRight)
        std::memset(e + kTop + 4, top[3], 4);
    else
        std::memcpy(e + kTop + 4, top + 4, 4);
    std::memset(e + kTop + 8, e[kTop + 7], 16 - kTop - 8);
}
inline void GatherLeft(uint8_t* e, const uint8_t* left, int step) {
    for (int i = 0; i < 4; ++i) e[3 - i] = left[i * step];
}
inline __m128i Load(const uint8_t* e) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(e));
}

void L4DiagDownLeft(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch,
                    int flags) {
    alignas(16) uint8_t e[16] = {};
    GatherTop(e, left, top, step, flags | kH264CornerFromTop);
    Predict(dst, pitch, Load(e), kDiagDownLeft);
}
void L4VerticalLeft(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch,
                    int flags) {
    alignas(16) uint8_t e[16] = {};
    GatherTop(e, left, top, step, flags | kH264CornerFromTop);
    Predict(dst, pitch, Load(e), kVerticalLeft);
}
template <const Shuffle& S>
void WithLeft(uint8_t* dst, const uint8_t* left, const uint8_t* top, int step, int pitch,
              int flags) {
    alignas(16) uint8_t e[16];
    GatherTop(e, left, top, step, flags);
    GatherLeft(e, left, step);
    Predict(dst, pitch, Load(e), S);
}
void L4HorizontalUp(uint8_t* dst, const uint8_t* left, const uint8_t*, int step, int pitch, int) {
    alignas(16) uint8_t e[16];
    for (int i = 0; i < 4; ++i) e[i] = left[i * step];
    std::memset(e + 4, e[3], 12);
    Predict(dst, pitch, Load(e), kHorizontalUp);
}

}  // namespace

void H264InstallIntraSsse3(H264Dsp* dsp) {
    H264IntraFn* t = dsp->intra;
    t[10] = L4DiagDownLeft;
    t[11] = WithLeft<kDiagDownRight>;
    t[12] = WithLeft<kVerticalRight>;
    t[13] = WithLeft<kHorizontalDown>;
    t[14] = L4VerticalLeft;
    t[15] = L4HorizontalUp;
}
