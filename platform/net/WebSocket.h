#pragma once
// A WebSocket client: connect to a ws:// or wss:// URL, send text frames,
// close. Network work runs on the connection's own thread; the four events
// (opened, text received, failed, closed) are delivered on the main run loop,
// and only while a delegate is set. Messages that arrive while the main loop
// is busy are handed over together, in turns of the loop's slice length; when
// too many wait, the connection stops reading until the main loop has taken
// them.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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
    // Every text message waiting, in order (those left from an earlier turn
    // first). The delegate may look at all of them, handles them from the
    // front, asking `more()` before each one it handles, and answers how many
    // from the front it is done with; the rest come again, followed by those
    // that arrived meanwhile, in a later turn of the main loop. `more()`
    // answers false once the turn's time is up or the delegate was cleared or
    // the socket dropped. Not answered: each goes to
    // webSocketDidReceiveMessage, in turns the same way.
    virtual std::optional<size_t> webSocketDidReceiveMessages(
        WebSocket& /*socket*/, const std::vector<std::string>& /*texts*/,
        const std::function<bool()>& /*more*/) {
        return std::nullopt;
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
    // Received messages waiting for the main loop (handed over or not): at
    // this many, or this many bytes, reading stops until the main loop has
    // handled some.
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
