#include "service/ClientSettings.h"

#include <mutex>

namespace service {

namespace {
std::mutex gMutex;
ClientSettings& settingsRef() {
    static ClientSettings s;
    return s;
}
}  // namespace

std::string ServiceHost::base() const {
    std::string out = (scheme.empty() ? std::string("http") : scheme) + "://" + host;
    if (port > 0) out += ":" + std::to_string(port);
    return out;
}

ClientSettings clientSettings() {
    std::lock_guard<std::mutex> lock(gMutex);
    return settingsRef();
}

void setClientSettings(const ClientSettings& settings) {
    std::lock_guard<std::mutex> lock(gMutex);
    settingsRef() = settings;
}

std::string entranceUrl() {
    return clientSettings().apiHost.base() + "/zorbel/entrance";
}
std::string cdnBaseUrl() {
    return clientSettings().webHost.base() + "/CDN/output";
}
std::string payPalOrderUrl() {
    return clientSettings().payHost.base() + "/api8/s0";
}
std::string payPalConfirmationUrl() {
    return clientSettings().payHost.base() + "/api8/s1";
}

}  // namespace service
