// Motion compensation: quarter-sample luma and eighth-sample chroma.
#include <cstring>

#include "codecs/h264/H264Core.h"

namespace {

// The interpolation filters can go below 0 or above 255 next to sharp edges, so their results must
// pass through here before being stored as bytes.
inline uint8_t Clip255(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Six-tap filter centred between p[0] and p[s]; s is 1 for a row and the pitch for a column. The
// weights sum to 32, so the caller must round and shift by 5. With 8-bit input the result lies
// between -2550 and 10710, which fits int16_t.
inline int Tap6(const uint8_t* p, int s) {
    return p[-2 * s] - 5 * p[-s] + 20 * p[0] + 20 * p[s] - 5 * p[2 * s] + p[3 * s];
}

constexpr int kTmp = 16;  // stride of the temporary planes

template <int W>
void Copy(const uint8_t* src, uint8_t* dst, int pitch, int h) {
    // Row by row, because W is narrower than the pitch.
    for (int y = 0; y < h; ++y) std::memcpy(dst + y * pitch, src + y * pitch, W);
}

// b: horizontal half sample.
template <int W>
void HalfH(const uint8_t* src, int pitch, int h, uint8_t* out, int os) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * pitch;
        for (int x = 0; x < W; ++x) out[y * os + x] = Clip255((Tap6(s + x, 1) + 16) >> 5);
    }
}

// h: vertical half sample.
template <int W>
void HalfV(const uint8_t* src, int pitch, int h, uint8_t* out, int os) {
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * pitch;
        for (int x = 0; x < W; ++x) out[y * os + x] = Clip255((Tap6(s + x, pitch) + 16) >> 5);
    }
}

// j: centre sample from unclipped horizontal intermediates.
template <int W>
void Center(const uint8_t* src, int pitch, int h, uint8_t* out, int os) {
    // The second pass needs two rows above the block and three below, hence 16 + 5 rows. This
    // limits W and h to 16.
    int16_t mid[(16 + 5) * 16];
    for (int y = -2; y < h + 3; ++y) {
        const uint8_t* s = src + y * pitch;
        // Kept at full precision: rounding or clipping here would change the final centre sample.
        // Row y is stored at index y + 2, so the first row is -2.
        for (int x = 0; x < W; ++x) mid[(y + 2) * 16 + x] = int16_t(Tap6(s + x, 1));
    }
    for (int y = 0; y < h; ++y) {
        const int16_t* m = mid + (y + 2) * 16;
        for (int x = 0; x < W; ++x) {
            // The same six taps run down the columns of mid, whose stride is 16. Values can reach
            // several hundred thousand, so the sum needs a 32-bit int.
            const int v =
                m[x - 32] - 5 * m[x - 16] + 20 * m[x] + 20 * m[x + 16] - 5 * m[x + 32] + m[x + 48];
            // Two passes each scale by 32, together 1024, so rounding adds 512 and shifts by 10.
            out[y * os + x] = Clip255((v + 512) >> 10);
        }
    }
}

// Averages two predictions, rounding halves up: 3 and 4 give (3 + 4 + 1) >> 1 = 4.
template <int W>
void Avg(const uint8_t* a, int as, const uint8_t* b, int bs, uint8_t* dst, int pitch, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < W; ++x)
            dst[y * pitch + x] = uint8_t((a[y * as + x] + b[y * bs + x] + 1) >> 1);
}

