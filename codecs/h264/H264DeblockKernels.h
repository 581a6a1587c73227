// Deblocking edge kernels on 128-bit registers, shared by the files built
// for SSE2 and for AVX2: the 16 lines of a luma edge, or 8 lines of Cb next
// to 8 lines of Cr, are the 16 lanes; the arithmetic runs on 16-bit lanes so
// every intermediate is exact (two halves with SSE2, one 256-bit register with
// AVX2). Everything has internal linkage on purpose: each including file gets
// its own copy built for its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstring>

#include "codecs/h264/H264Dsp.h"

// Register types as template arguments lose only their may-alias attribute,
// which no kernel relies on: they never stand for memory.
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace {  // NOLINT: one copy per instruction set, see above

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
            r[half * 8 + 2 * i] = g[i];
            r[half * 8 + 2 * i + 1] = _mm_unpackhi_epi64(g[i], g[i]);
        }
    }
}

// 16-bit lane arithmetic on either register width.
inline __m128i Add(__m128i a, __m128i b) {
    return _mm_add_epi16(a, b);
}
inline __m128i Sub(__m128i a, __m128i b) {
    return _mm_sub_epi16(a, b);
}
inline __m128i Max(__m128i a, __m128i b) {
    return _mm_max_epi16(a, b);
}
inline __m128i Min(__m128i a, __m128i b) {
    return _mm_min_epi16(a, b);
}
inline __m128i Gt(__m128i a, __m128i b) {
    return _mm_cmpgt_epi16(a, b);
}
inline __m128i And(__m128i a, __m128i b) {
    return _mm_and_si128(a, b);
}
inline __m128i AndNot(__m128i a, __m128i b) {
    return _mm_andnot_si128(a, b);
}
inline __m128i Or(__m128i a, __m128i b) {
    return _mm_or_si128(a, b);
}
template <int N>
inline __m128i Shl(__m128i a) {
    return _mm_slli_epi16(a, N);
}
template <int N>
inline __m128i Sar(__m128i a) {
    return _mm_srai_epi16(a, N);
}
template <int N>
inline __m128i Shr(__m128i a) {
    return _mm_srli_epi16(a, N);
}
template <typename V>
inline V Splat(int v);
template <>
inline __m128i Splat<__m128i>(int v) {
    return _mm_set1_epi16(int16_t(v));
}
#ifdef __AVX2__
inline __m256i Add(__m256i a, __m256i b) {
    return _mm256_add_epi16(a, b);
}
inline __m256i Sub(__m256i a, __m256i b) {
    return _mm256_sub_epi16(a, b);
}
inline __m256i Max(__m256i a, __m256i b) {
    return _mm256_max_epi16(a, b);
}
inline __m256i Min(__m256i a, __m256i b) {
    return _mm256_min_epi16(a, b);
}
inline __m256i Gt(__m256i a, __m256i b) {
    return _mm256_cmpgt_epi16(a, b);
}
inline __m256i And(__m256i a, __m256i b) {
    return _mm256_and_si256(a, b);
}
inline __m256i AndNot(__m256i a, __m256i b) {
    return _mm256_andnot_si256(a, b);
}
inline __m256i Or(__m256i a, __m256i b) {
    return _mm256_or_si256(a, b);
}
template <int N>
inline __m256i Shl(__m256i a) {
    return _mm256_slli_epi16(a, N);
}
template <int N>
inline __m256i Sar(__m256i a) {
    return _mm256_srai_epi16(a, N);
}
template <int N>
inline __m256i Shr(__m256i a) {
    return _mm256_srli_epi16(a, N);
}
template <>
inline __m256i Splat<__m256i>(int v) {
    return _mm256_set1_epi16(int16_t(v));
}
#endif

template <typename V>
inline V Lt(V a, V b) {
    return Gt(b, a);
}
template <typename V>
inline V Abs(V a, V b) {
    return Max(Sub(a, b), Sub(b, a));
}
template <typename V>
inline V Clamp(V v, V lo, V hi) {
    return Min(Max(v, lo), hi);
}
template <typename V>
inline V Select(V m, V a, V b) {
    return Or(And(m, a), AndNot(m, b));
}

// Samples of the lanes filtered together, widened to 16 bits.
template <typename V>
struct Half {
    V p3, p2, p1, p0, q0, q1, q2, q3;
};

template <typename V>
inline V EdgeMask(const Half<V>& h, V alpha, V beta) {
    return And(Lt(Abs(h.p0, h.q0), alpha),
               And(Lt(Abs(h.p1, h.p0), beta), Lt(Abs(h.q1, h.q0), beta)));
}

