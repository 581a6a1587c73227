/*
 * Runs the store screen: one page compares two VIP kinds and sells them through price popups, the
 * other lists cars three to a row and asks for them when opened empty. A tap on a VIP button
 * fetches the prices if they are not held yet, then toggles that kind's popup. A chosen price
 * becomes a pending request, the confirm alert takes it out, and the purchase answer adjusts the
 * user's local money and props. The selected flags of the two VIP buttons record which popup is
 * open, so the popup callbacks must read them before they toggle anything.
 */
#include "store/RUXOStoreViewController.h"

#include <cstdio>

#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "app/RUXOViewController.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "store/FirstRechargeManager.h"
#include "store/StoreHelpers.h"
#include "store/StoreServices.h"

namespace {

// Tags that find a comparison cell's subviews again when the cell is reused. They must stay
// distinct, because each lookup goes by tag alone.
constexpr int kCmpTitle = 4001, kCmpDetail = 4002, kCmpVip1 = 4003, kCmpVip2 = 4004,
              kCmpImg1 = 4005, kCmpImg2 = 4006;

// The key is itself the printf pattern and must hold exactly one %d: "vip_t%d" with 10 looks up
// "vip_t10". The finished key has to fit in 31 characters, since snprintf cuts off the rest and
// the lookup would then use a different key.
std::string localizedFormat(const char* key, int n) {
    char k[32];
    std::snprintf(k, sizeof k, key, n);
    return plat::Localized(k);
}

// Tells image names from plain text in the comparison columns. A bare ".png" does not count, as at
// least one character must come before the suffix.
bool endsWithPng(const std::string& s) {
    return s.size() > 4 && s.compare(s.size() - 4, 4, ".png") == 0;
}

}  // namespace

RUXOStoreViewController::RUXOStoreViewController()
    : RUXOBaseViewController("RUXOStoreViewController") {}

// The car model may be held elsewhere and outlive this screen, so its pointer back to the screen
// is cleared here.
RUXOStoreViewController::~RUXOStoreViewController() {
    if (_Carmodel) _Carmodel->setDelegate(nullptr);
}

// Gives asynchronous callbacks a strong reference, which keeps the screen alive until they have
// run. It works only while a shared_ptr owns the object, so it can't be used in the constructor or
// the destructor.
std::shared_ptr<RUXOStoreViewController> RUXOStoreViewController::self() {
    return std::static_pointer_cast<RUXOStoreViewController>(shared_from_this());
}

