/*
 * Declares the form controller, which is also the delegate of its own two text fields. The creator
 * sets loginStatusChangedDelegate before a submit; the controls exist once loadView has run.
 */
#pragma once
// The registration form: a service account from a user name and a password.
// Success logs the user in at once and shows the page after registration.

#include <memory>

#include "accounts/LoginStatusChangedDelegate.h"
#include "app/RUXOBaseViewController.h"
#include "platform/ui/TextInput.h"
#include "service/AccountRequests.h"
#include "service/UserInfo.h"

class RUXORegistrationViewController : public RUXOBaseViewController, public ui::TextFieldDelegate {
  public:
    // Answers of the service to a registration.
    static constexpr int kNameInUseTagCode = 1020103;
    // registrationAnswered gives each of these codes its own toast; any other nonzero code falls
    // to the general failure message.
    static constexpr int kTooManyRegistrationsTagCode = 1020105;
    static constexpr int kBlacklistedTagCode = 1020108;

    RUXORegistrationViewController();
    ~RUXORegistrationViewController() override;

    std::shared_ptr<ui::TextField> nicknameLabel;
    std::shared_ptr<ui::TextField> pswordLabel;
    std::shared_ptr<ui::Button> submitButton;
    std::shared_ptr<ui::Button> showPasswordButton;
    std::shared_ptr<ui::Button> licenseButton;
    std::shared_ptr<ui::Button> licenseLinkButton;
    // Created empty in the constructor and filled on success, then handed on by pointer to the
    // login manager and the success page.
    std::shared_ptr<service::MeInfo> myUserInfo;
    // Must stay valid until a pending answer has been handled, as it is called at the end of a
    // successful one and also passed to the success page.
    LoginStatusChangedDelegate* loginStatusChangedDelegate = nullptr;  // not owned

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;
    void touchesEnded(const ui::TouchSet& touches) override;

    std::optional<bool> textFieldShouldReturn(ui::TextField* field) override;
    std::optional<bool> textFieldShouldChangeCharactersInRange(ui::TextField*, size_t, size_t,
                                                               const std::string& text) override;

    void onSubmitButton(ui::Control* sender);
    void onShowPasswordButton(ui::Control* sender);
    void onLicenseButton(ui::Control* sender);
    void onLicenseLinkButton(ui::Control* sender);
    // Sends the request without checking it; the length and word checks and the loading view
    // belong to onSubmitButton.
    void registration(const service::HttpRequestRegisterParam& request);

  private:
    // An empty optional means no answer was obtained and is treated as a failure.
    void registrationAnswered(const std::optional<std::string>& answer);
};
