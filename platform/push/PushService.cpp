/*
 * Turns a WebSocket connection to a gateway into three callbacks: a device token, a payload or a
 * failed registration. registerDevice sends its request at once on an open socket; otherwise it
 * sets wanted_ and connects, and webSocketDidOpen sends the request. If the connection fails or
 * closes while wanted_ is still set, the failure is reported. A later loss just drops the socket,
 * and the next registerDevice call makes a new one.
 */
#include "platform/push/PushService.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ThrottledLog.h"

namespace plat {

namespace {

// Lower-case or upper-case hexadecimal to bytes; empty when not that.
std::vector<std::uint8_t> FromHex(const std::string& text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<std::uint8_t> out;
    // Two digits make one byte: "a7" gives 10 * 16 + 7 = 167. An odd length or a character that is
    // no digit gives an empty result, not the bytes read so far.
    if (text.size() % 2 != 0) return out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

// A gateway can send junk at any rate: it is counted, not logged line by line.
ThrottledLog& DroppedMessages() {
    // Allocated once and not freed, so it can still be used while other statics are destroyed at
    // exit.
    static auto* log = new ThrottledLog(LogLevel::Warning, "push", "dropped push messages");
    return *log;
}

ThrottledLog& UnusableTokens() {
    static auto* log =
        new ThrottledLog(LogLevel::Warning, "push", "unusable tokens from the push gateway");
    return *log;
}

}  // namespace

PushService::PushService(std::string gatewayUrl, std::string deviceId, Handlers handlers)
    : gatewayUrl_(std::move(gatewayUrl)),
      deviceId_(std::move(deviceId)),
      handlers_(std::move(handlers)) {}

PushService::~PushService() {
    if (socket_) {
        // Detached before closing, so that the close cannot call back into an object being
        // destroyed.
        socket_->setDelegate(nullptr);
        socket_->close();
    }
}

bool PushService::connected() const {
    return socket_ && socket_->readyState() == WebSocketState::Open;
}

void PushService::registerDevice() {
    if (gatewayUrl_.empty()) {
        fail("no push service");
        return;
    }
    if (connected()) {
        socket_->send(nlohmann::json{{"register", deviceId_}}.dump());
        return;
    }
    wanted_ = true;
    // An attempt already under way serves this call too: several calls before the socket opens
    // lead to one register message.
    if (socket_ && socket_->readyState() == WebSocketState::Connecting) return;
    WebSocketOptions options;
    // The extra 64 bytes leave room for the JSON around a payload of full size.
    options.maxMessageBytes = kMaxPayloadBytes + 64;
    socket_ = WebSocket::Create(gatewayUrl_, options);
    if (!socket_) {
        fail("the push gateway's address is not usable");
        return;
    }
    socket_->setDelegate(this);
    socket_->open();
}

void PushService::webSocketDidOpen(WebSocket& socket) {
    if (!wanted_) return;
    wanted_ = false;
    socket.send(nlohmann::json{{"register", deviceId_}}.dump());
}

void PushService::webSocketDidReceiveMessage(WebSocket&, const std::string& text) {
    JsonReadFailure failure;
    auto parsed = ReadJson(text, &failure);
    if (!parsed || !parsed->is_object()) {
        DroppedMessages().Note(parsed ? "not a JSON object" : DescribeJsonFailure(failure));
        return;
    }
    const auto& message = *parsed;
    if (auto it = message.find("token"); it != message.end()) {
        const auto bytes =
            it->is_string() ? FromHex(it->get<std::string>()) : std::vector<std::uint8_t>{};
        // Empty here covers a value that is not a string, an empty text, an odd length and a
        // character that is not hexadecimal.
        if (bytes.empty() || bytes.size() > kMaxTokenBytes) {
            UnusableTokens().Note(it->is_string()
                                      ? "\"" + it->get<std::string>().substr(0, 80) + "\""
                                      : std::string("not a text"));
            return;
        }
        if (handlers_.token) handlers_.token(bytes);
        return;
    }
    if (auto it = message.find("payload"); it != message.end() && it->is_object()) {
        std::string payload = it->dump();
        // Measured on the text written out again, which is what the handler gets, not on the bytes
        // received.
        if (payload.size() > kMaxPayloadBytes) {
            DroppedMessages().Note("a payload of " + std::to_string(payload.size()) + " bytes");
            return;
        }
        if (handlers_.payload) handlers_.payload(payload);
    }
}

void PushService::webSocketDidFailWithError(WebSocket& socket, const std::string& error) {
    socket.setDelegate(nullptr);
    socket_.reset();
    if (wanted_) {
        // Cleared before the handler runs, so that a registerDevice call made from the handler
        // keeps the wanted_ it sets.
        wanted_ = false;
        fail(error);
    }
}

void PushService::webSocketDidClose(WebSocket& socket, int, const std::string&, bool) {
    // The next registration connects again.
    socket.setDelegate(nullptr);
    socket_.reset();
    if (wanted_) {
        wanted_ = false;
        fail("the push gateway closed the connection");
    }
}

void PushService::fail(const std::string& error) {
    if (handlers_.failed) handlers_.failed(error);
}

}  // namespace plat
