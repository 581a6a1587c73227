// The room's notice dialogs: showing and hiding them, the bid dialog, and
// what confirm, cancel and a tap outside do in every mode; the kick notice.

#include <cstdlib>

#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXOTools.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Window.h"
#include "room/RUXOVideoChatViewController.h"
#include "room/views/LineViews.h"
#include "service/LoginUserInfoMgr.h"

namespace room {

namespace {

// The kick notice's text: the kicker's name in its own colour, the whole
// wrapped and centred in the box from its top, however long the name.
class KickNoticeTextView : public ui::View {
  public:
    KickNoticeTextView(const ui::Rect& frame, std::string kicker)
        : ui::View(frame), kicker_(std::move(kicker)) {
        // The clear background lets the dialog show through around the text.
        setBackgroundColor(ui::Color::Clear());
    }
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect&) override {
        gfx::TextStyle style;
        style.font = ui::Font::System(15);
        style.alignment = ui::TextAlignment::Center;
        style.numberOfLines = 0;
        // The three runs go into one call so that they are laid out as one sentence. Drawn
        // separately, a long name could not push the closing words onto the next line.
        ctx.DrawTextRuns({{"糟糕！你被", ui::Color::Black()},
                          {kicker_, ui::Color::RGBA8(255, 107, 176)},
                          {"踢出房间了。", ui::Color::Black()}},
                         bounds(), style);
    }

  private:
    std::string kicker_;
};

}  // namespace

// Replaces whatever dialog is up with a new one and makes this controller its delegate. The mode
// is the link to the answer: the handlers below read it back from the notice to decide what
// confirm or cancel does, so a new mode needs a branch there unless closing the dialog is enough.
void RUXOVideoChatViewController::
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        const std::optional<std::string>& title, const ui::ViewPtr& content,
        const std::string& cancelTitle, const std::optional<std::string>& confirmTitle, int mode) {
    // Only the newest dialog is kept; an older one goes first.
    hideNoticeView();
    noticeView = RUXONoticeView::loadFromNib();
    noticeView->setSuperViewTitleContentView(view(), title, content, cancelTitle, confirmTitle,
                                             mode, this);
    noticeView->showNoticeView();
    // The inner box is an outlet of the loaded interface, so it is tested before its corners are
    // rounded.
    if (noticeView->noticeView) noticeView->noticeView->layer().cornerRadius = 6;
}

// Does nothing when no dialog is up, so handlers may call it early and again at their end. It
// gives up this controller's reference to the dialog, so a handler must read what it needs from
// its notice pointer before calling this.
void RUXOVideoChatViewController::hideNoticeView() {
    if (!noticeView) return;
    noticeView->dismissNoticeView();
    noticeView.reset();
}

void RUXOVideoChatViewController::showStoreDialog(const std::string& title, bool carPage) {
    // The store screen comes from a hook that the application fills in. If the hook is unset or
    // returns no screen, nothing is opened.
    auto& make = ShellScreens::shared().makeRoomStore;
    if (!make) return;
    auto store = make(title, this, carPage);
    if (!store) return;
    showFormSheetDlg(this, store, {708, 748}, true, ui::ModalPresentationStyle::PageSheet);
}

// Runs the action for the notice's mode. Leaving the switch by break reaches the hideNoticeView at
// the end, while a return means that the dialog was already hidden or is meant to stay. A null
// notice counts as mode -1, which panelNoticeConfirm declines.
void RUXOVideoChatViewController::clickedConfirmButton(RUXONoticeView* notice) {
    const int mode = notice ? notice->noticeMode : -1;
    // Seats, parking and the go-live notice belong to the side panels.
    if (panelNoticeConfirm(mode)) return;
    switch (mode) {
        case kXiaoLaBaNoticeMode: {
            const std::string text = laBaTextView ? laBaTextView->text() : "";
            // Confirming with nothing typed leaves the dialog open and sends nothing. This also
            // covers a missing text view, so below this point laBaTextView is known to exist.
            if (text.empty()) return;
            if (!_webSocket ||
                !_webSocket->sendXiaoLaBaMsgWithMsg(roomID, PrepareXiaoLaBaText(text))) {
                // A paid message that never left is said so; the text stays for a retry.
                showToastView(kSendFailedText);
                return;
            }
            laBaTextView->resignFirstResponder();
            break;
        }
        case kKickedNoticeMode: {
            // The parent is copied to a local before the dialog is hidden and onBack runs, so the
            // selection made last does not depend on the member still being set by then.
            RUXORoomParent* p = parent;
            hideNoticeView();
            onBack(nullptr);
            if (p) p->setSelectionByIndex(3);
            return;
        }
        case kFlyMsgNoticeMode: {
            const std::string text = PrepareChatText(msgTextField->text(), false);
            // A selection that no longer fits the list falls back to the first entry: index 5 with
            // three entries becomes 0. The negative test comes first because the cast would turn
            // -1 into a huge number.
            if (selMsgToIndex < 0 || size_t(selMsgToIndex) >= msgToArray.size()) selMsgToIndex = 0;
            if (!_webSocket ||
                !_webSocket->sendFlyMsgToPerson(text, msgToArray[selMsgToIndex]->userId)) {
                // Unlike the loudspeaker case, a failed send here closes the dialog. The typed
                // text survives because the field is cleared further down, after a successful
                // send.
                showToastView(kSendFailedText);
                break;
            }
            // The text is announced to the crossing lines once the send has succeeded, so a failed
            // message leaves nothing expected there.
            if (auto* lines = crossingLines()) lines->expectOwn(text);
            msgTextField->setText("");
            break;
        }
        case kExclusiveGiftNoticeMode: {
            // The tag selects the page to open and is read before the dialog is hidden, since
            // hiding may release the notice.
            const int kind = notice->tag();
            hideNoticeView();
            const std::string web = plat::Config::Get(plat::config_keys::kWebHost);
            // Presents a page as a form sheet in the size its own view has. A maker that returns
            // null opens nothing.
            auto showPage = [this](const std::shared_ptr<ui::ViewController>& vc) {
                if (!vc) return;
                vc->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
                showFormSheetDlg(this, vc, vc->view()->bounds().size, true);
            };
            if (kind == 1) {
                if (auto& make = RoomServices::shared().makeQQVipScreen) showPage(make());
            } else if (kind == 2 || kind == 3) {
                showStoreDialog("VIP会员", false);
            } else if (kind == 4) {
                showPage(ShellScreens::shared().makeAnnouncement("等级说明",
                                                                 web + "/m/help/rich_level.html"));
            } else if (kind == 5 || kind == 6) {
                showPage(
                    ShellScreens::shared().makeAnnouncement("Vantu靓号", web + "/m/play_647.html"));
            } else {
                // atof stops at the second dot, so "7.1.2" is read as 7.1, and text that does not
                // start with a number gives 0.
                const double version = std::atof(ui::Device::currentDevice().systemVersion.c_str());
                const std::string link = RUXOAppDelegate::storeLink(version);
                // A hook for opening links takes precedence when it is set. Otherwise the
                // application object opens the link.
                if (auto& open = RoomServices::shared().openURL)
                    open(link);
                else
                    ui::Application::sharedApplication().openURL(link);
            }
            return;
        }
        default:
            break;
    }
    hideNoticeView();
}

