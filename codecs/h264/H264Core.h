// Internal state of the H.264 decoder shared by its stages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/h264/H264BitReader.h"
#include "codecs/h264/H264Dec.h"
#include "codecs/h264/H264Dsp.h"

constexpr int kH264MaxFrameStores = 32;
constexpr int kH264MaxRefs = 16;
// Largest picture accepted whatever the level says (a level 5.1 frame).
constexpr int64_t kH264MaxMbs = 36864;
constexpr int kH264MaxWidthMbs = 1024;

struct H264Sps {
    int32_t profileIdc;
    int32_t constraintSet0, constraintSet1, constraintSet23;
    int32_t levelIdc;
    int32_t spsId;
    int32_t log2MaxFrameNumMinus4;
    int32_t pocType;
    int32_t log2MaxPocLsbMinus4;
    int32_t deltaPocAlwaysZero;
    int32_t offsetForNonRefPic;
    int32_t offsetForTopToBottom;
    int32_t pocCycleLength;
    int32_t offsetForRefFrame[256];
    int32_t numRefFrames;
    int32_t gapsAllowed;
    int32_t widthMbsMinus1, heightMapUnitsMinus1;
    int32_t frameMbsOnly, mbAdaptiveFrameField, direct8x8Inference;
    int32_t cropLeft, cropRight, cropTop, cropBottom;
    int32_t vuiPresent;
};

struct H264Pps {
    int32_t ppsId, spsId;
    int32_t entropyCodingMode;
    int32_t bottomFieldPocPresent;
    int32_t numSliceGroupsMinus1;
    int32_t numRefIdxL0DefaultMinus1, numRefIdxL1DefaultMinus1;
    int32_t weightedPred, weightedBipredIdc;
    int32_t picInitQp, picInitQs;
    int32_t chromaQpIndexOffset;
    int32_t deblockingControlPresent, constrainedIntraPred, redundantPicCntPresent;
};

struct H264SliceHeader {
    int32_t firstMb;
    int32_t sliceType;  // 0 P, 2 I
    int32_t ppsId;
    int32_t fieldPic;
    int32_t idrPicId;
    int32_t redundantPicCnt;
    int32_t numRefIdxActive;
    int32_t numRefIdxActiveL1;
    int32_t noOutputOfPriorPics;
    int32_t longTermReference;
    int32_t adaptiveMarking;
    int32_t disableDeblocking;
    int32_t alphaOffset, betaOffset;
    int32_t qp;
    int32_t idrFlag;
    int32_t mbaffFrame;
    int32_t pocLsb;
};

struct H264FrameStore {
    int32_t width, height;  // cropped
    int32_t pitch;          // luma; chroma is half
    uint8_t* base;
    uint8_t* baseU;
    uint8_t* baseV;
    uint8_t* originY;
    uint8_t* originU;
    uint8_t* originV;
    uint8_t* cropY;
    uint8_t* cropU;
    uint8_t* cropV;
    int32_t waitingOutput;
    // Kept in 32 bits: 16-bit counts wrap on long streams and break output order.
    int32_t poc;
    int32_t frameNum;
    int32_t index;
    // Predicted from a reference the decoder does not hold (or from such a
    // picture): its samples are not what the encoder meant.
    int32_t damaged;
};

// Deblocking settings a macroblock was decoded with.
struct H264MbFilter {
    uint8_t idc;
    int8_t alphaOffset;
    int8_t betaOffset;
    int8_t chromaQpOffset;
};

// Macroblock kinds.
enum : uint8_t {
    kMbI4x4 = 0,
    kMbI16x16 = 1,
    kMbIPcm = 2,
    kMbPSkip = 3,
    kMbP16x16 = 4,
    kMbP16x8 = 5,
    kMbP8x16 = 6,
    kMbP8x8 = 7,
    kMbConcealed = 254,
    kMbMissing = 255,
};

