// Decoder core state shared by the frame parser, the spectral tools, the
// filter bank, the output stage and the SBR hook. Private to codecs/aac.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/aac/AacBitReader.h"
#include "codecs/aac/AacHeaders.h"

enum { AAC_ONLY_LONG = 0, AAC_LONG_START = 1, AAC_EIGHT_SHORT = 2, AAC_LONG_STOP = 3 };
enum {
    AAC_ZERO_HCB = 0,
    AAC_ESC_HCB = 11,
    AAC_NOISE_HCB = 13,
    AAC_INTENSITY_HCB2 = 14,
    AAC_INTENSITY_HCB = 15
};

// Frame error codes (AACDecDecode maps them to statuses).
enum {
    AAC_OK = 0,
    AAC_ERR_NO_HEADER = 2,
    AAC_ERR_NO_MEMORY = 4,
    AAC_ERR_INCOMPLETE = 5,
    AAC_ERR_GAIN_CONTROL = 6,
    AAC_ERR_SHORT_PULSE = 7,
    AAC_ERR_SCALEFACTOR = 9,
    AAC_ERR_CHANNELS = 16,
    AAC_ERR_ELEMENTS = 17,
    AAC_ERR_SECTION = 18,
    AAC_ERR_MAX_SFB = 19,
    AAC_ERR_BUFFERS = 20,  // more channels than channel buffers were allocated
    AAC_ERR_HUFFMAN = 21,  // escape prefix too long or a broken codeword
    AAC_ERR_PREDICTION = 31,
    AAC_ERR_ARGS = 32,
};

constexpr int kAacMaxChannels = 64;
constexpr int kAacMaxElements = 48;
constexpr int kAacChannelBuffers = 6;
constexpr int kAacHistory = 288;                       // samples before each channel pointer
constexpr int kAacChannelStride = kAacHistory + 2048;  // samples per channel block

struct AacIcsInfo {
    uint8_t maxSfb;
    uint8_t intensityUsed;
    uint8_t numSwb;
    uint8_t numGroups;
    uint8_t numWindows;
    uint8_t windowSequence;
    uint8_t windowShape;
    uint8_t groupLen[8];
    const uint16_t* swbOffset;  // numSwb + 1 entries
    uint8_t scaleFactorGrouping;
    uint8_t globalGain;
    uint8_t noiseUsed;
    uint8_t msMaskPresent;
    uint8_t pulsePresent;
    uint8_t tnsPresent;
    uint8_t gainControlPresent;
    uint8_t commonWindow;
    int32_t headroom;
    uint8_t numPulse;
    uint8_t pulseStartSfb;
    uint8_t pulseOffset[4];
    uint8_t pulseAmp[4];
    // Per window group and sfb.
    uint8_t cb[8][64];
    uint8_t msUsed[8][64];
    int16_t sf[8][64];  // scale factor, noise energy or intensity position
};

struct AacTnsFilter {
    uint8_t length;
    uint8_t order;
    uint8_t direction;
    uint8_t compress;
    int8_t coef[32];
};

struct AacTnsData {
    uint8_t nFilt[8];
    uint8_t coefRes[8];
    AacTnsFilter filt[8][4];
};

struct AacDrcInfo {
    uint8_t present;
    uint8_t numBands;
    uint8_t pceInstanceTag;
    uint8_t excludedChnsPresent;
    uint8_t bandTop[17];
    uint8_t progRefLevel;
    uint8_t dynRngSgn[17];
    uint8_t dynRngCtl[17];
    uint8_t exclude[kAacMaxChannels];
    // The share of the coded cut and boost applied (Q14, 16384 = all). 0 by
    // default: the level stays as coded, as players give it.
    uint16_t cutFactor;
    uint16_t boostFactor;
};

