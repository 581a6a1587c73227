#pragma once
// The password change page (old and new password) and its tablet screen with
// a confirm button.

#include <memory>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TextInput.h"
#include "service/AccountRequests.h"

// The top bar's small button of the settings pages (60 x 30).
std::shared_ptr<ui::BarButtonItem> SettingsBarButton(const std::string& title, ui::Color color,
                                                     std::function<void()> action);

class RUXOPasswordViewController : public RUXOBaseViewController, public ui::TextFieldDelegate {
  public:
    static constexpr int kTokenChangedTagCode = 30001005;

    RUXOPasswordViewController();
    ~RUXOPasswordViewController() override;

    std::shared_ptr<ui::TextField> _oldPasswordTextField, _newPasswordTextField;
    std::shared_ptr<ui::Button> _passwordShow;

    void loadView() override;
    void viewDidLoad() override;
    void PasswordChangeVi(ui::Control*);
    void ChangePassword(const service::HttpRequestChangePassword& request);
    void PasswordShowPre(ui::Control*);
    std::optional<bool> textFieldShouldReturn(ui::TextField*) override;
};

class RUXOIPadPasswordViewController : public RUXOPasswordViewController {
  public:
    std::shared_ptr<ui::Button> btConfirm;
    void loadView() override;
    void viewDidLoad() override;
    void confirmButtonClicked(ui::Control* sender) { PasswordChangeVi(sender); }
};
