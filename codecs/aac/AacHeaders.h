// Side-information parsers: ADTS and ADIF headers, program config element,
// AudioSpecificConfig, and the sampling-rate table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/aac/AacBitReader.h"

int AacRateFromIndex(int index);  // 0 above 11
int AacIndexFromRate(int rate);   // exact match only, else -1

struct AdtsHeader {
    uint32_t fixed;     // 0x0FFF << 16 | the 16 bits after the syncword
    uint32_t variable;  // the next 28 bits
    uint32_t crc;
};
static inline int AdtsFrameLength(const AdtsHeader* h) {
    return (int)((h->variable >> 13) & 0x1FFF);
}
// number_of_raw_data_blocks_in_frame: blocks after the first.
static inline int AdtsExtraRawBlocks(const AdtsHeader* h) {
    return (int)(h->variable & 3);
}
static inline int AdtsProtectionAbsent(const AdtsHeader* h) {
    return (int)((h->fixed >> 12) & 1);
}
static inline int AdtsProfile(const AdtsHeader* h) {
    return (int)((h->fixed >> 10) & 3);
}
static inline int AdtsRateIndex(const AdtsHeader* h) {
    return (int)((h->fixed >> 6) & 15);
}
static inline int AdtsChannelConfig(const AdtsHeader* h) {
    return (int)((h->fixed >> 2) & 7);
}

struct AacProgramConfig {
    uint8_t elementInstanceTag;
    uint8_t objectType;  // profile + 1
    uint8_t rateIndex;
    uint8_t numFront, numSide, numBack, numLfe, numAssoc, numCc;
    uint8_t monoMixdownPresent, monoMixdownElement;
    uint8_t stereoMixdownPresent, stereoMixdownElement;
    uint8_t matrixMixdownPresent, matrixMixdownIdx, pseudoSurround;
    uint8_t frontIsCpe[15], frontTag[15];
    uint8_t sideIsCpe[15], sideTag[15];
    uint8_t backIsCpe[15], backTag[15];
    uint8_t lfeTag[3];
    uint8_t assocTag[7];
    uint8_t ccIsIndSw[15], ccTag[15];
    uint8_t totalChannels;
    uint8_t commentBytes;
    uint8_t comment[255];
    uint8_t frontChannels, sideChannels, backChannels, lfeChannels;
    uint8_t sceMap[16];  // first output channel of the SCE or LFE with tag t
    uint8_t cpeMap[16];  // first output channel of the CPE with tag t
};

struct AacSpecificConfig {
    int32_t objectType;
    int32_t rateIndex;
    int32_t sampleRate;
    int32_t channelConfig;
    int32_t syncExtensionType;
    int32_t extObjectType;  // 5 when SBR is signalled
    int32_t extRateIndex;
    int32_t extSampleRate;
    int32_t sbrSignalled;  // -1 not said, 0 no, 1 yes
    int32_t implicitSbr;
    int32_t sbrAtCoreRate;
    int32_t epConfig;
    int32_t directMapping;
    int32_t frameLengthFlag, dependsOnCoreCoder, coreCoderDelay, extensionFlag, layerNr,
        numOfSubFrame, layerLength, resilience[3], extensionFlag3;
    int32_t pcePresent;
    AacProgramConfig pce;
};

// The bits of AdtsHeader::fixed that name the sampling rate.
constexpr uint32_t kAdtsRateBits = 0xFu << 6;

// Searches at most 768 byte positions (needs 8 bytes from the position).
// requiredRateIndex -1 accepts any. 0 found and parsed; 2 not found. Given
// the fixed header of the stream's frames (`stream`, 0 for none), a header
// that differs from it in its rate index alone is taken as well: 3, a frame
// of the stream whose rate index was damaged (its data are of no use).
int AdtsFindHeader(AdtsHeader* h, AacBitReader* br, int requiredRateIndex, size_t* bitsSkipped,
                   uint32_t stream = 0);
// The raw data block of the smallest frame that can decode: one silent
// single-channel element and END, 32 bits. A header that promises less
// after itself begins no frame: taken for one, chained frames of 8 bytes
// would each be concealed as 1,024 sample frames.
constexpr int kAdtsSmallestBlock = 4;

// Whether the `avail` bytes at p could begin an ADTS frame header that the
// search would accept: with 7 bytes or more the whole header is judged (its
// length at least the header's and the smallest block), with 2 to 6 what is there, with fewer any
// bytes could.
bool AdtsHeaderAt(const uint8_t* p, size_t avail, int requiredRateIndex, uint32_t stream = 0);

// The fixed bits (as AdtsHeader::fixed) and the frame length of an ADTS
// header at p that the search would take but for its rate index, which may
// be any of 0 to 15; false when the (at least 7) bytes hold none.
bool AdtsHeaderFields(const uint8_t* p, size_t avail, uint32_t* fixed, int* length);

int AacParsePce(AacProgramConfig* pce, AacBitReader* br);

// 0; -1 unsupported (caller may fall back); -2 rate index without a rate;
// -3 unsupported or malformed; -7 reader failure.
int AacParseSpecificConfig(const uint8_t* data, size_t length, AacSpecificConfig* cfg);

struct AdifInfo {
    int32_t bitrate;
    int32_t objectType;
};
// Parses an ADIF header at `data`; copies the first PCE. Size in bytes or -1.
int AacParseAdifHeader(const uint8_t* data, size_t length, AacProgramConfig* pce, AdifInfo* info);
