// The SBR tool's frame level: payloads, CRC, header and tables, parsing,
// the plain-upsampling fallback, concealment and per-channel processing
// (QMF analysis, high-band generation, envelope adjustment, synthesis).
#include <cstring>

#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacSbr.h"
#include "codecs/aac/PsDecoder.h"
#include "codecs/aac/SbrInternal.h"
#include "platform/media/PlatMem.h"

namespace {

void ResetChannel(SbrChannel* c) {
    memset(c, 0, sizeof(*c));
    c->prev.endBorder = 16;
    c->firstFrame = 1;
}

// New tables take effect: the adjuster starts its histories afresh (no
// smoothing towards gains of other bands) and the chirp factors from 0.
void SbrResetChannel(SbrChannel* c) {
    c->firstFrame = 1;
    c->noiseIndex = 0;
    c->sineIndex = 0;
    memset(c->bwPrev, 0, sizeof(c->bwPrev));
}

void ResetChannels(SbrDecoder* d) {
    for (int i = 0; i < 2; i++)
        if (d->ch[i]) SbrResetChannel(d->ch[i]);
}

void SetDefaultHeader(SbrDecoder* d) {
    d->header = SbrHeader{1, 15, 6, 0, 2, 1, 2, 2, 2, 1, 1};
    d->errorFlag = 0;
    d->prevErrorFlag = 0;
    d->channelMode = 0;
}

// Tables for the current header; false when it cannot be served.
bool DeriveTables(SbrDecoder* d) {
    SbrBandHeader b{2 * d->coreRate,     d->header.startFreq, d->header.stopFreq,
                    d->header.xoverBand, d->header.freqScale, d->header.alterScale,
                    d->header.noiseBands};
    if (SbrDeriveTables(&b, &d->tables) != 0) return false;
    if (SbrBuildPatches(d) != 0) return false;
    d->kx = d->tables.kx;
    d->kmax = d->tables.kmax;
    ResetChannels(d);
    return true;
}

// No usable header: the QMF banks alone double the rate.
void EnterUpsampling(SbrDecoder* d) {
    SetDefaultHeader(d);
    // The default header's band counts serve a parse before the first
    // header (probing); where they cannot be derived there are none.
    SbrBandHeader b{2 * d->coreRate,     d->header.startFreq, d->header.stopFreq,
                    d->header.xoverBand, d->header.freqScale, d->header.alterScale,
                    d->header.noiseBands};
    SbrFreqTables tables;
    if (SbrDeriveTables(&b, &tables) == 0)
        d->tables = tables;
    else
        memset(&d->tables, 0, sizeof(d->tables));
    d->kx = 32;
    d->kmax = 64;
    ResetChannels(d);
    d->state = 1;
}

// Slot l into the channel's output: 64 samples, or 32 at the core rate when
// the decoder runs down-sampled (the bands above 32 are dropped).
inline void Synthesise(const SbrDecoder* d, SbrQmfSynthesis* s, const int32_t* x, int16_t* pcm,
                       int l, bool real) {
    if (real) {
        if (d->downSampled)
            SbrQmfSynthesiseSlot32Real(s, x, pcm + 32 * l);
        else
            SbrQmfSynthesiseSlotReal(s, x, pcm + 64 * l);
    } else if (d->downSampled) {
        SbrQmfSynthesiseSlot32(s, x, pcm + 32 * l);
    } else {
        SbrQmfSynthesiseSlot(s, x, pcm + 64 * l);
    }
}

// The carried rows (the last eight of the frame) into the other mode's
// layout: complex values to the real ones the real analysis would give, real
// ones to complex values of that real part.
void ConvertCarriedRows(SbrChannel* c, bool real) {
    for (int r = 32; r < 40; r++) {
        int32_t lo[64] = {0}, hi[128] = {0};
        if (real) {
            for (int k = 0; k < 32; k++)
                lo[k] = SbrQmfToReal(k, c->xLow[r][2 * k], c->xLow[r][2 * k + 1]);
            for (int k = 0; k < 64; k++)
                hi[k] = SbrQmfToReal(k, c->y[r][2 * k], c->y[r][2 * k + 1]);
        } else {
            for (int k = 0; k < 32; k++)
                SbrQmfToComplex(k, c->xLow[r][k], &lo[2 * k], &lo[2 * k + 1]);
            for (int k = 0; k < 64; k++) SbrQmfToComplex(k, c->y[r][k], &hi[2 * k], &hi[2 * k + 1]);
        }
        memcpy(c->xLow[r], lo, sizeof(lo));
        memcpy(c->y[r], hi, sizeof(hi));
    }
    c->real = real;
}

// A new first SBR band: the bands that change sides keep, in the carried
// rows, the values the last frame gave them. Bands that join the low band
// take the generated values of the rows the last frame's envelopes covered
// and are silent in the later rows and in the generator's two rows of
// history, which the last frame gave no low-band values there; bands that
// join the high band take the analysis values, which the generator
// overwrites from this frame's first envelope on.
void MoveCarriedBands(SbrChannel* c, int kx, bool real) {
    int old = c->usedKx;
    c->usedKx = kx;
    if (old <= 0 || old == kx) return;
    int w = real ? 1 : 2;  // words per band
    if (kx > old) {
        int covered = c->usedActive ? 2 * (c->prev.endBorder - 16) : 0;
        size_t bytes = (size_t)(w * (kx - old)) * sizeof(int32_t);
        for (int r = 0; r < 8; r++) {
            if (r >= 2 && r < 2 + covered)
                memcpy(c->xLow[r] + w * old, c->y[r] + w * old, bytes);
            else
                memset(c->xLow[r] + w * old, 0, bytes);
        }
    } else {
        for (int r = 0; r < 8; r++)
            memcpy(c->y[r] + w * kx, c->xLow[r] + w * kx,
                   (size_t)(w * (old - kx)) * sizeof(int32_t));
    }
}

// ps: parametric stereo makes a second channel from this one, synthesised
// through `second` into pcm1. real: the low-power processing of two-channel
// streams (real QMF values).
void ProcessChannel(SbrDecoder* d, SbrChannel* c, int16_t* pcm, const SbrFrameData* f, bool active,
                    bool real, PsDecoder* ps = nullptr, SbrChannel* second = nullptr,
                    int16_t* pcm1 = nullptr) {
    if ((c->real != 0) != real) ConvertCarriedRows(c, real);
    memmove(c->xLow[0], c->xLow[32], 8 * sizeof(c->xLow[0]));
    memmove(c->y[0], c->y[32], 8 * sizeof(c->y[0]));
    int kx = active ? d->kx : 32;
    int kmax = active ? d->kmax : 32;
    MoveCarriedBands(c, kx, real);
    c->usedActive = active;
    if (real) {
        // The leakage a sinusoid left next to the band range of the carried
        // rows belongs to that range only.
        if (!active || kx != c->leakKx)
            for (int r = 0; r < 8; r++) c->y[r][kx - 1] = 0;
        if (!active || kmax != c->leakKmax)
            for (int r = 0; r < 8; r++)
                if (kmax < 64) c->y[r][kmax] = 0;
        c->leakKx = kx;
        c->leakKmax = kmax;
        SbrQmfAnalyseReal(&c->analysis, pcm, c->xLow[8], 64, 32);
    } else {
        SbrQmfAnalyse(&c->analysis, pcm, c->xLow[8], 64, 32);
    }
    if (active) {
        if (real)
            SbrHfGenerateReal(d, c, f);
        else
            SbrHfGenerate(d, c, f);
        SbrAdjustEnvelope(d, c, f, real);
        c->prev.endBorder = f->tE[f->nEnv];
        memcpy(c->prev.invf, f->invf, sizeof(f->invf));
        c->prev.ampRes = f->ampRes;
        c->prev.coupling = f->coupling;
        c->prev.kx = d->kx;
    }
    if (ps) PsBeginFrame(ps, kmax);
    int32_t x[128], left[128];
    for (int l = 0; l < 32; l++) {
        if (real) {
            const int32_t* y = c->y[l + 2];
            memcpy(x, c->xLow[l + 2], kx * sizeof(int32_t));
            memcpy(x + kx, y + kx, (kmax - kx) * sizeof(int32_t));
            memset(x + kmax, 0, (64 - kmax) * sizeof(int32_t));
            if (active) {
                x[kx - 1] = AacAddSat(x[kx - 1], y[kx - 1]);
                if (kmax < 64) x[kmax] = y[kmax];
            }
            Synthesise(d, &c->synthesis, x, pcm, l, true);
            continue;
        }
        memcpy(x, c->xLow[l + 2], 2 * kx * sizeof(int32_t));
        memcpy(x + 2 * kx, c->y[l + 2] + 2 * kx, 2 * (kmax - kx) * sizeof(int32_t));
        memset(x + 2 * kmax, 0, 2 * (64 - kmax) * sizeof(int32_t));
        if (ps) {
            PsProcessSlot(ps, l, x, left, c->xLow[l + 8]);
            Synthesise(d, &c->synthesis, left, pcm, l, false);
            Synthesise(d, &second->synthesis, x, pcm1, l, false);
        } else {
            Synthesise(d, &c->synthesis, x, pcm, l, false);
        }
    }
}

}  // namespace

