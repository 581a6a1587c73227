#pragma once
// The platform's remote notifications: registering gives the device a token,
// and payloads sent to that token arrive while the app runs. A push gateway
// reached over a WebSocket stands in for the platform's push servers: the
// device says who it is, the gateway answers with the device's token and later
// forwards each payload meant for it, one JSON object per message:
//   device  -> gateway  {"register": "<device id>"}
//   gateway -> device   {"token": "<hexadecimal bytes>"}
//   gateway -> device   {"payload": {...}}
// Everything the gateway sends is checked: a token is 1 to 64 bytes, a
// payload an object of at most kMaxPayloadBytes; anything else is dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/WebSocket.h"

namespace plat {

class PushService : private WebSocketDelegate {
  public:
    static constexpr std::size_t kMaxTokenBytes = 64;
    static constexpr std::size_t kMaxPayloadBytes = 4096;

    struct Handlers {
        std::function<void(const std::vector<std::uint8_t>& token)> token;
        std::function<void(const std::string& error)> failed;
        // The payload object as JSON text.
        std::function<void(const std::string& payload)> payload;
    };

    // Main thread. An empty gateway address makes every registration fail.
    PushService(std::string gatewayUrl, std::string deviceId, Handlers handlers);
    ~PushService() override;
    PushService(const PushService&) = delete;
    PushService& operator=(const PushService&) = delete;

    // Asks for the device's token (again): connects first when needed. The
    // token or the failure arrives later on the main thread.
    void registerDevice();
    bool connected() const;

  private:
    void webSocketDidOpen(WebSocket& socket) override;
    void webSocketDidReceiveMessage(WebSocket& socket, const std::string& text) override;
    void webSocketDidFailWithError(WebSocket& socket, const std::string& error) override;
    void webSocketDidClose(WebSocket& socket, int code, const std::string& reason,
                           bool wasClean) override;
    void fail(const std::string& error);

    std::string gatewayUrl_;
    std::string deviceId_;
    Handlers handlers_;
    std::shared_ptr<WebSocket> socket_;
    bool wanted_ = false;  // a registration waits for the connection
};

}  // namespace plat
