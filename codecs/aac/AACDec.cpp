// Decoder handle: open, the decode loop with its pending output, reset, close.
#include "codecs/aac/AACDec.h"

#include "codecs/aac/AacCore.h"
#include "platform/media/PlatMem.h"

struct AACDecHandle {
    AACDecCore* core;
    AACDecOutputState* out;
    int16_t* pendingFirst;
    int16_t* pendingSecond;
    int pendingFrames;
    // Asked at open, else the opened stream's: a stream that goes on at
    // another rate is resampled to it, so a caller that gave no format
    // keeps the rate the configuration told it.
    uint32_t outputRate;
    // The opened state a reset returns to.
    int openRateIndex, openRate;
    uint32_t openStream, openRatio;
};

static uint32_t RatioFor(const AACDecOutputFormat* f, uint32_t rate) {
    if (!f || f->sampleRate == 0) return 128;
    return (f->sampleRate / 2 + rate * 128) / f->sampleRate;
}

void AACDecClose(AACDecHandle* h) {
    if (!h) return;
    AacCoreRelease(h->core);
    PlatMemFree(nullptr, h->out);
    PlatMemFree(nullptr, h);
}

AACDecHandle* AACDecOpen(const AACDecConfig* cfg, const AACDecOutputFormat* format) {
    if (!cfg) return nullptr;
    AACDecOutputState* out = (AACDecOutputState*)PlatMemAlloc(nullptr, sizeof(AACDecOutputState));
    AACDecHandle* h = (AACDecHandle*)PlatMemAlloc(nullptr, sizeof(AACDecHandle));
    AACDecCore* core = AacCoreCreate();
    if (!out || !h || !core) {
        PlatMemFree(nullptr, out);
        PlatMemFree(nullptr, h);
        AacCoreRelease(core);
        return nullptr;
    }
    PlatMemSet(out, 0, sizeof(*out));
    PlatMemSet(h, 0, sizeof(*h));
    h->core = core;
    h->out = out;
    auto fail = [h]() -> AACDecHandle* {
        AACDecClose(h);
        return nullptr;
    };
    if (cfg->objectType != 1 && cfg->objectType != 2 && cfg->objectType != 5) return fail();
    core->headerType = cfg->headerType == 1 || cfg->headerType == 2 ? cfg->headerType : 0;
    int flags = cfg->sbrFlags;
    int coreRate = cfg->sampleRate;
    if ((flags & 7) && !(flags & 4)) {
        coreRate = cfg->sampleRate / 2;
        if (flags & 1)
            core->sbrAssumed = 1;
        else
            core->sbrPresent = 1;
    } else if (flags & 4) {
        core->sbrAtCoreRate = 1;
    }
    // A rate outside the standard table has no scale-factor bands: refuse it.
    core->rateIndex = AacIndexFromRate(coreRate);
    if (core->rateIndex < 0) return fail();
    core->sampleRate = coreRate;
    // Until a frame decodes whole, the frames are judged against the header
    // that probing confirmed (when it names the opened rate); the input then
    // begins with the stream's first frame.
    if (core->headerType == 1 && (cfg->adtsFixed >> 16) == 0x0FFF &&
        (int)((cfg->adtsFixed >> 6) & 15) == core->rateIndex) {
        core->adtsStream = cfg->adtsFixed;
        core->adtsChained = 1;
    }
    // A layout of more channels than the decoder has buffers for could
    // decode no frame: refused here rather than concealed frame by frame.
    if (cfg->channels > kAacChannelBuffers || cfg->channels < 0) return fail();
    if (cfg->channels == 1) core->monoOutput = 1;
    const AacProgramConfig* pce = cfg->pce;
    if (!pce && cfg->asc && cfg->asc->pcePresent) pce = &cfg->asc->pce;
    if (pce) {
        if (!(core->pce = (AacProgramConfig*)PlatMemAlloc(nullptr, sizeof(AacProgramConfig))))
            return fail();
        PlatMemCopy(core->pce, pce, sizeof(AacProgramConfig));
    }
    int buffers = (flags & 8) && cfg->channels == 1 ? 1 : kAacChannelBuffers;
    if (AacCoreAllocBuffers(core, buffers) != 0) return fail();
    // Until a frame decodes, a lost one is concealed in the configured shape.
    AacCoreSetConcealShape(core, (flags & 8) ? 1 : cfg->channels);
    out->outputChannels = format ? (int)format->channels : 0;
    out->ratio = RatioFor(format, (uint32_t)cfg->sampleRate);
    h->outputRate = format && format->sampleRate ? format->sampleRate : (uint32_t)cfg->sampleRate;
    out->inputChannels = cfg->channels;
    if (out->ratio >= 256 && (core->sbrPresent || core->sbrAssumed)) {
        core->sbrOff = 1;
        out->ratio /= 2;
    }
    h->openRateIndex = core->rateIndex;
    h->openRate = core->sampleRate;
    h->openStream = core->adtsStream;
    h->openRatio = out->ratio;
    return h;
}

int AACDecReset(AACDecHandle* h) {
    if (!h) return -1;
    h->pendingFrames = 0;
    h->pendingFirst = h->pendingSecond = nullptr;
    h->out->position = 0;
    h->out->base = 0;
    // A rate the stream changed to is forgotten: the input after a reset
    // is judged against the opened stream again.
    h->core->rateIndex = h->openRateIndex;
    h->core->sampleRate = h->openRate;
    h->core->adtsStream = h->openStream;
    h->core->rateChanged = 0;
    h->out->ratio = h->openRatio;
    h->out->resampleUp = 0;
    AacCoreReset(h->core);
    return 0;
}

