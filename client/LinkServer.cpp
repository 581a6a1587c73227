#include "client/LinkServer.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <system_error>

#include "accounts/PartnerSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "store/StoreHelpers.h"

namespace client {
namespace {

constexpr const char* kRoomLinkScheme = "gaxin.ruxo.room";

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(const std::string& a, size_t at, const std::string& b) {
    if (a.size() < at + b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (Lower(a[at + i]) != Lower(b[i])) return false;
    return true;
}

// A folder only this user can enter: made if missing (when asked to),
// refused when it is a link, someone else's, or open to others.
bool PrivateFolder(const std::string& dir, std::string& error, bool make = true) {
    if (make && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        error = dir + " is not a private folder of this user";
        return false;
    }
    return true;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads and drops what a peer sent and nobody will read (a bounded amount;
// the socket does not block): closing with unread bytes resets the
// connection, which can throw away an answer before the peer reads it.
void DropUnread(int fd) {
    char buf[4096];
    for (int i = 0; i < 4; ++i)
        if (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) return;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A socket's lock is a write lock on its whole lock file, owned by the open
// file: the kernel lets go of it when the owner dies, however it dies, and
// another process can ask whether it is held without taking it (a lock
// taken only to look would turn away an owner claiming at that moment).
struct flock WholeFileLock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

bool TakeLock(int fd) {
    struct flock lock = WholeFileLock();
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool LockHeld(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = WholeFileLock();
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool SameFile(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::vector<std::string> linkSchemes() {
    std::vector<std::string> schemes{kRoomLinkScheme};
    schemes.push_back(store::alipayReturnScheme());
    const std::string weChat = partner_settings::Get(partner_settings::kWeChatAppId);
    if (!weChat.empty()) schemes.push_back("wx" + weChat);
    return schemes;
}

std::optional<std::string> acceptedLink(const std::string& text,
                                        const std::vector<std::string>& schemes) {
    if (text.empty() || text.size() > kMaxLinkBytes) return std::nullopt;
    for (char c : text)
        if (c < 0x21 || c > 0x7e) return std::nullopt;
    for (const std::string& scheme : schemes) {
        if (scheme.empty() || !SameIgnoringCase(text, 0, scheme) || text.size() <= scheme.size() ||
            text[scheme.size()] != ':')
            continue;
        return scheme + text.substr(scheme.size());
    }
    return std::nullopt;
}

namespace {

// An environment variable naming an absolute path; a relative one is no
// path of this user's (the XDG rules ignore it).
std::string AbsolutePathFrom(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeFolder() {
    std::string home = AbsolutePathFrom("HOME");
    if (!home.empty()) return home;
    std::vector<char> buf(16384);
    passwd entry{}, *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// The user's cache folder, made if missing (when asked to); refused unless
// it is this user's and nobody else may write in it, since whoever may could
// put a folder of their own in the place of ours.
std::string OwnCacheFolder(std::string& error, bool make = true) {
    std::string cache = AbsolutePathFrom("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            error = "no home folder";
            return {};
        }
        cache = home + "/.cache";
    }
    if (make && ::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        error = cache + ": " + std::strerror(errno);
        return {};
    }
    struct stat st {};
    if (::lstat(cache.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 022) != 0) {
        error = cache + " is not a folder of this user closed to others";
        return {};
    }
    return cache;
}

// The folder of the sockets, the first of these that can be had:
// $XDG_RUNTIME_DIR/showroom when the runtime folder is private;
// $TMPDIR/showroom-UID (/tmp without TMPDIR); showroom-links in the user's
// cache folder. A folder that is refused (someone else's, open to others,
// no folder) gives way to the next. The folders can change between two
// launches, so a launch also looks for a running client in every other
// folder of the order (ExistingSocketFolders) before it takes a socket.
std::string SharedFolderPath() {
    std::string temp = AbsolutePathFrom("TMPDIR");
    if (temp.empty()) temp = "/tmp";
    return temp + "/showroom-" + std::to_string(::geteuid());
}

std::string SocketFolder(std::string& error) {
    std::string refused;  // why the runtime folder's was not used
    const std::string runtime = AbsolutePathFrom("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        std::string ignored;
        if (PrivateFolder(runtime, ignored, false)) {
            const std::string folder = runtime + "/showroom";
            if (PrivateFolder(folder, refused)) return folder;
        }
    }
    const std::string shared = SharedFolderPath();
    std::string sharedError;
    if (PrivateFolder(shared, sharedError)) {
        if (!refused.empty())
            plat::Logf(plat::LogLevel::Warning, "links", "%s; links go through %s", refused.c_str(),
                       shared.c_str());
        return shared;
    }
    if (!refused.empty()) sharedError = refused + "; " + sharedError;
    const std::string cache = OwnCacheFolder(error);
    if (cache.empty()) {
        error = sharedError + "; " + error;
        return {};
    }
    const std::string folder = cache + "/showroom-links";
    if (!PrivateFolder(folder, error)) return {};
    plat::Logf(plat::LogLevel::Warning, "links", "%s; links go through %s", sharedError.c_str(),
               folder.c_str());
    return folder;
}

// The folders of the order that stand now as private folders of this user,
// none made: a client that launched when the folders stood otherwise (the
// temporary folder's taken by another user then, or no runtime folder) still
// listens in one of them.
std::vector<std::string> ExistingSocketFolders() {
    std::vector<std::string> folders;
    std::string ignored;
    const std::string runtime = AbsolutePathFrom("XDG_RUNTIME_DIR");
    if (!runtime.empty() && PrivateFolder(runtime, ignored, false) &&
        PrivateFolder(runtime + "/showroom", ignored, false))
        folders.push_back(runtime + "/showroom");
    if (PrivateFolder(SharedFolderPath(), ignored, false)) folders.push_back(SharedFolderPath());
    const std::string cache = OwnCacheFolder(ignored, false);
    if (!cache.empty() && PrivateFolder(cache + "/showroom-links", ignored, false))
        folders.push_back(cache + "/showroom-links");
    return folders;
}

// A folder whose socket path is too long for an address is reached through
// a descriptor of it kept open for the process: /proc/self/fd/N names the
// same folder in a few bytes. The folder is checked again on the descriptor.
std::string ShortFolderName(const std::string& folder, std::string& error) {
    static std::mutex mutex;
    static std::map<std::string, int> opened;
    std::lock_guard lock(mutex);
    auto it = opened.find(folder);
    if (it == opened.end()) {
        const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
            (st.st_mode & 077) != 0) {
            if (fd >= 0) ::close(fd);
            error = folder + " is not a private folder of this user";
            return {};
        }
        it = opened.emplace(folder, fd).first;
    }
    return "/proc/self/fd/" + std::to_string(it->second);
}

std::string SocketIn(const std::string& folder, const std::string& name, std::string& error) {
    if (folder.empty()) return {};
    std::string path = folder + "/" + name;
    sockaddr_un address;
    if (FillAddress(path, address)) return path;
    const std::string shortFolder = ShortFolderName(folder, error);
    if (shortFolder.empty()) return {};
    path = shortFolder + "/" + name;
    if (!FillAddress(path, address)) {
        error = path + ": too long for a socket address";
        return {};
    }
    return path;
}

}  // namespace

std::string linkSocketPath(const std::string& dataDirectory, std::string& error) {
    namespace fs = std::filesystem;
    // One socket per data folder, named by a hash of its full path.
    std::error_code ec;
    fs::path data = fs::weakly_canonical(fs::absolute(dataDirectory, ec), ec);
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : data.string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.sock", static_cast<unsigned long long>(hash));
    return SocketIn(SocketFolder(error), name, error);
}

std::string demoLinkSocketPath(std::string& error) {
    return SocketIn(SocketFolder(error), "demo.sock", error);
}

HandOver handLinkOver(const std::string& socketPath, const std::string& link, double seconds) {
    // One line, as the peer reads it: a link with a line break in it would
    // hand over only its first line.
    if (link.empty() || link.size() > kMaxLinkBytes ||
        link.find_first_of("\r\n") != std::string::npos)
        return HandOver::Refused;
    sockaddr_un address;
    if (!FillAddress(socketPath, address)) return HandOver::NoClient;
    const double deadline = SteadySeconds() + seconds;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOver::NoClient;
    // A full backlog answers EAGAIN at once; try again until the deadline.
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK) {
            ::close(fd);
            return HandOver::NoClient;
        }
        if (errno != EAGAIN || SteadySeconds() > deadline) {
            ::close(fd);
            return errno == EAGAIN ? HandOver::NoAnswer : HandOver::NoClient;
        }
        ::poll(nullptr, 0, 20);
    }
    const std::string line = link + "\n";
    size_t sent = 0;
    std::string answer;
    while (SteadySeconds() < deadline) {
        pollfd p{fd, static_cast<short>(sent < line.size() ? POLLOUT : POLLIN), 0};
        const int wait = std::max(1, static_cast<int>((deadline - SteadySeconds()) * 1000));
        if (::poll(&p, 1, wait) <= 0) continue;
        if (sent < line.size()) {
            ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // A client that turns the connection away at once may have
                // closed before the line went out: its answer is still
                // waiting to be read.
                sent = line.size();
                continue;
            }
            if (n > 0) sent += static_cast<size_t>(n);
            if (sent == line.size()) ::shutdown(fd, SHUT_WR);
            continue;
        }
        char buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
        if (answer.find('\n') != std::string::npos || answer.size() > 32) break;
    }
    ::close(fd);
    if (answer.rfind("ok\n", 0) == 0) return HandOver::Delivered;
    if (answer.rfind("refused\n", 0) == 0) return HandOver::Refused;
    return HandOver::NoAnswer;
}

// What the thread shares with the tasks it posts, which may run after the
// server is gone.
struct LinkServer::Shared {
    std::mutex mutex;
    std::optional<std::string> waiting;
    bool stopped = false;
    std::function<void(const std::string&)> open;
};

std::unique_ptr<LinkServer> LinkServer::Claim(const std::string& socketPath, bool& busy,
                                              std::string& error, std::string* liveAt) {
    busy = false;
    sockaddr_un address;
    if (!FillAddress(socketPath, address)) {
        error = "no socket address";
        return nullptr;
    }
    std::unique_ptr<LinkServer> server(new LinkServer);
    server->path_ = socketPath;
    server->lockPath_ = socketPath + ".lock";
    // The lock says a live process owns the socket: the kernel lets go of it
    // when that process dies, however it dies. The lock file is removed at
    // exit, so the file locked must still be the one at the path.
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(server->lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = server->lockPath_ + ": " + std::strerror(errno);
            return nullptr;
        }
        if (!TakeLock(fd)) {
            ::close(fd);
            busy = true;
            if (liveAt) *liveAt = socketPath;
            return nullptr;
        }
        if (SameFile(fd, server->lockPath_)) {
            server->lockFd_ = fd;
            break;
        }
        ::close(fd);
        if (attempt == 10) {
            busy = true;
            if (liveAt) *liveAt = socketPath;
            return nullptr;
        }
    }
    // With the lock held, a live client of the same name in another folder of
    // the order is the running one: the folders may have changed since it
    // launched. Letting go (the lock file goes with it) leaves the links to it.
    const std::string name = std::filesystem::path(socketPath).filename().string();
    for (const std::string& folder : ExistingSocketFolders()) {
        std::string ignored;
        const std::string other = SocketIn(folder, name, ignored);
        if (other.empty() || SameFile(server->lockFd_, other + ".lock") ||
            !LockHeld(other + ".lock"))
            continue;
        busy = true;
        if (liveAt) *liveAt = other;
        return nullptr;
    }
    ::unlink(socketPath.c_str());  // a dead process's socket
    server->listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (server->listenFd_ < 0 ||
        ::bind(server->listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(server->listenFd_, 64) != 0) {
        error = socketPath + ": " + std::strerror(errno);
        return nullptr;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    server->wakeRead_ = wake[0];
    server->wakeWrite_ = wake[1];
    server->shared_ = std::make_shared<Shared>();
    return server;
}

LinkServer::~LinkServer() {
    if (shared_) {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
    }
    if (thread_.joinable()) {
        const char byte = 0;
        (void)!::write(wakeWrite_, &byte, 1);
        thread_.join();
    }
    if (listenFd_ >= 0) ::unlink(path_.c_str());
    CloseFd(listenFd_);
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    if (lockFd_ >= 0) ::unlink(lockPath_.c_str());  // still held: nobody else owns it
    CloseFd(lockFd_);
}

void LinkServer::Start(std::vector<std::string> schemes,
                       std::function<void(const std::string&)> open) {
    if (thread_.joinable()) return;
    schemes_ = std::move(schemes);
    shared_->open = std::move(open);
    thread_ = std::thread([this] { Serve(); });
}

void LinkServer::Serve() {
    struct Peer {
        int fd;
        double deadline;
        std::string text;
    };
    std::deque<Peer> peers;
    auto finish = [this](Peer& peer, bool ok) {
        const char* answer = ok ? "ok\n" : "refused\n";
        (void)!::send(peer.fd, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
        DropUnread(peer.fd);
        ::shutdown(peer.fd, SHUT_WR);
        CloseFd(peer.fd);
        if (!ok) ++turnedAway_;
    };
    // The main loop hears of an accepted address before its peer does.
    auto take = [this, &finish](Peer& peer, const std::string& text) {
        std::optional<std::string> link = acceptedLink(text, schemes_);
        if (link) {
            ++accepted_;
            bool post = false;
            {
                std::lock_guard lock(shared_->mutex);
                post = !shared_->waiting;
                shared_->waiting = std::move(link);
            }
            if (post)
                plat::RunLoop::Main().Post([shared = shared_] {
                    std::optional<std::string> next;
                    std::function<void(const std::string&)> open;
                    {
                        std::lock_guard lock(shared->mutex);
                        next.swap(shared->waiting);
                        if (shared->stopped) return;
                        open = shared->open;
                    }
                    if (next && open) open(*next);
                });
        }
        finish(peer, link.has_value());
    };
    // Reads what a peer has sent; true when the peer is done with.
    auto read = [&take, &finish](Peer& peer) {
        char buf[4096];
        const size_t room = kMaxLinkBytes + 2 - peer.text.size();
        ssize_t n = ::read(peer.fd, buf, std::min(sizeof buf, room));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return false;
            finish(peer, false);
            return true;
        }
        peer.text.append(buf, static_cast<size_t>(n));
        const size_t end = peer.text.find('\n');
        if (end != std::string::npos) {
            take(peer, peer.text.substr(0, end));
        } else if (n == 0) {
            take(peer, peer.text);
        } else if (peer.text.size() > kMaxLinkBytes) {
            finish(peer, false);
        } else {
            return false;
        }
        return true;
    };
    const uid_t self = ::geteuid();
    std::vector<pollfd> fds;
    auto dropClosed = [&peers] {
        peers.erase(
            std::remove_if(peers.begin(), peers.end(), [](const Peer& p) { return p.fd < 0; }),
            peers.end());
    };
    for (;;) {
        const double now = SteadySeconds();
        for (Peer& peer : peers)
            if (peer.deadline <= now) finish(peer, false);
        dropClosed();
        int timeout = -1;
        if (!peers.empty()) {
            double first = peers.front().deadline;
            for (const Peer& peer : peers) first = std::min(first, peer.deadline);
            timeout = static_cast<int>(std::max(0.0, first - now) * 1000) + 1;
        }
        fds.assign({{wakeRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}});
        for (const Peer& peer : peers) fds.push_back({peer.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            plat::Logf(plat::LogLevel::Error, "links", "poll: %s", std::strerror(errno));
            return;
        }
        if (fds[0].revents) return;
        for (size_t i = 2; i < fds.size(); ++i)
            if (fds[i].revents) read(peers[i - 2]);
        dropClosed();
        if (!(fds[1].revents & POLLIN)) continue;
        // A few connections per turn, so a flood cannot keep the peers that
        // already sent waiting.
        for (int n = 0; n < kMaxPeers; ++n) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) break;
            Peer peer{fd, SteadySeconds() + kPeerSeconds, {}};
            ucred cred{};
            socklen_t size = sizeof cred;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != self) {
                finish(peer, false);
                continue;
            }
            // An address sent with the connection is there already.
            if (read(peer)) continue;
            if (static_cast<int>(peers.size()) >= kMaxPeers) {
                finish(peers.front(), false);
                peers.pop_front();
            }
            peers.push_back(std::move(peer));
        }
    }
}

}  // namespace client
