#include "tests/support/rtmp/GarbageRtmpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "tests/support/LoopbackListener.h"
#include "tests/support/rtmp/HostileRtmpServer.h"

namespace {

constexpr size_t kHandshakeBytes = 1536;

std::string GarbageBytes(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    uint32_t x = seed * 2246822519u + 7;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Reads exactly n bytes, or false on close, error or stop.
bool ReadAll(int fd, std::string& out, size_t n, const std::atomic<bool>& stop) {
    out.clear();
    while (out.size() < n && !stop) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r < 0) return false;
        if (r == 0) continue;
        char buf[4096];
        size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
        ssize_t got = recv(fd, buf, want, 0);
        if (got <= 0) return false;
        out.append(buf, static_cast<size_t>(got));
    }
    return out.size() == n;
}

bool WriteAll(int fd, const std::string& bytes, const std::atomic<bool>& stop) {
    size_t done = 0;
    while (done < bytes.size() && !stop) {
        pollfd p{fd, POLLOUT, 0};
        int r = poll(&p, 1, 50);
        if (r < 0) return false;
        if (r == 0) continue;
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return done == bytes.size();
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
            ++m_connections;
            HostileRtmpServer::Play play;
            HostileRtmpServer::Message m;
            if (mode == Mode::PlayThenRandom) {
                m.garbageMs = garbageMs;
            } else {
                m.type = 9;
                m.body = std::string("\x17\x01\x00\x00\x00", 5);
                m.claimedLength = claim;
                m.trickleMs = 20;
            }
            play.messages.push_back(m);
            return play;
        });
        return m_play->Start();
    }
    m_listen = testsupport::ListenOnLoopback(16, &m_port);
    if (m_listen < 0) return false;
    m_accept = std::thread([this] { AcceptLoop(); });
    return true;
}

void GarbageRtmpServer::Stop() {
    m_stop = true;
    if (m_play) m_play->Stop();
    if (m_accept.joinable()) m_accept.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_fds) shutdown(fd, SHUT_RDWR);
        threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
    if (m_listen >= 0) close(m_listen);
    m_listen = -1;
}

std::string GarbageRtmpServer::Url(const std::string& stream) const {
    if (m_play) return m_play->Url(stream);
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/" + stream;
}

uint64_t GarbageRtmpServer::GarbageSent() const {
    return m_garbageSent.load() + (m_play ? m_play->JunkSent() : 0);
}

void GarbageRtmpServer::AcceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fds.push_back(fd);
        m_threads.emplace_back([this, fd] {
            Serve(fd);
            close(fd);
        });
    }
}

void GarbageRtmpServer::Serve(int fd) {
    const int connection = m_connections++;
    if (m_mode == Mode::HandshakeThenRandom || m_mode == Mode::PingsNeverPlays) {
        // C0 C1 in; S0 S1 S2 out, S2 echoing C1; C2 in.
        std::string c0c1, c2;
        if (!ReadAll(fd, c0c1, 1 + kHandshakeBytes, m_stop)) return;
        std::string reply = std::string(1, '\x03') + std::string(8, '\0') +
                            GarbageBytes(kHandshakeBytes - 8, 99) + c0c1.substr(1);
        if (!WriteAll(fd, reply, m_stop)) return;
        if (!ReadAll(fd, c2, kHandshakeBytes, m_stop)) return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_garbageMs);
    if (m_mode == Mode::PingsNeverPlays) {
        // Well-formed user control pings: the player answers each, and the
        // connection it asked for never comes.
        const std::string ping(
            "\x02\x00\x00\x00\x00\x00\x06\x04\x00\x00\x00\x00"
            "\x00\x06\x00\x00\x00\x00",
            18);
        char drain[4096];
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            if (!WriteAll(fd, ping, m_stop)) return;
            m_garbageSent += ping.size();
            while (recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return;
    }
    const std::string junk = GarbageBytes(1 << 16, 1234 + static_cast<uint32_t>(connection));
    while (!m_stop && std::chrono::steady_clock::now() < end) {
        if (!WriteAll(fd, junk, m_stop)) return;
        m_garbageSent += junk.size();
    }
}
