#pragma once
// Asks a guest to log in: a prompt panel over a view of the owning screen
// whose one button opens the login dialog, or the login and registration
// dialogs at once. Relays the end of a login to the owning screen.

#include <memory>
#include <optional>
#include <string>

#include "accounts/LoginStatusChangedDelegate.h"
#include "app/RUXONoticeView.h"
#include "platform/ui/ViewController.h"

class RUXOLoginPromptViewManager : public RUXONoticeViewDelegate,
                                   public LoginStatusChangedDelegate {
  public:
    static constexpr int kPromptNoticeMode = 6;

    explicit RUXOLoginPromptViewManager(ui::ViewController* hostingVC);
    ~RUXOLoginPromptViewManager() override;

    ui::ViewController* hostingVC = nullptr;  // not owned
    ui::View* viewLoginPrompt = nullptr;      // not owned; held by the panel
    ui::Button* btLoginOrRegister = nullptr;  // not owned; held by the panel
    std::shared_ptr<RUXONoticeView> noticeView;

    void showLoginPrompt(ui::View* parent);
    void showNoticeView(const std::optional<std::string>& title,
                        const std::shared_ptr<ui::View>& contentView,
                        const std::optional<std::string>& cancelButtonTitle,
                        const std::optional<std::string>& confirmButtonTitle, int noticeMode,
                        ui::View* parent);
    void onLoginOrRegister(ui::Control* sender);
    void showLoginPanel();
    void showRegisterPanel();

    void loginStatusChanged() override;
    void clickedCancelButton(RUXONoticeView*) override {}
    void clickedConfirmButton(RUXONoticeView*) override {}
    bool clickedCancelButtonByOutContentView(RUXONoticeView* notice) override;

  protected:
    // What the dialogs it opens report a login to: this manager. A login
    // under way holds its dialog, which may so outlive the manager; an owner
    // that can go first gives them a relay that lives on instead.
    virtual LoginStatusChangedDelegate* dialogLoginDelegate() { return this; }

  private:
    void presentLogin();
};
