/*
 * Gives screens their shared feedback and session handling, much of it shaped by the application
 * type the delegate reports. Overlays go to the screen's own view or the root's, and one loading
 * indicator exists per screen. A superseded token raises an alert, and the button pressed comes
 * back by tag to either re-login or logout. Re-login ends in autoLoginDidCompleted, which reruns
 * viewDidLoad or leaves the screen. Work that finishes later holds the screen weakly and casts it
 * back before use.
 */
#include "app/RUXOBaseViewController.h"

#include "app/AppServices.h"
#include "app/BaseViews.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Window.h"

RUXOBaseViewController::RUXOBaseViewController() = default;
RUXOBaseViewController::RUXOBaseViewController(std::string nibName)
    : ui::ViewController(std::move(nibName)) {}

RUXOBaseViewController::~RUXOBaseViewController() {
    // A visible alert must not call back into a screen that is gone.
    for (auto& a : ui::AlertView::visibleAlerts())
        if (a->delegate == this) a->delegate = nullptr;
}

// Answers 0 when there is no delegate. Type 0 then follows the landscape rules and gets neither
// the bar buttons nor the larger or smaller error font.
int RUXOBaseViewController::getAppType() {
    auto* d = CurrentAppDelegateProtocol();
    return d ? d->getAppType() : 0;
}

ui::ViewController* RUXOBaseViewController::getRootViewController() {
    auto* d = CurrentAppDelegateProtocol();
    return d ? d->getRootViewController() : nullptr;
}

// Type 1 is held to portrait; every other type, including 0, accepts both landscape directions.
// This must agree with supportedInterfaceOrientations, which states the same rule as a mask.
bool RUXOBaseViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) {
    if (getAppType() == 1) return o == ui::InterfaceOrientation::Portrait;
    return ui::IsLandscape(o);
}

bool RUXOBaseViewController::shouldAutorotate() {
    return getAppType() != 1;
}

unsigned RUXOBaseViewController::supportedInterfaceOrientations() {
    return getAppType() == 1 ? ui::OrientationMaskPortrait : ui::OrientationMaskLandscape;
}

// Builds the navigation bar buttons, for type 1 alone. It can run more than once, since a
// successful re-login calls it again; the items are assigned rather than appended, so a rerun
// replaces them. leftMenu and rightMenu are read here, so they must be set beforehand.
void RUXOBaseViewController::viewDidLoad() {
    if (getAppType() != 1) return;
    auto barButton = [this](const char* normal, const char* pressed,
                            void (RUXOBaseViewController::*action)(ui::Control*)) {
        auto b = std::make_shared<ui::Button>(ui::Rect(0, 0, 34.5, 34.5));
        b->setImage(gfx::ImageNamed(normal), ui::ControlStateNormal);
        b->setImage(gfx::ImageNamed(pressed), ui::ControlStateHighlighted);
        // Calling through the member pointer still dispatches virtually, so a derived screen's
        // override of the handler is the one that runs.
        b->addTarget(
            this, [this, action](ui::Control* s) { (this->*action)(s); },
            ui::ControlEventTouchUpInside);
        return std::make_shared<ui::BarButtonItem>(b);
    };
    navigationItem().leftBarButtonItem =
        leftMenu
            ? barButton("menu-icon-n", "menu-icon-p",
                        &RUXOBaseViewController::onLeftMenuButtonTaped)
            : barButton("back-icon-n", "back-icon-p", &RUXOBaseViewController::onBackButtonTaped);
    if (rightMenu)
        navigationItem().rightBarButtonItem =
            barButton("sp-icon-n", "sp-icon-p", &RUXOBaseViewController::onRightMenuButtonTaped);
}

// Clears the placeholder from the screen's own view. The base loads nothing again; a screen that
// wants a reload overrides this.
void RUXOBaseViewController::onRetryButtonTaped(ui::Control*) {
    hideErrorView(nullptr);
}

// ---- Loading indicator ----

void RUXOBaseViewController::showLoadingOver(const std::optional<std::string>& text,
                                             ui::View* parent) {
    // While an indicator is up, a second request is ignored, its text and parent included. Use
    // setLoadingView to change the text of the one showing.
    if (loadingView) return;
    loadingView = std::make_shared<LoadingView>(parent, text.value_or(""));
    loadingView->show();
}

