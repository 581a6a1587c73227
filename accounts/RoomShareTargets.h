#pragma once
// What the room's share panel does with each target: QZone, Sina Weibo and
// Tencent Weibo open the share dialog (binding the account first when
// needed), WeChat asks friend or moments, a text message opens the composer.
// The room owns one; it calls back through `closePanel` when a choice is
// finished so the room hides its panel and lets the screenshot go.

#include <functional>
#include <memory>
#include <string>

#include "accounts/PartnerAuth.h"
#include "accounts/RUXOWXAPI.h"
#include "app/RUXOBaseViewController.h"
#include "platform/partners/MessageComposer.h"
#include "platform/ui/AlertView.h"

class RoomShareTargets : public OtherPlatformAuthDelegate,
                         public RUXOWXAPIDelegate,
                         public ui::ActionSheetDelegate,
                         public partners::MessageComposeViewControllerDelegate {
  public:
    // The last tapped target, shared by every room screen (-1 at first).
    static int lastTag;

    RoomShareTargets(RUXOBaseViewController* room, std::function<void()> closePanel);
    ~RoomShareTargets() override;

    // onShareToBtnClicked: with the room's id, performer and screenshot.
    void onShareToTarget(int tag, int roomID, const std::string& nickName,
                         const gfx::ImagePtr& screenshot);
    void showShareDialog();

    void otherPlatformDidAutherized(::OtherPlatformAuth*) override;
    void otherPlatformDidAuthCancelled(::OtherPlatformAuth*) override;
    bool answersDidBindCompleted() const override { return true; }
    void otherPlatformDidBindCompleted(::OtherPlatformAuth*,
                                       const std::optional<std::string>& error) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet*, int index) override;
    void didWXSendMessageCompleted(const partners::BaseResp& resp) override;
    void messageComposeViewControllerDidFinishWithResult(partners::MessageComposeViewController*,
                                                         partners::MessageComposeResult) override;

    std::shared_ptr<ui::ActionSheet> wxSheet;  // tests press its buttons
    std::shared_ptr<partners::MessageComposeViewController> composer;

  private:
    void finish();
    RUXOBaseViewController* room_;  // not owned: the room owns this
    std::function<void()> closePanel_;
    int roomID_ = 0;
    std::string nickName_;
    gfx::ImagePtr screenshot_;
};
