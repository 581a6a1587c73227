// Deblocking edges with SSE2: the 16 lines of a luma edge, or 8 lines of Cb
// next to 8 lines of Cr, are the 16 lanes of one register; the arithmetic runs
// on 16-bit halves so every intermediate is exact.
#include <emmintrin.h>

#include <cstring>

#include "codecs/h264/H264Dsp.h"

namespace {

// Lane i of all eight registers belongs to the same line across the edge, which lies between p0
// and q0. Loaders, filters and stores all rely on that shared lane order.
struct Lines {
    __m128i p3, p2, p1, p0, q0, q1, q2, q3;
};

inline __m128i Load8(const uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(uint8_t* p, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// 16 rows of 8 samples into 8 columns of 16.
inline Lines Transpose16x8(const __m128i r[16]) {
    __m128i a[8];
    // Each stage doubles the run of one column: after the bytes a[0] starts r0c0 r1c0 r0c1 r1c1,
    // after the words c[0] starts with column 0 of rows 0-3, and after the double words d0 holds
    // column 0 of rows 0-7 in its low half and column 1 in its high half.
    for (int i = 0; i < 8; ++i) a[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    __m128i c[8];
    for (int i = 0; i < 4; ++i) {
        c[2 * i] = _mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]);      // 4 rows, columns 0-3
        c[2 * i + 1] = _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]);  // 4 rows, columns 4-7
    }
    // Columns 2k, 2k + 1 of rows 0-7 and of rows 8-15.
    const __m128i d0 = _mm_unpacklo_epi32(c[0], c[2]);
    const __m128i d1 = _mm_unpackhi_epi32(c[0], c[2]);
    const __m128i d2 = _mm_unpacklo_epi32(c[1], c[3]);
    const __m128i d3 = _mm_unpackhi_epi32(c[1], c[3]);
    const __m128i e0 = _mm_unpacklo_epi32(c[4], c[6]);
    const __m128i e1 = _mm_unpackhi_epi32(c[4], c[6]);
    const __m128i e2 = _mm_unpacklo_epi32(c[5], c[7]);
    const __m128i e3 = _mm_unpackhi_epi32(c[5], c[7]);
    Lines l;
    l.p3 = _mm_unpacklo_epi64(d0, e0);
    l.p2 = _mm_unpackhi_epi64(d0, e0);
    l.p1 = _mm_unpacklo_epi64(d1, e1);
    l.p0 = _mm_unpackhi_epi64(d1, e1);
    l.q0 = _mm_unpacklo_epi64(d2, e2);
    l.q1 = _mm_unpackhi_epi64(d2, e2);
    l.q2 = _mm_unpacklo_epi64(d3, e3);
    l.q3 = _mm_unpackhi_epi64(d3, e3);
    return l;
}

// 8 columns of 16 back into 16 rows of 8 samples.
inline void Transpose8x16(const Lines& l, __m128i r[16]) {
    const __m128i cols[8] = {l.p3, l.p2, l.p1, l.p0, l.q0, l.q1, l.q2, l.q3};
    for (int half = 0; half < 2; ++half) {
        __m128i e[4];
        for (int i = 0; i < 4; ++i)
            e[i] = half ? _mm_unpackhi_epi8(cols[2 * i], cols[2 * i + 1])
                        : _mm_unpacklo_epi8(cols[2 * i], cols[2 * i + 1]);
        const __m128i f0 = _mm_unpacklo_epi16(e[0], e[1]);
        const __m128i f1 = _mm_unpackhi_epi16(e[0], e[1]);
        const __m128i f2 = _mm_unpacklo_epi16(e[2], e[3]);
        const __m128i f3 = _mm_unpackhi_epi16(e[2], e[3]);
        const __m128i g[4] = {_mm_unpacklo_epi32(f0, f2), _mm_unpackhi_epi32(f0, f2),
                              _mm_unpacklo_epi32(f1, f3), _mm_unpackhi_epi32(f1, f3)};
        for (int i = 0; i < 4; ++i) {
            // g[i] holds two finished rows, 2i in its low 8 bytes and 2i + 1 in its high 8, so the
            // odd row is moved down for Store8. The even row keeps its neighbour in the upper
            // half, which Store8 ignores.
            r[half * 8 + 2 * i] = g[i];
            r[half * 8 + 2 * i + 1] = _mm_unpackhi_epi64(g[i], g[i]);
        }
    }
}

