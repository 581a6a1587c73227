#include "service/HttpAsyncRequest.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "service/ClientSettings.h"
#include "service/HttpSyncRequest.h"

namespace service {

std::shared_ptr<HttpAsyncRequest> HttpAsyncRequest::initWithPostObject(
    const HttpRequestParam& param) {
    std::shared_ptr<HttpAsyncRequest> self(new HttpAsyncRequest);
    RequestRoute route = routeForRequest(param, false);
    plat::HttpRequest req;
    req.method = "POST";
    req.url = route.url;
    req.timeoutSeconds = clientSettings().requestTimeout;
    req.maxAnswerBytes = kMaxServiceAnswerBytes;
    if (route.formPost) {
        auto body = parameterFormBody(param);
        if (!body) {
            // Nothing can be sent; report the failure like any other, later on
            // the main loop.
            std::weak_ptr<HttpAsyncRequest> weak = self;
            plat::RunLoop::Main().Post([weak] {
                if (auto s = weak.lock()) {
                    HttpError err{-1, "request could not be written"};
                    s->report(std::nullopt, &err);
                }
            });
            return self;
        }
        req.body = std::move(*body);
        req.headers.emplace_back("Content-Type",
                                 "application/x-www-form-urlencoded; charset=utf-8");
    }
    // The task's report holds the object only weakly: releasing it drops the
    // report, the exchange runs on.
    HttpAsyncRequest* raw = self.get();
    self->formRequest_ = plat::StartHttp(std::move(req), [raw](plat::HttpResponse resp) {
        if (resp.ok && !isErrorStatus(resp.status)) {
            raw->report(std::move(resp.body), nullptr);
        } else if (resp.ok) {
            // An error page is not the service's answer.
            HttpError err{resp.status, "HTTP status " + std::to_string(resp.status)};
            raw->report(std::nullopt, &err);
        } else {
            HttpError err{resp.errorCode, resp.error};
            raw->report(std::nullopt, &err);
        }
    });
    return self;
}

HttpAsyncRequest::~HttpAsyncRequest() {
    if (formRequest_) formRequest_->Detach();
}

void HttpAsyncRequest::report(const std::optional<std::string>& result, const HttpError* error) {
    if (delegate_) delegate_->GetresultWitherror(result, error);
}

}  // namespace service
