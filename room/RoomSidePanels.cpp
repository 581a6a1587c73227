// The room's side of its left panels: the tab column and the sliding right
// pane, the audience messages, pages and actions on a user, today's fans
// ranking, songs, adventures and the go-live notice.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/AppServices.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Localization.h"
#include "room/ChatMessage.h"
#include "room/RUXOVideoChatViewController.h"
#include "room/panels/RoomBox.h"
#include "room/views/UIPatternImageView.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"

namespace room {

namespace {

bool LoggedIn() {
    return service::LoginUserInfoMgr::sharedInstance().isUserLogined();
}

constexpr const char* kSendFailed = "无法连接服务器，请稍后重试";

}  // namespace

// Creates the tab column's manager and the panel manager and makes the room their delegate. The
// pane's pan handler reads _leftButtonMgr, and leftButtonSelectionChangeFromTo passes each change
// on to _leftInfoPanelMgr.
void RUXOVideoChatViewController::setUpPanels() {
    _leftButtonMgr = std::make_unique<ChatRoomLeftButtonManager>(leftRoomBts.get(), 100);
    _leftButtonMgr->delegate = this;
    ui::View* container = leftRoomInfo->viewWithTag(1);
    _leftInfoPanelMgr = std::make_unique<ChatRoomLeftRoomInfoManager>(container, this);
    if (container) AddPatternBackground(container, "fj-bg-7.png");
    sofaButtonList->delegate = this;
    sofaButtonList->setupSofaButtons();
    // Dragging the right pane opens the audience panel or closes the open one.
    rightRoom->addGestureRecognizer(
        std::make_shared<ui::PanGestureRecognizer>([this](ui::GestureRecognizer* g) {
            if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(g)) panRightRoom(pan);
        }));
}

// Moves the pane with the finger between its rest and open positions and settles it at the nearer
// end on release. The tab selection is brought into line afterwards, when the settling animation
// completes.
void RUXOVideoChatViewController::panRightRoom(ui::PanGestureRecognizer* pan) {
    // Where the pane stood when the pan began, shared by every room screen.
    static ui::Point start;
    const int selected = _leftButtonMgr ? _leftButtonMgr->getCurSelectionBtID() : 0;
    const double rest = kRightRoomRestX;
    // With no tab selected (0) the width of tab 1 decides how far the pane can open.
    const double open =
        rest + ChatRoomLeftRoomInfoManager::getWidthOfCurrentSelection(selected ? selected : 1);
    const ui::Point c = rightRoom->center();
    ui::Point to = c;
    const auto state = pan->state();
    switch (state) {
        case ui::GestureRecognizer::State::Began:
            // The translation read in Changed is counted from the beginning of the pan, so it has
            // to be added to this point and not to the centre, which has moved since.
            start = c;
            return;
        case ui::GestureRecognizer::State::Changed:
            // Dragging 60 to the right from rest gives rest + 60, dragging left stays at rest.
            // std::clamp needs rest <= open, so a panel width must not be negative.
            to.x = std::clamp(start.x + pan->translationInView(view()).x, rest, open);
            break;
        case ui::GestureRecognizer::State::Ended: {
            // Distances are cut to whole units and a tie opens the pane, as the comparison is
            // strict. With the two ends 300 apart, a pane let go 100 from rest goes back and one
            // let go at 150 opens.
            const double toRest = std::abs(std::trunc(c.x - rest));
            const double toOpen = std::abs(std::trunc(c.x - open));
            to.x = toRest < toOpen ? rest : open;
            break;
        }
        case ui::GestureRecognizer::State::Cancelled:
            // A cancelled pan goes back to where it began, whichever end is nearer.
            to = start;
            break;
        default:
            return;
    }
    // Ended and Cancelled settle the pane. Changed runs the same animation for each movement, and
    // its completion must leave the selection alone.
    const bool settles = state != ui::GestureRecognizer::State::Changed;
    const ui::Point from = start;
    auto pane = rightRoom;
    // The animation can outlive the room, so its completion holds the room weakly; the pane itself
    // is kept alive by the captured pointer.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::View::animate(
        0.2, [pane, to] { pane->setCenter(to); },
        [weak, settles, from, to, rest, open](bool) {
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            if (!self || !settles || !self->_leftButtonMgr) return;
            // The selection changes when the pan went the whole way from one end to the other:
            // open to rest clears it, rest to open selects the audience. A pan that ends where it
            // began changes nothing.
            if (from.x >= open && to.x <= rest) self->_leftButtonMgr->unselectAnyButton();
            if (from.x <= rest && to.x >= open) self->_leftButtonMgr->selectAudienceButton();
        });
}

