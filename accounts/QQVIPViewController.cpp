/*
 * Shows the QQ membership privileges and checks the user's membership through a QQ login. A click
 * starts the login; its user info either refreshes the QQ account already in session or leads to
 * binding the account to the present one. When that succeeds, the flow ends in the membership
 * answer, which closes the page or says why it stays. The login object starts in the tencent
 * member and moves on to the session manager, with this screen as its delegate.
 */
#include "accounts/QQVIPViewController.h"

#include "accounts/AccountBindingManager.h"
#include "accounts/TencentAuth.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SessionKeys.h"

QQVIPViewController::QQVIPViewController() : RUXOBaseViewController("QQVIPViewController") {}

// The login holds a plain pointer to this screen, and the session manager may keep that login
// longer than the screen lives. Both places are checked, because the object leaves the tencent
// member once user info arrives. A delegate that is already someone else is left alone.
QQVIPViewController::~QQVIPViewController() {
    if (tencent && tencent->delegate == this) tencent->delegate = nullptr;
    if (auto qq = std::dynamic_pointer_cast<TencentAuth>(
            service::LoginUserInfoMgr::sharedInstance().tencent());
        qq && qq->delegate == this)
        qq->delegate = nullptr;
}

void QQVIPViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 480, 330});
    root->setBackgroundColor(ui::Color::White(0.95));
    const char* lines[] = {"QQ会员在秀场享有以下特权：", "· 赠送QQ会员专属礼物",
                           "· 进入房间时显示QQ会员标识", "用QQ帐号登录并验证会员身份后即可使用。"};
    double y = 24;
    for (const char* line : lines) {
        auto label = std::make_shared<ui::Label>(ui::Rect{30, y, 420, 30});
        // Compares pointers, not text: the first array entry is the heading and gets the larger
        // font.
        label->setFont(ui::Font::System(line == lines[0] ? 18 : 16));
        label->setText(line);
        root->addSubview(label);
        y += 40;
    }
    loginBtn = std::make_shared<ui::Button>(ui::Rect{150, 250, 180, 44});
    loginBtn->setTitle(std::string("QQ登录验证"));
    loginBtn->setBackgroundColor(ui::Color::RGBA(0.85, 0.2, 0.3, 1));
    root->addSubview(loginBtn);
    setView(root);
}

void QQVIPViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle("QQ会员特权说明");
    RUXOIconManager::setBackgroundImageForButton(loginBtn.get(), "rw-btn-n", "rw-btn-p");
    loginBtn->addTarget(
        this, [this](ui::Control* c) { onLoginBtnClicked(c); }, ui::ControlEventTouchUpInside);
}

void QQVIPViewController::onLoginBtnClicked(ui::Control*) {
    // Each click makes a new login object, which replaces one still held from an earlier click.
    tencent = std::make_shared<TencentAuth>(false);
    tencent->setDelegate(this);
    auto* nav = navigationController();
    tencent->authorizeWithParentView(nav ? nav->view() : view());
}

void QQVIPViewController::otherPlatformDidAutherized(::OtherPlatformAuth*) {
    showLoadingView("正在授权...");
}

void QQVIPViewController::otherPlatformDidAutherizedWithUserInfo(
    ::OtherPlatformAuth*, const std::optional<nlohmann::json>& info) {
    auto qq = std::move(tencent);  // the session manager keeps the one it is handed
    // This runs inside the QQ object's own callback: it goes no sooner than
    // the callback has returned.
    plat::RunLoop::Main().Post([qq] {});
    if (!info || !qq) {
        hideLoadingView();
        showToastView("授权失败");
        return;
    }
    auto& defaults = plat::UserDefaults::Standard();
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    // A "uuid" that is missing or not a string becomes empty, which the account comparison below
    // treats as no match.
    const std::string uuid = info->contains("uuid") && (*info)["uuid"].is_string()
                                 ? (*info)["uuid"].get<std::string>()
                                 : std::string();
    // Already logged in through QQ: the account just verified must be the one in session, since
    // another one cannot be swapped in from this page.
    if (defaults.integerForKey(service::session_keys::kOtherLoginType) == service::kLoginTypeQQ) {
        // The empty check matters because a missing stored uuid also reads as "", and two unknown
        // accounts would otherwise count as the same.
        if (defaults.stringForKey(service::session_keys::kOtherLoginUuid).value_or("") == uuid &&
            !uuid.empty()) {
            qq->updateQQVipInfo();
            qq->storeAuthData();
            mgr.setTencent(qq);
        } else {
            hideLoadingView();
            showToastView("请退出当前的QQ帐号然后用新的QQ帐号重新登录Cantavo");
        }
        return;
    }
    qq->storeAuthData();
    mgr.setTencent(qq);
    setLoadingView("正在绑定...");
    // The token dies with the screen. The binding answer tests it before touching `this`, as the
    // callback does not keep the screen alive.
    std::weak_ptr<int> alive = alive_;
    // A successful binding asks the session's QQ login (this one, handed over
    // above) for the membership itself; asking again here sent two requests
    // and ran the membership answer twice.
    AccountBindingManager::bindAccountWithInfo(AccountBindingManager::kTypeQQ, *info,
                                               [this, alive](std::optional<std::string> error) {
                                                   // On success nothing is done here, so the loading
                                                   // view stays up until the membership answer hides
                                                   // it.
                                                   if (alive.expired() || !error) return;
                                                   hideLoadingView();
                                                   showToastView(*error);
                                               });
}

void QQVIPViewController::otherPlatformDidAuthCancelled(::OtherPlatformAuth*) {
    // Moving the login into a posted task empties the member at once but delays the release until
    // this callback, which the login itself is running, has returned.
    plat::RunLoop::Main().Post([qq = std::move(tencent)] {});
}

// `updated` alone is not enough: the user's record must also show a membership that is still
// valid, or the page stays open with the expiry message.
void QQVIPViewController::otherPlatformDidUpdateQQVipInfo(::OtherPlatformAuth*, bool updated) {
    hideLoadingView();
    if (!updated) {
        showToastView("您不是QQ会员");
        return;
    }
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    if (me && me->isValidQQVip()) {
        plat::NotificationCenter::Default().Post(service::kMyInfoChangedNotification, this);
        // Inside a dialog the dialog is closed as a whole; otherwise the page is dismissed only if
        // something presented it.
        if (auto* dialog = dynamic_cast<DialogNavigationController*>(navigationController()))
            dialog->onCloseDialog(nullptr);
        else if (presentingViewController())
            dismissViewControllerAnimated(true);
    } else {
        showToastView("您的QQ会员已过期");
    }
}
