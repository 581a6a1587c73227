/*
 * Builds the password page and carries a change from the two text fields to the stored credential.
 * The typed old password is first compared with the local copy, and a request is sent only after
 * that match and a network check. The answer's tag code then decides whether the local copy is
 * replaced and the page popped, the session reported as changed, or an error toast shown. loadView
 * has to run before viewDidLoad and the handlers, because they use the fields without checking
 * them. The tablet variant adds a full-width button that enters the same path.
 */
#include "accounts/RUXOPasswordViewController.h"

#include "accounts/AccountRequest.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SessionKeys.h"

namespace {
constexpr const char* kTag = "Password";
}

// The top bar's small button of the settings pages.
std::shared_ptr<ui::BarButtonItem> SettingsBarButton(const std::string& title, ui::Color color,
                                                     std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 60, 30});
    button->setTitle(title);
    button->setTitleColor(color);
    button->titleLabel()->setFont(ui::Font::System(15));
    button->titleLabel()->shadowColor = ui::Color::Black();
    button->titleLabel()->shadowOffset = {0, -1};
    RUXOIconManager::setBackgroundImageForButton(button.get(), "top-btn-n.png", "top-btn-p.png");
    // The action is copied into the handler and lives as long as the button, so whatever it
    // captures by pointer must still exist when the button is tapped.
    button->addTarget(
        nullptr, [action](ui::Control*) { action(); }, ui::ControlEventTouchUpInside);
    return std::make_shared<ui::BarButtonItem>(button);
}

RUXOPasswordViewController::RUXOPasswordViewController()
    : RUXOBaseViewController("RUXOPasswordViewController") {}

// The fields are shared objects and may outlive the page, so their pointer back to it is cleared
// here. They are null if loadView never ran, hence the checks.
RUXOPasswordViewController::~RUXOPasswordViewController() {
    if (_oldPasswordTextField) _oldPasswordTextField->delegate = nullptr;
    if (_newPasswordTextField) _newPasswordTextField->delegate = nullptr;
}

// The rows are stacked by hand: old password at 40 to 84, new one at 100 to 144, the show button
// at 156 to 186. The tablet subclass puts its button at 210, so moving a row down means checking
// that one too.
void RUXOPasswordViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White(0.95));
    _oldPasswordTextField = std::make_shared<ui::TextField>(ui::Rect{70, 40, 400, 44});
    _newPasswordTextField = std::make_shared<ui::TextField>(ui::Rect{70, 100, 400, 44});
    for (auto* f : {_oldPasswordTextField.get(), _newPasswordTextField.get()}) {
        f->secureTextEntry = true;
        f->delegate = this;
    }
    _passwordShow = std::make_shared<ui::Button>(ui::Rect{70, 156, 200, 30});
    _passwordShow->setTitleColor(ui::Color::White(0.3));
    _passwordShow->addTarget(
        this, [this](ui::Control* s) { PasswordShowPre(s); }, ui::ControlEventTouchUpInside);
    root->addSubview(_oldPasswordTextField);
    root->addSubview(_newPasswordTextField);
    root->addSubview(_passwordShow);
    setView(root);
}

void RUXOPasswordViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("Change password"));
    // Unselected means hidden, which matches the secureTextEntry = true set in loadView.
    _passwordShow->setSelected(false);
    _passwordShow->setTitle(plat::Localized("Show Password"));
    _oldPasswordTextField->placeholder = plat::Localized("Old Password");
    _newPasswordTextField->placeholder = plat::Localized("New Password");
    navigationItem().rightBarButtonItem = SettingsBarButton(
        plat::Localized("OK"), ui::Color::White(), [this] { PasswordChangeVi(nullptr); });
}

void RUXOPasswordViewController::PasswordShowPre(ui::Control*) {
    _oldPasswordTextField->resignFirstResponder();
    _newPasswordTextField->resignFirstResponder();
    // The button's selected state is the only record of the mode. The first tap turns it from
    // false to true, so hidden becomes false and both fields show their text.
    _passwordShow->setSelected(!_passwordShow->isSelected());
    bool hidden = !_passwordShow->isSelected();
    _oldPasswordTextField->secureTextEntry = hidden;
    _newPasswordTextField->secureTextEntry = hidden;
}

// Return closes the keyboard for both fields, whichever one sent it; it does not submit the
// change.
std::optional<bool> RUXOPasswordViewController::textFieldShouldReturn(ui::TextField*) {
    _oldPasswordTextField->resignFirstResponder();
    _newPasswordTextField->resignFirstResponder();
    return true;
}

