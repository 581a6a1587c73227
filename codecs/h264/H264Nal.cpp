// Start codes, emulation prevention and the loop over the NAL units of one call.
#include <cstring>

#include "codecs/h264/H264Core.h"
#include "platform/media/PlatMem.h"

int H264FindNalUnit(H264Core* c, const uint8_t* scan) {
    c->removedCount = 0;
    const uint8_t* end = c->inEnd;
    if (end - scan < 3) {
        c->nalSize = 0;
        return 0;
    }
    uint32_t hist = 0xFFFFFF;
    const uint8_t* p = scan;
    for (; p < end; ++p) {
        hist = ((hist << 8) | *p) & 0xFFFFFF;
        if (hist == 1) break;
    }
    if (p >= end) {
        // No start code: a one-byte unit that is skipped and ends the input.
        c->nalStart = end - 1;
        c->nalSize = 1;
        return 1;
    }
    c->nalStart = p - 2;
    const uint8_t* header = p + 1;
    if (end - header < 2) {
        c->nalSize = uint32_t(end - c->nalStart);
        return 1;
    }
    // The unit ends before the two zero bytes of the next 00 00 0x (x <= 2);
    // every 03 after two zero bytes is an emulation-prevention byte.
    hist = (1u << 8) | *header;
    uint32_t escapes = 0;
    const uint8_t* q = header + 1;
    const uint8_t* unitEnd = end;
    for (; q < end; ++q) {
        // Eight bytes without a zero can neither hold nor end a start code or
        // an escape (those need two zero bytes before them) unless the two
        // bytes already seen are zeros.
        while ((hist & 0xFFFF) != 0 && end - q >= 8) {
            uint64_t v;
            std::memcpy(&v, q, 8);
            if ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) break;
            q += 8;
            hist = 0xFFFFFF;
        }
        if (q >= end) break;
        hist = ((hist << 8) | *q) & 0xFFFFFF;
        if (hist <= 2) {
            unitEnd = q - 2;
            break;
        }
        if (hist == 3) ++escapes;
    }
    c->removedCount = escapes;
    c->nalSize = uint32_t(unitEnd - c->nalStart) - escapes;
    return 1;
}

// Points the reader at the unit's header byte; units with emulation-prevention
// bytes are copied without them, so the caller's bytes stay as they were.
void H264LoadNalReader(H264Core* c) {
    const uint8_t* header = c->nalStart + 3;
    const size_t extent = c->nalSize + c->removedCount - 3;
    if (c->removedCount == 0) {
        c->br.Init(header, extent);
        return;
    }
    uint8_t* out = c->rbsp;
    int zeros = 0;
    for (size_t i = 0; i < extent; ++i) {
        uint8_t b = header[i];
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        *out++ = b;
    }
    c->br.Init(c->rbsp, size_t(out - c->rbsp));
}

// SEI messages: only the recovery point matters here. Its count is taken up
// by the next picture; the rest are skipped by their sizes.
static void ParseSei(H264Core* c) {
    H264BitReader& br = c->br;
    while (br.MoreRbspData() && !br.Overrun()) {
        uint32_t type = 0, size = 0, byte = 0xFF;
        while (byte == 0xFF && !br.Overrun() && type < 0x10000) type += byte = br.Read(8);
        byte = 0xFF;
        while (byte == 0xFF && !br.Overrun() && size < 0x10000) size += byte = br.Read(8);
        if (br.Overrun() || !br.MoreRbspData()) return;
        const size_t end = br.BitPos() + size_t(size) * 8;
        if (end > br.stopBit) return;
        if (type == 6) {
            const uint32_t count = br.ReadUe();
            // Beyond any frame_num: not a count this decoder can follow (one
            // of MaxFrameNum or more is refused when the picture comes).
            if (!br.Overrun() && count < 65536u) c->recoveryPending = int32_t(count);
            return;
        }
        while (br.BitPos() + 32 <= end) br.Skip(32);
        if (end > br.BitPos()) br.Skip(int(end - br.BitPos()));
    }
}

