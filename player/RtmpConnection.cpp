#include "player/RtmpConnection.h"

#include "platform/foundation/Log.h"
#include "platform/media/PlatSync.h"

#include <fcntl.h>
#include <librtmp/log.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdarg>
#include <mutex>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kTimeoutSeconds = 5;
constexpr int kBufferMs = 5000;
// How often a connect in progress looks at the abort flags.
constexpr int kConnectSliceMs = 20;

// The RTMP library prints to stderr by default, including the broken pipe
// of every ordinary stop; its lines go to our log instead, as details (the
// player reports its own failures), and only its critical ones as warnings.
void RtmpLogToOurs(int level, const char* fmt, va_list args) {
    if (level > RTMP_LOGINFO) return;
    char line[512];
    std::vsnprintf(line, sizeof(line), fmt, args);
    plat::Log(level <= RTMP_LOGCRIT ? plat::LogLevel::Warning : plat::LogLevel::Debug, "rtmp",
              line);
}

void RouteRtmpLog() {
    static std::once_flag once;
    std::call_once(once, [] { RTMP_LogSetCallback(RtmpLogToOurs); });
}

}  // namespace

SigPipeGuard::SigPipeGuard() {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    m_wasBlocked = sigismember(&old, SIGPIPE) == 1;
    sigset_t pending;
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
}

SigPipeGuard::~SigPipeGuard() {
    if (m_wasBlocked) return;
    if (!m_wasPending) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        timespec zero{0, 0};
        while (sigtimedwait(&pipe, nullptr, &zero) == SIGPIPE) {
        }
    }
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

RtmpConnection::RtmpConnection() {
    RouteRtmpLog();
    std::memset(m_url, 0, sizeof(m_url));
    RTMP_Init(&m_rtmp);
}

RtmpConnection::~RtmpConnection() {
    Close();
}

namespace {
std::atomic<RtmpConnection::Resolver> g_resolver{&getaddrinfo};

// One look-up, shared by the thread that runs it and the connection that
// may stop waiting for it; whoever comes last frees the answer.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    addrinfo* found = nullptr;
};
}  // namespace

void RtmpConnection::SetResolverForTesting(Resolver resolver) {
    g_resolver.store(resolver ? resolver : &getaddrinfo);
}

addrinfo* RtmpConnection::Resolve(const std::string& host, const std::string& port,
                                  const std::atomic<bool>* stop) {
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host, port, resolver = g_resolver.load()] {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (resolver(host.c_str(), port.c_str(), &hints, &found) != 0) found = nullptr;
            std::lock_guard<std::mutex> lock(lookup->mutex);
            if (lookup->abandoned) {
                if (found) freeaddrinfo(found);
                return;
            }
            lookup->found = found;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
    std::unique_lock<std::mutex> lock(lookup->mutex);
    while (!lookup->finished && !Aborted(stop) && std::chrono::steady_clock::now() < deadline)
        lookup->done.wait_for(lock, std::chrono::milliseconds(kConnectSliceMs));
    if (!lookup->finished || Aborted(stop)) {
        // A look-up that hangs (a name server that never answers) is left to
        // end on its own.
        lookup->abandoned = true;
        if (lookup->found) freeaddrinfo(lookup->found);
        lookup->found = nullptr;
        return nullptr;
    }
    return lookup->found;
}