// Keeps the right pane in step with the selected tab, where 0 means that none is selected. The
// pane's move is started first; the panel manager is then told of the change whether or not the
// pane had to move.
void RUXOVideoChatViewController::leftButtonSelectionChangeFromTo(int from, int to) {
    const double wf = ChatRoomLeftRoomInfoManager::getWidthOfCurrentSelection(from);
    const double wt = ChatRoomLeftRoomInfoManager::getWidthOfCurrentSelection(to);
    const ui::Point c = rightRoom->center();
    auto pane = rightRoom;
    auto moveTo = [pane](ui::Point p) {
        ui::View::animate(0.2, [pane, p] { pane->setCenter(p); });
    };
    if (from != 0 && to != 0 && wf != wt) {
        // Between two open tabs the pane shifts by the difference of their widths: from 240 to 300
        // it goes 60 to the right. With equal widths no branch applies and it stays where it is.
        moveTo(ui::Point{c.x + wt - wf, c.y});
    } else if (from == 0) {
        // Opening moves the pane just when it is not yet out far enough, so a pane already dragged
        // open is left in place. Closing has the mirrored test below.
        if (c.x < kRightRoomRestX + wt) moveTo(ui::Point{kRightRoomRestX + wt, c.y});
    } else if (to == 0) {
        if (c.x > kRightRoomRestX) moveTo(ui::Point{kRightRoomRestX, c.y});
    }
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->leftButtonSelectionChangeFromTo(from, to);
}

// ---- Audience ----

std::optional<int> RUXOVideoChatViewController::getLoginedUserID() {
    return myUserId;
}

// Asks for one page at a time. The flag goes up before the request and comes down when the list
// arrives in onReceiveAudienceListMsgAudienceCountGuestCountStartIndex; a call made in between is
// dropped but still answers true.
bool RUXOVideoChatViewController::getRoomAudienceList(int start) {
    if (bLoadingMoreAudience) return true;
    bLoadingMoreAudience = true;
    // A page that could not be asked for must not block every later page.
    if (!_webSocket || !_webSocket->getAudienceList(start)) bLoadingMoreAudience = false;
    return true;
}

bool RUXOVideoChatViewController::getRoomAdminList() {
    if (_webSocket) _webSocket->getAdminList();
    return true;
}

// Handles people entering and leaving. The counts are taken from any such message; MsgTag then
// decides whether the panel gets a guest change, a user to remove by id or a user to insert at a
// given index.
void RUXOVideoChatViewController::onReceiveAudienceMsg(const nlohmann::json& msg) {
    guestCount = static_cast<int>(ChatInt(msg, "guestCount"));
    lblAudienceCount->setText(std::to_string(ChatInt(msg, "userCount")) + "人");
    const int64_t tag = ChatInt(msg, "MsgTag");
    // The counts above need no panel, but everything below does, the chat page's entry lines
    // included.
    if (!_leftInfoPanelMgr) return;
    if (tag == 20020112 || tag == 20020122) {
        _leftInfoPanelMgr->dataReceivedForGuestInOut();
    } else if (tag == 20020113) {
        _leftInfoPanelMgr->dataReceivedForAudienceOut(static_cast<int>(ChatInt(msg, "userId")));
    } else if (tag == 20020123) {
        auto user = std::make_shared<service::AudienceInfo>();
        const Json& info = ChatValue(msg, "userInfo");
        // When userInfo is not an object the record keeps its default values and is still handed
        // to the panel.
        if (info.is_object()) service::setJSONObjectValue(info, *user);
        _leftInfoPanelMgr->dataReceivedForAudienceInSortIndex(
            user, static_cast<int>(ChatInt(msg, "sortIndex")));
        if (!webViewMgr) return;
        const Json& car = ChatValue(msg, "carInfo");
        // A user with a car is announced whatever the levels. Without one it takes a richLevel
        // above 0, an actorLevel above 1, or a gift star, VIP or super VIP mark; other users enter
        // without a line in the chat.
        if (car.is_object()) {
            webViewMgr->addUserInMessageWithCar(*user, ChatText(car, "name").value_or(""),
                                                ChatText(car, "carPhotoUrl").value_or(""));
        } else if (user->richLevel > 0 || user->actorLevel > 1 || user->isGiftStar() ||
                   user->isSuperVip() || user->isVip()) {
            webViewMgr->addUserInMessageWith(*user, std::nullopt);
        }
    }
}

