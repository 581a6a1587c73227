#pragma once
// The 161-point column at the root screen's left edge: the logged-in user's
// summary (or a login invitation), the deposit entry and the main items.

#include <map>
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class RUXOViewController;

class MenuButton : public ui::Button {
  public:
    // Items: 0 room hall, 1 rankings, 2 followed performers, 3 store, 4 settings.
    int index = 0;
    // nullptr for a row outside 0 to 4; rows above 2 skip the store in review mode.
    static std::shared_ptr<MenuButton> menuButtonOfItemAtIndex(
        int row, std::function<void(MenuButton*)> target);
    void touchesBegan(const ui::TouchSet& t) override;
    void touchesMoved(const ui::TouchSet& t) override;
    void touchesEnded(const ui::TouchSet& t) override;
    void touchesCancelled(const ui::TouchSet& t) override;
    void removeBackground();
};

class LeftMenuViewController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
  public:
    LeftMenuViewController();
    ~LeftMenuViewController() override;

    RUXOViewController* parent = nullptr;  // not owned
    MenuButton* selBtn = nullptr;          // not owned

    std::shared_ptr<ui::ImageView> headIcon;
    std::shared_ptr<ui::Label> login, nickName, money;
    std::shared_ptr<ui::ImageView> imgUserLv1, imgUserLv2;
    std::shared_ptr<ui::TableView> menu;
    std::shared_ptr<ui::View> viewUser, viewPurchase;
    std::shared_ptr<ui::Button> depositButton;  // the deposit entry under the balance
    std::shared_ptr<ui::Button> myStageButton;

    void loadView() override;
    void viewDidLoad() override;

    void selectMenuItemAtIndex(int row);
    void onMenuItemClicked(MenuButton* button);
    bool checkLoginStatus();
    void onUserInfoClicked();
    void onPurchaseClicked();
    void onMyStageClicked();
    void loginStatusChanged();
    // The review state became known after the menu was built: its entries
    // are built again, the shown tab staying selected.
    void reviewStateChanged();
    void helpToLoginOrRegister();
    void helpToLoginOut();
    void updateUserViewWithAnimation(bool animated);

    // "1,234,567" from 1234567.
    static std::string groupedDigits(long long value);

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return 60;
    }

  private:
    std::map<int, std::shared_ptr<MenuButton>> buttons_;
    int selectedItem_ = 0;  // the item (not row) shown selected
    void present(const std::shared_ptr<ui::ViewController>& vc);
};
