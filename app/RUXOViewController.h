#pragma once
// The window's root screen: the left menu along the left edge, the current
// main tab beside it, the live room sliding in over everything, and the end
// of UnionPay deposits.

#include <memory>
#include <optional>
#include <string>

#include "app/RUXOBaseViewController.h"
#include "app/ShellSeams.h"
#include "app/ViewContollerManager.h"
#include "service/UserInfo.h"

class LeftMenuViewController;

class RUXOViewController : public RUXOBaseViewController, public RUXOUPPayPluginDelegate {
  public:
    static constexpr double kSlideDuration = 0.4;
    static constexpr double kLeftMenuWidth = 161;
    // The change-room question's own tag: a room id picks no dialog, so it
    // never meets the base's negative tags; the room asked for is kept beside.
    static constexpr int kChangeRoomAlertTag = 1;

    RUXOViewController();
    ~RUXOViewController() override;

    std::shared_ptr<LeftMenuViewController> leftMenuVC;
    ui::View* vcContainerView = nullptr;  // not owned
    std::unique_ptr<RUXOViewContollerManager> ruxoVCMgr;
    std::string currentVisibleVC;
    std::shared_ptr<VideoChatScreen> videoChatVC;
    std::shared_ptr<UPPayPlugin> UPPayPlugin_;
    std::string UPOrderId;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void didReceiveMemoryWarning() override;

    void setSelectionByIndex(int index);
    void setSelection(const std::string& title);
    LeftMenuViewController* getLoginStatusChangedDelegate() const { return leftMenuVC.get(); }
    void loginStatusChanged();
    void updateMyFocusView();
    void showLoginDialog();
    void showVideoChatViewController(const service::UserRoomInfo& room);
    void hideVideoChatViewController();
    // The room shown is sliding out: it counts as no room any more.
    bool roomLeaving() const { return roomLeaving_; }
    void postShowVideoChatViewController();
    void showUPPayDialogWithTraceNumber(const std::string& orderId, const std::string& tradeNumber);
    void RUXOUPPayResult(const std::string& result) override;

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

  private:
    ui::ViewPtr container_;
    bool roomLeaving_ = false;
    // The change-room question showing and the room it asks for; a newer
    // question replaces it.
    std::weak_ptr<ui::AlertView> changeRoomAlert_;
    service::UserRoomInfo changeRoom_;
    // A room asked for while the shown one slides out: it opens once the
    // slide ends (the latest asked wins).
    std::optional<service::UserRoomInfo> nextRoom_;
};
