/*
 * Connects the account screens to the shell by filling its function slots with factories and
 * actions. The shell passes plain callbacks while the screens expect delegate objects, so small
 * relay types translate between the two. Screens refer to their delegates by raw pointer; each
 * relay is therefore stored where it lives as long as its screen. RunAutoLogin uses the same idea
 * with an object that owns itself until the answer has come.
 */
#include "accounts/AccountsInstall.h"

#include "accounts/AccountServices.h"
#include "accounts/DuviZeAuth.h"
#include "accounts/MoreSettingsViewController.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "accounts/RUXOAttentionListViewController.h"
#include "accounts/RUXOLoginPromptViewManager.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/AppServices.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "platform/foundation/RunLoop.h"
#include "app/ShellSeams.h"
#include "service/UserInfo.h"

namespace {

// Lets a plain callback stand in for the login screen's delegate; an empty callback is ignored.
struct StatusRelay : LoginStatusChangedDelegate {
    explicit StatusRelay(std::function<void()> fn) : fn(std::move(fn)) {}
    void loginStatusChanged() override {
        if (fn) fn();
    }
    std::function<void()> fn;
};

// The login prompt or registration dialog a screen outside this library asked
// for; the end of a login or registration made there runs the screen's callback.
struct PromptForScreen : RUXOLoginPromptViewManager {
    PromptForScreen(ui::ViewController* host, std::function<void()> changed)
        : RUXOLoginPromptViewManager(host), changed(std::move(changed)) {}
    void loginStatusChanged() override {
        if (changed) changed();
    }
    std::function<void()> changed;
};

// Each answer tells the settings screen whether a callback was there to take the request: true
// after running it, false when none was given.
struct SettingsRelay : MoreSettingsDelegate {
    std::function<void()> loginOrRegister, logout;
    bool helpToLoginOrRegister() override {
        return loginOrRegister ? (loginOrRegister(), true) : false;
    }
    bool helpToLoginOut() override { return logout ? (logout(), true) : false; }
};

// One automatic login through the login dialog, not shown: the same steps
// as a login typed there (the new record, the QQ membership refresh for a QQ
// login, the first-deposit check). Keeps itself and the dialog until the
// dialog has finished its answer.
struct AutoLoginRun : AutoLoginDelegate {
    std::shared_ptr<RUXOLoginViewController> login;
    std::function<void(bool)> done;
    // A deliberate cycle: nothing else owns the run once RunAutoLogin has returned, and the dialog
    // has only a raw pointer to it.
    std::shared_ptr<AutoLoginRun> self;
    void autoLoginDidCompleted(bool success) override {
        // Taking the pointer out of the member breaks the cycle, and the local copy keeps this
        // object alive to the end of the method.
        auto keep = std::move(self);
        // The dialog is still inside its own call here, so its release is left to a later
        // main-loop task. That task holds the run, and through it the dialog, and clears the raw
        // delegate pointer before both can go.
        plat::RunLoop::Main().Post([keep] { keep->login->delegate = nullptr; });
        if (auto fn = std::move(done)) fn(success);
    }
};

}  // namespace

void RunAutoLogin(std::function<void(bool)> done) {
    auto run = std::make_shared<AutoLoginRun>();
    run->login = std::make_shared<RUXOLoginViewController>();
    run->done = std::move(done);
    // Ownership, delegate and callback are all in place before autoLogin() starts, so an answer
    // that came at once would still find a complete run.
    run->self = run;
    run->login->delegate = run.get();
    run->login->autoLogin();
}

void InstallAccounts() {
    InstallPartnerFactories();

    auto& services = AccountServices::shared();
    // Set only when empty, so a function installed earlier, for instance by a test, is kept. The
    // autoLogin and screen slots further down are overwritten instead.
    if (!services.updateMyFocusView)
        services.updateMyFocusView = [] {
            // The application delegate is looked up at each call, so it need not exist yet at
            // installation; without one the call does nothing.
            if (auto* d = CurrentAppDelegateProtocol()) d->updateMyFocusView();
        };
    if (!services.showVideoChatViewController)
        services.showVideoChatViewController = [](std::shared_ptr<service::UserRoomInfo> room) {
            if (auto* d = CurrentAppDelegateProtocol(); d && room)
                d->showVideoChatViewController(*room);
        };

    // Start-up, token and room re-logins take the dialog's whole path.
    AppServices::shared().autoLogin = RunAutoLogin;

    auto& screens = ShellScreens::shared();
    screens.makeLoginScreen = [](std::function<void()> changed) {
        auto login = std::make_shared<RUXOLoginViewController>();
        auto relay = std::make_shared<StatusRelay>(std::move(changed));
        login->loginStatusChangedDelegate = relay.get();
        // The delegate field above is a raw pointer, so the screen also stores the relay to keep
        // it alive as long as itself.
        login->ownedDelegates.push_back(relay);
        return std::static_pointer_cast<ui::ViewController>(login);
    };
    // One such prompt or dialog at a time: the previous one has ended by now.
    static std::shared_ptr<PromptForScreen> current;
    screens.showRegisterPanel = [](ui::ViewController* host, std::function<void()> changed) {
        // The static pointer keeps the prompt alive after this function returns; assigning a new
        // one gives up the hold on the previous one.
        current = std::make_shared<PromptForScreen>(host, std::move(changed));
        current->showRegisterPanel();
    };
    screens.showScreenLoginPrompt = [](ui::ViewController* host, ui::View* parent,
                                       std::function<void()> changed) {
        current = std::make_shared<PromptForScreen>(host, std::move(changed));
        current->showLoginPrompt(parent);
    };
    screens.makeNameCard = [](int userId) {
        auto card = std::make_shared<RUXONewNameCardViewController>();
        card->userId = userId;
        return std::static_pointer_cast<ui::ViewController>(card);
    };
    screens.makeSettings = [](std::function<void()> loginOrRegister, std::function<void()> logout) {
        auto menu = std::make_shared<MoreSettingsViewController>();
        auto relay = std::make_shared<SettingsRelay>();
        relay->loginOrRegister = std::move(loginOrRegister);
        relay->logout = std::move(logout);
        menu->delegate = relay.get();
        // Same ownership as for the login screen: the raw delegate pointer stays valid because the
        // menu holds the relay.
        menu->ownedDelegate = relay;
        return std::static_pointer_cast<ui::ViewController>(menu);
    };
    screens.makeAnnouncement = [](const std::string& title, const std::string& url) {
        auto page = std::make_shared<RUXOAnnouncementViewController>();
        page->strTitle = title;
        page->strUrl = url;
        return std::static_pointer_cast<ui::ViewController>(page);
    };
    screens.makeUserSearch = [] {
        auto search = std::make_shared<RUXOAttentionListViewController>();
        // The attention list screen doubles as the user search; the style selects that use.
        search->attentionStyle = RUXOAttentionListViewController::kSearch;
        search->setTitle("搜索");
        return std::static_pointer_cast<ui::ViewController>(search);
    };
}
