/*
 * Registers path handlers that play both platforms, and keeps what they issue and receive in one
 * State shared by pointer. On the Sina side an authorise page issues a code, the token address
 * trades it for a token, and the API handlers look that token up. On the QQ side the page issues
 * the token directly, and each call is checked for application, token and open id together.
 * Accepted posts are appended under State's mutex, and posts() hands out a copy. The handlers hold
 * copies of the options, so they do not depend on the FakePartners object.
 */
#include "tests/support/fake/FakePartners.h"

#include <map>
#include <mutex>

namespace testsupport {

namespace {

// Escapes the double quote as well, because the results are also placed inside href attributes.
// The single quote is left as it is, so attributes built with this must use double quotes.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a UTF-8 byte above 127 would be negative as a signed char and
    // index outside the hex digits. The byte 0xE7 gives 14 and 7, written %E7.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A request's parameter, from the form body or else the query.
std::string Param(const RecordedRequest& r, const std::string& name) {
    // The form wins when both carry the name, even if its value is empty.
    if (auto it = r.form.find(name); it != r.form.end()) return it->second;
    if (auto it = r.query.find(name); it != r.query.end()) return it->second;
    return {};
}

// The pointer leads into the request's own file list, so it is good only as long as the request
// is.
const RecordedFile* File(const RecordedRequest& r, const std::string& name) {
    for (const auto& f : r.files)
        if (f.name == name) return &f;
    return nullptr;
}

// Pictures are PNG or JPEG.
bool IsPicture(const RecordedFile* f) {
    // A missing file counts as no picture, so File's result can be passed in unchecked. Only the
    // leading bytes are compared; the stated content type and file name play no part.
    if (!f) return false;
    const std::string& c = f->content;
    return c.rfind("\x89PNG\r\n\x1a\n", 0) == 0 || c.rfind("\xff\xd8\xff", 0) == 0;
}

Answer Json(int status, const nlohmann::json& body) {
    return Answer(status, body.dump());
}

Answer Html(int status, const std::string& body) {
    return Answer(status, body, "text/html; charset=utf-8");
}

// The authorise page both platforms show: who asks, for what, and the two
// buttons, each a link to the redirect address.
std::string AuthorizePage(const std::string& platform, const std::string& colour,
                          const std::string& appName, const std::string& account,
                          const std::vector<std::string>& grants, const std::string& allowUrl,
                          const std::string& denyUrl) {
    std::string items;
    for (const auto& g : grants) items += "<li>" + HtmlEscape(g) + "</li>";
    // The two addresses are escaped as well: the & between their parameters becomes &amp; in the
    // attribute, and the browser turns it back when the link is followed. The ids allow and deny
    // must stay equal to the constants in the header, by which the buttons are found.
    return R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>)" + HtmlEscape(platform) +
           R"(授权</title><style>
body{margin:0;font-family:"WenQuanYi Micro Hei",sans-serif;background:#f0f1f4;color:#333}
.bar{background:)" + colour +
           R"(;color:#fff;font-size:20px;padding:12px 18px}
.card{margin:18px auto;max-width:440px;background:#fff;border-radius:8px;padding:18px 22px;
box-shadow:0 1px 4px rgba(0,0,0,.2)}
.ask{font-size:18px;font-weight:bold;margin-bottom:8px}
.who{color:#666}
ul{padding-left:22px;line-height:1.7}
.buttons{display:flex;margin-top:18px}
.buttons a{flex:1;display:block;text-align:center;padding:12px 0;border-radius:6px;
text-decoration:none;font-size:18px}
#allow{background:)" + colour +
           R"(;color:#fff;margin-left:16px}
#deny{background:#e4e4e8;color:#444}
</style></head><body><div class="bar">)" +
           HtmlEscape(platform) + R"(</div><div class="card"><div class="ask">“)" +
           HtmlEscape(appName) + R"(” 请求使用你的账号</div><div class="who">当前账号：)" +
           HtmlEscape(account) + "</div><ul>" + items +
           R"(</ul><div class="buttons"><a id="deny" href=")" + HtmlEscape(denyUrl) +
           R"(">取消</a><a id="allow" href=")" + HtmlEscape(allowUrl) +
           R"(">授权</a></div></div></body></html>)";
}

