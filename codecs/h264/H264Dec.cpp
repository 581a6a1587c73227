/*
 * Implements the decoder's public calls around one heap context that holds the core state and the
 * picture descriptor. A decode call hands the input range to the core, or drains waiting pictures
 * when there is no input, and then either fills the descriptor or copies the chosen picture to the
 * caller's buffer. Asking for the descriptor through H264DecGetParam switches the context to
 * descriptor mode, so that call belongs before the decoding it should affect. The context and its
 * tables come from a 32-byte aligned allocator and must go back through the matching free.
 */
#include "codecs/h264/H264Dec.h"

#include "codecs/h264/H264Core.h"
#include "platform/media/PlatMem.h"

struct H264DecContext {
    uint32_t descriptorMode;
    H264FrameDesc frameDesc;
    H264Core core;
};

// Over-allocates by 32 bytes and keeps the distance to the real block in the byte before the
// result, where H264AlignedFree reads it. A block 16 bytes past a 32-byte boundary gets a skip of
// 16, one already on a boundary gets 32.
void* H264AlignedAlloc(size_t size) {
    if (size > SIZE_MAX - 32) return nullptr;
    auto* block = static_cast<uint8_t*>(PlatMemAlloc(nullptr, size + 32));
    if (!block) return nullptr;
    uintptr_t addr = reinterpret_cast<uintptr_t>(block);
    size_t skip = 32 - (addr & 31);  // 1..32, so there is always room for the count byte
    uint8_t* p = block + skip;
    p[-1] = static_cast<uint8_t>(skip);
    return p;
}

void H264AlignedFree(void* p) {
    if (!p) return;
    auto* q = static_cast<uint8_t*>(p);
    PlatMemFree(nullptr, q - q[-1]);
}

// Writes packed I420 without row padding: the luma rows, then Cb, then Cr, each chroma row w / 2
// bytes. With fewer than two rows there is no chroma to copy.
void H264CopyPicture(uint8_t* dst, const H264FrameStore* fs) {
    const int w = fs->width;
    const int h = fs->height;
    const uint8_t* src = fs->cropY;
    for (int y = 0; y < h; ++y, src += fs->pitch, dst += w) PlatMemCopy(dst, src, size_t(w));
    if (h < 2) return;
    const int cw = w / 2;
    const int ch = h / 2;
    const int cp = fs->pitch / 2;
    const uint8_t* planes[2] = {fs->cropU, fs->cropV};
    for (const uint8_t* plane : planes) {
        for (int y = 0; y < ch; ++y, plane += cp, dst += cw) PlatMemCopy(dst, plane, size_t(cw));
    }
}

H264DecContext* H264DecCreate() {
    auto* ctx = static_cast<H264DecContext*>(H264AlignedAlloc(sizeof(H264DecContext)));
    if (!ctx) return nullptr;
    // Zeroing makes the table pointers null, which H264DecDestroy depends on when it frees
    // parameter sets and buffers that were never allocated.
    PlatMemSet(ctx, 0, sizeof(H264DecContext));
    H264Core* c = &ctx->core;
    c->sliceHeader = static_cast<H264SliceHeader*>(H264AlignedAlloc(sizeof(H264SliceHeader)));
    if (!c->sliceHeader) {
        H264AlignedFree(ctx);
        return nullptr;
    }
    PlatMemSet(c->sliceHeader, 0, sizeof(H264SliceHeader));
    H264InitDsp(&c->dsp, plat::ActiveSimdLevel());
    c->maxMbs = kH264MaxMbs;
    c->recoveryPending = -1;
    c->recoveryFrameNum = -1;
    return ctx;
}

int32_t H264DecDestroy(H264DecContext* ctx) {
    if (!ctx) return H264_ERR_NULL;
    H264Core* c = &ctx->core;
    H264FreePictureBuffers(c);
    H264AlignedFree(c->sliceHeader);
    for (H264Sps*& s : c->sps) {
        H264AlignedFree(s);
        s = nullptr;
    }
    for (H264Pps*& p : c->pps) {
        H264AlignedFree(p);
        p = nullptr;
    }
    H264AlignedFree(c->rbsp);
    H264AlignedFree(ctx);
    return 0;
}

// The plane pointers lead into the frame store itself, not to a copy, so the samples last until
// the decoder reuses that store.
static void DescribePicture(H264DecContext* ctx, const H264FrameStore* fs) {
    H264FrameDesc& d = ctx->frameDesc;
    PlatMemSet(&d, 0, sizeof(d));
    if (!fs) {
        d.emptyCode = 2;
        d.kindCode = 2;
        return;
    }
    d.frameBytes = fs->width * fs->height * 3 / 2;
    d.pitchY = fs->pitch;
    d.pitchUV = fs->pitch >> 1;
    d.width = fs->width;
    d.height = fs->height;
    d.emptyCode = 0;
    d.kindCode = 2;
    d.planeY = fs->cropY;
    d.planeU = fs->cropU;
    d.planeV = fs->cropV;
}