// One routine per quarter-sample position (fx, fy).
template <int W, int FX, int FY>
void Luma(const uint8_t* src, uint8_t* dst, int p, int h) {
    // Room for the largest block, 16 by 16, at stride kTmp; h must not exceed 16.
    uint8_t t1[16 * 16];
    uint8_t t2[16 * 16];
    if constexpr (FX == 0 && FY == 0) {
        Copy<W>(src, dst, p, h);
    } else if constexpr (FY == 0) {
        if constexpr (FX == 2) {
            HalfH<W>(src, p, h, dst, p);
        } else {
            HalfH<W>(src, p, h, t1, kTmp);
            // A quarter position averages the half sample with its nearer whole sample: the left
            // one for FX 1, the right one for FX 3.
            Avg<W>(t1, kTmp, src + (FX == 3 ? 1 : 0), p, dst, p, h);
        }
    } else if constexpr (FX == 0) {
        if constexpr (FY == 2) {
            HalfV<W>(src, p, h, dst, p);
        } else {
            HalfV<W>(src, p, h, t1, kTmp);
            // Same rule vertically: FY 1 takes the sample above the half position, FY 3 the one a
            // line below.
            Avg<W>(t1, kTmp, src + (FY == 3 ? p : 0), p, dst, p, h);
        }
    } else if constexpr (FX == 2 && FY == 2) {
        Center<W>(src, p, h, dst, p);
    } else if constexpr (FX == 2) {
        // f, q: average of j with b of this or the next line.
        Center<W>(src, p, h, t1, kTmp);
        HalfH<W>(src + (FY == 3 ? p : 0), p, h, t2, kTmp);
        Avg<W>(t1, kTmp, t2, kTmp, dst, p, h);
    } else if constexpr (FY == 2) {
        // i, k: average of j with h of this or the next column.
        Center<W>(src, p, h, t1, kTmp);
        HalfV<W>(src + (FX == 3 ? 1 : 0), p, h, t2, kTmp);
        Avg<W>(t1, kTmp, t2, kTmp, dst, p, h);
    } else {
        // e, g, p, r: average of a b and an h.
        HalfH<W>(src + (FY == 3 ? p : 0), p, h, t1, kTmp);
        HalfV<W>(src + (FX == 3 ? 1 : 0), p, h, t2, kTmp);
        Avg<W>(t1, kTmp, t2, kTmp, dst, p, h);
    }
}

// Turns the run-time width into a template argument. Any width other than 16 or 8 is handled as 4.
template <int FX, int FY>
void LumaAny(const uint8_t* src, uint8_t* dst, int pitch, int w, int h) {
    switch (w) {
        case 16:
            Luma<16, FX, FY>(src, dst, pitch, h);
            break;
        case 8:
            Luma<8, FX, FY>(src, dst, pitch, h);
            break;
        default:
            Luma<4, FX, FY>(src, dst, pitch, h);
            break;
    }
}

// Bilinear chroma prediction in eighths of a sample. src and dst must not overlap, as __restrict
// promises.
template <int W>
void ChromaW(const uint8_t* __restrict src, uint8_t* __restrict dst, int pitch, int h, int fx,
             int fy) {
    if (fx == 0 && fy == 0) {
        for (int y = 0; y < h; ++y) std::memcpy(dst + y * pitch, src + y * pitch, W);
        return;
    }
    // With one fraction zero, two of the four weights vanish and the others share a factor of 8,
    // so this gives the same result as the general formula without reading the unused neighbours.
    // For fx = 2, samples 100 and 108 give (6 * 100 + 2 * 108 + 4) >> 3 = 102.
    if (fx == 0 || fy == 0) {
        // One-dimensional: the second tap is the next column or the next line.
        const int step = fx ? 1 : pitch;
        const int b = fx ? fx : fy;
        const int a = 8 - b;
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = src + y * pitch;
            uint8_t* d = dst + y * pitch;
            for (int x = 0; x < W; ++x) d[x] = uint8_t((a * s[x] + b * s[x + step] + 4) >> 3);
        }
        return;
    }
    // The four weights always sum to 64, so no clipping is needed. For fx = 2, fy = 4 they are 24,
    // 8, 24 and 8.
    const int a = (8 - fx) * (8 - fy);
    const int b = fx * (8 - fy);
    const int c = (8 - fx) * fy;
    const int d = fx * fy;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + y * pitch;
        const uint8_t* t = s + pitch;
        uint8_t* o = dst + y * pitch;
        for (int x = 0; x < W; ++x)
            o[x] = uint8_t((a * s[x] + b * s[x + 1] + c * t[x] + d * t[x + 1] + 32) >> 6);
    }
}

void Chroma(const uint8_t* src, uint8_t* dst, int pitch, int w, int h, int fx, int fy) {
    switch (w) {
        case 8:
            ChromaW<8>(src, dst, pitch, h, fx, fy);
            break;
        case 4:
            ChromaW<4>(src, dst, pitch, h, fx, fy);
            break;
        default:
            ChromaW<2>(src, dst, pitch, h, fx, fy);
            break;
    }
}

}  // namespace