void RUXOVideoChatViewController::onReceiveAudienceListMsgAudienceCountGuestCountStartIndex(
    const RecordList<service::AudienceInfo>& list, int audienceCount, int guests, int start) {
    guestCount = guests;
    lblAudienceCount->setText(std::to_string(audienceCount) + "人");
    // Cleared before the panel gets the list, so that the panel can ask for the next page while it
    // handles this one.
    bLoadingMoreAudience = false;
    // Compared as unsigned 32-bit counts, as the server means them; the sums
    // are taken in 64 bits so that hostile counts cannot overflow.
    const bool hasMore = static_cast<uint32_t>(int64_t(start) + int64_t(list.size())) <
                         static_cast<uint32_t>(int64_t(audienceCount) - int64_t(guests));
    // Guests are taken off the total before comparing. With 50 in the audience and 8 guests, a
    // page of 20 from 0 gives 20 < 42, so more follow; a page of 2 from 40 gives 42 < 42, and the
    // list is complete. A start below 1 marks the first page.
    if (_leftInfoPanelMgr)
        _leftInfoPanelMgr->dataReceivedForAudienceListHasMoreDataFromStart(list, hasMore,
                                                                           start < 1);
}

void RUXOVideoChatViewController::onReceiveAdminListMsg(
    const RecordList<service::AudienceInfo>& list) {
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->dataReceivedForAdminList(list);
}

// Shows a user's card as a sheet over the room. Nothing happens when no card factory is installed
// or when it returns no card.
void RUXOVideoChatViewController::showUserCard(int userId) {
    auto& make = ShellScreens::shared().makeNameCard;
    if (!make) return;
    auto card = make(userId);
    if (!card) return;
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    // The sheet takes its size from the card's own view, so that view is asked for before the card
    // is presented.
    showFormSheetDlg(this, card, card->view()->bounds().size, true);
}

bool RUXOVideoChatViewController::onAudienceViewUserClicked(int userId) {
    showUserCard(userId);
    return true;
}

// Makes a user the receiver of gifts. A user already in the list is selected again, not added
// twice, which keeps one entry per user id among those added here.
void RUXOVideoChatViewController::addUserToGiftListAndName(int userId, const std::string& name) {
    for (size_t i = 0; i < giftToArray.size(); ++i)
        if (giftToArray[i]->userId == userId) {
            // The label takes the name passed in, while the stored record keeps the nickname it
            // had.
            selGiftToIndex = static_cast<int>(i);
            targetLabel->setText(name);
            return;
        }
    auto u = std::make_shared<service::UserInfo>();
    u->userId = userId;
    u->nickname = name;
    giftToArray.push_back(u);
    // The new entry is the last one: added to a list of three, it gets index 3.
    selGiftToIndex = static_cast<int>(giftToArray.size() - 1);
    targetLabel->setText(name);
}

bool RUXOVideoChatViewController::onAudienceGiftBtnClickedAndName(int userId,
                                                                  const std::string& name) {
    addUserToGiftListAndName(userId, name);
    return true;
}

bool RUXOVideoChatViewController::onAudienceChatBtnClickedAndName(int userId,
                                                                  const std::string& name) {
    addUserToMsgListAndName(userId, name);
    return true;
}

bool RUXOVideoChatViewController::onAudienceSilenceBtnClicked(int userId) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return true;
    }
    // A missing connection and a refused send look the same to the user: both show the toast.
    if (!_webSocket || !_webSocket->silenceSomeone(userId)) showToastView(kSendFailed);
    return true;
}

bool RUXOVideoChatViewController::onAudienceKickBtnClickedAndName(int userId,
                                                                  const std::string& name) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return true;
    }
    auto alert = std::make_shared<ui::AlertView>("您确定要踢出“" + name + "”吗？", "", this,
                                                 plat::Localized("Cancel"),
                                                 std::vector<std::string>{plat::Localized("OK")});
    // The kick is not sent here. The room is the alert's delegate, and the tag carries the user id
    // from this question to its answer.
    alert->setTag(userId);
    alert->show();
    return true;
}

bool RUXOVideoChatViewController::onAudienceReportBtnClicked(int userId) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return true;
    }
    reportUserInRoom(userId, roomID);
    return true;
}

