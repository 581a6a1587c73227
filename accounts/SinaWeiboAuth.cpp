/*
 * Connects the Sina Weibo session object to the application's delegate and account binding. After
 * a login the session reports to sinaweiboDidLogIn, which asks for the user's profile; the answer
 * sets the nickname, stores the session, starts the binding if the delegate wants it and hands the
 * profile over. Profile and post answers share the same two request callbacks and are told apart
 * by the end of their URL. Token, user id and nickname live in the session object, and the
 * credential store holds a copy for the next start.
 */
#include "accounts/SinaWeiboAuth.h"

#include "accounts/AccountBindingManager.h"
#include "accounts/PartnerLoginPages.h"
#include "accounts/PartnerSettings.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"

namespace {
constexpr const char* kTag = "SinaWeibo";

bool EndsWith(const std::string& s, const std::string& suffix) {
    // The length test comes first because the unsigned subtraction would wrap for a string shorter
    // than the suffix, and compare would then throw.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

SinaWeiboAuth::SinaWeiboAuth() {
    using namespace partner_settings;
    sinaweibo =
        std::make_unique<partners::SinaWeibo>(Get(kSinaWeiboAppKey), Get(kSinaWeiboAppSecret),
                                              Get(kSinaWeiboRedirectURI, "http://"), this);
    sinaweibo->presentAuthorizePage = [this](partners::SinaWeibo& session,
                                             const std::map<std::string, std::string>& params) {
        // A page being replaced is detached first, so it can no longer report into the session
        // that the new page now serves.
        if (authView_) authView_->delegate = nullptr;
        authView_ = std::make_shared<SinaWeiboAuthorizeView>(params, &session);
        authView_->parentView = session.parentView;
        authView_->show();
    };
    // A stored session comes back only whole.
    auto text = plat::CredentialStore::Shared().secretForKey(kStoreKey);
    auto data = text ? plat::ReadJson(*text).value_or(nlohmann::json()) : nlohmann::json();
    // Types are checked before the assignments, as nlohmann's conversions throw on a mismatch.
    // Unreadable text becomes a null value and fails is_object. The date itself is not judged
    // here: an expired session is restored too, and isAuthExpired tells it apart.
    if (data.is_object() && data.contains("AccessTokenKey") && data.contains("ExpirationDateKey") &&
        data.contains("UserIDKey") && data.contains("NickNameKey") &&
        data["AccessTokenKey"].is_string() && data["ExpirationDateKey"].is_number() &&
        data["UserIDKey"].is_string() && data["NickNameKey"].is_string()) {
        sinaweibo->accessToken = data["AccessTokenKey"];
        sinaweibo->expirationDate = data["ExpirationDateKey"];
        sinaweibo->userID = data["UserIDKey"];
        sinaweibo->nickName = data["NickNameKey"];
    }
}

SinaWeiboAuth::~SinaWeiboAuth() {
    // The page was given a pointer to the session, which is destroyed with this object, while
    // something else may still hold the page.
    if (authView_) authView_->delegate = nullptr;
}

void SinaWeiboAuth::setDelegate(service::OtherPlatformAuthDelegate* d) {
    // A delegate that does not implement the accounts' wider interface becomes null here and gets
    // no callbacks.
    delegate = dynamic_cast<OtherPlatformAuthDelegate*>(d);
}

void SinaWeiboAuth::authorize() {
    sinaweibo->logIn();
}

void SinaWeiboAuth::authorizeWithParentView(ui::View* parent) {
    // Set before authorize(), because the handler that presents the page reads parentView from the
    // session.
    sinaweibo->parentView = parent;
    authorize();
}

void SinaWeiboAuth::unAuthorize() {
    sinaweibo->logOut();
}

bool SinaWeiboAuth::isAuthorized() const {
    return sinaweibo->isLoggedIn();
}

bool SinaWeiboAuth::isAuthExpired() const {
    return sinaweibo->isAuthorizeExpired();
}

bool SinaWeiboAuth::isAuthValid() const {
    return isAuthorized() && !isAuthExpired();
}

std::string SinaWeiboAuth::getNickName() const {
    return sinaweibo->nickName;
}

bool SinaWeiboAuth::handleOpenURL(const std::string& url) {
    return sinaweibo->handleOpenURL(url);
}

void SinaWeiboAuth::applicationDidBecomeActive() {
    sinaweibo->applicationDidBecomeActive();
}

// The keys and value types must match what the constructor checks, or the session will not be
// restored. An empty nickname is still a string and passes.
void SinaWeiboAuth::storeAuthData() {
    nlohmann::json data = {{"AccessTokenKey", sinaweibo->accessToken},
                           {"ExpirationDateKey", sinaweibo->expirationDate},
                           {"UserIDKey", sinaweibo->userID},
                           {"NickNameKey", sinaweibo->nickName}};
    auto& store = plat::CredentialStore::Shared();
    store.setSecretForKey(data.dump(), kStoreKey);
    store.synchronize();
}

void SinaWeiboAuth::removeAuthData() {
    auto& store = plat::CredentialStore::Shared();
    store.removeSecretForKey(kStoreKey);
    store.synchronize();
    plat::UserDefaults::Standard().removeObjectForKey(kStoreKey);
}

// Missing or non-string fields become empty strings. Gender is 0 for "f" and 1 for anything else,
// including no answer.
nlohmann::json SinaWeiboAuth::profileFromResult(const std::string& userId,
                                                const nlohmann::json& result) {
    auto text = [&](const char* key) {
        auto it = result.find(key);
        return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    return {{"uuid", userId},
            {"name", text("name")},
            {"photo", text("profile_image_url")},
            {"gender", text("gender") == "f" ? 0 : 1}};
}

// Reports a failure in two calls: no profile, then a binding error. A delegate waiting for the
// binding, like RoomShareTargets, needs the second to take down its loading view.
void SinaWeiboAuth::loginFailed() {
    if (delegate) {
        delegate->otherPlatformDidAutherizedWithUserInfo(this, std::nullopt);
        delegate->otherPlatformDidBindCompleted(this, std::string("绑定失败"));
    }
}

void SinaWeiboAuth::sinaweiboDidLogIn(partners::SinaWeibo& session) {
    plat::Log(plat::LogLevel::Debug, kTag, "sinaweiboDidLogIn");
    if (delegate) delegate->otherPlatformDidAutherized(this);
    // Nothing is stored yet: the session is saved once this request's answer has brought the
    // nickname.
    session.requestWithURL("users/show.json", {{"uid", session.userID}}, "GET", this);
}

void SinaWeiboAuth::sinaweiboDidLogOut(partners::SinaWeibo&) {
    plat::Log(plat::LogLevel::Debug, kTag, "sinaweiboDidLogOut");
    // The stored copy is removed in this callback and not in unAuthorize(), which merely asks the
    // session to log out.
    removeAuthData();
    if (delegate) delegate->otherPlatformDidUnauthorized(this);
}

void SinaWeiboAuth::sinaweiboLogInDidCancel(partners::SinaWeibo&) {
    plat::Log(plat::LogLevel::Debug, kTag, "sinaweiboLogInDidCancel");
    if (delegate) delegate->otherPlatformDidAuthCancelled(this);
}

void SinaWeiboAuth::sinaweiboLogInDidFailWithError(partners::SinaWeibo&, const std::string& error) {
    plat::Logf(plat::LogLevel::Debug, kTag, "sinaweibo logInDidFailWithError %s", error.c_str());
    loginFailed();
}

void SinaWeiboAuth::sinaweiboAccessTokenInvalidOrExpired(partners::SinaWeibo&,
                                                         const std::string& error) {
    plat::Logf(plat::LogLevel::Debug, kTag, "sinaweiboAccessTokenInvalidOrExpired %s",
               error.c_str());
    // The stored token is of no more use, so it must not come back at the next start; the delegate
    // hears of it as a failed post.
    removeAuthData();
    if (delegate) delegate->otherPlatformDidSendMsgCompleted(this, false);
}

void SinaWeiboAuth::requestDidFinishLoadingWithResult(const std::string& url,
                                                      const nlohmann::json& result) {
    if (EndsWith(url, "users/show.json")) {
        auto name = result.find("name");
        sinaweibo->nickName =
            name != result.end() && name->is_string() ? name->get<std::string>() : std::string();
        // Has to follow the nickname assignment, because storeAuthData reads it from the session.
        storeAuthData();
        nlohmann::json profile = profileFromResult(sinaweibo->userID, result);
        if (delegate && delegate->answersDidBindCompleted()) {
            // The binding may answer after this object is gone. The weak pointer expires with
            // alive_, and it is tested before `delegate`, which is itself a member. The delegate
            // is looked up when the answer comes, so one cleared in between is not called.
            std::weak_ptr<int> alive = alive_;
            AccountBindingManager::bindAccountWithInfo(
                AccountBindingManager::kTypeSinaWeibo, profile,
                [this, alive](std::optional<std::string> error) {
                    if (!alive.expired() && delegate)
                        delegate->otherPlatformDidBindCompleted(this, error);
                });
        }
        if (delegate) delegate->otherPlatformDidAutherizedWithUserInfo(this, profile);
    } else if (EndsWith(url, "statuses/update.json") || EndsWith(url, "statuses/upload.json")) {
        if (delegate) delegate->otherPlatformDidSendMsgCompleted(this, true);
    }
}

void SinaWeiboAuth::requestDidFailWithError(const std::string& url, const std::string& error) {
    if (EndsWith(url, "users/show.json")) {
        // A login without a profile is undone, and the logout is requested before the delegate is
        // told of the failure.
        unAuthorize();
        loginFailed();
    } else if (EndsWith(url, "statuses/update.json") || EndsWith(url, "statuses/upload.json")) {
        plat::Logf(plat::LogLevel::Warning, kTag, "Post status failed with error : %s",
                   error.c_str());
        if (delegate) delegate->otherPlatformDidSendMsgCompleted(this, false);
    }
}

void SinaWeiboAuth::sendMessageText(const std::string& message,
                                    const std::optional<std::string>& png) {
    std::string text = message;
    // The marker is 9 characters and its replacement 10, and the search goes on behind the
    // inserted text. In "hi #Cantavo#!" the marker is found at 3, and after the replacement the
    // search resumes at 13, on the "!".
    for (size_t at = 0; (at = text.find("#Cantavo#", at)) != std::string::npos;) {
        text.replace(at, 9, " @Cantavo ");
        at += 10;
    }
    if (png) {
        sinaweibo->requestWithURL("statuses/upload.json", {{"status", text}}, "POST", this, png);
    } else {
        sinaweibo->requestWithURL("statuses/update.json", {{"status", text}}, "POST", this);
    }
}

void SinaWeiboAuth::sendMessageTextAndImage(const std::string& text, const std::string& imageName) {
    std::optional<std::string> png;
    // An empty name, or one for which no image is found, leaves `png` unset, and the text is
    // posted alone.
    if (!imageName.empty())
        if (auto image = gfx::ImageNamed(imageName)) {
            auto bytes = image->EncodePNG();
            png = std::string(bytes.begin(), bytes.end());
        }
    sendMessageText(text, png);
}
