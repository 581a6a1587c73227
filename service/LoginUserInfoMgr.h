#pragma once
// The session manager: who uses the client (the logged-in user's record), the
// partner-platform account objects, the review state, the device probe, the
// saved login, logout, the guest id and the device report.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "service/AccountRequests.h"
#include "service/OtherPlatformAuth.h"
#include "service/SessionKeys.h"
#include "service/UserInfo.h"

namespace service {

enum class PartnerKind { SinaWeibo, Tencent, DuviZe, VoroZud };

class LoginUserInfoMgr {
  public:
    static LoginUserInfoMgr& sharedInstance();

    // The logged-in user's record; an empty record while logged out. Replaced
    // whole (main thread); readers on other threads get a snapshot.
    std::shared_ptr<MeInfo> userDetailInfo() const;
    void setUserDetailInfo(std::shared_ptr<MeInfo> info);

    // True when a login is saved ("otherLoginType" not 0), even before the
    // auto-login has filled the record.
    bool isUserLogined() const;

    // Ends the session (main thread).
    void onUserLogout();
    // Makes sure this device has a guest id (blocking; background threads).
    void requestGuestUserId();
    // Sends the device and build report (blocking; background threads).
    void uploadDeviceAndIPAInfo();
    // Settles the review state once per installation (blocking). Its request
    // has a short time-out of its own: an unanswered check is simply asked
    // again at the next launch.
    void checkReviewState();
    static constexpr double kReviewCheckTimeoutSeconds = 4;
    bool isReviewing() const;
    // The launch's review check: checkReviewState on a background queue
    // (main thread). waitForReviewCheck waits at most `seconds` for it and
    // answers whether it has ended; one that ends after a wait gave up takes
    // effect then, with kReviewStateChangedNotification on the main loop.
    // Until then the stored state stands.
    void startReviewCheck();
    bool waitForReviewCheck(double seconds);

    void checkJailbroken();
    bool isJailBroken() const { return isJailBroken_; }
    void setJailBrokenForTesting(bool jailBroken) { isJailBroken_ = jailBroken; }

    // Saving a login: the kind, and the user name and password (-2) or the
    // partner uuid. The password goes to the credential store.
    void saveLogin(int loginType, const std::optional<std::string>& username,
                   const std::optional<std::string>& password,
                   const std::optional<std::string>& uuid);
    // The unified login request that logs the saved login in again, or
    // nothing when no login is saved.
    std::optional<HttpRequestUnifiedLoginParam> savedLoginRequest() const;
    // Logs the saved login in again on a serial queue; on success the answer's
    // record becomes userDetailInfo. `completion` runs on the main loop with
    // the outcome (a wrong password, a failed or unreadable answer: false).
    void autoLogin(std::function<void(bool)> completion);

    // Partner-platform objects: created on the first prepare with a delegate,
    // then kept; a prepare sets the delegate (nothing clears it).
    void setPartnerFactory(PartnerKind kind,
                           std::function<std::shared_ptr<OtherPlatformAuth>()> factory);
    void setWeiXinFactory(std::function<std::shared_ptr<WeiXinAPI>()> factory);
    std::shared_ptr<OtherPlatformAuth> prepareSinaWeibo(OtherPlatformAuthDelegate* delegate);
    std::shared_ptr<OtherPlatformAuth> prepareTencent(OtherPlatformAuthDelegate* delegate);
    std::shared_ptr<OtherPlatformAuth> prepareDuvize(OtherPlatformAuthDelegate* delegate);
    std::shared_ptr<OtherPlatformAuth> prepareVoroZud(OtherPlatformAuthDelegate* delegate);
    std::shared_ptr<WeiXinAPI> prepareWeiXin(WeiXinAPIDelegate* delegate);
    std::shared_ptr<OtherPlatformAuth> sinaweibo() const { return partner(PartnerKind::SinaWeibo); }
    std::shared_ptr<OtherPlatformAuth> tencent() const { return partner(PartnerKind::Tencent); }
    std::shared_ptr<OtherPlatformAuth> duvize() const { return partner(PartnerKind::DuviZe); }
    std::shared_ptr<OtherPlatformAuth> vorozud() const { return partner(PartnerKind::VoroZud); }
    std::shared_ptr<WeiXinAPI> weixin() const;
    // Replaces the QQ object (a membership page's own fresh QQ login).
    void setTencent(std::shared_ptr<OtherPlatformAuth> tencent);

    // Platform services: asking for remote notifications (types mask), and the
    // main screen's size in points (0 x 0 without a screen).
    void setRemoteNotificationRegistrar(std::function<void(int)> registrar);
    void setScreenSizeProvider(std::function<std::pair<int, int>()> provider);

    // Tests: back to a fresh manager (empty record, no partner objects).
    void resetForTesting();

  private:
    LoginUserInfoMgr();
    std::shared_ptr<OtherPlatformAuth> partner(PartnerKind kind) const;
    std::shared_ptr<OtherPlatformAuth> preparePartner(PartnerKind kind,
                                                      OtherPlatformAuthDelegate* delegate);
    void registerForRemoteNotifications();

    mutable std::mutex mutex_;
    std::shared_ptr<MeInfo> userDetailInfo_;
    std::shared_ptr<OtherPlatformAuth> partners_[4];
    std::function<std::shared_ptr<OtherPlatformAuth>()> factories_[4];
    std::shared_ptr<WeiXinAPI> weixin_;
    std::function<std::shared_ptr<WeiXinAPI>()> weixinFactory_;
    std::function<void(int)> registrar_;
    std::function<std::pair<int, int>()> screenSize_;
    bool isJailBroken_ = false;
    struct ReviewCheck;
    std::shared_ptr<ReviewCheck> reviewCheck_;  // the launch's, main thread
};

}  // namespace service