void RUXOBaseViewController::showLoadingView(const std::optional<std::string>& text) {
    showLoadingOver(text, view());
}

// A null parent means the root screen's view here, not this screen's own view as in showErrorView.
void RUXOBaseViewController::showLoadingViewInParentView(const std::optional<std::string>& text,
                                                         ui::View* parent) {
    if (!parent) return showLoadingViewOnRootViewController(text);
    showLoadingOver(text, parent);
}

void RUXOBaseViewController::showLoadingViewOnRootViewController(
    const std::optional<std::string>& text) {
    ui::ViewController* root = getRootViewController();
    showLoadingOver(text, root ? root->view() : view());
}

void RUXOBaseViewController::setLoadingView(const std::string& text) {
    if (loadingView) loadingView->setText(text);
}

// Dropping the pointer matters as much as hiding: showLoadingOver refuses to create an indicator
// while loadingView is set.
void RUXOBaseViewController::hideLoadingView() {
    if (!loadingView) return;
    loadingView->hide();
    loadingView.reset();
}

// ---- Toasts ----

void RUXOBaseViewController::showToastView(const std::string& text) {
    ToastView(view(), text).show();
}

// Suits messages that must outlast this screen, as when autoLoginDidCompleted dismisses it first.
// Without a root screen the toast falls back to this screen's view.
void RUXOBaseViewController::showToastViewOnRootViewController(const std::string& text) {
    ui::ViewController* root = getRootViewController();
    ToastView(root ? root->view() : view(), text).show();
}

// ---- Error placeholder ----

void RUXOBaseViewController::showErrorView(ui::View* v) {
    if (!v) v = view();
    // Clearing first keeps repeated failures from stacking a second label and button in the same
    // view.
    hideErrorView(v);
    const ui::Size s = v->bounds().size;
    const int appType = getAppType();

    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::Clear());
    label->setText(plat::Localized("Loading Failed"));
    label->setTextColor(ui::Color::Black());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBounds(ui::Rect(0, 0, s.width, 40));
    // The label is centred a third of the way down and the button 30 below it: in a view 600 high,
    // at 200 and 230.
    label->setCenter({s.width / 2, s.height / 3});
    label->setTag(kErrorLabelTag);

    auto retry = std::make_shared<UIUnderlinedButton>(ui::Rect(0, 0, 100, 30));
    retry->setTitle("重试");
    retry->setTitleColor(ui::Color::Blue());
    retry->contentHorizontalAlignment = ui::Control::HorizontalAlignment::Center;
    retry->setCenter({s.width / 2, s.height / 3 + 30});
    retry->setTag(kRetryButtonTag);
    retry->addTarget(
        this, [this](ui::Control* sender) { onRetryButtonTaped(sender); },
        ui::ControlEventTouchUpInside);

    // Type 2 uses 24 point text and type 1 uses 16; other types keep the default fonts. The button
    // is laid out again after its font changes.
    if (appType == 2 || appType == 1) {
        ui::Font f = ui::Font::System(appType == 2 ? 24 : 16);
        label->setFont(f);
        retry->titleLabel()->setFont(f);
        retry->layoutSubviews();
    }
    v->addSubview(label);
    v->addSubview(retry);
}

void RUXOBaseViewController::hideErrorView(ui::View* v) {
    if (!v) v = view();
    // Only direct subviews: the placeholder never lives deeper.
    for (int tag : {kErrorLabelTag, kRetryButtonTag}) {
        // Walks a copy of the list, because removing a subview changes the original. At most one
        // view is removed per tag.
        for (auto& s : std::vector<ui::ViewPtr>(v->subviews()))
            if (s->tag() == tag) {
                s->removeFromSuperview();
                break;
            }
    }
}

// ---- Session and coins ----

