/*
 * Runs the registration form from input to logged-in session. onSubmitButton checks the fields and
 * hands a request to registration, whose reply arrives in registrationAnswered. That method turns
 * the reply into one code, shows a toast for a refusal, or fills myUserInfo, stores the login and
 * pushes the success page. The Done key on the password field takes the same path as the submit
 * button. loadView has to build the controls first, because the later methods use them without
 * null checks.
 */
#include "accounts/RUXORegistrationViewController.h"

#include "accounts/AccountRequest.h"
#include "accounts/AccountServices.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "accounts/RUXORegistrationSuccessViewController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Utf16.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"

namespace {

// Lengths count UTF-16 units rather than bytes: a common Chinese character is 1 unit although it
// takes 3 bytes in UTF-8, and an emoji beyond the basic plane is 2.
size_t Utf16Length(const std::string& text) {
    return ui::Utf16Length(text);
}

}  // namespace

RUXORegistrationViewController::RUXORegistrationViewController()
    : RUXOBaseViewController("RUXORegistrationViewController"),
      myUserInfo(std::make_shared<service::MeInfo>()) {
    setTitle(plat::Localized("User Registration"));
}

// The fields hold this controller as a raw delegate pointer and are shared objects that may
// outlive it, so the pointers are cleared here. The null checks cover a controller whose loadView
// never ran.
RUXORegistrationViewController::~RUXORegistrationViewController() {
    if (nicknameLabel) nicknameLabel->delegate = nullptr;
    if (pswordLabel) pswordLabel->delegate = nullptr;
}

void RUXORegistrationViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 520});
    root->setBackgroundColor(ui::Color::White(0.95));
    nicknameLabel = std::make_shared<ui::TextField>(ui::Rect{70, 30, 400, 44});
    nicknameLabel->returnKeyType = ui::ReturnKeyType::Next;
    pswordLabel = std::make_shared<ui::TextField>(ui::Rect{70, 86, 400, 44});
    pswordLabel->secureTextEntry = true;
    pswordLabel->returnKeyType = ui::ReturnKeyType::Done;
    for (auto* f : {nicknameLabel.get(), pswordLabel.get()}) f->delegate = this;

    // Starts unselected while the password field is secure; onShowPasswordButton flips both
    // together, so selected means the password is readable.
    showPasswordButton = std::make_shared<ui::Button>(ui::Rect{70, 136, 200, 30});
    licenseButton = std::make_shared<ui::Button>(ui::Rect{70, 176, 30, 30});
    // The form starts with the terms accepted and submit enabled.
    licenseButton->setSelected(true);
    licenseButton->setTitle("☐");
    licenseButton->setTitle("☑", ui::ControlStateSelected);
    licenseLinkButton = std::make_shared<ui::Button>(ui::Rect{106, 176, 300, 30});
    licenseLinkButton->setTitle("使用条款和隐私政策");
    submitButton = std::make_shared<ui::Button>(ui::Rect{70, 220, 400, 44});
    for (auto* b : {showPasswordButton.get(), licenseButton.get(), licenseLinkButton.get()})
        b->setTitleColor(ui::Color::White(0.3));
    // White on the orange submit button, as on the login dialog's.
    submitButton->setTitleColor(ui::Color::White(1.0));

    submitButton->addTarget(
        this, [this](ui::Control* s) { onSubmitButton(s); }, ui::ControlEventTouchUpInside);
    showPasswordButton->addTarget(
        this, [this](ui::Control* s) { onShowPasswordButton(s); }, ui::ControlEventTouchUpInside);
    licenseButton->addTarget(
        this, [this](ui::Control* s) { onLicenseButton(s); }, ui::ControlEventTouchUpInside);
    licenseLinkButton->addTarget(
        this, [this](ui::Control* s) { onLicenseLinkButton(s); }, ui::ControlEventTouchUpInside);
    for (const ui::ViewPtr& v :
         std::initializer_list<ui::ViewPtr>{nicknameLabel, pswordLabel, showPasswordButton,
                                            licenseButton, licenseLinkButton, submitButton})
        root->addSubview(v);
    setView(root);
}

void RUXORegistrationViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    nicknameLabel->placeholder = plat::Localized("Username");
    pswordLabel->placeholder = plat::Localized("Password");
    submitButton->setTitle(plat::Localized("Submit"), ui::ControlStateNormal);
    showPasswordButton->setTitle(plat::Localized("Show Password"), ui::ControlStateNormal);
    RUXOIconManager::setBackgroundImageForButton(submitButton.get(), "zc-btn-1-n.png",
                                                 "zc-btn-1-p.png");
    // One stretched image serves both fields because loadView gives them the same 400 by 44 size;
    // if the sizes ever differ, each needs its own.
    auto background = RUXOIconManager::scaleStretchableImageWithControlSize(
        gfx::ImageNamed("zc-at-1.png"), nicknameLabel->frame().size);
    nicknameLabel->background = background;
    pswordLabel->background = background;
}

bool RUXORegistrationViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait;
}

void RUXORegistrationViewController::touchesEnded(const ui::TouchSet& touches) {
    nicknameLabel->resignFirstResponder();
    pswordLabel->resignFirstResponder();
    RUXOBaseViewController::touchesEnded(touches);
}

// Next moves the focus from the name to the password, and Done on the password submits. The old
// field gives up the focus before the other one takes it.
std::optional<bool> RUXORegistrationViewController::textFieldShouldReturn(ui::TextField* field) {
    field->resignFirstResponder();
    if (field == nicknameLabel.get())
        pswordLabel->becomeFirstResponder();
    else if (field == pswordLabel.get())
        onSubmitButton(nullptr);
    return true;
}

std::optional<bool> RUXORegistrationViewController::textFieldShouldChangeCharactersInRange(
    ui::TextField*, size_t, size_t, const std::string& text) {
    // Compares the whole replacement text with a single space and refuses that edit. It applies to
    // both fields, since they share this delegate and the field argument is ignored.
    return text != " ";
}

void RUXORegistrationViewController::onSubmitButton(ui::Control*) {
    nicknameLabel->resignFirstResponder();
    pswordLabel->resignFirstResponder();
    // The Done key calls this method directly and so bypasses the button. Without this test, a
    // user who has unticked the terms could still submit from the keyboard.
    if (!submitButton->isEnabled()) return;
    const std::string& name = nicknameLabel->text();
    const std::string& password = pswordLabel->text();
    size_t nameLength = Utf16Length(name);
    // Both bounds are inclusive: 3 and 20 units pass, 2 and 21 stop here. One emoji of 2 units
    // plus one letter makes 3 and passes.
    if (nameLength < 3 || nameLength > 20) {
        showToastView(plat::Localized("Username not long enough."));
        return;
    }
    if (!RUXOTools::validNickname(name)) {
        showToastView(plat::Localized("Username contain bad words."));
        return;
    }
    size_t passwordLength = Utf16Length(password);
    // Accepts 6 to 16 units inclusive, so 5 or 17 ends the attempt before the network is touched.
    if (passwordLength < 6 || passwordLength > 16) {
        showToastView(plat::Localized("Password Not Long Enough"));
        return;
    }
    if (!RUXOTools::checkNetworkConnection(this)) return;
    // Raised only after every local check has passed, since registrationAnswered is what takes it
    // down again; an early return after this point would leave it on screen.
    showLoadingView(plat::Localized("Registering..."));
    service::HttpRequestRegisterParam request;
    request.username = name;
    request.psword = password;
    registration(request);
}

void RUXORegistrationViewController::onShowPasswordButton(ui::Control*) {
    pswordLabel->resignFirstResponder();
    showPasswordButton->setSelected(!showPasswordButton->isSelected());
    pswordLabel->secureTextEntry = !pswordLabel->secureTextEntry;
}

