/*
 * Signs in through a login page whose redirect address already carries the token, then calls the
 * JSON API with it. authorize presents the page; loginPageDidRedirect parses the address it ended
 * on and fills accessToken, openId and expirationDate. redirectURI has to be set before authorize,
 * because loginURL puts it in the page's address. The API methods hand their name, path and fields
 * to call, which adds the session's values and reports through tencentDidAnswer.
 */
#include "platform/partners/TencentOAuth.h"

#include <chrono>

#include "platform/foundation/Config.h"
#include "platform/foundation/JsonReader.h"
#include "platform/net/HttpClient.h"

namespace partners {

namespace {
double Now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A value of the fragment (or query) of a redirect address, percent-decoded.
std::string FragmentValue(const std::string& url, const std::string& name) {
    size_t start = url.find_first_of("#?");
    while (start != std::string::npos && start < url.size()) {
        size_t end = url.find('&', start + 1);
        const std::string pair =
            url.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        // The "=" is part of the match, so a search for "openid" passes over a pair such as
        // "openid2=7".
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            std::string raw = pair.substr(name.size() + 1), out;
            for (size_t i = 0; i < raw.size(); ++i) {
                // Both digits are tested first because stoi throws on text that is not a number;
                // an incomplete escape is copied as it stands. "a%20b+c" becomes "a b c". The
                // casts are needed since isxdigit is undefined for negative char values.
                if (raw[i] == '%' && i + 2 < raw.size() &&
                    std::isxdigit((unsigned char)raw[i + 1]) &&
                    std::isxdigit((unsigned char)raw[i + 2])) {
                    out += char(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += raw[i] == '+' ? ' ' : raw[i];
                }
            }
            return out;
        }
        start = end;
    }
    return {};
}
}  // namespace

TencentOAuth::TencentOAuth(std::string appId, TencentSessionDelegate* d)
    : delegate(d), appId_(std::move(appId)) {}

TencentOAuth::~TencentOAuth() = default;

std::string TencentOAuth::host() {
    return plat::Config::Get(kHostSetting, "https://graph.qq.com");
}

bool TencentOAuth::isSessionValid() const {
    return !accessToken.empty() && expirationDate > 0 && expirationDate > Now();
}

std::string TencentOAuth::loginURL(const std::vector<std::string>& permissions) const {
    std::string scope;
    // Joins the names with commas and no leading one: {"get_user_info", "add_t"} gives
    // "get_user_info,add_t".
    for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
    return host() + "/oauth2.0/authorize?" +
           plat::FormBody({{"response_type", "token"},
                           {"client_id", appId_},
                           {"redirect_uri", redirectURI},
                           {"scope", scope},
                           {"display", "mobile"}});
}

void TencentOAuth::authorize(const std::vector<std::string>& permissions, bool /*inSafari*/) {
    // The open id is required too, since call sends it with each request.
    if (isSessionValid() && !openId.empty()) {
        if (delegate) delegate->tencentDidLogin(*this);
        return;
    }
    if (presentLoginPage) presentLoginPage(*this, loginURL(permissions));
}

void TencentOAuth::loginPageDidRedirect(const std::string& url) {
    const std::string token = FragmentValue(url, "access_token");
    const std::string openid = FragmentValue(url, "openid");
    const std::string expires = FragmentValue(url, "expires_in");
    // Tested before a field is stored, so a redirect without a token or open id leaves the earlier
    // session as it was. The false tells the delegate that the user did not cancel.
    if (token.empty() || openid.empty()) {
        if (delegate) delegate->tencentDidNotLogin(*this, false);
        return;
    }
    accessToken = token;
    openId = openid;
    char* end = nullptr;
    const double seconds = std::strtod(expires.c_str(), &end);
    // strtod leaves end at the start of the text when it reads no number. Empty, unreadable or
    // negative text therefore adds 0, while "7200" sets the expiry two hours ahead.
    expirationDate = Now() + (end && end != expires.c_str() && seconds > 0 ? seconds : 0);
    if (delegate) delegate->tencentDidLogin(*this);
}

void TencentOAuth::loginPageDidCancel() {
    if (delegate) delegate->tencentDidNotLogin(*this, true);
}

void TencentOAuth::logout() {
    accessToken.clear();
    openId.clear();
    nickName.clear();
    expirationDate = 0;
    if (delegate) delegate->tencentDidLogout(*this);
}

void TencentOAuth::call(const std::string& api, const std::string& path, bool post,
                        std::vector<std::pair<std::string, std::string>> fields,
                        std::optional<std::string> picture, const std::string& pictureField) {
    // The session's values go in front of the caller's fields, whose order is kept.
    fields.insert(fields.begin(), {{"access_token", accessToken},
                                   {"oauth_consumer_key", appId_},
                                   {"openid", openId},
                                   {"format", "json"}});
    plat::HttpRequest request;
    const std::string url = host() + path;
    if (post && picture) {
        request.method = "POST";
        // With a picture the multipart file is the body, so the fields move to the query.
        request.url = url + "?" + plat::FormBody(fields);
        request.multipart = plat::MultipartFile{pictureField, pictureField + ".png", "image/png", *picture};
    } else if (post) {
        request.method = "POST";
        request.url = url;
        request.body = plat::FormBody(fields);
        request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    } else {
        request.url = url + "?" + plat::FormBody(fields);
    }
    exchanges_.Start(request, [this, api](plat::HttpResponse r) {
        auto json = plat::ReadJsonLogged(r.body, "tencent").value_or(nlohmann::json());
        // ret stays -1 when the exchange failed, the body is not an object, or "ret" is missing or
        // not an integer. The HTTP status plays no part.
        int ret = -1;
        if (r.ok && json.is_object()) {
            auto it = json.find("ret");
            if (it != json.end() && it->is_number_integer()) ret = it->get<int>();
        }
        // The delegate is handed an object even when nothing could be read, so it can look up keys
        // without a type check.
        if (!json.is_object()) json = nlohmann::json::object();
        if (delegate) delegate->tencentDidAnswer(*this, api, ret, json);
    });
}

void TencentOAuth::getUserInfo() {
    call("get_user_info", "/user/get_user_info", false, {});
}

void TencentOAuth::getVipInfo() {
    call("get_vip_info", "/user/get_vip_info", false, {});
}

void TencentOAuth::uploadPic(const std::string& picture, const std::string& title,
                             const std::string& photodesc) {
    call("upload_pic", "/photo/upload_pic", true, {{"title", title}, {"photodesc", photodesc}},
         picture);
}

void TencentOAuth::addShare(const std::vector<std::pair<std::string, std::string>>& fields) {
    call("add_share", "/share/add_share", true, fields);
}

void TencentOAuth::addT(const std::string& content) {
    call("add_t", "/t/add_t", true, {{"content", content}});
}

void TencentOAuth::addPicT(const std::string& content, const std::string& picture) {
    // Overrides the default field name; call also derives the file name from it, here "pic.png".
    call("add_pic_t", "/t/add_pic_t", true, {{"content", content}}, picture, "pic");
}

}  // namespace partners
