// Decoder core: state life cycle, one frame, the raw data block and its
// syntactic elements, individual channel streams and fill elements.
#include "codecs/aac/AacCore.h"

#include <cstring>

#include "codecs/aac/AacFixed.h"
#include "codecs/aac/AacSbr.h"
#include "codecs/aac/AacTables.h"
#include "platform/media/PlatMem.h"

namespace {

enum {
    ID_SCE = 0,
    ID_CPE = 1,
    ID_CCE = 2,
    ID_LFE = 3,
    ID_DSE = 4,
    ID_PCE = 5,
    ID_FIL = 6,
    ID_END = 7
};
enum {
    EXT_FILL = 0,
    EXT_FILL_DATA = 1,
    EXT_DATA_ELEMENT = 2,
    EXT_DYNAMIC_RANGE = 11,
    EXT_SBR = 13,
    EXT_SBR_CRC = 14
};

void* Zalloc(size_t n) {
    void* p = PlatMemAlloc(nullptr, n);
    if (p) PlatMemSet(p, 0, n);
    return p;
}

// The shares of cut and boost are the caller's setting: they outlive a reset.
void DrcInit(AacDrcInfo* drc) {
    uint16_t cut = drc->cutFactor, boost = drc->boostFactor;
    PlatMemSet(drc, 0, sizeof(*drc));
    drc->cutFactor = cut;
    drc->boostFactor = boost;
    drc->numBands = 1;
    drc->bandTop[0] = 255;
    drc->dynRngSgn[0] = 1;
}

int ReadIcsInfo(AACDecCore* core, AacIcsInfo* ics, AacBitReader* br) {
    uint32_t v = AacReadBits(br, 4);
    ics->windowSequence = (uint8_t)((v >> 1) & 3);
    ics->windowShape = (uint8_t)(v & 1);
    int r = core->rateIndex;
    if (ics->windowSequence == AAC_EIGHT_SHORT) {
        ics->maxSfb = (uint8_t)AacReadBits(br, 4);
        ics->scaleFactorGrouping = (uint8_t)AacReadBits(br, 7);
        ics->numWindows = 8;
        ics->numSwb = kNumSwbShort[r];
        ics->swbOffset = kSwbShortByRate[r];
        ics->numGroups = 1;
        ics->groupLen[0] = 1;
        for (int b = 6; b >= 0; b--) {
            if ((ics->scaleFactorGrouping >> b) & 1) {
                ics->groupLen[ics->numGroups - 1]++;
            } else {
                ics->groupLen[ics->numGroups] = 1;
                ics->numGroups++;
            }
        }
    } else {
        ics->maxSfb = (uint8_t)AacReadBits(br, 6);
        ics->numWindows = 1;
        ics->numSwb = kNumSwbLong[r];
        ics->swbOffset = kSwbLongByRate[r];
        ics->numGroups = 1;
        ics->groupLen[0] = 1;
    }
    memset(ics->cb, 0, sizeof(ics->cb));
    memset(ics->sf, 0, sizeof(ics->sf));
    memset(ics->msUsed, 0, sizeof(ics->msUsed));
    if (ics->maxSfb > ics->numSwb) return AAC_ERR_MAX_SFB;
    if (ics->windowSequence != AAC_EIGHT_SHORT && AacReadBit(br)) return AAC_ERR_PREDICTION;
    return 0;
}

int ReadSectionData(AacIcsInfo* ics, AacBitReader* br) {
    int bits = ics->numWindows == 8 ? 3 : 5;
    uint32_t esc = (1u << bits) - 1;
    for (int g = 0; g < ics->numGroups; g++) {
        int k = 0, sections = 0;
        while (k < ics->maxSfb) {
            int cb = (int)AacReadBits(br, 4);
            int len = 0;
            uint32_t incr;
            do {
                incr = AacReadBits(br, (unsigned)bits);
                len += (int)incr;
                if (br->overrun) return AAC_ERR_INCOMPLETE;
            } while (incr == esc);
            if (++sections > 120 || k + len > ics->maxSfb || len == 0) return AAC_ERR_SECTION;
            if (cb == AAC_INTENSITY_HCB || cb == AAC_INTENSITY_HCB2) ics->intensityUsed = 1;
            for (int i = k; i < k + len; i++) ics->cb[g][i] = (uint8_t)cb;
            k += len;
        }
    }
    return 0;
}

int ReadScaleFactors(AacIcsInfo* ics, AacBitReader* br) {
    int sf = ics->globalGain, nrg = ics->globalGain - 90, pos = 0;
    bool firstNoise = true;
    for (int g = 0; g < ics->numGroups; g++) {
        for (int sfb = 0; sfb < ics->maxSfb; sfb++) {
            int cb = ics->cb[g][sfb];
            if (cb == AAC_ZERO_HCB) continue;
            if (cb == AAC_NOISE_HCB) {
                if (firstNoise) {
                    nrg += (int)AacReadBits(br, 9) - 256;
                    firstNoise = false;
                } else {
                    int c = AacDecodeSfCodeword(br);
                    if (c < 0) return AAC_ERR_HUFFMAN;
                    nrg += c - 60;
                }
                // Saturate into the stored range instead of wrapping.
                if (nrg > 32767) nrg = 32767;
                if (nrg < -32768) nrg = -32768;
                ics->sf[g][sfb] = (int16_t)nrg;
            } else if (cb == AAC_INTENSITY_HCB || cb == AAC_INTENSITY_HCB2) {
                int c = AacDecodeSfCodeword(br);
                if (c < 0) return AAC_ERR_HUFFMAN;
                pos += c - 60;
                if (pos > 32767 || pos < -32768) return AAC_ERR_SCALEFACTOR;
                ics->sf[g][sfb] = (int16_t)pos;
            } else {
                int c = AacDecodeSfCodeword(br);
                if (c < 0) return AAC_ERR_HUFFMAN;
                sf += c - 60;
                if (sf < 0 || sf > 255) return AAC_ERR_SCALEFACTOR;
                ics->sf[g][sfb] = (int16_t)sf;
            }
        }
    }
    return 0;
}

void ReadTns(AacIcsInfo* ics, AacTnsData* tns, AacBitReader* br) {
    memset(tns, 0, sizeof(*tns));
    bool isShort = ics->numWindows == 8;
    for (int w = 0; w < ics->numWindows; w++) {
        tns->nFilt[w] = (uint8_t)AacReadBits(br, isShort ? 1 : 2);
        if (!tns->nFilt[w]) continue;
        tns->coefRes[w] = (uint8_t)AacReadBit(br);
        for (int f = 0; f < tns->nFilt[w]; f++) {
            AacTnsFilter& flt = tns->filt[w][f];
            flt.length = (uint8_t)AacReadBits(br, isShort ? 4 : 6);
            flt.order = (uint8_t)AacReadBits(br, isShort ? 3 : 5);
            if (!flt.order) continue;
            flt.direction = (uint8_t)AacReadBit(br);
            flt.compress = (uint8_t)AacReadBit(br);
            int bits = tns->coefRes[w] + 3 - flt.compress;
            for (int i = 0; i < flt.order; i++) {
                int c = (int)AacReadBits(br, (unsigned)bits);
                flt.coef[i] = (int8_t)((c ^ (1 << (bits - 1))) - (1 << (bits - 1)));
            }
        }
    }
}

int ReadIcs(AACDecCore* core, AacIcsInfo* ics, int16_t* quant, AacTnsData* tns, AacBitReader* br,
            bool commonWindow) {
    ics->globalGain = (uint8_t)AacReadBits(br, 8);
    if (!commonWindow) {
        int err = ReadIcsInfo(core, ics, br);
        if (err) return err;
    }
    int err = ReadSectionData(ics, br);
    if (!err) err = ReadScaleFactors(ics, br);
    if (err) return err;
    if ((ics->pulsePresent = (uint8_t)AacReadBit(br))) {
        ics->numPulse = (uint8_t)AacReadBits(br, 2);
        ics->pulseStartSfb = (uint8_t)AacReadBits(br, 6);
        if (ics->pulseStartSfb > ics->numSwb) return AAC_ERR_MAX_SFB;
        if (br->overrun) return AAC_ERR_INCOMPLETE;
        for (int i = 0; i <= ics->numPulse; i++) {
            ics->pulseOffset[i] = (uint8_t)AacReadBits(br, 5);
            ics->pulseAmp[i] = (uint8_t)AacReadBits(br, 4);
        }
    }
    if ((ics->tnsPresent = (uint8_t)AacReadBit(br))) ReadTns(ics, tns, br);
    if ((ics->gainControlPresent = (uint8_t)AacReadBit(br))) return AAC_ERR_GAIN_CONTROL;
    err = ics->numWindows == 8 ? AacDecodeSpectrumShort(ics, br, quant)
                               : AacDecodeSpectrumLong(ics, br, quant);
    if (err) return err;
    if (ics->pulsePresent) {
        if (ics->numWindows == 8) return AAC_ERR_SHORT_PULSE;
        return AacApplyPulses(ics, quant);
    }
    return 0;
}

int ReadDrc(AACDecCore* core, AacBitReader* br) {
    AacDrcInfo* d = &core->drc;
    size_t start = br->bitPos;
    d->present = 1;
    d->numBands = 1;
    if (AacReadBit(br)) {
        d->pceInstanceTag = (uint8_t)AacReadBits(br, 4);
        AacSkipBits(br, 4);
    }
    // Channels the element does not name are not excluded, whatever an
    // earlier element said.
    memset(d->exclude, 0, sizeof(d->exclude));
    if ((d->excludedChnsPresent = (uint8_t)AacReadBit(br))) {
        // Every group is read, so the fields after them are read where they
        // are; the mask keeps the channels there can be.
        int n = 0;
        do {
            for (int i = 0; i < 7; i++) {
                uint8_t bit = (uint8_t)AacReadBit(br);
                if (n < kAacMaxChannels) d->exclude[n++] = bit;
            }
        } while (AacReadBit(br) && !br->overrun);
    }
    if (AacReadBit(br)) {
        d->numBands += (uint8_t)AacReadBits(br, 4);
        AacSkipBits(br, 4);
        for (int i = 0; i < d->numBands; i++) d->bandTop[i] = (uint8_t)AacReadBits(br, 8);
    } else {
        d->bandTop[0] = 255;
    }
    if (AacReadBit(br)) {
        d->progRefLevel = (uint8_t)AacReadBits(br, 7);
        AacSkipBits(br, 1);
    }
    for (int i = 0; i < d->numBands; i++) {
        d->dynRngSgn[i] = (uint8_t)AacReadBit(br);
        d->dynRngCtl[i] = (uint8_t)AacReadBits(br, 7);
    }
    return (int)((br->bitPos - start + 7) / 8);
}

// One fill element's payload of `count` bytes; `kind` is 0 or 1 when an SBR
// payload may belong to the element before it.
void ReadFillPayload(AACDecCore* core, AacBitReader* br, int count, int kind, bool lookForSbr) {
    size_t end = br->bitPos + (size_t)count * 8;
    if (count >= 1) {
        int type = (int)AacReadBits(br, 4);
        SbrPayloadList* list = &core->sbrPayloads;
        if ((type == EXT_SBR || type == EXT_SBR_CRC) && lookForSbr && count < 128 &&
            (kind == 0 || kind == 1) && list->count < 2) {
            SbrPayload* p = &list->entry[list->count++];
            p->elementKind = (uint16_t)kind;
            p->extensionType = (uint16_t)type;
            p->bytes = (uint16_t)count;
            p->data[0] = (uint8_t)AacReadBits(br, 4);
            for (int i = 1; i < count; i++) p->data[i] = (uint8_t)AacReadBits(br, 8);
            core->sbrPresent = 1;
        } else {
            // Payloads follow each other until the count is used: dynamic
            // range data and data elements say how long they are; any other
            // type takes the rest.
            size_t at = end - (size_t)count * 8;
            for (;;) {
                if (type == EXT_DYNAMIC_RANGE) {
                    ReadDrc(core, br);
                } else if (type == EXT_DATA_ELEMENT && AacReadBits(br, 4) == 0) {
                    size_t length = 0, part;
                    do {
                        part = AacReadBits(br, 8);
                        length += part;
                    } while (part == 255 && !br->overrun);
                    br->bitPos += length * 8;
                } else {
                    break;
                }
                at += (br->bitPos - at + 7) / 8 * 8;
                if (at >= end || br->overrun) break;
                br->bitPos = at;
                type = (int)AacReadBits(br, 4);
            }
        }
    }
    // Whatever the payload held, the element ends where its count says.
    if (br->bitPos < end) br->bitPos = end;
    if (br->bitPos > br->length * 8) br->overrun = 1;
}

void ReadFill(AACDecCore* core, AacBitReader* br, int kind) {
    int count = (int)AacReadBits(br, 4);
    if (count == 15) count += (int)AacReadBits(br, 8) - 1;
    ReadFillPayload(core, br, count, kind, core->sbrPayloads.count < 2);
}

// After a channel element, a fill element may carry its SBR data.
void PeekFill(AACDecCore* core, AacBitReader* br, int kind) {
    if ((AacPeek32(br) >> 29) == ID_FIL && AacBitsLeft(br) >= 3) {
        AacSkipBits(br, 3);
        ReadFill(core, br, kind);
    }
}

void ProcessChannel(AACDecCore* core, AacIcsInfo* ics, int32_t* spec, const int16_t* quant,
                    AacTnsData* tns, int ch) {
    AacDequantise(ics, quant, spec);
    if (ics->noiseUsed) AacApplyNoise(ics, nullptr, spec, nullptr, core, 0);
    if (ics->tnsPresent && tns) AacApplyTns(ics, spec, tns, core->rateIndex);
    AacApplyDrc(&core->drc, ch, spec);
}

// Runs the filter bank of the element waiting in ics[] and spec[]; with
// `save`, its channels' overlap is kept first for undoing the frame.
int FlushDeferred(AACDecCore* core, bool save) {
    int n = core->deferredChannels;
    core->deferredChannels = 0;
    for (int i = 0; i < n; i++) {
        int ch = core->deferredFirst + i;
        if (save && core->overlapSave) {
            memcpy(core->overlapSave + ch * 1024, core->overlap + ch * 1024,
                   1024 * sizeof(int32_t));
            core->overlapSaved |= (uint8_t)(1 << ch);
        }
        if (AacFilterBank(core, core->ics[i], core->spec[i], AacChannelSamples(core, ch), ch))
            return AAC_ERR_ARGS;
    }
    return 0;
}

void Defer(AACDecCore* core, int first, int channels) {
    core->deferredFirst = (uint8_t)first;
    core->deferredChannels = (uint8_t)channels;
}

int DecodeSce(AACDecCore* core, AacBitReader* br) {
    if (FlushDeferred(core, true)) return AAC_ERR_ARGS;
    if (core->channels >= kAacMaxChannels) return AAC_ERR_CHANNELS;
    if (core->elements > kAacMaxElements - 1) return AAC_ERR_ELEMENTS;
    int ch = core->channels;
    if (!core->probeMode && ch >= core->numChannelBuffers) return AAC_ERR_BUFFERS;
    AacIcsInfo* ics = core->ics[0];
    memset(ics, 0, sizeof(*ics));
    AacSkipBits(br, 4);  // element_instance_tag
    int err = ReadIcs(core, ics, core->quant[0], core->tns[0], br, false);
    if (err) return err;
    PeekFill(core, br, 0);
    if (!core->probeMode && !br->overrun) {
        ProcessChannel(core, ics, core->spec[0], core->quant[0], core->tns[0], ch);
        Defer(core, ch, 1);
    }
    core->channelMap[ch] = (uint8_t)ch;
    core->channels++;
    // Counted, not set: two single-channel elements are a two-channel core
    // for SBR (a channel pair written as two elements).
    core->lastElementChannels++;
    core->elements++;
    return 0;
}

int DecodeCpe(AACDecCore* core, AacBitReader* br) {
    if (FlushDeferred(core, true)) return AAC_ERR_ARGS;
    if (core->channels > kAacMaxChannels - 2) return AAC_ERR_CHANNELS;
    if (core->elements > kAacMaxElements - 1) return AAC_ERR_ELEMENTS;
    // A pair is taken at a position that held a single channel: each element
    // maps its own channels, and refusing it would make a frame that parsed
    // whole with one channel there (undetected damage, or a layout change)
    // cost every frame after it.
    int ch = core->channels;
    if (!core->probeMode && ch + 1 >= core->numChannelBuffers) return AAC_ERR_BUFFERS;
    AacIcsInfo* a = core->ics[0];
    AacIcsInfo* b = core->ics[1];
    memset(a, 0, sizeof(*a));
    memset(b, 0, sizeof(*b));
    AacSkipBits(br, 4);
    int common = (int)AacReadBit(br);
    if (common) {
        int err = ReadIcsInfo(core, a, br);
        if (err) return err;
        a->commonWindow = 1;
        a->msMaskPresent = (uint8_t)AacReadBits(br, 2);
        if (a->msMaskPresent == 3) return AAC_ERR_SECTION;
        if (a->msMaskPresent == 1)
            for (int g = 0; g < a->numGroups; g++)
                for (int sfb = 0; sfb < a->maxSfb; sfb++)
                    a->msUsed[g][sfb] = (uint8_t)AacReadBit(br);
        memcpy(b, a, sizeof(*a));
    }
    int err = ReadIcs(core, a, core->quant[0], core->tns[0], br, common);
    if (!err) err = ReadIcs(core, b, core->quant[1], core->tns[1], br, common);
    if (err) return err;
    if (common) {
        // The second channel's own parse cleared nothing shared: keep the
        // pair's mid/side decisions on both records.
        b->msMaskPresent = a->msMaskPresent;
        memcpy(b->msUsed, a->msUsed, sizeof(a->msUsed));
    }
    PeekFill(core, br, 1);
    if (!core->probeMode && !br->overrun) {
        int32_t *l = core->spec[0], *r = core->spec[1];
        AacDequantise(a, core->quant[0], l);
        AacDequantise(b, core->quant[1], r);
        if (a->msMaskPresent) AacApplyMidSide(a, b, l, r);
        if (a->noiseUsed) AacApplyNoise(a, b, l, r, core, 0);
        if (b->noiseUsed) AacApplyNoise(a, b, l, r, core, 1);
        if (b->intensityUsed) AacApplyIntensity(a, b, l, r);
        if (a->tnsPresent) AacApplyTns(a, l, core->tns[0], core->rateIndex);
        if (b->tnsPresent) AacApplyTns(b, r, core->tns[1], core->rateIndex);
        AacApplyDrc(&core->drc, ch, l);
        AacApplyDrc(&core->drc, ch + 1, r);
        Defer(core, ch, 2);
    }
    core->channelMap[ch] = (uint8_t)ch;
    core->channelMap[ch + 1] = (uint8_t)(ch + 1);
    core->lastElementChannels = 2;
    core->channels += 2;
    core->elements++;
    return 0;
}

// Coupling channel elements are read and dropped.
int SkipCce(AACDecCore* core, AacBitReader* br) {
    // Its channel stream is read into the records a waiting element holds.
    if (FlushDeferred(core, true)) return AAC_ERR_ARGS;
    AacSkipBits(br, 4);
    int indSw = (int)AacReadBit(br);
    int numCoupled = (int)AacReadBits(br, 3);
    int lists = 0;
    for (int i = 0; i <= numCoupled; i++) {
        lists++;
        int isCpe = (int)AacReadBit(br);
        AacSkipBits(br, 4);
        if (isCpe) {
            int l = (int)AacReadBit(br), r = (int)AacReadBit(br);
            if (l && r) lists++;
        }
    }
    AacSkipBits(br, 4);  // cc_domain, gain_element_sign, gain_element_scale
    AacIcsInfo* ics = core->ics[0];
    memset(ics, 0, sizeof(*ics));
    int err = ReadIcs(core, ics, core->quant[0], core->tns[0], br, false);
    if (err) return err;
    for (int c = 1; c < lists && c < 255; c++) {
        int cge = indSw ? 1 : (int)AacReadBit(br);
        if (cge) {
            if (AacDecodeSfCodeword(br) < 0) return AAC_ERR_HUFFMAN;
            continue;
        }
        for (int g = 0; g < ics->numGroups; g++)
            for (int sfb = 0; sfb < ics->maxSfb; sfb++)
                if (ics->cb[g][sfb] != AAC_ZERO_HCB && AacDecodeSfCodeword(br) < 0)
                    return AAC_ERR_HUFFMAN;
        if (br->overrun) return AAC_ERR_INCOMPLETE;
    }
    return 0;
}

void SkipDse(AacBitReader* br) {
    AacSkipBits(br, 4);
    int align = (int)AacReadBit(br);
    int count = (int)AacReadBits(br, 8);
    if (count == 255) count += (int)AacReadBits(br, 8);
    if (align) AacByteAlign(br);
    AacSkipBits(br, (unsigned)count * 8);
}

}  // namespace

