/*
 * Builds the side menu: the user panel, the balance panel, the table of items and the button for
 * the public stage. A tap on an item reaches onMenuItemClicked, which switches the parent's tab or
 * opens the settings dialog. The login state is read from the session manager each time, and
 * notifications and dialog callbacks lead back to updateUserViewWithAnimation, which also moves
 * the table to uncover or cover the balance. The item buttons live in a map by row, and the
 * selected one is a plain pointer into it, so the two must be reset together.
 */
#include "app/LeftMenuViewController.h"

#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOViewController.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "service/LoginUserInfoMgr.h"

namespace {
// Both tables go by MenuButton::index, not by table row. The second is one entry shorter because
// index 4 opens a dialog and has no tab.
constexpr const char* kItemTitles[5] = {"直播大厅", "排行榜", "我的关注", "商城", "设置"};
constexpr const char* kItemTabs[4] = {"RUXORooms", "RUXORanks", "RUXOMyFocus", "RUXOStore"};

// A user without a nickname counts as not logged in for the panel, so callers may read the
// nickname of a non-null result unchecked.
std::shared_ptr<service::MeInfo> ShownUser() {
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    auto me = mgr.userDetailInfo();
    if (!mgr.isUserLogined() || !me || !me->nickname) return nullptr;
    return me;
}
}  // namespace

// Makes the button for a table row, or null for a row outside 0 to 4. The row and the item index
// can differ, and code that acts on the item must use the index.
std::shared_ptr<MenuButton> MenuButton::menuButtonOfItemAtIndex(
    int row, std::function<void(MenuButton*)> target) {
    if (row < 0 || row > 4) return nullptr;
    auto b = std::make_shared<MenuButton>();
    b->setFrame({0, 0, 161, 60});
    // While reviewing, item 3 is left out: rows 0 to 2 keep their numbers and row 3 becomes index
    // 4, the settings. The table then offers four rows, so the index stays within the titles.
    b->index = row + (row > 2 && service::LoginUserInfoMgr::sharedInstance().isReviewing() ? 1 : 0);
    b->setTitle(std::string(kItemTitles[b->index]), ui::ControlStateNormal);
    b->setImage(gfx::ImageNamed("cl-icon" + std::to_string(b->index) + "-n.png"),
                ui::ControlStateNormal);
    b->setImage(gfx::ImageNamed("cl-icon" + std::to_string(b->index) + "-p.png"),
                ui::ControlStateSelected);
    b->setTitleColor(ui::Color::White(), ui::ControlStateNormal);
    b->setTitleColor(ui::Color::RGBA8(221, 177, 191), ui::ControlStateSelected);
    b->titleLabel()->setFont(gfx::Font::System(16));
    b->contentHorizontalAlignment = ui::Control::HorizontalAlignment::Left;
    b->setContentEdgeInsets(ui::EdgeInsets{0, 20, 0, 0});
    // The right inset keeps the whole title width after the shift.
    b->setTitleEdgeInsets(ui::EdgeInsets{0, 10, 0, -10});
    // The button owns this action, so a shared pointer captured in it would keep the button alive
    // for good. The plain pointer is valid whenever the button runs the action.
    MenuButton* raw = b.get();
    b->addTarget(
        raw, [raw, target](ui::Control*) { target(raw); }, ui::ControlEventTouchUpInside);
    return b;
}

void MenuButton::touchesBegan(const ui::TouchSet& t) {
    plat::Log(plat::LogLevel::Debug, "MenuButton", "beginTrackingWithTouch:withEvent:");
    // The pressed look is a background picture set here and taken off by touchesEnded after a
    // short delay.
    setBackgroundImage(gfx::ImageNamed("cl-bg-p.png"), ui::ControlStateNormal);
    ui::Button::touchesBegan(t);
}

void MenuButton::touchesMoved(const ui::TouchSet& t) {
    // A moving touch ends tracking at once, so a drag never picks an item.
    plat::Log(plat::LogLevel::Debug, "MenuButton", "continueTrackingWithTouch:withEvent:");
    // The base class gets a cancel, so no click is sent. The empty set then makes the button's own
    // touchesEnded skip the base call and just schedule the removal of the background.
    ui::Button::touchesCancelled(t);
    touchesEnded({});
}

void MenuButton::touchesEnded(const ui::TouchSet& t) {
    plat::Log(plat::LogLevel::Debug, "MenuButton", "endTrackingWithTouch:withEvent:");
    if (!t.empty()) ui::Button::touchesEnded(t);
    // A weak reference, because the button can be dropped within the delay, for example when the
    // review state changes and the buttons are made anew.
    std::weak_ptr<ui::View> self = ptr();
    // The delay keeps the pressed look visible for a moment even after a very quick tap.
    plat::DispatchAfter(0.1, [self] {
        if (auto v = std::static_pointer_cast<MenuButton>(self.lock())) v->removeBackground();
    });
}

