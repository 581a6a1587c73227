#pragma once
// HTTP client over libcurl: blocking exchanges, exchanges whose answer is
// reported on the main run loop, form and multipart bodies.
//
// An exchange "fails" only when no answer arrived (no connection, refused,
// time-out, broken connection, answer over the size limit); an answer with
// any HTTP status is a success whose body is handed back. Header values that
// are not printable ASCII are dropped; a header block over 64 KiB, or a
// Content-Length above the answer limit, fails the exchange before any of the
// body is read. No exception leaves an exchange.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

struct MultipartFile {
    std::string fieldName;
    std::string fileName;
    std::string contentType;
    std::string data;
};

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                        // POST body (may be empty)
    std::optional<MultipartFile> multipart;  // POST as multipart/form-data instead of body
    double timeoutSeconds = 10;
    bool followRedirects = true;
    size_t maxAnswerBytes = 32u << 20;
    // When set, the body goes here piece by piece instead of into the
    // response (still bounded by maxAnswerBytes); answering false aborts.
    std::function<bool(std::string_view)> bodySink;
    // Upload progress from 0 to 1, called on the exchanging thread.
    std::function<void(double)> uploadProgress;
};

struct HttpResponse {
    bool ok = false;  // an answer arrived
    int status = 0;   // its HTTP status
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    int errorCode = 0;                           // the client's error when !ok
    std::string error;
};

// Blocks the calling thread for the whole exchange. Any thread.
HttpResponse PerformHttp(const HttpRequest& request);

// Certificate authorities (PEM) that https exchanges trust instead of the
// system's, for servers made on this machine; empty goes back to the system's.
void SetTrustedCertificates(std::string pem);

// An exchange running in the background whose answer is posted to the main
// run loop. Detach() (main thread) drops the report; the exchange itself runs
// to its end.
class HttpTask {
  public:
    void Detach();
    bool IsDetached() const;

  private:
    friend std::shared_ptr<HttpTask> StartHttp(HttpRequest, std::function<void(HttpResponse)>);
    struct State;
    std::shared_ptr<State> state_;
};

// Starts the exchange at once; `onMain` runs on the main run loop, never
// before the caller has returned to it.
std::shared_ptr<HttpTask> StartHttp(HttpRequest request, std::function<void(HttpResponse)> onMain);

// Percent-encodes every byte other than ASCII letters, digits, "-", "." and
// "_" (a space becomes %20).
std::string FormEncode(std::string_view text);
// "name=value&..." with both sides encoded as above.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace plat