// Builds the view tree only; images, data sources and the first page are set in viewDidLoad. Both
// pages fill roomList and lie on top of each other, so one of them has to be hidden at any time.
// The heights depend on each other: 56 for the button strip plus 692 for roomList makes the 748 of
// the whole view.
void RUXOStoreViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 708, 748));
    v->setBackgroundColor(gfx::Color::White());
    btShowVIP = ui::Button::buttonWithType(ui::ButtonType::Custom);
    btShowVIP->setFrame(ui::Rect(10, 8, 160, 40));
    btShowVIP->setTitle(std::string("VIP会员"));
    btShowCARS = ui::Button::buttonWithType(ui::ButtonType::Custom);
    btShowCARS->setFrame(ui::Rect(180, 8, 160, 40));
    btShowCARS->setTitle(std::string("专属座驾"));
    for (auto* b : {btShowVIP.get(), btShowCARS.get()}) {
        b->setTitleColor(gfx::Color::Black());
        // The chosen page's deep ground carries a white title.
        b->setTitleColor(gfx::Color::White(), ui::ControlStateSelected);
    }
    // The handlers capture a plain this on purpose: the screen owns the buttons, so a shared
    // pointer held in a handler would form a cycle and neither would be freed.
    btShowVIP->addTarget(
        this, [this](ui::Control* s) { onBtShowVIPView(s); }, ui::ControlEventTouchUpInside);
    btShowCARS->addTarget(
        this, [this](ui::Control* s) { onBtShowCarView(s); }, ui::ControlEventTouchUpInside);
    roomList = std::make_shared<ui::View>(ui::Rect(0, 56, 708, 692));
    viewVIP = std::make_shared<ui::View>(roomList->bounds());
    viewCar = std::make_shared<ui::View>(roomList->bounds());
    vipTblCompares = std::make_shared<ui::TableView>(ui::Rect(10, 60, 688, 560));
    // This object is the data source of both tables, and the row and cell methods tell them apart
    // by this tag.
    vipTblCompares->setTag(kCompareTableTag);
    vipBtListHigh = ui::Button::buttonWithType(ui::ButtonType::Custom);
    vipBtListHigh->setFrame(ui::Rect(330, 10, 170, 40));
    vipBtListNormal = ui::Button::buttonWithType(ui::ButtonType::Custom);
    vipBtListNormal->setFrame(ui::Rect(510, 10, 170, 40));
    vipBtListHigh->setTitle(plat::Localized("SeniorVIP"));
    vipBtListNormal->setTitle(plat::Localized("OrdinaryVIP"));
    for (auto* b : {vipBtListHigh.get(), vipBtListNormal.get()})
        b->setTitleColor(gfx::Color::Black());
    vipBtListHigh->addTarget(
        this, [this](ui::Control* s) { SeniorMemberPre(s); }, ui::ControlEventTouchUpInside);
    vipBtListNormal->addTarget(
        this, [this](ui::Control* s) { OrdinaryMember(s); }, ui::ControlEventTouchUpInside);
    vipLblListHigh = std::make_shared<ui::Label>(ui::Rect(330, 630, 170, 30));
    vipLblListNormal = std::make_shared<ui::Label>(ui::Rect(510, 630, 170, 30));
    for (auto& s : std::vector<ui::ViewPtr>{vipTblCompares, vipBtListHigh, vipBtListNormal,
                                            vipLblListHigh, vipLblListNormal})
        viewVIP->addSubview(s);
    BuyCarTableView = std::make_shared<ui::TableView>(viewCar->bounds());
    BuyCarTableView->setTag(kCarTableTag);
    BuyCarTableView->rowHeight = 278;
    viewCar->addSubview(BuyCarTableView);
    roomList->addSubview(viewVIP);
    roomList->addSubview(viewCar);
    for (auto& s : std::vector<ui::ViewPtr>{btShowVIP, btShowCARS, roomList}) v->addSubview(s);
    setView(v);
}

// Can run more than once for the same object, so the comparison rows are built only when there are
// none, while the car state and the remembered periods start afresh. The rows must exist before
// the table is reloaded at the end.
void RUXOStoreViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    if (_arrVipTblData.empty()) createArrayData();
    resetCarState();
    curPeriodOfValiditySeniorVip = curPeriodOfValidityCommonVip = 0;
    // A re-login loads the screen again: the backdrop is added once.
    if (!roomListBackdrop_) {
        // Reaches 6 points past roomList on each side, hence the offset of -6 and the extra 12:
        // for 708 by 692 the backdrop is 720 by 704.
        roomListBackdrop_ = std::make_shared<ui::ImageView>(
            ui::Rect(-6, -6, roomList->bounds().Width() + 12, roomList->bounds().Height() + 12));
        if (auto img = gfx::ImageNamed("bg_roomlist.png"))
            roomListBackdrop_->setImage(img->StretchableCopy(10, 10));
        roomListBackdrop_->setAutoresizingMask(ui::AutoresizingFlexibleWidth |
                                               ui::AutoresizingFlexibleHeight);
        // Index 0 puts the backdrop behind both pages, which were added in loadView; any later
        // position would cover one of them.
        roomList->insertSubviewAtIndex(roomListBackdrop_, 0);
    }
    for (auto* b : {btShowVIP.get(), btShowCARS.get()})
        b->setBackgroundImage(RUXOIconManager::frameImage("sc-bg-2.png"), ui::ControlStateSelected);
    for (auto* b : {vipBtListHigh.get(), vipBtListNormal.get()}) {
        b->setBackgroundImage(RUXOIconManager::frameImage("sc-bg-4.png"), ui::ControlStateNormal);
        b->setBackgroundImage(RUXOIconManager::frameImage("sc-bg-4.png"),
                              ui::ControlStateHighlighted);
    }
    vipTblCompares->dataSource = this;
    vipTblCompares->setDelegate(this);
    BuyCarTableView->dataSource = this;
    BuyCarTableView->setDelegate(this);
    // Opening on the VIP page also puts off the car request, which only showCarView sends.
    showVipView();
    vipTblCompares->reloadData();
}

