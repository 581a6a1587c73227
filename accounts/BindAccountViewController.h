/*
 * Declares a controller that serves as data source and delegate of its own table, as receiver of
 * its alerts and as listener to both partners. The fetched list links these roles: the table draws
 * it, taps and alerts act on its rows, and partner results update them.
 */
#pragma once
// The two partner accounts (QQ, Sina Weibo) of the service account: bind,
// authorise again or unbind them.

#include <memory>
#include <vector>

#include "accounts/AccountBindingManager.h"
#include "accounts/PartnerAuth.h"
#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"

class BindAccountViewController : public RUXOBaseViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public OtherPlatformAuthDelegate {
  public:
    // Added to the account type in an alert's tag to tell re-authorizing from unbinding; it must
    // stay above the largest type value.
    static constexpr int kReauthorizeTagOffset = 100;

    BindAccountViewController();
    ~BindAccountViewController() override;

    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::Label> label;
    // Empty until the list has been fetched successfully; once set, it holds QQ first and Sina
    // Weibo second.
    std::optional<std::vector<std::shared_ptr<BindingInfo>>> bindAccounts;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override { return 2; }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView* alert, int index) override;

    void otherPlatformDidAutherized(OtherPlatformAuth*) override;
    // Declares that this delegate handles otherPlatformDidBindCompleted.
    bool answersDidBindCompleted() const override { return true; }
    void otherPlatformDidBindCompleted(OtherPlatformAuth* sender,
                                       const std::optional<std::string>& error) override;

  private:
    std::shared_ptr<OtherPlatformAuth> partner(int type) const;
};