std::string ErrorPage(const std::string& text) {
    return R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><p>)" +
           HtmlEscape(text) + "</p></body></html>";
}

}  // namespace

// Shared by the handlers and guarded by mutex. For the tokens only the presence of a key is
// tested, not its bool, and no handler removes one, so a token serves as long as the State lives.
struct FakePartners::State {
    std::mutex mutex;
    int serial = 0;
    std::map<std::string, std::string> sinaCodes;  // code -> redirect address
    std::map<std::string, bool> sinaTokens, qqTokens;
    std::vector<FakePartnerPost> posts;

    // The caller holds the mutex. Codes, tokens and post ids draw on the same serial, so no number
    // comes twice: a first code is code1, and the token traded for it next is sina-token-2.
    std::string next(const std::string& prefix) { return prefix + std::to_string(++serial); }
};

FakePartners::FakePartners(FakeService& service, FakePartnerOptions options)
    : service_(service), options_(std::move(options)), state_(std::make_shared<State>()) {
    auto state = state_;
    const FakePartnerOptions o = options_;
    const std::string sina = o.sinaPrefix, qq = o.qqPrefix;
    // Fixed here with the service's current port, since the upload handler builds its picture
    // addresses from it. The service must therefore be started before this constructor runs.
    const std::string qqBase = qqHost();

    // ---- Sina Weibo: authorisation code, then the token on every call ----
    service.SetPathHandler(sinaAuthorizePath(), [state, o](const RecordedRequest& r) {
        const std::string redirect = Param(r, "redirect_uri");
        if (Param(r, "client_id") != o.sinaAppKey || redirect.empty() ||
            Param(r, "response_type") != "code")
            return Html(400, ErrorPage("应用不存在或参数错误 (21323)"));
        std::string code;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // The code is made when the page is shown, not when the allow button is pressed,
            // because the button is a plain link that already carries it. A refused page leaves
            // its code unspent.
            code = state->next("code");
            state->sinaCodes[code] = redirect;
        }
        // A redirect address that already has a query is continued, not given a second one: /cb
        // becomes /cb?code=code1, and /cb?x=1 becomes /cb?x=1&code=code1.
        const char* join = redirect.find('?') == std::string::npos ? "?" : "&";
        return Html(200, AuthorizePage("新浪微博", "#e6162d", o.appName, o.sinaUser.nickname,
                                       {"获得你的个人信息", "分享内容到你的微博"},
                                       redirect + join + "code=" + code,
                                       redirect + join +
                                           "error=access_denied&error_code=21330&"
                                           "error_description=" +
                                           UrlEncode("用户取消授权")));
    });
    service.SetPathHandler(sina + "/oauth2/access_token", [state, o](const RecordedRequest& r) {
        std::lock_guard<std::mutex> lock(state->mutex);
        auto it = state->sinaCodes.find(Param(r, "code"));
        // The end test must stand before it->second is read. The redirect address has to equal the
        // one the code was issued for, and a refused exchange leaves the code in place, so a
        // corrected request can still use it.
        if (r.method != "POST" || Param(r, "client_id") != o.sinaAppKey ||
            Param(r, "client_secret") != o.sinaAppSecret ||
            Param(r, "grant_type") != "authorization_code" || it == state->sinaCodes.end() ||
            it->second != Param(r, "redirect_uri"))
            return Json(400, {{"error", "invalid_grant"}, {"error_code", 21325}});
        state->sinaCodes.erase(it);  // a code serves once
        const std::string token = state->next("sina-token-");
        state->sinaTokens[token] = true;
        // The lifetime is only reported to the client; no handler here ends a token by time.
        return Json(200, {{"access_token", token},
                          {"expires_in", o.tokenSeconds},
                          {"uid", o.sinaUser.id}});
    });
    // Takes the lock and gives it back before returning. Handlers must call it before they lock
    // the mutex themselves, as std::mutex cannot be locked twice by one thread.
    auto sinaToken = [state](const RecordedRequest& r) {
        std::lock_guard<std::mutex> lock(state->mutex);
        return state->sinaTokens.count(Param(r, "access_token")) > 0;
    };
    auto tokenError = [](const RecordedRequest& r) {
        return Json(401, {{"error", "invalid_access_token"},
                          {"error_code", 21332},
                          {"request", r.path}});
    };
    service.SetPathHandler(sina + "/2/users/show.json", [o, sinaToken, tokenError](
                                                           const RecordedRequest& r) {
        if (!sinaToken(r)) return tokenError(r);
        // There is just one user, so a valid token with another uid is still refused.
        if (Param(r, "uid") != o.sinaUser.id)
            return Json(400, {{"error", "User does not exists!"}, {"error_code", 20003}});
        return Json(200, {{"id", o.sinaUser.id},
                          {"name", o.sinaUser.nickname},
                          {"profile_image_url", o.sinaUser.picture},
                          {"gender", o.sinaUser.gender}});
    });
    // Both calls share one handler body. Keeping the bare pointer in the lambda is fine, since it
    // points to a string literal that outlives the loop.
    for (const char* api : {"statuses/update", "statuses/upload"}) {
        const bool upload = std::string(api) == "statuses/upload";
        service.SetPathHandler(
            sina + "/2/" + api + ".json",
            [state, api, upload, sinaToken, tokenError](const RecordedRequest& r) {
                if (!sinaToken(r)) return tokenError(r);
                const std::string status = Param(r, "status");
                const RecordedFile* pic = File(r, "pic");
                if (r.method != "POST" || status.empty())
                    return Json(400, {{"error", "content is null!"}, {"error_code", 20008}});
                // Only the upload call insists on a picture. A file sent with a plain update is
                // recorded without being checked.
                if (upload && !IsPicture(pic))
                    return Json(400, {{"error", "unsupported image type"}, {"error_code", 20005}});
                std::lock_guard<std::mutex> lock(state->mutex);
                state->posts.push_back({api, status, "", pic ? pic->content : ""});
                return Json(200, {{"id", ++state->serial}, {"text", status}});
            });
    }

    // ---- QQ: the token in the redirect address's fragment ----
    service.SetPathHandler(qqAuthorizePath(), [state, o](const RecordedRequest& r) {
        // QQ has no exchange step: the token is issued with the page itself and travels in the
        // allow link.
        const std::string redirect = Param(r, "redirect_uri");
        if (Param(r, "client_id") != o.qqAppId || redirect.empty() ||
            Param(r, "response_type") != "token")
            return Html(400, ErrorPage("client id 或 redirect uri 错误 (100010)"));
        std::string token;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            token = state->next("qq-token-");
            state->qqTokens[token] = true;
        }
        // The scope only decides which lines the page lists. It is not stored with the token, so
        // later calls are not limited by it.
        std::vector<std::string> grants;
        if (Param(r, "scope").find("get_user_info") != std::string::npos)
            grants.push_back("获得你的昵称、头像、性别");
        if (Param(r, "scope").find("add_share") != std::string::npos)
            grants.push_back("分享内容到你的QQ空间");
        // The token follows a #, and browsers do not send that part to a server, so the client has
        // to read it from the redirect address itself. With the default options and a first token,
        // /cb becomes /cb#access_token=qq-token-1&expires_in=7776000&openid=OPENID0001.
        return Html(200, AuthorizePage("QQ登录", "#12b7f5", o.appName, o.qqUser.nickname, grants,
                                       redirect + "#access_token=" + token + "&expires_in=" +
                                           std::to_string(o.tokenSeconds) +
                                           "&openid=" + o.qqUser.id,
                                       redirect + "#error=access_denied"));
    });
    // Every QQ call names the application, the token and the open id.
    auto qqCall = [state, o](const RecordedRequest& r) -> std::optional<Answer> {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Refusals come with HTTP status 200 and a nonzero ret, so a client that looks at the
        // status alone would take them for success.
        if (Param(r, "oauth_consumer_key") != o.qqAppId ||
            !state->qqTokens.count(Param(r, "access_token")) || Param(r, "openid") != o.qqUser.id)
            return Json(200, {{"ret", 100016}, {"msg", "access token check failed"}});
        // No answer means the call may go on. The lock is released on return, which lets the
        // handler take it afterwards.
        return std::nullopt;
    };
    service.SetPathHandler(qq + "/user/get_user_info", [o, qqCall](const RecordedRequest& r) {
        if (auto refused = qqCall(r)) return *refused;
        return Json(200, {{"ret", 0},
                          {"msg", ""},
                          {"nickname", o.qqUser.nickname},
                          {"figureurl_2", o.qqUser.picture},
                          {"gender", o.qqUser.gender}});
    });
    service.SetPathHandler(qq + "/user/get_vip_info", [o, qqCall](const RecordedRequest& r) {
        if (auto refused = qqCall(r)) return *refused;
        // The fraction is cut off before the comparison, so an end of 0 or 0.5 reads as no member,
        // and 1 or more as a member.
        const long long end = static_cast<long long>(o.qqVipEnd);
        return Json(200, {{"ret", 0},
                          {"is_qq_vip", end > 0 ? 1 : 0},
                          {"qq_vip_end", end},
                          {"qq_year_vip_end", 0}});
    });
    service.SetPathHandler(qq + "/photo/upload_pic", [state, qqCall, qqBase](
                                                         const RecordedRequest& r) {
        if (auto refused = qqCall(r)) return *refused;
        const RecordedFile* pic = File(r, "picture");
        if (!IsPicture(pic)) return Json(200, {{"ret", 100001}, {"msg", "picture missing"}});
        std::lock_guard<std::mutex> lock(state->mutex);
        // The shared serial makes the addresses unique: id 5 gives /photo/5.png and
        // /photo/5_s.png. They are names only; this constructor registers no handler that serves
        // them.
        const int id = ++state->serial;
        state->posts.push_back({"upload_pic", Param(r, "photodesc"), "", pic->content});
        return Json(200, {{"ret", 0},
                          {"albumid", "album1"},
                          {"large_url", qqBase + "/photo/" + std::to_string(id) + ".png"},
                          {"small_url", qqBase + "/photo/" + std::to_string(id) + "_s.png"}});
    });
    service.SetPathHandler(qq + "/share/add_share", [state, qqCall](const RecordedRequest& r) {
        if (auto refused = qqCall(r)) return *refused;
        // The first empty field in this order is the one named in the answer. The summary is not
        // among them, so a share may be recorded with empty text.
        for (const char* field : {"title", "url", "site", "fromurl"})
            if (Param(r, field).empty())
                return Json(200, {{"ret", 100001}, {"msg", std::string("missing ") + field}});
        std::lock_guard<std::mutex> lock(state->mutex);
        state->posts.push_back({"add_share", Param(r, "summary"), Param(r, "url"), ""});
        return Json(200, {{"ret", 0}, {"share_id", ++state->serial}});
    });
    for (const char* api : {"add_t", "add_pic_t"}) {
        // add_t takes a picture if one comes and records it unchecked, while add_pic_t refuses
        // without a PNG or JPEG. Both need text.
        const bool picture = std::string(api) == "add_pic_t";
        service.SetPathHandler(qq + "/t/" + api, [state, qqCall, api,
                                                 picture](const RecordedRequest& r) {
            if (auto refused = qqCall(r)) return *refused;
            const RecordedFile* pic = File(r, "pic");
            if (Param(r, "content").empty() || (picture && !IsPicture(pic)))
                return Json(200, {{"ret", 100001}, {"msg", "content or picture missing"}});
            std::lock_guard<std::mutex> lock(state->mutex);
            state->posts.push_back({api, Param(r, "content"), "", pic ? pic->content : ""});
            return Json(200, {{"ret", 0}, {"data", {{"id", std::to_string(++state->serial)}}}});
        });
    }
}

// Built anew on each call from the service's present address, so the service must outlive this
// object.
std::string FakePartners::sinaHost() const {
    return service_.BaseUrl() + options_.sinaPrefix;
}

std::string FakePartners::qqHost() const {
    return service_.BaseUrl() + options_.qqPrefix;
}

// Without the host, because handlers are registered and matched by path alone; a client puts the
// service's base address in front.
std::string FakePartners::sinaAuthorizePath() const {
    return options_.sinaPrefix + "/2/oauth2/authorize";
}

std::string FakePartners::qqAuthorizePath() const {
    return options_.qqPrefix + "/oauth2.0/authorize";
}

// The copy lets a test walk the posts while handlers go on adding.
std::vector<FakePartnerPost> FakePartners::posts() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->posts;
}

}  // namespace testsupport