// Builds ten rows, with row n at index n - 1. A column's text decides how it is drawn later: an
// empty string gives the standard icon, a name ending in .png gives that image, and anything else
// is shown as text. Row 8 therefore shows two images and row 7 two localized texts.
void RUXOStoreViewController::createArrayData() {
    _arrVipTblData.clear();
    for (int n = 1; n <= 10; ++n) {
        UIStoreVIPCmpCellData d;
        d.title = localizedFormat("vip_t%d", n);
        d.detail = localizedFormat("vip_d%d", n);
        if (n == 1 || n == 3) d.lblVip2 = "无";
        if (n == 7) {
            d.lblVip1 = plat::Localized("vip_above1");
            d.lblVip2 = plat::Localized("vip_above2");
        }
        if (n == 8) {
            d.lblVip1 = "vip-1.png";
            d.lblVip2 = "vip-2.png";
        }
        _arrVipTblData.push_back(d);
    }
}

void RUXOStoreViewController::showVipView() {
    viewVIP->setHidden(false);
    viewCar->setHidden(true);
    btShowVIP->setSelected(true);
    btShowCARS->setSelected(false);
}

// Asks for cars only while the list is empty, so switching back and forth does not load the same
// page again. The request is for the page after _CarNowpageIndex, so an index of 0 asks for page
// 1.
void RUXOStoreViewController::showCarView() {
    viewVIP->setHidden(true);
    viewCar->setHidden(false);
    btShowVIP->setSelected(false);
    btShowCARS->setSelected(true);
    if (BuyCararrOfList.empty()) {
        showLoadingViewOnRootViewController(plat::Localized("Loading..."));
        sendcheckvesionrequest(_CarNowpageIndex + 1);
    }
}

void RUXOStoreViewController::onBtShowVIPView(ui::Control*) {
    showVipView();
}
void RUXOStoreViewController::onBtShowCarView(ui::Control*) {
    showCarView();
}

// More than a query: when nobody is logged in it also puts up the login alert. Call it only where
// the user has just asked for something that needs an account.
bool RUXOStoreViewController::isUserLogined() {
    if (service::LoginUserInfoMgr::sharedInstance().isUserLogined()) return true;
    auto alert = std::make_shared<ui::AlertView>(plat::Localized("Not Login"), "", this,
                                                 plat::Localized("Cancel"),
                                                 std::vector<std::string>{"登录"});
    alert->setTag(kLoginAlertTag);
    alert->show();
    return false;
}

void RUXOStoreViewController::showStoreToast(const std::string& text) {
    if (modalVCParent)
        showToastView(text);
    else
        showToastViewOnRootViewController(text);
}

// Offers the first-recharge view only to a user who still qualifies and only when the store has no
// modal parent; every other case goes to the ordinary recharge. The offer is laid over the root
// controller's view, or over this screen's own if there is no root.
void RUXOStoreViewController::chargeOnNotEnoughMoney() {
    auto* frm = FirstRechargeManager::sharedInstance();
    if (!frm->isFirstRecharge() || modalVCParent) {
        recharge();
        return;
    }
    ui::ViewController* root = getRootViewController();
    frm->showFirstRechargeView(root ? root->view() : view(), true, nullptr);
}

