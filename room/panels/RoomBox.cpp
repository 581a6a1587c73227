/*
 * Shows a table of four items and acts on the chosen row: three open a dialog over the room, and
 * the fourth hands the live notice over to the data source. The song and adventure dialogs are
 * remembered by raw pointer so that later messages can be passed on to them, until they report
 * that they are gone. Subscription requests run on a background queue, and their answers come back
 * to the main run loop. There they change bSubscribed, which decides the icon of the notice item.
 */
#include "room/panels/RoomBox.h"

#include "app/DialogNavigationController.h"
#include "app/RUXOBaseViewController.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "room/panels/MaoXianViewController.h"
#include "room/panels/RUXOMCGiftRankListViewController.h"
#include "room/panels/VODViewController.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SocialRequests.h"

namespace room {

namespace {

constexpr const char* kItemCell = "roomBoxItemCell";

// Fills the fields that the check, subscribe and cancel requests have in common. Without user
// details, the user id and token keep the values their type starts with.
template <typename P>
std::shared_ptr<P> NotificationParam(int roomId) {
    auto p = std::make_shared<P>();
    if (auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo()) {
        p->userId = me->userId;
        p->token = me->token;
    }
    p->roomId = roomId;
    return p;
}

}  // namespace

UIRoomBoxItemTableViewCell::UIRoomBoxItemTableViewCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCell::Style::Default, reuseIdentifier) {
    selectionStyle = SelectionStyle::None;
    textLabel()->setTextColor(ui::Color::RGBA(107 / 255.0, 99 / 255.0, 95 / 255.0, 1));
    textLabel()->setBackgroundColor(ui::Color::Clear());
    setBackgroundColor(ui::Color::Clear());
    auto line = std::make_shared<ui::ImageView>();
    line->setImage(gfx::ImageNamed("fj-line-1.png"));
    line->setBackgroundColor(ui::Color::RGBA(0.85, 0.75, 0.78, 1));
    // The tag lets layoutSubviews find the line again, as the class keeps no pointer to it.
    line->setTag(kSeparatorTag);
    contentView()->addSubview(line);
}

// The base class lays out its views first and the frames are then overridden; in the other order
// these changes could be lost. With a cell of 230 by 106, the line lies at y 104 and the text runs
// from 95 for a width of 135.
void UIRoomBoxItemTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().size.width, h = bounds().size.height;
    if (auto* line = contentView()->viewWithTag(kSeparatorTag))
        line->setFrame(ui::Rect(0, h - 2, w, 2));
    imageView()->setFrame(ui::Rect(20, 20, 63, 67));
    ui::Rect t = textLabel()->frame();
    t.origin.x = 95;
    // Stops at 0 so that a cell narrower than 95, such as one not yet sized, gets no negative
    // width.
    t.size.width = std::max(0.0, w - 95);
    textLabel()->setFrame(t);
}

std::shared_ptr<RoomBox> RoomBox::loadFromNib(const ui::Rect& frame) {
    auto v = std::make_shared<RoomBox>(frame);
    v->awakeFromNib();
    return v;
}

RoomBox::RoomBox(const ui::Rect& frame) : RoomLeftPanel(frame) {
    tblItemList = std::make_shared<ui::TableView>(ui::Rect(0, 0, 230, frame.size.height));
    tblItemList->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    tblItemList->setBackgroundColor(ui::Color::Clear());
    tblItemList->separatorStyle = ui::TableView::SeparatorStyle::None;
    tblItemList->dataSource = this;
    tblItemList->setDelegate(this);
    addSubview(tblItemList);
}

// The dialogs are not owned and may outlive the box, so their pointers back to it are cleared, as
// are those of the table.
RoomBox::~RoomBox() {
    tblItemList->dataSource = nullptr;
    tblItemList->setDelegate(nullptr);
    if (_viewControllerVOD) _viewControllerVOD->parent = nullptr;
    if (_viewControllerMaoXian) _viewControllerMaoXian->parent = nullptr;
}

void RoomBox::awakeFromNib() {
    addPatternBackground();
    bSubscribed = false;
    bSubscriptionChecked = false;
    // The order matters: tableViewDidSelectRowAtIndexPath chooses its action by row number. Only
    // the last item has a second icon, used while subscribed.
    _arrItems = {{"点歌", "fj_bh_2.png", std::nullopt},
                 {"大冒险", "bh-icon-4.png", std::nullopt},
                 {"抢星排名", "fj_bh_3.png", std::nullopt},
                 {"开播通知", "dy-btn-n.png", std::string("dy-btn-p.png")}};
}

