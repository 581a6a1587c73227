// One RTMP play connection over the RTMP library, with the two things the
// source needs beyond the library's own interface: a failed state (the server
// ended the stream, the connection stopped answering or was closed under us)
// and a per-connection abort that ends a blocking stream start or read.
#pragma once

#include <librtmp/rtmp.h>

#include "player/RtmpChunkGuard.h"

#include <netdb.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class RtmpConnection {
  public:
    // Results of ReadPacket.
    enum : int32_t { NoPacket = 0, MediaPacket = 1, StreamEnded = 2 };

    RtmpConnection();
    ~RtmpConnection();
    RtmpConnection(const RtmpConnection&) = delete;
    RtmpConnection& operator=(const RtmpConnection&) = delete;

    // Parses the URL, connects and starts the stream: 0, 1 on failure, 2
    // without memory. Gives up within its time-out, and at once when
    // aborted (Abort, or `stop` set by another thread).
    int32_t Open(const char* url, const std::atomic<bool>* stop = nullptr);
    // Reads the next media packet (receive thread). The caller frees a
    // MediaPacket with RTMPPacket_Free.
    int32_t ReadPacket(RTMPPacket* packet);
    void Close();

    // Whether the address names a host, by the parser Open uses; no network.
    static bool NamesHost(const char* url);
    // A connection attempt is about to begin on another thread: not failed
    // meanwhile, and watched for progress from now on.
    void Prepare();
    // An attempt or an open connection that has made no progress (not one
    // message) for StallMs is marked failed; true when it is failed now.
    bool CheckStalled();
    void SetStallMs(uint32_t ms) { m_stallMs = ms; }
    static constexpr uint32_t StallMs = 10000;

    bool HasFailed() const { return m_failed.load(); }
    // Makes an Open or read in progress, and every later one, give up until
    // ClearAbort.
    void Abort();
    void ClearAbort() { m_abort.store(false); }
    // Open calls begun so far, and connections that failed (each reported
    // once, in the log).
    uint32_t Attempts() const { return m_attempts.load(); }
    uint32_t Failures() const { return m_failures.load(); }
    // The connection was closed or never opened.
    bool IsOpen() const { return m_open.load(); }

    // How host names are looked up (getaddrinfo's form); tests put a slow
    // one in. A look-up runs on a thread of its own, so an abort or the
    // time-out never waits for it.
    using Resolver = int (*)(const char* host, const char* port, const addrinfo* hints,
                             addrinfo** found);
    static void SetResolverForTesting(Resolver resolver);

  private:
    void FreeLinkStrings();
    void MarkFailed(const char* why);
    // 1 and a media packet, 2 when the server ended the stream, 0 when the
    // connection failed or timed out.
    int NextMediaPacket(RTMPPacket* packet);
    bool Aborted(const std::atomic<bool>* stop) const {
        return m_abort.load() || (stop && stop->load());
    }
    // Connects the library's socket to its host without blocking past the
    // time-out or an abort; true when connected.
    bool ConnectSocket(const std::atomic<bool>* stop);
    // The host's first IPv4 address, or nothing when it cannot be had in
    // time or the connection was aborted meanwhile.
    addrinfo* Resolve(const std::string& host, const std::string& port,
                      const std::atomic<bool>* stop);
    // The library's stream start, with every chunk guarded.
    bool StartStream(const std::atomic<bool>* stop);
    // Reads the next chunk's header into the library's receive buffer and
    // lets the guard judge it before the library allocates anything for
    // it; false (and the connection failed) when refused or the socket ends.
    bool GuardNextChunk(const std::atomic<bool>* stop);
    void Progress();

    RTMP m_rtmp;
    char m_url[512];
    char* m_tcUrl = nullptr;
    AVal m_playpath{nullptr, 0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_open{false};
    std::mutex m_socketMutex;  // guards m_socket against Close while Abort shuts it down
    int m_socket = -1;
    // Held by Open and Close: a record in use by a connection attempt on one
    // thread is never closed under it by another.
    std::mutex m_useMutex;
    std::atomic<uint32_t> m_attempts{0};
    std::atomic<uint32_t> m_failures{0};
    RtmpChunkGuard m_guard;
    std::atomic<bool> m_watched{false};
    std::atomic<uint32_t> m_progressMs{0};
    std::atomic<uint32_t> m_stallMs{StallMs};
};

// The two facilities, as the source calls them.
inline int32_t RtmpHasFailed(const RtmpConnection& connection) {
    return connection.HasFailed() ? 1 : 0;
}
inline void RtmpAbort(RtmpConnection& connection) {
    connection.Abort();
}

// Blocks SIGPIPE on this thread while the library writes to a socket the
// peer may have closed, and swallows a SIGPIPE raised meanwhile, so no
// process-wide handler is needed.
class SigPipeGuard {
  public:
    SigPipeGuard();
    ~SigPipeGuard();
    SigPipeGuard(const SigPipeGuard&) = delete;
    SigPipeGuard& operator=(const SigPipeGuard&) = delete;

  private:
    bool m_wasPending = false;
    bool m_wasBlocked = false;
};
