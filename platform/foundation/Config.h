#pragma once
// Settings of the deployment: the service's hosts and other values that are
// not Info values. Built-in defaults, then the "settings" object of
// resources/config.json (or the file named by SHOWROOM_CONFIG), then
// environment variables SHOWROOM_ plus the key in upper case
// ("ApiHost" -> SHOWROOM_APIHOST).
//
// Hosts are base URLs with scheme, host and port ("http://api.example:8080");
// paths are added by their users.

#include <optional>
#include <string>

namespace plat {

namespace config_keys {
inline constexpr const char* kApiHost = "ApiHost";  // API entrance host (port 8080)
inline constexpr const char* kWebHost = "WebHost";  // web host: CDN, pages, patch, downloads
inline constexpr const char* kPayHost = "PayHost";  // payment API host (port 8080)
inline constexpr const char* kRoomLookupUrl = "RoomLookupUrl";  // room lookup address
inline constexpr const char* kSecondWebHost =
    "SecondWebHost";  // host[:port] of links in chat frames
inline constexpr const char* kPushGatewayUrl =
    "PushGatewayUrl";                                         // ws:// address of the push gateway
inline constexpr const char* kAppStoreHost = "AppStoreHost";  // host of the platform store's pages
inline constexpr const char* kAppStoreID = "AppStoreID";  // this edition's identifier in that store
// The service's six-digit number in card order ids ("-%s-"), default "100826".
inline constexpr const char* kCardGatewayNumber = "CardGatewayNumber";
// The merchant's Alipay partner id in the return scheme, default "2088000000000000".
inline constexpr const char* kAlipayPartnerID = "AlipayPartnerID";
// The web domain of the deposit promotion sentence (shown in capitals),
// default "SHOW.EXAMPLE.COM".
inline constexpr const char* kPromotionDomain = "PromotionDomain";
}  // namespace config_keys

class Config {
  public:
    static std::optional<std::string> Value(const std::string& key);
    static std::string Get(const std::string& key, const std::string& fallback = {});
    static long long GetInteger(const std::string& key, long long fallback = 0);
    // Tests and tools: replaces a value for the rest of the run.
    static void Set(const std::string& key, const std::string& value);
    static void Clear(const std::string& key);
    static void Reload();
};

}  // namespace plat
