/*
 * Logs in through a web page and turns the token it returns into a user profile. The page reports
 * a token, the delegate is told at once, and a worker then exchanges the token for the profile,
 * which reaches the delegate on the main loop.
 */
#include "accounts/DuviZeAuth.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "service/ClientSettings.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"

// The view may be held elsewhere and has a raw pointer to this object, so the pointer is cleared
// first.
DuviZeAuth::~DuviZeAuth() {
    if (authView) authView->delegate = nullptr;
}

// A delegate of another class, or null, leaves the field null, and events are then dropped.
void DuviZeAuth::setDelegate(service::OtherPlatformAuthDelegate* d) {
    delegate = dynamic_cast<OtherPlatformAuthDelegate*>(d);
}

void DuviZeAuth::authorizeWithParentView(ui::View* parent) {
    // A page left from an earlier attempt is detached, so its late events cannot mix with the new
    // login.
    if (authView) authView->delegate = nullptr;
    authView = makeView();
    authView->delegate = this;
    authView->parentView = parent;
    authView->show();
}

void DuviZeAuth::webAuthorizeViewDidCancel() {
    if (delegate) delegate->otherPlatformDidAuthCancelled(this);
}

// Renames the fields and leaves out missing ones, except that photo and gender are set in any
// case: {"uid":"7"} gives uuid "7", photo "" and gender 0.
nlohmann::json DuviZeAuth::profileFromData(const nlohmann::json& data) {
    nlohmann::json profile = nlohmann::json::object();
    if (!data.is_object()) return profile;
    auto copy = [&](const char* from, const char* to) {
        auto it = data.find(from);
        if (it != data.end()) profile[to] = *it;
    };
    copy("uid", "uuid");
    copy("username", "name");
    auto head = data.find("head_url");
    profile["photo"] = head != data.end() && head->is_string() ? *head : nlohmann::json("");
    profile["gender"] = 0;
    copy("client_type", "type");
    return profile;
}

std::optional<nlohmann::json> DuviZeAuth::profileAnswer(const std::optional<std::string>& answer) {
    if (!answer) return std::nullopt;
    auto json = service::parseJSONObject(*answer);
    // An answer with "ok" 1 but no "data" still yields a profile, an empty object, and not
    // nothing.
    if (!json || service::jsonIntForKey(*json, "ok") != 1) return std::nullopt;
    auto data = json->find("data");
    return profileFromData(data != json->end() ? *data : nlohmann::json());
}

void DuviZeAuth::webAuthorizeViewDidRecieveAuthorizationCode(const std::string& token) {
    if (delegate) delegate->otherPlatformDidAutherized(this);
    // Expires together with this object. The worker does not touch members; the main-loop task
    // checks this before it reads `delegate`.
    std::weak_ptr<int> alive = alive_;
    std::string url = service::clientSettings().webHost + "/m/durudariroveri/profile.php";
    plat::DispatchQueue::Global()->Async([this, alive, url, token] {
        auto answer = service::HttpSyncRequest::requestURLWithParameter(url, {{"token", token}});
        auto profile = profileAnswer(answer);
        plat::RunLoop::Main().Post([this, alive, profile] {
            if (!alive.expired() && delegate)
                delegate->otherPlatformDidAutherizedWithUserInfo(this, profile);
        });
    });
}
