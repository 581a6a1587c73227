/*
 * Parses RTMP chunk headers and tracks, for each chunk stream, the current message's length and
 * how much of it has been read, so that a chunk can be refused before the library reads it. Next
 * must see every chunk once and in order: NeedMore changes no state and is asked again with more
 * bytes, but each Ok counts a chunk's body as read. The pending total is the sum of the full
 * claimed lengths of part-read messages. A refusal can leave a stream already recorded, so Reset
 * comes before the next connection.
 */
#include "player/RtmpChunkGuard.h"

namespace {

// Message header bytes after the basic header, by chunk format.
constexpr size_t kMessageHeaderBytes[4] = {11, 7, 3, 0};

uint32_t Be24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// The largest body a message of this type may claim; 0 for types no server
// sends a player.
uint32_t MaxBodyFor(uint8_t type) {
    switch (type) {
        case 1:   // chunk size
        case 2:   // abort
        case 3:   // acknowledgement
        case 4:   // user control
        case 5:   // window size
        case 6:   // peer bandwidth
        case 17:  // command (AMF3)
        case 20:  // command
            return RtmpChunkGuard::MaxCommandBytes;
        case 8:   // audio
        case 9:   // video
        case 15:  // data (AMF3)
        case 16:  // shared object (AMF3)
        case 18:  // data
        case 19:  // shared object
        case 22:  // aggregate
            return RtmpChunkGuard::MaxMessageBytes;
        default:
            return 0;
    }
}

}  // namespace

void RtmpChunkGuard::Reset() {
    m_streams.clear();
    m_pending = 0;
}

RtmpChunkGuard::Verdict RtmpChunkGuard::Next(const uint8_t* bytes, size_t size, int32_t chunkSize,
                                             size_t* need, const char** why) {
    *need = 1;
    if (size < 1) return NeedMore;
    const int format = bytes[0] >> 6;
    uint32_t id = bytes[0] & 0x3f;
    size_t basic = 1;
    if (id == 0 || id == 1) {
        basic = id == 0 ? 2 : 3;
        *need = basic;
        if (size < basic) return NeedMore;
        // Low bits 0 and 1 announce a longer id. In the two-byte form a second byte of 10 means id
        // 74; the three-byte form adds 256 times the third byte.
        id = 64 + bytes[1] + (basic == 3 ? 256u * bytes[2] : 0u);
    }
    *need = basic + kMessageHeaderBytes[format];
    if (size < *need) return NeedMore;
    const uint8_t* header = bytes + basic;

    Stream* stream = nullptr;
    for (Stream& s : m_streams)
        if (s.id == id) stream = &s;
    if (chunkSize < 1) {
        *why = "the chunk size is not positive";
        return Refused;
    }
    // Only formats 0 and 1 carry a length and type, after three timestamp bytes. Formats 2 and 3
    // reuse the length remembered for their stream, so that stream must exist.
    if (format <= 1) {
        const uint32_t length = Be24(header + 3);
        const uint8_t type = header[6];
        if (stream && stream->read > 0) {
            *why = "a message began before the last one of its chunk stream ended";
            return Refused;
        }
        const uint32_t most = MaxBodyFor(type);
        if (most == 0) {
            *why = "a message of a type no server sends";
            return Refused;
        }
        if (length > most) {
            *why = "a message claims more bytes than any real one has";
            return Refused;
        }
        if (!stream) {
            // Streams stay recorded until Reset, so the limit counts every id seen since then, not
            // just those with a message under way.
            if (m_streams.size() >= MaxChunkStreams) {
                *why = "too many chunk streams";
                return Refused;
            }
            m_streams.push_back(Stream{});
            stream = &m_streams.back();
            stream->id = id;
        }
        stream->length = length;
    } else if (!stream) {
        *why = "a chunk continues a chunk stream that never began";
        return Refused;
    }

    // Nothing read yet means a message starts here, whatever the chunk's format. Its whole length
    // is charged at once, because the library allocates the body at that size.
    if (stream->read == 0 && stream->length > 0) {
        // Subtracting cannot wrap, as the total never passes the limit. With 6 MB under way, a 3
        // MB message is refused because only 2 MB remain.
        if (stream->length > MaxPendingBytes - m_pending) {
            *why = "messages under way claim more bytes than any real stream has";
            return Refused;
        }
        m_pending += stream->length;
    }
    // A 300-byte message at chunk size 128 is counted as 128, 128 and 44; the third chunk
    // completes it and gives back all 300 pending bytes. An empty message completes at once and
    // gives back 0.
    const uint32_t left = stream->length - stream->read;
    const uint32_t chunk =
        left < static_cast<uint32_t>(chunkSize) ? left : static_cast<uint32_t>(chunkSize);
    stream->read += chunk;
    if (stream->read >= stream->length) {
        m_pending -= stream->length;
        stream->read = 0;
    }
    return Ok;
}
