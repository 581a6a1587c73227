/*
 * Keeps the signed-in user, the saved login and the review state, and runs the requests that
 * change them. Logging in, logging out and the review check do their network work on background
 * queues, while results meant for the interface are handed to the main run loop. The user record,
 * partner objects, factories and hooks are shared between threads under mutex_; what must outlive
 * a run goes to the user defaults, with the password in the credential store. startReviewCheck has
 * to come before waitForReviewCheck for the wait to mean anything.
 */
#include "service/LoginUserInfoMgr.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "service/ClientSettings.h"
#include "service/DeviceIdentifier.h"
#include "service/HttpResponseResult.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/SystemRequests.h"
#include "service/UIDeviceHardware.h"

namespace service {

namespace keys = session_keys;

namespace {

constexpr const char* kTag = "session";

plat::UserDefaults& defaults() {
    return plat::UserDefaults::Standard();
}
plat::CredentialStore& credentials() {
    return plat::CredentialStore::Shared();
}

}  // namespace

// The instance is never deleted, so background jobs that captured this can still use it while the
// process is ending.
LoginUserInfoMgr& LoginUserInfoMgr::sharedInstance() {
    static LoginUserInfoMgr* instance = new LoginUserInfoMgr;  // lives for the whole run
    return *instance;
}

LoginUserInfoMgr::LoginUserInfoMgr() {
    resetForTesting();
}

void LoginUserInfoMgr::resetForTesting() {
    std::lock_guard<std::mutex> lock(mutex_);
    userDetailInfo_ = std::make_shared<MeInfo>();
    for (auto& p : partners_) p.reset();
    for (auto& f : factories_) f = nullptr;
    weixin_.reset();
    weixinFactory_ = nullptr;
    registrar_ = [](int types) {
        plat::Logf(plat::LogLevel::Debug, kTag, "register for remote notifications (%d)", types);
    };
    screenSize_ = [] { return std::make_pair(1024, 768); };
    isJailBroken_ = false;
}

// Hands out a shared pointer, so a caller's record stays alive when a login or logout replaces it.
// The lock covers the pointer, not the fields of the record.
std::shared_ptr<MeInfo> LoginUserInfoMgr::userDetailInfo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return userDetailInfo_;
}

void LoginUserInfoMgr::setUserDetailInfo(std::shared_ptr<MeInfo> info) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null becomes a blank record, which is why callers can use the result of userDetailInfo
    // without a test.
    userDetailInfo_ = info ? std::move(info) : std::make_shared<MeInfo>();
}

// Goes by the saved login type, not by the user record, so it can be true before autoLogin has
// fetched the user.
bool LoginUserInfoMgr::isUserLogined() const {
    return defaults().integerForKey(keys::kOtherLoginType) != 0;
}

void LoginUserInfoMgr::registerForRemoteNotifications() {
    std::function<void(int)> registrar;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The hook is copied and then called outside the lock, because mutex_ is not recursive and
        // a hook that calls back into the manager would deadlock.
        registrar = registrar_;
    }
    if (registrar) registrar(kRemoteNotificationAlertSound);
}

// Takes the old user's id and token for the logout request before the record is replaced, then
// clears the local state without waiting for the server. Without a signed-in user only the local
// part runs.
void LoginUserInfoMgr::onUserLogout() {
    std::shared_ptr<MeInfo> me = userDetailInfo();
    if (me->userId > 0) {
        auto logout = std::make_shared<HttpRequestLogoutParam>();
        logout->userId = me->userId;
        logout->token = me->token;
        // The steps run in this order within one job: the logout request ends first, then a guest
        // id is fetched if none is stored, and then notifications are registered again.
        plat::DispatchQueue::Global(plat::QueuePriority::Low)->Async([this, logout] {
            HttpSyncRequest::requestWithPostObject(*logout);  // the answer does not matter
            requestGuestUserId();
            registerForRemoteNotifications();
        });
    }
    setUserDetailInfo(std::make_shared<MeInfo>());
    if (auto s = sinaweibo()) s->unAuthorize();
    if (auto t = tencent()) t->unAuthorize();

    defaults().removeObjectForKey(keys::kOtherLoginType);
    defaults().removeObjectForKey(keys::kUsername);
    // The password is removed from the defaults as well as from the credential store, although
    // saveLogin writes it only to the latter. The guest id and the review flags are deliberately
    // not in this list of removals, so they survive a logout.
    defaults().removeObjectForKey(keys::kPassword);
    credentials().removeSecretForKey(keys::kPassword);
    defaults().removeObjectForKey(keys::kOtherLoginUuid);
    defaults().removeObjectForKey(keys::kIsCharged);
    defaults().synchronize();
    credentials().synchronize();

    // Posted last, so observers that look at the manager find the blank user and no saved login.
    plat::NotificationCenter::Default().Post(kMyInfoChangedNotification, nullptr);
}