// ---- Fans ranking ----

bool RUXOVideoChatViewController::sendGetRankListMsg() {
    if (_webSocket) _webSocket->sendGetRankMsg();
    return true;
}

void RUXOVideoChatViewController::onReceiveReflashTodayRankListMsg(
    const RecordList<service::RankedFans>& list) {
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->onReceiveReflashTodayRankListMsg(list);
}

bool RUXOVideoChatViewController::helpShowLoadingView(const std::optional<std::string>& text) {
    // Naming the base class picks its version directly, past any showLoadingView the room may
    // declare itself.
    RUXOBaseViewController::showLoadingView(text);
    return true;
}

bool RUXOVideoChatViewController::helpHideLoadingView() {
    hideLoadingView();
    return true;
}

// ---- Songs and adventures ----

bool RUXOVideoChatViewController::sendVOD() {
    if (_webSocket) _webSocket->sendVOD();
    return true;
}

// The panel learns how an order ended through onVODComplete: from here when the send fails,
// otherwise from onReceiveVODMsgSend or onReceiveVODFailedMsg once the server has answered.
bool RUXOVideoChatViewController::VODsendPre(int songId) {
    // A paid order that cannot reach the server says so at once.
    if ((!_webSocket || !_webSocket->VODsendPre(songId)) && _leftInfoPanelMgr)
        _leftInfoPanelMgr->onVODComplete(kSendFailed);
    return true;
}

bool RUXOVideoChatViewController::sendGetMaoXianMsg() {
    if (_webSocket) _webSocket->sendGetMaoXianMsg();
    return true;
}

// Works as VODsendPre does: a failed send is reported at once through onMaoXianComplete, and the
// server's answer comes through the same call later.
bool RUXOVideoChatViewController::sendMaoXianMsg(int maoXianId) {
    if ((!_webSocket || !_webSocket->sendMaoXianMsg(maoXianId)) && _leftInfoPanelMgr)
        _leftInfoPanelMgr->onMaoXianComplete(kSendFailed);
    return true;
}

void RUXOVideoChatViewController::onReceiveVODMsg(const RecordList<service::VODList>& songs) {
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->onReceiveVODMsg(songs);
}

void RUXOVideoChatViewController::onReceiveVODMsgSend() {
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->onVODComplete("点歌成功");
}

void RUXOVideoChatViewController::onReceiveVODFailedMsg(const std::optional<std::string>& desc) {
    if (_leftInfoPanelMgr && desc) _leftInfoPanelMgr->onVODComplete(*desc);
}

void RUXOVideoChatViewController::onReceiveMaoXianListMsg(
    const RecordList<service::MaoXianInfo>& list) {
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->onReceiveMaoXianMsg(list);
}

void RUXOVideoChatViewController::onReceiveMaoXianMsg() {
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->onMaoXianComplete("发起大冒险成功");
}

void RUXOVideoChatViewController::onReceiveMaoXianFailedMsg(const std::string& text) {
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->onMaoXianComplete(text);
}

// ---- Go-live notice ----

bool RUXOVideoChatViewController::onOnlineNotificationButtonClicked(bool subscribed) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return true;
    }
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 240, 60));
    label->setBackgroundColor(ui::Color::Clear());
    label->setFont(ui::Font::System(15));
    label->setTextColor(ui::Color::RGBA(122 / 255.0, 122 / 255.0, 122 / 255.0, 1));
    label->setNumberOfLines(3);
    label->setText(subscribed ? "取消订阅“开播通知”后，你就不能在第一时间收到该主播开播的通知了，"
                                "确定要取消订阅吗？"
                              : "订阅“开播通知”后，你可以免费在第一时间收到该主播开播的通知哦~");
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, label, plat::Localized("Cancel"),
        std::string(subscribed ? "取消订阅" : "马上订阅"), 10);
    // The buttons belong to the notice that has just been shown, so they can be styled only after
    // that call. Either one may be absent.
    if (noticeView) {
        if (auto& c = noticeView->confirmButton) {
            c->setTitleColor(ui::Color::White());
            RUXOIconManager::setBackgroundImageForButton(c.get(), "rw-btn-n", "rw-btn-p");
        }
        if (auto& c = noticeView->cancelButton) {
            RUXOIconManager::setBackgroundImageForButton(c.get(), "rw-xb-2-n", "rw-xb-2-p");
        }
    }
    return true;
}

}  // namespace room
