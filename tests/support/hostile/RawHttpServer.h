#pragma once
// An HTTP server on 127.0.0.1 at a free port that answers exactly the bytes
// a test scripts, however wrong: headers of any bytes and number, bodies of
// any size sent piece by piece (optionally chunked, optionally dripped), or
// no answer at all. Each connection carries one request and is then closed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct RawAnswer {
    // Status line and header lines, each ending in CRLF, without the blank
    // line; "Connection: close" is added unless present.
    std::string head;
    // The body is `piece` sent `pieces` times (large bodies cost no memory).
    std::string piece;
    uint64_t pieces = 1;
    bool chunked = false;          // each piece framed as a chunk, then the last chunk
    double secondsPerPiece = 0;    // pause before each piece (a drip)
    bool silent = false;           // reads the request, never answers
    bool cutAfterHead = false;     // closes the connection right after the head

    // A whole answer: status, content type and body with its Content-Length.
    static RawAnswer Plain(int status, const std::string& body,
                           const std::string& contentType = "application/json");
};

class RawHttpServer {
  public:
    using Script = std::function<RawAnswer(const std::string& method, const std::string& target)>;

    explicit RawHttpServer(Script script);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    bool Start();
    void Stop();
    int Port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Request targets received so far, in order, and the requests' heads.
    std::vector<std::string> Targets() const;
    std::vector<std::string> Heads() const;
    size_t RequestCount() const;
    // Connections currently open.
    int OpenConnections() const { return open_.load(); }
    // Requests whose answer is still being sent, up to its last bytes: an
    // answered connection may stay open a while until the client closes its
    // end.
    int AnswersInProgress() const { return answering_.load(); }

  private:
    void AcceptLoop();
    void Serve(int fd);

    Script script_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0};
    std::atomic<int> answering_{0};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::vector<int> fds_;
    std::vector<std::string> targets_;
    std::vector<std::string> heads_;
};

}  // namespace testsupport
