// Parametric stereo: creation, the bitstream element and the decoding of its
// parameters into 20 bands per envelope with strictly increasing borders.
#include "codecs/aac/PsDecoder.h"

#include <cstring>

#include "codecs/aac/PsState.h"
#include "codecs/aac/SbrInternal.h"
#include "codecs/aac/SbrTables.h"
#include "platform/media/PlatMem.h"

namespace {

// Indexed by the mode modulo 3.
const int kBandsByRes[3] = {10, 20, 34};
// Envelope counts for fixed borders; 0 means the element brings no new envelope and the last one
// is repeated.
const int kEnvFixed[4] = {0, 1, 2, 4};

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// In place: differences to values, against the envelope before (time) or the
// band below (frequency); a stride of 2 spreads 10 bands to 20.
void PsDeltaDecode(int* v, const int* ref, bool time, int count, int stride, int lo, int hi) {
    // With stride 2, ref has already been spread to 20 bands, so coded band 3 finds its
    // predecessor at ref[6]. Across frequency the differences add up: 2, 1, -1 become 2, 3, 2.
    // Clamping at every step keeps later sums in range as well.
    if (time) {
        for (int j = 0; j < count; j++) v[j] = Clamp(ref[j * stride] + v[j], lo, hi);
    } else {
        v[0] = Clamp(v[0], lo, hi);
        for (int j = 1; j < count; j++) v[j] = Clamp(v[j - 1] + v[j], lo, hi);
    }
    // Goes from the top down so that no coded value is overwritten before it is read.
    if (stride == 2)
        for (int j = count - 1; j >= 0; j--) v[2 * j] = v[2 * j + 1] = v[j];
}

// 34 parameter bands onto 20, in place; sums are truncated toward zero.
void PsMap34To20(int* p) {
    // The weights of each row add up to its divisor, so a constant set keeps its value: all 5
    // gives (2 * 5 + 5) / 3 = 5. Entries 20 to 33 of p are left over and no longer meaningful.
    int q[20];
    q[0] = (2 * p[0] + p[1]) / 3;
    q[1] = (p[1] + 2 * p[2]) / 3;
    q[2] = (2 * p[3] + p[4]) / 3;
    q[3] = (p[4] + 2 * p[5]) / 3;
    q[4] = (p[6] + p[7]) / 2;
    q[5] = (p[8] + p[9]) / 2;
    q[6] = p[10];
    q[7] = p[11];
    q[8] = (p[12] + p[13]) / 2;
    q[9] = (p[14] + p[15]) / 2;
    for (int i = 0; i < 4; i++) q[10 + i] = p[16 + i];
    q[14] = (p[20] + p[21]) / 2;
    q[15] = (p[22] + p[23]) / 2;
    q[16] = (p[24] + p[25]) / 2;
    q[17] = (p[26] + p[27]) / 2;
    q[18] = (p[28] + p[29] + p[30] + p[31]) / 4;
    q[19] = (p[32] + p[33]) / 2;
    memcpy(p, q, sizeof(q));
}

}  // namespace

PsDecoder* PsOpen() {
    PsDecoder* ps = (PsDecoder*)PlatMemAlloc(nullptr, sizeof(PsDecoder));
    // PsReset accepts null, so a failed allocation simply returns null.
    PsReset(ps);
    return ps;
}

void PsReset(PsDecoder* ps) {
    // The matrices start at zero: the first envelope fades in from silence
    // rather than from an arbitrary gain.
    if (ps) memset(ps, 0, sizeof(*ps));
}

void PsClose(PsDecoder* ps) {
    PlatMemFree(nullptr, ps);
}