// SBR payloads collected from the fill elements of one raw data block.
struct SbrPayload {
    uint16_t elementKind;    // 0 after an SCE or LFE, 1 after a CPE
    uint16_t extensionType;  // 13 or 14
    uint16_t bytes;          // 1..127, counting the extension type nibble
    uint8_t data[128];       // first byte: the low nibble after the type
};
struct SbrPayloadList {
    int32_t count;
    SbrPayload entry[2];
};

struct SbrDecoder;

struct AACDecCore {
    AacBitReader br;
    AdtsHeader* adts;
    // The fixed header of the last whole ADTS frame (before one, the header
    // probing confirmed, or 0): a header that differs from it in its rate
    // index alone is a damaged frame.
    uint32_t adtsStream;
    // The input begins where the last ADTS frame ended (or, after open, at
    // the first frame probing found): a header there is a frame's, even of
    // another rate and layout, when its length lands on the next header.
    uint8_t adtsChained;
    // A run of frames of one other header, each where the last one ended:
    // the header and its count (TakeOtherHeader); rateChanged tells the
    // handle that the decoder took another rate.
    uint32_t adtsRunHeader;
    int32_t adtsRun;
    uint8_t rateChanged;
    uint32_t frames;
    uint8_t channels;
    uint8_t elements;
    uint8_t lastElementChannels;
    int headerType;
    int rateIndex;
    int sampleRate;
    uint8_t sbrOff, monoOutput, probeMode, sbrPresent, sbrAssumed, sbrAtCoreRate, psFound;
    uint8_t channelMap[kAacMaxChannels];
    AacProgramConfig* pce;  // kept, not used for mapping: elements map in their order
    uint8_t scePairMode;
    uint8_t scePairTag;

    int numChannelBuffers;
    int16_t* sampleBlock;  // numChannelBuffers * kAacChannelStride samples
    int32_t* overlap;      // kAacChannelBuffers * 1024
    uint8_t prevShape[kAacChannelBuffers];

    AacIcsInfo* ics[2];
    AacTnsData* tns[2];
    int16_t* quant[2];  // 1024 quantised values per channel of an element
    int32_t* spec[2];   // 1024 dequantised values per channel of an element
    int32_t* imdct;     // transform scratch, 2048 values
    AacDrcInfo drc;
    SbrPayloadList sbrPayloads;
    SbrDecoder* sbr;
    uint32_t noiseState;
    size_t endBitPos;  // where the last raw data block's END element began (stream tools)

    // Concealment of damaged frames: the shape of the last good frame (the
    // channels its elements decoded, before SBR and the mono copy), the
    // window shapes as they stood before the frame being decoded, and the
    // frames concealed since open or reset (wholly, or their SBR data only).
    uint8_t codedChannels;  // this frame's, before SBR and the mono copy
    uint8_t goodChannels;
    uint8_t goodLastElementChannels;
    uint8_t goodChannelMap[kAacMaxChannels];
    uint8_t prevShapeSave[kAacChannelBuffers];
    uint32_t damagedFrames;
    // The overlap must be as before a damaged frame. The frame's last
    // channel element (the only one of mono and stereo streams) waits in
    // ics[] and spec[] for the filter bank until the frame has proved whole,
    // so it needs no copy; an element filtered earlier, because another
    // follows, first has its channels' overlap saved.
    uint8_t deferredChannels;  // 0, or 1 or 2 channels from deferredFirst
    uint8_t deferredFirst;
    uint8_t overlapSaved;  // channels (bits) whose overlap this frame saved
    int32_t* overlapSave;  // kAacChannelBuffers * 1024
    // What else a frame changes for the frames after it, as it stood before
    // the frame: undone when the frame proves damaged, or its SBR payload
    // would switch SBR on for a stream that has none.
    uint8_t sbrPresentSave;
    uint32_t noiseStateSave;
    // A program config element is parsed here and kept (in pce) once its
    // frame proves whole.
    AacProgramConfig* pceFrame;
    uint8_t pceParsed;
};

static inline int16_t* AacChannelSamples(AACDecCore* core, int ch) {
    return core->sampleBlock + ch * kAacChannelStride + kAacHistory;
}

