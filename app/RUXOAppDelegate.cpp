/*
 * Connects the application's events to the root screen: launch, update check, links from other
 * apps, the recharge screen, returning payments and push messages. Optional features are reached
 * through LaunchServices, one shared set of replaceable functions. Server requests here run on a
 * background queue and post their answer to the main run loop, where the interface is updated.
 * Such a callback first locks a weak pointer to alive_, because the delegate may be gone by then.
 */
#include "app/RUXOAppDelegate.h"

#include <chrono>
#include <cstdlib>

#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "app/ScriptPatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "service/HttpResponseResult.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/StoreRequests.h"
#include "service/SystemRequests.h"

namespace {
constexpr const char* kRoomLinkPrefix = "gaxin.ruxo.room://";
constexpr const char* kNotCreditedYet =
    "充值已经成功，但由于网络原因，秀币还没有到账，请稍后重新登录查看。如果问题仍然存在,"
    "请联系客服。";

bool StartsWith(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}

std::shared_ptr<ui::ViewController> PlainScreen(const std::string& title) {
    auto vc = std::make_shared<RUXOBaseViewController>();
    vc->setTitle(title);
    return vc;
}
}  // namespace

// Built on first use and returned by reference, so a function replaced here takes effect for later
// calls everywhere.
LaunchServices& LaunchServices::shared() {
    static LaunchServices s = defaults();
    return s;
}

// The functions set here can be called without testing for an empty one. aliPayReturn is not set,
// and onAliPayReturn() tests it before use.
LaunchServices LaunchServices::defaults() {
    LaunchServices s;
    s.setupLua = [] { ScriptPatch::setupLua(); };
    s.checkGiftResources = [] {};
    s.startInAppPurchase = [] {};
    s.releaseSingletons = [] {};
    // The answer false makes applicationHandleOpenURL() report the link as not handled.
    s.sinaWeiboHandleOpenURL = [](const std::string&) { return false; };
    s.weiXinHandleOpenURL = [](const std::string&) { return false; };
    s.sinaWeiboDidBecomeActive = [] {};
    s.makeIAPScreen = [] { return PlainScreen("RUXOIAPViewController"); };
    s.makeDepositWayScreen = [] { return PlainScreen("RUXODepositWayViewController"); };
    s.parseAliPayURL = [](const std::string&) { return std::nullopt; };
    // Without the payment library nothing can be verified: refuse.
    s.verifyAliPay = [](const std::string&, const std::string&, const std::string&) {
        return false;
    };
    s.showFirstRechargeRewardView = [] {};
    return s;
}

RUXOAppDelegate::RUXOAppDelegate() = default;

// Waiting callbacks notice the end through alive_. A visible alert holds a plain pointer instead,
// so it is cleared here; otherwise a later tap on its button would call a destroyed object.
RUXOAppDelegate::~RUXOAppDelegate() {
    *alive_ = false;
    for (auto& a : ui::AlertView::visibleAlerts())
        if (a->delegate == this) a->delegate = nullptr;
}

RUXOAppDelegate* RUXOAppDelegate::appDelegate() {
    // The cast gives nullptr when the application has no delegate or one of another class, so
    // callers have to allow for that.
    return dynamic_cast<RUXOAppDelegate*>(ui::Application::sharedApplication().delegate());
}

bool RUXOAppDelegate::applicationDidFinishLaunchingWithOptions(
    ui::Application*, const std::map<std::string, std::string>& options) {
    // The patch download and the review check share one short wait for the
    // network; whatever comes later takes effect then (the patch at the next
    // launch, the review state when it is known).
    const auto launchStart = std::chrono::steady_clock::now();
    auto& session = service::LoginUserInfoMgr::sharedInstance();
    // Started before setupLua() so that the two overlap. The time spent in setupLua() is then
    // taken off the wait below: if the limit were 3 seconds and the setup took 2, only 1 would be
    // left. The steady clock keeps this right even if the system time is changed meanwhile.
    session.startReviewCheck();
    setupLua();
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - launchStart).count();
    if (!session.waitForReviewCheck(kLaunchNetworkWaitSeconds - waited))
        plat::Log(plat::LogLevel::Warning, "launch", "review check is slow; not waited for");
    window_ = std::make_shared<ui::Window>();
    viewController = std::make_shared<RUXOViewController>();
    window_->makeKeyAndVisible();
    window_->setRootViewController(viewController);
    std::weak_ptr<bool> alive = alive_;
    // The update check waits a second so that it does not hold up the launch.
    plat::DispatchAfter(1.0, [this, alive] {
        if (alive.lock()) postCheckAfterLaunch();
    });
    session.checkJailbroken();
    LaunchServices::shared().startInAppPurchase();
    RUXOTools::initFilterDic();
    // The processor must exist before the launch options are read, because the notification
    // handler returns at once without it and the message that opened the app would be lost.
    rnProcessor = std::make_unique<RUXOHDRNProcesser>();
    if (auto it = options.find("remoteNotification"); it != options.end())
        applicationDidReceiveRemoteNotification(nullptr, it->second);
    return true;
}