void MenuButton::touchesCancelled(const ui::TouchSet& t) {
    plat::Log(plat::LogLevel::Debug, "MenuButton", "cancelTrackingWithEvent:");
    ui::Button::touchesCancelled(t);
}

void MenuButton::removeBackground() {
    setBackgroundImage(nullptr, ui::ControlStateNormal);
}

LeftMenuViewController::LeftMenuViewController() : ui::ViewController("LeftMenuViewController") {}

LeftMenuViewController::~LeftMenuViewController() {
    // The observers registered in viewDidLoad capture this object, so they must not outlive it.
    plat::NotificationCenter::Default().RemoveObserver(this);
}

void LeftMenuViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, 161, 748});
    v->setBackgroundColor(ui::Color::RGBA8(65, 69, 75));
    viewUser = std::make_shared<ui::View>(ui::Rect{0, 0, 161, 60});
    headIcon = std::make_shared<ui::ImageView>(ui::Rect{8, 8, 44, 44});
    login = std::make_shared<ui::Label>(ui::Rect{60, 20, 95, 20});
    login->setText("登录 / 注册");
    login->setTextColor(ui::Color::White());
    nickName = std::make_shared<ui::Label>(ui::Rect{60, 8, 95, 20});
    nickName->setTextColor(ui::Color::White());
    nickName->setFont(gfx::Font::System(14));
    imgUserLv1 = std::make_shared<ui::ImageView>(ui::Rect{60, 32, 36, 15});
    imgUserLv2 = std::make_shared<ui::ImageView>(ui::Rect{100, 32, 40, 16});
    for (auto& sv : std::vector<ui::ViewPtr>{headIcon, login, nickName, imgUserLv1, imgUserLv2})
        viewUser->addSubview(sv);
    viewPurchase = std::make_shared<ui::View>(ui::Rect{0, 60, 161, 70});
    money = std::make_shared<ui::Label>(ui::Rect{10, 10, 145, 20});
    money->setTextColor(ui::Color::RGBA8(221, 177, 191));
    money->setFont(gfx::Font::System(13));
    viewPurchase->addSubview(money);
    // The deposit entry under the balance.
    depositButton = std::make_shared<ui::Button>(ui::Rect{10, 34, 141, 28});
    depositButton->setTitle(plat::Localized("Deposit"));
    depositButton->setTitleColor(ui::Color::White());
    depositButton->titleLabel()->setFont(gfx::Font::BoldSystem(14));
    RUXOIconManager::setBackgroundImageForButton(depositButton.get(), "zc-btn-1-n", "zc-btn-1-p");
    depositButton->addTarget(
        this, [this](ui::Control*) { onPurchaseClicked(); }, ui::ControlEventTouchUpInside);
    viewPurchase->addSubview(depositButton);
    myStageButton = std::make_shared<ui::Button>(ui::Rect{10, 688, 141, 44});
    myStageButton->setTitle(std::string("申请公开直播"));
    myStageButton->addTarget(
        this, [this](ui::Control*) { onMyStageClicked(); }, ui::ControlEventTouchUpInside);
    // The table starts at y 60, the same place as the balance panel, and moves down to 130 when a
    // user is shown.
    menu = std::make_shared<ui::TableView>(ui::Rect{0, 60, 161, 620});
    menu->separatorStyle = ui::TableView::SeparatorStyle::None;
    // The order matters: the table is added after the balance panel and so covers it while both
    // start at y 60.
    for (auto& sv : std::vector<ui::ViewPtr>{viewUser, viewPurchase, menu, myStageButton})
        v->addSubview(sv);
    setView(v);
}

void LeftMenuViewController::viewDidLoad() {
    headIcon->layer().cornerRadius = 5;
    headIcon->layer().masksToBounds = true;
    menu->rowHeight = 60;
    menu->dataSource = this;
    menu->setDelegate(this);
    auto tapUser = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer*) { onUserInfoClicked(); });
    viewUser->addGestureRecognizer(tapUser);
    auto tapPurchase = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer*) { onPurchaseClicked(); });
    viewPurchase->addGestureRecognizer(tapPurchase);
    // The deposit panel shares the user panel's place until somebody logs in.
    viewPurchase->setHidden(false);
    // The login label is still visible from loadView, so a user who is already logged in counts as
    // a change here and the table moves down at once.
    updateUserViewWithAnimation(true);
    viewUser->setBackgroundColor(ui::Color::RGBA8(45, 48, 52));
    viewPurchase->setBackgroundColor(ui::Color::RGBA8(45, 48, 52));
    menu->setBackgroundColor(ui::Color::RGBA8(65, 69, 75));
    plat::NotificationCenter::Default().AddObserver(
        this, "kMyInfoChangedNotification", nullptr,
        [this](const plat::Notification&) { loginStatusChanged(); });
    plat::NotificationCenter::Default().AddObserver(
        this, service::kReviewStateChangedNotification, nullptr,
        [this](const plat::Notification&) { reviewStateChanged(); });
    menu->reloadData();
}