bool RtmpConnection::ConnectSocket(const std::atomic<bool>* stop) {
    std::string host(m_rtmp.Link.hostname.av_val, static_cast<size_t>(m_rtmp.Link.hostname.av_len));
    std::string port = std::to_string(m_rtmp.Link.port);
    addrinfo* found = Resolve(host, port, stop);
    if (!found) {
        if (!Aborted(stop))
            plat::Log(plat::LogLevel::Warning, "rtmp", "The stream host cannot be resolved");
        return false;
    }
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        freeaddrinfo(found);
        return false;
    }
    int rc = connect(fd, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    bool connected = rc == 0;
    if (!connected && errno == EINPROGRESS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
        while (!Aborted(stop) && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLOUT, 0};
            int ready = poll(&p, 1, kConnectSliceMs);
            if (ready < 0 && errno != EINTR) break;
            if (ready > 0) {
                int error = 0;
                socklen_t len = sizeof(error);
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
                connected = error == 0;
                break;
            }
        }
    }
    if (!connected || Aborted(stop)) {
        close(fd);
        return false;
    }
    // Blocking from here on, as the library expects, with its receive
    // time-out; Abort shuts the socket down to end a blocked receive.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval tv{kTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    m_rtmp.m_sb.sb_socket = fd;
    std::lock_guard<std::mutex> lock(m_socketMutex);
    // Our own descriptor of the socket: the library may close its own on an
    // error, and a number it frees must never be shut down by Abort.
    m_socket = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // An abort that came before the socket was published shuts it now.
    if (Aborted(stop) && m_socket >= 0) shutdown(m_socket, SHUT_RDWR);
    return true;
}

int32_t RtmpConnection::Open(const char* url, const std::atomic<bool>* stop) {
    // A connection still open is closed first, never leaked.
    if (m_open) Close();
    std::lock_guard<std::mutex> use(m_useMutex);
    ++m_attempts;
    SigPipeGuard guard;
    RTMP_Init(&m_rtmp);
    FreeLinkStrings();
    std::snprintf(m_url, sizeof(m_url), "%s", url ? url : "");

    m_guard.Reset();
    m_failed.store(false);
    Progress();
    int protocol = RTMP_PROTOCOL_RTMP;
    unsigned int port = 0;
    AVal host{nullptr, 0}, app{nullptr, 0};
    if (!RTMP_ParseURL(m_url, &protocol, &host, &port, &m_playpath, &app) || host.av_len <= 0) {
        MarkFailed("the stream address names no host");
        return 1;
    }
    // Plain RTMP whatever the scheme: the room's addresses arrive as plain
    // RTMP, and the guard reads the chunk stream as it comes off the socket.
    protocol = RTMP_PROTOCOL_RTMP;
    if (port == 0) {
        if (protocol & RTMP_FEATURE_SSL)
            port = 443;
        else if (protocol & RTMP_FEATURE_HTTP)
            port = 80;
        else
            port = 1935;
    }
    const char* scheme = RTMPProtocolStringsLower[protocol & 7];
    size_t tcUrlSize = std::strlen(scheme) + static_cast<size_t>(host.av_len) +
                       static_cast<size_t>(app.av_len) + 11;
    m_tcUrl = static_cast<char*>(std::malloc(tcUrlSize));
    if (!m_tcUrl) {
        MarkFailed("no memory for the connection");
        return 2;
    }
    int tcUrlLength = std::snprintf(m_tcUrl, tcUrlSize, "%s://%.*s:%u/%.*s", scheme, host.av_len,
                                    host.av_val, port, app.av_len, app.av_val);
    if (tcUrlLength < 0) {
        MarkFailed("the stream address cannot be written");
        return 1;
    }
    AVal tcUrl{m_tcUrl, tcUrlLength >= static_cast<int>(tcUrlSize) ? static_cast<int>(tcUrlSize) - 1
                                                                   : tcUrlLength};
    AVal none{nullptr, 0};
    RTMP_SetupStream(&m_rtmp, protocol, &host, port, &none, &m_playpath, &tcUrl, &none, &none, &app,
                     &none, &none, 0, &none, &none, &none, 0, 0, 1, kTimeoutSeconds);
    RTMP_SetBufferMS(&m_rtmp, kBufferMs);

    if (Aborted(stop) || !ConnectSocket(stop)) {
        MarkFailed(Aborted(stop) ? nullptr : "the server cannot be reached");
        return 1;
    }
    m_open.store(true);
    if (Aborted(stop) || !RTMP_Connect1(&m_rtmp, nullptr)) {
        MarkFailed(Aborted(stop) ? nullptr : "the handshake failed");
        return 1;
    }
    if (!StartStream(stop)) {
        // Nothing will flow: try again at the next reconnection point.
        MarkFailed(Aborted(stop) ? nullptr : "the stream did not start");
        return 1;
    }
    Progress();
    return 0;
}

