// Vector rows written once over an instruction-set layer. A translation unit
// defines CC_TARGET (the function attribute of its instruction set) and, in
// its own namespace, a struct Isa with the vector type V, the lane count N
// (16-bit lanes) and the operations below, then includes this file inside
// that namespace. Nothing here may be shared between two instruction sets.
//
// Isa operations: Zero, Set1, Add, Sub, MulLo, MulHiU (unsigned high half),
// SubsU, DecIfZero (v - 1 where a is 0), IncIfGt (v + 1 where a > b, signed),
// Xor, Srai4 (16-bit lanes); Load8 (N bytes, widened), LoadEven (2N bytes,
// the even ones widened), StoreQuads (three channel vectors as N 4-byte
// pixels c0, c1, c2, 0), these three in one lane order of the instruction
// set's choosing (pixel j in the lane Load8 puts byte j in, StoreQuads
// writing memory order). Rows whose pixel pairs share a chroma sample use
// the instruction set's own lane order, which saves it reordering at the
// store: LoadChroma2 (N chroma bytes widened), LoadPairs (2N luma bytes as N
// pairs, pair j beside chroma lane j), EvenBytes and OddBytes (a pair's
// first and second byte), Bytes2 (two vectors saturated to bytes and
// alternated) and StorePlanar (three such byte vectors as 2N 4-byte pixels
// c0, c1, c2, 0 in memory order).

struct Terms16 {
    V yKh, yKl, yAh, x8000, x7FFF;
    V kh[4], kl[4], ah[4], ke[4];
};

CC_TARGET inline Terms16 MakeTerms(const ColorConvRgbTerms& k) {
    Terms16 t;
    t.yKh = Isa::Set1(k.yKh);
    t.yKl = Isa::Set1(k.yKl);
    t.yAh = Isa::Set1(k.yAh);
    t.x8000 = Isa::Set1(0x8000);
    t.x7FFF = Isa::Set1(0x7FFF);
    for (int j = 0; j < 4; ++j) {
        t.kh[j] = Isa::Set1(k.kh[j]);
        t.kl[j] = Isa::Set1(k.kl[j]);
        t.ah[j] = Isa::Set1(k.ah[j]);
        t.ke[j] = Isa::Set1(k.ke[j]);
    }
    return t;
}

// One chroma term of N samples (see ColorConvRgbTerms): with the carry
// offsets, or with the low half's carry worked out (ke then holds ~al, ah
// one more than the high half).
template <bool Offsets>
CC_TARGET inline V Term(const Terms16& t, int j, V c) {
    if (Offsets) {
        V hi = Isa::MulHiU(Isa::Add(c, t.ke[j]), t.kl[j]);
        return Isa::Add(Isa::Add(t.ah[j], Isa::MulLo(c, t.kh[j])), hi);
    }
    V lo = Isa::MulLo(c, t.kl[j]);
    V v = Isa::Add(Isa::Add(t.ah[j], Isa::MulLo(c, t.kh[j])), Isa::MulHiU(c, t.kl[j]));
    return Isa::DecIfZero(v, Isa::SubsU(lo, t.ke[j]));
}
// The U low term has no constant, hence no carry (its ke and ah are 0).
CC_TARGET inline V TermNoConst(const Terms16& t, int j, V c) {
    return Isa::Add(Isa::MulLo(c, t.kh[j]), Isa::MulHiU(c, t.kl[j]));
}

// What one chroma sample contributes to its pixels: blue and red high
// halves, the low halves turned into carry limits, and the green high half;
// the three high halves carry the luma's constant yAh.
struct Chroma {
    V ub, nux, vr, nvx, uvg;
};

template <bool Offsets>
CC_TARGET inline Chroma ChromaOf(const Terms16& t, V cb, V cr) {
    Chroma ch;
    V ul = TermNoConst(t, kTermULow, cb), vl = Term<Offsets>(t, kTermVLow, cr);
    ch.ub = Term<Offsets>(t, kTermUHigh, cb);
    ch.vr = Term<Offsets>(t, kTermVHigh, cr);
    // A low half l carries into the high half when the luma's low half is
    // above ~l (unsigned); signed compares need both sides moved by 0x8000.
    ch.nux = Isa::Xor(ul, t.x7FFF);
    ch.nvx = Isa::Xor(vl, t.x7FFF);
    ch.uvg = Isa::Add(Isa::Add(ul, vl), t.yAh);
    return ch;
}

// The three channels of N pixels, before saturation (the sums' high halves
// shifted right by 4, signed).
CC_TARGET inline void Channels(const Terms16& t, V y, const Chroma& ch, V* b, V* g, V* r) {
    V th = Isa::Add(Isa::MulLo(y, t.yKh), Isa::MulHiU(y, t.yKl));
    V tlx = Isa::Xor(Isa::MulLo(y, t.yKl), t.x8000);
    *b = Isa::Srai4(Isa::IncIfGt(Isa::Add(ch.ub, th), tlx, ch.nux));
    *r = Isa::Srai4(Isa::IncIfGt(Isa::Add(ch.vr, th), tlx, ch.nvx));
    *g = Isa::Srai4(Isa::Add(ch.uvg, th));
}

