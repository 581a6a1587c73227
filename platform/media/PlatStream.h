// Byte streams over memory chunks or an open file.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
    PLAT_STREAM_FILE = 1,
    PLAT_STREAM_MEM = 2,
};

// Flag of a memory stream that owns its chunk chain.
constexpr int32_t PLAT_STREAM_OWNS_CHAIN = 0x1001;
// Size of the chunk an owned memory stream starts with when none (or a too
// large one) is asked for.
constexpr int32_t PLAT_STREAM_DEFAULT_CHUNK = 16384;

struct PlatStreamChunk {
    int32_t size;
    PlatStreamChunk* next;
    // `size` data bytes follow.
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct PlatStreamChain {
    PlatStreamChunk* first;
    PlatStreamChunk* current;
};

struct PlatStream {
    void* data;              // current chunk's bytes (memory) or the FILE* (file)
    int32_t kind;            // PLAT_STREAM_FILE or PLAT_STREAM_MEM
    int32_t chunkSize;       // bytes in the current chunk
    int32_t position;        // read position inside the current chunk
    int32_t flags;           // PLAT_STREAM_OWNS_CHAIN or 0
    PlatStreamChain* chain;  // owned chain, or null over the caller's bytes
    int32_t length;          // total bytes
    int32_t capacity;        // bytes allocated
    int32_t reserved;
};

// With data: a stream over the caller's bytes (not copied, not owned).
// Without: an owned, zero-filled chunk of `size` bytes (0 or >= 16384 gives
// 16384). Null when out of memory.
PlatStream* PlatStreamOpenMem(const void* data, int32_t size);
// 1 on success; for a file stream 0 when closing the file failed; 0 and
// nothing freed for an unknown kind.
int32_t PlatStreamClose(PlatStream* stream);
// Bytes read; 0 at the end.
int32_t PlatStreamRead(PlatStream* stream, void* buffer, int32_t count);
// Origin 0 from the start, 1 from the end, 2 from the current position.
// Memory: target clamped to 0..length, 0 returned (1 for a bad origin).
// File: fseek's result.
int32_t PlatStreamSeek(PlatStream* stream, int32_t origin, int32_t offset);
// Position from the start.
int32_t PlatStreamTell(PlatStream* stream);
