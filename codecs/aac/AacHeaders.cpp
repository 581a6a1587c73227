/*
 * Reads AAC side information: it finds and checks ADTS frame headers, and unpacks program configs,
 * AudioSpecificConfig and ADIF headers into plain structs. The ADTS search and both byte-level
 * checks rest on the same bit test of the header's first 32 bits, so they agree on what a header
 * looks like. AudioSpecificConfig and ADIF both hand embedded program configs to AacParsePce,
 * which reports no errors itself. Truncated input there shows only in the bit reader's overrun
 * flag, which the callers test after it returns.
 */
#include "codecs/aac/AacHeaders.h"

#include "platform/media/PlatMem.h"

// Three places further on is exactly half the rate (index 4 is 44100, index 7 is 22050). The SBR
// code below relies on this when it subtracts 3 from an index to double the rate.
static const int kRates[12] = {96000, 88200, 64000, 48000, 44100, 32000,
                               24000, 22050, 16000, 12000, 11025, 8000};

int AacRateFromIndex(int index) {
    return index >= 0 && index < 12 ? kRates[index] : 0;
}

int AacIndexFromRate(int rate) {
    for (int i = 0; i < 12; i++)
        if (kRates[i] == rate) return i;
    return -1;
}

// A header the search could take, whatever its rate index.
static bool AdtsShape(uint32_t w) {
    // w holds the first four header bytes: 12 sync bits, the 16 fixed bits, then the first 4
    // variable bits.
    if ((w >> 20) != 0xFFF) return false;
    uint32_t f = (w >> 4) & 0xFFFF;
    int id = (f >> 15) & 1, layer = (f >> 13) & 3, profile = (f >> 10) & 3;
    // With the ID bit set only profiles 0 and 1 pass; with it clear all four do.
    return layer == 0 && !(id == 1 && profile >= 2);
}

static bool AdtsAcceptable(uint32_t w, int requiredRateIndex) {
    // The rate index sits at bit 6 of the fixed part, which is itself 4 bits up in w, hence the
    // shift by 10.
    int rate = (int)((w >> 10) & 15);
    if (!AdtsShape(w) || rate > 11) return false;
    return requiredRateIndex < 0 || rate == requiredRateIndex;
}

// A header of the stream's frames but for its rate index (any of 0 to 15).
static bool StreamHeaderButRate(uint32_t w, uint32_t stream) {
    // The XOR leaves a 1 wherever the two headers differ. The 0xFFFF mask drops the sync pattern
    // kept in the upper half of AdtsHeader::fixed, and the rate bits are ignored.
    return stream != 0 && (w >> 20) == 0xFFF &&
           (((w >> 4) ^ stream) & 0xFFFF & ~kAdtsRateBits) == 0;
}

int AdtsFindHeader(AdtsHeader* h, AacBitReader* br, int requiredRateIndex, size_t* bitsSkipped,
                   uint32_t stream) {
    size_t startBit = br->bitPos;
    if (bitsSkipped) *bitsSkipped = 0;
    // Too little data returns before the reader has moved, unlike a failed search, which consumes
    // the bytes it tried.
    if (AacBitsLeft(br) < 64) return 2;
    size_t remaining = (size_t)(AacBitsLeft(br) >> 3);
    size_t tries = remaining < 768 ? remaining : 768;
    for (size_t i = 0; i < tries; i++) {
        // 56 bits are the 7-byte header without CRC. Near the end of the data the loop still steps
        // on, so those bytes count as skipped too.
        if (AacBitsLeft(br) >= 56) {
            uint32_t w = AacPeek32(br);
            bool accepted = AdtsAcceptable(w, requiredRateIndex);
            if (accepted || StreamHeaderButRate(w, stream)) {
                // Reading goes through a copy, so a candidate that fails the length check leaves
                // br in place and the search goes on at the next byte.
                AacBitReader probe = *br;
                AacSkipBits(&probe, 12);
                uint32_t fixed = AacReadBits(&probe, 16);
                uint32_t variable = AacReadBits(&probe, 28);
                // The 13 length bits lie above 11 bits of buffer fullness and 2 bits of block
                // count.
                int len = (int)((variable >> 13) & 0x1FFF);
                int headerBytes = ((fixed >> 12) & 1) ? 7 : 9;
                // A frame holds its header and at least the smallest block.
                if (len >= headerBytes + kAdtsSmallestBlock) {
                    if (bitsSkipped) *bitsSkipped = br->bitPos - startBit;
                    h->fixed = 0x0FFF0000u | fixed;
                    h->variable = variable;
                    h->crc = ((fixed >> 12) & 1) ? 0 : AacReadBits(&probe, 16);
                    *br = probe;
                    return accepted ? 0 : 3;
                }
            }
        }
        // Steps are whole bytes from the starting position, so br must be byte aligned on entry
        // for aligned headers to be found.
        AacSkipBits(br, 8);
    }
    if (bitsSkipped) *bitsSkipped = br->bitPos - startBit;
    return 2;
}