SbrDecoder* SbrOpen(int coreRate, int, int downSampled, int probe) {
    SbrDecoder* d = (SbrDecoder*)PlatMemAlloc(nullptr, sizeof(SbrDecoder));
    if (!d) return nullptr;
    memset(d, 0, sizeof(*d));
    d->coreRate = coreRate;
    d->downSampled = downSampled;
    d->psAllowed = !probe;
    SetDefaultHeader(d);
    d->ps = PsOpen();
    if (!d->ps) {
        SbrClose(d);
        return nullptr;
    }
    if (!probe)
        for (int i = 0; i < 2; i++) {
            d->chBlock[i] = PlatMemAlloc(nullptr, sizeof(SbrChannel) + alignof(SbrChannel));
            if (!d->chBlock[i]) {
                SbrClose(d);
                return nullptr;
            }
            uintptr_t at = (uintptr_t)d->chBlock[i] + alignof(SbrChannel) - 1;
            d->ch[i] = (SbrChannel*)(at - at % alignof(SbrChannel));
            ResetChannel(d->ch[i]);
        }
    return d;
}

void SbrReset(SbrDecoder* d, int coreRate, int, int downSampled) {
    if (!d) return;
    d->coreRate = coreRate;
    d->downSampled = downSampled;
    d->state = 0;
    d->psFound = 0;
    d->psBefore = 0;
    d->pairBefore = 0;
    SetDefaultHeader(d);
    memset(d->frame, 0, sizeof(d->frame));
    for (int i = 0; i < 2; i++)
        if (d->ch[i]) ResetChannel(d->ch[i]);
    PsReset(d->ps);
}