// Clip3(-tc, tc, (((q0 - p0) << 2) + (p1 - q1) + 4) >> 3).
template <typename V>
inline V Delta(const Half<V>& h, V tc) {
    const V d = Sar<3>(Add(Add(Shl<2>(Sub(h.q0, h.p0)), Sub(h.p1, h.q1)), Splat<V>(4)));
    return Clamp(d, Sub(Splat<V>(0), tc), tc);
}

// bS below 4: p1, p0, q0, q1 change.
template <typename V>
inline void LumaNormalHalf(Half<V>& h, V alpha, V beta, V tc0) {
    const V mask = And(EdgeMask(h, alpha, beta), Gt(tc0, Splat<V>(-1)));
    const V apm = And(mask, Lt(Abs(h.p2, h.p0), beta));
    const V aqm = And(mask, Lt(Abs(h.q2, h.q0), beta));
    const V tc = Sub(Sub(tc0, apm), aqm);
    const V d = And(Delta(h, tc), mask);
    const V avg = Shr<1>(Add(Add(h.p0, h.q0), Splat<V>(1)));
    const V ntc0 = Sub(Splat<V>(0), tc0);
    const V dp1 = Clamp(Sar<1>(Sub(Add(h.p2, avg), Shl<1>(h.p1))), ntc0, tc0);
    const V dq1 = Clamp(Sar<1>(Sub(Add(h.q2, avg), Shl<1>(h.q1))), ntc0, tc0);
    h.p1 = Add(h.p1, And(dp1, apm));
    h.q1 = Add(h.q1, And(dq1, aqm));
    h.p0 = Add(h.p0, d);
    h.q0 = Sub(h.q0, d);
}

// The bS 4 results for one side: x0 is the sample next to the edge, y0 and
// y1 the samples across it.
template <typename V>
struct StrongSide {
    V x0, x1, x2, x0Weak;
};

template <typename V>
inline StrongSide<V> Strong(V x3, V x2, V x1, V x0, V y0, V y1) {
    const V two = Splat<V>(2);
    const V s = Add(Add(x1, Add(x0, y0)), two);  // x1+x0+y0+2
    StrongSide<V> r;
    // (x2 + 2 x1 + 2 x0 + 2 y0 + y1 + 4) >> 3
    r.x0 = Sar<3>(Add(Add(x2, Shl<1>(s)), y1));
    // (x2 + x1 + x0 + y0 + 2) >> 2
    r.x1 = Sar<2>(Add(s, x2));
    // (2 x3 + 3 x2 + x1 + x0 + y0 + 4) >> 3
    r.x2 = Sar<3>(Add(Add(Shl<1>(x3), Add(x2, Shl<1>(x2))), Add(s, two)));
    // (2 x1 + x0 + y1 + 2) >> 2
    r.x0Weak = Sar<2>(Add(Add(Shl<1>(x1), x0), Add(y1, two)));
    return r;
}

// bS 4: up to three samples on each side change.
template <typename V>
inline void LumaStrongHalf(Half<V>& h, V alpha, V beta) {
    const V mask = EdgeMask(h, alpha, beta);
    const V strong = And(mask, Lt(Abs(h.p0, h.q0), Add(Sar<2>(alpha), Splat<V>(2))));
    const V apm = And(strong, Lt(Abs(h.p2, h.p0), beta));
    const V aqm = And(strong, Lt(Abs(h.q2, h.q0), beta));
    const StrongSide<V> p = Strong(h.p3, h.p2, h.p1, h.p0, h.q0, h.q1);
    const StrongSide<V> q = Strong(h.q3, h.q2, h.q1, h.q0, h.p0, h.p1);
    const V np = AndNot(apm, mask);
    const V nq = AndNot(aqm, mask);
    h.p0 = Select(apm, p.x0, Select(np, p.x0Weak, h.p0));
    h.p1 = Select(apm, p.x1, h.p1);
    h.p2 = Select(apm, p.x2, h.p2);
    h.q0 = Select(aqm, q.x0, Select(nq, q.x0Weak, h.q0));
    h.q1 = Select(aqm, q.x1, h.q1);
    h.q2 = Select(aqm, q.x2, h.q2);
}

template <typename V>
inline void ChromaHalf(Half<V>& h, V alpha, V beta, const V* tc0) {
    V mask = EdgeMask(h, alpha, beta);
    if (tc0) {
        mask = And(mask, Gt(*tc0, Splat<V>(-1)));
        const V d = And(Delta(h, Add(*tc0, Splat<V>(1))), mask);
        h.p0 = Add(h.p0, d);
        h.q0 = Sub(h.q0, d);
    } else {
        const V two = Splat<V>(2);
        const V p0w = Sar<2>(Add(Add(Shl<1>(h.p1), h.p0), Add(h.q1, two)));
        const V q0w = Sar<2>(Add(Add(Shl<1>(h.q1), h.q0), Add(h.p1, two)));
        h.p0 = Select(mask, p0w, h.p0);
        h.q0 = Select(mask, q0w, h.q0);
    }
}

