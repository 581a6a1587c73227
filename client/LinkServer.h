#pragma once
// Links from outside the program: a room link clicked in a browser, a payment
// partner's return. The desktop starts `showroom URL` for them; when a client
// already runs on the same data folder, that second process hands the address
// over a Unix socket of the user's runtime folder and leaves, so the running
// client opens it.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace client {

// Longer addresses are refused: a room link or a payment return is far shorter.
inline constexpr size_t kMaxLinkBytes = 2048;

// The schemes the client opens: the room link, the Alipay return of this
// merchant and the WeChat return of this registration (where one is set).
std::vector<std::string> linkSchemes();

// `text` as the app delegate should get it, or nothing when it is no link of
// `schemes`: printable ASCII only (a browser sends addresses percent-encoded),
// at most kMaxLinkBytes, the scheme matched without regard to case and given
// back in the spelling the client knows.
std::optional<std::string> acceptedLink(const std::string& text,
                                        const std::vector<std::string>& schemes);

// The socket of the client that keeps its data in `dataDirectory`, so clients
// on other data folders (a demo's private one, a test's) never meet. It lies
// in the first of these folders that can be had: $XDG_RUNTIME_DIR/showroom
// (when the runtime folder is private), $TMPDIR/showroom-UID (/tmp by
// default), showroom-links of the user's cache folder (which nobody else may
// write in). A missing folder is made owner-only; one that is a link, not a
// folder, anyone else's or open to others is refused, not mended, and the
// next is tried. A path too long for a socket address goes through
// /proc/self/fd. Empty (with `error`) when no private folder can be had.
// The folders can change between launches; Claim finds a client that
// listens in another of them.
std::string linkSocketPath(const std::string& dataDirectory, std::string& error);
// The socket of a demo with a private data folder (made anew for each run):
// one for all such demos of the user, so `showroom --demo LINK` reaches the
// demo that runs.
std::string demoLinkSocketPath(std::string& error);

enum class HandOver {
    Delivered,  // the running client took the address
    Refused,    // it answered that the address is none of its links
    NoClient,   // nobody listens there
    NoAnswer,   // something listens but did not answer in time
};
// Sends `link` to the client listening at `socketPath`, waiting at most
// `seconds` for its answer. Never blocks past that, even on a full backlog.
HandOver handLinkOver(const std::string& socketPath, const std::string& link, double seconds);

// The running client's end. Peers must be the same user (checked on the
// socket), send one address per connection ended by a newline or by closing
// their side, and get "ok" or "refused" back. A peer has 2 s to send; at most
// 16 peers are served at once, the oldest being dropped for a new one. The
// work runs on a thread of its own; accepted addresses reach the main loop,
// where at most one waits at a time (a newer one replaces it).
class LinkServer {
  public:
    static constexpr int kMaxPeers = 16;
    static constexpr double kPeerSeconds = 2.0;

    // Takes the socket for this process: nothing (and `busy` set) when a live
    // process holds it, or holds the socket of the same name in another
    // folder of the order (see linkSocketPath); `liveAt` then gets the path
    // it listens at. A socket left by a dead one is replaced.
    static std::unique_ptr<LinkServer> Claim(const std::string& socketPath, bool& busy,
                                             std::string& error, std::string* liveAt = nullptr);
    ~LinkServer();  // stops taking links and removes the socket
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // Starts answering peers; `open` runs on the main loop with each accepted
    // address. Connections made before this wait in the backlog.
    void Start(std::vector<std::string> schemes, std::function<void(const std::string&)> open);

    const std::string& path() const { return path_; }
    // Peers answered "ok" and peers turned away (refused, too slow, too long,
    // another user, dropped for a newer peer).
    size_t accepted() const { return accepted_; }
    size_t turnedAway() const { return turnedAway_; }

  private:
    struct Shared;
    LinkServer() = default;
    void Serve();

    std::string path_, lockPath_;
    int listenFd_ = -1, lockFd_ = -1, wakeRead_ = -1, wakeWrite_ = -1;
    std::vector<std::string> schemes_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::atomic<size_t> accepted_{0}, turnedAway_{0};
};

}  // namespace client