AACDecCore* AacCoreCreate() {
    AACDecCore* core = (AACDecCore*)Zalloc(sizeof(AACDecCore));
    if (!core) return nullptr;
    DrcInit(&core->drc);
    core->scePairTag = 255;
    return core;
}

int AacCoreAllocBuffers(AACDecCore* core, int channelBuffers) {
    if (core->headerType == 1 && !core->adts &&
        !(core->adts = (AdtsHeader*)Zalloc(sizeof(AdtsHeader))))
        return AAC_ERR_NO_MEMORY;
    for (int i = 0; i < 2; i++) {
        if (!(core->ics[i] = (AacIcsInfo*)Zalloc(sizeof(AacIcsInfo))) ||
            !(core->tns[i] = (AacTnsData*)Zalloc(sizeof(AacTnsData))) ||
            !(core->quant[i] = (int16_t*)Zalloc(1024 * sizeof(int16_t))))
            return AAC_ERR_NO_MEMORY;
    }
    // The copy kept may come from the configuration.
    if ((!core->pce && !(core->pce = (AacProgramConfig*)Zalloc(sizeof(AacProgramConfig)))) ||
        !(core->pceFrame = (AacProgramConfig*)Zalloc(sizeof(AacProgramConfig))))
        return AAC_ERR_NO_MEMORY;
    if (core->probeMode) return 0;
    for (int i = 0; i < 2; i++)
        if (!(core->spec[i] = (int32_t*)Zalloc(1024 * sizeof(int32_t)))) return AAC_ERR_NO_MEMORY;
    if (!(core->imdct = (int32_t*)Zalloc(3072 * sizeof(int32_t)))) return AAC_ERR_NO_MEMORY;
    core->numChannelBuffers = channelBuffers;
    if (!(core->sampleBlock =
              (int16_t*)Zalloc((size_t)channelBuffers * kAacChannelStride * sizeof(int16_t))))
        return AAC_ERR_NO_MEMORY;
    if (!(core->overlap = (int32_t*)Zalloc(kAacChannelBuffers * 1024 * sizeof(int32_t))) ||
        !(core->overlapSave = (int32_t*)Zalloc(kAacChannelBuffers * 1024 * sizeof(int32_t))))
        return AAC_ERR_NO_MEMORY;
    return 0;
}

