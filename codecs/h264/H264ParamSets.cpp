// Sequence and picture parameter sets, slice headers and picture order count.
#include "codecs/h264/H264Core.h"
#include "platform/media/PlatMem.h"

// Budget in bytes for the decoded picture buffer, which H264DpbSize divides by the frame size.
// Level values without a case of their own get the largest budget, so an unknown level does not
// shrink the buffer.
int32_t H264LevelMaxDpbBytes(int32_t levelIdc) {
    switch (levelIdc) {
        case 10:
            return 152064;
        case 11:
            return 345600;
        case 12:
        case 13:
        case 20:
            return 912384;
        case 21:
            return 1824768;
        case 22:
        case 30:
            return 3110400;
        case 31:
            return 6912000;
        case 32:
            return 7864320;
        case 40:
        case 41:
            return 12582912;
        case 42:
            return 13369344;
        case 50:
            return 42393600;
        default:
            return 70778880;
    }
}

// The level budget is divided by the frame size, rounding down, then raised to numRefFrames and
// held to 1..16. At level 30 a frame of 460800 bytes gives 3110400 / 460800 = 6 frames. A frame
// size of zero or less skips the division and leaves numRefFrames to decide.
int32_t H264DpbSize(int32_t levelIdc, int64_t frameBytes, int32_t numRefFrames) {
    int64_t size = frameBytes > 0 ? H264LevelMaxDpbBytes(levelIdc) / frameBytes : 0;
    if (size < numRefFrames) size = numRefFrames;
    return int32_t(size < 1 ? 1 : size > 16 ? 16 : size);
}

// Saturates instead of casting: a code above INT32_MAX would turn negative and slip past checks
// that test only an upper bound. 0xFFFF still fails those checks and leaves room for the +1, * 2
// and * 16 done on the results.
static int32_t ClampUe(uint32_t v) {
    return v > 0xFFFFu ? 0xFFFF : int32_t(v);
}

static bool InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// Parses into a fresh record that replaces the slot only on success, so a
// refused resend never frees the set the picture in progress uses.
int32_t H264ParseSps(H264Core* c) {
    H264BitReader& br = c->br;
    const int32_t profile = int32_t(br.Read(8));
    // Refusals from here up to the allocation leave the slot as it was; a failure after it also
    // drops the old set unless that set is active.
    if (profile != 66) return H264_ERR_UNSUPPORTED;
    const int32_t cs0 = int32_t(br.Read1());
    const int32_t cs1 = int32_t(br.Read1());
    const int32_t cs23 = int32_t(br.Read(2));
    if (br.Read(4) != 0) return H264_ERR_BITSTREAM;
    const int32_t level = int32_t(br.Read(8));
    const uint32_t id = br.ReadUe();
    if (id > 31) return H264_ERR_BITSTREAM;

    auto* s = static_cast<H264Sps*>(H264AlignedAlloc(sizeof(H264Sps)));
    if (!s) return H264_ERR_MEMORY;
    PlatMemSet(s, 0, sizeof(*s));
    s->profileIdc = profile;
    s->constraintSet0 = cs0;
    s->constraintSet1 = cs1;
    s->constraintSet23 = cs23;
    s->levelIdc = level;
    s->spsId = int32_t(id);
    // Once ok is false the later groups of fields are not read, and control falls through to the
    // one cleanup path below.
    bool ok = true;
    s->log2MaxFrameNumMinus4 = ClampUe(br.ReadUe());
    ok = ok && s->log2MaxFrameNumMinus4 <= 12;
    s->pocType = ClampUe(br.ReadUe());
    if (ok && s->pocType == 0) {
        s->log2MaxPocLsbMinus4 = ClampUe(br.ReadUe());
        ok = s->log2MaxPocLsbMinus4 <= 12;
    } else if (ok && s->pocType == 1) {
        s->deltaPocAlwaysZero = int32_t(br.Read1());
        s->offsetForNonRefPic = br.ReadSe();
        s->offsetForTopToBottom = br.ReadSe();
        s->pocCycleLength = ClampUe(br.ReadUe());
        // A longer cycle fails before the loop, whose condition tests ok, so offsetForRefFrame is
        // not written past entry 254.
        ok = s->pocCycleLength <= 255;
        for (int i = 0; ok && i < s->pocCycleLength; ++i) s->offsetForRefFrame[i] = br.ReadSe();
    } else if (s->pocType > 2) {
        // Types above 2 are accepted as type 2, which has no further fields here and takes its
        // order from frame_num alone.
        s->pocType = 2;
    }
    if (ok) {
        s->numRefFrames = ClampUe(br.ReadUe());
        // The same 16 caps H264DpbSize, so the cap there can't push the buffer below numRefFrames.
        ok = s->numRefFrames <= 16;
    }
    if (ok) {
        s->gapsAllowed = int32_t(br.Read1());
        s->widthMbsMinus1 = ClampUe(br.ReadUe());
        s->heightMapUnitsMinus1 = ClampUe(br.ReadUe());
        // A set that allows field coding is still stored; H264ParseSliceHeaderStart refuses the
        // slices that use it.
        s->frameMbsOnly = int32_t(br.Read1());
        if (!s->frameMbsOnly) s->mbAdaptiveFrameField = int32_t(br.Read1());
        s->direct8x8Inference = int32_t(br.Read1());
        if (br.Read1()) {
            // Crop offsets are coded in units of two luma samples and kept in samples. A height of
            // 68 macroblock rows is 1088 lines; a coded bottom offset of 4 becomes 8 and leaves
            // 1080.
            s->cropLeft = ClampUe(br.ReadUe()) * 2;
            s->cropRight = ClampUe(br.ReadUe()) * 2;
            s->cropTop = ClampUe(br.ReadUe()) * 2;
            s->cropBottom = ClampUe(br.ReadUe()) * 2;
        }
        s->vuiPresent = int32_t(br.Read1());
        const int64_t w = int64_t(s->widthMbsMinus1 + 1) * 16 - s->cropLeft - s->cropRight;
        const int64_t h = int64_t(s->heightMapUnitsMinus1 + 1) * 16 - s->cropTop - s->cropBottom;
        // Cropping must leave at least one sample each way. The overrun test covers all the reads
        // above at once, so fields taken from beyond the end don't reach the slot.
        ok = w > 0 && h > 0 && !br.Overrun();
    }
    H264Sps*& slot = c->sps[id];
    if (!ok) {
        H264AlignedFree(s);
        // A failed resend also removes the old set, so later slices that name this id are refused
        // rather than decoded with outdated parameters. The active set stays because c->activeSps
        // still points to it.
        if (slot && slot != c->activeSps) {
            H264AlignedFree(slot);
            slot = nullptr;
        }
        return H264_ERR_BITSTREAM;
    }
    // The active pointer must move before the old record is freed, or it would dangle. DecodeSlice
    // compares the new size with that of the buffers at the next slice.
    if (slot && slot == c->activeSps) c->activeSps = s;
    H264AlignedFree(slot);
    slot = s;
    return 0;
}