// Serves the alerts of the whole screen and sorts them by tag. The not-enough-money tag has to be
// tested first, because the sign tests below would otherwise claim it. Negative tags belong to the
// base class, positive ones confirm a purchase, and zero, which also stands for a null alert,
// falls through to the login case.
void RUXOStoreViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    int tag = alert ? alert->tag() : 0;
    if (tag == kNotEnoughMoneyAlertTag) {
        if (index != 1) return;
        // The cast gives null both for a missing modal parent and for one that is not a
        // StoreRoomHost, and either way the screen shows its own recharge view.
        if (auto* room = dynamic_cast<StoreRoomHost*>(modalVCParent))
            room->helpToRechage();
        else
            showRechargeView();
        return;
    }
    if (tag < 0) {
        RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
        return;
    }
    if (tag > 0) {
        if (requestCurrent) {
            // The pending request is taken out before the button is looked at, so cancelling drops
            // it too and a later alert can't buy a stale choice. A VIP request is looked for
            // before a car request.
            auto request = std::move(requestCurrent);
            requestCurrent.reset();
            if (index != 1 || !RUXOTools::checkNetworkConnection(nullptr)) return;
            showLoadingViewOnRootViewController(plat::Localized("Buying"));
            PurchaseAmembership(request);
        } else if (requestBuy) {
            auto request = std::move(requestBuy);
            requestBuy.reset();
            if (index != 1) return;
            auto me = self();
            // Lets the alert go before the loading view shows.
            plat::RunLoop::Main().AddTimer(
                0.01, false, [me, request] { me->performAlertViewSelectionBuyACarPre(request); });
        }
        return;
    }
    // The login alert.
    if (index == 1 && StoreServices::shared().showLoginDialog)
        StoreServices::shared().showLoginDialog(vcMgrParent() ? vcMgrParent()
                                                              : getRootViewController());
}

// Fetches both VIP kinds in one request, keeps them, and then opens the list whose button was
// tapped. Callers must set clickedBtn first, because the answer handler reads it to choose the
// list.
void RUXOStoreViewController::getPropList() {
    if (!RUXOTools::checkNetworkConnection(nullptr)) return;
    showLoadingViewOnRootViewController(plat::Localized("Loading..."));
    auto me = self();
    // Shared by the two callbacks: the first fills it in, the second reads it. It lives on the
    // heap because this function returns before they are done.
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "getPropList",
        [answer] {
            service::HttpRequestParam p;
            p.FuncTag = "10009001";
            *answer = store::sendRequest(p);
        },
        [me, answer] {
            me->hideLoadingView();
            // On a failure both kinds stay unset, so the next tap on a button sends the request
            // again.
            if (store::tagCode(*answer) != 0) return;
            const auto& a = **answer;
            if (!a.contains("propList") || !a["propList"].is_array() || a["propList"].size() < 2) {
                // Both kinds are needed to open either list.
                plat::Logf(plat::LogLevel::Warning, "store", "getPropList: fewer than two props");
                return;
            }
            // Position decides the kind: entry 0 is the senior one, entry 1 the ordinary one, and
            // further entries are ignored. An entry that is not an object still yields an empty
            // PropInfo, so its button opens a list with no options.
            std::shared_ptr<service::PropInfo> kinds[2];
            for (int i = 0; i < 2; ++i) {
                const auto& entry = a["propList"][size_t(i)];
                kinds[i] = std::make_shared<service::PropInfo>();
                if (!entry.is_object()) continue;
                service::setJSONObjectValue(entry, *kinds[i]);
                if (entry.contains("propPriceList"))
                    kinds[i]->propPriceArray = service::parsePropPriceList(entry["propPriceList"]);
                else
                    kinds[i]->propPriceArray.emplace();
            }
            me->propInfoSeniorVip = kinds[0];
            me->propInfoCommonVip = kinds[1];
            if (me->clickedBtn == me->vipBtListHigh.get())
                me->onSeniorMemberBtnClicked();
            else
                me->onOrdinaryMemberBtnClicked();
        });
}

// The first tap goes through getPropList, which opens the list once the answer is in; later taps
// toggle it straight away from the stored prices.
void RUXOStoreViewController::SeniorMemberPre(ui::Control*) {
    clickedBtn = vipBtListHigh.get();
    if (propInfoSeniorVip)
        onSeniorMemberBtnClicked();
    else
        getPropList();
}

void RUXOStoreViewController::OrdinaryMember(ui::Control*) {
    clickedBtn = vipBtListNormal.get();
    if (propInfoCommonVip)
        onOrdinaryMemberBtnClicked();
    else
        getPropList();
}

void RUXOStoreViewController::onSeniorMemberBtnClicked() {
    toggleKind(true);
}
void RUXOStoreViewController::onOrdinaryMemberBtnClicked() {
    toggleKind(false);
}

ui::ViewController* RUXOStoreViewController::vcMgrParent() const {
    return vcMgr ? vcMgr->getParentViewController() : nullptr;
}