void AacCoreReset(AACDecCore* core) {
    core->frames = 0;
    core->damagedFrames = 0;
    core->channels = 0;
    core->elements = 0;
    core->lastElementChannels = 0;
    core->probeMode = 0;
    core->adtsChained = 0;
    core->adtsRun = 0;
    DrcInit(&core->drc);
    memset(core->prevShape, 0, sizeof(core->prevShape));
    if (core->overlap) memset(core->overlap, 0, kAacChannelBuffers * 1024 * sizeof(int32_t));
    if (core->sampleBlock)
        for (int c = 0; c < core->numChannelBuffers; c++)
            memset(core->sampleBlock + c * kAacChannelStride, 0, kAacHistory * sizeof(int16_t));
    core->sbrPayloads.count = 0;
    SbrReset(core->sbr, core->sampleRate, 1024, core->sbrAtCoreRate);
}

void AacCoreRelease(AACDecCore* core) {
    if (!core) return;
    PlatMemFree(nullptr, core->adts);
    PlatMemFree(nullptr, core->pce);
    PlatMemFree(nullptr, core->pceFrame);
    PlatMemFree(nullptr, core->sampleBlock);
    PlatMemFree(nullptr, core->overlap);
    PlatMemFree(nullptr, core->overlapSave);
    for (int i = 0; i < 2; i++) {
        PlatMemFree(nullptr, core->ics[i]);
        PlatMemFree(nullptr, core->tns[i]);
        PlatMemFree(nullptr, core->quant[i]);
        PlatMemFree(nullptr, core->spec[i]);
    }
    PlatMemFree(nullptr, core->imdct);
    SbrClose(core->sbr);
    PlatMemFree(nullptr, core);
}

