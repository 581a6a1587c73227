#pragma once
// The first-deposit gift pack: whether the user has ever deposited ("isCharged"),
// the pack's rewards as the server lists them, the offer dialog and, after the
// first deposit, the reward dialog that collects the pack.

#include <memory>
#include <optional>
#include <string>

#include "app/Overlays.h"
#include "app/RUXONoticeView.h"
#include "platform/ui/AlertView.h"
#include "service/Record.h"

namespace ui {
class ViewController;
}

// A system alert that shows only its caller's content view.
class RUXOAlertView : public ui::AlertView {
  public:
    explicit RUXOAlertView(std::shared_ptr<ui::View> contentView);
    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext&, const ui::Rect&) override {}
    // Shows the alert sized to the content view (call it on this class: the
    // alert's own show is not virtual).
    void show();
    ui::View* contentView() const { return contentView_.get(); }

  private:
    std::shared_ptr<ui::View> contentView_;
};

class FirstRechargeManager : public RUXONoticeViewDelegate {
  public:
    static constexpr int kFirstRechargeRewardTaskId = 10000007;
    static constexpr int kOfferMode = 11;

    static FirstRechargeManager* sharedInstance();
    static void releaseInstance();
    // Installs isFirstRecharge and the offer into the base screen's seams.
    static void installAppHooks();

    bool isFirstRecharge() const;
    void updateFirstRechargeStatus(bool stillFirst);
    void updateFirstRechargeRewards(const std::optional<service::Json>& rewards);
    const service::Json& rewards() const { return rewards_; }
    // Asks the server whether the logged-in user has deposited (background).
    void checkFirstRecharge();

    void showFirstRechargeView(ui::View* parent, bool notEnoughMoney,
                               ui::ViewController* dismissModalVC);
    void showFirstRechargeRewardView();
    void drawFirstChargeReward(ui::Control* sender);

    std::shared_ptr<ui::View> createContentView(const std::string& title1,
                                                const std::optional<std::string>& title2) const;
    void showNoticeView(ui::View* parent, const std::shared_ptr<ui::View>& content,
                        const std::string& buttonTitle, int mode);
    void hideNoticeView();

    void clickedConfirmButton(RUXONoticeView* notice) override;
    void clickedCancelButton(RUXONoticeView* notice) override;

    RUXONoticeView* noticeView() const { return noticeView_.get(); }
    RUXOAlertView* alertView() const { return alertView_.get(); }

  private:
    FirstRechargeManager() = default;
    std::shared_ptr<RUXONoticeView> noticeView_;
    std::shared_ptr<RUXOAlertView> alertView_;
    std::shared_ptr<LoadingView> loading_;
    service::Json rewards_ = service::Json::array();
    ui::ViewController* dismissModalVC_ = nullptr;  // not owned
};
