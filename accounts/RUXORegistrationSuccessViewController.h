#pragma once
// The page right after a registration: the new id and nickname, the gender
// choice, and "enter", which sends the after-registration update and closes
// the dialog.

#include <memory>

#include "accounts/LoginStatusChangedDelegate.h"
#include "app/RUXOBaseViewController.h"
#include "platform/ui/ScrollView.h"
#include "service/AccountRequests.h"
#include "service/UserInfo.h"

class RUXORegistrationSuccessViewController : public RUXOBaseViewController {
  public:
    static constexpr int kFemaleButtonTag = 1;

    RUXORegistrationSuccessViewController();

    std::shared_ptr<ui::ImageView> upBgImageView, downBgImageView;
    std::shared_ptr<ui::Label> userIdLabel, nicknameLabel;
    std::shared_ptr<ui::Button> maleButton, femaleButton, enterButton;
    std::shared_ptr<ui::ScrollView> recommendedScrollView;
    std::shared_ptr<service::MeInfo> myInfo;
    LoginStatusChangedDelegate* loginStatusChangedDelegate = nullptr;  // not owned

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

    void onGenderButton(ui::Control* sender);
    void onEnterButton(ui::Control* sender);
    void updateInfoAfterRegister(const service::HttpRequestUpdateInfoAfterRegisterParam& request);
};
