// Inverse MDCT through a DCT-IV computed with an N/4-point complex FFT in
// 32-bit fixed point, then windowing and overlap-add.
#include <cstring>

#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacDsp.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacTables.h"

namespace {

struct BitRev {
    uint16_t rev512[512];
    uint16_t rev64[64];
    BitRev() {
        for (int i = 0; i < 512; i++) {
            int r = 0;
            for (int b = 0; b < 9; b++) r |= ((i >> b) & 1) << (8 - b);
            rev512[i] = (uint16_t)r;
        }
        for (int i = 0; i < 64; i++) {
            int r = 0;
            for (int b = 0; b < 6; b++) r |= ((i >> b) & 1) << (5 - b);
            rev64[i] = (uint16_t)r;
        }
    }
};
const BitRev kBitRev;

// Twiddles of the radix-4 passes in the routine table's layout: for block
// length 4q, per k < q the factors of its second, third and fourth quarter,
// Q30 (the pass's quarter scaling folded in).
struct Radix4Twiddles {
    int32_t q4[4 * 6], q16[16 * 6], q64[64 * 6];
    static void Fill(int32_t* t, int q) {
        int s = 128 / q;
        for (int k = 0; k < q; k++) {
            const int idx[3] = {4 * (k * s), 2 * (k * s), 6 * (k * s)};
            for (int j = 0; j < 3; j++)
                for (int c = 0; c < 2; c++)
                    t[2 * q * j + 2 * k + c] =
                        (int32_t)(((int64_t)kFftTwiddle512[idx[j] + c] + 1) >> 1);
        }
    }
    Radix4Twiddles() {
        Fill(q4, 4);
        Fill(q16, 16);
        Fill(q64, 64);
    }
    const int32_t* For(int q) const { return q == 4 ? q4 : (q == 16 ? q16 : q64); }
};
const Radix4Twiddles kRadix4Twiddles;

// The last stage's twiddles of the 32-point transform, exp(-2 pi i k / 32),
// Q31.
struct Radix2Twiddles32 {
    int32_t w[32];
    Radix2Twiddles32() {
        for (int k = 0; k < 32; k++) w[k] = kFftTwiddle512[32 * (k / 2) + k % 2];
    }
};
const Radix2Twiddles32 kRadix2Tw32;
const int32_t* const kRadix2Twiddles32 = kRadix2Tw32.w;

// The transform's input rotations by bit-reversed index, the order the
// routine table reads them in.
struct PreTwiddles {
    int32_t preLong[1024], preShort[128];
    static void Fill(const int32_t* pre, const uint16_t* rev, int h, int32_t* out) {
        for (int k = 0; k < h; k++) {
            out[2 * rev[k]] = pre[2 * k];
            out[2 * rev[k] + 1] = pre[2 * k + 1];
        }
    }
    PreTwiddles() {
        Fill(kPreTwiddleLong, kBitRev.rev512, 512, preLong);
        Fill(kPreTwiddleShort, kBitRev.rev64, 64, preShort);
    }
};
const PreTwiddles kTwiddles;

// Rising long windows reversed: the falling halves read forward.
struct FallingWindows {
    int32_t sine[1024], kbd[1024];
    FallingWindows() {
        for (int n = 0; n < 1024; n++) {
            sine[n] = kSineWinLong[1023 - n];
            kbd[n] = kKbdWinLong[1023 - n];
        }
    }
};
const FallingWindows kFalling;

}  // namespace

void AacFftReordered(int32_t* z, int h, int n) {
    const AacDspTable& dsp = AacDsp();
    dsp.fft4(z, h);
    int len = 8;
    for (; 2 * len <= n; len *= 4) dsp.radix4(z, h, len / 2, kRadix4Twiddles.For(len / 2));
    // One radix-2 stage is left for 32 and 512 points.
    if (len <= n) dsp.radix2(z, h, len / 2, len == 512 ? kFftTwiddle512 : kRadix2Twiddles32);
}

namespace {

inline int32_t Windowed(int32_t x, int32_t w) {
    return AacMulHi(x, w);
}

}  // namespace