void RUXOBaseViewController::showAlert(const std::string& titleKey, const std::string& otherKey,
                                       int tag) {
    // Both texts are localization keys, and the message stays empty. The alert keeps a plain
    // pointer to this screen as its delegate, which is why the destructor clears it.
    auto alert = std::make_shared<ui::AlertView>(
        plat::Localized(titleKey), "", this, plat::Localized("Cancel"),
        std::vector<std::string>{plat::Localized(otherKey)});
    alert->setTag(tag);
    alert->show();
}

void RUXOBaseViewController::tokenChanged() {
    showAlert("LoginAtOtherPlace", "OK", kTokenChangedAlertTag);
}

void RUXOBaseViewController::autoLoginDidCompleted(bool success) {
    hideLoadingView();
    if (success) {
        // Virtual, so the derived screen's whole loading runs again under the renewed session. An
        // override must therefore tolerate being called on a screen that is already set up.
        viewDidLoad();
        return;
    }
    // A failed re-login ends the session before the screen closes. The toast goes to the root view
    // because this one may be on its way out.
    if (auto& logout = AppServices::shared().onUserLogout) logout();
    if (presentingViewController()) dismissViewControllerAnimated(true);
    showToastViewOnRootViewController(plat::Localized("Loading Failed"));
}

void RUXOBaseViewController::recharge() {
    auto& s = AppServices::shared();
    // Without the first-deposit manager, its own rule: first until "isCharged" is true.
    const bool first = s.isFirstRecharge ? s.isFirstRecharge()
                                         : !plat::UserDefaults::Standard().boolForKey("isCharged");
    // Someone who has deposited before gets a prompt whose second button leads to
    // showRechargeView; a first deposit goes straight to its own view, with no alert.
    if (!first) {
        showAlert("NotEnoughMoney", "Deposit", kNotEnoughMoneyAlertTag);
        return;
    }
    if (s.showFirstRechargeView) s.showFirstRechargeView(view(), true, nullptr);
}

void RUXOBaseViewController::showRechargeView() {
    if (auto* d = CurrentAppDelegateProtocol()) d->showRechargeView();
}

// Sends the report off the main thread, as the call returns its code directly. The reporter's
// identity and the send function are copied beforehand, so the background task reads neither
// AppServices nor this screen. With no login source the reporter is user 0 without a token.
void RUXOBaseViewController::reportUserInRoom(int reportedUserId, int roomId) {
    auto& s = AppServices::shared();
    if (!s.sendReport) return;
    // A plain pair, not a structured binding: older compilers cannot capture those.
    const std::pair<int, std::optional<std::string>> user =
        s.loggedInUser ? s.loggedInUser() : std::pair<int, std::optional<std::string>>{0, {}};
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto send = s.sendReport;
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([=] {
        std::optional<int> code = send(user.first, user.second, reportedUserId, roomId);
        if (!code || *code != 0) return;  // a failed report is silent
        // Views are touched on the main thread, and the weak pointer is locked there, so a screen
        // closed in the meantime gets no toast.
        plat::DispatchAsyncMain([weak] {
            if (auto self = std::dynamic_pointer_cast<RUXOBaseViewController>(weak.lock()))
                self->showToastView("举报提交成功！\n如经核实，该用户将被禁言或禁播");
        });
    });
}

// Handles the two alerts the base raises and ignores other tags, so a screen overriding this must
// forward the base's tags. Index 1 is the button named by otherKey in showAlert.
void RUXOBaseViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    if (alert->tag() == kTokenChangedAlertTag) {
        if (index == 1) {
            // Offline, the login attempt is dropped without logging out, and the screen stays as
            // it is.
            if (!RUXOTools::checkNetworkConnection(this)) return;
            showLoadingView(plat::Localized("Logging in..."));
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            if (auto& login = AppServices::shared().autoLogin)
                login([weak](bool ok) {
                    if (auto self = std::dynamic_pointer_cast<RUXOBaseViewController>(weak.lock()))
                        self->autoLoginDidCompleted(ok);
                });
            return;
        }
        // Any button but the second declines the re-login, which ends the session and closes the
        // screen if it was presented.
        if (auto& logout = AppServices::shared().onUserLogout) logout();
        if (presentingViewController()) dismissViewControllerAnimated(true);
    } else if (alert->tag() == kNotEnoughMoneyAlertTag) {
        if (index == 1) showRechargeView();
    }
}
