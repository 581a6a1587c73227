/*
 * Fills the service table with functions that look up the session manager when they are called, so
 * they follow later changes of the user. One table serves the whole process, and code can replace
 * its entries in place.
 */
#include "app/AppServices.h"

#include "app/RUXOAppDelegateProtocol.h"
#include "platform/ui/Window.h"
#include "service/HttpResponseResult.h"
#include "service/HttpSyncRequest.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SocialRequests.h"

AppServices AppServices::defaults() {
    // The two first-deposit entries stay empty here. Calling an empty std::function throws, so
    // they must be tested before use.
    AppServices s;
    s.onUserLogout = [] { service::LoginUserInfoMgr::sharedInstance().onUserLogout(); };
    s.loggedInUser = [] {
        using User = std::pair<int, std::optional<std::string>>;
        auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
        if (!me) return User{0, std::nullopt};
        return User{me->userId, me->token};
    };
    s.autoLogin = [](std::function<void(bool)> done) {
        service::LoginUserInfoMgr::sharedInstance().autoLogin(std::move(done));
    };
    s.sendReport = [](int userId, const std::optional<std::string>& token, int reportId,
                      int roomId) -> std::optional<int> {
        service::HttpRequestReportParam param;
        param.userId = userId;
        param.token = token;
        param.reportId = reportId;
        param.roomId = roomId;
        service::AnswerStatus st =
            service::classifyAnswer(service::HttpSyncRequest::requestWithPostObject(param));
        // Only a readable answer carries a code.
        if (st.kind == service::AnswerKind::NoAnswer || st.kind == service::AnswerKind::Unreadable)
            return std::nullopt;
        return st.tagCode;
    };
    return s;
}

AppServices& AppServices::shared() {
    // Built on the first call; the reference lets a replaced entry take effect for later callers.
    static AppServices s = defaults();
    return s;
}

RUXOAppDelegateProtocol* CurrentAppDelegateProtocol() {
    // Null when there is no delegate or it does not implement the protocol, so callers must check.
    return dynamic_cast<RUXOAppDelegateProtocol*>(ui::Application::sharedApplication().delegate());
}