bool RtmpConnection::StartStream(const std::atomic<bool>* stop) {
    // The library's own stream start, one guarded chunk at a time.
    m_rtmp.m_mediaChannel = 0;
    RTMPPacket packet;
    const uint32_t begun = PlatTimeMs();
    while (!m_rtmp.m_bPlaying && RTMP_IsConnected(&m_rtmp) && !Aborted(stop)) {
        // A server may keep talking without ever starting the stream.
        if (PlatTimeMs() - begun > m_stallMs.load()) {
            MarkFailed("the stream did not start in time");
            return false;
        }
        if (!GuardNextChunk(stop)) return false;
        std::memset(&packet, 0, sizeof(packet));
        if (!RTMP_ReadPacket(&m_rtmp, &packet)) return false;
        if (!RTMPPacket_IsReady(&packet)) continue;
        Progress();
        if (packet.m_nBodySize == 0) continue;
        const uint8_t type = packet.m_packetType;
        // Media before the play is answered, and metadata at any time, are
        // not for the library's decoders.
        if (type != RTMP_PACKET_TYPE_AUDIO && type != RTMP_PACKET_TYPE_VIDEO &&
            type != RTMP_PACKET_TYPE_INFO)
            RTMP_ClientPacket(&m_rtmp, &packet);
        RTMPPacket_Free(&packet);
    }
    return m_rtmp.m_bPlaying && !Aborted(stop);
}

bool RtmpConnection::GuardNextChunk(const std::atomic<bool>* stop) {
    RTMPSockBuf& sb = m_rtmp.m_sb;
    while (true) {
        size_t need = 1;
        const char* why = "";
        const size_t have = sb.sb_size > 0 ? static_cast<size_t>(sb.sb_size) : 0;
        switch (m_guard.Next(reinterpret_cast<const uint8_t*>(sb.sb_start), have,
                             m_rtmp.m_inChunkSize, &need, &why)) {
            case RtmpChunkGuard::Ok:
                return true;
            case RtmpChunkGuard::Refused: {
                MarkFailed(why);
                // Nothing more is read from this server.
                std::lock_guard<std::mutex> lock(m_socketMutex);
                if (m_socket >= 0) shutdown(m_socket, SHUT_RDWR);
                return false;
            }
            case RtmpChunkGuard::NeedMore:
                break;
        }
        if (Aborted(stop)) return false;
        // The header's bytes at the front of the library's buffer, then the
        // library's own fill; it reads them from there as it always does.
        if (have == 0) {
            sb.sb_size = 0;
            sb.sb_start = sb.sb_buf;
        } else if (sb.sb_start != sb.sb_buf) {
            std::memmove(sb.sb_buf, sb.sb_start, have);
            sb.sb_start = sb.sb_buf;
        }
        if (RTMPSockBuf_Fill(&sb) < 1) {
            if (!Aborted(stop))
                MarkFailed(sb.sb_timedout ? "the server stopped sending"
                                          : "the server closed the connection");
            return false;
        }
    }
}

void RtmpConnection::Progress() {
    m_progressMs.store(PlatTimeMs());
}

void RtmpConnection::Prepare() {
    m_failed.store(false);
    Progress();
    m_watched.store(true);
}

bool RtmpConnection::CheckStalled() {
    if (m_failed.load()) return true;
    if (!m_watched.load()) return false;
    if (PlatTimeMs() - m_progressMs.load() <= m_stallMs.load()) return false;
    MarkFailed("no message came for too long");
    return true;
}

