/*
 * Moves bytes over one accepted socket with blocking-style calls that can still be interrupted.
 * Reads and writes wait in short polls and look at the shared stop flag between them; the
 * handshake and the flood are built on these two. The socket is not closed here, and the stop flag
 * is held by reference, so it must outlive the connection.
 */
#include "tests/support/rtmp/ServerConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

namespace rtmptest {

namespace {

constexpr size_t kHandshakeBytes = 1536;

}  // namespace

// Each byte is the top byte of the next 32-bit state. A state of 0 stays 0 and yields only zero
// bytes.
std::string XorshiftBytes(size_t n, uint32_t state) {
    std::string out(n, '\0');
    uint32_t x = state;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

bool ServerConnection::Read(std::string& out, size_t n) {
    out.clear();
    while (out.size() < n) {
        if (m_stop) return false;
        pollfd p{m_fd, POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r < 0) return false;
        if (r == 0) continue;
        char buf[4096];
        // Asks for no more than is still missing, so bytes that follow stay in the socket for the
        // next read.
        size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
        ssize_t got = recv(m_fd, buf, want, 0);
        if (got <= 0) return false;
        out.append(buf, static_cast<size_t>(got));
    }
    return true;
}

bool ServerConnection::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (m_stop) return false;
        pollfd p{m_fd, POLLOUT, 0};
        int r = poll(&p, 1, 50);
        if (r < 0) return false;
        if (r == 0) continue;
        ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ServerConnection::AnswerHandshake(const std::string& s1) {
    std::string c0c1, c2;
    if (!Read(c0c1, 1 + kHandshakeBytes)) return false;
    // The version byte 3 is S0; substr(1) drops C0 so that S2 echoes C1 alone.
    if (!Write(std::string(1, '\x03') + s1 + c0c1.substr(1))) return false;
    return Read(c2, kHandshakeBytes);
}

bool ServerConnection::Flood(const std::string& junk, uint32_t ms, std::atomic<uint64_t>& sent) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < end) {
        if (!Write(junk)) return false;
        // Counts whole rounds only: a write that fails partway adds nothing.
        sent += junk.size();
    }
    return true;
}

}  // namespace rtmptest
