/*
 * Runs the login page: a name and password form and four partner rows, which all end in one login
 * request and one answer handler. A partner login first receives a profile and keeps it in myInfo;
 * if the service does not know the account, that profile is used to register it. The same object
 * can also log in from saved data, and a non-null delegate marks that mode: results then go to the
 * delegate instead of to toasts and the dialog.
 */
#include "accounts/RUXOLoginViewController.h"

#include "accounts/AccountRequest.h"
#include "accounts/AccountServices.h"
#include "accounts/RUXORegistrationSuccessViewController.h"
#include "accounts/RUXORegistrationViewController.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"

namespace {

constexpr const char* kTag = "Login";
using service::LoginUserInfoMgr;

// The flag tells whether text is a key to look up in the localized strings or is shown as it
// stands.
struct PartnerRow {
    const char* text;
    bool localized;
    const char* icon;
};
// The order is tied to the switch in preparePartner, which picks the partner by row number. A new
// row also needs the count of 4 changed in the row count, the cell's range check and the table's
// frame.
constexpr PartnerRow kPartnerRows[] = {
    {"Login by QQ account", true, "QQ.png"},
    {"Login by Sina Weibo", true, "zc-wb.png"},
    {"用快播账号登录", false, "zc-kb.png"},
    {"用快玩账号登录", false, "zc-kw.png"},
};

}  // namespace

// The base class places the label first, so the change has to follow it. Only x is overridden,
// which lines up the titles at 70 whatever the width of the icon.
void MyTableCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::Label* label = textLabel();
    ui::Rect f = label->frame();
    f.origin.x = 70;
    label->setFrame(f);
    label->setBackgroundColor(ui::Color::Clear());
}

// myInfo exists from the start, so the partner and answer handlers write to it without a test.
RUXOLoginViewController::RUXOLoginViewController()
    : RUXOBaseViewController("RUXOLoginViewController"),
      myInfo(std::make_shared<service::MeInfo>()) {
    setTitle(plat::Localized("User Login"));
}

// The views are tested because an object used only for an automatic login may never have built
// them. Fields and table hold plain pointers to this controller and may outlive it.
RUXOLoginViewController::~RUXOLoginViewController() {
    if (nicknameLabel) nicknameLabel->delegate = nullptr;
    if (pswordLabel) pswordLabel->delegate = nullptr;
    if (otherLoginMethodTableView) {
        otherLoginMethodTableView->dataSource = nullptr;
        otherLoginMethodTableView->setDelegate(nullptr);
    }
}

void RUXOLoginViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 520});
    root->setBackgroundColor(ui::Color::White(0.95));

    nicknameLabel = std::make_shared<ui::TextField>(ui::Rect{70, 30, 400, 44});
    nicknameLabel->placeholder = plat::Localized("Username");
    nicknameLabel->returnKeyType = ui::ReturnKeyType::Next;
    pswordLabel = std::make_shared<ui::TextField>(ui::Rect{70, 86, 400, 44});
    pswordLabel->placeholder = plat::Localized("Password");
    pswordLabel->secureTextEntry = true;
    pswordLabel->returnKeyType = ui::ReturnKeyType::Go;
    for (auto* f : {nicknameLabel.get(), pswordLabel.get()}) f->delegate = this;

    loginButton = std::make_shared<ui::Button>(ui::Rect{70, 146, 400, 44});
    registerButton = std::make_shared<ui::Button>(ui::Rect{70, 200, 190, 40});
    registerButton->setTitle(plat::Localized("Register"));
    forgetPswordButton = std::make_shared<ui::Button>(ui::Rect{280, 200, 190, 40});
    loginButton->addTarget(
        this, [this](ui::Control* s) { onLoginButton(s); }, ui::ControlEventTouchUpInside);
    registerButton->addTarget(
        this, [this](ui::Control* s) { onRegisterButton(s); }, ui::ControlEventTouchUpInside);
    forgetPswordButton->addTarget(
        this, [this](ui::Control* s) { onForgetPswordButton(s); }, ui::ControlEventTouchUpInside);
    // White on the orange login button; dark on the light register button and the bare link.
    loginButton->setTitleColor(ui::Color::White(1.0));
    for (auto* b : {registerButton.get(), forgetPswordButton.get()})
        b->setTitleColor(ui::Color::White(0.3));

    // Four rows, all inside the dialog's 476-point content area.
    otherLoginMethodTableView = std::make_shared<ui::TableView>(ui::Rect{70, 250, 400, 4 * 56});
    // Must match the 56 in the frame above: four rows take 224 points, from y 250 to 474, which
    // leaves 2 of the 476.
    otherLoginMethodTableView->rowHeight = 56;
    otherLoginMethodTableView->dataSource = this;
    otherLoginMethodTableView->setDelegate(this);

    for (const ui::ViewPtr& v :
         std::initializer_list<ui::ViewPtr>{nicknameLabel, pswordLabel, loginButton, registerButton,
                                            forgetPswordButton, otherLoginMethodTableView})
        root->addSubview(v);
    setView(root);
}

void RUXOLoginViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    loginButton->setTitle(plat::Localized("Login"), ui::ControlStateNormal);
    forgetPswordButton->setTitle(plat::Localized("Forget Password"), ui::ControlStateNormal);
    otherLoginMethodTableView->reloadData();
    otherLoginMethodTableView->backgroundView = nullptr;
    RUXOIconManager::setBackgroundImageForButton(loginButton.get(), "zc-btn-1-n.png",
                                                 "zc-btn-1-p.png");
    RUXOIconManager::setBackgroundImageForButton(registerButton.get(), "zc-btn-2-n.png",
                                                 "zc-btn-2-p.png");
    // One image scaled to the name field's size serves both fields, which works because both are
    // 400 by 44.
    auto background = RUXOIconManager::scaleStretchableImageWithControlSize(
        gfx::ImageNamed("zc-at-1.png"), nicknameLabel->frame().size);
    nicknameLabel->background = background;
    pswordLabel->background = background;
}

// Partner objects belong to the shared manager and outlive this page, so they must stop pointing
// to it. A later tap on a partner row passes this controller in again.
void RUXOLoginViewController::viewWillDisappear(bool animated) {
    RUXOBaseViewController::viewWillDisappear(animated);
    auto& mgr = LoginUserInfoMgr::sharedInstance();
    // Only an existing object loses its delegate; nothing is created here.
    for (auto partner : {mgr.sinaweibo(), mgr.tencent(), mgr.vorozud(), mgr.duvize()})
        if (partner) partner->setDelegate(nullptr);
}

bool RUXOLoginViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait;
}

int RUXOLoginViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return 4;
}

ui::TableViewCellPtr RUXOLoginViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                             ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("myCell");
    if (!cell) {
        cell = std::make_shared<MyTableCell>(ui::TableViewCell::Style::Default, "myCell");
        cell->accessoryType = ui::TableViewCell::AccessoryType::None;
        if (cell->accessoryView) cell->accessoryView->setHidden(true);
    }
    // Text, image and colours are set outside the creation branch because a reused cell may still
    // carry another row's content.
    cell->textLabel()->setTextColor(ui::Color::White(0.44, 1.0));
    cell->textLabel()->setFont(ui::Font::System(17));
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
    // Guards the array lookup; a row outside 0 to 3 gets a cell with no text or image set here.
    if (ip.row >= 0 && ip.row < 4) {
        const PartnerRow& row = kPartnerRows[ip.row];
        cell->textLabel()->setText(row.localized ? plat::Localized(row.text) : row.text);
        cell->imageView()->setImage(gfx::ImageNamed(row.icon));
    }
    return cell;
}

std::shared_ptr<OtherPlatformAuth> RUXOLoginViewController::preparePartner(
    int row, OtherPlatformAuthDelegate* d) {
    auto& mgr = LoginUserInfoMgr::sharedInstance();
    std::shared_ptr<service::OtherPlatformAuth> partner;
    switch (row) {
        case 0:
            partner = mgr.prepareTencent(d);
            break;
        case 1:
            partner = mgr.prepareSinaWeibo(d);
            break;
        case 2:
            partner = mgr.prepareDuvize(d);
            break;
        case 3:
            partner = mgr.prepareVoroZud(d);
            break;
        default:
            break;
    }
    // The result is null for an unknown row, and also when the manager's object is not of the
    // expected class, so callers test it once for both.
    return std::dynamic_pointer_cast<OtherPlatformAuth>(partner);
}

void RUXOLoginViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                               ui::IndexPath ip) {
    tv->deselectRowAtIndexPath(ip, true);
    // The row is deselected before this check, so it does not stay highlighted when there is no
    // network.
    if (!RUXOTools::checkNetworkConnection(this)) return;
    auto partner = preparePartner(ip.row, this);
    if (!partner) return;
    ui::ViewController* nav = navigationController();
    // The partner's page goes over the whole navigation controller if there is one, otherwise over
    // this view alone.
    partner->authorizeWithParentView(nav ? nav->view() : view());
}

// Return in the name field moves on to the password, and Return in the password field acts as a
// press of the login button, with null as the sender because the handler ignores it.
std::optional<bool> RUXOLoginViewController::textFieldShouldReturn(ui::TextField* field) {
    field->resignFirstResponder();
    if (field == nicknameLabel.get())
        pswordLabel->becomeFirstResponder();
    else if (field == pswordLabel.get())
        onLoginButton(nullptr);
    return true;
}

void RUXOLoginViewController::onLoginButton(ui::Control*) {
    nicknameLabel->resignFirstResponder();
    pswordLabel->resignFirstResponder();
    if (nicknameLabel->text().empty()) {
        showToastView(plat::Localized("Please Enter Username"));
        return;
    }
    if (pswordLabel->text().empty()) {
        showToastView(plat::Localized("Please Enter Password"));
        return;
    }
    if (!RUXOTools::checkNetworkConnection(this)) return;
    // Comes after all the early returns, since only loginAnswered takes this loading view down
    // again.
    showLoadingView(plat::Localized("Logging in..."));
    service::HttpRequestUnifiedLoginParam request;
    request.loginType = service::kLoginTypePassword;
    request.username = nicknameLabel->text();
    request.psword = pswordLabel->text();
    login(request);
}

void RUXOLoginViewController::onRegisterButton(ui::Control*) {
    auto registration = std::make_shared<RUXORegistrationViewController>();
    // The same listener is handed on, so whoever opened this page also hears of a login that comes
    // from registering.
    registration->loginStatusChangedDelegate = loginStatusChangedDelegate;
    registration->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    if (auto* nav = navigationController()) nav->pushViewController(registration, true);
}

// ---- Partner callbacks ----

void RUXOLoginViewController::otherPlatformDidAutherized(OtherPlatformAuth*) {
    // This loading view stays up until the profile callback fails or loginAnswered runs.
    showLoadingView(plat::Localized("Logging in..."));
}

void RUXOLoginViewController::otherPlatformDidAutherizedWithUserInfo(
    OtherPlatformAuth* sender, const std::optional<nlohmann::json>& info) {
    if (!info || !info->is_object()) {
        hideLoadingView();
        showToastView(plat::Localized("Login Failed"));
        return;
    }
    // Login itself sends only the uuid. Name, photo and gender are kept because loginAnswered
    // needs them if the account has to be registered.
    myInfo->uuid = service::jsonTextForKey(*info, "uuid");
    myInfo->nickname = service::jsonTextForKey(*info, "name");
    myInfo->portrait_path_128 = service::jsonTextForKey(*info, "photo");
    myInfo->gender = service::jsonIntForKey(*info, "gender");

    service::HttpRequestUnifiedLoginParam request;
    request.uuid = myInfo->uuid;
    // A missing sender is treated as Sina Weibo. The numbers 2 and 1 have to agree with
    // kLoginTypeSinaWeibo and kLoginTypeQQ, which later steps compare against.
    switch (sender ? sender->kind() : OtherPlatformAuth::Kind::SinaWeibo) {
        case OtherPlatformAuth::Kind::SinaWeibo:
            request.loginType = 2;
            break;
        case OtherPlatformAuth::Kind::Tencent:
            request.loginType = 1;
            break;
        case OtherPlatformAuth::Kind::DuviZe:
        case OtherPlatformAuth::Kind::VoroZud: {
            // A profile that does not say its type reads as type 0.
            int type = service::jsonIntForKey(*info, "type", 0);
            // A type of 2, for example, gives kLoginTypePartner0 + 2, while 3 or -1 leaves the
            // request's default login type.
            if (type >= 0 && type <= 2) request.loginType = service::kLoginTypePartner0 + type;
            break;
        }
    }
    login(request);
}

// ---- Requests ----

