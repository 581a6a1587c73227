/*
 * Joins the account, store, room, launch and push modules by filling shared service tables with
 * factories and callbacks, so that one module can open another's screens through a table entry.
 * The callbacks look up the app delegate, root screen and singletons when they run, not when they
 * are installed. A login made in a prompt or dialog ends in LoginChanged, which tells the root
 * screen and then the open room. ReleaseClient runs a hook that InstallLaunch sets, so it counts
 * on InstallClient having run first.
 */
#include "client/ClientInstall.h"

#include <cstdio>

#include "accounts/AccountServices.h"
#include "accounts/AccountsInstall.h"
#include "accounts/MyPropsViewController.h"
#include "accounts/QQVIPViewController.h"
#include "accounts/RUXOLoginPromptViewManager.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RoomShareTargets.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegate.h"
#include "app/ViewContollerManager.h"
#include "client/GiftPlayers.h"
#include "client/RoomScreenAdapter.h"
#include "gift/GiftResourceManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/RunLoop.h"
#include "platform/partners/AlipayClient.h"
#include "platform/push/PushService.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "store/FirstRechargeManager.h"
#include "store/InAppPurchaseManager.h"
#include "store/RUXODepositSuccessViewController.h"
#include "store/RUXODepositViewController.h"
#include "store/RUXOIAPViewController.h"
#include "store/RUXOStoreViewController.h"
#include "store/RUXOUPPayPlugin.h"
#include "store/StoreInstall.h"
#include "store/StoreServices.h"
#include "store/TaskListViewController.h"

namespace client {

namespace {

// Null until the application delegate exists and has a root controller. The pointer is borrowed
// from the delegate, so it is fetched anew at each use instead of being kept.
RUXOViewController* RootScreen() {
    auto* d = RUXOAppDelegate::appDelegate();
    return d ? d->viewController.get() : nullptr;
}

// Null at any missing step: no root, no room screen, or a screen that is not a RoomScreenAdapter.
// The cast holds for screens made by the factory that InstallRoom sets.
room::RUXOVideoChatViewController* OpenRoom() {
    auto* root = RootScreen();
    auto* adapter = root ? dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get()) : nullptr;
    return adapter ? adapter->room() : nullptr;
}

// A login made through a prompt or dialog reaches the left menu and, when
// one is open, the room (which logs in again as that user).
void LoginChanged() {
    // The room is looked up after the root has handled the change, so a room that the root closes
    // or replaces meanwhile is not called through an old pointer.
    if (auto* root = RootScreen()) root->loginStatusChanged();
    if (auto* room = OpenRoom()) room->loginStatusChanged();
}

// Holds no state, so one instance can serve any number of dialogs at once.
struct LoginRelay : LoginStatusChangedDelegate {
    void loginStatusChanged() override { LoginChanged(); }
};

// Lives as long as the program: a dialog whose login is under way may
// outlive the screen that opened it.
LoginRelay* Relay() {
    static LoginRelay relay;
    return &relay;
}

// Logins arrive by two ways: the prompt's own come to loginStatusChanged here, those of a dialog
// it opens go to the delegate from dialogLoginDelegate. Both end in LoginChanged.
struct ClientLoginPrompt : RUXOLoginPromptViewManager {
    using RUXOLoginPromptViewManager::RUXOLoginPromptViewManager;
    void loginStatusChanged() override { LoginChanged(); }

  protected:
    // Returns the relay and not this object, because Prompt() may replace a prompt, and a room's
    // manager may go, while a dialog still holds its delegate.
    LoginStatusChangedDelegate* dialogLoginDelegate() override { return Relay(); }
};

// The shell's prompt, hosted by the root screen.
ClientLoginPrompt* Prompt() {
    // One prompt is kept and reused while the root stays the same. When the root differs from
    // hostingVC the old prompt is destroyed, so a returned pointer is good only until a later
    // call.
    static std::unique_ptr<ClientLoginPrompt> prompt;
    auto* root = RootScreen();
    if (!prompt || prompt->hostingVC != root) prompt = std::make_unique<ClientLoginPrompt>(root);
    return prompt.get();
}

// The room's own prompt manager, hosting its dialogs on the room.
class RoomLoginPromptManager : public room::RoomLoginPrompt {
  public:
    explicit RoomLoginPromptManager(ui::ViewController* room) : manager_(room) {}
    void showLoginPrompt(ui::View* parent) override { manager_.showLoginPrompt(parent); }
    void showLoginPanel() override { manager_.showLoginPanel(); }
    void showRegisterPanel() override { manager_.showRegisterPanel(); }

