/*
 * Turns a tapped share target into a partner's share flow and carries the choice through callbacks
 * that arrive later. onShareToTarget keeps the room id, nickname and screenshot in members, since
 * the bind result and the WeChat sheet come back after it has returned and read them from there.
 * finish() drops the screenshot and closes the panel, so whatever needs the picture has to take it
 * first. Paths that stop early, such as a failed binding or a cancelled sheet, skip finish() and
 * leave the panel up.
 */
#include "accounts/RoomShareTargets.h"

#include "accounts/RUXOShareViewController.h"
#include "accounts/ShareTexts.h"
#include "accounts/SinaWeiboAuth.h"
#include "accounts/TencentAuth.h"
#include "app/DialogNavigationController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/partners/WXApi.h"
#include "service/LoginUserInfoMgr.h"

int RoomShareTargets::lastTag = -1;

RoomShareTargets::RoomShareTargets(RUXOBaseViewController* room, std::function<void()> closePanel)
    : room_(room), closePanel_(std::move(closePanel)) {}

RoomShareTargets::~RoomShareTargets() {
    // The partners outlive the room: they must not call back into it.
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    // The delegate is cleared just when it is still this object; another room may have registered
    // itself since, and its callbacks must keep working.
    if (auto sina = std::dynamic_pointer_cast<SinaWeiboAuth>(mgr.sinaweibo());
        sina && sina->delegate == this)
        sina->delegate = nullptr;
    if (auto qq = std::dynamic_pointer_cast<TencentAuth>(mgr.tencent()); qq && qq->delegate == this)
        qq->delegate = nullptr;
    if (auto wx = std::dynamic_pointer_cast<RUXOWXAPI>(mgr.weixin()); wx && wx->delegate == this)
        wx->delegate = nullptr;
    if (wxSheet) wxSheet->delegate = nullptr;
    if (composer) composer->messageComposeDelegate = nullptr;
}

void RoomShareTargets::finish() {
    screenshot_.reset();
    if (closePanel_) closePanel_();
}

void RoomShareTargets::onShareToTarget(int tag, int roomID, const std::string& nickName,
                                       const gfx::ImagePtr& screenshot) {
    lastTag = tag;
    roomID_ = roomID;
    nickName_ = nickName;
    screenshot_ = screenshot;
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    // Valid tags run from 0 to kMessage inclusive; anything else, such as -1, just closes the
    // panel.
    if (tag > RUXOShareViewController::kMessage || tag < 0) {
        finish();
        return;
    }
    if (tag == RUXOShareViewController::kWeChat) {
        mgr.prepareWeiXin(this);  // registers the program with WeChat
        if (!partners::WXApi::isWXAppInstalled()) {
            room_->showToastView("您还没有安装微信，请先安装。");
            return;
        }
        // The sheet is kept in a member so the destructor can detach it while it is still showing.
        wxSheet = std::make_shared<ui::ActionSheet>(
            "", this, plat::Localized("Cancel"), std::nullopt,
            std::vector<std::string>{"分享给微信好友", "分享到微信朋友圈"});
        wxSheet->showInView(room_->view());
        return;
    }
    if (tag == RUXOShareViewController::kMessage) {
        if (!partners::MessageComposeViewController::canSendText()) {
            room_->showToastView("您的设备不支持短信功能");
            return;
        }
        composer = std::make_shared<partners::MessageComposeViewController>();
        composer->messageComposeDelegate = this;
        composer->body = share_texts::MessageBody(nickName_, roomID_);
        room_->presentViewController(composer, true);
        // Does not wait for the composer's result: the body is already filled in and needs no
        // screenshot.
        finish();
        return;
    }
    // The tags left here are Sina Weibo, which has its own account, and the others, which share
    // the Tencent one.
    auto partner = tag == RUXOShareViewController::kSinaWeibo ? mgr.prepareSinaWeibo(this)
                                                              : mgr.prepareTencent(this);
    auto* auth = dynamic_cast<::OtherPlatformAuth*>(partner.get());
    if (auth && auth->checkAuthStatus()) {
        showShareDialog();
        finish();
    }
    // Otherwise the bind question is up; the binding's end decides.
}

// Must run before finish(), because the dialog takes the screenshot from the member that finish()
// empties.
void RoomShareTargets::showShareDialog() {
    auto dialog = std::make_shared<RUXOShareViewController>();
    dialog->initSelBtnType = lastTag;
    dialog->userId = roomID_;
    dialog->nickName = nickName_;
    dialog->screenShotImage = screenshot_;
    dialog->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(room_, dialog, dialog->view()->frame().size, true);
}

// The loading view shown here is taken down in otherPlatformDidBindCompleted, so a login that got
// this far has to end there, even on failure.
void RoomShareTargets::otherPlatformDidAutherized(::OtherPlatformAuth*) {
    room_->showLoadingView("正在绑定...");
}

void RoomShareTargets::otherPlatformDidAuthCancelled(::OtherPlatformAuth*) {}

void RoomShareTargets::otherPlatformDidBindCompleted(::OtherPlatformAuth*,
                                                     const std::optional<std::string>& error) {
    room_->hideLoadingView();
    // On an error the panel and the stored choice stay, so a target can be tapped again; on
    // success the share interrupted by the binding resumes.
    if (error) {
        room_->showToastView(*error);
        return;
    }
    showShareDialog();
    finish();
}

void RoomShareTargets::actionSheetClickedButtonAtIndex(ui::ActionSheet* sheet, int index) {
    if (sheet && index == sheet->cancelButtonIndex) return;
    const int choice = index;  // 0 a friend, 1 the moments: WeChat's scene numbers
    if (choice == 0 || choice == 1) {
        auto& mgr = service::LoginUserInfoMgr::sharedInstance();
        // The message takes the screenshot before finish() releases it. WeChat's verdict comes
        // later, in didWXSendMessageCompleted, when the panel is already closed.
        if (auto wx = std::dynamic_pointer_cast<RUXOWXAPI>(mgr.prepareWeiXin(this)))
            wx->sendMessageToWXWithText(share_texts::RoomShareString(nickName_),
                                        share_texts::RoomShareUrl(roomID_), screenshot_, choice);
    }
    finish();
}

void RoomShareTargets::didWXSendMessageCompleted(const partners::BaseResp& resp) {
    if (resp.errCode == 0) {
        room_->showToastView(plat::Localized("Share Succeed"));
    } else {
        room_->showToastView(plat::Localized("Share Failed"));
        plat::Log(plat::LogLevel::Info, "Share", "微信分享失败:" + resp.errStr);
    }
}

void RoomShareTargets::messageComposeViewControllerDidFinishWithResult(
    partners::MessageComposeViewController* vc, partners::MessageComposeResult result) {
    // Dismissal comes before the reset, since `composer` may hold the last reference to `vc`. A
    // result other than Sent or Failed shows no toast.
    if (vc && vc->presentingViewController()) vc->dismissViewControllerAnimated(true);
    composer.reset();
    if (result == partners::MessageComposeResult::Sent)
        room_->showToastView("短信发送成功");
    else if (result == partners::MessageComposeResult::Failed)
        room_->showToastView("短信发送失败");
}