void RUXOAppDelegate::setupLua() {
    LaunchServices::shared().setupLua();
}

void RUXOAppDelegate::postCheckAfterLaunch() {
    checkUpdate(nullptr);
    LaunchServices::shared().checkGiftResources();
}

// A null screen means a quiet check, as after launch: no loading view and no toast, only the alert
// if there is a newer edition. With a screen, the user also sees the progress and the result.
void RUXOAppDelegate::checkUpdate(RUXOBaseViewController* screen) {
    if (screen ? !RUXOTools::checkNetworkConnection(screen) : !RUXOTools::isNetworkConnection())
        return;
    if (screen) screen->showLoadingView(std::nullopt);
    auto& bundle = plat::Bundle::Main();
    service::HttpRequestVersion request;
    request.versionName = bundle.InfoString("CFBundleShortVersionString");
    // A version that is not a number counts as 0; one past the int range
    // stops at its end.
    const int versionCode = service::textIntValue(bundle.InfoString("CFBundleVersion"));
    request.versionCode = versionCode;
    std::weak_ptr<ui::ViewController> weakScreen;
    // A weak pointer lets the screen be closed and freed while the request runs. The screen must
    // already be owned by a shared_ptr for shared_from_this() to work.
    if (screen) weakScreen = screen->shared_from_this();
    std::weak_ptr<bool> alive = alive_;
    plat::DispatchQueue::Global(plat::QueuePriority::Low)->Async([=, this] {
        auto text = service::HttpSyncRequest::requestWithPostObject(request);
        plat::RunLoop::Main().Post([=, this] {
            // The background part only passes this along; members are used only after this test.
            if (!alive.lock()) return;
            auto s = std::dynamic_pointer_cast<RUXOBaseViewController>(weakScreen.lock());
            // A screen closed meanwhile takes its toast with it, but a newer
            // edition's alert (perhaps a forced one) still shows.
            handleUpdateAnswer(s.get(), versionCode, text);
        });
    });
}

// There are three outcomes. A missing or unreadable answer, or a nonzero TagCode, ends in the
// failure toast. A higher version code shows an alert and no toast. Otherwise the toast says the
// version is current: with 120 installed, 121 brings the alert and 120 the toast.
void RUXOAppDelegate::handleUpdateAnswer(RUXOBaseViewController* screen, int versionCode,
                                         const std::optional<std::string>& text) {
    if (screen) screen->hideLoadingView();
    const char* toastKey = "Detection Update Fails";
    service::HttpResponseUpdateResult result;
    if (text && service::setJSONObjectValue(*text, result)) {
        if (result.TagCode != 0) {
            plat::Logf(plat::LogLevel::Warning, "update", "checkupdate Error: %d", result.TagCode);
        } else if (result.latestVersionCode > versionCode) {
            const std::string desc = result.latestVersionDesc.value_or("");
            std::shared_ptr<ui::AlertView> alert;
            // Result 3 is the forced update: its alert has no button for later, only the one for
            // updating.
            if (result.checkResult == 3) {
                alert = std::make_shared<ui::AlertView>(
                    "重要更新", desc, this, std::nullopt,
                    std::vector<std::string>{plat::Localized("Immediately Update")});
                alert->setTag(kImportantUpdateTag);
            } else {
                alert = std::make_shared<ui::AlertView>(
                    plat::Localized("Upgrade Tips"), desc, this, plat::Localized("A Later Date"),
                    std::vector<std::string>{plat::Localized("Immediately Update")});
            }
            alert->show();
            // Returning here skips the toast below, which would otherwise report a failure next to
            // the alert.
            return;
        } else {
            toastKey = "The current version is the latest";
        }
    }
    if (screen) screen->showToastView(plat::Localized(toastKey));
}

std::string RUXOAppDelegate::storeHost() {
    return plat::Config::Get(plat::config_keys::kAppStoreHost, "itunes.apple.com");
}

