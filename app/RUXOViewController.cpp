/*
 * Runs the root screen: it lays out the menu and the tab container, slides a live room over them
 * and follows up UnionPay payments. showVideoChatViewController opens a requested room, asks
 * whether to change, or queues it, depending on videoChatVC and roomLeaving_.
 * hideVideoChatViewController keeps that flag set during the slide out, and its completion drops
 * the room and opens a queued one. A payment stores its order id and shows the plugin; a
 * successful result is checked by requests on a background queue and reported from the main loop.
 */
#include "app/RUXOViewController.h"

#include <utility>

#include "app/LeftMenuViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/PaymentRequests.h"
#include "service/StoreRequests.h"

namespace {
constexpr const char* kMyInfoChanged = "kMyInfoChangedNotification";

// The balance a query answered, when it answered TagCode 0 with one (a
// negative one is none).
std::optional<int64_t> AnsweredMoney(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto obj = service::parseJSONObject(*text);
    if (!obj || service::answerTagCode(*obj) != 0) return std::nullopt;
    if (!obj->contains("money")) return std::nullopt;
    auto money = service::jsonLongValue((*obj)["money"]);
    if (money && *money < 0) return std::nullopt;
    return money;
}
}  // namespace

RUXOViewController::RUXOViewController() : RUXOBaseViewController("RUXOViewController") {}

RUXOViewController::~RUXOViewController() {
    // The plugin and the alert are shared objects that may outlive this screen, so their delegate
    // pointers back to it are cleared.
    if (UPPayPlugin_) UPPayPlugin_->delegate = nullptr;
    if (auto asked = changeRoomAlert_.lock()) asked->delegate = nullptr;
}

void RUXOViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, 1024, 748});
    v->setBackgroundColor(ui::Color::RGBA8(45, 48, 52));
    container_ =
        std::make_shared<ui::View>(ui::Rect{kLeftMenuWidth, 0, 1024 - kLeftMenuWidth, 748});
    container_->setBackgroundColor(ui::Color::White());
    // The tabs' panel grounds reach past their containers: they end at the menu.
    container_->setClipsToBounds(true);
    v->addSubview(container_);
    // container_ owns the view and this is a bare alias, so viewDidUnload has to clear it along
    // with the owner.
    vcContainerView = container_.get();
    setView(v);
}

void RUXOViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    leftMenuVC = std::make_shared<LeftMenuViewController>();
    leftMenuVC->parent = this;
    ui::Rect f = view()->bounds();
    f.size.width = kLeftMenuWidth;
    leftMenuVC->view()->setFrame(f);
    view()->addSubview(leftMenuVC->viewPtr());

    // Each load makes a new manager and starts on "RUXORooms" again, whatever tab was current
    // before; currentVisibleVC is set to match. The manager has its parent and content view before
    // the first selection.
    ruxoVCMgr = std::make_unique<RUXOViewContollerManager>();
    ruxoVCMgr->parent = this;
    ruxoVCMgr->contentView = vcContainerView;
    ruxoVCMgr->setSelection("RUXORooms");
    view()->bringSubviewToFront(vcContainerView);
    currentVisibleVC = "RUXORooms";
}

void RUXOViewController::viewDidUnload() {
    RUXOBaseViewController::viewDidUnload();
    leftMenuVC.reset();
    vcContainerView = nullptr;
    container_.reset();
    if (ruxoVCMgr) ruxoVCMgr->contentView = nullptr;
}

void RUXOViewController::didReceiveMemoryWarning() {
    RUXOBaseViewController::didReceiveMemoryWarning();
    // While a room covers it, the selected tab is spared: it must come back
    // fully working when the room closes.
    if (videoChatVC && videoChatVC->isViewLoaded() && ruxoVCMgr)
        ruxoVCMgr->releaseViewIfNotVisible(currentVisibleVC);
    if (ruxoVCMgr) ruxoVCMgr->didReceiveMemoryWarning();
}

void RUXOViewController::setSelectionByIndex(int index) {
    if (leftMenuVC) leftMenuVC->selectMenuItemAtIndex(index);
}

void RUXOViewController::setSelection(const std::string& title) {
    // Another title changes nothing, the tab on record included: the
    // followed-performers tab still reloads when asked.
    if (RUXOViewContollerManager::indexOfTitle(title) < 0) return;
    if (ruxoVCMgr) ruxoVCMgr->setSelection(title);
    currentVisibleVC = title;
}

void RUXOViewController::loginStatusChanged() {
    if (leftMenuVC) leftMenuVC->updateUserViewWithAnimation(true);
}

