#pragma once
// What the client knows of itself and of the service: the Info values the
// requests carry and the three hosts (settings "ApiHost", "WebHost",
// "PayHost": scheme, host and port, so a deployment can use https).

#include <string>

namespace service {

struct ClientSettings {
    std::string storeID;        // "StoreID", the distribution channel
    std::string shortVersion;   // "CFBundleShortVersionString"
    std::string bundleVersion;  // "CFBundleVersion"
    std::string apiHost;        // base URLs, no trailing slash
    std::string webHost;
    std::string payHost;
    double requestTimeout = 10;  // seconds ("HttpTimeout")
};

// The values in force (read from the bundle and the configuration).
ClientSettings clientSettings();

// Endpoints built from the hosts; the paths are the service's own.
std::string entranceUrl();            // API host + "/zorbel/entrance"
std::string cdnBaseUrl();             // web host + "/CDN/output"
std::string payPalOrderUrl();         // payment host + "/api8/s0"
std::string payPalConfirmationUrl();  // payment host + "/api8/s1"

}  // namespace service
