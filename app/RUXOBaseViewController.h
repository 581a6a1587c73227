#pragma once
// Base class of the application's screens: loading indicator, toasts, the
// error placeholder with its retry button, the superseded-token alert and the
// re-login that follows, the low-balance prompt, the deposit entry and
// reporting a user. Screens turn to either landscape orientation only.

#include <memory>
#include <optional>
#include <string>

#include "app/Overlays.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

class AutoLoginDelegate {
  public:
    virtual ~AutoLoginDelegate() = default;
    virtual void autoLoginDidCompleted(bool success) = 0;
};

class RUXOBaseViewController : public ui::ViewController,
                               public AutoLoginDelegate,
                               public ui::AlertViewDelegate {
  public:
    // Alert tags owned by the base; screens pass every negative tag on to it.
    static constexpr int kTokenChangedAlertTag = -1;
    static constexpr int kNotEnoughMoneyAlertTag = -2;
    // Tags of the error placeholder's label and retry button.
    static constexpr int kErrorLabelTag = 1000;
    static constexpr int kRetryButtonTag = 1001;

    RUXOBaseViewController();
    explicit RUXOBaseViewController(std::string nibName);
    ~RUXOBaseViewController() override;

    std::shared_ptr<LoadingView> loadingView;
    AutoLoginDelegate* delegate = nullptr;  // not owned
    bool leftMenu = false;
    bool rightMenu = false;

    int getAppType();
    ui::ViewController* getRootViewController();

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override;
    bool shouldAutorotate() override;
    unsigned supportedInterfaceOrientations() override;
    void viewDidLoad() override;

    virtual void onRetryButtonTaped(ui::Control* sender);
    virtual void onBackButtonTaped(ui::Control*) {}
    virtual void onLeftMenuButtonTaped(ui::Control*) {}
    virtual void onRightMenuButtonTaped(ui::Control*) {}

    void showLoadingView(const std::optional<std::string>& text);
    void showLoadingViewInParentView(const std::optional<std::string>& text, ui::View* parent);
    void showLoadingViewOnRootViewController(const std::optional<std::string>& text);
    void setLoadingView(const std::string& text);
    void hideLoadingView();

    void showToastView(const std::string& text);
    void showToastViewOnRootViewController(const std::string& text);

    // nullptr: the screen's own view.
    void showErrorView(ui::View* view);
    void hideErrorView(ui::View* view);

    virtual void tokenChanged();
    void autoLoginDidCompleted(bool success) override;
    void recharge();
    void showRechargeView();
    void reportUserInRoom(int reportedUserId, int roomId);

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

  private:
    void showLoadingOver(const std::optional<std::string>& text, ui::View* parent);
    void showAlert(const std::string& titleKey, const std::string& otherKey, int tag);
};