static int FinishBlock(AACDecCore* core);

// The elements of a raw data block up to END, byte-aligned after it.
static int ParseRawBlock(AACDecCore* core, AacBitReader* br) {
    core->channels = 0;
    core->elements = 0;
    core->lastElementChannels = 0;
    core->sbrPayloads.count = 0;
    int prev = -1;
    for (;;) {
        size_t idPos = br->bitPos;
        int id = (int)AacReadBits(br, 3);
        if (br->overrun) return AAC_ERR_INCOMPLETE;
        if (id == ID_END) {
            core->endBitPos = idPos;
            break;
        }
        int err = 0;
        switch (id) {
            case ID_SCE:
            case ID_LFE:
                err = DecodeSce(core, br);
                break;
            case ID_CPE:
                err = DecodeCpe(core, br);
                break;
            case ID_CCE:
                err = SkipCce(core, br);
                break;
            case ID_DSE:
                SkipDse(br);
                break;
            case ID_PCE:
                AacParsePce(core->pceFrame, br);
                core->pceParsed = 1;
                break;
            case ID_FIL: {
                int count = (int)AacReadBits(br, 4);
                if (count == 15) count += (int)AacReadBits(br, 8) - 1;
                int kind = prev == ID_SCE ? 0 : (prev == ID_CPE ? 1 : prev);
                ReadFillPayload(core, br, count, kind, core->sbrPayloads.count < 2);
                break;
            }
        }
        if (err) return err;
        if (br->overrun) return AAC_ERR_INCOMPLETE;
        prev = id;
    }
    AacByteAlign(br);
    return 0;
}

