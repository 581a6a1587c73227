/*
 * Points a bit reader at a buffer's first bit.
 */
#include "codecs/aac/AacBitReader.h"

int AacBitReaderInit(AacBitReader* br, const uint8_t* data, size_t length) {
    if (!br || !data || length == 0) return -1;
    // Not copied: the data must outlive the reader.
    br->start = data;
    br->length = length;
    br->bitPos = 0;
    br->overrun = 0;
    return 0;
}