inline __m128i Abs16(__m128i a, __m128i b) {
    return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a));
}
inline __m128i Clamp16(__m128i v, __m128i lo, __m128i hi) {
    return _mm_min_epi16(_mm_max_epi16(v, lo), hi);
}
inline __m128i Select(__m128i m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
inline __m128i Lo16(__m128i v) {
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
inline __m128i Hi16(__m128i v) {
    return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}

// Samples of one half of the lanes, widened.
struct Half {
    __m128i p3, p2, p1, p0, q0, q1, q2, q3;
};

inline Half Widen(const Lines& l, bool hi) {
    auto w = [hi](__m128i v) { return hi ? Hi16(v) : Lo16(v); };
    return {w(l.p3), w(l.p2), w(l.p1), w(l.p0), w(l.q0), w(l.q1), w(l.q2), w(l.q3)};
}

// A lane becomes -1 when all three differences are strictly below their limits and 0 otherwise.
// With alpha or beta 0 no lane passes, since a distance is at least 0.
inline __m128i EdgeMask(const Half& h, __m128i alpha, __m128i beta) {
    return _mm_and_si128(_mm_cmplt_epi16(Abs16(h.p0, h.q0), alpha),
                         _mm_and_si128(_mm_cmplt_epi16(Abs16(h.p1, h.p0), beta),
                                       _mm_cmplt_epi16(Abs16(h.q1, h.q0), beta)));
}

// Clip3(-tc, tc, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3).
inline __m128i Delta(const Half& h, __m128i tc) {
    // With p1 58, p0 60, q0 70 and q1 72 the sum is 40 - 14 + 4 = 30 and the shift gives 3, which
    // a tc of 2 cuts to 2. The shift is arithmetic because the sum can be negative.
    const __m128i d = _mm_srai_epi16(
        _mm_add_epi16(
            _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(h.q0, h.p0), 2), _mm_sub_epi16(h.p1, h.q1)),
            _mm_set1_epi16(4)),
        3);
    return Clamp16(d, _mm_sub_epi16(_mm_setzero_si128(), tc), tc);
}

// bS below 4: p1, p0, q0, q1 of one half change.
inline void LumaNormalHalf(Half& h, __m128i alpha, __m128i beta, __m128i tc0) {
    const __m128i mask =
        _mm_and_si128(EdgeMask(h, alpha, beta), _mm_cmpgt_epi16(tc0, _mm_set1_epi16(-1)));
    const __m128i apm = _mm_and_si128(mask, _mm_cmplt_epi16(Abs16(h.p2, h.p0), beta));
    const __m128i aqm = _mm_and_si128(mask, _mm_cmplt_epi16(Abs16(h.q2, h.q0), beta));
    // A passing compare is -1, so subtracting it adds one: tc0 2 with both sides flat gives tc 4.
    const __m128i tc = _mm_sub_epi16(_mm_sub_epi16(tc0, apm), aqm);
    // Lanes with tc0 -1 clamp between 1 and -1 and come out as -1, so the mask has to clear them
    // here.
    const __m128i d = _mm_and_si128(Delta(h, tc), mask);
    const __m128i avg =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(h.p0, h.q0), _mm_set1_epi16(1)), 1);
    const __m128i ntc0 = _mm_sub_epi16(_mm_setzero_si128(), tc0);
    // The outer samples are limited by tc0, not by the widened tc. With p2 50, p1 58, p0 60 and q0
    // 70, avg is 65 and (50 + 65 - 116) >> 1 is -1, so p1 becomes 57 for a tc0 of 1 or more.
    const __m128i dp1 =
        Clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(h.p2, avg), _mm_slli_epi16(h.p1, 1)), 1),
                ntc0, tc0);
    const __m128i dq1 =
        Clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(h.q2, avg), _mm_slli_epi16(h.q1, 1)), 1),
                ntc0, tc0);
    // All changes were derived from the unfiltered samples above, so the writes come last. p0 + d
    // and q0 - d may leave 0..255, for example 254 + 3; Narrow saturates them.
    h.p1 = _mm_add_epi16(h.p1, _mm_and_si128(dp1, apm));
    h.q1 = _mm_add_epi16(h.q1, _mm_and_si128(dq1, aqm));
    h.p0 = _mm_add_epi16(h.p0, d);
    h.q0 = _mm_sub_epi16(h.q0, d);
}

