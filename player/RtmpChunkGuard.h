// Follows the RTMP chunk stream a connection receives, one chunk header
// ahead of the RTMP library, and refuses what would make the library keep
// more than a live show needs: the library allocates each message's body
// at the size its header claims, keeps part-read messages of every chunk
// stream it has seen, and loses (or overruns) the body of a message that a
// new header interrupts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RtmpChunkGuard {
  public:
    // The largest media or data message: a tag bigger than the receive
    // buffer's megabyte is dropped anyway; real keyframes of the show's
    // pictures are tens of kilobytes.
    static constexpr uint32_t MaxMessageBytes = 4u << 20;
    // Control and command messages are a few hundred bytes; the library
    // decodes commands recursively, so their size also bounds its depth.
    static constexpr uint32_t MaxCommandBytes = 16u << 10;
    // Bodies of messages under way on all chunk streams together.
    static constexpr uint32_t MaxPendingBytes = 8u << 20;
    // Chunk streams in use (a server uses a handful).
    static constexpr size_t MaxChunkStreams = 64;

    enum Verdict { Ok, NeedMore, Refused };

    void Reset();

    // Looks at the next chunk, of which `bytes` holds what has arrived
    // (`size` bytes), with the receiving chunk size in force. NeedMore sets
    // *need to the bytes required; Refused sets *why. Ok accounts the
    // chunk as read.
    Verdict Next(const uint8_t* bytes, size_t size, int32_t chunkSize, size_t* need,
                 const char** why);

    // Bytes of message bodies under way.
    uint32_t PendingBytes() const { return m_pending; }

  private:
    struct Stream {
        uint32_t id = 0;
        uint32_t length = 0;
        uint32_t read = 0;  // of the message under way; 0 between messages
    };

    std::vector<Stream> m_streams;
    uint32_t m_pending = 0;
};
