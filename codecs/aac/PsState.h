// The parametric stereo decoder's state, shared by its parser and its
// QMF-domain processing.
#pragma once

#include <cstdint>

constexpr int kPsMaxEnv = 5;       // four from the stream, one appended
constexpr int kPsParBands = 20;    // parameter bands of the 20-band configuration
constexpr int kPsHybBands = 10;    // hybrid sub-bands made from QMF bands 0..2
constexpr int kPsApQmfBands = 20;  // QMF bands 3..22 pass the all-pass chain
constexpr int kPsLongDelay = 14;   // slots, QMF bands 23..34

struct PsDecoder {
    // Bitstream fields; the header's are kept until a new header arrives.
    int headerSeen, psNew, started;
    int enableIid, enableIcc, enableExt, iidMode, iccMode, iidRes, iccRes, iidFine;
    int frameClass, numEnv;
    int border[kPsMaxEnv + 1];
    int iidDt[kPsMaxEnv], iccDt[kPsMaxEnv];
    int iid[kPsMaxEnv][34], icc[kPsMaxEnv][34];
    int lastIid[34], lastIcc[34];
    int lastIidRes, lastIccRes, lastIidFine;
    int curFine;  // IID scale of this frame's envelopes

    // Mixing matrices per parameter band (h11, h12, h21, h22), Q30.
    int32_t target[kPsParBands][4], running[kPsParBands][4], step[kPsParBands][4];
    int nextEnv;
    int bandLimit;

    // Transient detection per parameter band.
    int64_t peak[kPsParBands], diffSmooth[kPsParBands], powSmooth[kPsParBands];

    // Hybrid analysis input: QMF bands 0..2, the 13 newest slots (newest last).
    int32_t hybIn[3][13][2];
    // Two-slot input delay of the all-pass bands (10 hybrid, then QMF 3..22),
    // then the link buffers, delays 3, 4 and 5 slots; by slot first, so one
    // slot's bands lie side by side.
    int32_t inDelay[2][kPsHybBands + kPsApQmfBands][2];
    int32_t link0[3][kPsHybBands + kPsApQmfBands][2];
    int32_t link1[4][kPsHybBands + kPsApQmfBands][2];
    int32_t link2[5][kPsHybBands + kPsApQmfBands][2];
    // Plain delays: 14 slots for QMF bands 23..34, one slot above.
    int32_t longDelay[12][kPsLongDelay][2];
    int32_t shortDelay[64 - 35][2];
    int ringIn, ring0, ring1, ring2, ringLong;
};

void PsDecodeParams(PsDecoder* ps);
void PsEnvelopeMixing(PsDecoder* ps, int env);