// Works like H264ParseSps, except that code holds the first error and each group of fields is read
// only while it is zero.
int32_t H264ParsePps(H264Core* c) {
    H264BitReader& br = c->br;
    const uint32_t id = br.ReadUe();
    if (id > 255) return H264_ERR_BITSTREAM;
    auto* p = static_cast<H264Pps*>(H264AlignedAlloc(sizeof(H264Pps)));
    if (!p) return H264_ERR_MEMORY;
    PlatMemSet(p, 0, sizeof(*p));
    p->ppsId = int32_t(id);
    int32_t code = 0;
    const uint32_t spsId = br.ReadUe();
    // The sequence set must have arrived first. The range test comes before the lookup, so a bad
    // id does not index the table.
    if (spsId > 31 || !c->sps[spsId]) code = H264_ERR_BITSTREAM;
    if (!code) {
        p->spsId = int32_t(spsId);
        p->entropyCodingMode = int32_t(br.Read1());
        p->bottomFieldPocPresent = int32_t(br.Read1());
        p->numSliceGroupsMinus1 = ClampUe(br.ReadUe());
        // Only CAVLC with a single slice group passes. More groups would put their map syntax
        // next, which is not parsed here, so the fields after it could not be found.
        if (p->entropyCodingMode || p->numSliceGroupsMinus1) code = H264_ERR_BITSTREAM;
    }
    if (!code) {
        p->numRefIdxL0DefaultMinus1 = ClampUe(br.ReadUe());
        p->numRefIdxL1DefaultMinus1 = ClampUe(br.ReadUe());
        if (p->numRefIdxL0DefaultMinus1 > 15 || p->numRefIdxL1DefaultMinus1 > 15)
            code = H264_ERR_BITSTREAM;
    }
    if (!code) {
        p->weightedPred = int32_t(br.Read1());
        p->weightedBipredIdc = int32_t(br.Read(2));
        // Baseline forbids weighted prediction; its tables are not read.
        if (p->weightedPred) code = H264_ERR_UNSUPPORTED;
    }
    if (!code) {
        int32_t qp = br.ReadSe();
        // Out-of-range QP is clamped rather than refused: -30 becomes -26 and picInitQp 0, so
        // picInitQp stays in 0..51. An out-of-range QS falls back to 26 instead.
        qp = qp < -26 ? -26 : qp > 25 ? 25 : qp;
        p->picInitQp = qp + 26;
        int32_t qs = br.ReadSe();
        p->picInitQs = InRange(qs, -26, 25) ? qs + 26 : 26;
        p->chromaQpIndexOffset = br.ReadSe();
        if (!InRange(p->chromaQpIndexOffset, -12, 12)) code = H264_ERR_BITSTREAM;
    }
    if (!code) {
        p->deblockingControlPresent = int32_t(br.Read1());
        p->constrainedIntraPred = int32_t(br.Read1());
        p->redundantPicCntPresent = int32_t(br.Read1());
        if (p->constrainedIntraPred || br.Overrun()) code = H264_ERR_BITSTREAM;
    }
    H264Pps*& slot = c->pps[id];
    if (code) {
        H264AlignedFree(p);
        if (slot && slot != c->activePps) {
            H264AlignedFree(slot);
            slot = nullptr;
        }
        return code;
    }
    if (slot && slot == c->activePps) c->activePps = p;
    H264AlignedFree(slot);
    slot = p;
    return 0;
}

