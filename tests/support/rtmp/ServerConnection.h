// The server's end of one RTMP test connection: whole reads and writes that
// give up when the server stops, the handshake, and floods of random bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rtmptest {

// Bytes that follow no rule, the same for the same starting state.
std::string XorshiftBytes(size_t n, uint32_t state);

class ServerConnection {
  public:
    ServerConnection(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}

    // Reads exactly n bytes; false on close, error or stop.
    bool Read(std::string& out, size_t n);
    // Writes all of `bytes`; false on close, error or stop.
    bool Write(const std::string& bytes);

    // C0 C1 in; S0, the given S1 and S2 (an echo of C1) out; C2 in.
    bool AnswerHandshake(const std::string& s1);
    // `junk` again and again, as fast as it is taken, for `ms`; every write
    // counts in `sent`. False when a write fails.
    bool Flood(const std::string& junk, uint32_t ms, std::atomic<uint64_t>& sent);

    int Fd() const { return m_fd; }

  private:
    int m_fd;
    const std::atomic<bool>& m_stop;
};

}  // namespace rtmptest