void RUXOLoginViewController::login(const service::HttpRequestUnifiedLoginParam& request) {
    // Copied to the heap because the caller's request is a local that is gone before the answer
    // comes. The callback also gets it back, as the answer handler needs the login type and the
    // credentials.
    auto param = std::make_shared<service::HttpRequestUnifiedLoginParam>(request);
    // Keeps the controller alive until the answer, even if its dialog is closed meanwhile. It
    // requires that a shared_ptr already owns the controller.
    auto self = std::static_pointer_cast<RUXOLoginViewController>(shared_from_this());
    RunAccountRequest("login", param, self,
                      [self, param](const std::optional<std::string>& answer) {
                          self->loginAnswered(*param, answer);
                      });
}

// Sorts the answer into wrong password, unregistered partner account, success and other failure.
// The first two return early and so skip the listener's call at the end, which the other two
// reach.
void RUXOLoginViewController::loginAnswered(const service::HttpRequestUnifiedLoginParam& request,
                                            const std::optional<std::string>& answer) {
    hideLoadingView();
    // An answer that is no JSON object is a failure, not an empty success.
    std::optional<int> tagCode = AnswerTagCode(answer);
    if (tagCode == kWrongPasswordTagCode) {
        if (delegate)
            delegate->autoLoginDidCompleted(false);
        else
            showToastView(plat::Localized("UsernamePasswordError"));
        return;
    }
    // An automatic login has no dialog to show the registration's page in, so
    // an unregistered partner account is a failure its caller hears of.
    if (tagCode == kPartnerNotRegisteredTagCode &&
        request.loginType != service::kLoginTypePassword && !delegate) {
        // Hands over to registration with the profile saved by the partner callback. The new
        // loading view is taken down by registrationAnswered.
        showLoadingView(plat::Localized("Registering..."));
        service::HttpRequestOpenPlatformRegisterParam reg;
        reg.uuid = request.uuid;
        reg.openPlatform = request.loginType;
        reg.nickname = myInfo->nickname;
        reg.gender = myInfo->gender;
        reg.photo = myInfo->portrait_path_128;
        registration(reg);
        return;
    }
    auto& mgr = LoginUserInfoMgr::sharedInstance();
    // An absent code is not equal to 0. Reading the answer below relies on AnswerTagCode giving a
    // code only when there is an answer.
    if (tagCode == 0) {
        service::setJSONObjectValue(*answer, *myInfo);
        mgr.setUserDetailInfo(myInfo);
        if (delegate) {
            delegate->autoLoginDidCompleted(true);
        } else {
            // Only a login from the dialog is saved, as an automatic one came from the saved data.
            // A password login stores name and password, a partner login stores just its uuid, and
            // that decides what autoLogin can send next time.
            if (request.loginType == service::kLoginTypePassword)
                mgr.saveLogin(request.loginType, request.username.value_or(""),
                              request.psword.value_or(""), std::nullopt);
            else
                mgr.saveLogin(request.loginType, std::nullopt, std::nullopt,
                              request.uuid.value_or(""));
            closeDialog();
        }
        if (request.loginType == service::kLoginTypeQQ)
            if (auto qq = std::dynamic_pointer_cast<OtherPlatformAuth>(mgr.tencent()))
                qq->updateQQVipInfo();
        // The hook is optional and runs only if something has set it.
        if (auto& check = AccountServices::shared().checkFirstRecharge) check();
    } else {
        // A missing code is not logged, but it still counts as a failed login below.
        if (tagCode) plat::Logf(plat::LogLevel::Warning, kTag, "Login Error: %d", *tagCode);
        if (delegate)
            delegate->autoLoginDidCompleted(false);
        else
            showToastView(plat::Localized("Login Failed"));
    }
    // Reached after a success and after a general failure alike, so the listener cannot take this
    // call as proof of a login.
    tellLoginStatusChanged();
}

void RUXOLoginViewController::registration(
    const service::HttpRequestOpenPlatformRegisterParam& request) {
    // Copied and captured as in login, since the answer handler needs the platform and uuid to
    // save the new login.
    auto param = std::make_shared<service::HttpRequestOpenPlatformRegisterParam>(request);
    auto self = std::static_pointer_cast<RUXOLoginViewController>(shared_from_this());
    RunAccountRequest("registration", param, self,
                      [self, param](const std::optional<std::string>& answer) {
                          self->registrationAnswered(*param, answer);
                      });
}