// Blocks on the network, so it belongs on a background queue. A stored id other than 0 is kept and
// ends the call at once; any failure stores nothing and leaves the next call to try again.
void LoginUserInfoMgr::requestGuestUserId() {
    if (defaults().integerForKey(keys::kGuestUserId) != 0) return;
    HttpRequestGuestUIDParam param;
    param.deviceUId = deviceIdentifier();
    auto answer = HttpSyncRequest::requestWithPostObject(param);
    if (!answer) return;
    auto dic = parseJSONObject(*answer);
    if (!dic || jsonIntForKey(*dic, "TagCode", 0) != kTagCodeSuccess) return;
    // A successful answer without a userId stores 0, which the test at the top treats as no id
    // yet.
    defaults().setIntegerForKey(jsonIntForKey(*dic, "userId", 0), keys::kGuestUserId);
    defaults().synchronize();
}

// Blocks on the network. Reports for the signed-in user with the token, or else for the stored
// guest id without one; with neither, it returns before sending anything or registering for
// notifications.
void LoginUserInfoMgr::uploadDeviceAndIPAInfo() {
    HttpRequestDeviceAndIPAInfoParam param;
    std::shared_ptr<MeInfo> me = userDetailInfo();
    if (me->userId > 0) {
        param.userId = me->userId;
        param.token = me->token;
    } else {
        long long guest = defaults().integerForKey(keys::kGuestUserId);
        if (guest <= 0) return;
        param.userId = static_cast<int32_t>(guest);
    }
    ClientSettings settings = clientSettings();
    param.model = UIDeviceHardware::platformString();
    param.release = UIDeviceHardware::systemVersion();
    // Only the leading integer is sent, so a bundle version of 2.3.1 goes out as 2.
    param.ipVersion = textIntValue(settings.bundleVersion);
    param.ipSource = textIntValue(settings.storeID);
    std::pair<int, int> size{0, 0};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The provider runs while mutex_ is held, so it must not call manager methods that take
        // the lock. With no provider the size is sent as 0 by 0.
        if (screenSize_) size = screenSize_();
    }
    param.screenWidth = size.first;
    param.screenHeight = size.second;
    param.imei = deviceIdentifier();

    // The outcome only decides what is logged; registration follows either way. A request that got
    // no answer is passed over silently.
    AnswerStatus status = classifyAnswer(HttpSyncRequest::requestWithPostObject(param));
    if (status.kind == AnswerKind::Unreadable)
        plat::Log(plat::LogLevel::Warning, kTag,
                  "upload device and IPA info failed: no JSON answer");
    else if (status.kind == AnswerKind::Failure || status.kind == AnswerKind::TokenSuperseded)
        plat::Logf(plat::LogLevel::Warning, kTag,
                   "upload device and IPA info failed with error: %d", status.tagCode);
    registerForRemoteNotifications();
}

// Settles once whether this version is under review. The early returns after a request leave
// kHaveCheckReviewState unset, so a failed check is repeated later. Any store other than 601 is
// settled without a request and without setting kReviewState.
void LoginUserInfoMgr::checkReviewState() {
    if (defaults().boolForKey(keys::kHaveCheckReviewState)) return;
    ClientSettings settings = clientSettings();
    if (textIntValue(settings.storeID) == 601) {
        HttpRequestReviewingParam param;
        auto answer = HttpSyncRequest::requestWithPostObject(
            param, std::min(kReviewCheckTimeoutSeconds, settings.requestTimeout));
        if (!answer) return;
        auto dic = parseJSONObject(*answer);
        if (!dic || jsonIntForKey(*dic, "TagCode", 0) != kTagCodeSuccess) return;
        // The state is kept for good, so only an answer that says something
        // settles it: an object without either key, or with a "TagCode" that
        // is no number, is asked again at the next launch. A version that is
        // no text names no version: not this one.
        auto tagIt = dic->find("TagCode");
        auto versionIt = dic->find("version");
        // The type is tested here because jsonIntForKey above also accepts texts and booleans as a
        // TagCode.
        const bool tagRead = tagIt != dic->end() && tagIt->is_number();
        const bool versionRead = versionIt != dic->end() && versionIt->is_string();
        if (!tagRead && !versionRead) return;
        if (tagIt != dic->end() && !tagRead) return;
        // Compared as text only: 2.3, 3 or true would read as "2.3", "3", "1".
        if (versionRead && versionIt->get_ref<const std::string&>() == settings.shortVersion)
            defaults().setBoolForKey(true, keys::kReviewState);
    }
    // Written after kReviewState, so that isReviewing, which looks at this flag first, does not
    // take the check as settled before its result is there.
    defaults().setBoolForKey(true, keys::kHaveCheckReviewState);
    defaults().synchronize();
}

