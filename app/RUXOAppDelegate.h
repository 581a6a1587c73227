#pragma once
// The application delegate: the start-up sequence, the update check, URL
// routing, the choice of deposit screen and the Alipay return; every screen
// reaches rooms, deposits and push registration through it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOHDRNProcesser.h"
#include "app/RUXOViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

// An Alipay client return, as its library parses it.
struct AliPayResult {
    int statusCode = 0;
    std::string resultString;
    std::string signString;
};

// What start-up and the delegate call in other libraries. The defaults do
// nothing (or refuse) until those libraries install theirs.
struct LaunchServices {
    std::function<void()> setupLua;            // the script patch
    std::function<void()> checkGiftResources;  // GiftResourceManager check
    std::function<void()> startInAppPurchase;  // InAppPurchaseManager getInstance + initialize
    std::function<void()> releaseSingletons;   // gift cache, purchase and first-deposit managers
    std::function<bool(const std::string&)> sinaWeiboHandleOpenURL, weiXinHandleOpenURL;
    std::function<void()> sinaWeiboDidBecomeActive;
    std::function<std::shared_ptr<ui::ViewController>()> makeIAPScreen, makeDepositWayScreen;
    // Nothing when the return URL carries no result.
    std::function<std::optional<AliPayResult>(const std::string& url)> parseAliPayURL;
    // RSA with SHA-1 over the result with the given public key.
    std::function<bool(const std::string& result, const std::string& sign,
                       const std::string& publicKey)>
        verifyAliPay;
    std::function<void()> showFirstRechargeRewardView;
    // The store's handling of an Alipay return (its verifier, the balance
    // query and the success steps); while unset the delegate does it itself.
    std::function<void(const std::string& url, std::weak_ptr<ui::ViewController> screen)>
        aliPayReturn;

    static LaunchServices& shared();
    static LaunchServices defaults();
};

class RUXOAppDelegate : public ui::ApplicationDelegate,
                        public RUXOAppDelegateProtocol,
                        public ui::AlertViewDelegate {
  public:
    static constexpr int kImportantUpdateTag = 1;
    // The longest the launch waits for the network (the script patch and the
    // review check together) before the window appears.
    static constexpr double kLaunchNetworkWaitSeconds = 1.0;

    RUXOAppDelegate();
    ~RUXOAppDelegate() override;

    static RUXOAppDelegate* appDelegate();

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<RUXOViewController> viewController;
    std::weak_ptr<ui::ViewController> modalViewController;  // not owned
    std::unique_ptr<RUXOHDRNProcesser> rnProcessor;

    bool applicationDidFinishLaunchingWithOptions(
        ui::Application* app, const std::map<std::string, std::string>& options) override;
    bool applicationHandleOpenURL(ui::Application* app, const std::string& url) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        ui::Application*, const std::string& token) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(ui::Application*,
                                                                     const std::string&) override;
    void applicationDidReceiveRemoteNotification(ui::Application*,
                                                 const std::string& payload) override;
    void applicationWillResignActive(ui::Application*) override;
    void applicationDidBecomeActive(ui::Application*) override;
    void applicationWillTerminate(ui::Application*) override;
    ui::Window* window() const override { return window_.get(); }

    int getAppType() override { return 2; }
    ui::ViewController* getRootViewController() override { return viewController.get(); }
    bool showRechargeView() override;
    bool updateMyFocusView() override;
    bool registerRemoteNotification() override;
    bool showVideoChatViewController(const service::UserRoomInfo& room) override;
    bool showUPPayDialogWithTraceNumber(const std::string& orderId,
                                        const std::string& tradeNumber) override;
    bool setModalViewController(std::weak_ptr<ui::ViewController> screen) override {
        modalViewController = std::move(screen);
        return true;
    }
    void checkUpdate(RUXOBaseViewController* screen);
    void postCheckAfterLaunch();
    void setupLua();
    void onAliPayReturn(const std::string& url);

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

    // The platform store's host and this edition's identifier there (settings
    // "AppStoreHost" and "AppStoreID"; the Info "StoreID" is the distribution channel).
    static std::string storeHost();
    static long long storeIdentifier();
    // A page of the store: its https address on the store's host, which a
    // desktop's browser opens (the tablet's store scheme opens nothing here).
    static std::string storePage(const std::string& pageAndQuery);
    // The store page of this edition for a system version.
    static std::string storeLink(double systemVersion);

  private:
    void handleUpdateAnswer(RUXOBaseViewController* screen, int versionCode,
                            const std::optional<std::string>& text);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