// Succeeds only if the code is 0 and the answer has a loginResult object. Each other case, from no
// answer to a missing loginResult, falls through to the one failure toast at the end.
void RUXOLoginViewController::registrationAnswered(
    const service::HttpRequestOpenPlatformRegisterParam& request,
    const std::optional<std::string>& answer) {
    hideLoadingView();
    std::optional<nlohmann::json> json;
    if (answer) json = service::parseJSONObject(*answer);
    if (json && service::jsonIntForKey(*json, "TagCode") == 0) {
        // The recommended list is optional: without a roomList array followArray is left as it was
        // and the registration still goes on.
        if (auto r = json->find("getRecommendedListResult"); r != json->end() && r->is_object() &&
                                                             r->contains("roomList") &&
                                                             (*r)["roomList"].is_array())
            myInfo->followArray = RecommendedUsers(*json, false);
        auto loginResult = json->find("loginResult");
        if (loginResult != json->end() && loginResult->is_object()) {
            auto& mgr = LoginUserInfoMgr::sharedInstance();
            // The user's data is nested under loginResult here, whereas loginAnswered reads it
            // from the whole answer.
            service::setJSONObjectValue(*loginResult, *myInfo);
            mgr.setUserDetailInfo(myInfo);
            mgr.saveLogin(request.openPlatform, std::nullopt, std::nullopt,
                          request.uuid.value_or(""));
            // Done only once the new account is set and saved, so a failed registration keeps the
            // stored guest id.
            plat::UserDefaults::Standard().removeObjectForKey(service::session_keys::kGuestUserId);
            plat::UserDefaults::Standard().synchronize();
            autoShare(request.openPlatform);
            auto success = std::make_shared<RUXORegistrationSuccessViewController>();
            success->myInfo = myInfo;
            // The dialog stays open to show the success page, unlike after a plain login, which
            // closes it.
            if (auto* nav = navigationController()) nav->pushViewController(success, true);
            if (request.openPlatform == service::kLoginTypeQQ)
                if (auto qq = std::dynamic_pointer_cast<OtherPlatformAuth>(mgr.tencent()))
                    qq->updateQQVipInfo();
            if (auto& check = AccountServices::shared().checkFirstRecharge) check();
            tellLoginStatusChanged();
            // Leaves before the failure toast that the other paths fall through to.
            return;
        }
    }
    showToastView(plat::Localized("Registration Failed"));
}

// Posts a message only for a Sina Weibo registration, and does nothing if the manager has no such
// partner object.
void RUXOLoginViewController::autoShare(int platform) {
    if (platform != service::kLoginTypeSinaWeibo) return;
    auto weibo = std::dynamic_pointer_cast<OtherPlatformAuth>(
        LoginUserInfoMgr::sharedInstance().sinaweibo());
    if (!weibo) return;
    const auto& bundle = plat::Bundle::Main();
    // With the share string "A" and the address "B" this gives "A（地址B）".
    std::string text =
        bundle.InfoString("AppShareString") + "（地址" + bundle.InfoString("AppShareUrl") + "）";
    weibo->sendMessageTextAndImage(text, "banner-1.jpg");
}

// Set the delegate before calling this: without it the answer is handled as a dialog login, with
// toasts and a saved login.
void RUXOLoginViewController::autoLogin() {
    auto request = LoginUserInfoMgr::sharedInstance().savedLoginRequest();
    if (!request) {
        // Nothing saved: no request can succeed.
        auto self = std::static_pointer_cast<RUXOLoginViewController>(shared_from_this());
        // Posted instead of called directly, so the delegate hears of the failure after this call
        // has returned. The absent answer takes the general failure branch, which also tells the
        // login listener.
        plat::RunLoop::Main().Post([self] { self->loginAnswered({}, std::nullopt); });
        return;
    }
    login(*request);
}

void RUXOLoginViewController::tellLoginStatusChanged() {
    if (loginStatusChangedDelegate) loginStatusChangedDelegate->loginStatusChanged();
}

void RUXOLoginViewController::closeDialog() {
    // The cast gives null without a navigation controller or with one of another class, and then
    // the page stays as it is.
    if (auto* dialog = dynamic_cast<DialogNavigationController*>(navigationController()))
        dialog->onCloseDialog(nullptr);
}