void LeftMenuViewController::reviewStateChanged() {
    // Remembers the item by its index, since the same item may stand in another row after the
    // change. The pointer is cleared before the map releases the buttons, or it would dangle. The
    // reload then makes new buttons, and the one with the remembered index is selected again. If
    // that item is hidden for now, the index stays remembered until it returns.
    if (selBtn) selectedItem_ = selBtn->index;
    selBtn = nullptr;
    buttons_.clear();
    menu->reloadData();
}

std::string LeftMenuViewController::groupedDigits(long long value) {
    std::string digits = std::to_string(value);
    // Fewer than four characters cannot need a comma, with or without a minus sign.
    if (digits.size() < 4) return digits;
    size_t start = digits[0] == '-' ? 1 : 0;
    std::string out;
    for (size_t i = start; i < digits.size(); ++i) {
        // A comma goes wherever a multiple of three digits is left. For 1234567 that is before the
        // 2 and the 5, giving 1,234,567; for -1234 the sign is skipped and put back, giving
        // -1,234. The first test prevents a leading comma in 123456.
        if (i > start && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return digits.substr(0, start) + out;
}

void LeftMenuViewController::updateUserViewWithAnimation(bool animated) {
    // Loads the view when it is not there yet, because the labels used below are made in loadView.
    view();
    // 1 when a user has just appeared, -1 when one has just gone, 0 otherwise. The login label's
    // visibility serves as the record of what the panel showed before.
    int change = 0;
    if (auto me = ShownUser()) {
        if (!login->isHidden()) change = 1;
        login->setHidden(true);
        ui::SetRemoteImage(headIcon, me->portrait_path_128,
                           me->gender == 1 ? "man-h.png" : "woman-h.png");
        nickName->setText(*me->nickname);
        nickName->setHidden(false);
        imgUserLv1->setImage(RUXOIconManager::getActorLevelIcon(me->actorLevel));
        imgUserLv2->setImage(RUXOIconManager::getRichLevelIcon(me->richLevel));
        imgUserLv1->setHidden(false);
        imgUserLv2->setHidden(false);
        money->setText(plat::Localized("Money") + ":" + groupedDigits(me->money));
        money->setHidden(false);
        depositButton->setHidden(false);
    } else {
        if (login->isHidden()) change = -1;
        login->setHidden(false);
        ui::SetRemoteImage(headIcon, std::nullopt, "w-h.png");
        nickName->setText("");
        nickName->setHidden(true);
        money->setText("");
        money->setHidden(true);
        depositButton->setHidden(true);
        imgUserLv1->setHidden(true);
        imgUserLv2->setHidden(true);
    }
    // The 70 points are the height of the balance panel. On login the table goes from y 60 and
    // height 620 to y 130 and height 550, so its bottom stays at 680, above the stage button at
    // 688. Logout reverses this, and the tests on y keep a repeated call from moving it twice.
    ui::Rect f = menu->frame();
    if (change == 1 && f.origin.y < 130) {
        f.origin.y = 130;
        f.size.height -= 70;
    } else if (change == -1 && f.origin.y > 60) {
        f.origin.y = 60;
        f.size.height += 70;
    } else {
        return;
    }
    // The animation holds the table itself and so does not depend on this controller staying
    // alive.
    auto table = menu;
    if (animated)
        ui::View::animate(
            0.1, [table, f] { table->setFrame(f); }, {}, 0,
            ui::AnimationOptionAllowUserInteraction);
    else
        table->setFrame(f);
}

int LeftMenuViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    // This count must agree with the index shift in menuButtonOfItemAtIndex.
    return service::LoginUserInfoMgr::sharedInstance().isReviewing() ? 4 : 5;
}

ui::TableViewCellPtr LeftMenuViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                            ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("BindCellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1,
                                                   "BindCellIdentifier");
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        cell->setBackgroundColor(ui::Color::Clear());
        cell->contentView()->setBackgroundColor(ui::Color::Clear());
    }
    // Each row keeps its own button so that the selected one stays selected.
    auto* content = cell->contentView();
    while (!content->subviews().empty()) content->subviews().front()->removeFromSuperview();
    auto it = buttons_.find(ip.row);
    if (it == buttons_.end()) {
        auto b = MenuButton::menuButtonOfItemAtIndex(
            ip.row, [this](MenuButton* btn) { onMenuItemClicked(btn); });
        if (!b) return cell;
        // Applies to newly made buttons while none is selected: at the first load and after a
        // change of the review state. Once an item is selected, the pointer keeps a later button
        // from being selected as well.
        if (b->index == selectedItem_ && !selBtn) {
            b->setSelected(true);
            selBtn = b.get();
        }
        it = buttons_.emplace(ip.row, b).first;
    }
    content->addSubview(it->second);
    return cell;
}

