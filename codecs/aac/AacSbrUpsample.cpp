// Stand-in for the SBR tool: doubles the rate of the core signal with a
// half-band interpolator, so streams that signal or imply SBR play at the rate
// their configuration announces. Replaced by the full SBR decoder.
#include <cstring>

#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacSbr.h"
#include "platform/media/PlatMem.h"

namespace {
constexpr int kTaps = 8;  // per side; odd output samples use 2 * kTaps inputs
// Half-band interpolator coefficients (windowed sinc), Q15, for the odd phase.
const int32_t kHalfBand[kTaps] = {20684, -6433, 3343, -1898, 1052, -526, 209, -47};
}  // namespace

struct SbrDecoder {
    int16_t history[2][2 * kTaps];
};

SbrDecoder* SbrOpen(uint8_t*, int, int, int, int) {
    SbrDecoder* s = (SbrDecoder*)PlatMemAlloc(nullptr, sizeof(SbrDecoder));
    if (s) PlatMemSet(s, 0, sizeof(*s));
    return s;
}

void SbrReset(SbrDecoder* sbr, int, int, int) {
    if (sbr) PlatMemSet(sbr, 0, sizeof(*sbr));
}

void SbrClose(SbrDecoder* sbr) {
    PlatMemFree(nullptr, sbr);
}

int SbrFoundPs(const SbrDecoder*) {
    return 0;
}

static void Upsample(int16_t* x, int16_t* hist) {
    // Work on history + 1024 new samples; the output is delayed by kTaps.
    int16_t in[1024 + 2 * kTaps];
    memcpy(in, hist, 2 * kTaps * sizeof(int16_t));
    memcpy(in + 2 * kTaps, x, 1024 * sizeof(int16_t));
    memcpy(hist, in + 1024, 2 * kTaps * sizeof(int16_t));
    for (int n = 0; n < 1024; n++) {
        const int16_t* c = in + n + kTaps;  // centre between c[-1] and c[0]
        int64_t acc = 0;
        for (int k = 0; k < kTaps; k++) acc += (int64_t)kHalfBand[k] * ((int32_t)c[-1 - k] + c[k]);
        x[2 * n] = c[-1];
        x[2 * n + 1] = AacSat16((int32_t)AacSat32((acc + (1 << 14)) >> 15));
    }
}

int SbrDecodeFrame(SbrDecoder* sbr, const SbrPayloadList*, int16_t* channel0, int* channels,
                   int probe) {
    if (!sbr || probe) return 0;
    Upsample(channel0, sbr->history[0]);
    if (*channels == 2) Upsample(channel0 + kAacChannelStride, sbr->history[1]);
    return 0;
}