struct H264Core {
    // NAL unit and reader.
    int32_t forbiddenBit, nalRefIdc, nalUnitType;
    const uint8_t* inStart;
    const uint8_t* inEnd;
    const uint8_t* nalStart;  // first zero of the start code prefix
    uint32_t nalSize;         // prefix + payload bytes as found in the input
    uint32_t removedCount;  // emulation-prevention bytes in the unit; after a call, consumed count
    H264BitReader br;
    uint8_t* rbsp;  // payload copy for units that carry emulation prevention
    size_t rbspCap;
    int32_t nextMbAddr;
    int32_t missingCount;

    // Parameter sets.
    H264Sps* sps[32];
    H264Pps* pps[256];
    H264Sps* activeSps;
    H264Pps* activePps;
    H264SliceHeader* sliceHeader;

    // Picture order count and frame numbers.
    int32_t frameNum;
    int32_t prevFrameNum;
    int32_t frameNumOffset, prevFrameNumOffset;
    int32_t prevPocLsb, prevPocMsb, pocLsb, pocMsb;
    int32_t picNalRefIdc;  // nal_ref_idc of the picture in progress
    int32_t picIdr;
    int32_t picIdrPicId;
    int32_t picFirstMb;  // first_mb_in_slice of the last slice of the picture in progress
    int32_t pocTop, pocBottom;

    // Picture buffers.
    int32_t buffersReady;
    int32_t mbW, mbH, mbCount;
    int32_t bufNumRefFrames;  // num_ref_frames the buffers were made for
    int32_t cropLeft, cropRight, cropTop, cropBottom;
    H264FrameStore stores[kH264MaxFrameStores];
    int32_t dpbSize;  // highest store index in use
    int32_t dpbMax;
    H264FrameStore* freeList[kH264MaxFrameStores];
    H264FrameStore* shortTermList[kH264MaxRefs];
    H264FrameStore* longTermSlots[kH264MaxRefs];
    H264FrameStore* refPicList0[kH264MaxRefs];
    int32_t shortTermCount, longTermCount;
    int32_t maxLongTermIdx;  // highest allowed LongTermFrameIdx, -1 for none
    H264FrameStore* currentPicture;
    H264FrameStore* previousPicture;
    H264FrameStore* lastOutput;
    H264FrameStore* chosenOutput;  // picture the current call hands out
    int32_t noDelay;
    int64_t maxMbs;              // largest picture accepted (H264_PARAM_MAX_MBS)
    int32_t refusedW, refusedH;  // last sequence refused for its size, 0 when none
    int32_t mmcoOps[16][3];      // operation, long-term index or number, frame number named
    int32_t mmcoCount;
    int32_t picAdaptive;       // the picture is marked by its operations, not the sliding window
    int32_t hideDamaged;       // H264_PARAM_HIDE_DAMAGED
    int32_t recoveryPending;   // recovery_frame_cnt of an SEI before the next picture, or -1
    int32_t recoveryFrameNum;  // frame_num from which pictures are right again, or -1

    // Per-picture maps (macroblock and 4x4-block granularity, no borders).
    uint8_t* mbKind;
    uint32_t* mbSlice;  // serial of the slice that decoded the macroblock
    uint8_t* mbQp;      // luma QP for the deblocking filter (0 for I_PCM)
    H264MbFilter* mbFilter;
    uint8_t* nnz;     // 24 per macroblock: 16 luma raster, 4 Cb, 4 Cr
    int8_t* i4Modes;  // 16 per macroblock, raster; 2 for other kinds
    int16_t* mv;      // 2 per 4x4 block, row stride 4 * mbW; kept across pictures
    int8_t* refIdx;   // per 4x4 block, -1 intra
    int8_t* refPic;   // per 4x4 block: store index of the reference, -1 intra
    uint32_t sliceSerial;
    int32_t lastSliceWasIdr;
    int32_t drainBeforeResize;
    int32_t allocError;  // making picture buffers failed in this call  // the call stopped at an
                         // IDR of a new size to drain first

    H264Dsp dsp;
};

// Memory (H264Dec.cpp).
void* H264AlignedAlloc(size_t size);
void H264AlignedFree(void* p);
void H264CopyPicture(uint8_t* dst, const H264FrameStore* fs);