// The bS 4 results for one side: x0 is the sample next to the edge, y0 and
// y1 the samples across it.
struct StrongSide {
    __m128i x0, x1, x2, x0Weak;
};

inline StrongSide Strong(__m128i x3, __m128i x2, __m128i x1, __m128i x0, __m128i y0, __m128i y1) {
    const __m128i two = _mm_set1_epi16(2);
    // s carries a rounding term of 2, which becomes the needed 4 when s is doubled. With x3 to x0
    // all 10 and y0, y1 both 18, s is 40 and the results are x0 13, x1 12, x2 11 and x0Weak 12, a
    // ramp towards the other side.
    const __m128i s = _mm_add_epi16(_mm_add_epi16(x1, _mm_add_epi16(x0, y0)), two);  // x1+x0+y0+2
    StrongSide r;
    // (x2 + 2 x1 + 2 x0 + 2 y0 + y1 + 4) >> 3
    r.x0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(x2, _mm_slli_epi16(s, 1)), y1), 3);
    // (x2 + x1 + x0 + y0 + 2) >> 2
    r.x1 = _mm_srai_epi16(_mm_add_epi16(s, x2), 2);
    // (2 x3 + 3 x2 + x1 + x0 + y0 + 4) >> 3
    r.x2 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x3, 1),
                                                      _mm_add_epi16(x2, _mm_slli_epi16(x2, 1))),
                                        _mm_add_epi16(s, two)),
                          3);
    // (2 x1 + x0 + y1 + 2) >> 2
    r.x0Weak = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x1, 1), x0), _mm_add_epi16(y1, two)), 2);
    return r;
}

// bS 4: up to three samples on each side change.
inline void LumaStrongHalf(Half& h, __m128i alpha, __m128i beta) {
    const __m128i mask = EdgeMask(h, alpha, beta);
    const __m128i two = _mm_set1_epi16(2);
    // The long filters need a step below (alpha >> 2) + 2, so with alpha 40 a step of 11 qualifies
    // and 12 does not. A larger step that still passes the mask gets the weak result on both
    // sides.
    const __m128i strong = _mm_and_si128(
        mask, _mm_cmplt_epi16(Abs16(h.p0, h.q0), _mm_add_epi16(_mm_srai_epi16(alpha, 2), two)));
    const __m128i apm = _mm_and_si128(strong, _mm_cmplt_epi16(Abs16(h.p2, h.p0), beta));
    const __m128i aqm = _mm_and_si128(strong, _mm_cmplt_epi16(Abs16(h.q2, h.q0), beta));
    const StrongSide p = Strong(h.p3, h.p2, h.p1, h.p0, h.q0, h.q1);
    // The q side is the mirror image, with p0 and p1 as the samples across. Both sides are
    // computed before h is written, because each reads the other's unfiltered samples.
    const StrongSide q = Strong(h.q3, h.q2, h.q1, h.q0, h.p0, h.p1);
    const __m128i np = _mm_andnot_si128(apm, mask);
    const __m128i nq = _mm_andnot_si128(aqm, mask);
    h.p0 = Select(apm, p.x0, Select(np, p.x0Weak, h.p0));
    h.p1 = Select(apm, p.x1, h.p1);
    h.p2 = Select(apm, p.x2, h.p2);
    h.q0 = Select(aqm, q.x0, Select(nq, q.x0Weak, h.q0));
    h.q1 = Select(aqm, q.x1, h.q1);
    h.q2 = Select(aqm, q.x2, h.q2);
}

// tc0 selects the filter: a pointer means bS below 4 with a limit per lane, null means bS 4.
// Nothing beyond p1 and q1 is read, so the outer fields may hold anything.
inline void ChromaHalf(Half& h, __m128i alpha, __m128i beta, const __m128i* tc0) {
    __m128i mask = EdgeMask(h, alpha, beta);
    if (tc0) {
        mask = _mm_and_si128(mask, _mm_cmpgt_epi16(*tc0, _mm_set1_epi16(-1)));
        // Chroma has no flatness tests and uses tc0 + 1, so a tc0 of 0 still allows a change of 1.
        const __m128i d = _mm_and_si128(Delta(h, _mm_add_epi16(*tc0, _mm_set1_epi16(1))), mask);
        h.p0 = _mm_add_epi16(h.p0, d);
        h.q0 = _mm_sub_epi16(h.q0, d);
    } else {
        const __m128i two = _mm_set1_epi16(2);
        const __m128i p0w = _mm_srai_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(h.p1, 1), h.p0), _mm_add_epi16(h.q1, two)),
            2);
        const __m128i q0w = _mm_srai_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(h.q1, 1), h.q0), _mm_add_epi16(h.p1, two)),
            2);
        h.p0 = Select(mask, p0w, h.p0);
        h.q0 = Select(mask, q0w, h.q0);
    }
}

