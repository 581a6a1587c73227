// Frame stores, reference lists, reference marking and the output rule.
#include <cstring>

#include "codecs/h264/H264Core.h"
#include "platform/media/PlatMem.h"

// Leaves waitingOutput untouched, so the free list holds both idle stores and decoded pictures
// still to be output; H264NewFrameStore tells them apart by that flag. A store entered twice could
// be handed out for two pictures at once.
static void PutFree(H264Core* c, H264FrameStore* fs) {
    // At most 32 stores exist and this one is in no list, so a slot is free.
    for (H264FrameStore*& slot : c->freeList) {
        if (!slot) {
            slot = fs;
            return;
        }
    }
}

static int32_t MaxFrameNum(const H264Core* c) {
    return 1 << (c->activeSps->log2MaxFrameNumMinus4 + 4);
}

static bool AllocStore(H264Core* c, int i) {
    H264FrameStore* fs = &c->stores[i];
    PlatMemSet(fs, 0, sizeof(*fs));
    // Each side gets a margin of 32 luma or 16 chroma samples. A picture of 11 x 9 macroblocks has
    // a pitch of 240 and 208 luma rows, and chroma planes of 120 x 104.
    const int pitch = 16 * c->mbW + 64;
    const int cp = pitch / 2;
    const size_t lumaBytes = size_t(pitch) * size_t(16 * c->mbH + 64);
    const size_t chromaBytes = size_t(cp) * size_t(8 * c->mbH + 32);
    auto* base = static_cast<uint8_t*>(H264AlignedAlloc(lumaBytes + 2 * chromaBytes));
    if (!base) return false;
    PlatMemSet(base, 0, lumaBytes);
    // 128 is neutral chroma, so with luma 0 a store not yet decoded into is black rather than
    // green.
    PlatMemSet(base + lumaBytes, 128, 2 * chromaBytes);
    fs->pitch = pitch;
    fs->base = base;
    fs->baseU = base + lumaBytes;
    fs->baseV = fs->baseU + chromaBytes;
    fs->originY = base + 32 * pitch + 32;
    fs->originU = fs->baseU + 16 * cp + 16;
    fs->originV = fs->baseV + 16 * cp + 16;
    fs->width = 16 * c->mbW - c->cropLeft - c->cropRight;
    fs->height = 16 * c->mbH - c->cropTop - c->cropBottom;
    // The crop values count luma samples, so the chroma offsets take half of them.
    fs->cropY = fs->originY + c->cropTop * pitch + c->cropLeft;
    fs->cropU = fs->originU + (c->cropTop / 2) * cp + c->cropLeft / 2;
    fs->cropV = fs->originV + (c->cropTop / 2) * cp + c->cropLeft / 2;
    fs->index = i;
    return true;
}

template <typename T>
static bool AllocMap(T*& p, size_t count, int fill) {
    // fill is a byte repeated over the whole map, so 0xFF gives -1 in signed elements of any
    // width. The old pointer is overwritten, so the previous map must have been freed.
    p = static_cast<T*>(H264AlignedAlloc(count * sizeof(T)));
    if (!p) return false;
    PlatMemSet(p, fill, count * sizeof(T));
    return true;
}