static int Deliver(AACDecHandle* h, uint8_t** cursor, int room) {
    int used =
        AacWriteOutput(h->pendingFirst, h->pendingSecond, cursor, h->out, h->pendingFrames, room);
    h->pendingFirst += used;
    if (h->pendingSecond) h->pendingSecond += used;
    h->pendingFrames -= used;
    return used;
}

// Makes a decoded frame's samples the pending output and delivers what fits;
// false when some stay pending. A frame of which not one sample frame fits
// is dropped unless it is to be kept.
static bool DeliverFrame(AACDecHandle* h, uint32_t info, uint8_t** cursor, uint8_t* outEnd,
                         bool keep = false) {
    int produced = (int)(info >> 16);
    int16_t *a, *b;
    AacSelectOutputChannels(h->core, &a, &b, produced);
    h->out->inputChannels = h->core->channels;
    h->pendingFirst = a;
    h->pendingSecond = b;
    h->pendingFrames = produced;
    Deliver(h, cursor, (int)(outEnd - *cursor));
    if (h->pendingFrames == 0) return true;
    if (h->pendingFrames == produced && !keep) {
        // Not one sample frame fitted: the frame is dropped.
        h->pendingFrames = 0;
        h->out->position = 0;
        h->out->base = 0;
    }
    return false;
}

int AACDecDecode(AACDecHandle* h, AACDecBuffer* in, AACDecBuffer* out, int* frameCount) {
    if (!h || !in || !out || !frameCount || !out->data || (in->size > 0 && !in->data) ||
        in->size < 0 || out->size < 0)
        return AACDEC_ERROR;
    uint8_t* cursor = out->data;
    uint8_t* outEnd = out->data + out->size;
    if (h->pendingFrames > 0) {
        Deliver(h, &cursor, (int)(outEnd - cursor));
        if (h->pendingFrames > 0) {
            in->used = 0;
            out->used = (int32_t)(cursor - out->data);
            *frameCount = (int)h->core->frames;
            return AACDEC_OUTPUT_FULL;
        }
        h->pendingFirst = h->pendingSecond = nullptr;
        if (outEnd - cursor < 4 || in->size == 0) {
            in->used = 0;
            out->used = (int32_t)(cursor - out->data);
            *frameCount = (int)h->core->frames;
            return AACDEC_DONE;
        }
    }
    if (in->size == 0) {
        in->used = 0;
        out->used = 0;
        *frameCount = (int)h->core->frames;
        return AACDEC_DONE;
    }
    int status = AACDEC_DONE;
    size_t pos = 0, size = (size_t)in->size;
    bool first = true;
    while (pos < size && (first || outEnd - cursor >= 4)) {
        first = false;
        uint32_t info = 0;
        int r = AacDecodeFrame(h->core, &info, in->data + pos, size - pos);
        pos += info & 0xFFFF;
        if (h->core->rateChanged) {
            // The stream went on at another rate: the output keeps the
            // rate asked for, resampled to it.
            h->core->rateChanged = 0;
            AACDecOutputFormat f = {0, h->outputRate};
            // An output rate of more than 256 times the new one rounds to a
            // step of 0, on which the resampler would never leave its first
            // input sample.
            uint32_t ratio = RatioFor(&f, (uint32_t)h->core->sampleRate);
            h->out->ratio = ratio > 0 ? ratio : 1;
            h->out->resampleUp = 1;
            h->out->position = h->out->base = 0;
        }
        if (r != 0) {
            status = r;
            break;
        }
        if (!DeliverFrame(h, info, &cursor, outEnd)) {
            status = AACDEC_OUTPUT_FULL;
            break;
        }
        // Raw input is one access unit: what follows its frame is not
        // another one.
        if (h->core->headerType == AACDEC_RAW) break;
    }
    if (pos > size) pos = size;
    in->used = (int32_t)pos;
    out->used = (int32_t)(cursor - out->data);
    if (status == AACDEC_MORE_INPUT && in->used != 0) status = AACDEC_DONE;
    if (status > AACDEC_ERROR) status = AACDEC_ERROR;
    if (status >= AACDEC_NO_MEMORY && status != AACDEC_MORE_INPUT) AACDecReset(h);
    *frameCount = (int)h->core->frames;
    return status;
}

int AACDecConceal(AACDecHandle* h, AACDecBuffer* out, int* frameCount) {
    if (!h || !out || !frameCount || !out->data || out->size < 0) return AACDEC_ERROR;
    uint8_t* cursor = out->data;
    uint8_t* outEnd = out->data + out->size;
    int status = AACDEC_DONE;
    if (h->pendingFrames > 0) Deliver(h, &cursor, (int)(outEnd - cursor));
    if (h->pendingFrames > 0) {
        status = AACDEC_CONCEAL_LATER;  // the lost frame is not counted yet
    } else {
        h->pendingFirst = h->pendingSecond = nullptr;
        uint32_t info = 0;
        // Where the caller's input goes on after a lost frame is its own.
        h->core->adtsChained = 0;
        AacConcealFrame(h->core, &info, 0);
        if (!DeliverFrame(h, info, &cursor, outEnd, true)) status = AACDEC_OUTPUT_FULL;
    }
    out->used = (int32_t)(cursor - out->data);
    *frameCount = (int)h->core->frames;
    return status;
}

int AACDecSetDrc(AACDecHandle* h, int cut, int boost) {
    if (!h || cut < 0 || cut > 16384 || boost < 0 || boost > 16384) return -1;
    h->core->drc.cutFactor = (uint16_t)cut;
    h->core->drc.boostFactor = (uint16_t)boost;
    return 0;
}

int AACDecDamagedFrames(const AACDecHandle* h) {
    return h ? (int)h->core->damagedFrames : 0;
}