void RUXOViewController::updateMyFocusView() {
    if (currentVisibleVC == "RUXOMyFocus" && ruxoVCMgr) ruxoVCMgr->updateMyFocusView();
}

void RUXOViewController::showLoginDialog() {
    if (leftMenuVC) leftMenuVC->helpToLoginOrRegister();
}

void RUXOViewController::showVideoChatViewController(const service::UserRoomInfo& room) {
    const bool roomShown = videoChatVC && !roomLeaving_;
    // Asking for the room already shown changes nothing, and a question still open stays open.
    if (roomShown && room.roomId == videoChatVC->roomID) return;
    // An older question is cancelled first, because changeRoom_ holds a single room and is about
    // to belong to the newer request.
    if (auto asked = changeRoomAlert_.lock(); asked && asked->isVisible())
        asked->dismissWithClickedButtonIndex(asked->cancelButtonIndex, false);
    if (videoChatVC && roomLeaving_) {
        // The room on its way out is no room to leave: nothing to ask, the
        // new one follows it in.
        nextRoom_ = room;
        return;
    }
    if (roomShown) {
        auto alert = std::make_shared<ui::AlertView>(
            "您确定要离开 " + videoChatVC->performerNickName() + " 的房间进入新的房间吗？", "",
            this, plat::Localized("Cancel"), std::vector<std::string>{plat::Localized("OK")});
        alert->setTag(kChangeRoomAlertTag);
        changeRoomAlert_ = alert;
        changeRoom_ = room;
        alert->show();
        return;
    }
    videoChatVC = VideoChatScreen::factory()();
    // The room's data are filled in before view() is called on it, so they are in place if that
    // call builds the view.
    videoChatVC->parent = this;
    videoChatVC->roomID = room.roomId;
    videoChatVC->actorLevel = room.actorLevel;
    videoChatVC->richLevel = room.richLevel;
    videoChatVC->nickName = room.nickname.value_or("");
    const double w = view()->bounds().size.width, h = view()->bounds().size.height;
    ui::View* roomView = videoChatVC->view();
    // Starts beyond the right edge: with a width of 1024 the centre moves from 1536 to 512.
    roomView->setCenter({1.5 * w, 0.5 * h});
    // The room hears that it appears as its view comes in (the system tells it).
    view()->addSubview(roomView->ptr());
    // Held weakly so that the pending animation does not keep a closed room alive; the comparison
    // with videoChatVC also rules out a room replaced meanwhile.
    std::weak_ptr<VideoChatScreen> shown = videoChatVC;
    ui::View::animate(
        kSlideDuration,
        [roomView, w, h] {
            roomView->setCenter({0.5 * w, 0.5 * h});
        },
        [this, shown](bool) {
            auto vc = shown.lock();
            // A room already sliding out must not take the tab away again.
            if (!vc || vc != videoChatVC || roomLeaving_) return;
            if (auto* b = vc->leftRoomBts()) b->setHidden(false);
            // Hidden only after the slide, since the tab can be seen until the room covers it.
            if (ruxoVCMgr) ruxoVCMgr->hideCurSelection();
        });
    if (ruxoVCMgr) ruxoVCMgr->releaseAllViewIfNotVisible();
}

// Slides the existing room to the centre from wherever its view stands; unlike
// showVideoChatViewController, it creates no room and adds no view.
void RUXOViewController::postShowVideoChatViewController() {
    if (!videoChatVC) return;
    const double w = view()->bounds().size.width, h = view()->bounds().size.height;
    ui::View* roomView = videoChatVC->view();
    ui::View::animate(
        kSlideDuration,
        [roomView, w, h] {
            roomView->setCenter({0.5 * w, 0.5 * h});
        },
        [this](bool) {
            if (!videoChatVC || roomLeaving_) return;
            if (auto* b = videoChatVC->leftRoomBts()) b->setHidden(false);
            if (ruxoVCMgr) ruxoVCMgr->hideCurSelection();
        },
        0, ui::AnimationOptionAllowUserInteraction);
}