void SbrClose(SbrDecoder* d) {
    if (!d) return;
    for (int i = 0; i < 2; i++) PlatMemFree(nullptr, d->chBlock[i]);
    PsClose(d->ps);
    PlatMemFree(nullptr, d);
}

void SbrAllowPs(SbrDecoder* d, int allowed) {
    if (d) d->psAllowed = allowed;
}

int SbrFoundPs(const SbrDecoder* d) {
    return d && d->psFound;
}

int SbrFrameDamaged(const SbrDecoder* d) {
    return d && d->damaged;
}

namespace {

// (a >> 1) + (b >> 1): the mean without overflow.
inline int32_t Mean(int32_t a, int32_t b) {
    return (a >> 1) + (b >> 1);
}

// Stereo SBR continues as one channel: channel 0's filter states become the
// mean of both, so the mono signal that follows starts from both channels'
// past.
void SbrMergeChannels(SbrDecoder* d) {
    SbrChannel* a = d->ch[0];
    SbrChannel* b = d->ch[1];
    for (int i = 0; i < 288; i++)
        a->analysis.history[i] = (int16_t)Mean(a->analysis.history[i], b->analysis.history[i]);
    int32_t* va = a->synthesis.v + a->synthesis.pos;
    const int32_t* vb = b->synthesis.v + b->synthesis.pos;
    for (int i = 0; i < 1280; i++) va[i] = Mean(va[i], vb[i]);
    // The rows that become the next frame's overlap slots.
    for (int r = 32; r < 40; r++) {
        for (int k = 0; k < 64; k++) a->xLow[r][k] = Mean(a->xLow[r][k], b->xLow[r][k]);
        for (int k = 0; k < 128; k++) a->y[r][k] = Mean(a->y[r][k], b->y[r][k]);
    }
    for (int r = 32; r < 40; r++) {
        memset(b->xLow[r], 0, sizeof(b->xLow[r]));
        memset(b->y[r], 0, sizeof(b->y[r]));
    }
}

}  // namespace