namespace {

// Cancel and a tap outside do the same in every mode the room raises.
void CancelNotice(RUXOVideoChatViewController& room, RUXONoticeView* notice) {
    const int mode = notice ? notice->noticeMode : -1;
    // Cancelling the kick notice calls onBack just as confirming does, but leaves the parent's
    // selection alone.
    if (mode == RUXOVideoChatViewController::kKickedNoticeMode) room.onBack(nullptr);
    // The screenshot was held for sharing, so cancelling the share releases it.
    if (mode == RUXOVideoChatViewController::kShareNoticeMode) room.screenShotImage.reset();
    if (mode == RUXOVideoChatViewController::kXiaoLaBaNoticeMode && room.laBaTextView)
        room.laBaTextView->resignFirstResponder();
    room.hideNoticeView();
}

}  // namespace

void RUXOVideoChatViewController::clickedCancelButton(RUXONoticeView* notice) {
    // The parked-car dialog's cancel opens the owner's cars and stays.
    if (notice && panelNoticeCancel(notice->noticeMode)) return;
    CancelNotice(*this, notice);
}

// Goes straight to CancelNotice without asking panelNoticeCancel. A tap outside therefore closes
// the parked-car dialog, mode 3, whereas its cancel button keeps it open.
bool RUXOVideoChatViewController::clickedCancelButtonByOutContentView(RUXONoticeView* notice) {
    CancelNotice(*this, notice);
    return true;
}

// The box and the text view share one size, 240 by 44, because the text is laid out in the view's
// bounds. Change both together.
ui::ViewPtr RUXOVideoChatViewController::KickNoticeContent(const std::string& kicker) {
    auto box = std::make_shared<ui::View>(ui::Rect(0, 0, 240, 44));
    box->setBackgroundColor(ui::Color::Clear());
    box->addSubview(std::make_shared<KickNoticeTextView>(ui::Rect(0, 0, 240, 44), kicker));
    return box;
}

// Tells the user who kicked them, as a plain alert in the reviewing state and as a notice dialog
// otherwise. A kicker without a nickname gives an empty name, and the sentence still reads as a
// whole.
void RUXOVideoChatViewController::showKickNotice(const service::UserInfo& kicker) {
    const std::string name = kicker.nickname.value_or("");
    if (service::LoginUserInfoMgr::sharedInstance().isReviewing()) {
        showAlert("糟糕！你被" + name + "踢出房间了。", plat::Localized("OK"), std::nullopt,
                  kRetryAlertTag);
        return;
    }
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, KickNoticeContent(name), plat::Localized("Cancel"), std::string("防踢"),
        kKickedNoticeMode);
}

void RUXOVideoChatViewController::onReceiveSilenceSomeoneMsgBy(
    const std::shared_ptr<service::UserInfo>& affected,
    const std::shared_ptr<service::UserInfo>& acting) {
    // The message names both people, so it is dropped when either record is missing.
    if (!affected || !acting) return;
    // A guest's id is 0, which names no one in particular: only a logged-in
    // user reads as "我".
    if (myUserId != 0) {
        isUserInfoNickNameMe(*affected);
        isUserInfoNickNameMe(*acting);
    }
    // This comes after the two calls above so that the line is built from names that already read
    // as "我" where they should.
    if (webViewMgr) webViewMgr->addSilenceMessageBy(*affected, *acting);
}

void RUXOVideoChatViewController::onReceiveKickSomeoneMsgBy(
    const std::shared_ptr<service::UserInfo>& affected,
    const std::shared_ptr<service::UserInfo>& acting) {
    if (!affected || !acting) return;
    // A guest's id is 0: a kick naming user 0 is not the guest's own.
    if (myUserId != 0 && affected->userId == myUserId) {
        // The user's own kick ends here with the notice, and no line is added to the chat.
        showKickNotice(*acting);
        return;
    }
    // The acting user alone is checked, because the test above has already dealt with the case
    // where the affected one is this user.
    if (myUserId != 0) isUserInfoNickNameMe(*acting);
    if (webViewMgr) webViewMgr->addKickMessageBy(*affected, *acting);
}

}  // namespace room
