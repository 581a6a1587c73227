/*
 * Sends a request for an account screen off the main loop and reads the common parts of the
 * answers. The raw text goes to the caller's main-loop callback, which can pass it to the TagCode
 * reader or, once parsed, have its recommended users extracted.
 */
#include "accounts/AccountRequest.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"

// Both the queued task and the posted one hold `keepAlive`, so the owner survives the wait for the
// network as well as the wait for the main loop.
void RunAccountRequest(const std::string& label, std::shared_ptr<service::HttpRequestParam> request,
                       std::shared_ptr<void> keepAlive,
                       std::function<void(const std::optional<std::string>& answer)> onMain) {
    auto queue = plat::DispatchQueue::CreateSerial(label);
    queue->Async([request, keepAlive, onMain] {
        auto answer = service::HttpSyncRequest::requestWithPostObject(*request);
        plat::RunLoop::Main().Post([answer, keepAlive, onMain] { onMain(answer); });
    });
}

std::optional<int> AnswerTagCode(const std::optional<std::string>& answer) {
    if (!answer) return std::nullopt;
    auto obj = service::parseJSONObject(*answer);
    if (!obj) return std::nullopt;
    return service::jsonIntForKey(*obj, "TagCode", 0);
}

// Keeps the server's order and skips elements that are not objects, so the result can be shorter
// than the list: a roomList of {"userId":7}, 3, {"userId":9} gives two users, 7 and 9.
std::vector<std::shared_ptr<service::UserInfo>> RecommendedUsers(const nlohmann::json& answer,
                                                                 bool byFieldName) {
    std::vector<std::shared_ptr<service::UserInfo>> users;
    if (!answer.is_object()) return users;
    auto result = answer.find("getRecommendedListResult");
    if (result == answer.end() || !result->is_object()) return users;
    auto list = result->find("roomList");
    if (list == result->end() || !list->is_array()) return users;
    for (const auto& element : *list) {
        if (!element.is_object()) continue;
        auto user = std::make_shared<service::UserInfo>();
        if (byFieldName) {
            service::setJSONObjectValue(element, *user);
        } else {
            user->userId = service::jsonIntForKey(element, "userId");
            user->nickname = service::jsonTextForKey(element, "nickname");
            user->portrait_path_128 = service::jsonTextForKey(element, "portrait_path_128");
        }
        users.push_back(user);
    }
    return users;
}
