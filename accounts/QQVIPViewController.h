#pragma once
// The page that explains the QQ membership privileges and checks the user's
// membership through a fresh QQ login (binding the QQ account first when the
// user logged in some other way).

#include <memory>

#include "accounts/PartnerAuth.h"
#include "app/RUXOBaseViewController.h"

class TencentAuth;

class QQVIPViewController : public RUXOBaseViewController, public OtherPlatformAuthDelegate {
  public:
    QQVIPViewController();
    ~QQVIPViewController() override;

    std::shared_ptr<ui::Button> loginBtn;
    std::shared_ptr<TencentAuth> tencent;  // held while a QQ login runs

    void loadView() override;
    void viewDidLoad() override;
    void onLoginBtnClicked(ui::Control* sender);

    void otherPlatformDidAutherized(::OtherPlatformAuth*) override;
    void otherPlatformDidAutherizedWithUserInfo(::OtherPlatformAuth*,
                                                const std::optional<nlohmann::json>& info) override;
    void otherPlatformDidAuthCancelled(::OtherPlatformAuth*) override;
    void otherPlatformDidUpdateQQVipInfo(::OtherPlatformAuth*, bool updated) override;

  private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
