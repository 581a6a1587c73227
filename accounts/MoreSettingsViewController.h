#pragma once
// The settings menu: password change, account binding, recommended
// applications, the store review page, feedback, the update check and the
// about page, and the button that logs out (or shows the login to a guest).

#include <memory>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"

// What the left menu answers for the settings menu. Each operation answers
// false when the delegate does not answer it.
class MoreSettingsDelegate {
  public:
    virtual ~MoreSettingsDelegate() = default;
    virtual bool helpToLoginOrRegister() { return false; }
    virtual bool helpToLoginOut() { return false; }
};

class MoreSettingsViewController : public RUXOBaseViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
  public:
    static constexpr int kLogoutAlertTag = 1;

    MoreSettingsViewController();
    ~MoreSettingsViewController() override;

    std::shared_ptr<ui::TableView> _SettingTableView;
    std::shared_ptr<ui::Button> _backBtnLogoutImg;
    MoreSettingsDelegate* delegate = nullptr;  // not owned
    // A relay made for a caller that hands over functions; kept with the menu.
    std::shared_ptr<MoreSettingsDelegate> ownedDelegate;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView*) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView*, int section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) override;

    void LogoutBtnMore(ui::Control*);
    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;
    void PasswordChangePre();
    void BindAccountPre();
    void AppRecommendPre();
    void UserCommentPre();
    void FeedbackPre();
    void VersionUpdate();
    void OnSoftwarePre();
    void ExitbuttonPre();

    // The store's review page of this application.
    static std::string reviewPageUrl();
};