// packus saturates to 0..255, which is the final clip of the delta filters. p3 and q3 are left out
// because no filter changes them, so l keeps them as loaded.
inline void Narrow(Lines& l, const Half& lo, const Half& hi) {
    l.p2 = _mm_packus_epi16(lo.p2, hi.p2);
    l.p1 = _mm_packus_epi16(lo.p1, hi.p1);
    l.p0 = _mm_packus_epi16(lo.p0, hi.p0);
    l.q0 = _mm_packus_epi16(lo.q0, hi.q0);
    l.q1 = _mm_packus_epi16(lo.q1, hi.q1);
    l.q2 = _mm_packus_epi16(lo.q2, hi.q2);
}

inline __m128i Load32(const int8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Sign-extends the low 8 bytes of v into 16-bit lanes.
inline __m128i SignedLo16(__m128i v) {
    // Pairing a byte with itself puts it in the high half of the word, so the shift brings its
    // sign down: 0xFF becomes 0xFFFF and then -1, 3 becomes 0x0303 and then 3.
    return _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8);
}

enum class Kind { Normal, Strong, Chroma, ChromaStrong };

// Widens l, filters the two halves independently and packs them back into l. tc0s is read for
// Normal and Chroma alone, so the strong kinds may pass null; alpha and beta must fit a signed
// 16-bit lane.
template <Kind K>
void FilterLines(Lines& l, int alpha, int beta, const int8_t* tc0s) {
    const __m128i a = _mm_set1_epi16(int16_t(alpha));
    const __m128i b = _mm_set1_epi16(int16_t(beta));
    Half lo = Widen(l, false);
    Half hi = Widen(l, true);
    if constexpr (K == Kind::Normal) {
        // Lanes are lines: tc0[k] covers four of them.
        const __m128i t = Load32(tc0s);
        const __m128i t2 = _mm_unpacklo_epi8(t, t);
        // For tc0 values 1, 2, 3, 4 this is 1111 2222 3333 4444. Lanes 0-7 take the 1s and 2s; the
        // upper half is moved down below because SignedLo16 reads the low 8 bytes.
        const __m128i t4 = _mm_unpacklo_epi8(t2, t2);
        LumaNormalHalf(lo, a, b, SignedLo16(t4));
        LumaNormalHalf(hi, a, b, SignedLo16(_mm_unpackhi_epi64(t4, t4)));
    } else if constexpr (K == Kind::Strong) {
        LumaStrongHalf(lo, a, b);
        LumaStrongHalf(hi, a, b);
    } else if constexpr (K == Kind::Chroma) {
        // Cb lines in the low half, Cr lines in the high half, tc0[k] for two each.
        const __m128i t = Load32(tc0s);
        // tc0 values 1, 2, 3, 4 spread to 11223344, and both planes use the same eight limits.
        const __m128i tc = SignedLo16(_mm_unpacklo_epi8(t, t));
        ChromaHalf(lo, a, b, &tc);
        ChromaHalf(hi, a, b, &tc);
    } else {
        ChromaHalf(lo, a, b, nullptr);
        ChromaHalf(hi, a, b, nullptr);
    }
    Narrow(l, lo, hi);
}

// Horizontal edges: the lines across the edge are whole rows.
template <Kind K>
void LumaH(uint8_t* pix, int pitch, int alpha, int beta, const int8_t* tc0s) {
    Lines l;
    l.p3 = Load16(pix - 4 * pitch);
    l.p2 = Load16(pix - 3 * pitch);
    l.p1 = Load16(pix - 2 * pitch);
    l.p0 = Load16(pix - pitch);
    l.q0 = Load16(pix);
    l.q1 = Load16(pix + pitch);
    l.q2 = Load16(pix + 2 * pitch);
    l.q3 = Load16(pix + 3 * pitch);
    FilterLines<K>(l, alpha, beta, tc0s);
    Store16(pix - 3 * pitch, l.p2);
    Store16(pix - 2 * pitch, l.p1);
    Store16(pix - pitch, l.p0);
    Store16(pix, l.q0);
    Store16(pix + pitch, l.q1);
    Store16(pix + 2 * pitch, l.q2);
}