// Reads just enough for StartsNewPicture to decide. The caller sets sh->idrFlag first. c->frameNum
// and the active sets are overwritten here, so DecodeSlice saves them and puts them back on an
// error or when the slice belongs to the next picture.
int32_t H264ParseSliceHeaderStart(H264Core* c, H264SliceHeader* sh) {
    H264BitReader& br = c->br;
    const uint32_t firstMb = br.ReadUe();
    uint32_t type = br.ReadUe();
    if (type > 9) return H264_ERR_BITSTREAM;
    // Types 5 to 9 mean the same as 0 to 4 with the promise that the whole picture uses one type,
    // so 7 becomes 2. Only P (0) and I (2) are decoded.
    if (type > 4) type -= 5;
    if (type != 0 && type != 2) return H264_ERR_UNSUPPORTED;
    sh->sliceType = int32_t(type);
    const uint32_t ppsId = br.ReadUe();
    if (ppsId > 255 || !c->pps[ppsId]) return H264_ERR_BITSTREAM;
    H264Pps* pps = c->pps[ppsId];
    H264Sps* sps = c->sps[pps->spsId];
    // Checked again because a failed resend may have removed the sequence set since the picture
    // set was parsed.
    if (!sps) return H264_ERR_BITSTREAM;
    if (!sps->frameMbsOnly) return H264_ERR_UNSUPPORTED;
    // Each factor can reach 65536, so the product needs 64 bits.
    const int64_t mbCount =
        int64_t(sps->widthMbsMinus1 + 1) * int64_t(sps->heightMapUnitsMinus1 + 1);
    if (int64_t(firstMb) >= mbCount) return H264_ERR_BITSTREAM;
    sh->firstMb = int32_t(firstMb);
    sh->ppsId = int32_t(ppsId);
    c->activePps = pps;
    c->activeSps = sps;
    c->frameNum = int32_t(br.Read(sps->log2MaxFrameNumMinus4 + 4));
    if (sh->idrFlag) sh->idrPicId = ClampUe(br.ReadUe());
    return br.Overrun() ? H264_ERR_BITSTREAM : 0;
}

