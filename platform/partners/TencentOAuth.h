#pragma once
// Tencent QQ open-platform client stand-in: an in-app login page (presented
// by whoever installs `presentLoginPage`) that ends on the redirect address
// with the token in its fragment, and the platform's JSON API with the token.
// Every answer reaches the delegate on the main run loop.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>
#include "platform/partners/Exchanges.h"

namespace ui {
class View;
}

namespace partners {

class TencentOAuth;

class TencentSessionDelegate {
  public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin(TencentOAuth&) = 0;
    virtual void tencentDidNotLogin(TencentOAuth&, bool cancelled) = 0;
    virtual void tencentDidLogout(TencentOAuth&) = 0;
    // An API answer: `api` is the call's name ("get_user_info", "get_vip_info",
    // "upload_pic", "add_share", "add_t", "add_pic_t"), `ret` its return code
    // (-1 when no readable answer came).
    virtual void tencentDidAnswer(TencentOAuth&, const std::string& api, int ret,
                                  const nlohmann::json& answer) = 0;
};

class TencentOAuth {
  public:
    static constexpr const char* kHostSetting = "QQHost";

    TencentOAuth(std::string appId, TencentSessionDelegate* delegate);
    ~TencentOAuth();

    std::string accessToken, openId, nickName, redirectURI;
    double expirationDate = 0;                   // seconds since 1970; 0 = none
    ui::View* parentView = nullptr;              // not owned
    TencentSessionDelegate* delegate = nullptr;  // not owned

    bool isSessionValid() const;
    // A valid session with an open id reports success at once; otherwise the
    // login page is presented (always inside the app).
    void authorize(const std::vector<std::string>& permissions, bool inSafari);
    void logout();

    std::function<void(TencentOAuth&, const std::string& url)> presentLoginPage;
    // The login page reached the redirect address (its fragment carries
    // access_token, expires_in and openid) or was closed.
    void loginPageDidRedirect(const std::string& url);
    void loginPageDidCancel();

    static std::string host();
    std::string loginURL(const std::vector<std::string>& permissions) const;

    void getUserInfo();
    void getVipInfo();
    // `picture`: PNG bytes, uploaded as field "picture" (posts: "pic").
    void uploadPic(const std::string& picture, const std::string& title,
                   const std::string& photodesc);
    void addShare(const std::vector<std::pair<std::string, std::string>>& fields);
    void addT(const std::string& content);
    void addPicT(const std::string& content, const std::string& picture);

  private:
    void call(const std::string& api, const std::string& path, bool post,
              std::vector<std::pair<std::string, std::string>> fields,
              std::optional<std::string> picture = std::nullopt,
              const std::string& pictureField = "picture");
    std::string appId_;
    Exchanges exchanges_;
};

}  // namespace partners
