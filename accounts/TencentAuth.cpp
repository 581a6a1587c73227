/*
 * Connects the QQ session object to the application's delegate, for login, profile, VIP data and
 * posts to QZone and Tencent Weibo. Answers to the partner's calls meet in tencentDidAnswer, which
 * branches on the API name. A login goes from tencentDidLogin to a profile request, whose answer
 * stores the session, starts the binding and reports the profile. A QZone post with a picture
 * takes two rounds: the upload's answer starts the share itself, using text and link kept in
 * members meanwhile. bCacheAuthData decides whether the session is read from and written to the
 * credential store.
 */
#include "accounts/TencentAuth.h"

#include <algorithm>

#include "accounts/AccountBindingManager.h"
#include "accounts/PartnerLoginPages.h"
#include "accounts/PartnerSettings.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"

namespace {
constexpr const char* kTag = "TencentAuth";
constexpr const char* kShareTitle = "Cantavo主播推荐";
}  // namespace

TencentAuth::TencentAuth(bool cacheAuthData) : bCacheAuthData(cacheAuthData) {
    using namespace partner_settings;
    tencentOAuth = std::make_unique<partners::TencentOAuth>(Get(kQQAppId), this);
    tencentOAuth->redirectURI = Get(kQQRedirectURI, "auth://www.qq.com");
    tencentOAuth->presentLoginPage = [this](partners::TencentOAuth& session,
                                            const std::string& url) {
        // The earlier page loses its session pointer before it is replaced, so it cannot answer
        // for the login now starting.
        if (loginView_) loginView_->session = nullptr;
        loginView_ = std::make_shared<TencentLoginView>(&session);
        loginView_->parentView = session.parentView;
        loginView_->show(url);
    };
    // Without caching the account starts logged out, whatever the store holds; login and logout
    // then leave the store alone as well.
    if (!bCacheAuthData) return;
    auto text = plat::CredentialStore::Shared().secretForKey(kStoreKey);
    auto data = text ? plat::ReadJson(*text).value_or(nlohmann::json()) : nlohmann::json();
    // value() throws on anything but an object, hence the is_object test in front. A missing key
    // yields null and fails the type check just like a wrong type, so the four fields are restored
    // together or not at all.
    if (data.is_object() && data.value("AccessTokenKey", nlohmann::json()).is_string() &&
        data.value("ExpirationDateKey", nlohmann::json()).is_number() &&
        data.value("UserIDKey", nlohmann::json()).is_string() &&
        data.value("NickNameKey", nlohmann::json()).is_string()) {
        tencentOAuth->accessToken = data["AccessTokenKey"];
        tencentOAuth->expirationDate = data["ExpirationDateKey"];
        tencentOAuth->openId = data["UserIDKey"];
        tencentOAuth->nickName = data["NickNameKey"];
    }
}

TencentAuth::~TencentAuth() {
    // The page keeps a raw pointer to the session, which ends with this object, and the page may
    // still be held elsewhere.
    if (loginView_) loginView_->session = nullptr;
}

void TencentAuth::setDelegate(service::OtherPlatformAuthDelegate* d) {
    delegate = dynamic_cast<OtherPlatformAuthDelegate*>(d);
}

void TencentAuth::authorize() {
    // The permissions cover the profile request made after login and the posting calls whose
    // answers tencentDidAnswer handles.
    tencentOAuth->authorize({"get_user_info", "upload_pic", "add_share", "add_t", "add_pic_t"},
                            false);
}

void TencentAuth::authorizeWithParentView(ui::View* parent) {
    tencentOAuth->parentView = parent;
    authorize();
}

void TencentAuth::unAuthorize() {
    tencentOAuth->logout();
}

// Tells whether a login is present, not whether it still works: an expired session counts as
// authorized. Use isAuthValid before relying on the token.
bool TencentAuth::isAuthorized() const {
    return !tencentOAuth->openId.empty() && !tencentOAuth->accessToken.empty() &&
           tencentOAuth->expirationDate > 0;
}

bool TencentAuth::isAuthExpired() const {
    // The date test keeps an account without a session, whose expirationDate is 0, from being
    // called expired.
    return !tencentOAuth->isSessionValid() && tencentOAuth->expirationDate > 0;
}

bool TencentAuth::isAuthValid() const {
    return tencentOAuth->isSessionValid();
}

std::string TencentAuth::getNickName() const {
    return tencentOAuth->nickName;
}