// Vertical edges: 16 rows of p3..q3 transposed into lanes and back.
template <Kind K>
void EdgeV(uint8_t* top, uint8_t* bottom, int pitch, int alpha, int beta, const int8_t* tc0s) {
    __m128i r[16];
    for (int i = 0; i < 8; ++i) {
        // top and bottom are the upper and lower eight rows of a luma edge, or the Cb and Cr rows
        // of a chroma edge. Starting 4 samples left of q0 puts p3 in column 0.
        r[i] = Load8(top + i * pitch - 4);
        r[8 + i] = Load8(bottom + i * pitch - 4);
    }
    Lines l = Transpose16x8(r);
    FilterLines<K>(l, alpha, beta, tc0s);
    Transpose8x16(l, r);
    for (int i = 0; i < 8; ++i) {
        Store8(top + i * pitch - 4, r[i]);
        Store8(bottom + i * pitch - 4, r[8 + i]);
    }
}

void LumaEdgeV(uint8_t* pix, int pitch, int alpha, int beta, const int8_t* tc0) {
    EdgeV<Kind::Normal>(pix, pix + 8 * pitch, pitch, alpha, beta, tc0);
}
void LumaEdgeH(uint8_t* pix, int pitch, int alpha, int beta, const int8_t* tc0) {
    LumaH<Kind::Normal>(pix, pitch, alpha, beta, tc0);
}
void LumaStrongV(uint8_t* pix, int pitch, int alpha, int beta) {
    EdgeV<Kind::Strong>(pix, pix + 8 * pitch, pitch, alpha, beta, nullptr);
}
void LumaStrongH(uint8_t* pix, int pitch, int alpha, int beta) {
    LumaH<Kind::Strong>(pix, pitch, alpha, beta, nullptr);
}

template <Kind K>
void ChromaH(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta, const int8_t* tc0s) {
    auto load = [&](int row) {
        return _mm_unpacklo_epi64(Load8(u + row * pitch), Load8(v + row * pitch));
    };
    auto store = [&](int row, __m128i x) {
        Store8(u + row * pitch, x);
        Store8(v + row * pitch, _mm_unpackhi_epi64(x, x));
    };
    Lines l;
    // ChromaHalf ignores these four, yet Widen and Narrow still process them, so zeros give them a
    // defined value. Picture rows beyond p1 and q1 are not read.
    l.p3 = l.p2 = l.q2 = l.q3 = _mm_setzero_si128();
    l.p1 = load(-2);
    l.p0 = load(-1);
    l.q0 = load(0);
    l.q1 = load(1);
    FilterLines<K>(l, alpha, beta, tc0s);
    store(-1, l.p0);
    store(0, l.q0);
}

void ChromaEdgeV(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta, const int8_t* tc0) {
    EdgeV<Kind::Chroma>(u, v, pitch, alpha, beta, tc0);
}
void ChromaEdgeH(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta, const int8_t* tc0) {
    ChromaH<Kind::Chroma>(u, v, pitch, alpha, beta, tc0);
}
void ChromaStrongV(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta) {
    EdgeV<Kind::ChromaStrong>(u, v, pitch, alpha, beta, nullptr);
}
void ChromaStrongH(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta) {
    ChromaH<Kind::ChromaStrong>(u, v, pitch, alpha, beta, nullptr);
}

}  // namespace

// Replaces the eight edge filter entries and leaves the others, strength included, as they were.
// The V routines serve vertical edges, whose samples need the transpose.
void H264InstallDeblockSse2(H264Dsp* dsp) {
    dsp->lumaEdge[kH264VerticalEdge] = LumaEdgeV;
    dsp->lumaEdge[kH264HorizontalEdge] = LumaEdgeH;
    dsp->lumaStrong[kH264VerticalEdge] = LumaStrongV;
    dsp->lumaStrong[kH264HorizontalEdge] = LumaStrongH;
    dsp->chromaEdge[kH264VerticalEdge] = ChromaEdgeV;
    dsp->chromaEdge[kH264HorizontalEdge] = ChromaEdgeH;
    dsp->chromaStrong[kH264VerticalEdge] = ChromaStrongV;
    dsp->chromaStrong[kH264HorizontalEdge] = ChromaStrongH;
}