// Finishes the picture in progress: concealment, filtering, marking, output.
static void FinishPicture(H264Core* c) {
    H264FrameStore* pic = c->currentPicture;
    // From the recovery point on the pictures are right again, whatever the
    // references they or earlier pictures were predicted from held.
    if (c->recoveryFrameNum >= 0 && pic->frameNum == c->recoveryFrameNum) H264Recovered(c);
    H264MarkMissing(c, c->nextMbAddr, c->mbCount);
    H264DeblockPicture(c);
    if (c->missingCount) H264ConcealPicture(c);
    c->previousPicture = pic;
    c->prevFrameNumOffset = c->frameNumOffset;
    if (c->picNalRefIdc) {
        c->prevPocMsb = c->pocMsb;
        c->prevPocLsb = c->pocLsb;
        H264ExtendBorders(pic->originY, c->mbW * 16, c->mbH * 16, pic->pitch, 20);
        H264ExtendBorders(pic->originU, c->mbW * 8, c->mbH * 8, pic->pitch / 2, 12);
        H264ExtendBorders(pic->originV, c->mbW * 8, c->mbH * 8, pic->pitch / 2, 12);
    }
    H264MarkDecodedPicture(c);
    c->chosenOutput = H264ApplyOutputRule(c, false);
    // Make the picture's decoded extent look complete to the unit loop.
    c->nextMbAddr = c->mbCount;
}

static bool AnyWaiting(const H264Core* c) {
    for (const H264FrameStore* fs : c->freeList)
        if (fs && fs->waitingOutput) return true;
    for (const H264FrameStore* fs : c->shortTermList)
        if (fs && fs->waitingOutput) return true;
    for (const H264FrameStore* fs : c->longTermSlots)
        if (fs && fs->waitingOutput) return true;
    return false;
}

// True when a slice header read while a picture is in progress starts another picture.
static bool StartsNewPicture(const H264Core* c, const H264SliceHeader* sh) {
    if (sh->idrFlag != c->picIdr) return true;
    if ((c->nalRefIdc != 0) != (c->picNalRefIdc != 0)) return true;
    if (c->frameNum != c->currentPicture->frameNum) return true;
    if (sh->idrFlag && sh->idrPicId != c->picIdrPicId) return true;
    return sh->firstMb <= c->picFirstMb;
}

// One slice unit. Returns 0 or the error to note; sets *stop when the unit
// belongs to the next picture and must not be consumed.
static int32_t DecodeSlice(H264Core* c, bool* stop) {
    H264SliceHeader* sh = c->sliceHeader;
    PlatMemSet(sh, 0, sizeof(*sh));
    sh->idrFlag = c->nalUnitType == 5;
    if (!c->currentPicture) c->prevFrameNum = c->frameNum;
    const int32_t savedFrameNum = c->frameNum;
    H264Sps* savedSps = c->activeSps;
    H264Pps* savedPps = c->activePps;
    int32_t r = H264ParseSliceHeaderStart(c, sh);
    if (r) {
        c->frameNum = savedFrameNum;
        c->activeSps = savedSps;
        c->activePps = savedPps;
        return r;
    }
    if (c->currentPicture && StartsNewPicture(c, sh)) {
        c->frameNum = savedFrameNum;
        c->activeSps = savedSps;
        c->activePps = savedPps;
        *stop = true;
        return 0;
    }
    const H264Sps* sps = c->activeSps;
    const int32_t w = sps->widthMbsMinus1 + 1;
    const int32_t h = sps->heightMapUnitsMinus1 + 1;
    if (!c->buffersReady) {
        r = H264AllocPictureBuffers(c);
        if (r) {
            c->allocError = r;
            return r;
        }
    } else if (w != c->mbW || h != c->mbH || sps->numRefFrames != c->bufNumRefFrames ||
               sps->cropLeft != c->cropLeft || sps->cropRight != c->cropRight ||
               sps->cropTop != c->cropTop || sps->cropBottom != c->cropBottom) {
        // A new size only takes effect at an IDR picture.
        if (!sh->idrFlag || c->currentPicture) {
            if (w != c->mbW || h != c->mbH) return H264_ERR_BITSTREAM;
        } else if (AnyWaiting(c)) {
            // Pictures of the old size still wait: they leave one per call
            // before the new size takes over.
            c->drainBeforeResize = 1;
            *stop = true;
            return 0;
        } else {
            H264FreePictureBuffers(c);
            r = H264AllocPictureBuffers(c);
            if (r) {
                c->allocError = r;
                return r;
            }
        }
    }
    if (sh->idrFlag && !c->currentPicture) H264IdrReset(c);

    if (!c->currentPicture) {
        const int32_t maxFrameNum = 1 << (sps->log2MaxFrameNumMinus4 + 4);
        if (!sh->idrFlag && sps->gapsAllowed && c->frameNum != c->prevFrameNum &&
            c->frameNum != (c->prevFrameNum + 1) % maxFrameNum) {
            H264FillFrameNumGap(c, (c->prevFrameNum + 1) % maxFrameNum);
        }
        H264FrameStore* fs = H264NewFrameStore(c);
        if (!fs) return H264_ERR_MEMORY;
        fs->frameNum = c->frameNum;
        fs->waitingOutput = 0;
        fs->damaged = 0;
        if (sh->idrFlag) {
            c->recoveryFrameNum = -1;
        } else if (c->recoveryPending >= 0 && c->recoveryPending < maxFrameNum) {
            // A recovery already awaited stays the one awaited unless this one
            // comes sooner: an encoder that repeats the message before every
            // picture would otherwise move it on for good. One that was
            // passed (a gap) lies nearly MaxFrameNum ahead, so a new one wins.
            const int32_t left = (c->recoveryFrameNum - c->frameNum + maxFrameNum) % maxFrameNum;
            if (c->recoveryFrameNum < 0 || c->recoveryPending < left)
                c->recoveryFrameNum = (c->frameNum + c->recoveryPending) % maxFrameNum;
        }
        c->recoveryPending = -1;
        c->currentPicture = fs;
        c->picNalRefIdc = c->nalRefIdc;
        c->picIdr = sh->idrFlag;
        c->picIdrPicId = sh->idrPicId;
        c->lastSliceWasIdr = sh->idrFlag;
    }
    c->picFirstMb = sh->firstMb;
    r = H264InitRefPicList0(c);
    if (r) return r;
    H264DecodePoc(c, c->prevFrameNum);
    r = H264ParseSliceHeaderRest(c, sh);
    if (r) return r;
    if (sh->firstMb > c->nextMbAddr) H264MarkMissing(c, c->nextMbAddr, sh->firstMb);
    c->lastSliceWasIdr = sh->idrFlag;
    return H264DecodeSliceData(c);
}