// Reads the header fields that lie between the two slice header parsers, so it must run between
// them, with c->currentPicture already set. Each POC type yields a top and a bottom value, and the
// picture takes the smaller.
void H264DecodePoc(H264Core* c, int32_t prevFrameNum) {
    H264BitReader& br = c->br;
    const H264Sps* sps = c->activeSps;
    const H264Pps* pps = c->activePps;
    H264SliceHeader* sh = c->sliceHeader;
    const int32_t maxFrameNum = 1 << (sps->log2MaxFrameNumMinus4 + 4);
    const bool idr = sh->idrFlag != 0;
    // A frame_num below the previous one means it wrapped: with maxFrameNum 16, going from 15 to 0
    // adds 16 to the offset.
    if (idr)
        c->frameNumOffset = 0;
    else if (c->frameNum < prevFrameNum)
        c->frameNumOffset = c->prevFrameNumOffset + maxFrameNum;
    else
        c->frameNumOffset = c->prevFrameNumOffset;

    int64_t top = 0;
    int64_t bottom = 0;
    if (sps->pocType == 0) {
        const int32_t maxLsb = 1 << (sps->log2MaxPocLsbMinus4 + 4);
        const int32_t lsb = int32_t(br.Read(sps->log2MaxPocLsbMinus4 + 4));
        int32_t deltaBottom = pps->bottomFieldPocPresent ? br.ReadSe() : 0;
        if (deltaBottom == INT32_MIN) deltaBottom = 0;
        if (idr) {
            c->prevPocMsb = 0;
            c->prevPocLsb = 0;
        }
        int32_t msb;
        // A jump of half the range or more is taken as a wrap. With maxLsb 16 and previous MSB 0,
        // going from LSB 14 to 2 gives MSB 16 and POC 18. From MSB 16 and LSB 2, an LSB of 14
        // steps back to MSB 0 and POC 14. A rise of exactly 8 is no wrap.
        if (lsb < c->prevPocLsb && c->prevPocLsb - lsb >= maxLsb / 2)
            msb = c->prevPocMsb + maxLsb;
        else if (lsb > c->prevPocLsb && lsb - c->prevPocLsb > maxLsb / 2)
            msb = c->prevPocMsb - maxLsb;
        else
            msb = c->prevPocMsb;
        // Not written to prevPocMsb here: FinishPicture copies it only after a reference picture,
        // so every slice of this picture is measured against the same predecessor.
        c->pocMsb = msb;
        c->pocLsb = lsb;
        sh->pocLsb = lsb;
        top = int64_t(msb) + lsb;
        bottom = top + deltaBottom;
    } else if (sps->pocType == 1) {
        int32_t delta0 = 0;
        int32_t delta1 = 0;
        if (!sps->deltaPocAlwaysZero) {
            delta0 = br.ReadSe();
            if (pps->bottomFieldPocPresent) delta1 = br.ReadSe();
            if (delta0 == INT32_MIN) delta0 = 0;
            if (delta1 == INT32_MIN) delta1 = 0;
        }
        // A cycle length of zero forces absFrameNum to 0, which also keeps the divisions below
        // from dividing by zero.
        int64_t absFrameNum = sps->pocCycleLength ? int64_t(c->frameNumOffset) + c->frameNum : 0;
        if (c->nalRefIdc == 0 && absFrameNum > 0) --absFrameNum;
        int64_t expected = 0;
        if (absFrameNum > 0) {
            int64_t deltaCycle = 0;
            for (int i = 0; i < sps->pocCycleLength; ++i) deltaCycle += sps->offsetForRefFrame[i];
            // Whole cycles first, then the offsets up to the place in the current one. With
            // offsets 2 and 4 and absFrameNum 5, two cycles give 12 and the first offset makes 14.
            const int64_t cycleCnt = (absFrameNum - 1) / sps->pocCycleLength;
            const int64_t inCycle = (absFrameNum - 1) % sps->pocCycleLength;
            expected = cycleCnt * deltaCycle;
            for (int i = 0; i <= inCycle; ++i) expected += sps->offsetForRefFrame[i];
        }
        if (c->nalRefIdc == 0) expected += sps->offsetForNonRefPic;
        top = expected + delta0;
        bottom = top + sps->offsetForTopToBottom + delta1;
    } else {
        // Frames lie two apart and a non-reference picture one lower: frame_num 3 gives 6, or 5 if
        // not used for reference. Output order thus follows decoding order.
        int64_t poc = idr ? 0 : 2 * (int64_t(c->frameNumOffset) + c->frameNum);
        if (!idr && c->nalRefIdc == 0) --poc;
        top = bottom = poc;
    }
    if (pps->redundantPicCntPresent) sh->redundantPicCnt = ClampUe(br.ReadUe());
    // Half the int32 range at each end lets the difference of any two clamped values still fit in
    // an int32.
    auto clamp32 = [](int64_t v) {
        return int32_t(v < INT32_MIN / 2 ? INT32_MIN / 2 : v > INT32_MAX / 2 ? INT32_MAX / 2 : v);
    };
    c->pocTop = clamp32(top);
    c->pocBottom = clamp32(bottom);
    c->currentPicture->poc = c->pocTop < c->pocBottom ? c->pocTop : c->pocBottom;
}