void RUXORegistrationViewController::onLicenseButton(ui::Control* sender) {
    auto* box = sender ? sender : licenseButton.get();
    // Reads the box before it is flipped, so the order matters. Ticked at first: submit is
    // disabled, then the box is cleared. Swapping the two lines would enable submit exactly when
    // the terms are not accepted.
    submitButton->setEnabled(!box->isSelected());
    box->setSelected(!box->isSelected());
}

void RUXORegistrationViewController::onLicenseLinkButton(ui::Control*) {
    auto page = std::make_shared<RUXOAnnouncementViewController>();
    page->strTitle = "使用条款和隐私政策";
    page->strUrl = plat::Bundle::Main().PathForResource("license.doc");
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

void RUXORegistrationViewController::registration(
    const service::HttpRequestRegisterParam& request) {
    // The caller's request is a local of onSubmitButton, so the copy gives the request data a
    // lifetime of its own.
    auto param = std::make_shared<service::HttpRequestRegisterParam>(request);
    // The callback holds this strong reference, which keeps the controller alive until the answer
    // is handled even if the page is popped. It requires the controller to be owned by a
    // shared_ptr.
    auto self = std::static_pointer_cast<RUXORegistrationViewController>(shared_from_this());
    RunAccountRequest(
        "registration", param, self,
        [self](const std::optional<std::string>& answer) { self->registrationAnswered(answer); });
}

void RUXORegistrationViewController::registrationAnswered(
    const std::optional<std::string>& answer) {
    hideLoadingView();
    std::optional<nlohmann::json> json;
    if (answer) json = service::parseJSONObject(*answer);
    // The code starts at -1, which leads to the general failure toast, and stays there when no
    // answer came or it did not parse as an object.
    int tagCode = json ? service::jsonIntForKey(*json, "TagCode", -1) : -1;
    // An object without TagCode counts as success: {"loginResult": {}} first yields -1 and becomes
    // 0 here, while {"TagCode": 1020103} keeps its value.
    if (json && !json->contains("TagCode")) tagCode = 0;
    switch (tagCode) {
        case 0:
            break;
        case kNameInUseTagCode:
            showToastView(plat::Localized("This name is inuse."));
            return;
        case kTooManyRegistrationsTagCode:
            showToastView("您的注册次数已达到上限");
            return;
        case kBlacklistedTagCode:
            showToastView("您已被加入黑名单限制注册");
            return;
        default:
            showToastView(plat::Localized("Registration Failed"));
            return;
    }
    // Dereferencing json is valid here because code 0 can only come from a parsed object; a
    // missing one stays at -1 and has already returned.
    myUserInfo->followArray = RecommendedUsers(*json, true);
    // A missing or non-object loginResult is tolerated: the login continues with myUserInfo as it
    // stands.
    if (auto r = json->find("loginResult"); r != json->end() && r->is_object())
        service::setJSONObjectValue(*r, *myUserInfo);
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    mgr.setUserDetailInfo(myUserInfo);
    // Takes the credentials from the fields, not from the request that was sent, so it stores what
    // they contain when the answer arrives.
    mgr.saveLogin(service::kLoginTypePassword, nicknameLabel->text(), pswordLabel->text(),
                  std::nullopt);
    plat::UserDefaults::Standard().removeObjectForKey(service::session_keys::kGuestUserId);
    plat::UserDefaults::Standard().synchronize();

    auto success = std::make_shared<RUXORegistrationSuccessViewController>();
    // The success page shares this MeInfo with the login manager, so a change made through one is
    // seen by the other.
    success->myInfo = myUserInfo;
    success->loginStatusChangedDelegate = loginStatusChangedDelegate;
    if (auto* nav = navigationController()) nav->pushViewController(success, true);
    if (auto& check = AccountServices::shared().checkFirstRecharge) check();
    // Told last, when the user info, the saved login and the removal of the guest id are already
    // in place for the listener to read.
    if (loginStatusChangedDelegate) loginStatusChangedDelegate->loginStatusChanged();
}
