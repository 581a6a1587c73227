// An RTMP server on a free 127.0.0.1 port that answers a player with
// garbage: random bytes from the first byte on, random bytes after a proper
// handshake, or a proper start of play followed by one message whose header
// claims a size and whose body then trickles in a few bytes at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/LoopbackListener.h"

class HostileRtmpServer;

class GarbageRtmpServer {
  public:
    enum class Mode {
        RandomBytes,          // in place of the handshake
        HandshakeThenRandom,  // a valid handshake, then random bytes
        PlayThenRandom,       // the stream starts, then random bytes
        ClaimThenTrickle,     // the stream starts, then a message claiming `claim` bytes trickles
        PingsNeverPlays,      // a valid handshake, then pings every 20 ms and nothing else
    };

    // Random bytes go out as fast as the player takes them, for at most
    // `garbageMs` per connection (so a player that never stops reading
    // still gets its window back when the test checks an unfixed client).
    explicit GarbageRtmpServer(Mode mode, uint32_t claim = 0xffffff, uint32_t garbageMs = 4000);
    ~GarbageRtmpServer();
    GarbageRtmpServer(const GarbageRtmpServer&) = delete;
    GarbageRtmpServer& operator=(const GarbageRtmpServer&) = delete;

    bool Start();
    void Stop();
    std::string Url(const std::string& stream) const;

    // Connections accepted so far, and garbage bytes the player took.
    int Connections() const { return m_connections.load(); }
    uint64_t GarbageSent() const;

  private:
    void Serve(int fd);

    Mode m_mode;
    uint32_t m_claim;
    uint32_t m_garbageMs;
    std::atomic<int> m_connections{0};
    std::atomic<uint64_t> m_garbageSent{0};
    // The modes that start a stream first run on the scripted server, the
    // others on a bare one.
    std::unique_ptr<HostileRtmpServer> m_play;
    testsupport::LoopbackServer m_server;
};
