// After the install no seam of the shell, the room or the store leads to a
// stand-in: each makes the real screen or service.

#include <gtest/gtest.h>

#include <typeinfo>

#include "accounts/AccountsInstall.h"
#include "accounts/MoreSettingsViewController.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "accounts/RUXOAttentionListViewController.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "accounts/RUXORegistrationViewController.h"
#include "app/AppServices.h"
#include "app/DialogNavigationController.h"
#include "app/Overlays.h"
#include "app/RUXOAppDelegate.h"
#include "app/ShellSeams.h"
#include "app/ViewContollerManager.h"
#include "client/ClientInstall.h"
#include "client/GiftPlayers.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/partners/AlipayClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "store/FirstRechargeManager.h"
#include "store/RUXODepositViewController.h"
#include "store/RUXOIAPViewController.h"
#include "store/RUXOStoreViewController.h"
#include "store/RUXOUPPayPlugin.h"
#include "store/StoreServices.h"
#include "store/TaskListViewController.h"
#include "tests/client/ClientLaunch.h"

namespace {

// The cast works on the raw pointer, so a null screen gives false just as one of another type
// does, while a class derived from T passes.
template <class T>
bool Is(const std::shared_ptr<ui::ViewController>& vc) {
    return dynamic_cast<T*>(vc.get()) != nullptr;
}

// Each row pairs a seam's name with a check that calls the seam and looks at the type or effect of
// what comes back. Nothing runs while the table is built; the loop at the end runs the checks in
// table order.
TEST(ClientInstall, EverySeamMakesTheRealScreen) {
    // Some rows depend on the main loop, and the push row runs it itself, so it is bound to this
    // thread before anything is installed.
    plat::RunLoop::Main().BindToCurrentThread();
    client::InstallClient();
    auto& shell = ShellScreens::shared();
    auto& launch = LaunchServices::shared();
    struct Seam {
        const char* name;
        // A check may return a bare pointer, as the room screen row does: std::function<bool()>
        // turns it into true when it is not null.
        std::function<bool()> real;
    } seams[] = {
        {"room screen",
         [] { return dynamic_cast<RoomScreenAdapter*>(VideoChatScreen::factory()().get()); }},
        {"store tab",
         [] {
             return Is<RUXOStoreViewController>(RUXOViewContollerManager::tabFactory()(3, nullptr));
         }},
        {"in-app purchase", [&] { return Is<RUXOIAPViewController>(launch.makeIAPScreen()); }},
        {"deposit channels",
         [&] { return Is<RUXODepositWayViewController>(launch.makeDepositWayScreen()); }},
        {"login", [&] { return Is<RUXOLoginViewController>(shell.makeLoginScreen({})); }},
        {"name card", [&] { return Is<RUXONewNameCardViewController>(shell.makeNameCard(0)); }},
        {"settings", [&] { return Is<MoreSettingsViewController>(shell.makeSettings({}, {})); }},
        {"announcement",
         [&] { return Is<RUXOAnnouncementViewController>(shell.makeAnnouncement("t", "u")); }},
        {"tasks", [&] { return Is<TaskListViewController>(shell.makeTaskList()); }},
        {"user search",
         [&] { return Is<RUXOAttentionListViewController>(shell.makeUserSearch()); }},
        {"gift resources",
         [] {
             return dynamic_cast<client::SharedGiftResources*>(
                        room::RoomServices::shared().giftResources.get()) != nullptr;
         }},
        {"Alipay verifier",
         [&] {
             using Fn = bool (*)(const std::string&, const std::string&, const std::string&);
             // target() gives a pointer to the stored callable only if its type is exactly Fn, and
             // null otherwise. A lambda that merely calls the verifier would therefore fail this
             // row, and so would an empty seam.
             auto* fn = launch.verifyAliPay.target<Fn>();
             return fn && *fn == &alipay::verifyRSASHA1;
         }},
        {"Alipay return to the store",
         [&] {
             // A return that is no signed payment tells the paying screen so.
             if (!launch.aliPayReturn) return false;
             // The seam is handed a RUXOBaseViewController, so the task list is cast to one to act
             // as the paying screen. The cast shares ownership, which keeps the screen alive while
             // its views are searched.
             auto screen = std::dynamic_pointer_cast<RUXOBaseViewController>(shell.makeTaskList());
             if (!screen) return false;
             // The loop is not run between this call and the search, so the message has to be on
             // the screen by the time the call returns.
             launch.aliPayReturn("alipay://nothing", screen);
             // Only direct children of the screen's view are searched. A HUD counts only with the
             // toast's tag, and the first such one decides the row by its text; with none, the row
             // fails.
             for (const auto& v : screen->view()->subviews())
                 if (auto* hud = dynamic_cast<ui::ProgressHUD*>(v.get());
                     hud && hud->tag() == ToastView::kTag)
                     return hud->detailsLabelText == plat::Localized("DepositFailed");
             return false;
         }},
        {"first-deposit check",
         [] {
             // The row asks for agreement with the manager, whichever answer it gives. Testing
             // `is` first matters because calling an empty std::function throws.
             auto& is = AppServices::shared().isFirstRecharge;
             return is && is() == FirstRechargeManager::sharedInstance()->isFirstRecharge();
         }},
        {"UnionPay plugin",
         [] { return dynamic_cast<RUXOUPPayPlugin*>(UPPayPlugin::factory()().get()) != nullptr; }},
        {"push registration through the push service",
         [] {
             // With no gateway set, the push layer answers through the
             // application's delegate, as a real refusal would come.
             struct Delegate : ui::ApplicationDelegate {
                 std::string error;
                 void applicationDidFailToRegisterForRemoteNotificationsWithError(
                     ui::Application*, const std::string& e) override {
                     error = e;
                 }
             } delegate;
             auto& app = ui::Application::sharedApplication();
             // The application is shared by the whole process, so its delegate is kept here and
             // put back once the answer is in.
             auto* saved = app.delegate();
             app.setDelegate(&delegate);
             plat::Config::Set(plat::config_keys::kPushGatewayUrl, "");
             app.registerForRemoteNotificationTypes(6);
             // The wait ends with the refusal or at its limit. After a timeout `error` is still
             // empty, which is how the return below tells the two apart.
             plat::RunLoop::Main().RunUntil([&] { return !delegate.error.empty(); }, 5);
             // `delegate` is a local of this lambda, so the application must let go of it before
             // the return destroys it.
             app.setDelegate(saved);
             // Both halves are needed: the requested types are still on record although
             // registration was refused, and the refusal reached the delegate.
             return app.registeredNotificationTypes() != 0 && !delegate.error.empty();
         }},
        {"automatic login through the login dialog",
         [] {
             using Fn = void (*)(std::function<void(bool)>);
             // As with the Alipay verifier, only a plain function pointer of exactly this type is
             // found, so the seam must hold RunAutoLogin itself and not a wrapper.
             auto* fn = AppServices::shared().autoLogin.target<Fn>();
             return fn && *fn == &RunAutoLogin;
         }},
        {"store login dialog",
         [] {
             // The store's login shows the real login dialog over its screen.
             auto& show = StoreServices::shared().showLoginDialog;
             if (!show) return false;
             ui::Window window(ui::Rect(0, 0, 1024, 768));
             auto presenter = std::make_shared<ui::ViewController>();
             window.setRootViewController(presenter);
             window.makeKeyAndVisible();
             show(presenter.get());
             auto* dialog =
                 dynamic_cast<DialogNavigationController*>(presenter->presentedViewController());
             // The result is worked out before the dialog is closed, since the pointers may not
             // outlive the closing. The empty test guards front(), which is undefined on an empty
             // list.
             const bool real =
                 dialog && !dialog->viewControllers().empty() &&
                 dynamic_cast<RUXOLoginViewController*>(dialog->viewControllers().front().get());
             if (dialog) dialog->onCloseDialog(nullptr);
             return real;
         }},
    };
    // EXPECT rather than ASSERT lets the remaining seams run after one fails, and the name tells
    // which it was.
    for (const auto& s : seams) EXPECT_TRUE(s.real()) << s.name;
}

// The first view under `root` (itself included) that `match` takes.
ui::View* FindView(ui::View* root, const std::function<bool(ui::View*)>& match) {
    if (!root) return nullptr;
    if (match(root)) return root;
    // Each child's whole subtree is searched before its next sibling, so the result is the first
    // match in depth-first order, not the one nearest the root.
    for (const auto& v : root->subviews())
        if (auto* found = FindView(v.get(), match)) return found;
    return nullptr;
}

// Finds the prompt's button by its localized title, so the test holds in whatever language the
// resources give. A null result also serves as the sign that the prompt has gone. The pointer is
// not owned and is good only while the view tree keeps the button.
ui::Button* LoginOrRegisterButton(ui::View* root) {
    const std::string title = plat::Localized("Login or Register");
    // The match accepts nothing but buttons, so this outer cast yields null only when FindView
    // found nothing.
    return dynamic_cast<ui::Button*>(FindView(root, [&](ui::View* v) {
        auto* b = dynamic_cast<ui::Button*>(v);
        return b && b->titleForState(ui::ControlStateNormal).value_or("") == title;
    }));
}

// The dialog `presenter` shows, if its first screen is a T.
template <class T>
T* DialogOf(ui::ViewController* presenter) {
    // The cast gives null both when nothing is presented and when something other than a dialog
    // is, so callers get one answer for either.
    auto* dialog = dynamic_cast<DialogNavigationController*>(presenter->presentedViewController());
    if (!dialog || dialog->viewControllers().empty()) return nullptr;
    return dynamic_cast<T*>(dialog->viewControllers().front().get());
}

// Asks the dialog to close, then runs the loop until the presenter shows nothing or the limit is
// reached. Callers use it between steps, because a dialog still up could be taken for the next
// one. With nothing presented there is nothing to close.
void CloseDialog(ui::ViewController* presenter) {
    if (auto* dialog =
            dynamic_cast<DialogNavigationController*>(presenter->presentedViewController()))
        dialog->onCloseDialog(nullptr);
    plat::RunLoop::Main().RunUntil([&] { return !presenter->presentedViewController(); }, 5);
}

// The prompts and dialogs that ask a guest to log in or register, as the
// room, the shell and the task list reach them after the install: each opens
// the real panel, and the prompt's one button the real login dialog.
TEST(ClientInstall, LoginPromptAndRegistrationSeamsOpenTheRealDialogs) {
    clientlaunch::UseProgramResources();
    // The override lasts for the scope of the test, so the app sees no network throughout.
    plat::Reachability::ScopedOverride offline{plat::NetworkStatus::NotReachable};
    client::InstallClient();

    // Hosted by a screen of its own (the task list's way).
    {
        auto& shell = ShellScreens::shared();
        ui::Window window(ui::Rect(0, 0, 1024, 768));
        auto host = std::make_shared<ui::ViewController>();
        window.setRootViewController(host);
        window.makeKeyAndVisible();
        // Counts the calls of the change callbacks given to the panel and the prompt. Both are
        // only opened and closed here, with nobody logging in, so it must still be 0 at the end of
        // the block.
        int changed = 0;
        shell.showRegisterPanel(host.get(), [&] { ++changed; });
        EXPECT_TRUE(DialogOf<RUXORegistrationViewController>(host.get()));
        CloseDialog(host.get());

        shell.showScreenLoginPrompt(host.get(), host->view(), [&] { ++changed; });
        ui::Button* button = LoginOrRegisterButton(host->view());
        // An assertion, because the next line uses the pointer.
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // Gives the loop a moment for work the tap may have put off before the dialog is looked
        // for.
        plat::RunLoop::Main().RunFor(0.05);
        EXPECT_TRUE(DialogOf<RUXOLoginViewController>(host.get()));
        // The prompt must take itself off the host's view once its button has opened the dialog.
        EXPECT_FALSE(LoginOrRegisterButton(host->view()));
        CloseDialog(host.get());
        EXPECT_EQ(changed, 0);
    }

    // The room's own manager, made with the screen that hosts its dialogs.
    {
        // A fresh window and host, so nothing left from the block above can satisfy these checks.
        ui::Window window(ui::Rect(0, 0, 1024, 768));
        auto host = std::make_shared<ui::ViewController>();
        window.setRootViewController(host);
        window.makeKeyAndVisible();
        auto prompt = room::RoomServices::shared().makeLoginPrompt(host.get());
        ASSERT_TRUE(prompt);
        // One manager opens the login panel, the registration panel and the prompt in turn. Each
        // dialog is closed before the next step, so that DialogOf sees the one just opened.
        prompt->showLoginPanel();
        EXPECT_TRUE(DialogOf<RUXOLoginViewController>(host.get()));
        CloseDialog(host.get());
        prompt->showRegisterPanel();
        EXPECT_TRUE(DialogOf<RUXORegistrationViewController>(host.get()));
        CloseDialog(host.get());
        prompt->showLoginPrompt(host->view());
        ui::Button* button = LoginOrRegisterButton(host->view());
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        plat::RunLoop::Main().RunFor(0.05);
        EXPECT_TRUE(DialogOf<RUXOLoginViewController>(host.get()));
        CloseDialog(host.get());
    }

    // The shell's, hosted by the root screen.
    RUXOAppDelegate app;
    // With false the app finishes launching and AfterLaunch runs, but it is not told that it
    // became active.
    clientlaunch::Launch(app, false);
    auto* root = app.viewController.get();
    ASSERT_TRUE(root);
    // Alerts and any dialog the launch put over the root are cleared first, so the login dialog
    // found below can only come from the prompt.
    ui::AlertView::dismissAllForTesting();
    CloseDialog(root);
    // This seam takes only the view and no presenter, so the check below also proves that the
    // shell hosts the dialog on its root screen.
    ShellScreens::shared().showLoginPrompt(root->view());
    ui::Button* button = LoginOrRegisterButton(root->view());
    ASSERT_TRUE(button);
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    plat::RunLoop::Main().RunFor(0.05);
    EXPECT_TRUE(DialogOf<RUXOLoginViewController>(root));
    CloseDialog(root);
    ui::AlertView::dismissAllForTesting();
    ui::Application::sharedApplication().terminate();
    // Launch made the local `app` the shared application's delegate, so it is taken out before
    // `app` is destroyed at the end of the test.
    ui::Application::sharedApplication().setDelegate(nullptr);
    plat::RunLoop::Main().Reset();
}

// The store tab made at launch, before its manager knows the root screen,
// still opens its membership price list over the whole root screen, so the
// left menu is covered too.
TEST(ClientInstall, TheLaunchStoreTabShowsItsPriceListOverTheRootScreen) {
    clientlaunch::UseProgramResources();
    plat::Reachability::ScopedOverride offline{plat::NetworkStatus::NotReachable};
    client::InstallClient();
    RUXOAppDelegate app;
    clientlaunch::Launch(app, false);
    auto* root = app.viewController.get();
    ASSERT_TRUE(root);
    ui::AlertView::dismissAllForTesting();
    CloseDialog(root);
    // Selects the store through the root screen, as the price list is to be opened from the tab on
    // show; the assertions below confirm that the manager's store is the current screen.
    root->setSelection("RUXOStore");
    auto* store =
        dynamic_cast<RUXOStoreViewController*>(root->ruxoVCMgr->getSubViewController("RUXOStore"));
    ASSERT_TRUE(store);
    ASSERT_EQ(root->ruxoVCMgr->getCurrentSelectedVC(), store);
    // The smallest product that has something to list: one price entry, with period 1 and price
    // 30000. It is put straight into the store, so no answer from the service is needed.
    auto prop = std::make_shared<service::PropInfo>();
    prop->propId = 100001;
    auto price = std::make_shared<service::PropPriceInfo>();
    price->periodOfValidity = 1;
    price->propPrice = 30000;
    prop->propPriceArray.emplace({price});
    store->propInfoSeniorVip = prop;
    store->SeniorMemberPre(nullptr);
    ASSERT_TRUE(store->_vipPopupListView);
    // The parent must be the root's view itself; a list added to the store's own view would fail
    // here.
    EXPECT_EQ(store->_vipPopupListView->superview(), root->view());
    ui::AlertView::dismissAllForTesting();
    ui::Application::sharedApplication().terminate();
    ui::Application::sharedApplication().setDelegate(nullptr);
    plat::RunLoop::Main().Reset();
}

// Asks the room's seam for an animation of each kind in the table and compares the engine player
// inside it with the class expected for that kind.
TEST(ClientInstall, EachGiftKindPlaysThroughItsEnginePlayer) {
    client::InstallClient();
    ui::View parent;
    auto msg = std::make_shared<service::GiftMsgInfo>();
    struct Kind {
        room::GiftAnimKind kind;
        const std::type_info& player;
    } kinds[] = {{room::GiftAnimKind::GifEngine, typeid(GiftGifEngineAnimView)},
                 {room::GiftAnimKind::SWF, typeid(GiftSWFAnimView)},
                 {room::GiftAnimKind::Sequence, typeid(GiftSequenceAnimView)},
                 {room::GiftAnimKind::Shape, typeid(GiftShapeAnimView)},
                 {room::GiftAnimKind::Particle, typeid(GiftParticleAnimView)}};
    for (const auto& k : kinds) {
        auto anim = room::RoomServices::shared().makeGiftAnimView(k.kind, &parent, msg);
        auto* engine = dynamic_cast<client::EngineGiftAnim*>(anim.get());
        ASSERT_TRUE(engine) << k.player.name();
        // typeid of the dereferenced player gives its run-time class, and the comparison is exact:
        // unlike a dynamic_cast, it would not accept a derived class.
        EXPECT_EQ(typeid(*engine->player()), k.player);
    }
}

}  // namespace