// May be called each time the box is shown, as checkSubscription asks no more once it has had a
// good answer. The check needs a logged-in user.
void RoomBox::reloadDataFromDataSource() {
    tblItemList->reloadData();
    if (service::LoginUserInfoMgr::sharedInstance().isUserLogined()) checkSubscription();
}

int RoomBox::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return static_cast<int>(_arrItems.size());
}

ui::TableViewCellPtr RoomBox::tableViewCellForRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier(kItemCell);
    if (!cell) cell = std::make_shared<UIRoomBoxItemTableViewCell>(kItemCell);
    setCellForIndex(cell.get(), ip.row);
    return cell;
}

// An index outside the list leaves the cell as it was. The selected icon needs both the flag and
// an item that has one, so subscribing changes only the notice row.
void RoomBox::setCellForIndex(ui::TableViewCell* cell, int index) {
    if (index < 0 || index >= static_cast<int>(_arrItems.size())) return;
    const auto& item = _arrItems[static_cast<size_t>(index)];
    cell->imageView()->setImage(
        gfx::ImageNamed(bSubscribed && item.selIcon ? *item.selIcon : item.icon));
    cell->textLabel()->setText(item.name);
}

void RoomBox::tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) {
    if (!dataSource_) return;
    auto* vc = dataSource_->dataSourceViewController();
    switch (ip.row) {
        case 0: {
            if (!vc) return;
            auto d = std::make_shared<VODViewController>();
            d->vodDataSource = dataSource_;
            d->parent = this;
            d->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
            // Kept as a raw pointer to forward messages, while the shared pointer goes to the form
            // sheet. The parent link set above is how the dialog can reach the box to have this
            // pointer cleared.
            _viewControllerVOD = d.get();
            showFormSheetDlg(vc, d, d->view()->bounds().size, true);
            return;
        }
        case 1: {
            if (!vc) return;
            auto d = std::make_shared<MaoXianViewController>();
            d->vodDataSource = dataSource_;
            d->parent = this;
            d->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
            _viewControllerMaoXian = d.get();
            showFormSheetDlg(vc, d, d->view()->bounds().size, true);
            return;
        }
        case 2: {
            if (!vc) return;
            // This dialog gets no parent and is not remembered, because the box has no messages to
            // pass on to it.
            auto d = std::make_shared<RUXOMCGiftRankListViewController>();
            d->vodDataSource = dataSource_;
            d->setTitle("本周抢星礼物排名");
            d->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
            showFormSheetDlg(vc, d, d->view()->bounds().size, true);
            return;
        }
        case 3:
            // Passes the present state and changes nothing here. The flag changes only when a
            // server answer arrives.
            dataSource_->onOnlineNotificationButtonClicked(bSubscribed);
            return;
        default:
            return;
    }
}

// Songs that arrive while the dialog is closed are dropped; the box keeps no copy. The three
// methods after this one work the same way.
void RoomBox::onReceiveVODMsg(const std::vector<std::shared_ptr<service::VODList>>& songs) {
    if (_viewControllerVOD) _viewControllerVOD->VODListWithNewArray(songs);
}
void RoomBox::onVODComplete(const std::string& text) {
    if (_viewControllerVOD) _viewControllerVOD->didVODCompleted(text);
}
void RoomBox::onReceiveMaoXianMsg(const std::vector<std::shared_ptr<service::MaoXianInfo>>& list) {
    if (_viewControllerMaoXian) _viewControllerMaoXian->VODListWithNewArray(list);
}
void RoomBox::onMaoXianComplete(const std::string& text) {
    if (_viewControllerMaoXian) _viewControllerMaoXian->didVODCompleted(text);
}
// Must be called before the dialog is destroyed, or the next message would go through a dangling
// pointer. The same holds for the adventure dialog below.
void RoomBox::vodViewControllerInvalid() {
    _viewControllerVOD = nullptr;
}
void RoomBox::maoXianViewControllerInvalid() {
    _viewControllerMaoXian = nullptr;
}

ui::ViewController* RoomBox::getModalViewController() const {
    if (_viewControllerVOD) return _viewControllerVOD;
    return _viewControllerMaoXian;
}

// Toggles by the last known state. If that is out of date, the server's answer puts it right in
// subscriptionAnswered.
void RoomBox::onSubscribeOnlineNotificatioin() {
    if (bSubscribed)
        cancelOnlineNotification();
    else
        subscribeOnlineNotification();
}

