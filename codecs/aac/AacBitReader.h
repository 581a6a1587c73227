// Bounded big-endian bit reader: past the end it delivers zeros and latches
// the overrun flag, which the parsers test once per element.
#pragma once

#include <cstddef>
#include <cstdint>

struct AacBitReader {
    const uint8_t* start;
    size_t length;    // bytes
    size_t bitPos;    // next bit to read, from the start
    uint8_t overrun;  // a read went past the end
};

// 0, or -1 for a null reader or buffer or a length of 0.
int AacBitReaderInit(AacBitReader* br, const uint8_t* data, size_t length);

// The next 32 bits, left-aligned, without consuming them (zeros past the end).
static inline uint32_t AacPeek32(const AacBitReader* br) {
    size_t byte = br->bitPos >> 3;
    unsigned sh = br->bitPos & 7;
    uint64_t w = 0;
    if (byte + 8 <= br->length) {
        const uint8_t* p = br->start + byte;
        w = ((uint64_t)p[0] << 56) | ((uint64_t)p[1] << 48) | ((uint64_t)p[2] << 40) |
            ((uint64_t)p[3] << 32) | ((uint64_t)p[4] << 24) | ((uint64_t)p[5] << 16) |
            ((uint64_t)p[6] << 8) | p[7];
    } else {
        for (int i = 0; i < 8; i++) {
            w <<= 8;
            if (byte + i < br->length) w |= br->start[byte + i];
        }
    }
    return (uint32_t)((w << sh) >> 32);
}

static inline void AacSkipBits(AacBitReader* br, unsigned n) {
    br->bitPos += n;
    if (br->bitPos > br->length * 8) br->overrun = 1;
}

// n = 0..32; 0 gives 0.
static inline uint32_t AacReadBits(AacBitReader* br, unsigned n) {
    if (n == 0) return 0;
    uint32_t v = AacPeek32(br) >> (32 - n);
    AacSkipBits(br, n);
    return v;
}

static inline uint32_t AacReadBit(AacBitReader* br) {
    return AacReadBits(br, 1);
}

// Skips to the next multiple of 8 bits from the start.
static inline void AacByteAlign(AacBitReader* br) {
    AacSkipBits(br, (unsigned)((8 - (br->bitPos & 7)) & 7));
}

// Bits read so far, clamped to the buffer (the flag tells a clamp happened).
static inline size_t AacBitPosition(const AacBitReader* br) {
    return br->bitPos > br->length * 8 ? br->length * 8 : br->bitPos;
}

// Bits still unread; negative once past the end.
static inline int64_t AacBitsLeft(const AacBitReader* br) {
    return (int64_t)br->length * 8 - (int64_t)br->bitPos;
}