// N pixels from their luma and chroma; channels land as signed values that
// the store saturates to 0 .. 255.
template <bool Bgrx>
CC_TARGET inline void Pixels(const Terms16& t, V y, const Chroma& ch, uint8_t* d) {
    V b, g, r;
    Channels(t, y, ch, &b, &g, &r);
    Isa::StoreQuads(d, Bgrx ? b : r, g, Bgrx ? r : b);
}

// 2N pixels of one row from N luma pairs (LoadPairs order) and the N chroma
// samples the pairs take (LoadChroma2 order): the even and the odd pixels
// share each chroma lane, so no lane is doubled.
template <bool Bgrx>
CC_TARGET inline void PairPixels(const Terms16& t, V pairs, const Chroma& ch, uint8_t* d) {
    V be, ge, re, bo, go, ro;
    Channels(t, Isa::EvenBytes(pairs), ch, &be, &ge, &re);
    Channels(t, Isa::OddBytes(pairs), ch, &bo, &go, &ro);
    const V b = Isa::Bytes2(be, bo), g = Isa::Bytes2(ge, go), r = Isa::Bytes2(re, ro);
    Isa::StorePlanar(d, Bgrx ? b : r, g, Bgrx ? r : b);
}

template <bool Bgrx, bool Offsets>
CC_TARGET void Rows2With(const ColorConvI420Band& s, int32_t width, int32_t pairs,
                         const ColorConvRgbTerms& k) {
    const Terms16 t = MakeTerms(k);
    constexpr int32_t N = Isa::N;
    for (int32_t i = 0; i < pairs; ++i) {
        const uint8_t* y0 = s.y + 2 * i * s.yPitch;
        const uint8_t* y1 = y0 + s.yPitch;
        const uint8_t* u = s.u + i * s.uPitch;
        const uint8_t* v = s.v + i * s.vPitch;
        uint8_t* d0 = s.d + 2 * i * s.dPitch;
        uint8_t* d1 = d0 + s.dPitch;
        int32_t x = 0;
        for (; x + 2 * N <= width; x += 2 * N) {
            const Chroma ch =
                ChromaOf<Offsets>(t, Isa::LoadChroma2(u + x / 2), Isa::LoadChroma2(v + x / 2));
            PairPixels<Bgrx>(t, Isa::LoadPairs(y0 + x), ch, d0 + 4 * x);
            PairPixels<Bgrx>(t, Isa::LoadPairs(y1 + x), ch, d1 + 4 * x);
        }
        if (x < width) {
            const ColorConvI420Band tail{y0 + x,   u + x / 2, v + x / 2, d0 + 4 * x,
                                         s.yPitch, 0,         0,         s.dPitch};
            (Bgrx ? ColorConvI420ToBgrx2C : ColorConvI420ToRgbx2C)(tail, width - x, 1, k);
        }
    }
}

template <bool Bgrx, bool Offsets>
CC_TARGET void RowHalfWith(const ColorConvI420Band& s, int32_t width, int32_t rows,
                           int32_t lumaReadable, const ColorConvRgbTerms& k) {
    const Terms16 t = MakeTerms(k);
    constexpr int32_t N = Isa::N;
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* y = s.y + i * s.yPitch;
        const uint8_t* u = s.u + i * s.uPitch;
        const uint8_t* v = s.v + i * s.vPitch;
        uint8_t* d = s.d + i * s.dPitch;
        int32_t x = 0;
        for (; x + N <= width && 2 * (x + N) <= lumaReadable; x += N)
            Pixels<Bgrx>(t, Isa::LoadEven(y + 2 * x),
                         ChromaOf<Offsets>(t, Isa::Load8(u + x), Isa::Load8(v + x)), d + 4 * x);
        if (x < width) {
            const ColorConvI420Band tail{y + 2 * x, u + x, v + x, d + 4 * x, 0, 0, 0, 0};
            (Bgrx ? ColorConvI420ToBgrxHalfC : ColorConvI420ToRgbxHalfC)(tail, width - x, 1,
                                                                         lumaReadable - 2 * x, k);
        }
    }
}

template <bool Bgrx>
CC_TARGET void Rows2(const ColorConvI420Band& s, int32_t width, int32_t pairs,
                     const ColorConvRgbTerms& k) {
    (k.offsets ? Rows2With<Bgrx, true> : Rows2With<Bgrx, false>)(s, width, pairs, k);
}

template <bool Bgrx>
CC_TARGET void RowHalf(const ColorConvI420Band& s, int32_t width, int32_t rows,
                       int32_t lumaReadable, const ColorConvRgbTerms& k) {
    (k.offsets ? RowHalfWith<Bgrx, true> : RowHalfWith<Bgrx, false>)(s, width, rows, lumaReadable,
                                                                     k);
}