int32_t H264AllocPictureBuffers(H264Core* c) {
    const H264Sps* sps = c->activeSps;
    const int64_t w = int64_t(sps->widthMbsMinus1) + 1;
    const int64_t h = int64_t(sps->heightMapUnitsMinus1) + 1;
    const int64_t maxMbs = c->maxMbs > 0 ? c->maxMbs : kH264MaxMbs;
    // A refusal returns before anything is freed, so the buffers in use stay as they are. The
    // cropped size is kept for H264_PARAM_REFUSED_SIZE.
    if (w > kH264MaxWidthMbs || h > kH264MaxWidthMbs || w * h > maxMbs) {
        c->refusedW = int32_t(w * 16 - sps->cropLeft - sps->cropRight);
        c->refusedH = int32_t(h * 16 - sps->cropTop - sps->cropBottom);
        return H264_ERR_MEMORY;
    }
    const int32_t size = H264DpbSize(sps->levelIdc, w * h * 384, sps->numRefFrames);

    H264FreePictureBuffers(c);
    c->mbW = int32_t(w);
    c->mbH = int32_t(h);
    c->mbCount = int32_t(w * h);
    c->cropLeft = sps->cropLeft;
    c->cropRight = sps->cropRight;
    c->cropTop = sps->cropTop;
    c->cropBottom = sps->cropBottom;
    const size_t mbs = size_t(c->mbCount);
    bool ok = AllocMap(c->mbKind, mbs, 255) && AllocMap(c->mbSlice, mbs, 0) &&
              AllocMap(c->mbQp, mbs, 0) && AllocMap(c->mbFilter, mbs, 0) &&
              AllocMap(c->nnz, mbs * 24, 0) && AllocMap(c->i4Modes, mbs * 16, 0) &&
              AllocMap(c->mv, mbs * 32, 0) && AllocMap(c->refIdx, mbs * 16, 0xFF) &&
              AllocMap(c->refPic, mbs * 16, 0xFF);
    for (int i = 0; ok && i <= size; ++i) {
        ok = AllocStore(c, i);
        if (ok) c->dpbSize = i;
    }
    if (!ok) {
        H264FreePictureBuffers(c);
        return H264_ERR_MEMORY;
    }
    // dpbSize is the index of the last store built, so there are size + 1 of them; dpbMax is the
    // fullness at which H264ApplyOutputRule starts to hand pictures out. H264NewFrameStore raises
    // both when it adds a store.
    c->dpbSize = int32_t(size);
    c->dpbMax = int32_t(size);
    for (int i = 0; i <= size; ++i) c->freeList[i] = &c->stores[i];
    c->bufNumRefFrames = sps->numRefFrames;
    c->maxLongTermIdx = -1;
    c->buffersReady = 1;
    return 0;
}

// Also works on empty or half-built state, since H264AlignedFree ignores null. The lists and
// picture pointers are cleared along with the stores because they would otherwise point into freed
// memory.
void H264FreePictureBuffers(H264Core* c) {
    for (H264FrameStore& fs : c->stores) {
        H264AlignedFree(fs.base);
        PlatMemSet(&fs, 0, sizeof(fs));
    }
    H264AlignedFree(c->mbKind);
    H264AlignedFree(c->mbSlice);
    H264AlignedFree(c->mbQp);
    H264AlignedFree(c->mbFilter);
    H264AlignedFree(c->nnz);
    H264AlignedFree(c->i4Modes);
    H264AlignedFree(c->mv);
    H264AlignedFree(c->refIdx);
    H264AlignedFree(c->refPic);
    c->mbKind = nullptr;
    c->mbSlice = nullptr;
    c->mbQp = nullptr;
    c->mbFilter = nullptr;
    c->nnz = nullptr;
    c->i4Modes = nullptr;
    c->mv = nullptr;
    c->refIdx = nullptr;
    c->refPic = nullptr;
    PlatMemSet(c->freeList, 0, sizeof(c->freeList));
    PlatMemSet(c->shortTermList, 0, sizeof(c->shortTermList));
    PlatMemSet(c->longTermSlots, 0, sizeof(c->longTermSlots));
    PlatMemSet(c->refPicList0, 0, sizeof(c->refPicList0));
    c->shortTermCount = 0;
    c->longTermCount = 0;
    c->currentPicture = nullptr;
    c->previousPicture = nullptr;
    c->lastOutput = nullptr;
    c->chosenOutput = nullptr;
    c->dpbSize = 0;
    c->dpbMax = 0;
    c->buffersReady = 0;
}

// Tries an idle store first, then a new one, then gives up a picture waiting for output. The
// result is in no list, so the caller must put it in one; null means the allocation failed or the
// free list is empty.
H264FrameStore* H264NewFrameStore(H264Core* c) {
    for (H264FrameStore*& slot : c->freeList) {
        H264FrameStore* fs = slot;
        // With noDelay the picture handed out last is passed over, so the next picture does not
        // overwrite samples the caller may still be reading.
        if (fs && !fs->waitingOutput && !(c->noDelay && fs == c->lastOutput)) {
            slot = nullptr;
            return fs;
        }
    }
    if (c->dpbSize < kH264MaxFrameStores - 1) {
        if (!AllocStore(c, c->dpbSize + 1)) return nullptr;
        ++c->dpbSize;
        ++c->dpbMax;
        return &c->stores[c->dpbSize];
    }
    // Every store is busy: the waiting picture that would leave first is
    // dropped rather than overwriting a reference.
    int best = -1;
    for (int i = 0; i < kH264MaxFrameStores; ++i) {
        const H264FrameStore* fs = c->freeList[i];
        if (fs && (best < 0 || fs->poc < c->freeList[best]->poc)) best = i;
    }
    if (best < 0) return nullptr;
    H264FrameStore* fs = c->freeList[best];
    c->freeList[best] = nullptr;
    fs->waitingOutput = 0;
    return fs;
}

