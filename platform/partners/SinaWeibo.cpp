/*
 * Signs a user in with an authorisation code, then sends API calls that carry the resulting token.
 * logIn hands the authorise parameters to presentAuthorizePage, and the page answers through one
 * of the authorizeView methods; a code is posted in exchange for a token, whose answer fills
 * accessToken, userID and expirationDate. requestWithURL reads the token when it builds a request,
 * so it must be in place before the call. Both kinds of request run through exchanges_ and end in
 * a delegate call.
 */
#include "platform/partners/SinaWeibo.h"

#include <chrono>

#include "platform/foundation/Config.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"

namespace partners {

namespace {
// Wall-clock seconds since 1970, the unit of expirationDate, so the two can be compared and added
// directly.
double Now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string Query(const std::map<std::string, std::string>& params) {
    return plat::FormBody({params.begin(), params.end()});
}

// The partner's error codes for a token it no longer accepts.
bool IsTokenError(int code) {
    return code == 21314 || code == 21315 || code == 21316 || code == 21317 || code == 21327 ||
           code == 21332;
}
}  // namespace

SinaWeibo::SinaWeibo(std::string appKey, std::string appSecret, std::string redirectURI,
                     SinaWeiboDelegate* d)
    : delegate(d),
      appKey_(std::move(appKey)),
      appSecret_(std::move(appSecret)),
      redirectURI_(std::move(redirectURI)) {}

SinaWeibo::~SinaWeibo() = default;

std::string SinaWeibo::host() {
    return plat::Config::Get(kHostSetting, "https://api.weibo.com");
}

std::string SinaWeibo::oauthBase() {
    return host() + "/2/oauth2/";
}

std::string SinaWeibo::authorizeURL(const std::map<std::string, std::string>& params) {
    return oauthBase() + "authorize?" + Query(params);
}

bool SinaWeibo::isLoggedIn() const {
    // A date of 0 stands for no session. A date already in the past still passes here; isAuthValid
    // adds that check.
    return !userID.empty() && !accessToken.empty() && expirationDate > 0;
}

bool SinaWeibo::isAuthorizeExpired() const {
    return Now() > expirationDate;
}

bool SinaWeibo::isAuthValid() const {
    return isLoggedIn() && !isAuthorizeExpired();
}

void SinaWeibo::clear() {
    accessToken.clear();
    userID.clear();
    nickName.clear();
    expirationDate = 0;
}

void SinaWeibo::logIn() {
    if (isAuthValid()) {
        if (delegate) delegate->sinaweiboDidLogIn(*this);
        return;
    }
    // Drops an expired token before the page appears, so a cancelled or refused sign-in leaves the
    // session empty.
    clear();
    const std::map<std::string, std::string> params = {{"client_id", appKey_},
                                                       {"response_type", "code"},
                                                       {"redirect_uri", redirectURI_},
                                                       {"display", "mobile"}};
    if (presentAuthorizePage) presentAuthorizePage(*this, params);
}

void SinaWeibo::logOut() {
    clear();
    if (delegate) delegate->sinaweiboDidLogOut(*this);
}

void SinaWeibo::authorizeViewDidRecieveAuthorizationCode(const std::string& code) {
    plat::HttpRequest request;
    request.method = "POST";
    request.url = host() + "/oauth2/access_token";
    request.body = plat::FormBody({{"client_id", appKey_},
                                   {"client_secret", appSecret_},
                                   {"grant_type", "authorization_code"},
                                   {"code", code},
                                   {"redirect_uri", redirectURI_}});
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    exchanges_.Start(request, [this](plat::HttpResponse r) {
        auto json = plat::ReadJsonLogged(r.body, "weibo").value_or(nlohmann::json());
        // The order of the tests matters: value() throws on JSON that is not an object, and so
        // does reading a non-string access_token as a string. An unreadable body has become null
        // by now and stops at is_object.
        const bool good = r.ok && r.status == 200 && json.is_object() &&
                          json.value("access_token", nlohmann::json()).is_string() &&
                          !json.value("access_token", std::string()).empty();
        if (!good) {
            if (delegate)
                delegate->sinaweiboLogInDidFailWithError(
                    *this,
                    r.ok ? "token exchange refused (" + std::to_string(r.status) + ")" : r.error);
            return;
        }
        accessToken = json["access_token"].get<std::string>();
        const auto uid = json.value("uid", nlohmann::json());
        // The id is kept as text whether it arrives as "123" or 123. With another type, or no uid,
        // userID is empty and isLoggedIn answers false.
        userID = uid.is_string()           ? uid.get<std::string>()
                 : uid.is_number_integer() ? std::to_string(uid.get<long long>())
                                           : std::string();
        const auto expires = json.value("expires_in", nlohmann::json());
        // expires_in is a lifetime in seconds: 3600 received at 1000000 gives 1003600. A missing
        // or non-numeric value counts as 0.
        expirationDate = Now() + (expires.is_number() ? expires.get<double>() : 0);
        if (delegate) delegate->sinaweiboDidLogIn(*this);
    });
}

void SinaWeibo::authorizeViewDidFailWithErrorInfo(const std::map<std::string, std::string>& info) {
    auto it = info.find("error_description");
    if (delegate)
        delegate->sinaweiboLogInDidFailWithError(*this, it != info.end() ? it->second : "refused");
}

void SinaWeibo::authorizeViewDidCancel() {
    if (delegate) delegate->sinaweiboLogInDidCancel(*this);
}

void SinaWeibo::requestWithURL(const std::string& path,
                               const std::map<std::string, std::string>& params,
                               const std::string& httpMethod,
                               SinaWeiboRequestDelegate* requestDelegate,
                               std::optional<std::string> picture) {
    std::map<std::string, std::string> all = params;
    // Set after the copy, so the session's token replaces an access_token given in params.
    all["access_token"] = accessToken;
    plat::HttpRequest request;
    const std::string url = host() + "/2/" + path;
    if (httpMethod == "POST") {
        request.method = "POST";
        if (picture) {
            // The file takes the body of an upload, so the parameters travel in the query.
            request.url = url + "?" + Query(all);
            request.multipart = plat::MultipartFile{"pic", "pic.png", "image/png", *picture};
        } else {
            request.url = url;
            request.body = Query(all);
            request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
        }
    } else {
        request.url = url + "?" + Query(all);
    }
    // url is captured without its query, so delegates see an address that ends in the path, such
    // as host() + "/2/users/show.json". requestDelegate is a plain pointer and must stay alive
    // until the answer comes.
    exchanges_.Start(request, [this, url, requestDelegate](plat::HttpResponse r) {
        auto json = plat::ReadJsonLogged(r.body, "weibo").value_or(nlohmann::json());
        if (r.ok && r.status == 200 && json.is_object() && !json.contains("error_code")) {
            if (requestDelegate) requestDelegate->requestDidFinishLoadingWithResult(url, json);
            return;
        }
        std::string error = r.ok ? "status " + std::to_string(r.status) : r.error;
        // An error_code in the body replaces the status text: status 400 with code 21327 gives
        // "error_code 21327". For such a token error the session delegate is told first, then the
        // request's own delegate. A code that is not an integer is reported as 0.
        if (json.is_object() && json.contains("error_code")) {
            const auto code = json["error_code"];
            const int c = code.is_number_integer() ? code.get<int>() : 0;
            error = "error_code " + std::to_string(c);
            if (IsTokenError(c) && delegate)
                delegate->sinaweiboAccessTokenInvalidOrExpired(*this, error);
        }
        if (requestDelegate) requestDelegate->requestDidFailWithError(url, error);
    });
}

}  // namespace partners
