/*
 * Reads, seeks and tells over a stdio file or over memory, choosing by the stream's kind. A memory
 * stream is either a flat view of the caller's bytes or an owned chain of nodes. For a chain, the
 * stream's data, chunk size and position describe the chain's current node, so all of them must
 * change together whenever the current node does.
 */
#include "platform/media/PlatStream.h"

#include <cstdio>

#include "platform/media/PlatMem.h"

namespace {

FILE* FileOf(PlatStream* stream) {
    return static_cast<FILE*>(stream->data);
}

// Tell of a memory stream: sizes of the nodes before the current one plus the
// position inside it.
int64_t MemTell(PlatStream* stream) {
    // With nodes of 100 and 50 bytes, position 10 in the second tells as 110.
    int64_t before = 0;
    if (stream->chain) {
        for (PlatStreamChunk* node = stream->chain->first; node && node != stream->chain->current;
             node = node->next)
            before += node->size;
    }
    return before + stream->position;
}

// Expects a target already clamped to 0..length, as the seek below does.
void MemMoveTo(PlatStream* stream, int64_t target) {
    if (!stream->chain) {
        stream->position = static_cast<int32_t>(target);
        return;
    }
    PlatStreamChunk* node = stream->chain->first;
    // Target 120 over nodes of 100 and 50 bytes ends as position 20 in the second. A target equal
    // to a node's size moves to the start of the next node, but in the last node it stays as the
    // end position.
    while (node->next && target >= node->size) {
        target -= node->size;
        node = node->next;
    }
    stream->chain->current = node;
    stream->data = node->Data();
    stream->chunkSize = node->size;
    stream->position = static_cast<int32_t>(target);
}

}  // namespace

PlatStream* PlatStreamOpenMem(const void* data, int32_t size) {
    auto* stream = static_cast<PlatStream*>(PlatMemAlloc(nullptr, sizeof(PlatStream)));
    if (!stream) return nullptr;
    PlatMemSet(stream, 0, sizeof(PlatStream));
    stream->kind = PLAT_STREAM_MEM;
    if (data) {
        if (size < 0) size = 0;
        // The const is cast away only to fit the field; the functions here just read through it.
        // The caller's bytes must outlive the stream.
        stream->data = const_cast<void*>(data);
        stream->chunkSize = stream->length = stream->capacity = size;
        return stream;
    }
    if (size <= 0 || size >= PLAT_STREAM_DEFAULT_CHUNK) size = PLAT_STREAM_DEFAULT_CHUNK;
    // The chain record, directly followed by its first node and the node's bytes.
    size_t bytes = sizeof(PlatStreamChain) + sizeof(PlatStreamChunk) + static_cast<size_t>(size);
    auto* chain = static_cast<PlatStreamChain*>(PlatMemAlloc(nullptr, bytes));
    if (!chain) {
        // Gives the stream record back, so a failed open leaves nothing allocated.
        PlatMemFree(nullptr, stream);
        return nullptr;
    }
    PlatMemSet(chain, 0, bytes);
    auto* first = reinterpret_cast<PlatStreamChunk*>(chain + 1);
    first->size = size;
    first->next = nullptr;
    chain->first = chain->current = first;
    stream->chain = chain;
    // Close goes by the chain pointer, not by this flag.
    stream->flags = PLAT_STREAM_OWNS_CHAIN;
    stream->data = first->Data();
    // The length counts the whole chunk from the start, so a new stream of 100 bytes reads as 100
    // zeros.
    stream->chunkSize = stream->length = stream->capacity = size;
    return stream;
}

int32_t PlatStreamClose(PlatStream* stream) {
    if (!stream) return 0;
    if (stream->kind == PLAT_STREAM_MEM) {
        if (stream->chain) {
            // The first node lives inside the chain's own allocation.
            PlatStreamChunk* node = stream->chain->first->next;
            while (node) {
                // The link is read before the node is freed, since it lies inside that node.
                PlatStreamChunk* next = node->next;
                PlatMemFree(nullptr, node);
                node = next;
            }
            PlatMemFree(nullptr, stream->chain);
        }
        PlatMemFree(nullptr, stream);
        return 1;
    }
    if (stream->kind == PLAT_STREAM_FILE) {
        // The record is freed whatever fclose answers, so the stream must not be used again even
        // after a 0.
        int closed = std::fclose(FileOf(stream));
        PlatMemFree(nullptr, stream);
        return closed == 0 ? 1 : 0;
    }
    return 0;
}

int32_t PlatStreamRead(PlatStream* stream, void* buffer, int32_t count) {
    if (!stream || !buffer || count <= 0) return 0;
    if (stream->kind == PLAT_STREAM_FILE)
        return static_cast<int32_t>(
            std::fread(buffer, 1, static_cast<size_t>(count), FileOf(stream)));
    if (stream->kind != PLAT_STREAM_MEM) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        // The length bounds reading in a chain, even where its nodes hold more bytes.
        if (stream->chain && MemTell(stream) >= stream->length) break;
        int32_t left = stream->chunkSize - stream->position;
        // The current node is used up: step to the next one and run the tests again, which also
        // passes over empty nodes. A flat stream has no next node and stops here.
        if (left <= 0) {
            if (!stream->chain || !stream->chain->current->next) break;
            PlatStreamChunk* next = stream->chain->current->next;
            stream->chain->current = next;
            stream->data = next->Data();
            stream->chunkSize = next->size;
            stream->position = 0;
            continue;
        }
        // Takes the least of what is still wanted, what the node has left and, for a chain, what
        // remains before the length. A read may therefore take several rounds: 30 bytes at
        // position 90 of a 100-byte node copy 10, then 20 from the next.
        int32_t n = count - done < left ? count - done : left;
        if (stream->chain) {
            int64_t toEnd = stream->length - MemTell(stream);
            if (n > toEnd) n = static_cast<int32_t>(toEnd);
        }
        PlatMemCopy(out + done, static_cast<uint8_t*>(stream->data) + stream->position,
                    static_cast<size_t>(n));
        stream->position += n;
        done += n;
    }
    return done;
}

int32_t PlatStreamSeek(PlatStream* stream, int32_t origin, int32_t offset) {
    if (!stream) return 0;
    if (stream->kind == PLAT_STREAM_FILE) {
        // For a file, an origin other than 1 or 2 counts from the start, whereas a memory stream
        // answers 1 for an unknown origin.
        int whence = origin == 1 ? SEEK_END : origin == 2 ? SEEK_CUR : SEEK_SET;
        return std::fseek(FileOf(stream), offset, whence);
    }
    if (stream->kind != PLAT_STREAM_MEM) return 0;
    int64_t target;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            // Widened to 64 bits so the sum cannot overflow before the clamp. Length 100 with
            // offset -10 gives 90, and with offset 5 it is cut back to 100.
            target = static_cast<int64_t>(stream->length) + offset;
            break;
        case 2:
            target = MemTell(stream) + offset;
            break;
        default:
            return 1;
    }
    if (target < 0) target = 0;
    if (target > stream->length) target = stream->length;
    MemMoveTo(stream, target);
    return 0;
}

int32_t PlatStreamTell(PlatStream* stream) {
    if (!stream) return 0;
    // A failed ftell comes through as -1.
    if (stream->kind == PLAT_STREAM_FILE) return static_cast<int32_t>(std::ftell(FileOf(stream)));
    if (stream->kind != PLAT_STREAM_MEM) return 0;
    return static_cast<int32_t>(MemTell(stream));
}
