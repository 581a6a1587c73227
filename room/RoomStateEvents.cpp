// The room's state messages (performer, lists, live start and end, notice,
// refusals, balance) and the chat it receives and sends.

#include "app/AppServices.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/NamedImages.h"
#include "platform/graphics/Text.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Utf16.h"
#include "room/RUXOVideoChatViewController.h"
#include "room/panels/RoomBox.h"
#include "room/views/LineViews.h"
#include "room/views/MarqueeLabel.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SocialRequests.h"

namespace room {

namespace {

constexpr size_t kMaxMessageLength = 100;  // UTF-16 units

}  // namespace

// The position in this list is the link to the picture: PrepareChatText pairs entry i with icon i
// of RUXOIconManager. The order must match the icons, and there must be at least kEmotionCount
// entries.
const std::vector<std::string>& RUXOVideoChatViewController::TypedEmoticonCodes() {
    static const std::vector<std::string> codes = {
        "/鼓掌", "/up",   "/亲吻", "/来电", "/贱笑", "/陶醉", "/兴奋", "/偷笑", "/挖鼻孔", "/衰",
        "/流汗", "/伤心", "/鬼脸", "/狂笑", "/可怜", "/气愤", "/惊吓", "/困了", "/再见",   "/感动",
        "/晕",   "/给力", "/囧",   "/窃笑", "/疑问", "/装逼", "/抱歉", "/鼻血"};
    return codes;
}

namespace {

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would match even at the end of the string and
// the loop would not finish.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

// Tests and changes in one call: a record with the user's own id gets its nickname overwritten,
// which anyone else holding that record sees too.
bool RUXOVideoChatViewController::isUserInfoNickNameMe(service::UserInfo& user) const {
    if (user.userId != myUserId) return false;
    user.nickname = "我";
    return true;
}

// Puts a comma between groups of three digits: 1234567 becomes 1,234,567 and -1234 becomes -1,234.
// The sign is taken off as text, so the smallest long long needs no negation, which would
// overflow.
std::string RUXOVideoChatViewController::FormatMoney(long long money) {
    std::string text = std::to_string(money);
    if (text.size() < 4) return text;
    const bool negative = text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three. For 1234567 that
        // is at i = 1 with six left and at i = 4 with three left; i = 0 is left out so that 123456
        // does not start with a comma.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

void RUXOVideoChatViewController::formatMoneyString(long long money) {
    moneyLabel->setText(FormatMoney(money));
}

// Fills the header from the performer's record and adds the performer to those who can get
// messages and gifts. A message without that record changes nothing.
void RUXOVideoChatViewController::onReceiveRoomOwnerInfoMsg(const RoomOwnerInfo& info) {
    const auto& owner = info.roomOwnerInfo;
    if (!owner) return;
    ui::SetRemoteImage(headIconImageView, owner->portrait_path_128,
                       owner->gender == 1 ? "man-h" : "woman-h");
    nickName = owner->nickname;
    nickNameLabel->setText(nickName.value_or(""));
    // The id label follows directly behind the name, whose width counts for at most 180. A name
    // 120 wide puts it 122 to the right of the name's start, one 250 wide puts it at 182.
    double width = gfx::MeasureText(nickName.value_or(""), ui::Font::System(18)).width;
    if (width > 180) width = 180;
    ui::Rect r = roomIDLabel->frame();
    r.origin.x = nickNameLabel->frame().origin.x + width + 2;
    roomIDLabel->setFrame(r);
    roomIDLabel->setText("(" + std::to_string(owner->userId) + ")");
    actorLevelImageView->setImage(RUXOIconManager::getActorLevelIcon(owner->actorLevel));
    actorLevel = owner->actorLevel;
    giftStarArray = info.giftStar;
    if (!info.giftStar.empty()) {
        giftStarBtn->setHidden(false);
        initGiftStarPanel();
    }
    // Both lists share the one record, so a nickname changed through one of them shows in the
    // other.
    msgToArray.push_back(owner);
    giftToArray.push_back(owner);
    targetLabel->setText(owner->nickname.value_or(""));
}

void RUXOVideoChatViewController::onReceiveGiftListMsg(const RecordList<service::GiftInfo>& gifts) {
    // An empty list replaces the stored gifts but leaves the panel as it was last built. The seats
    // below are treated the same way.
    giftArray = gifts;
    if (!giftArray.empty()) setGiftPanelContent();
}

void RUXOVideoChatViewController::onReceiveSeatListMsg(const RecordList<service::SeatInfo>& seats) {
    seatListArray = seats;
    if (!seats.empty()) layoutSofaView();
}

void RUXOVideoChatViewController::onReceiveLiveEndMsg() {
    if (_videoPlayer) _videoPlayer->stopVideo();
    hasVideo_ = false;
    videoView->setImage(gfx::ImageNamed("noVideo"));
    showToastView("直播结束");
    showSlideShowLater();
}

void RUXOVideoChatViewController::onReceiveStartTimeMsg(double startTime) {
    startTimeLabel->setText("开播时间：" + LocalHHmm(startTime));
}

// Switches the bar between the scrolling notice and the money button, so that one gives way to the
// other. An absent text and an empty one both count as no notice.
void RUXOVideoChatViewController::onReceiveRoomNoticeMsg(const std::optional<std::string>& text) {
    // The label is found again by its tag, so a second notice changes the text of the existing
    // label and does not lay another over it.
    auto* existing = annoucementBgView->viewWithTagAs<MarqueeLabel>(kRoomNoticeLabelTag);
    if (text && !text->empty()) {
        annoucementMoneyBtn->setHidden(true);
        if (existing) {
            existing->setText(*text);
        } else {
            auto label = std::make_shared<MarqueeLabel>(annoucementBgView->bounds());
            label->rate = 60;
            label->textColor = ui::Color::RGBA8(190, 30, 95);
            label->font = ui::Font::System(15);
            label->continuousMarqueeExtraBuffer = std::string(25, ' ');
            label->animationDelay = 5.0;
            label->setTag(kRoomNoticeLabelTag);
            annoucementBgView->addSubview(label);
            label->setText(*text);
        }
    } else {
        annoucementMoneyBtn->setHidden(false);
        if (existing) existing->removeFromSuperview();
    }
    // This runs for each notice message, with or without a text: someone not logged in gets a line
    // in the private chat with a link to the login.
    if (!service::LoginUserInfoMgr::sharedInstance().isUserLogined() && privateWebViewMgr) {
        privateWebViewMgr->addSystemMessageAndAddition(
            "【Cantavo】主播私聊你了，<a href='" +
                ChatWebViewManager::RoomLinkAddress("/loginFromRoom") + "'>点击查看</a>",
            std::nullopt);
    }
}

void RUXOVideoChatViewController::onReceiveNotAllowedEnterMsg(
    const std::optional<std::string>& desc) {
    hideLoadingView();
    showAlert(desc.value_or(""), plat::Localized("OK"), std::nullopt, kRetryAlertTag);
}

void RUXOVideoChatViewController::onReceiveErrorMsg(const std::string& desc) {
    showToastView(desc);
}

void RUXOVideoChatViewController::onReceiveNotEnoughMoneyMsg() {
    // A song or adventure dialog open over the room shows the first-deposit offer itself.
    ui::ViewController* dialog = nullptr;
    // The offer is placed on the dialog's view, since the dialog lies over the room. Without a
    // dialog, without a first deposit to offer or without the hooks installed, the room's own
    // recharge() runs.
    if (_leftInfoPanelMgr && _leftInfoPanelMgr->roomBox())
        dialog = _leftInfoPanelMgr->roomBox()->getModalViewController();
    auto& services = AppServices::shared();
    if (dialog && services.isFirstRecharge && services.isFirstRecharge() &&
        services.showFirstRechargeView) {
        services.showFirstRechargeView(dialog->view(), true, nullptr);
        return;
    }
    recharge();
}

void RUXOVideoChatViewController::onReceiveReflashMoneyMsg(int64_t balance) {
    // The login record is brought up to date along with the label, so other readers of it find the
    // new balance. Without a record just the label changes.
    if (auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo()) me->money = balance;
    formatMoneyString(balance);
}

// Shows the login notice as a chat line from the performer to the user, using two records made for
// this call alone.
void RUXOVideoChatViewController::onReceiveLoginNoticeMsg(const nlohmann::json& value) {
    service::UserInfo performer, me;
    performer.userId = roomID;
    performer.nickname = nickName;
    me.userId = myUserId;
    me.nickname = "我";
    // A JSON string is taken without its quotes and null becomes an empty line; any other value is
    // shown as its JSON text, so the number 5 reads as 5.
    std::string text = value.is_string() ? value.get<std::string>()
                       : value.is_null() ? ""
                                         : value.dump();
    if (privateWebViewMgr)
        privateWebViewMgr->addChatMessageFromIsNO1ToWithIsPrivate(performer, false, me,
                                                                  HtmlEscapeText(text), false);
}

void RUXOVideoChatViewController::helpToRechage() {
    // Whatever the room has presented goes first, and without animation, so that the recharge view
    // can follow at once.
    if (presentedViewController()) dismissViewControllerAnimated(false);
    showRechargeView();
}

void RUXOVideoChatViewController::onAddMoneyBtnClicked(ui::Control*) {
    if (service::LoginUserInfoMgr::sharedInstance().isUserLogined()) {
        showRechargeView();
        return;
    }
    // Someone not logged in gets the gift panel closed and its button reset before the login
    // prompt appears over the room.
    giftBtList->setSelected(false);
    showHideGiftPanel(false);
    if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
}

void RUXOVideoChatViewController::onAddMoneyHereBtnClicked(ui::Control* sender) {
    onAddMoneyBtnClicked(sender);
}

void RUXOVideoChatViewController::onUserIconImageClicked(ui::Control*) {
    auto card = ShellScreens::shared().makeNameCard(roomID);
    if (!card) return;
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(this, card, card->view()->bounds().size, true);
}

// Follows the performer. The login data is copied on the main thread, a worker asks whether the
// performer is followed already and if not sends the request, and the result returns to the main
// thread as a toast.
void RUXOVideoChatViewController::onLikeBtnClicked(ui::Control*) {
    if (!service::LoginUserInfoMgr::sharedInstance().isUserLogined()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    // Copied here so that the worker does not touch the login record, which belongs to the main
    // thread.
    const int userId = me ? me->userId : 0;
    const std::optional<std::string> token = me ? me->token : std::nullopt;
    const int room = roomID;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Can be called from the worker, since it moves to the main thread by itself. The second
    // argument says whether a new follow was made, which also raises the count and refreshes the
    // list.
    auto toast = [weak](std::string text, bool followed) {
        plat::DispatchAsyncMain([weak, text, followed] {
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            if (!self) return;
            // The count changes on the main thread, where the record is read.
            if (followed)
                if (auto m = service::LoginUserInfoMgr::sharedInstance().userDetailInfo())
                    ++m->followCount;
            self->showToastView(text);
            // The followed-performers tab lists the new one when shown.
            if (followed)
                if (auto* d = CurrentAppDelegateProtocol()) d->updateMyFocusView();
        });
    };
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([=] {
        service::HttpRequestCheckFollowParam check;
        check.userId = userId;
        check.followedId = room;
        // This check can only end the work early. When it fails, cannot be parsed or reports a
        // count of 0, the follow request is sent all the same.
        if (auto answer = service::HttpSyncRequest::requestWithPostObject(check)) {
            auto j = service::parseJSONObject(*answer);
            if (j && ChatInt(*j, "TagCode") == 0 && ChatInt(*j, "count") != 0) {
                toast("已关注", false);
                return;
            }
        }
        service::HttpRequestFollowUserParam follow;
        follow.userId = userId;
        follow.token = token;
        follow.followedIds = std::to_string(room);
        auto answer = service::HttpSyncRequest::requestWithPostObject(follow);
        // No answer, an answer that is not a JSON object and a code other than 0 all end in the
        // failure toast.
        auto j = answer ? service::parseJSONObject(*answer) : std::nullopt;
        if (j && service::answerTagCode(*j) == 0)
            toast("关注成功", true);
        else
            toast("关注失败", false);
    });
}

// ---- Chat ----

std::string RUXOVideoChatViewController::PrepareXiaoLaBaText(const std::string& text) {
    // Writes backslashes and double quotes as HTML entities: a"b\c becomes a&quot;b&#92;c.
    std::string s = text;
    ReplaceAll(s, "\\", "&#92;");
    ReplaceAll(s, "\"", "&quot;");
    return s;
}

std::string RUXOVideoChatViewController::PrepareChatText(const std::string& text,
                                                         bool emoticonCodes) {
    // The word filter sees the text as it was typed, before entities change it. The emoticon codes
    // come last and still match, because the escaping leaves their slashes and letters alone.
    std::string s = PrepareXiaoLaBaText(RUXOTools::filterBadWords(text));
    if (emoticonCodes) {
        for (int i = 0; i < RUXOIconManager::kEmotionCount; ++i) {
            std::string file = RUXOIconManager::getEmotionIconName(i).value_or("");
            // Drops the extension, so an icon named smile.png gives [x_smile]. A name without a
            // dot stays whole, because rfind then returns npos.
            file = file.substr(0, file.rfind('.'));
            ReplaceAll(s, TypedEmoticonCodes()[i], "[x_" + file + "]");
        }
    }
    return s;
}

// Sends the typed line to the selected person. The order is login, closing the popups, then the
// test for an empty field, so tapping with nothing typed still closes the popups.
void RUXOVideoChatViewController::onSendMsgBtnClicked(ui::Control*) {
    if (!service::LoginUserInfoMgr::sharedInstance().isUserLogined()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    hidePopupViews();
    if (msgTextField->text().empty()) return;
    const std::string text = PrepareChatText(msgTextField->text(), true);
    // An index outside the list falls back to entry 0 before it is used.
    if (selMsgToIndex < 0 || size_t(selMsgToIndex) >= msgToArray.size()) selMsgToIndex = 0;
    const auto& target = msgToArray[selMsgToIndex];
    // Entry 0 gives type 0 whatever the private button says. For another entry it is 2 with the
    // button on and 1 with it off; onReceiveChatMsgFromRankToWithChatType treats 2 as private.
    const int chatType = selMsgToIndex == 0 ? 0 : privateBtn->isSelected() ? 2 : 1;
    if (_webSocket)
        _webSocket->sendChatMsgContentToPersonIsPrivate(1, text, target->userId, chatType);
    msgTextField->setText("");
}

void RUXOVideoChatViewController::onPrivateMsgBtnClicked(ui::Control*) {
    // Private chat needs a selected person, so the button does not react while entry 0 is
    // selected.
    if (selMsgToIndex > 0) privateBtn->setSelected(!privateBtn->isSelected());
}

std::optional<bool> RUXOVideoChatViewController::textFieldShouldReturn(ui::TextField*) {
    // The handler ignores its sender, so null will do. Returning false keeps the field from acting
    // on the key itself.
    onSendMsgBtnClicked(nullptr);
    return false;
}

std::optional<bool> RUXOVideoChatViewController::textFieldShouldBeginEditing(ui::TextField*) {
    if (service::LoginUserInfoMgr::sharedInstance().isUserLogined()) return true;
    if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
    return false;
}

// Limits the message length while typing and pasting. True lets the field make the change itself;
// after a cut the shortened text is set here and false keeps the field from inserting the original
// as well.
std::optional<bool> RUXOVideoChatViewController::textFieldShouldChangeCharactersInRange(
    ui::TextField* field, size_t location, size_t length, const std::string& repl) {
    // The text is UTF-8, while the range and the limit count UTF-16 units, so the edit is worked
    // out in UTF-16.
    std::u16string now = ui::ToUtf16(field->text());
    if (location > now.size()) return false;
    // A range that runs past the end is shortened to what is there; a start beyond the end was
    // refused above, which keeps this subtraction from wrapping.
    length = std::min(length, now.size() - location);
    std::u16string result =
        now.substr(0, location) + ui::ToUtf16(repl) + now.substr(location + length);
    if (result.size() <= kMaxMessageLength) return true;
    // Pasting 5 units into 98 makes 103, cut to 100. The cut takes the end of the whole text, so a
    // paste in the middle pushes out the old tail and not the pasted part.
    result.resize(kMaxMessageLength);
    // Never cut a surrogate pair in half.
    if (!result.empty() && result.back() >= 0xD800 && result.back() <= 0xDBFF) result.pop_back();
    field->setText(ui::FromUtf16(result));
    return false;
}

// Makes a user the target that onSendMsgBtnClicked writes to. A known id is selected again and its
// record keeps its nickname; an unknown one is appended and selected.
void RUXOVideoChatViewController::addUserToMsgListAndName(int userId, const std::string& name) {
    for (size_t i = 0; i < msgToArray.size(); ++i) {
        if (msgToArray[i]->userId == userId) {
            selMsgToIndex = int(i);
            msgLabelTarget->setText(name);
            return;
        }
    }
    auto u = std::make_shared<service::UserInfo>();
    u->userId = userId;
    u->nickname = name;
    msgToArray.push_back(u);
    selMsgToIndex = int(msgToArray.size() - 1);
    msgLabelTarget->setText(name);
}

// Sorts an incoming line into the private or the public chat page. Sender and receiver are both
// needed; without either the line is dropped.
void RUXOVideoChatViewController::onReceiveChatMsgFromRankToWithChatType(
    const std::optional<std::string>& text, const std::shared_ptr<service::UserInfo>& from,
    int rank, const std::shared_ptr<service::UserInfo>& to, int chatType) {
    if (!from || !to) return;
    // Both calls rename the user's own record as well as testing it, so they must both run before
    // a page gets the names; joining them with || would skip the second.
    const bool fromMe = isUserInfoNickNameMe(*from);
    const bool toMe = isUserInfoNickNameMe(*to);
    const bool no1 = rank == 1;
    // A message without a text of its own shows an empty line body.
    const std::string shown = text.value_or("");
    // Type 2 goes to the private page marked as private. Other lines to the user, or from the user
    // to an id other than -1, go there unmarked; the rest, the user's own lines to -1 included, go
    // to the public page.
    if (chatType == 2) {
        if (privateWebViewMgr)
            privateWebViewMgr->addChatMessageFromIsNO1ToWithIsPrivate(*from, no1, *to, shown, true);
    } else if (toMe || (fromMe && to->userId != -1)) {
        if (privateWebViewMgr)
            privateWebViewMgr->addChatMessageFromIsNO1ToWithIsPrivate(*from, no1, *to, shown,
                                                                      false);
    } else if (webViewMgr) {
        webViewMgr->addChatMessageFromIsNO1ToWithIsPrivate(*from, no1, *to, shown, false);
    }
}

void RUXOVideoChatViewController::onReceiveSystemMsg(const std::optional<std::string>& text) {
    if (!text) return;
    std::string t = *text;
    // While isReviewing() is true, a message that contains the link for buying props is replaced
    // as a whole, so neither the link nor the words around it appear.
    if (service::LoginUserInfoMgr::sharedInstance().isReviewing() &&
        t.find(ChatWebViewManager::RoomLinkAddress("/buyPropFromRoom")) != std::string::npos)
        t = "【Cantavo】您的等级不够，无法进行该操作.";
    // Cleaning is the last step, so the replacement text passes through it just as the server's
    // text does.
    if (privateWebViewMgr)
        privateWebViewMgr->addSystemMessageAndAddition(ChatWebViewManager::SanitizeSystemHtml(t),
                                                       std::nullopt);
}

// ---- Chat page answers ----

bool RUXOVideoChatViewController::onUserClickedAndName(int userId, const std::string& name) {
    // A click on the user's own name is ignored, which keeps the user from becoming their own chat
    // target.
    if (userId != myUserId) addUserToMsgListAndName(userId, name);
    return true;
}

// Turns the event codes of the chat page into the room's actions. An unknown code does nothing and
// is still answered with true.
bool RUXOVideoChatViewController::onEventClicked(int code) {
    switch (code) {
        case ChatWebViewManager::kEventPay:
            // The same path as the money button, so someone not logged in gets the login prompt
            // here too.
            onAddMoneyBtnClicked(nullptr);
            break;
        case ChatWebViewManager::kEventRegister:
            if (loginPromptMgr) loginPromptMgr->showRegisterPanel();
            break;
        case ChatWebViewManager::kEventLogin:
            if (loginPromptMgr) loginPromptMgr->showLoginPanel();
            break;
        case ChatWebViewManager::kEventBuyProp:
            showStoreDialog("VIP会员", false);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace room