inline __m128i Load32(const int8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline __m128i Load32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Sign-extends the low 8 bytes of v into 16-bit lanes.
inline __m128i SignedLo16(__m128i v) {
    return _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8);
}

enum class Kind { Normal, Strong, Chroma, ChromaStrong };

// Runs the kernel of kind K on lanes of 16 bits, given tC0 per lane as 16
// signed bytes (Normal and Chroma only).
template <Kind K, typename V>
inline void FilterHalf(Half<V>& h, V a, V b, V tc) {
    if constexpr (K == Kind::Normal)
        LumaNormalHalf(h, a, b, tc);
    else if constexpr (K == Kind::Strong)
        LumaStrongHalf(h, a, b);
    else if constexpr (K == Kind::Chroma)
        ChromaHalf(h, a, b, &tc);
    else
        ChromaHalf<V>(h, a, b, nullptr);
}

// tC0 of each of the 16 lanes as bytes: luma lanes are lines and tc0[k]
// covers four of them; chroma has Cb lines in the low half and Cr lines in
// the high half, tc0[k] for two each.
template <Kind K>
inline __m128i LaneTc(const int8_t* tc0s) {
    if constexpr (K == Kind::Normal) {
        const __m128i t2 = _mm_unpacklo_epi8(Load32(tc0s), Load32(tc0s));
        return _mm_unpacklo_epi8(t2, t2);
    } else if constexpr (K == Kind::Chroma) {
        const __m128i t2 = _mm_unpacklo_epi8(Load32(tc0s), Load32(tc0s));
        return _mm_unpacklo_epi64(t2, t2);
    } else {
        (void)tc0s;
        return _mm_setzero_si128();
    }
}

template <Kind K>
void FilterLines(Lines& l, int alpha, int beta, const int8_t* tc0s) {
    const __m128i tc = LaneTc<K>(tc0s);
#ifdef __AVX2__
    // All 16 lanes at once in 16-bit halves of one register.
    auto w = [](__m128i v) { return _mm256_cvtepu8_epi16(v); };
    Half<__m256i> h{w(l.p3), w(l.p2), w(l.p1), w(l.p0), w(l.q0), w(l.q1), w(l.q2), w(l.q3)};
    FilterHalf<K>(h, Splat<__m256i>(alpha), Splat<__m256i>(beta), _mm256_cvtepi8_epi16(tc));
    auto n = [](__m256i v) {
        return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    };
    l.p2 = n(h.p2);
    l.p1 = n(h.p1);
    l.p0 = n(h.p0);
    l.q0 = n(h.q0);
    l.q1 = n(h.q1);
    l.q2 = n(h.q2);
#else
    const __m128i a = Splat<__m128i>(alpha);
    const __m128i b = Splat<__m128i>(beta);
    const __m128i z = _mm_setzero_si128();
    auto lo = [z](__m128i v) { return _mm_unpacklo_epi8(v, z); };
    auto hi = [z](__m128i v) { return _mm_unpackhi_epi8(v, z); };
    Half<__m128i> L{lo(l.p3), lo(l.p2), lo(l.p1), lo(l.p0), lo(l.q0), lo(l.q1), lo(l.q2), lo(l.q3)};
    Half<__m128i> H{hi(l.p3), hi(l.p2), hi(l.p1), hi(l.p0), hi(l.q0), hi(l.q1), hi(l.q2), hi(l.q3)};
    FilterHalf<K>(L, a, b, SignedLo16(tc));
    FilterHalf<K>(H, a, b, SignedLo16(_mm_unpackhi_epi64(tc, tc)));
    l.p2 = _mm_packus_epi16(L.p2, H.p2);
    l.p1 = _mm_packus_epi16(L.p1, H.p1);
    l.p0 = _mm_packus_epi16(L.p0, H.p0);
    l.q0 = _mm_packus_epi16(L.q0, H.q0);
    l.q1 = _mm_packus_epi16(L.q1, H.q1);
    l.q2 = _mm_packus_epi16(L.q2, H.q2);
#endif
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
        r[i] = Load8(top + i * pitch - 4);
        r[8 + i] = Load8(bottom + i * pitch - 4);
    }
    Lines l = Transpose16x8(r);
    FilterLines<K>(l, alpha, beta, tc0s);