// NAL units (H264Nal.cpp).
int H264FindNalUnit(H264Core* c, const uint8_t* scan);
void H264LoadNalReader(H264Core* c);  // reader at the unit's header byte
int32_t H264DecodeNalUnits(H264Core* c);

// Parameter sets and slice header (H264ParamSets.cpp).
int32_t H264ParseSps(H264Core* c);
int32_t H264ParsePps(H264Core* c);
int32_t H264ParseSliceHeaderStart(H264Core* c, H264SliceHeader* sh);
void H264DecodePoc(H264Core* c, int32_t prevFrameNum);
int32_t H264ParseSliceHeaderRest(H264Core* c, H264SliceHeader* sh);
// An unknown level_idc counts as the highest level.
int32_t H264LevelMaxDpbBytes(int32_t levelIdc);
// Pictures the buffer is made for: what the level's memory holds of this
// picture size, but never fewer than the stream's own reference count, since
// live encoders under-state levels; 1 to 16.
int32_t H264DpbSize(int32_t levelIdc, int64_t frameBytes, int32_t numRefFrames);

// Frame stores and references (H264Frames.cpp).
int32_t H264AllocPictureBuffers(H264Core* c);
void H264FreePictureBuffers(H264Core* c);
H264FrameStore* H264NewFrameStore(H264Core* c);
int32_t H264InitRefPicList0(H264Core* c);
int32_t H264ModifyRefPicList0(H264Core* c);
void H264FillFrameNumGap(H264Core* c, int32_t firstMissing);
void H264IdrReset(H264Core* c);
// Forgets every reference picture, as when a stream is joined afresh.
void H264DropReferences(H264Core* c);
// A recovery point (SEI) reached: what the damaged references held no longer
// shows in the pictures from here on.
void H264Recovered(H264Core* c);
void H264MarkDecodedPicture(H264Core* c);
void H264ExtendBorders(uint8_t* origin, int width, int height, int pitch, int margin);
H264FrameStore* H264ApplyOutputRule(H264Core* c, bool draining);
void H264Flush(H264Core* c);

// Slice data (H264Slice.cpp).
int32_t H264DecodeSliceData(H264Core* c);

// Residuals and transforms (H264Cavlc.cpp, H264Transform.cpp).
// Reads one block. Returns total_coeff, or -1 for a code the tables leave
// free; levels[i] and scanPos[i] (scan index within the block's coded range)
// are written highest frequency first. nC -1 selects the chroma DC tables.
int H264ReadResidualBlock(H264BitReader& br, int16_t* levels, uint8_t* scanPos, int nC,
                          int maxCoeff);
// Reads one 4x4 block (scan from `first`) straight into raster coefficients
// times scale[raster position], each limited to 16 bits; *lastPos takes the
// raster position of the lowest-frequency coefficient. Returns total_coeff or -1.
int H264ReadScaledBlock(H264BitReader& br, int16_t* coeffs, const int16_t* scale, int nC,
                        int maxCoeff, int first, uint8_t* lastPos);
// The plain 4x4 transform with the add (clears the coefficients).
void H264InverseTransform4x4(uint8_t* dst, int pitch, int16_t* coeffs);
void H264AddSingleCoefficient(uint8_t* dst, int pitch, int pos, int value);
void H264InverseLumaDc(int16_t* dc, int qp);
void H264InverseChromaDc(int16_t* dc, int qpc);
extern const uint8_t kH264ChromaQp[52];
extern const uint8_t kH264ZigZag[16];

// Intra prediction (H264Intra.cpp) and inter prediction (H264Inter.cpp).
void H264PredictPartition(H264Core* c, int refIdx, int w, int h, int x, int y, const int16_t* mv);

// Deblocking (H264Deblock.cpp) and concealment (H264Conceal.cpp).
void H264DeblockPicture(H264Core* c);
// Thresholds by indexA or indexB, and tC0 by indexA and bS - 1.
extern const uint8_t kH264Alpha[52];
extern const uint8_t kH264Beta[52];
extern const uint8_t kH264Tc0[52][3];
void H264MarkMissing(H264Core* c, int32_t first, int32_t end);
void H264ConcealPicture(H264Core* c);