// Fills one row of mmcoOps per command: the operation, its index or long-term number, and the
// frame_num it targets, or -1 where there is none.
static int32_t ParseRefPicMarking(H264Core* c, H264SliceHeader* sh) {
    H264BitReader& br = c->br;
    c->mmcoCount = 0;
    if (sh->idrFlag) {
        sh->noOutputOfPriorPics = int32_t(br.Read1());
        sh->longTermReference = int32_t(br.Read1());
        // An IDR picture kept as long-term is expressed as operation 6 with index 0, the command
        // that gives the current picture a long-term index.
        if (sh->longTermReference) {
            c->mmcoOps[0][0] = 6;
            c->mmcoOps[0][1] = 0;
            c->mmcoOps[0][2] = 0;
            c->mmcoCount = 1;
        }
        return 0;
    }
    sh->adaptiveMarking = int32_t(br.Read1());
    if (!sh->adaptiveMarking) return 0;
    const int32_t maxFrameNum = 1 << (c->activeSps->log2MaxFrameNumMinus4 + 4);
    for (int n = 0;; ++n) {
        const uint32_t op = br.ReadUe();
        if (op == 0) break;
        // Fourteen commands at most; a fifteenth is an error. Testing for overrun in each round
        // also ends the loop when the data runs out.
        if (op > 6 || n >= 14 || br.Overrun()) return H264_ERR_BITSTREAM;
        int32_t* e = c->mmcoOps[n];
        e[0] = int32_t(op);
        e[1] = 0;
        e[2] = -1;
        if (op == 1 || op == 3) {
            const uint32_t diff = br.ReadUe();
            // The target is coded as a distance back, less one, and may cross the wrap: frame_num
            // 2 with diff 4 gives -3, or 13 when maxFrameNum is 16. If one wrap is not enough the
            // target becomes -1. The sum is in 64 bits because diff may exceed an int32.
            int64_t fn = int64_t(c->frameNum) - (int64_t(diff) + 1);
            if (fn < 0) fn += maxFrameNum;
            e[2] = fn < 0 ? -1 : int32_t(fn);
        }
        if (op == 2) {
            const uint32_t n2 = br.ReadUe();
            if (n2 > 15) return H264_ERR_BITSTREAM;
            e[1] = int32_t(n2);
        }
        if (op == 3 || op == 6) {
            const uint32_t idx = br.ReadUe();
            if (idx > 15) return H264_ERR_BITSTREAM;
            e[1] = int32_t(idx);
        }
        if (op == 4) {
            const uint32_t plus1 = br.ReadUe();
            if (plus1 > 16) return H264_ERR_BITSTREAM;
            // Coded plus one, so 0 becomes -1, meaning no long-term index remains allowed.
            e[1] = int32_t(plus1) - 1;
        }
        // Counted only once its operands have passed, so mmcoCount covers complete rows only.
        c->mmcoCount = n + 1;
    }
    return 0;
}

// Continues where H264DecodePoc stopped reading. List changes, marking, QP and deblocking must be
// read in this order, since each field starts where the last one ended.
int32_t H264ParseSliceHeaderRest(H264Core* c, H264SliceHeader* sh) {
    H264BitReader& br = c->br;
    const H264Pps* pps = c->activePps;
    sh->numRefIdxActive = pps->numRefIdxL0DefaultMinus1 + 1;
    sh->numRefIdxActiveL1 = pps->numRefIdxL1DefaultMinus1 + 1;
    if (sh->sliceType == 0) {
        if (br.Read1()) {
            const uint32_t n = br.ReadUe();
            if (n > 15) return H264_ERR_BITSTREAM;
            sh->numRefIdxActive = int32_t(n) + 1;
        }
        int32_t r = H264ModifyRefPicList0(c);
        if (r) return r;
    }
    if (c->nalRefIdc) {
        int32_t r = ParseRefPicMarking(c, sh);
        if (r) return r;
    } else {
        // Clears commands left over from an earlier reference picture.
        c->mmcoCount = 0;
    }
    c->picAdaptive = sh->adaptiveMarking || sh->longTermReference;
    const int32_t delta = br.ReadSe();
    // Bounding the delta first keeps the sum from overflowing; the sum is then checked itself, as
    // 30 + 25 = 55 is no valid QP.
    if (delta < -51 || delta > 51) return H264_ERR_BITSTREAM;
    sh->qp = pps->picInitQp + delta;
    if (!InRange(sh->qp, 0, 51)) return H264_ERR_BITSTREAM;
    if (pps->deblockingControlPresent) {
        const uint32_t idc = br.ReadUe();
        if (idc > 2) return H264_ERR_BITSTREAM;
        sh->disableDeblocking = int32_t(idc);
        // With idc 1 the filter is off and no offsets follow. Otherwise they are coded halved, so
        // -6..6 becomes -12..12. When the control fields are absent, the zeros set by DecodeSlice
        // remain.
        if (idc != 1) {
            const int32_t a = br.ReadSe();
            const int32_t b = br.ReadSe();
            if (!InRange(a, -6, 6) || !InRange(b, -6, 6)) return H264_ERR_BITSTREAM;
            sh->alphaOffset = a * 2;
            sh->betaOffset = b * 2;
        }
    }
    return br.Overrun() ? H264_ERR_BITSTREAM : 0;
}
