// An RTMP server on a free 127.0.0.1 port that speaks just enough of the
// protocol to start a play (handshake, connect, createStream, play) and then
// sends whatever media messages a test scripts, however wrong: bodies that
// lie about their inner lengths, codecs nobody knows, timestamps that jump
// or run backwards, tags of many megabytes, a message header that promises
// more than comes before the connection is cut.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/LoopbackListener.h"

class HostileRtmpServer {
  public:
    struct Message {
        uint8_t type = 9;  // 8 audio, 9 video, anything else as it is
        uint32_t timestamp = 0;
        std::string body;
        // The length the message header states; 0 says the body's own. A
        // longer claim is followed by the body only, and the connection is
        // then cut.
        uint32_t claimedLength = 0;
        // Real-time pacing: wait this long before sending.
        uint32_t delayMs = 0;
        // With a longer claim: the rest of the claim follows in pieces of 16
        // bytes, one every `trickleMs`, instead of the cut.
        uint32_t trickleMs = 0;
        // Not a message: random bytes, as fast as they are taken, for this
        // long (then the connection is cut).
        uint32_t garbageMs = 0;
    };
    // What one play connection receives, in order, by its number (0 first).
    // After the last message the connection is closed when `closeAtEnd`,
    // else it stays open and silent until the server stops.
    struct Play {
        std::vector<Message> messages;
        bool closeAtEnd = true;
    };
    using Script = std::function<Play(int connection)>;

    explicit HostileRtmpServer(Script script);
    ~HostileRtmpServer();
    HostileRtmpServer(const HostileRtmpServer&) = delete;
    HostileRtmpServer& operator=(const HostileRtmpServer&) = delete;

    bool Start();
    void Stop();
    int Port() const { return m_server.Port(); }
    std::string Url(const std::string& stream) const;

    // Plays started so far, and plays whose every message went out (a cut
    // one as far as its cut).
    int Plays() const { return m_plays.load(); }
    int PlaysSent() const { return m_sent.load(); }
    // Bytes of trickle and garbage the client took.
    uint64_t JunkSent() const { return m_junk.load(); }

    // Tags of an FLV file (type, timestamp, body), for scripts that mix a
    // real stream into their lies.
    static std::vector<Message> ReadFlv(const std::string& path);

  private:
    void Serve(int fd);

    Script m_script;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_plays{0};
    std::atomic<int> m_sent{0};
    std::atomic<uint64_t> m_junk{0};
    testsupport::LoopbackServer m_server;
};
