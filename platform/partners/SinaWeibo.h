#pragma once
// Sina Weibo client stand-in: an OAuth 2.0 authorisation-code session against
// the partner's host (a setting), its authorise page shown inside the app by
// whoever installs `presentAuthorizePage`, the code exchanged for a token, and
// the partner's JSON API with the token. Every answer reaches the delegates on
// the main run loop.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include "platform/partners/Exchanges.h"

namespace ui {
class View;
}

namespace partners {

class SinaWeibo;

class SinaWeiboDelegate {
  public:
    virtual ~SinaWeiboDelegate() = default;
    virtual void sinaweiboDidLogIn(SinaWeibo&) = 0;
    virtual void sinaweiboDidLogOut(SinaWeibo&) = 0;
    virtual void sinaweiboLogInDidCancel(SinaWeibo&) = 0;
    virtual void sinaweiboLogInDidFailWithError(SinaWeibo&, const std::string& error) = 0;
    virtual void sinaweiboAccessTokenInvalidOrExpired(SinaWeibo&, const std::string& error) = 0;
};

class SinaWeiboRequestDelegate {
  public:
    virtual ~SinaWeiboRequestDelegate() = default;
    // `url` is the request's whole address; callers tell requests apart by its ending.
    virtual void requestDidFinishLoadingWithResult(const std::string& url,
                                                   const nlohmann::json& result) = 0;
    virtual void requestDidFailWithError(const std::string& url, const std::string& error) = 0;
};

// What the authorise page reports to the session.
class SinaWeiboAuthorizeViewDelegate {
  public:
    virtual ~SinaWeiboAuthorizeViewDelegate() = default;
    virtual void authorizeViewDidRecieveAuthorizationCode(const std::string& code) = 0;
    virtual void authorizeViewDidFailWithErrorInfo(
        const std::map<std::string, std::string>& info) = 0;
    virtual void authorizeViewDidCancel() = 0;
};

class SinaWeibo : public SinaWeiboAuthorizeViewDelegate {
  public:
    // Setting naming the partner's base address ("https://host").
    static constexpr const char* kHostSetting = "SinaWeiboHost";

    SinaWeibo(std::string appKey, std::string appSecret, std::string redirectURI,
              SinaWeiboDelegate* delegate);
    ~SinaWeibo() override;

    std::string accessToken, userID, nickName;
    double expirationDate = 0;              // seconds since 1970; 0 = none
    ui::View* parentView = nullptr;         // not owned
    SinaWeiboDelegate* delegate = nullptr;  // not owned

    bool isLoggedIn() const;
    bool isAuthorizeExpired() const;
    bool isAuthValid() const;

    // A valid session reports success at once; otherwise the session is
    // cleared and the authorise page is presented.
    void logIn();
    void logOut();
    bool handleOpenURL(const std::string&) { return false; }
    // The app came to the front again; counted, since a sign-in handed to
    // another application would be settled here.
    void applicationDidBecomeActive() { ++activations; }
    int activations = 0;

    // Shows the authorise page for these parameters (installed by the app).
    std::function<void(SinaWeibo&, const std::map<std::string, std::string>&)> presentAuthorizePage;

    static std::string host();
    // The authorise page's address for the parameters.
    static std::string authorizeURL(const std::map<std::string, std::string>& params);
    // The OAuth base every redirect through the partner starts with.
    static std::string oauthBase();

    // GET or POST "host/2/<path>" with the token; `picture` (PNG bytes) makes
    // it a multipart upload of field "pic".
    void requestWithURL(const std::string& path, const std::map<std::string, std::string>& params,
                        const std::string& httpMethod, SinaWeiboRequestDelegate* requestDelegate,
                        std::optional<std::string> picture = std::nullopt);

    void authorizeViewDidRecieveAuthorizationCode(const std::string& code) override;
    void authorizeViewDidFailWithErrorInfo(const std::map<std::string, std::string>& info) override;
    void authorizeViewDidCancel() override;

  private:
    void clear();
    std::string appKey_, appSecret_, redirectURI_;
    Exchanges exchanges_;
};

}  // namespace partners
