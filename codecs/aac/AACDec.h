// Fixed-point AAC decoder (object types 1, 2 and 5; raw, ADTS or ADIF input)
// producing interleaved signed 16-bit PCM.
#pragma once

#include <cstdint>

struct PlatStream;
struct AacSpecificConfig;
struct AacProgramConfig;

// Header types (AACDecConfig::headerType).
enum { AACDEC_RAW = 0, AACDEC_ADTS = 1, AACDEC_ADIF = 2 };

// SBR flags (AACDecConfig::sbrFlags).
enum {
    AACDEC_SBR_ASSUMED = 1,    // not signalled, rate doubled
    AACDEC_SBR_SIGNALLED = 2,  // rate is the SBR output rate
    AACDEC_SBR_CORE_RATE = 4,  // SBR may be present, output stays at the core rate
    AACDEC_MONO_AS_STEREO = 8,
};

// Decode statuses.
enum {
    AACDEC_DONE = 0,
    AACDEC_OUTPUT_FULL = 1,
    AACDEC_NO_HEADER = 2,
    AACDEC_UNSUPPORTED = 3,
    AACDEC_NO_MEMORY = 4,
    AACDEC_MORE_INPUT = 5,
    AACDEC_ERROR = 6,
    // AACDecConceal only: output of an earlier frame still pending did not
    // all fit, so nothing was concealed yet.
    AACDEC_CONCEAL_LATER = 7,
};

struct AACDecConfig {
    int32_t objectType;  // 1 Main, 2 LC, 5 SBR
    int32_t sampleRate;  // Hz of the output before conversion
    int32_t bitrate;     // kbit/s estimate (stream probing)
    int32_t channels;    // 1..64 (AACDecOpen takes 1..6); mono reported as 2 with
                         // AACDEC_MONO_AS_STEREO
    int32_t duration;    // estimate
    int32_t headerType;  // AACDEC_RAW, AACDEC_ADTS, AACDEC_ADIF
    int32_t frames;      // estimated frame count
    int32_t firstFrameOffset;
    int32_t sbrFlags;
    AacSpecificConfig* asc;  // parsed AudioSpecificConfig, owned by the caller
    AacProgramConfig* pce;   // program config from an ADIF header, owned by the caller
    // ADTS: the fixed header bits (as AdtsHeader::fixed) that most frames
    // of the chain probing trusted name, 0 when none was trusted. A decoder
    // opened with it takes a first frame whose header differs only in its
    // rate index for a damaged frame, as it does any later one, and the
    // input for beginning at a frame.
    uint32_t adtsFixed;
};

// What AACDecGetConfig kind 0 reads.
struct AACDecConfigSource {
    const uint8_t* asc;
    int32_t ascSize;  // -1: `asc` points at an already parsed AacSpecificConfig
    int32_t frames;
    const uint8_t* firstFrame;  // optional, for probing
    int32_t firstFrameSize;
};

struct AACDecBuffer {
    uint8_t* data;
    int32_t size;
    int32_t used;
};

// Output format: {channels, rate in Hz}.
struct AACDecOutputFormat {
    uint32_t channels;
    uint32_t sampleRate;
};

struct AACDecHandle;

// Records allocated by kind 1 for the caller (config->asc, config->pce) are
// released with this.
void AACDecFreeConfig(AACDecConfig* config);

// kind 0: `source` is an AACDecConfigSource, result 0 or -1. kind 1: `source`
// is a PlatStream at the start of the audio, result 0 or an error code; the
// stream position is restored. method (kind 1): 1 estimate from the first
// frame, else walk that many frames (0 all). probe: 0 none, 1 SBR, 2 SBR and PS.
int AACDecGetConfig(int kind, const void* source, AACDecConfig* config, int method, int probe);
// Null for an object type other than 1, 2 and 5, a rate outside the standard
// table, more than six channels (the decoder's channel buffers; a frame of
// more channels than a stream announced is concealed as damage), or no memory.
AACDecHandle* AACDecOpen(const AACDecConfig* config, const AACDecOutputFormat* format);
// A frame whose data fail to parse, or run past the frame (an ADTS frame's
// length; for raw input, the input given, taken as one access unit, whose
// rest goes with it), or an ADTS frame whose header differs from the
// stream's in its rate index alone, or one of another rate that begins
// where the last frame ended and ends on the next header, is concealed in
// place: one frame of output in the stream's shape, counted by
// AACDecDamagedFrames. Seventeen such frames in a row of one header make the
// decoder take it (a rate above 24 kHz, without SBR doubling): the output
// keeps the rate asked at open, or the configuration's when no format was
// given, resampled to it; a header of more channels than the decoder's
// buffers gets them, its frames down-mixed to the output. A raw frame that runs past
// its input gives AACDEC_MORE_INPUT: only the caller knows whether more of
// it will come. Raw input is decoded one frame per call, its rest left
// unused. frameCount counts decoded and concealed frames.
int AACDecDecode(AACDecHandle* handle, AACDecBuffer* in, AACDecBuffer* out, int* frameCount);
// One frame of concealment for a frame the caller knows is lost (a raw
// access unit that is whole yet wants more input). Output still pending from
// before comes first; when that does not all fit, nothing is concealed yet:
// AACDEC_CONCEAL_LATER, take the output and call again. Otherwise the frame
// is concealed and counted: AACDEC_DONE, or AACDEC_OUTPUT_FULL with the rest
// pending (all of it when none fits), which AACDecDecode delivers first;
// calling AACDecConceal again would conceal another frame.
int AACDecConceal(AACDecHandle* handle, AACDecBuffer* out, int* frameCount);
// Frames concealed since open or reset, wholly or their SBR data only.
int AACDecDamagedFrames(const AACDecHandle* handle);
// The share (Q14, 0 to 16384 = all) of the cut and of the boost that a
// stream's dynamic range data ask for which is applied; both 0 after open,
// so the level stays as coded; AACDecReset keeps them. -1 for a null
// handle or a share out of range.
int AACDecSetDrc(AACDecHandle* handle, int cut, int boost);
// Back to the opened state, the rate and stream header included; the DRC
// shares are kept.
int AACDecReset(AACDecHandle* handle);
void AACDecClose(AACDecHandle* handle);