// The table runs through fx first, then fy, and must stay in that order because
// H264PredictPartition indexes it with fy * 4 + fx.
void H264InstallMcRoutines(H264Dsp* dsp) {
    static constexpr H264LumaMcFn kLuma[16] = {
        LumaAny<0, 0>, LumaAny<1, 0>, LumaAny<2, 0>, LumaAny<3, 0>, LumaAny<0, 1>, LumaAny<1, 1>,
        LumaAny<2, 1>, LumaAny<3, 1>, LumaAny<0, 2>, LumaAny<1, 2>, LumaAny<2, 2>, LumaAny<3, 2>,
        LumaAny<0, 3>, LumaAny<1, 3>, LumaAny<2, 3>, LumaAny<3, 3>,
    };
    for (int i = 0; i < 16; ++i) dsp->lumaMc[i] = kLuma[i];
    dsp->chromaMc = Chroma;
}

// Predicts one luma partition and its two chroma blocks from list 0. The vector is in quarter luma
// samples; x, y, w and h are in luma samples.
void H264PredictPartition(H264Core* c, int refIdx, int w, int h, int x, int y, const int16_t* mv) {
    H264FrameStore* cur = c->currentPicture;
    // An index outside the list marks the picture damaged and leaves the partition unwritten.
    if (refIdx < 0 || refIdx >= c->shortTermCount + c->longTermCount || refIdx > 15) {
        cur->damaged = 1;
        return;
    }
    // An empty slot falls back to entry 0, so there is still something to predict from.
    const H264FrameStore* ref = c->refPicList0[refIdx] ? c->refPicList0[refIdx] : c->refPicList0[0];
    // A reference the decoder does not hold (or one built on such) leaves
    // the picture other than the encoder meant.
    if (!ref || ref != c->refPicList0[refIdx] || ref->damaged) cur->damaged = 1;
    if (!ref) return;
    const int mvx = mv[0];
    const int mvy = mv[1];
    // The arithmetic shift rounds down, so the fraction is never negative: -3 gives whole part -1
    // and fraction 1, that is -1 + 1/4.
    int ix = mvx >> 2;
    int iy = mvy >> 2;
    int fx = mvx & 3;
    int fy = mvy & 3;
    // Blocks wholly beyond the extended border see only replicated edge
    // samples, so clamping them keeps every read inside the margin.
    const int maxX = 16 * c->mbW + 1;
    const int maxY = 16 * c->mbH + 1;
    // A 16-wide block at -18 ends at column -3, so it lies fully outside the picture. Dropping the
    // fraction also drops the horizontal filter and its extra columns. For x = 0 and mvx = -100,
    // ix goes from -25 to -18.
    if (x + ix < -18) {
        ix = -18 - x;
        fx = 0;
    } else if (x + ix > maxX) {
        ix = maxX - x;
        fx = 0;
    }
    if (y + iy < -18) {
        iy = -18 - y;
        fy = 0;
    } else if (y + iy > maxY) {
        iy = maxY - y;
        fy = 0;
    }
    // One pitch serves both pictures, so reference and current frame must share the same layout.
    const int pitch = cur->pitch;
    c->dsp.lumaMc[fy * 4 + fx](ref->originY + (x + ix) + (y + iy) * pitch,
                               cur->originY + x + y * pitch, pitch, w, h);
    const int cp = pitch / 2;
    // Chroma has half the resolution, so the luma vector counts eighths here. mvx = 13 gives ix =
    // 3, a chroma offset of 1 and a fraction of 5. Using the clamped ix and iy keeps chroma within
    // its margin too.
    const int so = (ix >> 1) + (x >> 1) + ((iy >> 1) + (y >> 1)) * cp;
    const int doff = (x >> 1) + (y >> 1) * cp;
    c->dsp.chromaMc(ref->originU + so, cur->originU + doff, cp, w >> 1, h >> 1, mvx & 7, mvy & 7);
    c->dsp.chromaMc(ref->originV + so, cur->originV + doff, cp, w >> 1, h >> 1, mvx & 7, mvy & 7);
}
