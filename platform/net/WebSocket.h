#pragma once
// A WebSocket client: connect to a ws:// or wss:// URL, send text frames,
// close. Network work runs on the connection's own thread; the four events
// (opened, text received, failed, closed) are delivered on the main run loop,
// and only while a delegate is set. Messages that arrive while the main loop
// is busy are handed over together; when too many wait, the connection stops
// reading until the main loop has taken them.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace plat {

enum class WebSocketState { Connecting, Open, Closing, Closed };

class WebSocket;

class WebSocketDelegate {
  public:
    virtual ~WebSocketDelegate() = default;
    virtual void webSocketDidOpen(WebSocket& socket) = 0;
    virtual void webSocketDidReceiveMessage(WebSocket& socket, const std::string& text) = 0;
    // Text messages that arrived together, in order. Answers whether it took
    // them; when not, each goes to webSocketDidReceiveMessage. One that takes
    // them stops by itself when it lets go of the socket on the way.
    virtual bool webSocketDidReceiveMessages(WebSocket& /*socket*/,
                                             const std::vector<std::string>& /*texts*/) {
        return false;
    }
    virtual void webSocketDidFailWithError(WebSocket& socket, const std::string& error) = 0;
    virtual void webSocketDidClose(WebSocket& socket, int code, const std::string& reason,
                                   bool wasClean) = 0;
};

struct WebSocketOptions {
    double connectTimeoutSeconds = 10;
    // A text message longer than this is read and thrown away; the
    // connection stays up.
    size_t maxMessageBytes = 1 << 20;
    // Verify the server certificate and host name on wss:// (always on in the
    // client; a test may turn it off for a local certificate).
    bool verifyPeer = true;
    // Received messages waiting for the main loop: at this many, or this many
    // bytes, reading stops until the main loop takes them.
    size_t maxWaitingMessages = 4096;
    size_t maxWaitingBytes = 8u << 20;
};

class WebSocket {
  public:
    static std::shared_ptr<WebSocket> Create(const std::string& url, WebSocketOptions options = {});
    virtual ~WebSocket() = default;

    // Not owned. Set and cleared on the main thread; clearing it stops every
    // later event, including those already on their way.
    virtual void setDelegate(WebSocketDelegate* delegate) = 0;
    virtual WebSocketDelegate* delegate() const = 0;

    virtual void open() = 0;
    virtual void close() = 0;
    // Queues one text frame; false unless the connection is open.
    virtual bool send(const std::string& text) = 0;
    virtual WebSocketState readyState() const = 0;
    virtual const std::string& url() const = 0;
};

}  // namespace plat
