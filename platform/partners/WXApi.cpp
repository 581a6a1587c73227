/*
 * Keeps one registered app id and one return handler for the whole process, and sends share
 * requests for that id as JSON over HTTP. The result does not come back from sendReq: the answer
 * is turned into a return address and given to the return handler. handleOpenURL reads such an
 * address back into a code for a delegate. An app id must be registered before sendReq or
 * handleOpenURL accepts anything, and a return handler must be set before the answer arrives, or
 * the result is dropped.
 */
#include "platform/partners/WXApi.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/foundation/Config.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/partners/Exchanges.h"

namespace partners {

namespace {
struct State {
    std::mutex mutex;
    std::string appId;
    std::function<void(const std::string&)> returnHandler;
};
State& Shared() {
    static State s;
    return s;
}

// The code a return address carries: a sign and digits, held to the int
// range (any web page can send such an address); nothing without digits.
std::optional<int> WXReturnCode(const std::string& text) {
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t first = i;
    long long value = 0;
    constexpr long long kBound = 2147483648LL;  // |INT_MIN|
    // The cap is applied at each digit, so a long run of digits cannot overflow. "-2&x=1" gives
    // -2, "2147483648" gives 2147483647 and "-99999999999" gives -2147483648.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(kBound, value * 10 + (text[i] - '0'));
    if (i == first) return std::nullopt;
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min(value, kBound - 1));
}

}  // namespace

bool WXApi::registerApp(const std::string& appId) {
    std::lock_guard lock(Shared().mutex);
    Shared().appId = appId;
    // An empty id is stored too, and so undoes an earlier registration.
    return !appId.empty();
}

std::string WXApi::registeredAppId() {
    std::lock_guard lock(Shared().mutex);
    return Shared().appId;
}

void WXApi::setReturnHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(Shared().mutex);
    Shared().returnHandler = std::move(handler);
}

bool WXApi::handleOpenURL(const std::string& url, WXApiDelegate* handler) {
    const std::string appId = registeredAppId();
    const std::string prefix = "wx" + appId + "://";
    if (appId.empty() || url.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t at = url.find("errcode=");
    if (at == std::string::npos) return false;
    const std::optional<int> code = WXReturnCode(url.substr(at + 8));
    if (!code) return false;
    BaseResp resp;
    resp.errCode = *code;
    if (handler) handler->onResp(resp);
    return true;
}

bool WXApi::sendReq(const SendMessageToWXReq& req) {
    const std::string appId = registeredAppId();
    if (appId.empty()) return false;
    nlohmann::json message = {{"appid", appId}, {"scene", req.scene}, {"bText", req.bText}};
    if (req.bText) {
        message["text"] = req.text;
    } else {
        message["title"] = req.message.title;
        message["description"] = req.message.description;
        message["webpageUrl"] = req.message.webpageUrl;
        if (req.message.thumbData)
            message["thumbData"] = plat::Base64Encode(std::vector<std::uint8_t>(
                req.message.thumbData->begin(), req.message.thumbData->end()));
    }
    plat::HttpRequest request;
    request.method = "POST";
    request.url = plat::Config::Get(kHostSetting, "https://open.weixin.qq.com") + "/sendmsg";
    request.body = message.dump();
    request.headers.push_back({"Content-Type", "application/json"});
    static Exchanges exchanges;  // the stand-in lives for the run
    exchanges.Start(request, [appId](plat::HttpResponse r) {
        // Stays -1 for a failed exchange, a status other than 200, or an answer without an integer
        // errcode.
        int code = -1;
        auto json = plat::ReadJsonLogged(r.body, "wechat").value_or(nlohmann::json());
        if (r.ok && r.status == 200 && json.is_object() && json.contains("errcode") &&
            json["errcode"].is_number_integer())
            code = json["errcode"].get<int>();
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard lock(Shared().mutex);
            // Copied under the lock but called after its release: a handler that calls
            // handleOpenURL locks the same mutex again, which would deadlock if it were still
            // held.
            handler = Shared().returnHandler;
        }
        if (handler) handler("wx" + appId + "://platformId=wechat?errcode=" + std::to_string(code));
    });
    return true;
}

}  // namespace partners