// Takes a table row, not an item index, and acts like a tap on that row's button. A row that has
// no cell at the moment is ignored.
void LeftMenuViewController::selectMenuItemAtIndex(int row) {
    view();
    auto* cell = menu->cellForRowAtIndexPath({0, row});
    if (!cell || cell->contentView()->subviews().empty()) return;
    if (auto* b = dynamic_cast<MenuButton*>(cell->contentView()->subviews()[0].get()))
        onMenuItemClicked(b);
}

void LeftMenuViewController::onMenuItemClicked(MenuButton* button) {
    // A tap on the selected item ends here, so the parent's tab is not set again.
    if (!parent || !button || button->isSelected()) return;
    // Settings opens as a dialog over the current tab, so the selection stays where it was.
    if (button->index == 4) {
        present(ShellScreens::shared().makeSettings([this] { helpToLoginOrRegister(); },
                                                    [this] { helpToLoginOut(); }));
        return;
    }
    // Item 2 needs a login. When the check fails the login prompt has been shown, and both the tab
    // and the selected button stay unchanged.
    if (button->index == 2 && !checkLoginStatus()) return;
    // Index 4 has returned above, so the index fits the four tab names.
    parent->setSelection(kItemTabs[button->index]);
    button->setSelected(true);
    if (selBtn && selBtn != button) selBtn->setSelected(false);
    selBtn = button;
}

// Not a pure test: while nobody is logged in it also puts the login prompt over the parent's view.
bool LeftMenuViewController::checkLoginStatus() {
    if (service::LoginUserInfoMgr::sharedInstance().isUserLogined()) return true;
    if (parent) ShellScreens::shared().showLoginPrompt(parent->view());
    return false;
}

void LeftMenuViewController::present(const std::shared_ptr<ui::ViewController>& vc) {
    if (!vc) return;
    // Must be set before presenting, because the dialog frame copies its transition from the
    // screen.
    vc->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(this, vc, vc->view()->frame().size, true);
}

void LeftMenuViewController::onUserInfoClicked() {
    // The same test as the panel uses, so a tap opens what the panel shows: the name card for a
    // user, the login screen otherwise.
    if (ShownUser())
        present(ShellScreens::shared().makeNameCard(0));
    else
        present(ShellScreens::shared().makeLoginScreen([this] { loginStatusChanged(); }));
}

void LeftMenuViewController::onPurchaseClicked() {
    if (auto* d = CurrentAppDelegateProtocol()) d->showRechargeView();
}

void LeftMenuViewController::onMyStageClicked() {
    if (!checkLoginStatus()) return;
    // The user record is tested apart from the login check; without one the address carries userId
    // 0 and an empty token.
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    std::string url = plat::Config::Get(plat::config_keys::kWebHost) +
                      "/m/applyActor/index.php?userId=" + std::to_string(me ? me->userId : 0) +
                      "&token=" + (me && me->token ? *me->token : std::string()) + "&platform=iOS";
    present(ShellScreens::shared().makeAnnouncement("申请公开直播", url));
}

// Reached from the notification as well as from the login screen's callback, so it may run twice
// for one login. The panel update allows for that, since it moves the table just when the shown
// state changes.
void LeftMenuViewController::loginStatusChanged() {
    updateUserViewWithAnimation(true);
    if (auto* d = CurrentAppDelegateProtocol()) {
        d->updateMyFocusView();
        d->registerRemoteNotification();
    }
}

void LeftMenuViewController::helpToLoginOrRegister() {
    if (service::LoginUserInfoMgr::sharedInstance().isUserLogined()) return;
    // The settings dialog that called this may still be up. It goes without animation, to make
    // room for the login screen that this same controller presents next.
    if (presentedViewController()) dismissViewControllerAnimated(false);
    present(ShellScreens::shared().makeLoginScreen([this] { loginStatusChanged(); }));
}

void LeftMenuViewController::helpToLoginOut() {
    if (presentedViewController()) dismissViewControllerAnimated(false);
    // The logout has to come before the update, which reads the session again to decide what the
    // panel shows.
    service::LoginUserInfoMgr::sharedInstance().onUserLogout();
    updateUserViewWithAnimation(true);
}