// Stores only raw differences; PsDecodeParams turns them into values at the start of the frame.
int PsParseData(PsDecoder* ps, AacBitReader* br, int payloadBits) {
    if (!ps || !br) return 0;
    size_t start = br->bitPos;
    auto used = [&]() { return (int)(br->bitPos - start); };
    // The header is optional: without one, the switches and modes of the last header stay in
    // force. That includes reserved modes, so such elements are skipped until another header
    // changes them.
    if (AacReadBit(br)) {
        ps->headerSeen = 1;
        ps->enableIid = (int)AacReadBit(br);
        if (ps->enableIid) ps->iidMode = (int)AacReadBits(br, 3);
        ps->enableIcc = (int)AacReadBit(br);
        if (ps->enableIcc) ps->iccMode = (int)AacReadBits(br, 3);
        ps->enableExt = (int)AacReadBit(br);
    }
    // Modes 6 and 7 are reserved: the element cannot be read further and
    // the previous parameters go on.
    if ((ps->enableIid && ps->iidMode > 5) || (ps->enableIcc && ps->iccMode > 5)) {
        ps->psNew = 0;
        int left = payloadBits - used();
        while (left > 0) {
            int n = left > 8 ? 8 : left;
            AacSkipBits(br, (unsigned)n);
            left -= n;
        }
        return used();
    }
    // Modes 3 to 5 repeat the band counts of 0 to 2 with finer intensity steps: mode 4 is fine
    // with 20 bands.
    ps->iidFine = ps->iidMode > 2;
    ps->iidRes = ps->iidMode % 3;
    ps->iccRes = ps->iccMode % 3;
    ps->frameClass = (int)AacReadBit(br);
    int idx = (int)AacReadBits(br, 2);
    if (ps->frameClass) {
        ps->numEnv = idx + 1;
        // Borders are stored as read, 1 to 32 and in any order; PsDecodeParams puts them right.
        for (int e = 1; e <= ps->numEnv; e++) ps->border[e] = (int)AacReadBits(br, 5) + 1;
    } else {
        ps->numEnv = kEnvFixed[idx];
    }
    if (ps->enableIid) {
        const uint16_t* tf = ps->iidFine ? kPsTreeIidFineFreq : kPsTreeIidDefFreq;
        const uint16_t* tt = ps->iidFine ? kPsTreeIidFineTime : kPsTreeIidDefTime;
        for (int e = 0; e < ps->numEnv; e++) {
            // Each envelope chooses its own direction, time or frequency, and with it the code
            // table.
            ps->iidDt[e] = (int)AacReadBit(br);
            for (int b = 0; b < kBandsByRes[ps->iidRes]; b++)
                ps->iid[e][b] = SbrHuffmanDecode(ps->iidDt[e] ? tt : tf, br);
        }
    }
    if (ps->enableIcc) {
        for (int e = 0; e < ps->numEnv; e++) {
            ps->iccDt[e] = (int)AacReadBit(br);
            for (int b = 0; b < kBandsByRes[ps->iccRes]; b++)
                ps->icc[e][b] =
                    SbrHuffmanDecode(ps->iccDt[e] ? kPsTreeIccTime : kPsTreeIccFreq, br);
        }
    }
    if (ps->enableExt) {
        // The IPD/OPD extension: read over by its byte count.
        int count = (int)AacReadBits(br, 4);
        // 15 is an escape: a following 20 makes 35 bytes, and the most is 270.
        if (count == 15) count += (int)AacReadBits(br, 8);
        for (int i = 0; i < count; i++) AacSkipBits(br, 8);
    }
    ps->psNew = 1;
    ps->started = 1;
    return used();
}

