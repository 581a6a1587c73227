#pragma once
// What the client knows of itself and of the service's hosts: the Info values
// the requests carry and the three hosts with their built-in defaults.

#include <string>

namespace service {

struct ServiceHost {
    std::string scheme;
    std::string host;
    int port = 0;  // 0: the scheme's default

    // "scheme://host[:port]", no trailing slash.
    std::string base() const;
};

struct ClientSettings {
    std::string storeID = "600";          // distribution channel
    std::string shortVersion = "1.0.0";   // CFBundleShortVersionString
    std::string bundleVersion = "10000";  // CFBundleVersion
    ServiceHost apiHost{"http", "api.showroom.example", 8080};
    ServiceHost webHost{"http", "www.showroom.example", 0};
    ServiceHost payHost{"http", "pay.showroom.example", 8080};
};

// A copy of the settings in force; safe from any thread.
ClientSettings clientSettings();
// Replaces the settings (start-up and tests).
void setClientSettings(const ClientSettings& settings);

// Endpoints built from the hosts; the paths are the service's own.
std::string entranceUrl();            // API host + "/zorbel/entrance"
std::string cdnBaseUrl();             // web host + "/CDN/output"
std::string payPalOrderUrl();         // payment host + "/api8/s0"
std::string payPalConfirmationUrl();  // payment host + "/api8/s1"

}  // namespace service