// Picks the view that hosts the price popup, the outermost first: the manager's parent, then the
// navigation controller, then this screen. toggleKind converts the button's frame into this view's
// coordinates, so the popup must be shown in the same one.
ui::View* RUXOStoreViewController::popupParent() {
    if (auto* parent = vcMgrParent()) return parent->view();
    if (auto* nav = navigationController()) return nav->view();
    return view();
}

// Opens the price list of one kind, or closes it if its button is already selected. The selected
// flag is the record of the open list, and the popup callbacks rely on it to know which kind they
// serve. Without loaded prices nothing opens and the button stays unselected.
void RUXOStoreViewController::toggleKind(bool senior) {
    ui::Button* button = senior ? vipBtListHigh.get() : vipBtListNormal.get();
    if (button->isSelected()) {
        button->setSelected(false);
        if (_vipPopupListView) _vipPopupListView->hide();
        return;
    }
    auto& prop = senior ? propInfoSeniorVip : propInfoCommonVip;
    if (!prop) return;
    if (!_vipPopupListView) _vipPopupListView = std::make_shared<VIPPurchasePopupList>();
    _vipPopupListView->delegate = this;
    _vipPopupListView->curPeriodOfValidity =
        senior ? curPeriodOfValiditySeniorVip : curPeriodOfValidityCommonVip;
    ui::View* parent = popupParent();
    ui::Rect r = button->convertRectToView(button->bounds(), parent);
    // Both branches yield a temporary, so this is a copy of the list that lives until the function
    // returns, not a reference into prop. Missing prices count as an empty list.
    const auto& options = prop->propPriceArray
                              ? *prop->propPriceArray
                              : std::vector<std::shared_ptr<service::PropPriceInfo>>{};
    // The list hangs directly below the button at the same width, with 44 points for each option:
    // three options give a height of 132, none gives 0.
    ui::Rect list(r.X(), r.Y() + r.Height(), r.Width(), 44.0 * double(options.size()));
    gfx::Color color = senior ? gfx::Color::RGBA8(144, 68, 230) : gfx::Color::RGBA8(255, 186, 0);
    _vipPopupListView->showInParent(parent, list, options, color);
    button->setSelected(true);
}

// A period below 1 means a lifetime membership; otherwise it counts months. A period of 12 at a
// price of 500 reads "12个月：500秀币".
void RUXOStoreViewController::updateSelectedVipPrice(ui::Label* label,
                                                     const service::PropPriceInfo& price) {
    std::string period = price.periodOfValidity < 1
                             ? std::string("终身VIP：")
                             : std::to_string(price.periodOfValidity) + "个月：";
    label->setText(period + std::to_string(price.propPrice) + "秀币");
}

// Remembers the highlighted option's period for its kind, so the list opens on it next time, and
// shows its price in the label under that column. Rows outside the price list are ignored, and the
// result is true on every path.
bool RUXOStoreViewController::popupVipPriceViewSelectChanged(int row) {
    bool senior = vipBtListHigh->isSelected();
    if (!senior && !vipBtListNormal->isSelected()) return true;
    auto& prop = senior ? propInfoSeniorVip : propInfoCommonVip;
    if (!prop || !prop->propPriceArray || row < 0 || row >= int(prop->propPriceArray->size()))
        return true;
    const auto& option = (*prop->propPriceArray)[size_t(row)];
    (senior ? curPeriodOfValiditySeniorVip : curPeriodOfValidityCommonVip) =
        option->periodOfValidity;
    updateSelectedVipPrice(senior ? vipLblListHigh.get() : vipLblListNormal.get(), *option);
    if (_vipPopupListView) _vipPopupListView->curPeriodOfValidity = option->periodOfValidity;
    return true;
}