// Decodes pending differences or repeats the last envelope, saves the final one for the next
// frame, then settles borders and band count. The saving must come before the mapping to 20 bands.
void PsDecodeParams(PsDecoder* ps) {
    int lim = ps->iidFine ? 15 : 7;
    int iidRes = ps->lastIidRes, iccRes = ps->lastIccRes;
    bool fresh = ps->psNew && ps->numEnv > 0;
    if (fresh) {
        // Must go upwards: a time-coded envelope builds on the finished one before it, and the
        // first on the last of the previous frame.
        for (int e = 0; e < ps->numEnv; e++) {
            int n = kBandsByRes[ps->iidRes], stride = ps->iidRes == 0 ? 2 : 1;
            if (ps->enableIid)
                PsDeltaDecode(ps->iid[e], e ? ps->iid[e - 1] : ps->lastIid, ps->iidDt[e], n, stride,
                              -lim, lim);
            else
                memset(ps->iid[e], 0, sizeof(ps->iid[e]));
            n = kBandsByRes[ps->iccRes];
            stride = ps->iccRes == 0 ? 2 : 1;
            if (ps->enableIcc)
                PsDeltaDecode(ps->icc[e], e ? ps->icc[e - 1] : ps->lastIcc, ps->iccDt[e], n, stride,
                              0, 7);
            else
                memset(ps->icc[e], 0, sizeof(ps->icc[e]));
        }
        iidRes = ps->iidRes;
        iccRes = ps->iccRes;
    } else {
        // Nothing new: the last envelope goes on over the whole frame.
        ps->numEnv = 1;
        ps->frameClass = 0;
        memcpy(ps->iid[0], ps->lastIid, sizeof(ps->lastIid));
        memcpy(ps->icc[0], ps->lastIcc, sizeof(ps->lastIcc));
        if (!ps->enableIid) memset(ps->iid[0], 0, sizeof(ps->iid[0]));
        if (!ps->enableIcc) memset(ps->icc[0], 0, sizeof(ps->icc[0]));
    }
    // Repeated values keep the step size they were coded with, even if a header has since changed
    // iidFine.
    ps->curFine = fresh ? ps->iidFine : ps->lastIidFine;
    ps->lastIidFine = ps->curFine;
    // Saved before PsMap34To20, so 34-band values stay whole for time differences; the saved
    // resolution tells a repeated frame to map them again.
    memcpy(ps->lastIid, ps->iid[ps->numEnv - 1], sizeof(ps->lastIid));
    memcpy(ps->lastIcc, ps->icc[ps->numEnv - 1], sizeof(ps->lastIcc));
    ps->lastIidRes = iidRes;
    ps->lastIccRes = iccRes;
    // Cleared so that a further call repeats the values instead of adding the differences twice.
    ps->psNew = 0;

    int n = ps->numEnv;
    ps->border[0] = 0;
    if (ps->frameClass && fresh) {
        // When the last border falls short of the frame end, a copy of the last envelope fills the
        // rest. Four coded envelopes can thus become five, and the arrays need room for that.
        if (ps->border[n] < 32) {
            memcpy(ps->iid[n], ps->iid[n - 1], sizeof(ps->iid[n]));
            memcpy(ps->icc[n], ps->icc[n - 1], sizeof(ps->icc[n]));
            n++;
            ps->border[n] = 32;
        }
        // Borders strictly increasing from 0 to 32: each envelope's length
        // is at least one slot.
        ps->border[n] = 32;
        for (int e = 1; e < n; e++) {
            // Leaves one slot for each envelope still to come: borders 31, 31, 32 become 30, 31,
            // 32, while 5, 5, 32 become 5, 6, 32.
            int cap = 32 - n + e;
            if (ps->border[e] > cap)
                ps->border[e] = cap;
            else if (ps->border[e] <= ps->border[e - 1])
                ps->border[e] = ps->border[e - 1] + 1;
        }
    } else {
        // Equal parts: four envelopes end at 8, 16, 24 and 32.
        for (int e = 1; e <= n; e++) ps->border[e] = 32 * e / n;
    }
    ps->numEnv = n;
    for (int e = 0; e < n; e++) {
        if (iidRes == 2) PsMap34To20(ps->iid[e]);
        if (iccRes == 2) PsMap34To20(ps->icc[e]);
    }
}

void PsBeginFrame(PsDecoder* ps, int bandLimit) {
    if (!ps) return;
    PsDecodeParams(ps);
    if (bandLimit > 64) bandLimit = 64;
    // PsProcessSlot only updates delay lines below the limit, so those above hold samples from
    // when they were last in use. After a reset the old limit is 0 and everything is already zero.
    if (ps->bandLimit && bandLimit > ps->bandLimit) {
        // Bands that start to carry signal start from silence.
        for (int k = ps->bandLimit; k < bandLimit; k++) {
            // Bands 3 to 22 live in the all-pass lines behind the hybrid sub-bands, so band 5 is
            // at kPsHybBands + 2; bands 0 to 2 run at any limit and need no clearing.
            if (k >= 3 && k < 23) {
                int i = kPsHybBands + k - 3;
                for (auto& v : ps->inDelay) v[i][0] = v[i][1] = 0;
                for (auto& v : ps->link0) v[i][0] = v[i][1] = 0;
                for (auto& v : ps->link1) v[i][0] = v[i][1] = 0;
                for (auto& v : ps->link2) v[i][0] = v[i][1] = 0;
            } else if (k >= 23 && k < 35) {
                memset(ps->longDelay[k - 23], 0, sizeof(ps->longDelay[k - 23]));
            } else if (k >= 35) {
                memset(ps->shortDelay[k - 35], 0, sizeof(ps->shortDelay[k - 35]));
            }
        }
    }
    ps->bandLimit = bandLimit;
    // border[0] is 0, so PsProcessSlot takes up the first envelope at slot 0.
    ps->nextEnv = 0;
}
