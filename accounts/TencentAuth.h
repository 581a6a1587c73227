#pragma once
// The QQ account: login on the platform's page inside the app, the user's
// profile, the QQ membership end date, QZone shares and Tencent Weibo posts;
// the session is kept in the credential store when caching is on.

#include <memory>

#include "accounts/PartnerAuth.h"
#include "platform/partners/TencentOAuth.h"

class TencentLoginView;

class TencentAuth : public OtherPlatformAuth, public partners::TencentSessionDelegate {
  public:
    static constexpr const char* kStoreKey = "TencentAuthData";

    explicit TencentAuth(bool cacheAuthData = true);
    ~TencentAuth() override;

    OtherPlatformAuthDelegate* delegate = nullptr;  // not owned
    std::unique_ptr<partners::TencentOAuth> tencentOAuth;
    std::string textContent, shareUrl;
    bool bCacheAuthData = true;

    Kind kind() const override { return Kind::Tencent; }
    void setDelegate(service::OtherPlatformAuthDelegate* d) override;
    void authorize() override;
    void authorizeWithParentView(ui::View* parent) override;
    void unAuthorize() override;
    bool isAuthorized() const override;
    bool isAuthExpired() const override;
    bool isAuthValid() const override;
    std::string getNickName() const override;
    void storeAuthData();
    void removeAuthData();
    void updateQQVipInfo() override;
    // `png`: the picture as PNG bytes, or nothing.
    void sendQQZoneMessageText(const std::string& text, const std::string& url,
                               const std::optional<std::string>& png);
    void sendTencentWeiboMessageText(const std::string& text,
                                     const std::optional<std::string>& png);

    static nlohmann::json profileFromUserInfo(const std::string& openId,
                                              const nlohmann::json& info);
    // The largest membership end date of a get_vip_info answer (0 when none).
    static double largestVipEnd(const nlohmann::json& answer);

    void tencentDidLogin(partners::TencentOAuth&) override;
    void tencentDidNotLogin(partners::TencentOAuth&, bool cancelled) override;
    void tencentDidLogout(partners::TencentOAuth&) override;
    void tencentDidAnswer(partners::TencentOAuth&, const std::string& api, int ret,
                          const nlohmann::json& answer) override;

  protected:
    std::string accountName() const override { return "QQ账号"; }
    OtherPlatformAuthDelegate* currentDelegate() const override { return delegate; }

  private:
    void addShare(const std::string& url, const std::string& summary,
                  const std::optional<std::string>& image);
    void loginFailed();
    std::shared_ptr<TencentLoginView> loginView_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