// State shared by the background job and the waiting thread through a shared pointer, so either
// side may finish first. Both flags are read and written under its mutex.
struct LoginUserInfoMgr::ReviewCheck {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool late = false;  // a wait gave up before it ended
};

void LoginUserInfoMgr::startReviewCheck() {
    auto check = std::make_shared<ReviewCheck>();
    // Stored before the job is queued, so a wait that follows finds this check. It is set outside
    // mutex_, so starting and waiting must not overlap.
    reviewCheck_ = check;
    plat::DispatchQueue::Global(plat::QueuePriority::High)->Async([this, check] {
        checkReviewState();
        bool late = false;
        {
            std::lock_guard<std::mutex> lock(check->mutex);
            check->done = true;
            // Read in the same locked section that sets done. Either the waiter sees done, or this
            // job sees late and posts the notification; no order of the two threads loses the
            // result.
            late = check->late;
        }
        check->ended.notify_all();
        // Posted only if a waiter gave up, and even if the check failed, so observers should ask
        // isReviewing again instead of assuming a change.
        if (late)
            plat::RunLoop::Main().Post([] {
                plat::NotificationCenter::Default().Post(kReviewStateChangedNotification, nullptr);
            });
    });
}

// Returns true when the check has ended, successfully or not, or when none was started. False
// means the time ran out and kReviewStateChangedNotification will follow once it ends.
bool LoginUserInfoMgr::waitForReviewCheck(double seconds) {
    auto check = reviewCheck_;
    if (!check) return true;
    std::unique_lock<std::mutex> lock(check->mutex);
    // The predicate covers a check that ended before the wait began as well as spurious wakeups. A
    // negative time counts as 0 and merely looks at the flag.
    if (!check->ended.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                               [&] { return check->done; }))
        check->late = true;
    return check->done;
}

bool LoginUserInfoMgr::isReviewing() const {
    if (defaults().boolForKey(keys::kHaveCheckReviewState))
        return defaults().boolForKey(keys::kReviewState);
    return true;  // until a check succeeded the version counts as in review
}

void LoginUserInfoMgr::checkJailbroken() {
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined count as absent instead of
    // throwing.
    isJailBroken_ = std::filesystem::exists("/Applications/Cydia.app", ec) ||
                    std::filesystem::exists("/private/var/lib/apt/", ec);
}

// Stores what savedLoginRequest reads at the next launch. An argument that is not given leaves the
// earlier stored value in place, so changing the login type does not erase the other type's data.
void LoginUserInfoMgr::saveLogin(int loginType, const std::optional<std::string>& username,
                                 const std::optional<std::string>& password,
                                 const std::optional<std::string>& uuid) {
    defaults().setIntegerForKey(loginType, keys::kOtherLoginType);
    if (username) defaults().setStringForKey(*username, keys::kUsername);
    if (password) credentials().setSecretForKey(*password, keys::kPassword);
    if (uuid) defaults().setStringForKey(*uuid, keys::kOtherLoginUuid);
    defaults().synchronize();
    credentials().synchronize();
}

std::optional<HttpRequestUnifiedLoginParam> LoginUserInfoMgr::savedLoginRequest() const {
    long long type = defaults().integerForKey(keys::kOtherLoginType);
    if (type == kLoginTypeNone) return std::nullopt;
    // The older password type is sent as the current one, so it takes the username and password
    // branch below.
    if (type == kLoginTypeLegacyPassword) type = kLoginTypePassword;
    HttpRequestUnifiedLoginParam param;
    param.loginType = static_cast<int32_t>(type);
    // Only the fields that fit the login type are filled: name and password for a password login,
    // the uuid for the others.
    if (type == kLoginTypePassword) {
        param.username = defaults().stringForKey(keys::kUsername);
        param.psword = credentials().secretForKey(keys::kPassword);
    } else {
        param.uuid = defaults().stringForKey(keys::kOtherLoginUuid);
    }
    return param;
}