#ifdef __AVX2__
    if constexpr (K == Kind::Normal) {
        // Only p1..q1 change: four bytes a row back, each stored straight
        // from its lane.
        const __m128i lo01 = _mm_unpacklo_epi8(l.p1, l.p0);
        const __m128i hi01 = _mm_unpackhi_epi8(l.p1, l.p0);
        const __m128i lo23 = _mm_unpacklo_epi8(l.q0, l.q1);
        const __m128i hi23 = _mm_unpackhi_epi8(l.q0, l.q1);
        auto put4 = [&](uint8_t* row, __m128i rows4) {
            const int32_t r0 = _mm_cvtsi128_si32(rows4);
            const int32_t r1 = _mm_extract_epi32(rows4, 1);
            const int32_t r2 = _mm_extract_epi32(rows4, 2);
            const int32_t r3 = _mm_extract_epi32(rows4, 3);
            std::memcpy(row - 2, &r0, 4);
            std::memcpy(row + pitch - 2, &r1, 4);
            std::memcpy(row + 2 * pitch - 2, &r2, 4);
            std::memcpy(row + 3 * pitch - 2, &r3, 4);
        };
        put4(top, _mm_unpacklo_epi16(lo01, lo23));
        put4(top + 4 * pitch, _mm_unpackhi_epi16(lo01, lo23));
        put4(bottom, _mm_unpacklo_epi16(hi01, hi23));
        put4(bottom + 4 * pitch, _mm_unpackhi_epi16(hi01, hi23));
        return;
    }
#endif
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
    l.p3 = l.p2 = l.q2 = l.q3 = _mm_setzero_si128();
    l.p1 = load(-2);
    l.p0 = load(-1);
    l.q0 = load(0);
    l.q1 = load(1);
    FilterLines<K>(l, alpha, beta, tc0s);
    store(-1, l.p0);
    store(0, l.q0);
}

// Vertical chroma edges read only p1..q1 and change only p0 and q0: 4
// samples of each of the 16 rows in, 2 out, with no 8-wide transposes.
template <Kind K>
void ChromaV(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta, const int8_t* tc0s) {
    __m128i a[8];
    for (int i = 0; i < 4; ++i) {
        a[i] =
            _mm_unpacklo_epi8(Load32(u + 2 * i * pitch - 2), Load32(u + (2 * i + 1) * pitch - 2));
        a[4 + i] =
            _mm_unpacklo_epi8(Load32(v + 2 * i * pitch - 2), Load32(v + (2 * i + 1) * pitch - 2));
    }
    // Four rows each, every column as one 32-bit lane.
    const __m128i c0 = _mm_unpacklo_epi16(a[0], a[1]);
    const __m128i c1 = _mm_unpacklo_epi16(a[2], a[3]);
    const __m128i c2 = _mm_unpacklo_epi16(a[4], a[5]);
    const __m128i c3 = _mm_unpacklo_epi16(a[6], a[7]);
    // Columns 0 and 1, then 2 and 3, of the eight rows of each plane.
    const __m128i d0 = _mm_unpacklo_epi32(c0, c1);
    const __m128i d1 = _mm_unpackhi_epi32(c0, c1);
    const __m128i e0 = _mm_unpacklo_epi32(c2, c3);
    const __m128i e1 = _mm_unpackhi_epi32(c2, c3);
    Lines l;
    l.p3 = l.p2 = l.q2 = l.q3 = _mm_setzero_si128();
    l.p1 = _mm_unpacklo_epi64(d0, e0);
    l.p0 = _mm_unpackhi_epi64(d0, e0);
    l.q0 = _mm_unpacklo_epi64(d1, e1);
    l.q1 = _mm_unpackhi_epi64(d1, e1);
    FilterLines<K>(l, alpha, beta, tc0s);
    alignas(16) uint16_t pairs[16];  // p0 | q0 << 8 per row, Cb rows then Cr rows
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi8(l.p0, l.q0));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 8), _mm_unpackhi_epi8(l.p0, l.q0));
    for (int i = 0; i < 8; ++i) {
        std::memcpy(u + i * pitch - 1, &pairs[i], 2);
        std::memcpy(v + i * pitch - 1, &pairs[8 + i], 2);
    }
}

void ChromaEdgeV(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta, const int8_t* tc0) {
    ChromaV<Kind::Chroma>(u, v, pitch, alpha, beta, tc0);
}
void ChromaEdgeH(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta, const int8_t* tc0) {
    ChromaH<Kind::Chroma>(u, v, pitch, alpha, beta, tc0);
}
void ChromaStrongV(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta) {
    ChromaV<Kind::ChromaStrong>(u, v, pitch, alpha, beta, nullptr);
}
void ChromaStrongH(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta) {
    ChromaH<Kind::ChromaStrong>(u, v, pitch, alpha, beta, nullptr);
}

}  // namespace
