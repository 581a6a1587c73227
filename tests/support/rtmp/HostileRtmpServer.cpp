/*
 * Plays the server's side of RTMP far enough for a player to start a stream, then sends the
 * messages a script chose, with false lengths, delays or garbage as asked. Serve handles one
 * connection: handshake, then a loop that reassembles the player's chunks into messages and
 * answers connect, createStream and play. The helpers above it encode and decode the AMF0 values
 * and chunk headers. Once play is answered, the script's messages go out and nothing more is read.
 * ReadFlv turns a recorded file into such messages.
 */
#include "tests/support/rtmp/HostileRtmpServer.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "tests/support/rtmp/ServerConnection.h"

namespace {

// Every message of ours fits one chunk: no continuation headers to get wrong.
constexpr uint32_t kOutChunkSize = 1u << 24;

void PutBe(std::string& out, uint64_t v, int bytes) {
    // Writes the lowest `bytes` bytes, highest first, and drops anything above them: 2500000 in
    // four bytes is 00 26 25 A0.
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t GetBe(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    // Stops at the end of the string, so short input gives the value of the bytes that are there.
    // The result holds at most four bytes.
    for (int i = 0; i < bytes && at + i < s.size(); ++i)
        v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

std::string AmfString(const std::string& s) {
    std::string out(1, '\x02');
    // The length field has 16 bits, so the text may be at most 65535 bytes long. "status" takes
    // nine bytes in all.
    PutBe(out, s.size(), 2);
    return out + s;
}

std::string AmfNumber(double d) {
    uint64_t bits = 0;
    // Copies the bit pattern into an integer so that PutBe can write it highest byte first,
    // whatever the machine's own order.
    std::memcpy(&bits, &d, sizeof bits);
    std::string out(1, '\x00');
    PutBe(out, bits, 8);
    return out;
}

std::string AmfNull() {
    return std::string(1, '\x05');
}

std::string AmfObject(const std::vector<std::pair<std::string, std::string>>& props) {
    std::string out(1, '\x03');
    for (const auto& [key, value] : props) {
        // Keys carry no type marker, unlike values, which arrive here already encoded. An empty
        // key followed by 09 ends the object.
        PutBe(out, key.size(), 2);
        out += key + value;
    }
    return out + std::string("\x00\x00\x09", 3);
}

// The message header of one chunk (format 0), with an extended time where
// the time does not fit 24 bits.
std::string ChunkHeader(int csid, uint32_t timestamp, uint32_t length, uint8_t type,
                        uint32_t streamId) {
    // The two top bits stay 0 for format 0. One byte holds only chunk stream ids 2 to 63; this
    // code uses 2 to 6.
    std::string out(1, static_cast<char>(csid & 0x3f));
    const bool extended = timestamp >= 0xffffff;
    // 0xffffff announces the extended field: a time of 0x1000000 is written as FF FF FF here and
    // as 01 00 00 00 at the end.
    PutBe(out, extended ? 0xffffff : timestamp, 3);
    PutBe(out, length, 3);
    out.push_back(static_cast<char>(type));
    // The stream id is the one field that goes lowest byte first.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(streamId >> (8 * i)));
    if (extended) PutBe(out, timestamp, 4);
    return out;
}

// Bytes that follow no rule, the same for the same seed.
std::string RandomBytes(size_t n, uint32_t seed) {
    // The + 1 matters for seed 0, which a message at time 0 gives: an xorshift generator started
    // from 0 yields only zeros.
    return rtmptest::XorshiftBytes(n, seed * 2654435761u + 1);
}

// One message in one chunk.
bool SendMessage(rtmptest::ServerConnection& c, int csid, uint8_t type, uint32_t streamId,
                 uint32_t timestamp, const std::string& body) {
    return c.Write(
        ChunkHeader(csid, timestamp, static_cast<uint32_t>(body.size()), type, streamId) + body);
}

// What is remembered per chunk stream id between chunks, because the shorter header formats leave
// out fields that stay the same and a message may arrive in several parts.
struct ChunkStream {
    uint32_t timestamp = 0, length = 0, streamId = 0;
    uint8_t type = 0;
    std::string body;
};

// The command name and transaction number of an AMF0 command message.
bool ReadCommand(const std::string& body, std::string* name, double* txn) {
    if (body.size() < 3 || body[0] != '\x02') return false;
    uint32_t n = GetBe(body, 1, 2);
    // The length comes from the player, so it is checked before the name is cut out.
    if (body.size() < 3 + n) return false;
    *name = body.substr(3, n);
    *txn = 0;
    size_t at = 3 + n;
    // For "connect" the name ends at 10, so the marker is there and the eight bytes of the number
    // follow. If no number follows, the transaction stays 0.
    if (body.size() >= at + 9 && body[at] == '\x00') {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<uint8_t>(body[at + 1 + i]);
        std::memcpy(txn, &bits, sizeof *txn);
    }
    return true;
}

}  // namespace

HostileRtmpServer::HostileRtmpServer(Script script) : m_script(std::move(script)) {}

HostileRtmpServer::~HostileRtmpServer() {
    Stop();
}

bool HostileRtmpServer::Start() {
    return m_server.Start([this](int fd) { Serve(fd); });
}

void HostileRtmpServer::Stop() {
    m_server.Stop();
}

std::string HostileRtmpServer::Url(const std::string& stream) const {
    return "rtmp://127.0.0.1:" + std::to_string(m_server.Port()) + "/live/" + stream;
}

void HostileRtmpServer::Serve(int fd) {
    const std::atomic<bool>& stop = m_server.Stopping();
    rtmptest::ServerConnection c(fd, stop);
    std::string s1(1536, '\0');
    // The first eight bytes stay zero; the rest is a fixed pattern, starting with 56.
    for (size_t i = 8; i < s1.size(); ++i) s1[i] = static_cast<char>(i * 7);
    if (!c.AnswerHandshake(s1)) return;

    ++m_connections;
    // RTMP's default, valid until the player announces another size.
    uint32_t inChunk = 128;
    std::map<int, ChunkStream> streams;
    std::string header;
    while (!stop) {
        if (!c.Read(header, 1)) return;
        const int fmt = static_cast<uint8_t>(header[0]) >> 6;
        int csid = header[0] & 0x3f;
        // Ids from 64 up do not fit the first byte. A 0 there means one more byte, a 1 means two,
        // low byte first: 0 then 10 is 74, and 1 then 10, 1 is 330.
        if (csid == 0 || csid == 1) {
            std::string ext;
            if (!c.Read(ext, csid == 0 ? 1 : 2)) return;
            csid = 64 + static_cast<uint8_t>(ext[0]) +
                   (csid == 1 ? 256 * static_cast<uint8_t>(ext[1]) : 0);
        }
        ChunkStream& s = streams[csid];
        // Bytes left in the message header for formats 0 to 3, after the byte already read.
        static const int kHeaderBytes[4] = {11, 7, 3, 0};
        std::string h;
        if (!c.Read(h, kHeaderBytes[fmt])) return;
        if (fmt <= 2) s.timestamp = GetBe(h, 0, 3);
        if (fmt <= 1) {
            s.length = GetBe(h, 3, 3);
            s.type = static_cast<uint8_t>(h[6]);
            // A header with a length begins a new message and drops an unfinished one on the same
            // id.
            s.body.clear();
        }
        if (fmt == 0)
            s.streamId = static_cast<uint8_t>(h[7]) | static_cast<uint8_t>(h[8]) << 8 |
                         static_cast<uint8_t>(h[9]) << 16 |
                         static_cast<uint32_t>(static_cast<uint8_t>(h[10])) << 24;
        // The extended time is not needed, but it has to be consumed or it would be taken for the
        // body.
        if (fmt <= 2 && s.timestamp == 0xffffff) {
            std::string ext;
            if (!c.Read(ext, 4)) return;
        }
        // Cannot go below zero, as the body is emptied whenever the length changes. A 300-byte
        // message arrives as 128, 128 and 44.
        uint32_t left = s.length - static_cast<uint32_t>(s.body.size());
        std::string part;
        if (!c.Read(part, left < inChunk ? left : inChunk)) return;
        s.body += part;
        // Back to the next header, since chunks of other streams may come in between.
        if (s.body.size() < s.length) continue;
        std::string body;
        // Leaves the stored body empty but keeps length and type, so a format 3 chunk can begin
        // another message of the same shape.
        body.swap(s.body);

        if (s.type == 1 && body.size() >= 4) {
            inChunk = GetBe(body, 0, 4) & 0x7fffffff;
            // With chunks of size zero no message with a body could ever be completed.
            if (inChunk == 0) return;
            continue;
        }
        if (s.type != 20 && s.type != 17) continue;
        // Type 17 is the AMF3 form of a command; after its leading byte the rest is read as AMF0.
        if (s.type == 17 && !body.empty()) body.erase(0, 1);
        std::string name;
        double txn = 0;
        if (!ReadCommand(body, &name, &txn)) continue;
        if (name == "connect") {
            std::string ack, bw, chunk;
            PutBe(ack, 2500000, 4);
            PutBe(bw, 2500000, 4);
            bw.push_back('\x02');
            PutBe(chunk, kOutChunkSize, 4);
            // The transaction number is echoed so that the player can match the reply to its call.
            std::string result = AmfString("_result") + AmfNumber(txn) +
                                 AmfObject({{"fmsVer", AmfString("FMS/3,0,1,123")},
                                            {"capabilities", AmfNumber(31)}}) +
                                 AmfObject({{"level", AmfString("status")},
                                            {"code", AmfString("NetConnection.Connect.Success")},
                                            {"description", AmfString("Connection succeeded.")},
                                            {"objectEncoding", AmfNumber(0)}});
            // The chunk size must go out before the result: its body of about 190 bytes exceeds
            // the default chunk of 128 and would otherwise need a continuation header.
            if (!SendMessage(c, 2, 5, 0, 0, ack) || !SendMessage(c, 2, 6, 0, 0, bw) ||
                !SendMessage(c, 2, 1, 0, 0, chunk) || !SendMessage(c, 3, 20, 0, 0, result))
                return;
        } else if (name == "createStream") {
            // Stream 1 is the id that the start of play and the media messages use below.
            if (!SendMessage(c, 3, 20, 0, 0,
                             AmfString("_result") + AmfNumber(txn) + AmfNull() + AmfNumber(1)))
                return;
        } else if (name == "play") {
            std::string begin;
            PutBe(begin, 0, 2);
            PutBe(begin, 1, 4);
            std::string status = AmfString("onStatus") + AmfNumber(0) + AmfNull() +
                                 AmfObject({{"level", AmfString("status")},
                                            {"code", AmfString("NetStream.Play.Start")},
                                            {"description", AmfString("Start live")}});
            if (!SendMessage(c, 2, 4, 0, 0, begin) || !SendMessage(c, 5, 20, 1, 0, status)) return;
            // The script gets the number of the play request, counted from 0 over all connections.
            // Without a script nothing is sent.
            const Play play = m_script ? m_script(m_plays++) : Play{};
            for (const Message& m : play.messages) {
                // Sleeps in steps of 5 ms so that Stop is noticed soon; a delay of 12 becomes 15.
                if (m.delayMs)
                    for (uint32_t waited = 0; waited < m.delayMs && !stop; waited += 5)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Garbage leaves the player no chunk boundary to resume at, so any messages after
                // it are not sent.
                if (m.garbageMs) {
                    if (!c.Flood(RandomBytes(1 << 16, 0x5eed), m.garbageMs, m_junk)) return;
                    ++m_sent;
                    return;
                }
                const uint32_t length =
                    m.claimedLength ? m.claimedLength : static_cast<uint32_t>(m.body.size());
                const int csid = m.type == 8 ? 4 : 6;
                // A claim below the body's size cuts the body to match, so the message stays well
                // formed. The header holds 24 bits of it.
                if (!c.Write(ChunkHeader(csid, m.timestamp, length, m.type, 1) +
                             m.body.substr(0, length)))
                    return;
                if (length > m.body.size() && m.trickleMs) {
                    const std::string piece = RandomBytes(16, m.timestamp);
                    // With a claim of 100 and a body of 5, the missing 95 bytes go out as five
                    // pieces of 16 and one of 15.
                    for (uint32_t left = length - static_cast<uint32_t>(m.body.size()); left > 0;) {
                        for (uint32_t waited = 0; waited < m.trickleMs && !stop; waited += 5)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        const uint32_t n = left < piece.size() ? left : piece.size();
                        if (stop || !c.Write(piece.substr(0, n))) return;
                        m_junk += n;
                        left -= n;
                    }
                } else if (length > m.body.size()) {  // the promise is broken: cut
                    ++m_sent;
                    return;
                }
            }
            // Counts plays carried to their end, not messages; one left early by the player or by
            // Stop is not counted.
            ++m_sent;
            if (play.closeAtEnd) return;
            while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
    }
}

std::vector<HostileRtmpServer::Message> HostileRtmpServer::ReadFlv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Message> out;
    // Skips the nine-byte file header and the four-byte size field after it. An unreadable file
    // gives an empty list.
    for (size_t pos = 13; pos + 11 <= f.size();) {
        uint8_t type = static_cast<uint8_t>(f[pos]);
        uint32_t size = GetBe(f, pos + 1, 3);
        // The fourth time byte holds the top eight bits: 00 00 00 01 is 16777216 ms.
        uint32_t ts = GetBe(f, pos + 4, 3) | static_cast<uint32_t>(static_cast<uint8_t>(f[pos + 7]))
                                                 << 24;
        // A tag cut off by the end of the file is dropped.
        if (pos + 11 + size > f.size()) break;
        if (type == 8 || type == 9) {
            Message m;
            m.type = type;
            m.timestamp = ts;
            m.body = f.substr(pos + 11, size);
            out.push_back(std::move(m));
        }
        // Each tag is 11 bytes of header, its body and a four-byte size: a body of 5 puts the next
        // tag 20 bytes on.
        pos += 11 + size + 4;
    }
    return out;
}
