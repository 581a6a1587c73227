#pragma once
// The partner applications' registrations: settings of the deployment, never
// shown to users (see plat::Config for where settings come from).

#include <string>

#include "platform/foundation/Config.h"

namespace partner_settings {
inline std::string Get(const char* key, const char* fallback = "") {
    return plat::Config::Get(key, fallback);
}
inline constexpr const char* kSinaWeiboAppKey = "SinaWeiboAppKey";
inline constexpr const char* kSinaWeiboAppSecret = "SinaWeiboAppSecret";
inline constexpr const char* kSinaWeiboRedirectURI = "SinaWeiboRedirectURI";  // "http://"
inline constexpr const char* kQQAppId = "QQAppId";
inline constexpr const char* kQQRedirectURI = "QQRedirectURI";
inline constexpr const char* kWebSiteUrl = "WebSiteUrl";  // QZone "fromurl"
inline constexpr const char* kTencentWeiboAccount = "TencentWeiboAccount";
inline constexpr const char* kWeChatAppId = "WeChatAppId";
}  // namespace partner_settings