void TencentAuth::storeAuthData() {
    // An explicit call turns caching on for this object, so a later logout also removes what is
    // stored here.
    bCacheAuthData = true;
    nlohmann::json data = {{"AccessTokenKey", tencentOAuth->accessToken},
                           {"ExpirationDateKey", tencentOAuth->expirationDate},
                           {"UserIDKey", tencentOAuth->openId},
                           {"NickNameKey", tencentOAuth->nickName}};
    auto& store = plat::CredentialStore::Shared();
    store.setSecretForKey(data.dump(), kStoreKey);
    store.synchronize();
}

void TencentAuth::removeAuthData() {
    auto& store = plat::CredentialStore::Shared();
    store.removeSecretForKey(kStoreKey);
    store.synchronize();
    plat::UserDefaults::Standard().removeObjectForKey(kStoreKey);
}

// Gender is 1 for "男" and 0 for anything else, a missing field included; the default is the
// reverse of the one in SinaWeiboAuth::profileFromResult. Other missing or non-string fields
// become empty.
nlohmann::json TencentAuth::profileFromUserInfo(const std::string& openId,
                                                const nlohmann::json& info) {
    auto text = [&](const char* key) {
        auto it = info.find(key);
        return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    return {{"uuid", openId},
            {"name", text("nickname")},
            {"photo", text("figureurl_2")},
            {"gender", text("gender") == "男" ? 1 : 0}};
}

// Returns the latest of the four end times, each accepted as a number or as text. With qq_vip_end
// "1500", qq_year_vip_end 2000 and the others missing, the result is 2000. Missing fields and text
// that is no number count as 0, and a result of 0 means no VIP end was found.
double TencentAuth::largestVipEnd(const nlohmann::json& answer) {
    double largest = 0;
    for (const char* key : {"qq_vip_end", "qq_year_vip_end", "qq_haohua_end", "qq_zuanhuang_end"}) {
        auto it = answer.find(key);
        double v = 0;
        if (it != answer.end() && it->is_number()) v = it->get<double>();
        if (it != answer.end() && it->is_string())
            v = std::strtod(it->get<std::string>().c_str(), nullptr);
        largest = std::max(largest, v);
    }
    return largest;
}

// Both calls are needed: the first ends the wait for a profile, the second the wait for a binding.
void TencentAuth::loginFailed() {
    if (delegate) {
        delegate->otherPlatformDidAutherizedWithUserInfo(this, std::nullopt);
        delegate->otherPlatformDidBindCompleted(this, std::string("绑定失败"));
    }
}

void TencentAuth::tencentDidLogin(partners::TencentOAuth& session) {
    if (delegate) delegate->otherPlatformDidAutherized(this);
    session.getUserInfo();
}

void TencentAuth::tencentDidNotLogin(partners::TencentOAuth&, bool cancelled) {
    // Cancelling is not treated as an error, so the delegate gets neither the missing profile nor
    // the binding message of loginFailed.
    if (cancelled) {
        if (delegate) delegate->otherPlatformDidAuthCancelled(this);
    } else {
        loginFailed();
    }
}

void TencentAuth::tencentDidLogout(partners::TencentOAuth&) {
    if (bCacheAuthData) removeAuthData();
    if (delegate) delegate->otherPlatformDidUnauthorized(this);
}

void TencentAuth::updateQQVipInfo() {
    // The result arrives in tencentDidAnswer as "get_vip_info" and goes on to
    // otherPlatformDidUpdateQQVipInfo.
    tencentOAuth->getVipInfo();
}

void TencentAuth::tencentDidAnswer(partners::TencentOAuth& session, const std::string& api, int ret,
                                   const nlohmann::json& answer) {
    if (api == "get_user_info") {
        if (ret != 0) {
            // Without a profile the login is given up; returning here keeps the nickname and the
            // stored session from being written.
            unAuthorize();
            loginFailed();
            return;
        }
        auto name = answer.find("nickname");
        session.nickName =
            name != answer.end() && name->is_string() ? name->get<std::string>() : "";
        if (bCacheAuthData) storeAuthData();
        nlohmann::json profile = profileFromUserInfo(session.openId, answer);
        if (delegate && delegate->answersDidBindCompleted()) {
            // Guards the callback against this object's end: once alive_ is gone the weak pointer
            // has expired, and no member is touched.
            std::weak_ptr<int> alive = alive_;
            AccountBindingManager::bindAccountWithInfo(
                AccountBindingManager::kTypeQQ, profile,
                [this, alive](std::optional<std::string> error) {
                    if (!alive.expired() && delegate)
                        delegate->otherPlatformDidBindCompleted(this, error);
                });
        }
        if (delegate) delegate->otherPlatformDidAutherizedWithUserInfo(this, profile);
    } else if (api == "get_vip_info") {
        bool updated = false;
        // An error code is treated like an answer without end times: the user's record stays as it
        // is and the delegate gets `updated` as false.
        const double largest = ret == 0 ? largestVipEnd(answer) : 0;
        if (largest > 0) {
            auto& mgr = service::LoginUserInfoMgr::sharedInstance();
            // The change is made on a copy that then replaces the record, so holders of the old
            // one do not see it change under them.
            auto me = std::make_shared<service::MeInfo>(*mgr.userDetailInfo());
            me->qqVipExpireTime = largest;
            mgr.setUserDetailInfo(me);
            // The request is synchronous and therefore runs on the global queue. The task captures
            // just the number, not this object, so it may outlive it; user id and token are read
            // when it runs.
            plat::DispatchQueue::Global()->Async([largest] {
                service::HttpRequestQQVipInfoParam r;
                auto current = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
                r.userId = current->userId;
                r.token = current->token;
                r.expireTime = largest;
                auto reply = service::HttpSyncRequest::requestWithPostObject(r);
                if (!reply) return;
                auto json = service::parseJSONObject(*reply);
                if (!json || service::answerTagCode(*json) != 0)
                    plat::Log(plat::LogLevel::Warning, kTag, "updateQQVipInfo failed");
            });
            // Stands for the local record alone: the delegate is told without waiting for the
            // server, and a rejected report is merely logged.
            updated = true;
        }
        if (delegate) delegate->otherPlatformDidUpdateQQVipInfo(this, updated);
    } else if (api == "upload_pic") {
        // A failed upload ends the post here. After a good one the delegate hears nothing until
        // the "add_share" answer arrives.
        if (ret != 0) {
            if (delegate) delegate->otherPlatformDidSendMsgCompleted(this, false);
            return;
        }
        // Without a small_url the share still goes out, with an empty "images" field, because
        // addShare leaves the field out for nullopt but not for an empty string.
        auto small = answer.find("small_url");
        addShare(shareUrl, textContent,
                 small != answer.end() && small->is_string()
                     ? std::optional(small->get<std::string>())
                     : std::optional<std::string>(""));
    } else if (api == "add_share" || api == "add_t" || api == "add_pic_t") {
        if (delegate) delegate->otherPlatformDidSendMsgCompleted(this, ret == 0);
    }
}

void TencentAuth::addShare(const std::string& url, const std::string& summary,
                           const std::optional<std::string>& image) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"title", kShareTitle}, {"url", url}, {"summary", summary}};
    if (image) fields.push_back({"images", *image});
    fields.push_back({"site", "Cantavo"});
    fields.push_back({"fromurl", partner_settings::Get(partner_settings::kWebSiteUrl)});
    tencentOAuth->addShare(fields);
}

void TencentAuth::sendQQZoneMessageText(const std::string& text, const std::string& url,
                                        const std::optional<std::string>& png) {
    if (png) {
        // Kept for the upload's answer, which brings the picture's address but not this text or
        // link. The two members have room for one pending picture post.
        textContent = text;
        shareUrl = url;
        tencentOAuth->uploadPic(*png, "", "");
    } else {
        addShare(url, text, std::nullopt);
    }
}

void TencentAuth::sendTencentWeiboMessageText(const std::string& message,
                                              const std::optional<std::string>& png) {
    std::string text = message;
    const std::string handle = partner_settings::Get(partner_settings::kTencentWeiboAccount);
    // The search resumes behind the inserted handle, whatever its length. With the handle "@abc",
    // "hi #Cantavo#!" becomes "hi @abc!" and goes on at 7. An empty handle just removes the
    // marker, and the loop still ends because the text shrinks.
    for (size_t at = 0; (at = text.find("#Cantavo#", at)) != std::string::npos;) {
        text.replace(at, 9, handle);
        at += handle.size();
    }
    if (png) {
        tencentOAuth->addPicT(text, *png);
    } else {
        tencentOAuth->addT(text);
    }
}
