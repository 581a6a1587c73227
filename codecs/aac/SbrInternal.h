// Records shared by the SBR decoder's files: header, per-frame data, the
// carried-over state of each channel and the decoder itself.
#pragma once

#include <cstdint>

#include "codecs/aac/AacBitReader.h"
#include "codecs/aac/SbrFloat.h"
#include "codecs/aac/SbrFreqTables.h"
#include "codecs/aac/SbrQmf.h"

struct PsDecoder;

struct SbrHeader {
    int ampRes, startFreq, stopFreq, xoverBand, freqScale, alterScale, noiseBands;
    int limiterBands, limiterGains, interpolFreq, smoothingMode;
};

enum { SBR_FIXFIX = 0, SBR_FIXVAR = 1, SBR_VARFIX = 2, SBR_VARVAR = 3 };

struct SbrFrameData {
    int frameClass, nEnv, tE[6], r[5], lA, nQ, tQ[3];
    int dfEnv[5], dfNoise[2];
    int invf[5];
    int ampRes;
    int coupling;  // 0 none, 1 level channel, 2 balance channel
    uint8_t addHarmonic[64];
    int env[5][64];  // integers while decoding
    int noise[2][8];
    SbrFlt eOrig[5][64];  // dequantised, per band of the envelope's resolution
    SbrFlt qOrig[2][8];
};

// What the next frame needs of this one.
struct SbrPrevFrame {
    int env[64];  // last envelope at high resolution
    int noise[8];
    int endBorder;  // t_E[L_E] in time slots
    int invf[5];
    int ampRes;
    int coupling;  // as SbrFrameData; the form of env (balance values for 2)
    int kx;
    // The last frame's add-harmonic flags, counted from the highest band
    // down: a band keeps its sinusoid across a new crossover band, which
    // moves the lowest band and leaves the highest in place.
    uint8_t addHarmonic[64];
    int transientEnd;  // l_A == L_E in the last frame
};

struct SbrPatches {
    int num;
    int srcStart[6], tgtStart[6], bands[6];
};

struct SbrChannel {
    SbrQmfAnalysis analysis;
    SbrQmfSynthesis synthesis;
    // Rows on cache-line boundaries: the vector routines read them whole.
    alignas(64) int32_t xLow[40][64];  // 32 low bands (re, im), X_Low slots 0..39
    alignas(64) int32_t y[40][128];    // 64 bands (re, im), X_High / Y slots 0..39
    SbrPrevFrame prev;
    int bwPrev[5];        // chirp factors, Q30
    SbrFlt gHist[4][64];  // smoothing history: gains of the last four slots
    SbrFlt qHist[4][64];
    int firstFrame;
    int noiseIndex, sineIndex;
    // Real (low-power) processing: the rows above hold real values (band k
    // at word k) when set; per frame, the degree of aliasing of each high
    // subband (Q15); the band range whose leakage the carried rows hold.
    int real;
    int32_t aliasDegree[64];
    int leakKx, leakKmax;
    // The first SBR band of the last frame processed (0: none yet) and
    // whether SBR was on in it.
    int usedKx, usedActive;
};

struct SbrDecoder {
    int coreRate;
    int downSampled;
    int state;  // 0 none yet, 1 upsampling only, 2 active
    int errorFlag;
    int prevErrorFlag;  // the error flag at the start of this frame
    int channelMode;    // 0 unknown, 1 mono, 2 stereo, 3 parametric stereo
    int psFound;
    SbrHeader header;
    SbrFreqTables tables;
    SbrPatches patches;
    int kx, kmax;
    SbrFrameData frame[2];
    SbrChannel* ch[2];  // within chBlock, on a cache-line boundary
    void* chBlock[2];
    PsDecoder* ps;
    int psParsedThisElement;
    int psAllowed;   // a second channel buffer exists for parametric stereo
    int psBefore;    // the last frame made its second channel by parametric stereo
    int pairBefore;  // the last frame processed two SBR channels
    int damaged;     // this frame's SBR data were there but unusable
};

// Bitstream (SbrBitstream.cpp).
int SbrHuffmanDecode(const uint16_t* tree, AacBitReader* br);
// 1 when the tables must be derived again.
int SbrParseHeader(SbrDecoder* d, AacBitReader* br, int pair);
int SbrParseSingleChannel(SbrDecoder* d, SbrFrameData* f, AacBitReader* br);
int SbrParseChannelPair(SbrDecoder* d, SbrFrameData* f0, SbrFrameData* f1, AacBitReader* br);
// Delta decoding and dequantisation of one element; false conceals.
void SbrDequantise(SbrDecoder* d, SbrFrameData* f0, SbrPrevFrame* p0, SbrFrameData* f1,
                   SbrPrevFrame* p1);
// Fills a frame that continues the previous one (missing or unusable data).
void SbrConcealFrame(SbrDecoder* d, SbrFrameData* f, const SbrPrevFrame* p);
int SbrCheckCrc(AacBitReader* br, int bits);

// Generation and adjustment (SbrHfAdjust.cpp).
int SbrBuildPatches(SbrDecoder* d);
void SbrHfGenerate(SbrDecoder* d, SbrChannel* c, const SbrFrameData* f);
// Real values; also the degrees of aliasing of the generated subbands.
void SbrHfGenerateReal(SbrDecoder* d, SbrChannel* c, const SbrFrameData* f);
void SbrAdjustEnvelope(SbrDecoder* d, SbrChannel* c, const SbrFrameData* f, bool real);
// Each subband's first envelope with a sinusoid (5: none): at once when
// its band had one in the last frame, else from the transient envelope.
// Updates the memory of flags in p.
void SbrSinusoidStarts(const SbrFreqTables& t, const SbrFrameData* f, SbrPrevFrame* p, int* start);
// One limiter band of n subbands: each gain is limited to the band's
// limit (bs_limiter_gains times the band's energy ratio, 2^33 and more
// brought down to 1.5 * 2^32), the noise level with it, then the band is
// boosted towards its transmitted energy by at most 2.5119.
void SbrLimitAndBoost(int limiterGains, bool transient, int n, const SbrFlt* eOrig,
                      const SbrFlt* eCurr, SbrFlt* g, SbrFlt* qM, SbrFlt* sM);
// Real mode: the groups of subbands (relative to kx, [start, end)) whose
// gains the alias reduction draws together; returns their number.
int SbrAliasGroups(const int32_t* degree, int kx, int M, const bool* sineBand, int* start,
                   int* end);
void SbrAliasReduction(const int32_t* degree, int kx, int M, const bool* sineBand,
                       const SbrFlt* eCurr, SbrFlt* g);
// Real mode: what one slot's sinusoids add to subbands kx .. kx + M - 1,
// and to the subbands just below and above the range, at the given phase.
void SbrSineAddReal(int kx, int M, int phase, const int32_t* sineAmp, int32_t* add, int32_t* below,
                    int32_t* above);
