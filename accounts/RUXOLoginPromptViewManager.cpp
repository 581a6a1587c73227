/*
 * Puts a login prompt over a screen and opens the login or registration page as a form sheet
 * dialog. The prompt's button first takes the panel down and then opens the login page; the two
 * direct calls skip the panel. A finished login comes back through the delegate given to each
 * dialog and is passed to the hosting screen if that screen listens. The panel is released one run
 * loop turn late, since its own touch handling may still be running.
 */
#include "accounts/RUXOLoginPromptViewManager.h"

#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXORegistrationViewController.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"

RUXOLoginPromptViewManager::RUXOLoginPromptViewManager(ui::ViewController* hosting)
    : hostingVC(hosting) {}

// The panel may still be held by its parent view, so it must not keep a pointer to a destroyed
// manager.
RUXOLoginPromptViewManager::~RUXOLoginPromptViewManager() {
    hostingVC = nullptr;
    if (noticeView) noticeView->delegate = nullptr;
}

void RUXOLoginPromptViewManager::showLoginPrompt(ui::View* parent) {
    // What the "LoginPromptView" interface file holds: a line of text and the button.
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, 360, 150});
    auto text = std::make_shared<ui::Label>(ui::Rect{20, 20, 320, 50});
    text->setText(plat::Localized("Please login first"));
    text->setTextAlignment(ui::TextAlignment::Center);
    text->setNumberOfLines(2);
    auto button = std::make_shared<ui::Button>(ui::Rect{80, 86, 200, 44});
    button->setTitle(plat::Localized("Login or Register"));
    button->addTarget(
        this, [this](ui::Control* s) { onLoginOrRegister(s); }, ui::ControlEventTouchUpInside);
    content->addSubview(text);
    content->addSubview(button);
    // Plain pointers into the panel's content: the local shared pointers end with this call, so
    // both handlers that drop the panel also null these.
    viewLoginPrompt = content.get();
    btLoginOrRegister = button.get();
    RUXOIconManager::setBackgroundImageForButton(btLoginOrRegister, "zc-btn-1-n.png",
                                                 "zc-btn-1-p.png");
    showNoticeView(std::nullopt, content, std::nullopt, std::nullopt, kPromptNoticeMode, parent);
}

void RUXOLoginPromptViewManager::showNoticeView(
    const std::optional<std::string>& title, const std::shared_ptr<ui::View>& contentView,
    const std::optional<std::string>& cancelButtonTitle,
    const std::optional<std::string>& confirmButtonTitle, int noticeMode, ui::View* parent) {
    // A replaced panel loses its delegate first, so a late touch on it cannot reach the manager
    // and disturb the new one.
    if (noticeView) noticeView->delegate = nullptr;
    noticeView = RUXONoticeView::loadFromNib();
    noticeView->setSuperViewTitleContentView(parent, title, contentView, cancelButtonTitle,
                                             confirmButtonTitle, noticeMode, this);
    noticeView->showNoticeView();
    if (noticeView->noticeView) noticeView->noticeView->layer().cornerRadius = 6;
}

void RUXOLoginPromptViewManager::onLoginOrRegister(ui::Control*) {
    // The panel owns the button that got us here: keep it alive to the end.
    auto panel = noticeView;
    if (panel) {
        // Cleared before the dismissal so that nothing the panel does while closing calls back
        // into this manager.
        panel->delegate = nullptr;
        panel->dismissNoticeView();
    }
    noticeView.reset();
    viewLoginPrompt = nullptr;
    btLoginOrRegister = nullptr;
    // The task is empty on purpose: its capture holds the panel until the main run loop gets to
    // it, when the button's handler has returned.
    if (panel) plat::RunLoop::Main().Post([panel] {});
    presentLogin();
}

void RUXOLoginPromptViewManager::presentLogin() {
    if (!hostingVC) return;
    auto login = std::make_shared<RUXOLoginViewController>();
    login->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    login->loginStatusChangedDelegate = dialogLoginDelegate();
    // The sheet takes the size of the page's own root view, which the login page's loadView makes
    // 540 by 520.
    showFormSheetDlg(hostingVC, login, login->view()->frame().size, true);
}

void RUXOLoginPromptViewManager::showLoginPanel() {
    presentLogin();
}

void RUXOLoginPromptViewManager::showRegisterPanel() {
    if (!hostingVC) return;
    auto registration = std::make_shared<RUXORegistrationViewController>();
    registration->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    registration->loginStatusChangedDelegate = dialogLoginDelegate();
    showFormSheetDlg(hostingVC, registration, registration->view()->frame().size, true);
}

void RUXOLoginPromptViewManager::loginStatusChanged() {
    // The cast gives null both for a missing host and for one that does not implement the
    // interface, so either case is silently skipped.
    if (auto* target = dynamic_cast<LoginStatusChangedDelegate*>(hostingVC))
        target->loginStatusChanged();
}

bool RUXOLoginPromptViewManager::clickedCancelButtonByOutContentView(RUXONoticeView* notice) {
    if (notice) notice->dismissNoticeView();
    // Only the current panel clears the fields; another panel is dismissed above and leaves them
    // alone.
    if (noticeView.get() == notice) {
        // Dropped on the next turn: the panel is still on the stack of its own touch.
        auto keep = noticeView;
        noticeView.reset();
        keep->delegate = nullptr;
        viewLoginPrompt = nullptr;
        btLoginOrRegister = nullptr;
        plat::RunLoop::Main().Post([keep] {});
    }
    return true;
}
