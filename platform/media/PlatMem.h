// Memory and byte functions used by the player and its codecs in place of the
// C runtime, so every allocation goes through one place.
#pragma once

#include <cstddef>
#include <cstdint>

// Optional pool layout: a chain of blocks, each an 8-byte header followed by
// `size` data bytes; a header whose size is -1 ends the chain. The caller
// builds the region (one free block and the end marker).
struct PlatMemBlockHeader {
    int32_t size;
    int32_t used;
};

// Null pool: heap allocation. With a pool: first fit; null for size 0 or when
// nothing fits.
void* PlatMemAlloc(void* pool, size_t size);
// Null pool: heap free (null block allowed). With a pool: the block must come
// from that pool; free neighbours are merged.
void PlatMemFree(void* pool, void* block);

void* PlatMemSet(void* dst, int value, size_t size);
// Areas must not overlap.
void* PlatMemCopy(void* dst, const void* src, size_t size);
// Areas may overlap.
void* PlatMemMove(void* dst, const void* src, size_t size);
// Byte-wise unsigned comparison: negative, 0 or positive.
int PlatMemCompare(const void* a, const void* b, size_t size);
char* PlatStrCopy(char* dst, const char* src);
