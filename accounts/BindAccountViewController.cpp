/*
 * Shows one row for each partner account and lets the user bind, re-authorize or unbind it. The
 * list is fetched once on loading, and later changes are written straight into the fetched rows
 * instead of being fetched again. A tap either starts the partner's authorization or opens an
 * alert, whose tag carries the account type and the action to the dismiss handler. Partner
 * callbacks then drive the loading view and the row's new state. Row 0 is QQ and row 1 Sina Weibo
 * throughout, as in the result of getBindAccount.
 */
#include "accounts/BindAccountViewController.h"

#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "service/LoginUserInfoMgr.h"

namespace {

const char* AccountName(int type) {
    return type == AccountBindingManager::kTypeQQ ? "QQ账号" : "新浪微博账号";
}

}  // namespace

BindAccountViewController::BindAccountViewController()
    : RUXOBaseViewController("BindAccountViewController") {}

// The table has raw pointers to this controller and is shared, so it may outlive it; clearing them
// prevents calls into a destroyed object.
BindAccountViewController::~BindAccountViewController() {
    if (tableView) {
        tableView->dataSource = nullptr;
        tableView->setDelegate(nullptr);
    }
}

// Null when the manager has no such partner or it is of another class; callers then do nothing.
std::shared_ptr<OtherPlatformAuth> BindAccountViewController::partner(int type) const {
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    return std::dynamic_pointer_cast<OtherPlatformAuth>(
        type == AccountBindingManager::kTypeQQ ? mgr.tencent() : mgr.sinaweibo());
}

void BindAccountViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White(0.95));
    tableView =
        std::make_shared<ui::TableView>(ui::Rect{20, 10, 500, 300}, ui::TableView::Style::Grouped);
    tableView->dataSource = this;
    tableView->setDelegate(this);
    // Not added to the root view here: viewDidLoad makes it the table's footer.
    label = std::make_shared<ui::Label>(ui::Rect{0, 0, 500, 60});
    label->setNumberOfLines(2);
    label->setText("绑定后可以分享内容到QQ空间、腾讯微博和新浪微博");
    label->setFont(ui::Font::System(14));
    label->setTextColor(ui::Color::White(0.4));
    root->addSubview(tableView);
    setView(root);
}

void BindAccountViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("Bind Account"));
    tableView->setTableFooterView(label);
    // Without a network the list stays empty, so the rows show no state and taps on them are
    // ignored.
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(std::nullopt);
    // The callback holds the controller, so it still exists when the answer arrives, even if the
    // screen was closed meanwhile.
    auto self = std::static_pointer_cast<BindAccountViewController>(shared_from_this());
    AccountBindingManager::getBindAccount(
        [self](std::optional<std::vector<std::shared_ptr<BindingInfo>>> list) {
            self->hideLoadingView();
            if (!list) {
                self->showToastView("获取绑定状态失败");
                return;
            }
            self->bindAccounts = std::move(list);
            self->tableView->reloadData();
        });
}

// Hands this controller to both partners while the screen is showing; viewWillDisappear passes
// null to take it back, so the two must stay paired.
void BindAccountViewController::viewDidAppear(bool animated) {
    RUXOBaseViewController::viewDidAppear(animated);
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    mgr.prepareSinaWeibo(this);
    mgr.prepareTencent(this);
}

void BindAccountViewController::viewWillDisappear(bool animated) {
    RUXOBaseViewController::viewWillDisappear(animated);
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    mgr.prepareSinaWeibo(nullptr);
    mgr.prepareTencent(nullptr);
}

ui::TableViewCellPtr BindAccountViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                               ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("BindCellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value1,
                                                   "BindCellIdentifier");
        auto arrow = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 12, 20});
        arrow->setImage(gfx::ImageNamed("arrowhead1-icon"));
        cell->accessoryView = arrow;
    }
    cell->textLabel()->setText(ip.row == 0 ? "QQ账号" : "新浪微博账号");
    // Until the list has arrived a row shows only its name and gives no highlight, matching the
    // tap handler, which ignores it.
    if (bindAccounts && ip.row >= 0 && ip.row < static_cast<int>(bindAccounts->size())) {
        cell->detailTextLabel()->setText((*bindAccounts)[ip.row]->desc);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
    } else {
        cell->detailTextLabel()->setText("");
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    return cell;
}

void BindAccountViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                                 ui::IndexPath ip) {
    tv->deselectRowAtIndexPath(ip, true);
    if (!bindAccounts || ip.row < 0 || ip.row >= static_cast<int>(bindAccounts->size())) return;
    const auto& row = *(*bindAccounts)[ip.row];
    // Prefers the navigation controller's view, so that the authorization page is placed over the
    // whole navigation area and not just this screen.
    ui::View* parent = navigationController() ? navigationController()->view() : view();
    switch (row.status) {
        case BindingInfo::kUnbound:
            if (auto p = partner(row.type)) p->authorizeWithParentView(parent);
            return;
        case BindingInfo::kUnusable:
        case BindingInfo::kExpired: {
            auto alert = std::make_shared<ui::AlertView>(
                std::string("该账号绑定的") + AccountName(row.type) + "需要重新授权", "", this,
                plat::Localized("Cancel"), std::vector<std::string>{"重新授权"});
            // The offset marks the alert as a re-authorization: type 2 gives tag 102, while the
            // unbind alert uses the plain type, 1 or 2.
            alert->setTag(row.type + kReauthorizeTagOffset);
            alert->show();
            return;
        }
        case BindingInfo::kBound: {
            long long kind = plat::UserDefaults::Standard().integerForKey(
                service::session_keys::kOtherLoginType);
            // The user logged in through this partner, so it may be unbound only if the other
            // account is bound in some form. For example, with a QQ login, QQ bound and Sina Weibo
            // unbound, a tap on QQ shows the message and stops; an expired Sina Weibo binding
            // would let it go on.
            if (kind == row.type) {
                const auto& other = *(*bindAccounts)[ip.row == 0 ? 1 : 0];
                if (other.status == BindingInfo::kUnbound) {
                    showToastView("未绑定其它账号，不能解除绑定");
                    return;
                }
            }
            bool qq = row.type == AccountBindingManager::kTypeQQ;
            auto alert = std::make_shared<ui::AlertView>(
                std::string("解除") + AccountName(row.type) + "的绑定后，你将不能分享内容到" +
                    (qq ? "QQ空间和腾讯微博" : "新浪微博"),
                "", this, plat::Localized("Cancel"), std::vector<std::string>{"解除绑定"});
            alert->setTag(row.type);
            alert->show();
            return;
        }
        default:
            return;
    }
}

void BindAccountViewController::alertViewDidDismissWithButtonIndex(ui::AlertView* alert,
                                                                   int index) {
    // Index 1 is the one action button beside Cancel; any other way of closing the alert changes
    // nothing.
    if (!alert || index != 1) return;
    int tag = alert->tag();
    ui::View* parent = navigationController() ? navigationController()->view() : view();
    // Tags up to the offset mean unbind and are the account type itself. Larger ones mean
    // re-authorize, so 102 reaches the last line and becomes type 2.
    if (tag <= kReauthorizeTagOffset) {
        showLoadingView(std::nullopt);
        auto self = std::static_pointer_cast<BindAccountViewController>(shared_from_this());
        AccountBindingManager::unbindAccount(tag, [self, tag](bool ok) {
            self->hideLoadingView();
            if (!ok) {
                self->showToastView("解除绑定失败");
                return;
            }
            if (self->bindAccounts && (tag == 1 || tag == 2)) {
                // Types start at 1 and rows at 0, so type 2 is row 1. The row is changed in place
                // to what a new fetch would show for an unbound account.
                auto& row = *(*self->bindAccounts)[tag - 1];
                row.status = BindingInfo::kUnbound;
                row.desc = "未绑定";
            }
            self->tableView->reloadData();
        });
        return;
    }
    if (auto p = partner(tag - kReauthorizeTagOffset)) p->authorizeWithParentView(parent);
}

// Authorization is done but binding is still running; the loading view stays until
// otherPlatformDidBindCompleted hides it.
void BindAccountViewController::otherPlatformDidAutherized(OtherPlatformAuth*) {
    showLoadingView("正在绑定...");
}

void BindAccountViewController::otherPlatformDidBindCompleted(
    OtherPlatformAuth* sender, const std::optional<std::string>& error) {
    hideLoadingView();
    if (error) {
        showToastView(*error);
        return;
    }
    // With no fetched list there is no row to update, although the binding itself has succeeded.
    if (!sender || !bindAccounts) return;
    int rowIndex = sender->kind() == OtherPlatformAuth::Kind::SinaWeibo ? 1 : 0;
    auto& row = *(*bindAccounts)[rowIndex];
    row.desc = sender->getNickName();
    row.status = BindingInfo::kBound;
    tableView->reloadData();
}
