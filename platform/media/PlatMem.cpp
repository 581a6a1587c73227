/*
 * Passes requests to the C runtime when no pool is given and otherwise walks the pool's chain of
 * blocks. The chain has no pointers: each header is found from the size of the block before it, so
 * a wrong size loses everything behind it. The walk takes no lock, so threads sharing a pool must
 * take turns.
 */
#include "platform/media/PlatMem.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kHeaderSize = static_cast<int32_t>(sizeof(PlatMemBlockHeader));
// A split leaves a free block only when it would hold at least this much.
constexpr int32_t kMinSplit = 32;

PlatMemBlockHeader* NextBlock(PlatMemBlockHeader* block) {
    return reinterpret_cast<PlatMemBlockHeader*>(reinterpret_cast<uint8_t*>(block + 1) +
                                                 block->size);
}

void* PoolAlloc(void* pool, size_t size) {
    auto* block = static_cast<PlatMemBlockHeader*>(pool);
    // The upper limit keeps the rounding below from passing INT32_MAX.
    if (size == 0 || size > static_cast<size_t>(INT32_MAX - 3) || block->size == -1) return nullptr;
    // Rounds up to a multiple of 4, so 5 becomes 8 and the next header stays aligned.
    int32_t request = static_cast<int32_t>((size + 3) & ~static_cast<size_t>(3));
    for (; block->size != -1; block = NextBlock(block)) {
        if (block->used || block->size < request) continue;
        // With 100 bytes free, a request of 40 leaves 100 - 40 - 8 = 52 and splits; a request of
        // 64 would leave 28, so the whole block is handed out.
        if (block->size - request - kHeaderSize >= kMinSplit) {
            auto* rest = reinterpret_cast<PlatMemBlockHeader*>(
                reinterpret_cast<uint8_t*>(block + 1) + request);
            rest->size = block->size - request - kHeaderSize;
            rest->used = 0;
            block->size = request;
        }
        block->used = 1;
        return block + 1;
    }
    return nullptr;
}

void PoolFree(void* pool, void* data) {
    auto* block = static_cast<PlatMemBlockHeader*>(pool);
    PlatMemBlockHeader* previous = nullptr;
    for (; block->size != -1; previous = block, block = NextBlock(block)) {
        // A pointer that starts no block in this pool matches nothing, and the call has no effect.
        if (block + 1 != data) continue;
        block->used = 0;
        PlatMemBlockHeader* next = NextBlock(block);
        // The following block is merged first, so the previous one then takes in the combined
        // size.
        if (next->size != -1 && !next->used) block->size += kHeaderSize + next->size;
        if (previous && !previous->used) previous->size += kHeaderSize + block->size;
        return;
    }
}

}  // namespace

void* PlatMemAlloc(void* pool, size_t size) {
    if (!pool) return std::malloc(size);
    return PoolAlloc(pool, size);
}

void PlatMemFree(void* pool, void* block) {
    if (!pool) {
        std::free(block);
        return;
    }
    if (block) PoolFree(pool, block);
}

void* PlatMemSet(void* dst, int value, size_t size) {
    return std::memset(dst, value, size);
}

void* PlatMemCopy(void* dst, const void* src, size_t size) {
    // With size 0 the runtime is not called, so the pointers may be null.
    return size ? std::memcpy(dst, src, size) : dst;
}

void* PlatMemMove(void* dst, const void* src, size_t size) {
    return size ? std::memmove(dst, src, size) : dst;
}

int PlatMemCompare(const void* a, const void* b, size_t size) {
    return size ? std::memcmp(a, b, size) : 0;
}

char* PlatStrCopy(char* dst, const char* src) {
    return std::strcpy(dst, src);
}
