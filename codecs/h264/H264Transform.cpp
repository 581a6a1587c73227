// Inverse transforms and the tables they share with the macroblock layer.
#include "codecs/h264/H264Core.h"

// Rebuilds H.264 residuals and adds them to 8-bit predicted samples. The DC routines work in place
// and turn DC levels into scaled coefficients; the 4x4 routines take scaled coefficients, round,
// shift by 6 and add to dst with clipping. The full and DC-only versions go into the routine
// table, and both zero what they consume. H264AddSingleCoefficient gets the full transform's
// samples from just a position and a value.
const uint8_t kH264ChromaQp[52] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                   13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                   26, 27, 28, 29, 29, 30, 31, 32, 32, 33, 34, 34, 35,
                                   35, 36, 36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};

const uint8_t kH264ZigZag[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};

static inline uint8_t Clip255(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void H264InverseTransform4x4(uint8_t* dst, int pitch, int16_t* coeffs) {
    int t[16];
    for (int i = 0; i < 4; ++i) {
        const int16_t* d = coeffs + i * 4;
        const int e0 = d[0] + d[2];
        const int e1 = d[0] - d[2];
        const int e2 = (d[1] >> 1) - d[3];
        const int e3 = d[1] + (d[3] >> 1);
        t[i * 4 + 0] = e0 + e3;
        t[i * 4 + 1] = e1 + e2;
        t[i * 4 + 2] = e1 - e2;
        t[i * 4 + 3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {
        // The rounding term sits in e0 and e1 because each output uses exactly one of them, so
        // each gets 32 once before the shift.
        const int e0 = t[j] + t[8 + j] + 32;
        const int e1 = t[j] - t[8 + j] + 32;
        const int e2 = (t[4 + j] >> 1) - t[12 + j];
        const int e3 = t[4 + j] + (t[12 + j] >> 1);
        dst[j] = Clip255(dst[j] + ((e0 + e3) >> 6));
        dst[pitch + j] = Clip255(dst[pitch + j] + ((e1 + e2) >> 6));
        dst[2 * pitch + j] = Clip255(dst[2 * pitch + j] + ((e1 - e2) >> 6));
        dst[3 * pitch + j] = Clip255(dst[3 * pitch + j] + ((e0 - e3) >> 6));
    }
    for (int i = 0; i < 16; ++i) coeffs[i] = 0;
}

static void InverseTransformDc(uint8_t* dst, int pitch, int16_t* coeffs) {
    // A lone DC reaches all 16 positions unchanged, so one rounded value serves the block: 100
    // gives 132 >> 6 = 2. The other 15 coefficients must already be zero, since they are neither
    // read nor cleared.
    const int d = (coeffs[0] + 32) >> 6;
    coeffs[0] = 0;
    for (int y = 0; y < 4; ++y, dst += pitch)
        for (int x = 0; x < 4; ++x) dst[x] = Clip255(dst[x] + d);
}

void H264InstallTransformRoutines(H264Dsp* dsp) {
    dsp->idctAdd = H264InverseTransform4x4;
    dsp->idctDcAdd = InverseTransformDc;
}

// 1-D output of a single coefficient at frequency f.
static inline void SinglePattern(int f, int x, int out[4]) {
    switch (f) {
        case 0:
            out[0] = out[1] = out[2] = out[3] = x;
            break;
        case 1:
            out[0] = x;
            out[1] = x >> 1;
            out[2] = -(x >> 1);
            out[3] = -x;
            break;
        case 2:
            out[0] = x;
            out[1] = -x;
            out[2] = -x;
            out[3] = x;
            break;
        default:
            out[0] = x >> 1;
            out[1] = -x;
            out[2] = x;
            out[3] = -(x >> 1);
            break;
    }
}

void H264AddSingleCoefficient(uint8_t* dst, int pitch, int pos, int value) {
    int h[4];
    // pos is a raster index 0..15: the low two bits pick the horizontal frequency, the rest the
    // vertical. For pos 6 and value 64, h is 64, -64, -64, 64, and column 0 adds 1, 1, 0, -1
    // downwards.
    SinglePattern(pos & 3, value, h);
    for (int j = 0; j < 4; ++j) {
        int v[4];
        SinglePattern(pos >> 2, h[j], v);
        for (int i = 0; i < 4; ++i) {
            uint8_t* p = dst + i * pitch + j;
            *p = Clip255(*p + ((v[i] + 32) >> 6));
        }
    }
}

static const uint8_t kEvenScale[6] = {10, 11, 13, 14, 16, 18};

static inline int16_t Sat16(int64_t v) {
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

void H264InverseLumaDc(int16_t* dc, int qp) {
    int t[16];
    for (int i = 0; i < 4; ++i) {
        const int16_t* x = dc + i * 4;
        const int a = x[0] + x[1];
        const int b = x[0] - x[1];
        const int c = x[2] + x[3];
        const int d = x[2] - x[3];
        t[i * 4 + 0] = a + c;
        t[i * 4 + 1] = a - c;
        t[i * 4 + 2] = b - d;
        t[i * 4 + 3] = b + d;
    }
    // Six steps of qp double the scale: qp 28 gives 16 << 4 = 256, so a sum of 3 becomes 770 >> 2
    // = 192.
    const int64_t scale = int64_t(kEvenScale[qp % 6]) << (qp / 6);
    for (int j = 0; j < 4; ++j) {
        const int a = t[j] + t[4 + j];
        const int b = t[j] - t[4 + j];
        const int c = t[8 + j] + t[12 + j];
        const int d = t[8 + j] - t[12 + j];
        dc[j] = Sat16(((a + c) * scale + 2) >> 2);
        dc[4 + j] = Sat16(((a - c) * scale + 2) >> 2);
        dc[8 + j] = Sat16(((b - d) * scale + 2) >> 2);
        dc[12 + j] = Sat16(((b + d) * scale + 2) >> 2);
    }
}

void H264InverseChromaDc(int16_t* dc, int qpc) {
    const int64_t scale = int64_t(kEvenScale[qpc % 6]) << (qpc / 6);
    const int c0 = dc[0], c1 = dc[1], c2 = dc[2], c3 = dc[3];
    // The shift rounds down with no rounding term: at qpc 1 the scale is 11, so a sum of 1 gives 5
    // and -1 gives -6.
    dc[0] = Sat16(((c0 + c1 + c2 + c3) * scale) >> 1);
    dc[1] = Sat16(((c0 - c1 + c2 - c3) * scale) >> 1);
    dc[2] = Sat16(((c0 + c1 - c2 - c3) * scale) >> 1);
    dc[3] = Sat16(((c0 - c1 - c2 + c3) * scale) >> 1);
}
