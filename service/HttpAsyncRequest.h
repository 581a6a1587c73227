#pragma once
// The non-blocking transport: one exchange per object, reported once to the
// delegate on the main run loop. Create and release it on the main thread; to
// abandon an exchange, clear the delegate and release the object.

#include <memory>
#include <optional>
#include <string>

#include "service/HttpRequestParam.h"

namespace plat {
class HttpTask;
}

namespace service {

// The HTTP client's error, valid only during the report.
struct HttpError {
    int code = 0;
    std::string message;
};

class HttpAsyncRequestDelegate {
  public:
    virtual ~HttpAsyncRequestDelegate() = default;
    // On success the answer and no error; on failure nothing and the error.
    virtual void GetresultWitherror(const std::optional<std::string>& result,
                                    const HttpError* error) = 0;
};

class HttpAsyncRequest {
  public:
    // Chooses the endpoint (CDN or entrance; no payment route) and starts the
    // exchange at once.
    static std::shared_ptr<HttpAsyncRequest> initWithPostObject(const HttpRequestParam& param);
    ~HttpAsyncRequest();

    HttpAsyncRequest(const HttpAsyncRequest&) = delete;
    HttpAsyncRequest& operator=(const HttpAsyncRequest&) = delete;

    // Held without ownership.
    void setDelegate(HttpAsyncRequestDelegate* delegate) { delegate_ = delegate; }
    HttpAsyncRequestDelegate* delegate() const { return delegate_; }

  private:
    HttpAsyncRequest() = default;
    void report(const std::optional<std::string>& result, const HttpError* error);

    HttpAsyncRequestDelegate* delegate_ = nullptr;
    std::shared_ptr<plat::HttpTask> formRequest_;
};

}  // namespace service