// DCT-IV of m = n/2 spectral values into `out`, scaled by 1/n.
void AacImdct(int longBlock, int32_t* spec, int32_t* out, int guardBits) {
    int m = longBlock ? 1024 : 128;
    int h = m / 2;
    const int32_t* pre = longBlock ? kTwiddles.preLong : kTwiddles.preShort;
    const int32_t* post = longBlock ? kPostTwiddleLong : kPostTwiddleShort;
    const uint16_t* rev = longBlock ? kBitRev.rev512 : kBitRev.rev64;
    // Quiet spectra are lifted first so the halving FFT keeps their low bits
    // (below 2^30 then); the pairs go straight to their bit-reversed slots.
    int up = guardBits > 1 ? guardBits - 1 : 0;
    int32_t* z = out;  // h complex values
    for (int k = 0; k < h; k++) {
        int j = rev[k];
        z[2 * j] = (int32_t)((int64_t)spec[2 * k] * ((int64_t)1 << up));
        z[2 * j + 1] = (int32_t)((int64_t)spec[m - 1 - 2 * k] * ((int64_t)1 << up));
    }
    const AacDspTable& dsp = AacDsp();
    dsp.cmulHi(z, pre, z, h);
    AacFftReordered(z, h, h);
    dsp.imdctPost(z, post, h, up);
}

namespace {

// Sample n of the 2N-point inverse transform from the DCT-IV output u (N/2
// values), by the transform's symmetries.
inline int32_t XAt(const int32_t* u, int n, int n4) {
    if (n < n4) return u[n + n4];
    if (n < 3 * n4) return -u[3 * n4 - 1 - n];
    return -u[n - 3 * n4];
}

}  // namespace

int AacFilterBank(AACDecCore* core, const AacIcsInfo* ics, int32_t* spec, int16_t* out, int ch) {
    if (!core || !ics || !spec || !out || ch < 0 || ch >= kAacChannelBuffers) return -1;
    int32_t* ov = core->overlap + ch * 1024;
    int32_t* u = core->imdct;
    int shape = ics->windowShape, prev = core->prevShape[ch];
    const int32_t* longPrev = prev ? kKbdWinLong : kSineWinLong;
    const int32_t* shortCur = shape ? kKbdWinShort : kSineWinShort;
    const int32_t* shortPrev = prev ? kKbdWinShort : kSineWinShort;

    uint32_t orMag = 0;
    for (int i = 0; i < 1024; i++) orMag |= (uint32_t)(spec[i] < 0 ? -(int64_t)spec[i] : spec[i]);
    int guard = AacGuardBits(orMag);

    if (ics->windowSequence == AAC_EIGHT_SHORT) {
        int32_t* buf = core->imdct + 1024;  // 2048 values
        memset(buf, 0, 2048 * sizeof(int32_t));
        for (int j = 0; j < 8; j++) {
            AacImdct(0, spec + 128 * j, u, guard);
            const int32_t* rise = j == 0 ? shortPrev : shortCur;
            int32_t* dst = buf + 448 + 128 * j;
            for (int n = 0; n < 128; n++) dst[n] += Windowed(XAt(u, n, 64), rise[n]);
            for (int n = 0; n < 128; n++)
                dst[128 + n] += Windowed(XAt(u, 128 + n, 64), shortCur[127 - n]);
        }
        for (int n = 0; n < 1024; n++)
            out[n] = AacSat16((int32_t)(((int64_t)ov[n] + buf[n] + 4) >> 3));
        memcpy(ov, buf + 1024, 1024 * sizeof(int32_t));
        core->prevShape[ch] = (uint8_t)shape;
        return 0;
    }

    AacImdct(1, spec, u, guard);
    // x[n] = u[n + 512] (n < 512), -u[1535 - n] (512 <= n < 1536), -u[n - 1536].
    int32_t* x = core->imdct + 1024;  // the 2048-point transform output
    for (int n = 0; n < 512; n++) {
        x[n] = u[n + 512];
        x[1536 + n] = -u[n];
    }
    for (int n = 512; n < 1536; n++) x[n] = -u[1535 - n];
    int seq = ics->windowSequence;
    if (seq == AAC_LONG_STOP) {
        for (int n = 0; n < 448; n++) out[n] = AacSat16((int32_t)(((int64_t)ov[n] + 4) >> 3));
        for (int n = 448; n < 576; n++)
            out[n] =
                AacSat16((int32_t)(((int64_t)ov[n] + Windowed(x[n], shortPrev[n - 448]) + 4) >> 3));
        for (int n = 576; n < 1024; n++)
            out[n] = AacSat16((int32_t)(((int64_t)ov[n] + (x[n] >> 1) + 4) >> 3));
    } else {
        AacDsp().overlapOut(ov, x, longPrev, out, 1024);
    }
    const int32_t* y = x + 1024;
    if (seq == AAC_LONG_START) {
        for (int n = 0; n < 448; n++) ov[n] = y[n] >> 1;
        for (int n = 448; n < 576; n++) ov[n] = Windowed(y[n], shortCur[127 - (n - 448)]);
        for (int n = 576; n < 1024; n++) ov[n] = 0;
    } else {
        AacDsp().windowTail(y, shape ? kFalling.kbd : kFalling.sine, ov, 1024);
    }
    core->prevShape[ch] = (uint8_t)shape;
    return 0;
}
