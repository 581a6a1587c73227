// Inverse MDCT through a DCT-IV computed with an N/4-point complex FFT in
// 32-bit fixed point, then windowing and overlap-add.
#include <cstring>

#include "codecs/aac/AacCore.h"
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

// In-place forward FFT of h complex points (interleaved), scaled by 1/h.
void Fft(int32_t* z, int h) {
    const uint16_t* rev = h == 512 ? kBitRev.rev512 : kBitRev.rev64;
    for (int i = 0; i < h; i++) {
        int j = rev[i];
        if (j > i) {
            int32_t t0 = z[2 * i], t1 = z[2 * i + 1];
            z[2 * i] = z[2 * j];
            z[2 * i + 1] = z[2 * j + 1];
            z[2 * j] = t0;
            z[2 * j + 1] = t1;
        }
    }
    int twStep = 512 / h;
    // First stage: twiddle 1.
    for (int i = 0; i < h; i += 2) {
        int32_t* a = z + 2 * i;
        int32_t* b = a + 2;
        int64_t ar = a[0], ai = a[1], br = b[0], bi = b[1];
        a[0] = (int32_t)((ar + br) >> 1);
        a[1] = (int32_t)((ai + bi) >> 1);
        b[0] = (int32_t)((ar - br) >> 1);
        b[1] = (int32_t)((ai - bi) >> 1);
    }
    for (int len = 4; len <= h; len <<= 1) {
        int half = len >> 1;
        int step = twStep * (h / len) * 2;
        for (int i = 0; i < h; i += len) {
            for (int k = 0; k < half; k++) {
                const int32_t* w = kFftTwiddle512 + 2 * (k * step / 2);
                int32_t* a = z + 2 * (i + k);
                int32_t* b = z + 2 * (i + k + half);
                int64_t tr = ((int64_t)b[0] * w[0] - (int64_t)b[1] * w[1]) >> 31;
                int64_t ti = ((int64_t)b[0] * w[1] + (int64_t)b[1] * w[0]) >> 31;
                int64_t ar = a[0], ai = a[1];
                a[0] = (int32_t)((ar + tr) >> 1);
                a[1] = (int32_t)((ai + ti) >> 1);
                b[0] = (int32_t)((ar - tr) >> 1);
                b[1] = (int32_t)((ai - ti) >> 1);
            }
        }
    }
}

inline int32_t Windowed(int32_t x, int32_t w) {
    return AacMulHi(x, w);
}

}  // namespace

// DCT-IV of m = n/2 spectral values into `out`, scaled by 1/n; `spec` is used
// as scratch for the complex sequence.
void AacImdct(int longBlock, int32_t* spec, int32_t* out, int guardBits) {
    int m = longBlock ? 1024 : 128;
    int h = m / 2;
    const int32_t* pre = longBlock ? kPreTwiddleLong : kPreTwiddleShort;
    const int32_t* post = longBlock ? kPostTwiddleLong : kPostTwiddleShort;
    // Quiet spectra are lifted first so the halving FFT keeps their low bits.
    int up = guardBits > 1 ? guardBits - 1 : 0;
    int32_t* z = out;  // h complex values
    for (int k = 0; k < h; k++) {
        int64_t a = (int64_t)spec[2 * k] << up, b = (int64_t)spec[m - 1 - 2 * k] << up;
        int64_t c = pre[2 * k], s = pre[2 * k + 1];
        z[2 * k] = (int32_t)((a * c - b * s) >> 32);
        z[2 * k + 1] = (int32_t)((a * s + b * c) >> 32);
    }
    Fft(z, h);
    memcpy(spec, z, (size_t)m * sizeof(int32_t));
    int64_t round = up ? (int64_t)1 << (up - 1) : 0;
    for (int j = 0; j < h; j++) {
        int64_t a = spec[2 * j], b = spec[2 * j + 1];
        int64_t c = post[2 * j], s = post[2 * j + 1];
        int64_t re = (a * c - b * s) >> 32, im = (a * s + b * c) >> 32;
        out[2 * j] = (int32_t)((re + round) >> up);
        out[m - 1 - 2 * j] = (int32_t)((-im + round) >> up);
    }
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
    const int32_t* longCur = shape ? kKbdWinLong : kSineWinLong;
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
    int seq = ics->windowSequence;
    for (int n = 0; n < 1024; n++) {
        int32_t x = XAt(u, n, 512), v;
        if (seq == AAC_LONG_STOP) {
            if (n < 448)
                v = 0;
            else if (n < 576)
                v = Windowed(x, shortPrev[n - 448]);
            else
                v = x >> 1;
        } else {
            v = Windowed(x, longPrev[n]);
        }
        out[n] = AacSat16((int32_t)(((int64_t)ov[n] + v + 4) >> 3));
    }
    for (int n = 0; n < 1024; n++) {
        int32_t x = XAt(u, 1024 + n, 512);
        if (seq == AAC_LONG_START) {
            if (n < 448)
                ov[n] = x >> 1;
            else if (n < 576)
                ov[n] = Windowed(x, shortCur[127 - (n - 448)]);
            else
                ov[n] = 0;
        } else {
            ov[n] = Windowed(x, longCur[1023 - n]);
        }
    }
    core->prevShape[ch] = (uint8_t)shape;
    return 0;
}