void RoomBox::checkSubscription() {
    // Set only after a good answer, so a failed check is tried again on the next reload.
    if (bSubscriptionChecked) return;
    const int roomId = dataSource_ ? dataSource_->getRoomID().value_or(0) : 0;
    auto p = NotificationParam<service::HttpRequestCheckNotificationParam>(roomId);
    // The request must not keep the box alive; if the box is gone when the answer comes, the
    // answer is ignored.
    std::weak_ptr<ui::View> weak = weak_from_this();
    plat::DispatchQueue::Global()->Async([p, weak] {
        auto text = service::HttpSyncRequest::requestWithPostObject(*p);
        // The flags are read on the main thread only, so they change there.
        plat::RunLoop::Main().Post([weak, text] {
            auto self = std::static_pointer_cast<RoomBox>(weak.lock());
            if (!self || !text) return;
            auto answer = service::parseJSONObject(*text);
            if (!answer || service::answerTagCode(*answer) != 0) return;
            self->bSubscriptionChecked = true;
            // This can only turn the flag on. Any other value, or a missing key, which reads as 0,
            // leaves it unchanged.
            if (service::jsonIntForKey(*answer, "isSubscribed", 0) == 1) {
                self->bSubscribed = true;
                self->tblItemList->reloadData();
            }
        });
    });
}

void RoomBox::subscribeOnlineNotification() {
    sendSubscription(true);
}
void RoomBox::cancelOnlineNotification() {
    sendSubscription(false);
}

// Sends either request and leaves the state alone until the answer comes. With no network it stops
// before the loading view is shown, so nothing is left to hide.
void RoomBox::sendSubscription(bool subscribe) {
    if (!RUXOTools::checkNetworkConnection(nullptr)) return;
    auto* vc = dataSource_ ? dataSource_->dataSourceViewController() : nullptr;
    if (vc) vc->showLoadingView(std::nullopt);
    const int roomId = dataSource_ ? dataSource_->getRoomID().value_or(0) : 0;
    // One pointer type serves both requests, which works because the cancel parameters convert to
    // the subscribe ones.
    std::shared_ptr<service::HttpRequestSubscribeNotificationParam> p;
    if (subscribe)
        p = NotificationParam<service::HttpRequestSubscribeNotificationParam>(roomId);
    else
        p = NotificationParam<service::HttpRequestCancelNotificationParam>(roomId);
    std::weak_ptr<ui::View> weak = weak_from_this();
    plat::DispatchQueue::Global()->Async([p, weak, subscribe] {
        auto text = service::HttpSyncRequest::requestWithPostObject(*p);
        plat::RunLoop::Main().Post([weak, text, subscribe] {
            if (auto self = std::static_pointer_cast<RoomBox>(weak.lock()))
                self->subscriptionAnswered(subscribe, text);
        });
    });
}

void RoomBox::subscriptionAnswered(bool subscribe, const std::optional<std::string>& text) {
    // The controller is asked for again, not carried through the request, since it may have
    // changed or gone in the meantime.
    auto* vc = dataSource_ ? dataSource_->dataSourceViewController() : nullptr;
    if (vc) vc->hideLoadingView();
    // Stays empty when there is no text or it does not parse. An empty code equals none of the
    // values below, so the failure toast is kept.
    std::optional<int> code;
    if (text)
        if (auto answer = service::parseJSONObject(*text))
            code = service::answerTagCode(*answer);
    std::string toast;
    if (subscribe) {
        toast = "订阅房间开播通知失败";
        // Being subscribed already leads to the same state as success, so the flag and icon follow
        // and only the toast differs. A code of 0 gives the success text.
        if (code == kAlreadySubscribed || code == 0) {
            bSubscribed = true;
            tblItemList->reloadData();
            toast = code == 0 ? "订阅房间开播通知成功" : "您已订阅该房间开播通知";
        }
    } else {
        toast = "取消订阅房间开播通知失败";
        // Mirrors the case above: a reply that there was no subscription also clears the flag,
        // which corrects a stale icon.
        if (code == kNotSubscribed || code == 0) {
            bSubscribed = false;
            tblItemList->reloadData();
            toast = code == 0 ? "取消订阅房间开播通知成功" : "您未订阅该房间开播通知";
        }
    }
    if (vc) vc->showToastView(toast);
}

}  // namespace room