bool AdtsHeaderAt(const uint8_t* p, size_t avail, int requiredRateIndex, uint32_t stream) {
    if (avail < 2) return true;
    // The mask keeps the last four sync bits and the two layer bits; ID and protection-absent may
    // be either, so F0, F1, F8 and F9 pass.
    if (p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return false;
    if (avail < 4) return true;
    uint32_t w = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    if (!AdtsAcceptable(w, requiredRateIndex) && !StreamHeaderButRate(w, stream)) return false;
    if (avail < 7) return true;
    // The length is spread over three bytes as 2 + 8 + 3 bits: low bits 1 in p[3], 0x20 in p[4]
    // and 0x40 in p[5] give 2048 + 256 + 2 = 2306.
    int len = ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
    return len >= ((p[1] & 1) ? 7 : 9) + kAdtsSmallestBlock;
}

bool AdtsHeaderFields(const uint8_t* p, size_t avail, uint32_t* fixed, int* length) {
    if (avail < 7) return false;
    uint32_t w = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    // Only the shape is tested, so rate indices 12 to 15 pass as well. The outputs are written
    // only on success.
    if (!AdtsShape(w)) return false;
    int len = ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
    if (len < ((p[1] & 1) ? 7 : 9) + kAdtsSmallestBlock) return false;
    *fixed = 0x0FFF0000u | ((w >> 4) & 0xFFFF);
    *length = len;
    return true;
}

// Reads one group's element list and gives out channel numbers in stream order. A front SCE with
// tag 0 followed by a CPE with tag 0 sets sceMap[0] = 0 and cpeMap[0] = 1, and leaves running at
// 3.
static void PceElements(AacBitReader* br, uint8_t n, uint8_t* isCpe, uint8_t* tags, uint8_t* group,
                        AacProgramConfig* pce, uint8_t* running) {
    for (int i = 0; i < n; i++) {
        isCpe[i] = (uint8_t)AacReadBit(br);
        tags[i] = (uint8_t)AacReadBits(br, 4);
        if (isCpe[i]) {
            pce->cpeMap[tags[i]] = *running;
            *group += 2;
            *running += 2;
        } else {
            pce->sceMap[tags[i]] = *running;
            *group += 1;
            *running += 1;
        }
    }
}

int AacParsePce(AacProgramConfig* pce, AacBitReader* br) {
    // The group channel counts are built up by adding, so they must start at zero.
    PlatMemSet(pce, 0, sizeof(*pce));
    pce->elementInstanceTag = (uint8_t)AacReadBits(br, 4);
    pce->objectType = (uint8_t)(AacReadBits(br, 2) + 1);
    pce->rateIndex = (uint8_t)AacReadBits(br, 4);
    // The field widths bound the arrays: 4 bits give at most 15 elements, 2 bits at most 3 LFEs, 3
    // bits at most 7 associated data elements.
    pce->numFront = (uint8_t)AacReadBits(br, 4);
    pce->numSide = (uint8_t)AacReadBits(br, 4);
    pce->numBack = (uint8_t)AacReadBits(br, 4);
    pce->numLfe = (uint8_t)AacReadBits(br, 2);
    pce->numAssoc = (uint8_t)AacReadBits(br, 3);
    pce->numCc = (uint8_t)AacReadBits(br, 4);
    if ((pce->monoMixdownPresent = (uint8_t)AacReadBit(br)))
        pce->monoMixdownElement = (uint8_t)AacReadBits(br, 4);
    if ((pce->stereoMixdownPresent = (uint8_t)AacReadBit(br)))
        pce->stereoMixdownElement = (uint8_t)AacReadBits(br, 4);
    if ((pce->matrixMixdownPresent = (uint8_t)AacReadBit(br))) {
        pce->matrixMixdownIdx = (uint8_t)AacReadBits(br, 2);
        pce->pseudoSurround = (uint8_t)AacReadBit(br);
    }
    // Counts are at most 15 elements of 2 channels each per group, so the
    // running channel count stays within a byte and maps within 0..255.
    uint8_t running = 0;
    PceElements(br, pce->numFront, pce->frontIsCpe, pce->frontTag, &pce->frontChannels, pce,
                &running);
    PceElements(br, pce->numSide, pce->sideIsCpe, pce->sideTag, &pce->sideChannels, pce, &running);
    PceElements(br, pce->numBack, pce->backIsCpe, pce->backTag, &pce->backChannels, pce, &running);
    for (int i = 0; i < pce->numLfe; i++) {
        pce->lfeTag[i] = (uint8_t)AacReadBits(br, 4);
        pce->sceMap[pce->lfeTag[i]] = running;
        pce->lfeChannels++;
        running++;
    }
    for (int i = 0; i < pce->numAssoc; i++) pce->assocTag[i] = (uint8_t)AacReadBits(br, 4);
    for (int i = 0; i < pce->numCc; i++) {
        pce->ccIsIndSw[i] = (uint8_t)AacReadBit(br);
        pce->ccTag[i] = (uint8_t)AacReadBits(br, 4);
    }
    pce->totalChannels = running;
    AacByteAlign(br);
    pce->commentBytes = (uint8_t)AacReadBits(br, 8);
    // An 8-bit count cannot exceed the 255 bytes of comment.
    for (int i = 0; i < pce->commentBytes; i++) pce->comment[i] = (uint8_t)AacReadBits(br, 8);
    return 0;
}

static int ReadRate(AacBitReader* br, int32_t* index) {
    *index = (int32_t)AacReadBits(br, 4);
    // Index 15 is an escape: the rate itself follows in 24 bits. Indices 12 to 14 yield 0, which
    // the core rate check turns into -2.
    if (*index == 15) return (int)AacReadBits(br, 24);
    return AacRateFromIndex(*index);
}

int AacParseSpecificConfig(const uint8_t* data, size_t length, AacSpecificConfig* cfg) {
    AacBitReader br;
    if (!cfg || AacBitReaderInit(&br, data, length) != 0) return -7;
    PlatMemSet(cfg, 0, sizeof(*cfg));
    int aot = (int)AacReadBits(&br, 5);
    cfg->sampleRate = ReadRate(&br, &cfg->rateIndex);
    cfg->channelConfig = (int32_t)AacReadBits(&br, 4);
    // Truncation is tested first, so that missing bits are not reported as an unsupported type or
    // rate.
    if (br.overrun) return -7;
    if (aot != 2 && aot != 5 && aot != 17 && aot != 22) return -1;
    if (cfg->sampleRate == 0) return -2;
    if (cfg->channelConfig > 7) return -3;
    // Zero would mean "no SBR", so the cleared field has to be set to "not said".
    cfg->sbrSignalled = -1;
    // Type 5 wraps another one: the extension rate comes first, then the object type of the core,
    // which replaces aot for the rest of the parse.
    if (aot == 5) {
        cfg->sbrSignalled = 1;
        cfg->extObjectType = 5;
        cfg->extSampleRate = ReadRate(&br, &cfg->extRateIndex);
        if (cfg->extRateIndex == cfg->rateIndex) cfg->sbrAtCoreRate = 1;
        aot = (int)AacReadBits(&br, 5);
    }
    cfg->objectType = aot;
    bool ga =
        (aot >= 1 && aot <= 4) || aot == 6 || aot == 7 || aot == 17 || (aot >= 19 && aot <= 23);
    if (ga) {
        if ((cfg->frameLengthFlag = (int32_t)AacReadBit(&br)))
            return -3;  // 960-sample frames are not decoded
        if ((cfg->dependsOnCoreCoder = (int32_t)AacReadBit(&br)))
            cfg->coreCoderDelay = (int32_t)AacReadBits(&br, 14);
        cfg->extensionFlag = (int32_t)AacReadBit(&br);
        if (cfg->channelConfig == 0) {
            // AacParsePce returns 0 even on short data, so the overrun flag is what catches a
            // cut-off config.
            if (AacParsePce(&cfg->pce, &br) != 0 || br.overrun) return -3;
            cfg->pcePresent = 1;
        }
        if (aot == 6 || aot == 20) cfg->layerNr = (int32_t)AacReadBits(&br, 3);
        if (cfg->extensionFlag) {
            if (aot == 22) {
                cfg->numOfSubFrame = (int32_t)AacReadBits(&br, 5);
                cfg->layerLength = (int32_t)AacReadBits(&br, 11);
            }
            if (aot == 17 || aot == 19 || aot == 20 || aot == 23)
                for (int i = 0; i < 3; i++) cfg->resilience[i] = (int32_t)AacReadBit(&br);
            cfg->extensionFlag3 = (int32_t)AacReadBit(&br);
        }
    }
    if (aot == 17 || (aot >= 19 && aot <= 27)) {
        cfg->epConfig = (int32_t)AacReadBits(&br, 2);
        if (cfg->epConfig >= 2) return -1;
    }
    if (br.overrun) return -7;
    // The trailing extension needs 11 sync bits and 5 type bits. A plain two-byte config uses 5 +
    // 4 + 4 + 3 bits and leaves nothing here.
    if (cfg->sbrSignalled != 1 && AacBitsLeft(&br) >= 16) {
        cfg->syncExtensionType = (int32_t)AacReadBits(&br, 11);
        if (cfg->syncExtensionType == 0x2B7) {
            int ext = (int)AacReadBits(&br, 5);
            if (ext == 5) {
                cfg->extObjectType = 5;
                // An explicit 0 replaces -1 and so also rules out the implicit SBR guess below.
                cfg->sbrSignalled = (int32_t)AacReadBit(&br);
                if (cfg->sbrSignalled == 1) {
                    cfg->extSampleRate = ReadRate(&br, &cfg->extRateIndex);
                    if (cfg->extRateIndex == cfg->rateIndex) cfg->sbrAtCoreRate = 1;
                }
            }
        }
    }
    // An extension rate of zero or above twice the core rate is replaced by twice the core rate:
    // core 24000 with 96000 signalled becomes 48000, index 6 becoming 3.
    if (cfg->extObjectType == 5 && cfg->sbrSignalled == 1 &&
        (cfg->extSampleRate > 2 * cfg->sampleRate || cfg->extSampleRate <= 0)) {
        cfg->extSampleRate = 2 * cfg->sampleRate;
        cfg->extRateIndex = cfg->rateIndex - 3;
    }
    if ((cfg->objectType == 2 || cfg->objectType == 5) && cfg->sbrSignalled == -1) {
        if (cfg->sampleRate > 24000) {
            cfg->sbrAtCoreRate = 1;
        } else {
            // At 24000 or below, unsignalled SBR is presumed: 22050 (index 7) gets 44100 (index
            // 4).
            cfg->implicitSbr = 1;
            cfg->extSampleRate = 2 * cfg->sampleRate;
            cfg->extRateIndex = cfg->rateIndex - 3;
        }
    }
    return 0;
}

int AacParseAdifHeader(const uint8_t* data, size_t length, AacProgramConfig* pce, AdifInfo* info) {
    AacBitReader br;
    if (!pce || !info || length < 5 || AacBitReaderInit(&br, data, length) != 0) return -1;
    // The four identifier bytes are skipped without being compared, so the caller must already
    // have recognised them.
    AacSkipBits(&br, 32);
    if (AacReadBit(&br)) AacSkipBits(&br, 72);  // copyright id
    AacSkipBits(&br, 2);                        // original/copy, home
    int bitstreamType = (int)AacReadBit(&br);
    info->bitrate = (int32_t)AacReadBits(&br, 23);
    // The count is stored less one, so there are 1 to 16 configs.
    int n = (int)AacReadBits(&br, 4) + 1;
    AacProgramConfig scratch;
    for (int i = 0; i < n; i++) {
        if (bitstreamType == 0) AacSkipBits(&br, 20);  // adif_buffer_fullness
        // Later configs are parsed only to move the reader past them, since their length is not
        // known beforehand.
        AacParsePce(i == 0 ? pce : &scratch, &br);
        if (br.overrun) return -1;
    }
    AacByteAlign(&br);
    info->objectType = pce->objectType;
    if (br.overrun || (pce->objectType != 2 && pce->objectType != 5)) return -1;
    return (int)(AacBitPosition(&br) / 8);
}