// A number above the current one dates from before the count wrapped. With a maximum of 16 and
// current frame 2, a stored 14 becomes -2 and sorts as older than 1.
static int32_t FrameNumWrap(const H264Core* c, const H264FrameStore* fs) {
    return fs->frameNum > c->frameNum ? fs->frameNum - MaxFrameNum(c) : fs->frameNum;
}

int32_t H264InitRefPicList0(H264Core* c) {
    PlatMemSet(c->refPicList0, 0, sizeof(c->refPicList0));
    if (c->sliceHeader->sliceType != 0) return 0;
    // Short-term references by descending PicNum, then long-term by index.
    H264FrameStore* st[kH264MaxRefs];
    int n = 0;
    for (int i = 0; i < c->shortTermCount; ++i) {
        H264FrameStore* fs = c->shortTermList[i];
        if (!fs) continue;
        const int32_t key = FrameNumWrap(c, fs);
        int j = n++;
        while (j > 0 && FrameNumWrap(c, st[j - 1]) < key) {
            st[j] = st[j - 1];
            --j;
        }
        st[j] = fs;
    }
    int k = 0;
    for (int i = 0; i < n && k < kH264MaxRefs; ++i) c->refPicList0[k++] = st[i];
    for (int i = 0; i < kH264MaxRefs && k < kH264MaxRefs; ++i)
        if (c->longTermSlots[i]) c->refPicList0[k++] = c->longTermSlots[i];
    return 0;
}

int32_t H264ModifyRefPicList0(H264Core* c) {
    H264BitReader& br = c->br;
    const int n = c->sliceHeader->numRefIdxActive;
    for (int i = n; i < kH264MaxRefs; ++i) c->refPicList0[i] = nullptr;
    if (!br.Read1()) return 0;
    const int32_t maxPicNum = MaxFrameNum(c);
    int32_t picNumPred = c->frameNum;
    H264FrameStore* list[kH264MaxRefs + 1];
    for (int i = 0; i < kH264MaxRefs; ++i) list[i] = c->refPicList0[i];
    list[kH264MaxRefs] = nullptr;
    int refIdx = 0;
    for (;;) {
        const uint32_t idc = br.ReadUe();
        if (idc == 3) break;
        if (idc > 3 || refIdx >= n || br.Overrun()) return H264_ERR_BITSTREAM;
        H264FrameStore* pic = nullptr;
        if (idc < 2) {
            const uint32_t absDiff = br.ReadUe();
            // The bound makes a single wrap enough to bring picNumPred back into range. With a
            // maximum of 16, a prediction of 2 and idc 0, an absDiff of 4 gives 2 - 5 = -3 and
            // then 13.
            if (absDiff >= uint32_t(maxPicNum)) return H264_ERR_BITSTREAM;
            const int32_t d = int32_t(absDiff) + 1;
            if (idc == 0) {
                picNumPred -= d;
                if (picNumPred < 0) picNumPred += maxPicNum;
            } else {
                picNumPred += d;
                if (picNumPred >= maxPicNum) picNumPred -= maxPicNum;
            }
            for (int i = 0; i < c->shortTermCount; ++i) {
                if (c->shortTermList[i] && c->shortTermList[i]->frameNum == picNumPred) {
                    pic = c->shortTermList[i];
                    break;
                }
            }
        } else {
            const uint32_t ltpn = br.ReadUe();
            if (ltpn > 15) return H264_ERR_BITSTREAM;
            pic = c->longTermSlots[ltpn];
        }
        if (!pic) return H264_ERR_BITSTREAM;
        // Inserts pic at refIdx and removes its later duplicate; the extra slot at n catches the
        // entry pushed out. Moving C to the front of A B C D first gives C A B C D, and closing
        // the gap leaves C A B D. This needs n to be at most kH264MaxRefs.
        for (int i = n; i > refIdx; --i) list[i] = list[i - 1];
        list[refIdx++] = pic;
        int nIdx = refIdx;
        for (int i = refIdx; i <= n; ++i)
            if (list[i] != pic) list[nIdx++] = list[i];
    }
    for (int i = 0; i < kH264MaxRefs; ++i) c->refPicList0[i] = i < n ? list[i] : nullptr;
    return 0;
}