// Core life.
AACDecCore* AacCoreCreate();
int AacCoreAllocBuffers(AACDecCore* core, int channelBuffers);  // 0 or AAC_ERR_NO_MEMORY
void AacCoreReset(AACDecCore* core);
void AacCoreRelease(AACDecCore* core);
// The frame shape concealment assumes before the first good frame.
void AacCoreSetConcealShape(AACDecCore* core, int codedChannels);

// One frame: info = bytes consumed | sample frames per channel << 16. A
// frame whose data fail to parse or overrun the frame (an ADTS frame's
// length, or for raw input the whole input, taken as one access unit) is
// concealed: it gives 0 with a frame of concealment, and counts as damaged.
// After an ADIF header it ends where the next block is found to begin.
// A raw frame that overruns its input is incomplete (5): more may follow.
int AacDecodeFrame(AACDecCore* core, uint32_t* info, const uint8_t* data, size_t size);
// One frame of concealment in place of a lost one (info as above with
// `consumed` bytes); counts the frame as damaged.
void AacConcealFrame(AACDecCore* core, uint32_t* info, size_t consumed);
int AacDecodeRawBlock(AACDecCore* core, AacBitReader* br);

// Huffman decoding.
int AacDecodeSfCodeword(AacBitReader* br);  // 0..120, or -1
int AacDecodeSpectrumLong(const AacIcsInfo* ics, AacBitReader* br, int16_t* out);
int AacDecodeSpectrumShort(const AacIcsInfo* ics, AacBitReader* br, int16_t* out);

// Spectral tools.
int AacDequantise(AacIcsInfo* ics, const int16_t* quant, int32_t* out);
int AacApplyPulses(const AacIcsInfo* ics, int16_t* quant);
void AacApplyMidSide(AacIcsInfo* a, AacIcsInfo* b, int32_t* l, int32_t* r);
void AacApplyNoise(AacIcsInfo* a, AacIcsInfo* b, int32_t* l, int32_t* r, AACDecCore* core,
                   int which);
void AacApplyIntensity(AacIcsInfo* a, AacIcsInfo* b, const int32_t* l, int32_t* r);
void AacApplyTns(AacIcsInfo* ics, int32_t* spec, const AacTnsData* tns, int rateIndex);
// Channel ch is the element's channel in the frame, the index of its bit in
// the exclude mask.
void AacApplyDrc(const AacDrcInfo* drc, int ch, int32_t* spec);
int32_t AacDequantValue(int q, int sf);  // one value, for tests

// Filter bank: spectrum -> 1024 samples.
int AacFilterBank(AACDecCore* core, const AacIcsInfo* ics, int32_t* spec, int16_t* out, int ch);
// One inverse transform of n = 2048 (long) or 256 (short) into n/2 values of
// the DCT-IV at 16 times the standard output; scratch holds n/2 values.
void AacImdct(int longBlock, int32_t* spec, int32_t* out, int guardBits);
// In-place forward FFTs of n (32, 64 or 512) points over h complex values
// (re, im interleaved; h a multiple of n), each transform's input given in
// bit-reversed index order, scaled by 1/n; each component's magnitude must
// stay below 2^30.
void AacFftReordered(int32_t* z, int h, int n);

// Output stage.
struct AACDecOutputState {
    uint32_t position;  // 1/128 of an input sample frame
    uint32_t base;      // input frames already used from the pending block
    uint32_t ratio;     // 128 = 1:1
    int inputChannels;
    int outputChannels;
    // Below 1:1 the samples are copied, unless the stream changed to a lower
    // rate than the output's: then they are resampled as well.
    int resampleUp;
};
void AacSelectOutputChannels(AACDecCore* core, int16_t** first, int16_t** second, int frames);
int AacWriteOutput(const int16_t* first, const int16_t* second, uint8_t** cursor,
                   AACDecOutputState* st, int frames, int room);
