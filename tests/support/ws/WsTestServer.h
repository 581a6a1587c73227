#pragma once
// A WebSocket server on 127.0.0.1 at a free port: records the text frames it
// receives, answers them through a script, and pushes frames on request.
// Used by the tests and by the demo service's chat endpoint.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace support {

class WsTestServer {
  public:
    // Called on the server's thread for every text frame; `reply` sends a
    // frame back on the same connection.
    using Script = std::function<void(int connection, const std::string& text,
                                      const std::function<void(const std::string&)>& reply)>;

    WsTestServer();
    ~WsTestServer();
    WsTestServer(const WsTestServer&) = delete;
    WsTestServer& operator=(const WsTestServer&) = delete;

    // Binds 127.0.0.1 on a free port (or `port`) and starts serving.
    bool Start(std::uint16_t port = 0);
    void Stop();

    std::uint16_t port() const { return port_; }
    std::string Url(const std::string& path = "/") const;

    void SetScript(Script script);

    // Every text frame received so far, across connections, in arrival order.
    std::vector<std::string> Received() const;
    // Waits (real time, bounded) until at least n frames have arrived.
    bool WaitForFrames(size_t n, double timeoutSeconds = 5) const;
    bool WaitForConnections(size_t n, double timeoutSeconds = 5) const;
    bool WaitForClosed(size_t n, double timeoutSeconds = 5) const;

    // Sends a text frame to every open connection.
    void Push(const std::string& text);
    // Closes every open connection with the given code and reason.
    void CloseAll(int code = 1000, const std::string& reason = "");
    // Writes bytes as they stand onto every open connection, in turn with
    // the frames pushed before: frames no sound server would make.
    void PushRaw(const std::string& bytes);
    // Cuts every open connection without a close frame.
    void DropAll();
    // Messages pushed but not yet written, across connections.
    size_t Backlog() const;

    size_t AcceptedCount() const;
    size_t OpenCount() const;
    size_t ClosedCount() const;
    // Close frames that clients sent before the server closed, by code.
    std::vector<int> ClientCloseCodes() const;
    // TCP connections accepted, whether or not their handshake completed,
    // and a wait (real time, bounded) until every one of them has ended.
    size_t TcpConnectionCount() const;
    bool WaitForAllEnded(double timeoutSeconds = 5) const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
    std::uint16_t port_ = 0;
};

}  // namespace support
