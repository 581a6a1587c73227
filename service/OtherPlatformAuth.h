#pragma once
// What the session manager needs of the partner-platform account objects. The
// account screens supply the real ones (Sina Weibo, QQ, the partner adapter
// accounts, WeChat) through LoginUserInfoMgr::setPartnerFactory().

namespace service {

class OtherPlatformAuthDelegate {
  public:
    virtual ~OtherPlatformAuthDelegate() = default;
};

class OtherPlatformAuth {
  public:
    virtual ~OtherPlatformAuth() = default;
    // Held without ownership; nothing stops all callbacks.
    virtual void setDelegate(OtherPlatformAuthDelegate* delegate) = 0;
    // Logs the partner session out (and forgets its saved session).
    virtual void unAuthorize() = 0;
};

class WeiXinAPIDelegate {
  public:
    virtual ~WeiXinAPIDelegate() = default;
};

class WeiXinAPI {
  public:
    virtual ~WeiXinAPI() = default;
    virtual void setDelegate(WeiXinAPIDelegate* delegate) = 0;
};

}  // namespace service
