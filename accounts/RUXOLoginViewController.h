#pragma once
// The login dialog: service name and password, or one of four partner
// accounts (a partner account the service does not know is registered on the
// spot). Never shown, the same controller logs the saved login in again and
// reports to its AutoLoginDelegate.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "accounts/LoginStatusChangedDelegate.h"
#include "accounts/PartnerAuth.h"
#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "service/AccountRequests.h"
#include "service/UserInfo.h"

// The partner table's cell: its text sits at x 70, clear behind.
class MyTableCell : public ui::TableViewCell {
  public:
    using ui::TableViewCell::TableViewCell;
    void layoutSubviews() override;
};

class RUXOLoginViewController : public RUXOBaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::TextFieldDelegate,
                                public OtherPlatformAuthDelegate {
  public:
    // Answers of the service to a login.
    static constexpr int kWrongPasswordTagCode = 1030102;
    static constexpr int kPartnerNotRegisteredTagCode = 1070103;

    RUXOLoginViewController();
    ~RUXOLoginViewController() override;

    std::shared_ptr<ui::TextField> nicknameLabel;
    std::shared_ptr<ui::TextField> pswordLabel;
    std::shared_ptr<ui::Button> loginButton;
    std::shared_ptr<ui::Button> registerButton;
    std::shared_ptr<ui::Button> forgetPswordButton;
    std::shared_ptr<ui::TableView> otherLoginMethodTableView;
    std::shared_ptr<service::MeInfo> myInfo;
    LoginStatusChangedDelegate* loginStatusChangedDelegate = nullptr;  // not owned
    // Relays made for callers that hand over a function; kept with the dialog.
    std::vector<std::shared_ptr<LoginStatusChangedDelegate>> ownedDelegates;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;

    int tableViewNumberOfRowsInSection(ui::TableView*, int section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) override;
    std::optional<bool> textFieldShouldReturn(ui::TextField* field) override;

    void onLoginButton(ui::Control* sender);
    void onRegisterButton(ui::Control* sender);
    void onForgetPswordButton(ui::Control*) {}

    void login(const service::HttpRequestUnifiedLoginParam& request);
    void registration(const service::HttpRequestOpenPlatformRegisterParam& request);
    void autoShare(int platform);
    void autoLogin();

    void otherPlatformDidAutherized(OtherPlatformAuth* sender) override;
    void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth* sender,
                                                const std::optional<nlohmann::json>& info) override;

  private:
    void loginAnswered(const service::HttpRequestUnifiedLoginParam& request,
                       const std::optional<std::string>& answer);
    void registrationAnswered(const service::HttpRequestOpenPlatformRegisterParam& request,
                              const std::optional<std::string>& answer);
    void tellLoginStatusChanged();
    void closeDialog();
    std::shared_ptr<OtherPlatformAuth> preparePartner(int row, OtherPlatformAuthDelegate* d);
};