// Reads the saved login on the caller's thread, sends it on a background queue and finishes on the
// main run loop. Without a saved login the completion still comes that way, with false, and never
// from inside this call.
void LoginUserInfoMgr::autoLogin(std::function<void(bool)> completion) {
    auto param = savedLoginRequest();
    auto queue = plat::DispatchQueue::CreateSerial("autoLogin");
    queue->Async([this, param, completion = std::move(completion)] {
        std::shared_ptr<MeInfo> me;
        if (param) {
            auto answer = HttpSyncRequest::requestWithPostObject(*param);
            AnswerStatus status = classifyAnswer(answer);
            if (status.kind == AnswerKind::Success) {
                // A new record is filled, so fields missing from the answer take their defaults
                // instead of keeping values of a previous user.
                me = std::make_shared<MeInfo>();
                setJSONObjectValue(*answer, *me);
            } else if (status.kind != AnswerKind::NoAnswer) {
                plat::Logf(plat::LogLevel::Warning, kTag, "Login Error: %d", status.tagCode);
            }
        }
        plat::RunLoop::Main().Post([this, me, completion] {
            // The user is set before the completion runs, so the completion can already read it.
            // After a failure the present user record and the saved login stay as they are.
            if (me) setUserDetailInfo(me);
            if (completion) completion(me != nullptr);
        });
    });
}

void LoginUserInfoMgr::setPartnerFactory(
    PartnerKind kind, std::function<std::shared_ptr<OtherPlatformAuth>()> factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Affects only objects made later; one already in the partner slot remains in use.
    factories_[static_cast<int>(kind)] = std::move(factory);
}

void LoginUserInfoMgr::setWeiXinFactory(std::function<std::shared_ptr<WeiXinAPI>()> factory) {
    std::lock_guard<std::mutex> lock(mutex_);
    weixinFactory_ = std::move(factory);
}

std::shared_ptr<OtherPlatformAuth> LoginUserInfoMgr::partner(PartnerKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return partners_[static_cast<int>(kind)];
}

std::shared_ptr<WeiXinAPI> LoginUserInfoMgr::weixin() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return weixin_;
}

void LoginUserInfoMgr::setTencent(std::shared_ptr<OtherPlatformAuth> tencent) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Fills the slot directly, so prepareTencent returns this object without asking the factory.
    partners_[static_cast<int>(PartnerKind::Tencent)] = std::move(tencent);
}

// Creates the partner object on first use and returns the same one afterwards. With a null
// delegate nothing is created, but an existing object has its delegate cleared, so a screen can
// detach itself before it goes away. The result is null when there is neither an object nor a
// factory.
std::shared_ptr<OtherPlatformAuth> LoginUserInfoMgr::preparePartner(
    PartnerKind kind, OtherPlatformAuthDelegate* delegate) {
    std::shared_ptr<OtherPlatformAuth> obj;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = partners_[static_cast<int>(kind)];
        auto& factory = factories_[static_cast<int>(kind)];
        // Creating under the lock keeps two threads from making two objects for one slot. The
        // factory therefore must not call back into methods that take mutex_.
        if (!slot && delegate && factory) slot = factory();
        obj = slot;
    }
    if (obj) obj->setDelegate(delegate);
    return obj;
}

std::shared_ptr<OtherPlatformAuth> LoginUserInfoMgr::prepareSinaWeibo(
    OtherPlatformAuthDelegate* d) {
    return preparePartner(PartnerKind::SinaWeibo, d);
}
std::shared_ptr<OtherPlatformAuth> LoginUserInfoMgr::prepareTencent(OtherPlatformAuthDelegate* d) {
    return preparePartner(PartnerKind::Tencent, d);
}
std::shared_ptr<OtherPlatformAuth> LoginUserInfoMgr::prepareDuvize(OtherPlatformAuthDelegate* d) {
    return preparePartner(PartnerKind::DuviZe, d);
}
std::shared_ptr<OtherPlatformAuth> LoginUserInfoMgr::prepareVoroZud(OtherPlatformAuthDelegate* d) {
    return preparePartner(PartnerKind::VoroZud, d);
}

// Follows the same rules as preparePartner; it is separate because WeiXinAPI has its own type,
// delegate and slot.
std::shared_ptr<WeiXinAPI> LoginUserInfoMgr::prepareWeiXin(WeiXinAPIDelegate* delegate) {
    std::shared_ptr<WeiXinAPI> obj;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!weixin_ && delegate && weixinFactory_) weixin_ = weixinFactory_();
        obj = weixin_;
    }
    if (obj) obj->setDelegate(delegate);
    return obj;
}

void LoginUserInfoMgr::setRemoteNotificationRegistrar(std::function<void(int)> registrar) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty function is allowed and turns registration into a no-op.
    registrar_ = std::move(registrar);
}

void LoginUserInfoMgr::setScreenSizeProvider(std::function<std::pair<int, int>()> provider) {
    std::lock_guard<std::mutex> lock(mutex_);
    screenSize_ = std::move(provider);
}

}  // namespace service
