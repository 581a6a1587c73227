/*
 * Serves players garbage in one of two ways, chosen by the mode in Start. Modes that need a
 * started stream run a scripted HostileRtmpServer in m_play, whose script returns one bad message;
 * the others run Serve on the bare m_server. Url and GarbageSent pick or add up the two, so Start
 * has to come before Url.
 */
#include "tests/support/rtmp/GarbageRtmpServer.h"

#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/rtmp/HostileRtmpServer.h"
#include "tests/support/rtmp/ServerConnection.h"

namespace {

std::string GarbageBytes(size_t n, uint32_t seed) {
    // The unsigned product wraps, and its odd factor keeps different seeds different.
    return rtmptest::XorshiftBytes(n, seed * 2246822519u + 7);
}

}  // namespace

GarbageRtmpServer::GarbageRtmpServer(Mode mode, uint32_t claim, uint32_t garbageMs)
    : m_mode(mode), m_claim(claim), m_garbageMs(garbageMs) {}

GarbageRtmpServer::~GarbageRtmpServer() {
    Stop();
}

bool GarbageRtmpServer::Start() {
    if (m_mode == Mode::PlayThenRandom || m_mode == Mode::ClaimThenTrickle) {
        const Mode mode = m_mode;
        const uint32_t claim = m_claim, garbageMs = m_garbageMs;
        m_play = std::make_unique<HostileRtmpServer>([this, mode, claim, garbageMs](int) {
            // Counted here when a player asks to play, but in Serve as soon as a connection is
            // taken up.
            ++m_connections;
            HostileRtmpServer::Play play;
            HostileRtmpServer::Message m;
            if (mode == Mode::PlayThenRandom) {
                m.garbageMs = garbageMs;
            } else {
                m.type = 9;
                // The explicit length keeps the zero bytes, at which a plain C string would end.
                // The claim must exceed these five bytes for anything to trickle.
                m.body = std::string("\x17\x01\x00\x00\x00", 5);
                m.claimedLength = claim;
                // At 16 bytes every 20 ms the default claim would take over five hours, so in
                // practice the player or Stop ends it.
                m.trickleMs = 20;
            }
            play.messages.push_back(m);
            return play;
        });
        return m_play->Start();
    }
    return m_server.Start([this](int fd) { Serve(fd); });
}

void GarbageRtmpServer::Stop() {
    if (m_play) m_play->Stop();
    m_server.Stop();
}

std::string GarbageRtmpServer::Url(const std::string& stream) const {
    if (m_play) return m_play->Url(stream);
    return "rtmp://127.0.0.1:" + std::to_string(m_server.Port()) + "/live/" + stream;
}

uint64_t GarbageRtmpServer::GarbageSent() const {
    return m_garbageSent.load() + (m_play ? m_play->JunkSent() : 0);
}

void GarbageRtmpServer::Serve(int fd) {
    const int connection = m_connections++;
    const std::atomic<bool>& stop = m_server.Stopping();
    rtmptest::ServerConnection c(fd, stop);
    if (m_mode == Mode::HandshakeThenRandom || m_mode == Mode::PingsNeverPlays) {
        // The handshake block is 1536 bytes: eight zeros, then 1528 bytes of filler.
        if (!c.AnswerHandshake(std::string(8, '\0') + GarbageBytes(1536 - 8, 99))) return;
    }
    if (m_mode == Mode::PingsNeverPlays) {
        // Well-formed user control pings: the player answers each, and the
        // connection it asked for never comes.
        const std::string ping(
            "\x02\x00\x00\x00\x00\x00\x06\x04\x00\x00\x00\x00"
            "\x00\x06\x00\x00\x00\x00",
            18);
        // With the default 4000 ms this allows at most 200 pings, or 3600 bytes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_garbageMs);
        char drain[4096];
        while (!stop && std::chrono::steady_clock::now() < end) {
            if (!c.Write(ping)) return;
            m_garbageSent += ping.size();
            // Takes the player's replies without waiting, so that they do not fill the socket and
            // block the player.
            while (recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return;
    }
    // The connection number goes into the seed, so each connection gets different bytes.
    c.Flood(GarbageBytes(1 << 16, 1234 + static_cast<uint32_t>(connection)), m_garbageMs,
            m_garbageSent);
}