// StoreShortTerm inserts at the front, so the last entry is the oldest. If it still waits for
// output, it goes to the free list with its flag set and can be shown later.
static void DropOldestShortTerm(H264Core* c) {
    if (c->shortTermCount <= 0) return;
    H264FrameStore* fs = c->shortTermList[--c->shortTermCount];
    c->shortTermList[c->shortTermCount] = nullptr;
    if (fs) PutFree(c, fs);
}

static int32_t RefLimit(const H264Core* c) {
    const int32_t n = c->activeSps ? c->activeSps->numRefFrames : 1;
    return n < 1 ? 1 : n;
}

static void SlidingWindow(H264Core* c) {
    // Runs before the new picture is stored, so the test with >= leaves room for it: at a limit of
    // 3, two short-term and one long-term reference lose one short-term. Long-term references are
    // not evicted here.
    if (c->shortTermCount > 0 && c->shortTermCount + c->longTermCount >= RefLimit(c))
        DropOldestShortTerm(c);
}

static void StoreShortTerm(H264Core* c, H264FrameStore* fs) {
    if (c->shortTermCount >= kH264MaxRefs) DropOldestShortTerm(c);
    for (int i = c->shortTermCount; i > 0; --i) c->shortTermList[i] = c->shortTermList[i - 1];
    c->shortTermList[0] = fs;
    ++c->shortTermCount;
}

void H264FillFrameNumGap(H264Core* c, int32_t firstMissing) {
    const int32_t maxFrameNum = MaxFrameNum(c);
    // With a maximum of 16, frameNum 3 and firstMissing 14 the gap is 5: frames 14, 15, 0, 1 and
    // 2.
    const int32_t gap = (c->frameNum - firstMissing + maxFrameNum) % maxFrameNum;
    int32_t fn = firstMissing;
    // Only the last few inferred frames can survive the sliding window.
    if (gap > kH264MaxRefs + 1) {
        while (c->shortTermCount > 0) DropOldestShortTerm(c);
        fn = (c->frameNum - (kH264MaxRefs + 1) + maxFrameNum) % maxFrameNum;
    }
    for (; fn != c->frameNum; fn = (fn + 1) % maxFrameNum) {
        H264FrameStore* fs = H264NewFrameStore(c);
        if (!fs) return;
        fs->frameNum = fn;
        // Inferred frames serve as references but are not put up for output.
        fs->waitingOutput = 0;
        fs->poc = 0;
        fs->damaged = 1;  // its samples are whatever the store held
        SlidingWindow(c);
        StoreShortTerm(c, fs);
    }
}

// Lowers the counts of the pictures waiting for output below every later one.
static void LowerWaitingPocs(H264Core* c) {
    // Looks at the free list alone, so callers release the references first; a waiting picture
    // still held as one would keep its old count.
    bool any = false;
    int32_t m = INT32_MIN;
    for (H264FrameStore* fs : c->freeList) {
        if (fs && fs->waitingOutput) {
            any = true;
            if (fs->poc > m) m = fs->poc;
        }
    }
    if (!any) return;
    // The highest count lands on -2 and the spacing is kept: 8 and 12 become -6 and -2, ahead of a
    // picture that restarts at 0.
    const int64_t d = int64_t(m) + 2;
    for (H264FrameStore* fs : c->freeList)
        if (fs && fs->waitingOutput) {
            // The 64-bit difference cannot overflow, and the floor keeps repeated lowering from
            // running past the 32-bit range.
            const int64_t v = int64_t(fs->poc) - d;
            fs->poc = int32_t(v < INT32_MIN / 2 ? INT32_MIN / 2 : v);
        }
}

