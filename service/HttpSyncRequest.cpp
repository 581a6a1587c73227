/*
 * Carries out blocking exchanges: a record is routed to a URL, turned into a form body where the
 * route asks for one, and sent through perform, which sets the limits and reduces a failure to an
 * empty result. Posts to a plain URL share perform, the upload runs its own exchange with
 * progress, and downloads go to the shared cache. HttpAsyncRequest uses the same routing and form
 * body, so a change to either affects both transports.
 */
#include "service/HttpSyncRequest.h"

#include "platform/foundation/Log.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/HttpClient.h"
#include "service/ClientSettings.h"
#include "service/JSONMapping.h"
#include "service/PaymentRequests.h"

namespace service {

namespace {

constexpr const char* kTag = "service";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=utf-8";

std::optional<std::string> perform(plat::HttpRequest req,
                                   std::optional<double> timeoutSeconds = std::nullopt) {
    req.timeoutSeconds = timeoutSeconds.value_or(clientSettings().requestTimeout);
    req.maxAnswerBytes = kMaxServiceAnswerBytes;
    plat::HttpResponse resp = plat::PerformHttp(req);
    // Both tests are needed: an exchange that completed with status 404 still has ok set.
    if (!resp.ok || isErrorStatus(resp.status)) {
        plat::Log(plat::LogLevel::Warning, kTag, "http request failed");
        return std::nullopt;
    }
    return std::move(resp.body);
}

}  // namespace

RequestRoute routeForRequest(const HttpRequestParam& param, bool paymentRoutes) {
    // Tested first, so a CDN record takes this route whatever paymentRoutes says. The cast goes
    // sideways between two unrelated bases, which works because both are polymorphic.
    if (auto* cdn = dynamic_cast<const HttpRequestCachedCDN*>(&param))
        return {cdnBaseUrl() + cdn->getUrl(), false};
    // The asynchronous transport passes false, and a PayPal record then falls through to the
    // entrance.
    if (paymentRoutes) {
        if (dynamic_cast<const HttpRequestPayPalParam*>(&param)) return {payPalOrderUrl(), true};
        if (dynamic_cast<const HttpRequestPayPalSuccessParam*>(&param))
            return {payPalConfirmationUrl(), true};
    }
    return {entranceUrl(), true};
}

std::optional<std::string> parameterFormBody(const HttpRequestParam& param) {
    auto json = JSONString(param);
    if (!json) return std::nullopt;
    // Encoding keeps a "&" or "=" inside the JSON from splitting the form: {"a":1} becomes
    // parameter=%7B%22a%22%3A1%7D.
    return "parameter=" + plat::FormEncode(*json);
}

std::optional<std::string> HttpSyncRequest::requestWithPostObject(
    const HttpRequestParam& param, std::optional<double> timeoutSeconds) {
    RequestRoute route = routeForRequest(param, true);
    plat::HttpRequest req;
    req.method = "POST";
    req.url = route.url;
    if (route.formPost) {
        auto body = parameterFormBody(param);
        // Logged in the same words as a failed exchange, so the log does not tell the two apart.
        if (!body) {
            plat::Log(plat::LogLevel::Warning, kTag, "http request failed");
            return std::nullopt;
        }
        req.body = std::move(*body);
        req.headers.emplace_back("Content-Type", kFormContentType);
    }
    return perform(std::move(req), timeoutSeconds);
}

std::optional<std::string> HttpSyncRequest::requestURLWithParameter(
    const std::string& url, const std::map<std::string, std::string>& parameters) {
    plat::HttpRequest req;
    req.method = "POST";
    req.url = url;
    if (!parameters.empty()) {
        req.body = plat::FormBody({parameters.begin(), parameters.end()});
        req.headers.emplace_back("Content-Type", kFormContentType);
    }
    return perform(std::move(req));
}

std::optional<std::string> HttpSyncRequest::downloadToCacheWithUrl(const std::string& url) {
    // Does not pass through perform, so kMaxServiceAnswerBytes is not applied here.
    return plat::DownloadCache::Shared().Download(url, clientSettings().requestTimeout);
}

std::optional<Json> HttpSyncRequest::uploadWithUrlAndDataAndProgress(
    const std::string& url, const std::string& data, std::function<void(double)> progress) {
    plat::HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.multipart = plat::MultipartFile{"inputFile", "file", "application/octet-stream", data};
    // The callback is moved away, so later code has to use req.uploadProgress.
    req.uploadProgress = std::move(progress);
    req.timeoutSeconds = clientSettings().requestTimeout;
    req.maxAnswerBytes = kMaxServiceAnswerBytes;
    // Reports the start before any connection is made. The test is needed because calling an empty
    // std::function throws.
    if (req.uploadProgress) req.uploadProgress(0.0);
    plat::HttpResponse resp = plat::PerformHttp(req);
    if (!resp.ok || isErrorStatus(resp.status)) {
        // A completed exchange with an error status is described by its number, such as "HTTP
        // status 413"; otherwise the client's own error text is used.
        const std::string why =
            resp.ok ? "HTTP status " + std::to_string(resp.status) : resp.error;
        plat::Logf(plat::LogLevel::Warning, kTag, "upload failed with error: %s", why.c_str());
        return std::nullopt;
    }
    // Logs at most the first 2000 bytes; the precision of "%.*s" has to be an int, hence the cast.
    plat::Logf(plat::LogLevel::Info, kTag, "%.*s",
               static_cast<int>(std::min<size_t>(resp.body.size(), 2000)), resp.body.c_str());
    auto parsed = parseJSON(resp.body);
    // A bare number, string or null is valid JSON but is refused, so a caller that gets a value
    // can count on an object or array.
    if (!parsed || !(parsed->is_object() || parsed->is_array())) return std::nullopt;
    return parsed;
}

}  // namespace service
