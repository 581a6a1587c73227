#pragma once
// The Sina Weibo account: login through the partner's authorise page inside
// the app, the user's profile, status posts; the session is kept in the
// credential store.

#include <memory>

#include "accounts/PartnerAuth.h"
#include "platform/partners/SinaWeibo.h"

class SinaWeiboAuthorizeView;

class SinaWeiboAuth : public OtherPlatformAuth,
                      public partners::SinaWeiboDelegate,
                      public partners::SinaWeiboRequestDelegate {
  public:
    static constexpr const char* kStoreKey = "SinaWeiboAuthData";

    SinaWeiboAuth();
    ~SinaWeiboAuth() override;

    OtherPlatformAuthDelegate* delegate = nullptr;  // not owned
    std::unique_ptr<partners::SinaWeibo> sinaweibo;

    Kind kind() const override { return Kind::SinaWeibo; }
    void setDelegate(service::OtherPlatformAuthDelegate* d) override;
    void authorize() override;
    void authorizeWithParentView(ui::View* parent) override;
    void unAuthorize() override;
    bool isAuthorized() const override;
    bool isAuthExpired() const override;
    bool isAuthValid() const override;
    std::string getNickName() const override;
    bool handleOpenURL(const std::string& url);
    void applicationDidBecomeActive();
    void storeAuthData();
    void removeAuthData();
    // Posts a text with an application image by name (or none when empty).
    void sendMessageTextAndImage(const std::string& text, const std::string& imageName) override;
    // Posts a text with a picture (PNG bytes) or none.
    void sendMessageText(const std::string& text, const std::optional<std::string>& png);

    // The partner profile handed to the delegate, from the "users/show.json" answer.
    static nlohmann::json profileFromResult(const std::string& userId,
                                            const nlohmann::json& result);

    void sinaweiboDidLogIn(partners::SinaWeibo&) override;
    void sinaweiboDidLogOut(partners::SinaWeibo&) override;
    void sinaweiboLogInDidCancel(partners::SinaWeibo&) override;
    void sinaweiboLogInDidFailWithError(partners::SinaWeibo&, const std::string& error) override;
    void sinaweiboAccessTokenInvalidOrExpired(partners::SinaWeibo&,
                                              const std::string& error) override;
    void requestDidFinishLoadingWithResult(const std::string& url,
                                           const nlohmann::json& result) override;
    void requestDidFailWithError(const std::string& url, const std::string& error) override;

  protected:
    std::string accountName() const override { return "新浪微博账号"; }
    OtherPlatformAuthDelegate* currentDelegate() const override { return delegate; }

  private:
    void loginFailed();
    std::shared_ptr<SinaWeiboAuthorizeView> authView_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