int SbrDecodeFrame(SbrDecoder* d, const SbrPayloadList* payloads, int16_t* channel0, int* channels,
                   int probe) {
    if (!d || !payloads || !channels) return 0;
    int nch = *channels == 2 ? 2 : 1;
    int stateOnEntry = d->state;
    d->prevErrorFlag = d->errorFlag;
    d->damaged = 0;
    // What the last frame processed: two SBR channels, or one (with or
    // without parametric stereo). Neither the channel mode nor this frame's
    // channel count tells: two single-channel elements keep the mode at
    // mono, and a second element that returns after frames without it (or
    // without its payload) must start again from channel 0.
    bool stereoBefore = d->pairBefore != 0;
    bool ok = payloads->count > 0;
    int pair = 0;
    int parsed = 0;
    for (int i = 0; i < payloads->count && i < 2; i++) {
        const SbrPayload* p = &payloads->entry[i];
        // Probing looks at every payload, whatever the ones before it gave:
        // it only wants to know what the stream carries.
        if (p->elementKind > 1) {
            ok = false;
            if (probe) continue;
            break;
        }
        pair = p->elementKind;
        if (!ok && !probe) break;
        AacBitReader br;
        if (AacBitReaderInit(&br, p->data, p->bytes) != 0) {
            ok = false;
            if (probe) continue;
            break;
        }
        AacSkipBits(&br, 4);
        int bits = 8 * p->bytes;
        if (p->extensionType == 14) ok = ok && bits - 14 >= 0 && SbrCheckCrc(&br, bits - 14);
        bool tablesFailed = false;
        if (AacReadBit(&br) && SbrParseHeader(d, &br, pair)) {
            if (DeriveTables(d))
                d->state = 2;
            else
                tablesFailed = true;
        }
        if (!probe && (tablesFailed || d->state == 0)) EnterUpsampling(d);
        if (!ok || tablesFailed) d->damaged = 1;
        // Probing parses with the tables in force, whatever the state, and
        // a payload whose CRC failed as well.
        if (!probe && (!ok || d->state != 2)) {
            ok = false;
            break;
        }
        d->psParsedThisElement = 0;
        int r;
        if (pair)
            r = SbrParseChannelPair(d, &d->frame[0], &d->frame[1], &br);
        else
            r = SbrParseSingleChannel(d, &d->frame[i == 0 ? 0 : 1], &br);
        size_t used = AacBitPosition(&br);
        ok = ok && r && !br.overrun && ((used + 7) & ~(size_t)7) == (size_t)bits;
        if (!ok) d->damaged = 1;
        parsed++;
    }
    if (probe || !channel0) return 0;
    if (parsed == 2 && nch == 2) pair = 1;
    if (nch == 1) pair = 0;
    if (ok && d->state == 2) {
        // A frame whose first envelopes are frequency coded decodes without
        // its predecessor.
        bool fresh = !d->frame[0].dfEnv[0] && (!pair || !d->frame[1].dfEnv[0]);
        if (fresh) d->errorFlag = 0;
    }
    if (!ok || d->state != 2 || d->errorFlag) {
        // Concealed as a whole: every channel continues from its record
        // (coupling included). Frames without SBR raise the flag too, so the
        // first one with SBR after them needs no predecessor.
        d->errorFlag = 1;
        pair = nch == 2;
        if (d->channelMode == 0) d->channelMode = nch == 2 ? 2 : 1;
    }
    if (!pair) d->frame[0].coupling = 0;
    if (d->state == 0) EnterUpsampling(d);
    bool active = d->state == 2;
    int16_t* pcm1 = channel0 + kAacChannelStride;
    if (active) {
        if (!stereoBefore) {
            // Channel 1's record starts from channel 0's, in channel 0's form
            // (a mono frame's energies): a coupled pair's balance channel
            // that must convert it starts from the centre, and a concealed
            // pair fades both channels alike.
            d->ch[1]->prev = d->ch[0]->prev;
        }
        int errorBefore = d->errorFlag;
        SbrDequantise(d, &d->frame[0], &d->ch[0]->prev, pair ? &d->frame[1] : nullptr,
                      pair ? &d->ch[1]->prev : nullptr);
        if (!errorBefore && d->errorFlag) d->damaged = 1;
    }
    // SBR that starts with a frame it cannot decode whole waits for the next
    // header: the upsampling is set up again.
    if (stateOnEntry == 0 && d->errorFlag) d->state = 0;
    bool ps = nch == 1 && active && d->channelMode == 3 && d->psAllowed;
    if (!stereoBefore && pair) {
        // A channel pair after one channel: channel 1 starts from channel 0's
        // filter states and history.
        SbrPrevFrame prev = d->ch[1]->prev;
        *d->ch[1] = *d->ch[0];
        d->ch[1]->prev = prev;
    } else if (ps && !d->psBefore && !stereoBefore) {
        // The second channel starts from the first one's filter state.
        d->ch[1]->synthesis = d->ch[0]->synthesis;
    }
    if (stereoBefore && !pair) SbrMergeChannels(d);
    d->psBefore = ps;
    d->pairBefore = pair;
    // Two core channels take the real-valued processing.
    bool real = nch == 2;
    if (ps) {
        ProcessChannel(d, d->ch[0], channel0, &d->frame[0], active, false, d->ps, d->ch[1], pcm1);
        *channels = 2;
        return 0;
    }
    if (nch == 2 && !pair) {
        // A stereo core with one SBR channel: the SBR signal is made from
        // the down-mix and both output channels carry it.
        for (int i = 0; i < 1024; i++) channel0[i] = (int16_t)Mean(channel0[i], pcm1[i]);
        ProcessChannel(d, d->ch[0], channel0, &d->frame[0], active, real);
        memcpy(pcm1, channel0, (d->downSampled ? 1024 : 2048) * sizeof(int16_t));
        return 0;
    }
    ProcessChannel(d, d->ch[0], channel0, &d->frame[0], active, real);
    if (pair) ProcessChannel(d, d->ch[1], pcm1, &d->frame[1], active, real);
    return 0;
}