  private:
    // Held by value, so it goes with the room's manager. Being a ClientLoginPrompt, it reports
    // logins to the left menu as well as to the room.
    ClientLoginPrompt manager_;
};

void PresentLoginDialog(ui::ViewController* presenter) {
    if (!presenter) return;
    auto login = std::make_shared<RUXOLoginViewController>();
    // Set before the dialog is shown, so no login can finish without a listener.
    login->loginStatusChangedDelegate = Relay();
    login->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(presenter, login, login->view()->frame().size, true);
}

// Carries the room module's share call over to RoomShareTargets, which takes over the close
// callback.
struct RoomSharerAdapter : room::RoomSharer {
    RoomSharerAdapter(RUXOBaseViewController* room, std::function<void()> close)
        : targets(room, std::move(close)) {}
    void shareToTarget(int tag, int roomId, const std::string& nickName,
                       const gfx::ImagePtr& screenshot) override {
        targets.onShareToTarget(tag, roomId, nickName, screenshot);
    }
    RoomShareTargets targets;
};

void InstallRoom() {
    VideoChatScreen::factory() = [] { return std::make_shared<RoomScreenAdapter>(); };
    auto& rs = room::RoomServices::shared();
    rs.giftResources = makeGiftResources();
    rs.makeGiftAnimView = makeGiftAnimView;
    // The parameter hides the namespace of the same name, yet room::RoomLoginPrompt still
    // resolves, since a name before :: is looked up among namespaces and types only.
    rs.makeLoginPrompt = [](ui::ViewController* room) {
        return std::unique_ptr<room::RoomLoginPrompt>(
            std::make_unique<RoomLoginPromptManager>(room));
    };
    rs.registerRemoteNotification = [] {
        if (auto* d = RUXOAppDelegate::appDelegate()) d->registerRemoteNotification();
    };
    rs.openURL = [](const std::string& url) { ui::Application::sharedApplication().openURL(url); };
    rs.showCarList = [](ui::ViewController* room, int userId) {
        auto cars = std::make_shared<MyPropsViewController>();
        // Both fields are set before view() is called for the sheet's size, so that code building
        // the view can already read them.
        cars->userId = userId;
        cars->bOnlyCarList = true;
        showFormSheetDlg(room, cars, cars->view()->bounds().size, true,
                         ui::ModalPresentationStyle::PageSheet);
    };
    rs.makeSharer = [](RUXOBaseViewController* room, std::function<void()> close) {
        return std::static_pointer_cast<room::RoomSharer>(
            std::make_shared<RoomSharerAdapter>(room, std::move(close)));
    };
    rs.makeQQVipScreen = [] {
        return std::static_pointer_cast<ui::ViewController>(
            std::make_shared<QQVIPViewController>());
    };
}

void InstallStore() {
    FirstRechargeManager::installAppHooks();
    RUXOViewContollerManager::tabFactory() = [](int index, RUXOViewContollerManager* mgr) {
        // Only tab 3 is replaced; index 2, for example, goes on to the default factory with the
        // same manager.
        if (index != 3) return RUXOViewContollerManager::defaultTabFactory()(index, mgr);
        auto store = std::make_shared<RUXOStoreViewController>();
        // The manager itself: it is given its parent only after making its tabs.
        store->vcMgr = mgr;
        return std::static_pointer_cast<ui::ViewController>(store);
    };
    StoreServices::shared().showLoginDialog = PresentLoginDialog;
    UPPayPlugin::factory() = [] {
        return std::static_pointer_cast<UPPayPlugin>(std::make_shared<RUXOUPPayPlugin>());
    };
    AccountServices::shared().checkFirstRecharge = [] {
        FirstRechargeManager::sharedInstance()->checkFirstRecharge();
    };
    // A screen that is null or not a RUXOBaseViewController reaches checkUpdate as null.
    AccountServices::shared().checkUpdate = [](ui::ViewController* screen) {
        if (auto* d = RUXOAppDelegate::appDelegate())
            d->checkUpdate(dynamic_cast<RUXOBaseViewController*>(screen));
    };
    auto& shell = ShellScreens::shared();
    shell.makeTaskList = [] {
        return std::static_pointer_cast<ui::ViewController>(
            std::make_shared<TaskListViewController>());
    };
    // Prompt() is called at each showing and not captured once, so a new root screen gets a prompt
    // of its own.
    shell.showLoginPrompt = [](ui::View* over) { Prompt()->showLoginPrompt(over); };
    shell.makeRoomStore = store::makeRoomStore;
}

void InstallLaunch() {
    auto& ls = LaunchServices::shared();
    ls.checkGiftResources = [] { GiftResourceManager::getInstance()->check(); };
    ls.startInAppPurchase = [] { InAppPurchaseManager::getInstance()->initialize(); };
    ls.releaseSingletons = [] {
        GiftResourceManager::releaseInstance();
        InAppPurchaseManager::releaseInstance();
        FirstRechargeManager::releaseInstance();
    };
    ls.makeIAPScreen = [] {
        return std::static_pointer_cast<ui::ViewController>(
            std::make_shared<RUXOIAPViewController>());
    };
    ls.makeDepositWayScreen = [] {
        return std::static_pointer_cast<ui::ViewController>(
            std::make_shared<RUXODepositWayViewController>());
    };
    // An address that does not parse gives nullopt. Otherwise the three values are passed by
    // position, so their order must match AliPayResult.
    ls.parseAliPayURL = [](const std::string& url) -> std::optional<AliPayResult> {
        auto r = alipay::AlipayClient::parseReturnURL(url);
        if (!r) return std::nullopt;
        return AliPayResult{r->statusCode, r->resultText, r->signature};
    };
    ls.verifyAliPay = alipay::verifyRSASHA1;
    // The weak pointer does not keep the screen alive during the payment. If it has gone, lock()
    // gives an empty pointer and onAliPayReturn still gets the address, with a null screen.
    ls.aliPayReturn = [](const std::string& url, std::weak_ptr<ui::ViewController> screen) {
        store::onAliPayReturn(url,
                              std::dynamic_pointer_cast<RUXOBaseViewController>(screen.lock()));
    };
    ls.showFirstRechargeRewardView = [] {
        FirstRechargeManager::sharedInstance()->showFirstRechargeRewardView();
    };
}

// Registrations reach the push gateway named in the settings; what it
// answers and sends comes back through the application, as the platform's
// push service would deliver it.
void InstallPush() {
    ui::Application::sharedApplication().setRemoteNotificationRegistrar([](unsigned) {
        static std::unique_ptr<plat::PushService> push;
        static std::string pushUrl;
        const std::string url = plat::Config::Get(plat::config_keys::kPushGatewayUrl);
        // The service is built on the first registration and again when the configured address
        // changes. Two registrations at one address share a service; a changed address replaces it
        // and drops the old one.
        if (!push || url != pushUrl) {
            plat::PushService::Handlers handlers;
            // The string is only a byte container here: the token's bytes are copied unchanged,
            // zeros included, so its length must come from size().
            handlers.token = [](const std::vector<std::uint8_t>& token) {
                ui::Application::sharedApplication().deliverDeviceToken(
                    std::string(token.begin(), token.end()));
            };
            handlers.failed = [](const std::string& error) {
                ui::Application::sharedApplication().deliverRegistrationError(error);
            };
            handlers.payload = [](const std::string& payload) {
                ui::Application::sharedApplication().deliverRemoteNotification(payload);
            };
            push = std::make_unique<plat::PushService>(
                url, ui::Device::currentDevice().identifierForVendor, std::move(handlers));
            // Recorded only once the new service exists, so an exception while building it leaves
            // the old service and address paired.
            pushUrl = url;
        }
        // Runs for every request, also when the service is reused.
        push->registerDevice();
    });
    // The session registers from its background work.
    service::LoginUserInfoMgr::sharedInstance().setRemoteNotificationRegistrar([](int types) {
        // Moves the call from the background thread to the main loop. The types are captured by
        // value because the caller may have returned by the time it runs.
        plat::RunLoop::Main().Post([types] {
            ui::Application::sharedApplication().registerForRemoteNotificationTypes(
                static_cast<unsigned>(types));
        });
    });
}

}  // namespace