void RUXOViewController::hideVideoChatViewController() {
    if (!videoChatVC || roomLeaving_) return;
    // Set before the rest, so a second call returns at once and a room requested during the slide
    // goes to nextRoom_.
    roomLeaving_ = true;
    // The completion's copy of this pointer keeps the room and its view alive until the slide has
    // ended.
    auto leaving = videoChatVC;
    if (leftMenuVC) leftMenuVC->updateUserViewWithAnimation(false);
    // The tab was hidden behind the room, so it has to be back before the slide uncovers it.
    if (ruxoVCMgr) ruxoVCMgr->showCurSelection();
    if (vcContainerView) view()->bringSubviewToFront(videoChatVC->view());
    const double w = view()->bounds().size.width, h = view()->bounds().size.height;
    ui::View* roomView = leaving->view();
    ui::View::animate(
        kSlideDuration,
        [roomView, w, h] {
            roomView->setCenter({1.5 * w, 0.5 * h});
        },
        [this, leaving](bool) {
            // The room hears that it disappears as its view goes.
            leaving->view()->removeFromSuperview();
            leaving->setView(nullptr);
            if (videoChatVC == leaving) videoChatVC.reset();
            // Cleared before the queued room opens, because showVideoChatViewController tests this
            // flag to decide on queueing. The exchange empties nextRoom_ first, so the request is
            // used once.
            roomLeaving_ = false;
            if (auto next = std::exchange(nextRoom_, std::nullopt); next && !videoChatVC)
                showVideoChatViewController(*next);
        });
}

// With room 7 shown and room 9 asked for, OK moves the open screen to 9. If 7 has closed
// meanwhile, 9 opens as a new room; if 7 is sliding out, 9 is queued.
void RUXOViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    if (alert->tag() < 0)
        return RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // A question replaced by a newer one no longer matches changeRoomAlert_, so a late answer to
    // it is ignored.
    if (alert->tag() != kChangeRoomAlertTag || alert != changeRoomAlert_.lock().get()) return;
    // Forgotten before acting, or showVideoChatViewController could find the alert being answered
    // and dismiss it as an older question.
    changeRoomAlert_.reset();
    if (index != 1) return;
    // The room asked about may have gone, or be going, meanwhile: the answer
    // still asks for the new room, which then opens as from the hall.
    if (videoChatVC && !roomLeaving_)
        videoChatVC->changeRoom(changeRoom_.roomId);
    else
        showVideoChatViewController(changeRoom_);
}

void RUXOViewController::showUPPayDialogWithTraceNumber(const std::string& orderId,
                                                        const std::string& tradeNumber) {
    // The plugin is made for the first payment and reused. The order id is stored before it is
    // shown, as the result comes back as a status string without the id.
    if (!UPPayPlugin_) {
        UPPayPlugin_ = UPPayPlugin::factory()();
        UPPayPlugin_->delegate = this;
    }
    UPOrderId = orderId;
    UPPayPlugin_->showFromViewController(tradeNumber, this);
}

void RUXOViewController::RUXOUPPayResult(const std::string& result) {
    if (result == "fail") {
        showToastView(plat::Localized("DepositFailed"));
        return;
    }
    if (result != "success") return;
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    // User data and order id are copied into locals, so the background job reads neither the login
    // object nor this screen's members.
    const int userId = me ? me->userId : 0;
    const std::optional<std::string> token = me ? me->token : std::nullopt;
    const int64_t current = me ? me->money : 0;
    const std::string orderId = UPOrderId;
    std::weak_ptr<ui::ViewController> weakSelf = shared_from_this();
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([=] {
        service::HttpRequestMoneyParam moneyParam;
        moneyParam.userId = userId;
        moneyParam.token = token;
        auto balance = AnsweredMoney(service::HttpSyncRequest::requestWithPostObject(moneyParam));
        // The order is queried only if the balance is missing or unchanged. With 500 before, a
        // first answer of 500 leads to the second request; if that answers 800, credited is true
        // and newMoney is 800. If it answers 500 or nothing, the message about the delay appears.
        if (!balance || *balance == current) {
            service::HttpRequestUnionPayResultParam resultParam;
            resultParam.orderId = orderId;
            resultParam.token = token;
            balance = AnsweredMoney(service::HttpSyncRequest::requestWithPostObject(resultParam));
        }
        const bool credited = balance && *balance != current;
        const int64_t newMoney = balance.value_or(current);
        plat::RunLoop::Main().Post([weakSelf, credited, newMoney] {
            // The job holds the screen weakly, so if it has gone by now the result is dropped, the
            // new balance included.
            auto self = std::static_pointer_cast<RUXOViewController>(weakSelf.lock());
            if (!self) return;
            if (credited) {
                // Looked up again because the login may have changed during the requests. The
                // money is written before the notification, so observers reading it there find the
                // new balance.
                if (auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo())
                    me->money = newMoney;
                plat::NotificationCenter::Default().Post(kMyInfoChanged);
                self->showToastView(plat::Localized("DepositSuccess"));
            } else {
                self->showToastView(
                    "充值已经成功，但由于网络原因，秀币还没有到账，请稍后重新登录查看。如果问题仍然"
                    "存"
                    "在,请联系客服。");
            }
        });
    });
}
