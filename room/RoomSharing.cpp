// The room's share button and share panel; the targets themselves live with
// the account screens (RoomServices::makeSharer).

#include "app/RUXOIconManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "room/RUXOVideoChatViewController.h"
#include "service/LoginUserInfoMgr.h"

namespace room {

namespace {
constexpr double kShotWidth = 800, kShotHeight = 600;
}

// Builds the button into the header, but the panel is just kept in shareView; it reaches the
// screen when onShareBtnClicked hands it to the notice view.
void RUXOVideoChatViewController::loadShareViews(ui::View* header) {
    shareBtn = std::make_shared<ui::Button>(ui::Rect(580, 17, 80, 30));
    shareBtn->setTitle(std::string("分享"));
    shareBtn->setTitleColor(ui::Color::White());
    shareBtn->layer().borderWidth = 1;
    shareBtn->layer().borderColor = ui::Color::White();
    shareBtn->layer().cornerRadius = 6;
    shareBtn->addTarget(
        this, [this](ui::Control* s) { onShareBtnClicked(s); }, ui::ControlEventTouchUpInside);
    header->addSubview(shareBtn);

    // The panel of targets; the button tags are the target numbers.
    shareView = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 110));
    // The place in this list becomes the tag that shareToTarget receives, so reordering the titles
    // would send a choice to another target.
    const char* titles[] = {"QQ空间", "新浪微博", "微信", "腾讯微博", "短信"};
    for (int tag = 0; tag < 5; ++tag) {
        // The buttons are 70 wide on a step of 78, which leaves 8 between them: tag 0 starts at
        // 10, tag 4 at 10 + 4 * 78 = 322 and ends at 392, within the panel's 400.
        auto b = std::make_shared<ui::Button>(ui::Rect(10 + tag * 78, 20, 70, 70));
        b->setTag(tag);
        b->setTitle(std::string(titles[tag]));
        b->setTitleColor(ui::Color::RGBA(0.35, 0.35, 0.35, 1));
        b->setBackgroundColor(ui::Color::White());
        b->layer().cornerRadius = 8;
        b->layer().borderWidth = 1;
        b->layer().borderColor = ui::Color::LightGray();
        b->addTarget(
            this, [this](ui::Control* s) { onShareToBtnClicked(s); },
            ui::ControlEventTouchUpInside);
        shareView->addSubview(b);
    }
}

gfx::ImagePtr RUXOVideoChatViewController::screenShot() {
    // Our windows are drawn in the interface's own orientation, so the picture
    // needs no turn; only the key window is on the screen.
    ui::View* window = ui::Window::keyWindow();
    return ui::RenderView(window ? window : view());
}

void RUXOVideoChatViewController::onShareBtnClicked(ui::Control*) {
    if (!service::LoginUserInfoMgr::sharedInstance().isUserLogined()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    // Stays disabled until the panel is up, so a second tap cannot start another shot meanwhile;
    // the block on the main thread enables it again.
    shareBtn->setEnabled(false);
    RUXOBaseViewController::showLoadingView(std::nullopt);
    // The views are read on the main thread; the scaling runs in the background.
    gfx::ImagePtr shot = screenShot();
    // The room may be closed while the picture is scaled. A weak pointer lets it go, and the last
    // step then does nothing.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    plat::DispatchQueue::Global()->Async([weak, shot] {
        gfx::ImagePtr scaled =
            shot ? RUXOIconManager::scaleImageToSize(shot, {kShotWidth, kShotHeight}) : nullptr;
        plat::DispatchAsyncMain([weak, scaled] {
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            if (!self) return;
            // Stored before the panel opens, because onShareToBtnClicked reads the picture from
            // here. It is null when there was no shot, and the panel opens all the same.
            self->screenShotImage = scaled;
            self->hideLoadingView();
            self->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
                std::string("分享给好友"), self->shareView, plat::Localized("Cancel"), std::nullopt,
                kShareNoticeMode);
            self->shareBtn->setEnabled(true);
        });
    });
}

void RUXOVideoChatViewController::onShareToBtnClicked(ui::Control* sender) {
    if (!sender) return;
    // Made on the first choice and kept for the later ones.
    if (!sharer_) {
        auto& make = RoomServices::shared().makeSharer;
        if (make)
            sharer_ = make(this, [this] {
                // Another notice may have replaced the panel by the time a choice is done, so the
                // mode is compared before hiding.
                if (noticeView && noticeView->noticeMode == kShareNoticeMode) hideNoticeView();
                screenShotImage.reset();
            });
    }
    if (!sharer_) {
        // Without a factory, or when it returns null, the choice just closes the panel.
        hideNoticeView();
        return;
    }
    sharer_->shareToTarget(sender->tag(), roomID, nickName.value_or(""), screenShotImage);
}

}  // namespace room