// References return to the free list with their flags intact, so pictures not yet output are still
// handed out afterwards.
void H264IdrReset(H264Core* c) {
    for (int i = 0; i < c->shortTermCount; ++i)
        if (c->shortTermList[i]) PutFree(c, c->shortTermList[i]);
    for (H264FrameStore*& slot : c->longTermSlots) {
        if (slot) PutFree(c, slot);
        slot = nullptr;
    }
    PlatMemSet(c->shortTermList, 0, sizeof(c->shortTermList));
    c->shortTermCount = 0;
    c->longTermCount = 0;
    c->maxLongTermIdx = -1;
    if (!c->noDelay) LowerWaitingPocs(c);
}

void H264DropReferences(H264Core* c) {
    if (!c->buffersReady) return;
    H264IdrReset(c);
    // Concealment would otherwise copy from a picture of the stream left.
    c->previousPicture = nullptr;
    c->recoveryPending = -1;
    c->recoveryFrameNum = -1;
}

// Clears the mark on references and waiting pictures alike, so hideDamaged no longer holds any of
// them back.
void H264Recovered(H264Core* c) {
    for (H264FrameStore& fs : c->stores) fs.damaged = 0;
    c->recoveryFrameNum = -1;
}

// Unlinks the entry and closes the gap, which keeps the list newest first. The caller then owns
// the store and must put it in another list; null means no short-term reference has that number.
static H264FrameStore* TakeShortTerm(H264Core* c, int32_t frameNum) {
    for (int i = 0; i < c->shortTermCount; ++i) {
        H264FrameStore* fs = c->shortTermList[i];
        if (fs && fs->frameNum == frameNum) {
            for (int j = i; j + 1 < c->shortTermCount; ++j)
                c->shortTermList[j] = c->shortTermList[j + 1];
            c->shortTermList[--c->shortTermCount] = nullptr;
            return fs;
        }
    }
    return nullptr;
}

static void FreeLongTerm(H264Core* c, int idx) {
    if (c->longTermSlots[idx]) {
        PutFree(c, c->longTermSlots[idx]);
        c->longTermSlots[idx] = nullptr;
        --c->longTermCount;
    }
}

void H264MarkDecodedPicture(H264Core* c) {
    H264FrameStore* cur = c->currentPicture;
    if (!cur) return;
    cur->waitingOutput = 1;
    // A non-reference picture goes straight to the free list, where its waiting flag keeps it from
    // being taken as an idle store.
    if (c->picNalRefIdc == 0) {
        PutFree(c, cur);
        c->currentPicture = nullptr;
        return;
    }
    bool storedLong = false;
    if (!c->picAdaptive) {
        SlidingWindow(c);
    } else {
        for (int k = 0; k < c->mmcoCount; ++k) {
            const int op = c->mmcoOps[k][0];
            const int idx = c->mmcoOps[k][1];
            const int fn = c->mmcoOps[k][2];
            if (idx > 15) break;
            switch (op) {
                case 1:
                    if (H264FrameStore* fs = TakeShortTerm(c, fn)) PutFree(c, fs);
                    break;
                case 2:
                    if (idx >= 0) FreeLongTerm(c, idx);
                    break;
                case 3:
                    if (H264FrameStore* fs = TakeShortTerm(c, fn)) {
                        FreeLongTerm(c, idx);
                        c->longTermSlots[idx] = fs;
                        ++c->longTermCount;
                    }
                    break;
                case 4:
                    // idx is the highest index kept, so -1 releases all long-term references.
                    for (int s = idx + 1; s < kH264MaxRefs; ++s) FreeLongTerm(c, s);
                    c->maxLongTermIdx = idx;
                    break;
                case 5: {
                    while (c->shortTermCount > 0) DropOldestShortTerm(c);
                    for (int s = 0; s < kH264MaxRefs; ++s) FreeLongTerm(c, s);
                    c->maxLongTermIdx = -1;
                    c->frameNum = 0;
                    cur->frameNum = 0;
                    // The picture restarts the count at zero; pictures still
                    // waiting leave before it.
                    LowerWaitingPocs(c);
                    const int32_t temp = c->pocTop < c->pocBottom ? c->pocTop : c->pocBottom;
                    cur->poc = 0;
                    c->prevFrameNumOffset = 0;
                    c->prevPocMsb = 0;
                    // Leaves the distance of the top count above the lower of the two: top 21 and
                    // bottom 20 give 1, top 20 and bottom 21 give 0.
                    c->prevPocLsb = c->pocTop - temp;
                    break;
                }
                case 6:
                    // If the slot already holds this picture, freeing it first would put the store
                    // in the free list while it is still a reference.
                    if (c->longTermSlots[idx] != cur) {
                        FreeLongTerm(c, idx);
                        c->longTermSlots[idx] = cur;
                        ++c->longTermCount;
                    }
                    storedLong = true;
                    break;
                default:
                    break;
            }
            if (c->longTermCount < 0) c->longTermCount = 0;
            if (c->shortTermCount < 0) c->shortTermCount = 0;
        }
    }
    // A picture stored as long-term stays out of the short-term list, since a store in both would
    // later be released twice.
    if (!storedLong) StoreShortTerm(c, cur);
    // Streams that keep more references than they declared lose their oldest
    // short-term ones, so no frame store is stranded.
    while (c->shortTermCount > 1 && c->shortTermCount + c->longTermCount > RefLimit(c))
        DropOldestShortTerm(c);
    c->currentPicture = nullptr;
}

