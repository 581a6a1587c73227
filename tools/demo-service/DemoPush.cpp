/*
 * Answers a frame holding a string under "register" with a token computed from that string, and
 * pushes payloads through the same socket server, wrapped in an object. The script is set before
 * the server starts, so the first client already finds it.
 */
#include "tools/demo-service/DemoPush.h"

namespace demo {

std::string DemoPush::TokenFor(const std::string& deviceId) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < deviceId.size() && i < 32; ++i) {
        // Unsigned, so that a byte above 127 cannot become a negative index: 0xE9 gives 14 and 9,
        // "e9".
        const auto b = static_cast<unsigned char>(deviceId[i]);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out.empty() ? "00" : out;
}

bool DemoPush::Start() {
    server_.SetScript([](int, const std::string& text,
                         const std::function<void(const std::string&)>& reply) {
        const auto message = nlohmann::json::parse(text, nullptr, false);
        if (!message.is_object() || !message.contains("register") ||
            !message["register"].is_string())
            return;
        reply(nlohmann::json{{"token", TokenFor(message["register"].get<std::string>())}}.dump());
    });
    return server_.Start();
}

void DemoPush::Stop() {
    server_.Stop();
}

bool DemoPush::Send(const nlohmann::json& payload) {
    if (server_.OpenCount() == 0) return false;
    server_.Push(nlohmann::json{{"payload", payload}}.dump());
    return true;
}

}  // namespace demo