int32_t H264DecDecode(H264DecContext* ctx, H264DecIO* io) {
    if (!ctx || !io) return H264_ERR_NULL;
    H264Core* c = &ctx->core;
    H264FrameStore* out = nullptr;
    if (!io->inBuf || io->inSize == 0) {
        if (c->buffersReady) out = H264ApplyOutputRule(c, true);
        io->idrFlag = 0;
        io->inSize = 0;
    } else {
        c->inStart = io->inBuf;
        c->inEnd = io->inBuf + io->inSize;
        int32_t err = H264DecodeNalUnits(c);
        // Reported before the checks below, so the caller learns how much was consumed even on
        // failure. A chosen picture outranks a decoding error, which is returned only when there
        // is none.
        io->inSize = c->removedCount;
        out = c->buffersReady ? c->chosenOutput : nullptr;
        if (!c->buffersReady) return c->allocError ? c->allocError : H264_ERR_NOT_READY;
        if (!out && err) return err;
        io->idrFlag = c->nalUnitType == 5 ? 1 : 0;
    }
    if (out) {
        if (ctx->descriptorMode) {
            DescribePicture(ctx, out);
            return H264_PICTURE;
        }
        if (!io->outBuf) return 0;
        // A 176 x 144 picture needs 25344 + 12672 = 38016 bytes.
        uint32_t need = uint32_t(out->width) * uint32_t(out->height);
        need += need / 2;
        if (io->outCapacity < need) return H264_ERR_OUTPUT_SMALL;
        H264CopyPicture(io->outBuf, out);
        return H264_PICTURE;
    }
    if (ctx->descriptorMode) DescribePicture(ctx, nullptr);
    return 0;
}

int32_t H264DecSetParam(H264DecContext* ctx, int32_t id, const void* value) {
    if (!ctx) return H264_ERR_NULL;
    switch (id) {
        case H264_PARAM_NO_DELAY:
            if (!value) return H264_ERR_NULL;
            ctx->core.noDelay = *static_cast<const int32_t*>(value) != 0;
            return 0;
        case H264_PARAM_FLUSH:
            H264Flush(&ctx->core);
            return 0;
        case H264_PARAM_HIDE_DAMAGED:
            if (!value) return H264_ERR_NULL;
            ctx->core.hideDamaged = *static_cast<const int32_t*>(value) != 0;
            return 0;
        case H264_PARAM_DROP_REFERENCES:
            H264DropReferences(&ctx->core);
            return 0;
        case H264_PARAM_MAX_MBS: {
            if (!value) return H264_ERR_NULL;
            const int32_t v = *static_cast<const int32_t*>(value);
            ctx->core.maxMbs = v <= 0 || v > kH264MaxMbs ? kH264MaxMbs : v;
            return 0;
        }
        default:
            return H264_ERR_BAD_PARAM_ID;
    }
}

int32_t H264DecGetParam(H264DecContext* ctx, int32_t id, void* out) {
    if (!ctx) return H264_ERR_NULL;
    switch (id) {
        case H264_PARAM_FRAME_DESC:
            if (!out) return H264_ERR_NULL_OUT;
            // No parameter switches the mode back. The pointer handed out stays valid until the
            // context is destroyed, while decode calls rewrite what it points to.
            ctx->descriptorMode = 1;
            *static_cast<H264FrameDesc**>(out) = &ctx->frameDesc;
            return 0;
        case H264_PARAM_SIZE: {
            const H264Core& c = ctx->core;
            if (!c.buffersReady || c.mbW == 0) return H264_ERR_NOT_READY;
            if (!out) return H264_ERR_NULL_OUT;
            auto* wh = static_cast<int32_t*>(out);
            // Store 0 exists whenever buffersReady is set, and the stores share one cropped size,
            // so it can speak for all.
            wh[0] = c.stores[0].width;
            wh[1] = c.stores[0].height;
            return 0;
        }
        case H264_PARAM_REFUSED_SIZE: {
            const H264Core& c = ctx->core;
            if (c.refusedW <= 0 || c.refusedH <= 0) return H264_ERR_NOT_READY;
            if (!out) return H264_ERR_NULL_OUT;
            auto* wh = static_cast<int32_t*>(out);
            wh[0] = c.refusedW;
            wh[1] = c.refusedH;
            return 0;
        }
        default:
            return H264_ERR_BAD_PARAM_ID;
    }
}