// Fills n bytes with v in 8-byte stores, the last one overlapping (n >= 8):
// the margins are a few bytes a row, too short for a call per row.
static inline void FillShort(uint8_t* p, uint8_t v, int n) {
    // The product repeats v in all eight bytes, 0x12 giving 0x1212121212121212. For n of 12 the
    // two stores start at offsets 0 and 4.
    const uint64_t word = v * 0x0101010101010101ull;
    int i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(p + i, &word, 8);
    if (i < n) std::memcpy(p + n - 8, &word, 8);
}

void H264ExtendBorders(uint8_t* origin, int width, int height, int pitch, int margin) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = origin + y * pitch;
        if (margin >= 8) {
            FillShort(row - margin, row[0], margin);
            FillShort(row + width, row[width - 1], margin);
        } else {
            PlatMemSet(row - margin, row[0], size_t(margin));
            PlatMemSet(row + width, row[width - 1], size_t(margin));
        }
    }
    // The side margins are filled by now, so copying the first and last rows at full width also
    // fills the corners. The plane must have margin rows and columns allocated all around.
    const uint8_t* first = origin - margin;
    const uint8_t* last = origin + (height - 1) * pitch - margin;
    for (int y = 1; y <= margin; ++y) {
        PlatMemCopy(origin - y * pitch - margin, first, size_t(width + 2 * margin));
        PlatMemCopy(origin + (height - 1 + y) * pitch - margin, last, size_t(width + 2 * margin));
    }
}

H264FrameStore* H264ApplyOutputRule(H264Core* c, bool draining) {
    H264FrameStore* best = nullptr;
    int waiting = 0;
    for (H264FrameStore* fs : c->freeList) {
        if (fs && fs->waitingOutput) {
            ++waiting;
            if (!best || fs->poc < best->poc) best = fs;
        }
    }
    // Fullness is the waiting non-references plus all references. With dpbMax 4, two waiting
    // pictures and one reference hold output back, and one more of either lets it start.
    if (!draining && !c->noDelay && waiting + c->shortTermCount + c->longTermCount < c->dpbMax)
        return nullptr;
    // References were counted above through the list lengths, so here the waiting ones just
    // compete for the lowest poc.
    for (int i = 0; i < c->shortTermCount; ++i) {
        H264FrameStore* fs = c->shortTermList[i];
        if (fs && fs->waitingOutput && (!best || fs->poc < best->poc)) best = fs;
    }
    for (H264FrameStore* fs : c->longTermSlots) {
        if (fs && fs->waitingOutput && (!best || fs->poc < best->poc)) best = fs;
    }
    if (!best) return nullptr;
    best->waitingOutput = 0;
    // A hidden picture is consumed without becoming the one on show.
    if (c->hideDamaged && best->damaged) return nullptr;
    c->lastOutput = best;
    return best;
}

// Cancels pending output but leaves each store in its list, so references remain usable. Clearing
// lastOutput also lets noDelay mode reuse that store.
void H264Flush(H264Core* c) {
    for (H264FrameStore* fs : c->freeList)
        if (fs) fs->waitingOutput = 0;
    for (H264FrameStore* fs : c->shortTermList)
        if (fs) fs->waitingOutput = 0;
    for (H264FrameStore* fs : c->longTermSlots)
        if (fs) fs->waitingOutput = 0;
    c->lastOutput = nullptr;
}