int32_t H264DecodeNalUnits(H264Core* c) {
    c->nextMbAddr = 0;
    c->missingCount = 0;
    c->chosenOutput = nullptr;
    c->currentPicture = nullptr;
    c->drainBeforeResize = 0;
    c->allocError = 0;
    const size_t inSize = size_t(c->inEnd - c->inStart);
    if (c->rbspCap < inSize) {
        H264AlignedFree(c->rbsp);
        c->rbsp = static_cast<uint8_t*>(H264AlignedAlloc(inSize));
        c->rbspCap = c->rbsp ? inSize : 0;
        if (!c->rbsp) {
            c->removedCount = 0;
            return H264_ERR_MEMORY;
        }
    }
    int32_t err = 0;
    bool paramSetError = false;
    const uint8_t* scan = c->inStart;
    while (scan < c->inEnd &&
           (!c->buffersReady || !c->currentPicture || c->nextMbAddr < c->mbCount)) {
        if (!H264FindNalUnit(c, scan)) break;
        const uint8_t* unitEnd = c->nalStart + c->nalSize + c->removedCount;
        if (c->nalSize + c->removedCount < 4) {
            c->nalUnitType = 12;
            scan = unitEnd;
            continue;
        }
        H264LoadNalReader(c);
        c->forbiddenBit = int32_t(c->br.Read(1));
        c->nalRefIdc = int32_t(c->br.Read(2));
        c->nalUnitType = int32_t(c->br.Read(5));
        const int type = c->nalUnitType;
        // Units that open an access unit end a picture whose slices did not
        // all arrive; the unit is left for the next call.
        if (c->currentPicture && (type == 6 || type == 7 || type == 8 || type == 9)) {
            scan = c->nalStart;
            break;
        }
        bool stop = false;
        switch (type) {
            case 1:
            case 5: {
                int32_t r = DecodeSlice(c, &stop);
                if (r) err = r;
                break;
            }
            case 6:
                ParseSei(c);
                err = 0;
                break;
            case 7:
            case 8: {
                int32_t r = type == 7 ? H264ParseSps(c) : H264ParsePps(c);
                if (r) {
                    err = r;
                    paramSetError = true;
                }
                break;
            }
            case 2:
            case 3:
            case 4:
                err = H264_ERR_UNSUPPORTED;
                break;
            default:
                break;
        }
        if (stop) {
            scan = c->nalStart;
            break;
        }
        scan = unitEnd;
        // Errors of parameter sets and of making picture buffers end the call.
        if (paramSetError || c->allocError) break;
    }
    c->removedCount = uint32_t(scan - c->inStart);
    if (c->currentPicture) {
        FinishPicture(c);
        c->currentPicture = nullptr;
    } else if (c->drainBeforeResize) {
        c->chosenOutput = H264ApplyOutputRule(c, true);
    } else if (!paramSetError && c->buffersReady && c->lastOutput) {
        c->chosenOutput = c->lastOutput;
    }
    return c->chosenOutput ? 0 : err;
}