bool RtmpConnection::NamesHost(const char* url) {
    char copy[512];
    std::snprintf(copy, sizeof(copy), "%s", url ? url : "");
    int protocol = 0;
    unsigned int port = 0;
    AVal host{nullptr, 0}, playpath{nullptr, 0}, app{nullptr, 0};
    bool named = RTMP_ParseURL(copy, &protocol, &host, &port, &playpath, &app) && host.av_len > 0;
    if (playpath.av_val && (playpath.av_val < copy || playpath.av_val >= copy + sizeof(copy)))
        std::free(playpath.av_val);
    return named;
}

int32_t RtmpConnection::ReadPacket(RTMPPacket* packet) {
    if (m_abort.load() || !m_open.load() || m_failed.load()) return NoPacket;
    if (!RTMP_IsConnected(&m_rtmp) || RTMP_IsTimedout(&m_rtmp)) {
        // Closed by the library after a socket error, or the last receive
        // timed out: the connection is of no further use.
        MarkFailed("the connection was lost");
        return NoPacket;
    }
    int result = NextMediaPacket(packet);
    if (result == 2) {
        MarkFailed("the server ended the stream");
        RTMPPacket_Free(packet);
        return StreamEnded;
    }
    if (result == 0) {
        // A message cut short leaves its whole body, as its header promised,
        // allocated with the packet: nothing of it is ours to pass on.
        RTMPPacket_Free(packet);
        if (!m_abort.load() && (!RTMP_IsConnected(&m_rtmp) || RTMP_IsTimedout(&m_rtmp)))
            MarkFailed("the connection was lost");
        return NoPacket;
    }
    return MediaPacket;
}

int RtmpConnection::NextMediaPacket(RTMPPacket* packet) {
    // The library's own loop, but metadata messages are dropped before its
    // decoder sees them: that decoder keeps what it had read of a malformed
    // object, so a server sending such messages would grow us without end.
    // A live show needs nothing from them (no duration, no seeking).
    while (RTMP_IsConnected(&m_rtmp) && GuardNextChunk(nullptr)) {
        // Fresh for every chunk: the library reads a chunk that continues
        // nothing into whatever sizes the packet still holds.
        std::memset(packet, 0, sizeof(*packet));
        if (!RTMP_ReadPacket(&m_rtmp, packet)) break;
        if (!RTMPPacket_IsReady(packet)) continue;
        Progress();
        if (packet->m_nBodySize == 0) continue;
        if (packet->m_packetType == RTMP_PACKET_TYPE_INFO) {
            RTMPPacket_Free(packet);
            continue;
        }
        int kind = RTMP_ClientPacket(&m_rtmp, packet);
        if (kind != 0) {
            m_rtmp.m_bPlaying = TRUE;
            return kind;
        }
        RTMPPacket_Free(packet);
    }
    return 0;
}

void RtmpConnection::Abort() {
    m_abort.store(true);
    std::lock_guard<std::mutex> lock(m_socketMutex);
    // Wakes a receive blocked on this connection's socket at once.
    if (m_socket >= 0) shutdown(m_socket, SHUT_RDWR);
}

void RtmpConnection::Close() {
    m_watched.store(false);
    std::lock_guard<std::mutex> use(m_useMutex);
    SigPipeGuard guard;
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        if (m_socket >= 0) close(m_socket);
        m_socket = -1;
        RTMP_Close(&m_rtmp);
    }
    m_open.store(false);
    FreeLinkStrings();
}

void RtmpConnection::FreeLinkStrings() {
    std::free(m_tcUrl);
    m_tcUrl = nullptr;
    // The parser allocates the play path unless it points into our URL text.
    if (m_playpath.av_val &&
        (m_playpath.av_val < m_url || m_playpath.av_val >= m_url + sizeof(m_url)))
        std::free(m_playpath.av_val);
    m_playpath = AVal{nullptr, 0};
}

void RtmpConnection::MarkFailed(const char* why) {
    // Without a reason: given up on request, nothing to report.
    if (m_failed.exchange(true) || !why) return;
    ++m_failures;
    plat::Log(plat::LogLevel::Warning, "rtmp", std::string("The stream connection failed: ") + why);
}
