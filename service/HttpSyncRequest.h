#pragma once
// The blocking transport: each call holds the calling thread for its whole
// exchange and touches no shared state, so any number may run at once.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "service/HttpRequestParam.h"

namespace service {

// Where a request record goes and what it carries.
struct RequestRoute {
    std::string url;
    bool formPost = false;  // false: an empty-body POST (the CDN)
};

// CDN records go to the CDN base plus their path; with `paymentRoutes` the
// PayPal order and confirmation go to the payment endpoints; the rest to the
// API entrance.
RequestRoute routeForRequest(const HttpRequestParam& param, bool paymentRoutes);

// The largest service answer read; a longer one is a failed exchange.
constexpr size_t kMaxServiceAnswerBytes = 4u << 20;
// Whether an HTTP status is an error page rather than a service answer.
inline bool isErrorStatus(int status) {
    return status >= 400;
}

class HttpSyncRequest {
  public:
    // The answer body, or nothing when the exchange failed or the server
    // answered an HTTP error status (400 or above; logged "http request failed").
    // Gives up after the client's request time-out, or `timeoutSeconds`.
    static std::optional<std::string> requestWithPostObject(
        const HttpRequestParam& param, std::optional<double> timeoutSeconds = std::nullopt);

    // Posts the form fields (none: an empty body) to the URL, its query kept.
    static std::optional<std::string> requestURLWithParameter(
        const std::string& url, const std::map<std::string, std::string>& parameters = {});

    // The stored copy's path after revalidating it, or nothing.
    static std::optional<std::string> downloadToCacheWithUrl(const std::string& url);

    // Sends the bytes as the multipart part "inputFile" (file name "file") and
    // answers the answer parsed as JSON (object or array), or nothing. The
    // progress callback runs on the calling thread, from 0 to 1.
    static std::optional<Json> uploadWithUrlAndDataAndProgress(
        const std::string& url, const std::string& data, std::function<void(double)> progress = {});
};

// The form body of a record: "parameter=" and its JSON text, percent-encoded.
std::optional<std::string> parameterFormBody(const HttpRequestParam& param);

}  // namespace service