static void KeepFrameState(AACDecCore* core) {
    if (core->pceParsed) memcpy(core->pce, core->pceFrame, sizeof(AacProgramConfig));
    core->pceParsed = 0;
}

int AacDecodeRawBlock(AACDecCore* core, AacBitReader* br) {
    core->pceParsed = 0;
    int r = ParseRawBlock(core, br);
    if (r) return r;
    KeepFrameState(core);
    if (core->probeMode == 1) return 0;
    if (FlushDeferred(core, false)) return AAC_ERR_ARGS;
    core->codedChannels = core->channels;
    return FinishBlock(core);
}

// After the elements: the SBR step and the mono copy; 1 when the frame came
// out at twice the core rate, else 0. A frame of a stream that signals SBR
// starts the SBR tool, whole or concealed, so it fills its time at the
// output rate (the upsampled core) even before the first SBR data.
static int FinishBlock(AACDecCore* core) {
    // SBR at the core rate (down-sampled) runs too: its output keeps the
    // core's length.
    bool useSbr = (core->sbrPresent || core->sbrAssumed || core->probeMode == 2) &&
                  (!core->sbrOff || core->probeMode == 2);
    int produced = 1024;
    if (useSbr) {
        // Without memory for its state the frame stays at the core rate, and
        // the next frame tries again.
        if (!core->sbr && (core->sbrPayloads.count > 0 || core->sbrAssumed || core->sbrPresent))
            core->sbr =
                SbrOpen(core->sampleRate, 1024, core->sbrAtCoreRate, core->probeMode ? 1 : 0);
        if (core->sbr && !core->probeMode) SbrAllowPs(core->sbr, core->numChannelBuffers > 1);
        if (core->sbr && core->channels > 0) {
            int chans = core->lastElementChannels;
            int r = SbrDecodeFrame(core->sbr, &core->sbrPayloads,
                                   core->probeMode ? nullptr : AacChannelSamples(core, 0), &chans,
                                   core->probeMode);
            if (core->probeMode) {
                if (SbrFoundPs(core->sbr)) core->psFound = 1;
                return 0;
            }
            if (r & 0xFFFF) return AAC_ERR_ARGS;
            if (chans == 2 && core->lastElementChannels == 1 && core->channels == 1)
                core->channels = 2;
            if (!core->sbrAtCoreRate) produced = 2048;
        }
    }
    if (core->probeMode) return 0;
    if (core->lastElementChannels == 1 && core->channels == 1 && !core->monoOutput &&
        core->numChannelBuffers > 1) {
        memcpy(AacChannelSamples(core, 1), AacChannelSamples(core, 0),
               (size_t)produced * sizeof(int16_t));
        core->channels = 2;
    }
    return produced == 2048 ? 1 : 0;
}