long long RUXOAppDelegate::storeIdentifier() {
    return plat::Config::GetInteger(plat::config_keys::kAppStoreID, 0);
}

std::string RUXOAppDelegate::storePage(const std::string& pageAndQuery) {
    return "https://" + storeHost() + "/WebObjects/MZStore.woa/wa/" + pageAndQuery;
}

// Systems before 6 get a different page and an extra parameter: 5.1 leads to viewSoftwareUpdate
// with mt=8, while 6.0 leads to viewSoftware with the identifier alone.
std::string RUXOAppDelegate::storeLink(double systemVersion) {
    const std::string id = std::to_string(storeIdentifier());
    if (systemVersion < 6) return storePage("viewSoftwareUpdate?id=" + id + "&mt=8");
    return storePage("viewSoftware?id=" + id);
}

void RUXOAppDelegate::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    // The button is recognised by its title, not its index, because the two alerts have different
    // button lists. The text key must therefore stay the same as in handleUpdateAnswer().
    if (alert->buttonTitleAtIndex(index) != plat::Localized("Immediately Update")) return;
    // atof stops at the second dot, so "5.1.1" is read as 5.1, which is enough for the comparison
    // with 6.
    const double version = std::atof(ui::Device::currentDevice().systemVersion.c_str());
    ui::Application::sharedApplication().openURL(storeLink(version));
}

bool RUXOAppDelegate::applicationHandleOpenURL(ui::Application*, const std::string& url) {
    // The four prefixes begin with different letters, so a link matches one at most and the order
    // of the tests does not matter. A new prefix that overlaps one of them would change that.
    if (StartsWith(url, "sinaweibohdsso"))
        return LaunchServices::shared().sinaWeiboHandleOpenURL(url);
    if (StartsWith(url, "wx")) return LaunchServices::shared().weiXinHandleOpenURL(url);
    if (StartsWith(url, "gaxin.ruxo.room")) {
        const size_t skip = std::string(kRoomLinkPrefix).size();
        service::UserRoomInfo room;
        // An outside number: read with saturation, never past the int range.
        room.roomId = url.size() > skip ? service::textIntValue(url.substr(skip)) : 0;
        // Rooms are numbered from 1; anything else from outside opens nothing.
        if (room.roomId < 1) {
            plat::Logf(plat::LogLevel::Warning, "links", "room link refused: no room %d",
                       room.roomId);
            return false;
        }
        showVideoChatViewController(room);
        return true;
    }
    if (StartsWith(url, "alixpay")) {
        onAliPayReturn(url);
        // True means that the link was recognised, not that the payment succeeded.
        return true;
    }
    return false;
}

// Returns true even without a root screen, as do the other forwarding methods below, so the result
// does not tell whether anything was shown.
bool RUXOAppDelegate::showVideoChatViewController(const service::UserRoomInfo& room) {
    if (viewController) viewController->showVideoChatViewController(room);
    return true;
}

bool RUXOAppDelegate::showUPPayDialogWithTraceNumber(const std::string& orderId,
                                                     const std::string& tradeNumber) {
    if (viewController) viewController->showUPPayDialogWithTraceNumber(orderId, tradeNumber);
    return true;
}

bool RUXOAppDelegate::updateMyFocusView() {
    if (viewController) viewController->updateMyFocusView();
    return true;
}

bool RUXOAppDelegate::registerRemoteNotification() {
    ui::Application::sharedApplication().registerForRemoteNotificationTypes(
        ui::RemoteNotificationTypeSound | ui::RemoteNotificationTypeAlert);
    return true;
}

bool RUXOAppDelegate::showRechargeView() {
    if (!viewController) return true;
    auto& session = service::LoginUserInfoMgr::sharedInstance();
    // The deposit-way screen needs both a jailbroken device and a session not under review. In the
    // other cases the in-app purchase screen opens.
    auto vc = session.isJailBroken() && !session.isReviewing()
                  ? LaunchServices::shared().makeDepositWayScreen()
                  : LaunchServices::shared().makeIAPScreen();
    // A factory may return nullptr; then nothing opens, though the answer is still true.
    if (!vc) return true;
    vc->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(viewController.get(), vc, vc->view()->frame().size, true);
    return true;
}