void RUXOPasswordViewController::PasswordChangeVi(ui::Control*) {
    _oldPasswordTextField->resignFirstResponder();
    _newPasswordTextField->resignFirstResponder();
    const std::string& oldPassword = _oldPasswordTextField->text();
    const std::string& newPassword = _newPasswordTextField->text();
    if (oldPassword.empty() || newPassword.empty()) {
        showToastView(plat::Localized("TextFieldEmpty"));
        return;
    }
    auto stored = plat::CredentialStore::Shared().secretForKey(service::session_keys::kPassword);
    // A missing stored password is treated like a wrong one, so no request goes out in either
    // case.
    if (!stored || *stored != oldPassword) {
        showToastView(plat::Localized("WrongOldPwd"));
        return;
    }
    if (!RUXOTools::checkNetworkConnection(this)) return;
    // Shown only after the last early return, since it is the answer handler in ChangePassword
    // that hides it again.
    showLoadingView(std::nullopt);
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    service::HttpRequestChangePassword request;
    request.oldpwd = oldPassword;
    request.newpwd = newPassword;
    request.userId = me->userId;
    request.token = me->token;
    ChangePassword(request);
}

void RUXOPasswordViewController::ChangePassword(const service::HttpRequestChangePassword& request) {
    // The handler runs after this call's argument may be gone, so it shares this copy to read the
    // new password, and holds self to keep the page alive until the answer is handled.
    auto param = std::make_shared<service::HttpRequestChangePassword>(request);
    auto self = std::static_pointer_cast<RUXOPasswordViewController>(shared_from_this());
    RunAccountRequest(
        "ChangePassword", param, self, [self, param](const std::optional<std::string>& answer) {
            self->hideLoadingView();
            std::optional<int> tagCode = AnswerTagCode(answer);
            // An empty tag code never equals 0, so an answer without a readable code falls through
            // to the failure branch.
            if (tagCode == 0) {
                auto& store = plat::CredentialStore::Shared();
                // The local copy changes only once the server has accepted the new password,
                // because PasswordChangeVi checks the next old password against it. After a change
                // from "abc" to "xyz", the next one needs "xyz".
                store.setSecretForKey(param->newpwd.value_or(""), service::session_keys::kPassword);
                store.synchronize();
                ui::View* parent = nullptr;
                if (auto* nav = self->navigationController()) {
                    nav->popViewControllerAnimated(true);
                    // The toast goes on the navigation controller's view, as this page's own view
                    // is on its way out after the pop. Without a navigation controller nothing is
                    // popped and the page's view serves.
                    parent = nav->view();
                }
                ToastView(parent ? parent : self->view(), plat::Localized("PwdChangeSuccess"))
                    .show();
            } else if (tagCode == kTokenChangedTagCode) {
                self->tokenChanged();
            } else {
                // Only a code that was actually read is logged; the toast appears either way.
                if (tagCode)
                    plat::Logf(plat::LogLevel::Warning, kTag, "ChangePassword Error: %d", *tagCode);
                self->showToastView("修改密码失败");
            }
        });
}

void RUXOIPadPasswordViewController::loadView() {
    // The base call comes first because it sets the view that the button is added to.
    RUXOPasswordViewController::loadView();
    btConfirm = std::make_shared<ui::Button>(ui::Rect{70, 210, 400, 44});
    btConfirm->setTitle(plat::Localized("OK"));
    btConfirm->setTitleColor(ui::Color::White(1.0));  // on the orange button
    btConfirm->addTarget(
        this, [this](ui::Control* s) { confirmButtonClicked(s); }, ui::ControlEventTouchUpInside);
    view()->addSubview(btConfirm);
}

void RUXOIPadPasswordViewController::viewDidLoad() {
    RUXOPasswordViewController::viewDidLoad();
    RUXOIconManager::setBackgroundImageForButton(btConfirm.get(), "zc-btn-1-n.png",
                                                 "zc-btn-1-p.png");
    // One image scaled to the old field's size fits both, since loadView makes them both 400 x 44;
    // giving them different sizes would need two images.
    auto background = RUXOIconManager::scaleStretchableImageWithControlSize(
        gfx::ImageNamed("zc-at-1.png"), _oldPasswordTextField->frame().size);
    _oldPasswordTextField->background = background;
    _newPasswordTextField->background = background;
}