// Closes the list and, if an option was chosen, prepares its purchase and asks for confirmation. A
// negative index means no choice: it skips the login check and ends once the popup is hidden.
// Nothing is sent from here; the request waits in requestCurrent for the alert's answer.
bool RUXOStoreViewController::popupVipPriceViewWillClose(int index) {
    if (index >= 0 && !isUserLogined()) return true;
    // The kind, the option and the name are all worked out before toggleKind below, which clears
    // the selected flag they are derived from.
    bool senior = vipBtListHigh->isSelected();
    bool any = senior || vipBtListNormal->isSelected();
    auto& prop = senior ? propInfoSeniorVip : propInfoCommonVip;
    std::shared_ptr<service::PropPriceInfo> option;
    if (any && index >= 0 && prop && prop->propPriceArray &&
        index < int(prop->propPriceArray->size()))
        option = (*prop->propPriceArray)[size_t(index)];
    std::string name = plat::Localized(senior ? "SeniorVIP" : "OrdinaryVIP");
    if (any)
        toggleKind(senior);
    else if (_vipPopupListView)
        _vipPopupListView->hide();
    if (!option) return true;
    auto user = store::currentUser();
    // Price and period are copied from the option now, so what the alert quotes is what gets sent.
    // The user id and token are also those of this moment.
    requestCurrent = std::make_shared<service::HttpRequestVIP>();
    requestCurrent->propId = prop->propId;
    requestCurrent->periodOfValidity = option->periodOfValidity;
    requestCurrent->propPrice = option->propPrice;
    requestCurrent->userId = user.userId;
    requestCurrent->token = user.token;
    char title[256];
    if (option->periodOfValidity < 1)
        std::snprintf(title, sizeof title, "您准备购买的%s需要%d秀币，终身有效。", name.c_str(),
                      option->propPrice);
    else
        std::snprintf(title, sizeof title, "您准备购买的%s需要%d秀币，有效期%d个月。", name.c_str(),
                      option->propPrice, option->periodOfValidity);
    auto alert = std::make_shared<ui::AlertView>(title, "", this, plat::Localized("Cancel"),
                                                 std::vector<std::string>{plat::Localized("OK")});
    // The tag must be above zero, since the alert handler looks at requestCurrent only for
    // positive tags.
    alert->setTag(kConfirmAlertTag);
    alert->show();
    return true;
}

// Sends the confirmed purchase and acts on the server's code. A missing answer is handled before
// the code is read and gives the same failure toast as an unknown code, but without a log entry.
void RUXOStoreViewController::PurchaseAmembership(
    std::shared_ptr<service::HttpRequestVIP> request) {
    auto me = self();
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "PurchaseAmembership", [request, answer] { *answer = store::sendRequest(*request); },
        [me, request, answer] {
            me->hideLoadingView();
            // The loading view was put on the root controller, so it has to be removed there as
            // well. The cast skips a root that is not a RUXOBaseViewController.
            if (auto* root = dynamic_cast<RUXOBaseViewController*>(me->getRootViewController()))
                root->hideLoadingView();
            if (!*answer) {
                me->showStoreToast(plat::Localized("Failed Purchase"));
                return;
            }
            int code = store::tagCode(*answer);
            switch (code) {
                case 0: {
                    // The price is taken off the local balance only after the server has accepted
                    // the purchase. Money and props are both updated before the notification goes
                    // out, so observers that read them see the new values.
                    store::addUserMoney(-request->propPrice);
                    if (auto info = service::LoginUserInfoMgr::sharedInstance().userDetailInfo())
                        info->updateProps(request->propId);
                    plat::NotificationCenter::Default().Post(store::kMyInfoChangedNotification,
                                                             me.get());
                    me->showStoreToast(plat::Localized("Buy Success"));
                    break;
                }
                case 30001005:
                    me->tokenChanged();
                    break;
                case 5100105:
                    me->showStoreToast("您已经是该道具的终身用户，无需购买");
                    break;
                case 5100106:
                    me->chargeOnNotEnoughMoney();
                    break;
                default:
                    plat::Logf(plat::LogLevel::Warning, "store", "PurchaseAmembership error:%d",
                               code);
                    me->showStoreToast(plat::Localized("Failed Purchase"));
            }
        });
}

int RUXOStoreViewController::tableViewNumberOfRowsInSection(ui::TableView* table, int) {
    // Three cars share a row, rounded up: 7 cars give (7 + 2) / 3 = 3 rows, and an empty list
    // gives 0.
    if (table->tag() == kCarTableTag) return int((BuyCararrOfList.size() + 2) / 3);
    return int(_arrVipTblData.size());
}