// InstallStore also writes to AccountServices, so it comes after InstallAccounts and its entries
// are the ones that stand.
void InstallClient() {
    InstallAccounts();
    InstallStore();
    InstallRoom();
    InstallLaunch();
    InstallPush();
}

void AfterLaunch(RUXOAppDelegate& app) {
    // The result is dropped; the call is made so that the root's view is there after launch.
    if (auto* root = app.viewController.get()) root->view();
}

void ReleaseClient() {
    LaunchServices::shared().releaseSingletons();
}

// Hands the link to the application and reports the outcome on stdout. The room line is printed
// only if the room is already in place when the handler returns; one that opens later is not
// reported.
void OpenLink(RUXOAppDelegate& app, const std::string& link) {
    auto& application = ui::Application::sharedApplication();
    const bool opened = app.applicationHandleOpenURL(&application, link);
    std::printf("link %s\n", opened ? "opened" : "not opened");
    const std::string roomLink = "gaxin.ruxo.room://";
    // rfind with position 0 can match only at the start, so this is a prefix test. With "123"
    // after the prefix, substr leaves "123" for textIntValue.
    if (opened && link.rfind(roomLink, 0) == 0) {
        const int room = service::textIntValue(link.substr(roomLink.size()));
        auto* root = app.viewController.get();
        if (root && root->videoChatVC && root->videoChatVC->roomID == room)
            std::printf("room %d shown\n", room);
    }
    // Output to a pipe is buffered in blocks, so without the flush a reading program could wait
    // long for these lines.
    std::fflush(stdout);
}

}  // namespace client
