/*
 * Reads the bundle and configuration into a fresh ClientSettings on each call, and joins its hosts
 * with fixed paths to form the endpoint URLs. Nothing is kept between calls, so each URL function
 * reads all the values again.
 */
#include "service/ClientSettings.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "service/JSONMapping.h"

namespace service {

namespace {
std::string hostSetting(const char* key) {
    std::string base = plat::Config::Get(key);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}
}  // namespace

ClientSettings clientSettings() {
    ClientSettings s;
    plat::Bundle& bundle = plat::Bundle::Main();
    s.storeID = bundle.InfoString("StoreID");
    s.shortVersion = bundle.InfoString("CFBundleShortVersionString");
    s.bundleVersion = bundle.InfoString("CFBundleVersion");
    s.apiHost = hostSetting(plat::config_keys::kApiHost);
    s.webHost = hostSetting(plat::config_keys::kWebHost);
    s.payHost = hostSetting(plat::config_keys::kPayHost);
    if (auto t = plat::Config::Value("HttpTimeout")) {
        double v = textDoubleValue(*t);
        // A value that is not above zero leaves the default of 10 seconds in force.
        if (v > 0) s.requestTimeout = v;
    }
    return s;
}

std::string entranceUrl() {
    return clientSettings().apiHost + "/zorbel/entrance";
}
std::string cdnBaseUrl() {
    return clientSettings().webHost + "/CDN/output";
}
std::string payPalOrderUrl() {
    return clientSettings().payHost + "/api8/s0";
}
std::string payPalConfirmationUrl() {
    return clientSettings().payHost + "/api8/s1";
}

}  // namespace service