// The bytes of the largest frame the channel buffers allow (768 a channel).
constexpr size_t kLargestFrame = 768 * kAacChannelBuffers;
// The largest raw data block any program can send, 6,144 bits for each of
// the most channels it can have; the frame info's 16 bits carry it.
constexpr size_t kLargestBlock = 768 * kAacMaxChannels;
static_assert(kLargestBlock <= 0xFFFF);

// The length of a raw data block of the last good frame's channels parsed at
// the start of data, or 0.
static size_t ParsesAsBlock(AACDecCore* core, const uint8_t* data, size_t size) {
    AacBitReader br;
    if (AacBitReaderInit(&br, data, size) != 0) return 0;
    if (ParseRawBlock(core, &br) != 0 || br.overrun || core->channels != core->goodChannels)
        return 0;
    size_t n = (AacBitPosition(&br) + 7) / 8;
    return n <= size ? n : 0;
}

// Where the block after a damaged one begins in an ADIF stream, whose blocks
// follow each other byte-aligned with nothing to mark them: the first offset
// within the largest frame at which a block of the stream's channels parses
// and another follows it (or the input ends); else the first at which one
// block parses; else the end of the bytes searched, so that a long input is
// not lost whole. Parsed as when probing, so no state changes.
static size_t NextRawBlock(AACDecCore* core, const uint8_t* data, size_t size) {
    AACDecCore saved = *core;
    core->probeMode = 1;
    size_t last = size < kLargestFrame ? size : kLargestFrame, found = last, single = 0;
    for (size_t q = 1; q < last; q++) {
        size_t n = ParsesAsBlock(core, data + q, size - q);
        if (!n) continue;
        if (q + n == size || ParsesAsBlock(core, data + q + n, size - q - n)) {
            found = q;
            single = 0;
            break;
        }
        if (!single) single = q;
    }
    if (single) found = single;
    *core = saved;
    return found;
}

// The state a damaged frame may have changed before its error showed: the
// overlap and window shapes of the channels it filtered, the dynamic range
// control, SBR present, the noise generator and the program config.
static void SaveFrameState(AACDecCore* core, AacDrcInfo* drc) {
    *drc = core->drc;
    core->deferredChannels = 0;
    core->overlapSaved = 0;
    memcpy(core->prevShapeSave, core->prevShape, sizeof(core->prevShape));
    core->sbrPresentSave = core->sbrPresent;
    core->noiseStateSave = core->noiseState;
    core->pceParsed = 0;
}

static void RestoreFrameState(AACDecCore* core, const AacDrcInfo* drc) {
    core->drc = *drc;
    core->sbrPresent = core->sbrPresentSave;
    core->noiseState = core->noiseStateSave;
    core->pceParsed = 0;
    core->deferredChannels = 0;
    for (int ch = 0; ch < kAacChannelBuffers; ch++)
        if (core->overlapSaved & (1 << ch))
            memcpy(core->overlap + ch * 1024, core->overlapSave + ch * 1024,
                   1024 * sizeof(int32_t));
    core->overlapSaved = 0;
    memcpy(core->prevShape, core->prevShapeSave, sizeof(core->prevShape));
}

void AacCoreSetConcealShape(AACDecCore* core, int codedChannels) {
    int n = codedChannels < 1 ? 1 : codedChannels;
    if (n > core->numChannelBuffers) n = core->numChannelBuffers > 0 ? core->numChannelBuffers : 1;
    core->goodChannels = (uint8_t)n;
    core->goodLastElementChannels = (uint8_t)(n == 1 ? 1 : 2);
    for (int i = 0; i < kAacMaxChannels; i++) core->goodChannelMap[i] = (uint8_t)i;
}

