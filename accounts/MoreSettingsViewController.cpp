/*
 * Builds a two-section menu in code and turns a tap on a row into a pushed page, a web address to
 * open or an update check. The table asks this controller for its rows and hands taps back to it,
 * so the row tables, the row counts and the selection switch must agree on order and length. Steps
 * that need an account ask the login state at the moment of the tap rather than keeping a copy.
 * Logging in and out is left to the delegate; this controller just confirms the logout first.
 */
#include "accounts/MoreSettingsViewController.h"

#include "accounts/AccountServices.h"
#include "accounts/BindAccountViewController.h"
#include "accounts/OnSoftwareViewController.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "accounts/RUXOFeedbackViewController.h"
#include "accounts/RUXOPasswordViewController.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXOIconManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "service/ClientSettings.h"
#include "service/LoginUserInfoMgr.h"

namespace {

// One line of the menu. When localized is true the title is a key to look up through
// plat::Localized; when it is false the title is shown as written.
struct Row {
    const char* title;
    bool localized;
};
// The order here is the order of the cases in tableViewDidSelectRowAtIndexPath, and the lengths 2
// and 5 are repeated in the row count and in the cell method. A new row needs a change in each of
// these places.
constexpr Row kSection0[] = {{"Change password", true}, {"Bind Account", true}};
constexpr Row kSection1[] = {{"应用推荐", false},
                             {"To good reviews", true},
                             {"Feedback", true},
                             {"Check for Updates", true},
                             {"About", true}};

// Asked anew at each use, so a login or logout that happens while the menu is open counts at the
// next tap.
bool LoggedIn() {
    return service::LoginUserInfoMgr::sharedInstance().isUserLogined();
}

}  // namespace

MoreSettingsViewController::MoreSettingsViewController()
    : RUXOBaseViewController("MoreSettingsViewController") {}

// The table holds plain pointers back to this controller and is itself shared, so it can outlive
// the controller. Clearing both links keeps it from calling a destroyed object. The check covers a
// controller whose view was never loaded.
MoreSettingsViewController::~MoreSettingsViewController() {
    if (_SettingTableView) {
        _SettingTableView->dataSource = nullptr;
        _SettingTableView->setDelegate(nullptr);
    }
}

std::string MoreSettingsViewController::reviewPageUrl() {
    return RUXOAppDelegate::storePage("viewContentsUserReviews?type=Purple+Software&id=" +
                                      std::to_string(RUXOAppDelegate::storeIdentifier()));
}

// The root is 540 by 620: the list covers y 10 to 530, the button y 546 to 596, which leaves 24
// below it. Both views exist before viewDidLoad and viewWillAppear, which use them without a
// check.
void MoreSettingsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White(0.95));
    _SettingTableView =
        std::make_shared<ui::TableView>(ui::Rect{20, 10, 500, 520}, ui::TableView::Style::Grouped);
    _SettingTableView->dataSource = this;
    _SettingTableView->setDelegate(this);
    _backBtnLogoutImg = std::make_shared<ui::Button>(ui::Rect{70, 546, 400, 50});
    _backBtnLogoutImg->addTarget(
        this, [this](ui::Control* s) { LogoutBtnMore(s); }, ui::ControlEventTouchUpInside);
    // Inside a dialog the view is shorter than asked by the dialog's bar: the
    // list gives up the height and the button stays at the bottom.
    _SettingTableView->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    // A flexible top margin lets the space above the button shrink, so its distance to the bottom
    // edge stays the same.
    _backBtnLogoutImg->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin);
    root->addSubview(_SettingTableView);
    root->addSubview(_backBtnLogoutImg);
    setView(root);
}

void MoreSettingsViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("MoreSettings"));
    _backBtnLogoutImg->setTitleColor(ui::Color::White());
    RUXOIconManager::setBackgroundImageForButton(_backBtnLogoutImg.get(), "zc-btn-1-n.png",
                                                 "zc-btn-1-p.png");
    _SettingTableView->backgroundView = nullptr;
}

// The button title is chosen at each appearance and not once in viewDidLoad, so it is right again
// when the user returns from a page that changed the login.
void MoreSettingsViewController::viewWillAppear(bool animated) {
    RUXOBaseViewController::viewWillAppear(animated);
    _backBtnLogoutImg->setTitle(LoggedIn() ? plat::Localized("Logout") : "登录／注册");
}

int MoreSettingsViewController::tableViewNumberOfRowsInSection(ui::TableView*, int section) {
    return section == 0 ? 2 : 5;
}