ui::TableViewCellPtr RUXOStoreViewController::tableViewCellForRowAtIndexPath(ui::TableView* table,
                                                                             ui::IndexPath ip) {
    if (table->tag() == kCarTableTag) {
        auto cell = std::dynamic_pointer_cast<BuyCarCell>(
            table->dequeueReusableCellWithIdentifier("VideoEncapsuLationViewCell"));
        if (!cell) cell = std::make_shared<BuyCarCell>("VideoEncapsuLationViewCell");
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        cell->setClipsToBounds(true);
        size_t first = size_t(ip.row) * 3;
        BuyCarView* tiles[3] = {cell->_leftCar.get(), cell->_MiddleCar.get(),
                                cell->_rightCar.get()};
        // Every tile is shown or hidden anew, because a reused cell keeps its earlier state. With
        // 7 cars, row 2 starts at index 6: the left tile shows that car and the other two are
        // hidden.
        for (size_t i = 0; i < 3; ++i) {
            bool has = first + i < BuyCararrOfList.size();
            tiles[i]->setHidden(!has);
            if (has) setBuyCarView(tiles[i], first + i);
        }
        return cell;
    }
    auto cell = table->dequeueReusableCellWithIdentifier("StoreVIPCmpCell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default,
                                                   "StoreVIPCmpCell");
        // Each cell gets its six subviews once, when it is created. Every VIP column has a label
        // and an image on the same centre line: 330 + 170 / 2 and 395 + 40 / 2 are both 415, and
        // the second column centres on 595 in the same way. Moving one of a pair means moving the
        // other.
        struct Part {
            int tag;
            ui::Rect frame;
            bool image;
        } parts[] = {{kCmpTitle, {10, 4, 150, 20}, false}, {kCmpDetail, {10, 24, 300, 18}, false},
                     {kCmpVip1, {330, 7, 170, 30}, false}, {kCmpVip2, {510, 7, 170, 30}, false},
                     {kCmpImg1, {395, 7, 40, 30}, true},   {kCmpImg2, {575, 7, 40, 30}, true}};
        for (auto& p : parts) {
            ui::ViewPtr v = p.image ? ui::ViewPtr(std::make_shared<ui::ImageView>(p.frame))
                                    : ui::ViewPtr(std::make_shared<ui::Label>(p.frame));
            v->setTag(p.tag);
            // Texts and marks of a column share its centre line.
            if (auto* l = dynamic_cast<ui::Label*>(v.get()))
                l->setTextAlignment(p.tag == kCmpVip1 || p.tag == kCmpVip2
                                        ? ui::TextAlignment::Center
                                        : ui::TextAlignment::Left);
            else
                v->setContentMode(ui::ContentMode::ScaleAspectFit);
            cell->contentView()->addSubview(v);
        }
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    // Guards the index below; for a row out of range the cell goes back without being filled in.
    if (ip.row < 0 || ip.row >= int(_arrVipTblData.size())) return cell;
    const auto& d = _arrVipTblData[size_t(ip.row)];
    auto* c = cell->contentView();
    c->viewWithTagAs<ui::Label>(kCmpTitle)->setText(d.title);
    c->viewWithTagAs<ui::Label>(kCmpDetail)->setText(d.detail);
    // Shows either the label or the image of a column. Both hidden flags are set in each branch,
    // as a reused cell may have shown the other kind before. "vip-1.png" loads that image, an
    // empty text the standard icon, and "无" appears as text.
    auto column = [&](const std::string& text, int labelTag, int imageTag) {
        auto* label = c->viewWithTagAs<ui::Label>(labelTag);
        auto* image = c->viewWithTagAs<ui::ImageView>(imageTag);
        if (text.empty() || endsWithPng(text)) {
            label->setHidden(true);
            image->setHidden(false);
            image->setImage(gfx::ImageNamed(text.empty() ? "sc-icon-1.png" : text));
        } else {
            label->setHidden(false);
            label->setText(text);
            image->setHidden(true);
        }
    };
    column(d.lblVip1, kCmpVip1, kCmpImg1);
    column(d.lblVip2, kCmpVip2, kCmpImg2);
    return cell;
}