void AacConcealFrame(AACDecCore* core, uint32_t* info, size_t consumed) {
    int n = core->goodChannels;
    if (n > core->numChannelBuffers) n = core->numChannelBuffers;
    int produced = 1024;
    if (n > 0 && core->overlap && core->sampleBlock) {
        // An empty spectrum: the last frame's windowed tail fades out and
        // silence follows; the next frame fades in from nothing.
        for (int ch = 0; ch < n; ch++) {
            int32_t* ov = core->overlap + ch * 1024;
            int16_t* out = AacChannelSamples(core, ch);
            for (int i = 0; i < 1024; i++) out[i] = AacSat16((int32_t)(((int64_t)ov[i] + 4) >> 3));
        }
        memset(core->overlap, 0, kAacChannelBuffers * 1024 * sizeof(int32_t));
        core->channels = (uint8_t)n;
        core->codedChannels = (uint8_t)n;
        core->lastElementChannels = core->goodLastElementChannels;
        memcpy(core->channelMap, core->goodChannelMap, sizeof(core->channelMap));
        // SBR and parametric stereo continue from their last envelopes and
        // parameters, as for a frame that lost only its SBR data.
        core->sbrPayloads.count = 0;
        if (FinishBlock(core) == 1) produced = 2048;
    } else {
        core->channels = 0;
    }
    core->frames++;
    core->damagedFrames++;
    if (consumed > 0xFFFF) consumed = 0xFFFF;
    if (info) *info = (uint32_t)consumed | ((uint32_t)produced << 16);
}

// The length of a frame at data[0] whose header the search would not take
// (another rate, or another rate and layout) but which is one: its length
// lands on the next header, or on the end of the input. 0 when it is none;
// *incomplete when its header says it runs past the input (more of it is
// wanted before it can be judged, as for a frame of the stream).
static size_t ChainedForeignFrame(const uint8_t* data, size_t size, int rateIndex, uint32_t stream,
                                  uint32_t* fixed, bool* incomplete) {
    int len;
    *incomplete = false;
    if (size < 7 || data[0] != 0xFF || AdtsHeaderAt(data, size, rateIndex, stream) ||
        !AdtsHeaderFields(data, size, fixed, &len))
        return 0;
    if ((size_t)len > size) {
        *incomplete = true;
        return 0;
    }
    const uint8_t* next = data + len;
    size_t rest = size - (size_t)len;
    uint32_t nextFixed;
    int nextLen;
    if (rest >= 7) return AdtsHeaderFields(next, rest, &nextFixed, &nextLen) ? (size_t)len : 0;
    if (rest > 0 && next[0] != 0xFF) return 0;
    return rest > 1 && (next[1] & 0xF6) != 0xF0 ? 0 : (size_t)len;
}

// Frames in a row, each beginning where the last one ended, that name one
// other header than the stream's before the decoder takes it for the
// stream's: more than a burst of damaged headers or a few frames put in
// between would make, and more than the frames in front of the stream that
// stream probing outvotes (16 of its 32), which would switch the decoder
// away from the header probing chose.
constexpr int kAdtsSwitchRun = 17;

// A decoder of one channel buffer (mono opened for mono output) that takes
// a header of more channels needs the buffers to decode its frames; they
// are down-mixed to the output as any stream's are.
static bool GrowChannelBuffers(AACDecCore* core) {
    if (core->numChannelBuffers >= kAacChannelBuffers) return true;
    size_t bytes = (size_t)kAacChannelBuffers * kAacChannelStride * sizeof(int16_t);
    int16_t* block = (int16_t*)Zalloc(bytes);
    if (!block) return false;
    memcpy(block, core->sampleBlock,
           (size_t)core->numChannelBuffers * kAacChannelStride * sizeof(int16_t));
    PlatMemFree(nullptr, core->sampleBlock);
    core->sampleBlock = block;
    core->numChannelBuffers = kAacChannelBuffers;
    return true;
}

// Counts a frame of another rate that begins where the last frame ended
// (fixed header `fixed`) towards a run of them; true when the run is long
// enough and the decoder took its header, whose frames it now decodes.
// Only a core that doubles no rate for SBR changes its rate so, and only
// to a rate above 24 kHz (where no SBR is assumed): else every frame of
// the run stays damage, concealed in the opened rate's timeline.
static bool TakeOtherHeader(AACDecCore* core, uint32_t fixed) {
    if (fixed != core->adtsRunHeader) {
        core->adtsRunHeader = fixed;
        core->adtsRun = 0;
    }
    if (core->adtsRun < kAdtsSwitchRun) core->adtsRun++;
    if (core->adtsRun < kAdtsSwitchRun) return false;
    int index = (int)((fixed >> 6) & 15), rate = AacRateFromIndex(index);
    if (rate <= 24000 || core->sbrPresent || core->sbrAssumed || ((fixed >> 10) & 3) > 1)
        return false;
    // Without the buffers its frames could not decode: they stay damage.
    if (((fixed >> 2) & 7) != 1 && !GrowChannelBuffers(core)) return false;
    core->rateIndex = index;
    core->sampleRate = rate;
    core->adtsStream = fixed;
    core->adtsRun = 0;
    core->rateChanged = 1;
    if (core->sbr) SbrReset(core->sbr, rate, 1024, core->sbrAtCoreRate);
    return true;
}