// Looks the row up by section and index. An index outside both tables leaves row null and gives a
// cell with empty text instead of reading past the array.
ui::TableViewCellPtr MoreSettingsViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                                ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("RecipeCellIdentifier");
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default,
                                                   "RecipeCellIdentifier");
    // Set on reused cells as well as on new ones, so a cell's look never depends on what it showed
    // before.
    cell->accessoryType = ui::TableViewCell::AccessoryType::DisclosureIndicator;
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
    const Row* row = nullptr;
    if (ip.section == 0 && ip.row >= 0 && ip.row < 2) row = &kSection0[ip.row];
    if (ip.section == 1 && ip.row >= 0 && ip.row < 5) row = &kSection1[ip.row];
    cell->textLabel()->setText(row ? (row->localized ? plat::Localized(row->title) : row->title)
                                   : "");
    return cell;
}

void MoreSettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                                  ui::IndexPath ip) {
    tv->deselectRowAtIndexPath(ip, true);
    // Row numbers start at 0 in both sections, so section 0 has to return here; otherwise row 1
    // would open account binding and then the review page too.
    if (ip.section == 0) {
        if (ip.row == 0) PasswordChangePre();
        if (ip.row == 1) BindAccountPre();
        return;
    }
    switch (ip.row) {
        case 0:
            AppRecommendPre();
            break;
        case 1:
            UserCommentPre();
            break;
        case 2:
            FeedbackPre();
            break;
        case 3:
            VersionUpdate();
            break;
        case 4:
            OnSoftwarePre();
            break;
        default:
            break;
    }
}

// Two conditions come before the page: somebody is logged in, and the stored login type is
// kLoginTypePassword. With another type the user gets a toast and stays on the menu.
void MoreSettingsViewController::PasswordChangePre() {
    if (!LoggedIn()) {
        showToastView(plat::Localized("Not Login"));
        return;
    }
    if (plat::UserDefaults::Standard().integerForKey(service::session_keys::kOtherLoginType) !=
        service::kLoginTypePassword) {
        showToastView(plat::Localized("Can Not Change Pwd Becouse Login By Other Platform"));
        return;
    }
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<RUXOIPadPasswordViewController>(), true);
}

void MoreSettingsViewController::BindAccountPre() {
    if (!LoggedIn()) {
        showToastView(plat::Localized("Not Login"));
        return;
    }
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<BindAccountViewController>(), true);
}

void MoreSettingsViewController::AppRecommendPre() {
    // Title and address are set before the push, so the page has them by the time it loads its
    // view.
    auto page = std::make_shared<RUXOAnnouncementViewController>();
    page->strTitle = "精品应用推荐";
    page->strUrl = service::clientSettings().webHost + "/m/recommend/iphone.php";
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

void MoreSettingsViewController::UserCommentPre() {
    ui::Application::sharedApplication().openURL(reviewPageUrl());
}

void MoreSettingsViewController::FeedbackPre() {
    if (!LoggedIn()) {
        showToastView(plat::Localized("Not Login"));
        return;
    }
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<RUXOIPadFeedbackViewController>(), true);
}

void MoreSettingsViewController::VersionUpdate() {
    // checkUpdate is a replaceable function that may be unset; without one the tap does nothing.
    // It receives this controller as its argument.
    if (auto& check = AccountServices::shared().checkUpdate) check(this);
}

void MoreSettingsViewController::OnSoftwarePre() {
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<OnSoftwareViewController>(), true);
}

// One button serves both states. For a guest it asks the delegate to show the login; for a
// logged-in user it only raises the question, and the logout itself follows from
// alertViewClickedButtonAtIndex.
void MoreSettingsViewController::LogoutBtnMore(ui::Control*) {
    if (!LoggedIn()) {
        if (delegate) delegate->helpToLoginOrRegister();
        return;
    }
    auto alert = std::make_shared<ui::AlertView>("您确定要退出当前帐号吗？", "", this,
                                                 plat::Localized("Cancel"),
                                                 std::vector<std::string>{plat::Localized("OK")});
    // The tag is how the shared alert callback tells this question from alerts that belong to the
    // base class.
    alert->setTag(kLogoutAlertTag);
    alert->show();
}

// Index 1 is the OK button and leads to the logout; another index just closes the question. Alerts
// without the logout tag are passed to the base class, which would miss its own answers if this
// override kept them.
void MoreSettingsViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    if (alert && alert->tag() == kLogoutAlertTag) {
        if (index == 1) ExitbuttonPre();
        return;
    }
    RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
}

void MoreSettingsViewController::ExitbuttonPre() {
    if (delegate) delegate->helpToLoginOut();
}