// Completes a payment made in another app. A handler set in LaunchServices takes over entirely.
// Otherwise the link is parsed and its signature checked, and then the balance is fetched from the
// server, since the link only reports the payment.
void RUXOAppDelegate::onAliPayReturn(const std::string& url) {
    if (auto& handle = LaunchServices::shared().aliPayReturn)
        return handle(url, modalViewController);
    auto result = LaunchServices::shared().parseAliPayURL(url);
    bool verified = false;
    // Testing result first protects the reads after it. Status 9000 and the success text are both
    // required before the signature is checked, and the text is looked for in the same string that
    // the signature covers.
    if (result && result->statusCode == 9000 &&
        result->resultString.find("&success=\"true\"") != std::string::npos) {
        verified = LaunchServices::shared().verifyAliPay(
            result->resultString, result->signString,
            plat::Bundle::Main().InfoString("RSA public key"));
    }
    if (!verified) {
        if (result && result->statusCode == 6001) return;  // cancelled by the user
        // With no waiting deposit screen the root screen carries the toast.
        auto modal = modalViewController.lock();
        ui::ViewController* host = modal ? modal.get() : viewController.get();
        // Casting a null host gives null as well, so without any screen the failure passes without
        // a toast.
        if (auto* base = dynamic_cast<RUXOBaseViewController*>(host))
            base->showToastView(plat::Localized("DepositFailed"));
        return;
    }
    // Logged only once the signature holds: a forged return is no success.
    plat::Logf(plat::LogLevel::Info, "alipay", "AliPay Succeed: %s", result->resultString.c_str());
    // These values are copied before the background work starts, so that it does not read the user
    // object while the main loop may be changing it. With nobody logged in they are 0, no token
    // and 0.
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    const int userId = me ? me->userId : 0;
    const auto token = me ? me->token : std::nullopt;
    const int64_t current = me ? me->money : 0;
    std::weak_ptr<bool> alive = alive_;
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([=, this] {
        service::HttpRequestMoneyParam param;
        param.userId = userId;
        param.token = token;
        // The message starts as "not credited yet" and is replaced only by a new balance, so a
        // failed request, an error code or a missing amount all keep it.
        std::string message = kNotCreditedYet;
        std::optional<int64_t> balance;
        if (auto text = service::HttpSyncRequest::requestWithPostObject(param)) {
            auto obj = service::parseJSONObject(*text);
            if (obj && service::answerTagCode(*obj) == 0 && obj->contains("money")) {
                auto money = service::jsonLongValue((*obj)["money"]);
                // A negative balance is no balance.
                if (money && *money >= 0 && *money != current) {
                    balance = money;
                    message = plat::Localized("DepositSuccess");
                }
            }
        }
        plat::RunLoop::Main().Post([=, this] {
            if (!alive.lock() || !viewController) return;
            if (balance)
                if (auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo())
                    me->money = *balance;
            // An open screen is closed first, without animation, so that it does not cover the
            // toast on the root screen.
            if (viewController->presentedViewController())
                viewController->dismissViewControllerAnimated(false);
            viewController->showToastViewOnRootViewController(message);
            // Posted after the balance is stored, so that observers who read it get the new
            // amount.
            plat::NotificationCenter::Default().Post("kMyInfoChangedNotification");
            LaunchServices::shared().showFirstRechargeRewardView();
        });
    });
}

void RUXOAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    ui::Application*, const std::string& token) {
    // The token's bytes are passed on one by one, without being decoded as text.
    if (rnProcessor) rnProcessor->receiveDeviceToken({token.begin(), token.end()});
}

void RUXOAppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(
    ui::Application*, const std::string&) {
    plat::Log(plat::LogLevel::Warning, "push", "[APS] What a pity, failed register the device");
}

void RUXOAppDelegate::applicationDidReceiveRemoteNotification(ui::Application*,
                                                              const std::string& payload) {
    if (!rnProcessor) return;
    auto json = service::parseJSON(payload);
    // A payload that is not valid JSON is dropped silently.
    if (json) rnProcessor->processRemoteNotification(*json);
}

void RUXOAppDelegate::applicationWillResignActive(ui::Application*) {
    // The system also sends this event for short interruptions such as an incoming call, so the
    // clean-up can run many times in one session.
    RUXOIconManager::clearOldGiftFiles();
}

void RUXOAppDelegate::applicationDidBecomeActive(ui::Application*) {
    LaunchServices::shared().sinaWeiboDidBecomeActive();
}

void RUXOAppDelegate::applicationWillTerminate(ui::Application*) {
    LaunchServices::shared().releaseSingletons();
    // Counterpart of initFilterDic() in the launch method.
    RUXOTools::unInitFilterDic();
}
