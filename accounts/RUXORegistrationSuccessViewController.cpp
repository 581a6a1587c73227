/*
 * Shows a newly registered user's id and nickname, lets them pick a gender and sends the profile
 * before entering the app. The page works on one shared myInfo: viewDidLoad reads it, the gender
 * buttons write to it, and the Enter button copies it into the request. Once the request is
 * answered, that same object becomes the logged in user's info, the delegate is told and the
 * dialog is closed. A failed update is only logged and does not hold up the login.
 */
#include "accounts/RUXORegistrationSuccessViewController.h"

#include "accounts/AccountRequest.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/NamedImages.h"
#include "service/LoginUserInfoMgr.h"

namespace {
constexpr const char* kTag = "Registration";
}

// myInfo starts as an empty object, so the page can read it without a null check. Its real values
// have to be in place before viewDidLoad, which fills the labels only once.
RUXORegistrationSuccessViewController::RUXORegistrationSuccessViewController()
    : RUXOBaseViewController("RUXORegistrationSuccessViewController"),
      myInfo(std::make_shared<service::MeInfo>()) {}

void RUXORegistrationSuccessViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 520});
    root->setBackgroundColor(ui::Color::White(0.95));
    upBgImageView = std::make_shared<ui::ImageView>(ui::Rect{40, 20, 460, 160});
    downBgImageView = std::make_shared<ui::ImageView>(ui::Rect{40, 200, 460, 220});
    userIdLabel = std::make_shared<ui::Label>(ui::Rect{70, 40, 400, 30});
    nicknameLabel = std::make_shared<ui::Label>(ui::Rect{70, 80, 400, 30});
    maleButton = std::make_shared<ui::Button>(ui::Rect{70, 124, 120, 36});
    maleButton->setTitle("男");
    // onGenderButton tells the buttons apart by tag 0 alone, so kFemaleButtonTag must stay
    // different from 0.
    maleButton->setTag(0);
    femaleButton = std::make_shared<ui::Button>(ui::Rect{210, 124, 120, 36});
    femaleButton->setTitle("女");
    femaleButton->setTag(kFemaleButtonTag);
    for (auto* b : {maleButton.get(), femaleButton.get()}) {
        b->setTitleColor(ui::Color::White(0.4));
        // A deep pink that reads on white.
        b->setTitleColor(ui::Color::RGBA8(200, 0, 110), ui::ControlStateSelected);
        b->addTarget(
            this, [this](ui::Control* s) { onGenderButton(s); }, ui::ControlEventTouchUpInside);
    }
    recommendedScrollView = std::make_shared<ui::ScrollView>(ui::Rect{40, 200, 460, 220});
    enterButton = std::make_shared<ui::Button>(ui::Rect{70, 440, 400, 44});
    enterButton->setTitle(plat::Localized("Enter"));
    enterButton->setTitleColor(ui::Color::White(1.0));  // on the orange button
    enterButton->addTarget(
        this, [this](ui::Control* s) { onEnterButton(s); }, ui::ControlEventTouchUpInside);
    // The two background images are added first so that the labels, buttons and scroll view lie
    // above them; the scroll view has exactly the frame of the lower one. The explicit ViewPtr
    // list turns the different pointer types into one.
    for (const ui::ViewPtr& v : std::initializer_list<ui::ViewPtr>{
             upBgImageView, downBgImageView, userIdLabel, nicknameLabel, maleButton, femaleButton,
             recommendedScrollView, enterButton})
        root->addSubview(v);
    setView(root);
}

void RUXORegistrationSuccessViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("RegisterSuccess"));
    // With neither a left item nor a back button, the bar offers no way back to the page before
    // this one.
    navigationItem().leftBarButtonItem = nullptr;
    navigationItem().hidesBackButton = true;
    upBgImageView->setImage(RUXOIconManager::scaleStretchableImageWithControlSize(
        gfx::ImageNamed("enrol-bg-1"), upBgImageView->frame().size));
    userIdLabel->setText(std::to_string(myInfo->userId));
    nicknameLabel->setText(myInfo->nickname.value_or(""));
    // Any gender value other than 0 selects the male button, and 0 selects the female one.
    if (myInfo->gender != 0)
        maleButton->setSelected(true);
    else
        femaleButton->setSelected(true);
    RUXOIconManager::setBackgroundImageForButton(enterButton.get(), "zc-btn-1-n.png",
                                                 "zc-btn-1-p.png");
}

bool RUXORegistrationSuccessViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait;
}

void RUXORegistrationSuccessViewController::onGenderButton(ui::Control* sender) {
    if (!sender) return;
    // Tag and gender value run opposite ways: the male button has tag 0 but stores gender 1, and
    // the female button stores 0. Both buttons are set on each tap, so exactly one stays selected,
    // even when the selected one is tapped again.
    bool male = sender->tag() == 0;
    maleButton->setSelected(male);
    femaleButton->setSelected(!male);
    myInfo->gender = male ? 1 : 0;
}

void RUXORegistrationSuccessViewController::onEnterButton(ui::Control*) {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    // Comes after the network check, because only the answer handler takes the loading view down.
    showLoadingView(plat::Localized("Logging in..."));
    service::HttpRequestUpdateInfoAfterRegisterParam request;
    request.userId = myInfo->userId;
    request.token = myInfo->token;
    request.gender = myInfo->gender;
    request.nickname = myInfo->nickname;
    request.followedIds = std::string();
    updateInfoAfterRegister(request);
}

void RUXORegistrationSuccessViewController::updateInfoAfterRegister(
    const service::HttpRequestUpdateInfoAfterRegisterParam& request) {
    auto param = std::make_shared<service::HttpRequestUpdateInfoAfterRegisterParam>(request);
    // The handler holds self, which keeps the page and its myInfo alive until the answer has been
    // handled.
    auto self = std::static_pointer_cast<RUXORegistrationSuccessViewController>(shared_from_this());
    RunAccountRequest(
        "updateInfoAfterRegister", param, self, [self](const std::optional<std::string>& answer) {
            self->hideLoadingView();
            std::optional<int> tagCode = AnswerTagCode(answer);
            if (tagCode == 0)
                plat::Logf(plat::LogLevel::Info, kTag, "update success");
            else
                plat::Logf(plat::LogLevel::Warning, kTag, "TagCode: %d", tagCode.value_or(0));
            // This runs whatever the tag code was. The user info is set before the delegate is
            // called, so a delegate that asks the manager for the current user gets this one.
            service::LoginUserInfoMgr::sharedInstance().setUserDetailInfo(self->myInfo);
            if (self->loginStatusChangedDelegate)
                self->loginStatusChangedDelegate->loginStatusChanged();
            // The cast gives null when there is no navigation controller or it is of another type,
            // and then nothing is closed here.
            if (auto* dialog =
                    dynamic_cast<DialogNavigationController*>(self->navigationController()))
                dialog->onCloseDialog(nullptr);
        });
}