int AacDecodeFrame(AACDecCore* core, uint32_t* info, const uint8_t* data, size_t size) {
    if (!core || !data || (!info && !core->probeMode)) return AAC_ERR_ARGS;
    memset(core->channelMap, 0, sizeof(core->channelMap));
    AacBitReader* br = &core->br;
    if (AacBitReaderInit(br, data, size) != 0) return AAC_ERR_ARGS;
    size_t frameEnd = size;
    bool adts = core->headerType == 1, oneBlock = false, otherRate = false;
    if (adts) {
        size_t skipped = 0;
        AdtsHeader scratch;
        AdtsHeader* h = core->adts ? core->adts : &scratch;
        uint32_t stream = core->probeMode ? 0 : core->adtsStream;
        // A frame of another rate (and perhaps another layout) between the
        // stream's frames keeps its place as a concealed one, where the
        // search would pass over it as junk, its time lost uncounted.
        const bool chained = core->adtsChained && !core->probeMode;
        size_t foreign = 0;
        uint32_t foreignFixed = 0;
        bool incomplete = false;
        if (chained &&
            (foreign = ChainedForeignFrame(data, size, core->rateIndex, stream, &foreignFixed,
                                           &incomplete)) > 0 &&
            !TakeOtherHeader(core, foreignFixed)) {
            AacConcealFrame(core, info, foreign);
            return 0;
        }
        // Split by the caller's input: nothing is used until it comes whole,
        // or the search would pass over it as junk and lose the place.
        if (incomplete) {
            if (info) *info = 0;
            return AAC_ERR_INCOMPLETE;
        }
        if (foreign) stream = core->adtsStream;  // taken: the search finds the frame
        int found = AdtsFindHeader(h, br, core->rateIndex, &skipped, stream);
        if (found != 0 && found != 3) {
            // Too little input to search uses none: the place is kept.
            if (skipped > 0) core->adtsChained = core->adtsRun = 0;
            if (info) *info = (uint32_t)(skipped / 8);
            return AAC_ERR_NO_HEADER;
        }
        size_t s = skipped / 8;
        int len = AdtsFrameLength(h);
        if (size - s < 8 || (size_t)len > size - s) {
            if (s > 0) core->adtsChained = core->adtsRun = 0;
            if (info) *info = (uint32_t)s;
            return AAC_ERR_INCOMPLETE;
        }
        otherRate = found == 3;
        if (otherRate && chained && s == 0 && TakeOtherHeader(core, h->fixed)) {
            otherRate = false;
            stream = core->adtsStream;
        }
        // Whatever this frame turns out to be, the input after it begins
        // where it ends.
        core->adtsChained = 1;
        frameEnd = s + (size_t)len;
        // The next frame's header follows. When it does not and a header
        // begins inside this frame, this one's length (or the header itself)
        // was damaged: the frame ends where that one begins, and what is too
        // short to hold a header and a block was no frame.
        if (!AdtsHeaderAt(data + frameEnd, size - frameEnd, core->rateIndex, stream)) {
            size_t headerBytes = AdtsProtectionAbsent(h) ? 7 : 9;
            for (size_t q = s + 1; q < frameEnd; q++) {
                if (data[q] != 0xFF || !AdtsHeaderAt(data + q, size - q, core->rateIndex, stream))
                    continue;
                if (q - s < headerBytes + kAdtsSmallestBlock) {
                    core->adtsChained = core->adtsRun = 0;
                    if (info) *info = (uint32_t)q;
                    return AAC_ERR_NO_HEADER;
                }
                frameEnd = q;
                break;
            }
        }
        // A header that names another rate index than the stream's (one of
        // 12 to 15 too) was damaged: its frame keeps its place in the
        // timeline as a concealed one, where skipping it would lose its time.
        if (otherRate) {
            AacConcealFrame(core, info, frameEnd);
            return 0;
        }
        oneBlock = AdtsExtraRawBlocks(h) == 0;
        // Read the raw data block within the frame only.
        size_t pos = br->bitPos;
        AacBitReaderInit(br, data, frameEnd);
        br->bitPos = pos;
    }
    if (core->probeMode) return AacDecodeRawBlock(core, br);
    AacDrcInfo drc;
    SaveFrameState(core, &drc);
    int r = ParseRawBlock(core, br);
    size_t consumed = adts ? frameEnd : (AacBitPosition(br) + 7) / 8;
    if (consumed > size) consumed = size;
    bool failed = r != 0 || core->channels == 0 || br->overrun;
    // A frame of one raw data block ends where the block does: data that
    // end early were misread.
    if (adts && oneBlock && (AacBitPosition(br) + 7) / 8 < frameEnd) failed = true;
    // A longer block is no frame, however well it parses.
    if (!adts && consumed > kLargestBlock) failed = true;
    if (!failed) {
        // Whole: the waiting element is filtered, then SBR and the mono copy.
        KeepFrameState(core);
        if (FlushDeferred(core, false)) return AAC_ERR_ARGS;
        core->codedChannels = core->channels;
        int finished = FinishBlock(core);
        if (finished != 0 && finished != 1) return finished;  // the SBR tool failed
        int produced = finished == 1 ? 2048 : 1024;
        *info = (uint32_t)consumed | ((uint32_t)produced << 16);
        core->frames++;
        if (core->sbr && SbrFrameDamaged(core->sbr)) core->damagedFrames++;
        core->goodChannels = core->codedChannels;
        core->goodLastElementChannels = core->lastElementChannels;
        if (adts && core->adts) core->adtsStream = core->adts->fixed;
        core->adtsRun = 0;
        memcpy(core->goodChannelMap, core->channelMap, sizeof(core->channelMap));
        return 0;
    }
    RestoreFrameState(core, &drc);
    // Out of memory: not damage, and no frame can be made. More channels
    // than the decoder has buffers for are damage like any other (or a
    // layout the configuration did not announce): the frame is concealed.
    if (r == AAC_ERR_NO_MEMORY) {
        if (br->overrun && !adts) return AAC_ERR_INCOMPLETE;
        if (info) *info = (uint32_t)consumed;
        return r;
    }
    // A raw frame that runs past its input may just be incomplete; after an
    // ADIF header, not when the input holds more than the largest frame.
    bool adif = core->headerType == 2;
    if (!adts && br->overrun && !(adif && size > kLargestFrame)) return AAC_ERR_INCOMPLETE;
    // Damaged: an ADIF frame ends where the next block is found to begin; a
    // raw access unit takes the rest of its input.
    AacConcealFrame(core, info, adts ? frameEnd : adif ? NextRawBlock(core, data, size) : size);
    return 0;
}
