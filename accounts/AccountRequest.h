#pragma once
// The account screens' way of running one blocking request: a serial queue
// named after the operation sends it and hands the answer text (or nothing)
// back on the main loop; `keepAlive` stays alive until then.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <vector>

#include "service/HttpRequestParam.h"
#include "service/UserInfo.h"

void RunAccountRequest(const std::string& label, std::shared_ptr<service::HttpRequestParam> request,
                       std::shared_ptr<void> keepAlive,
                       std::function<void(const std::optional<std::string>& answer)> onMain);

// The answer's integer "TagCode"; nothing when there is no readable object.
std::optional<int> AnswerTagCode(const std::optional<std::string>& answer);

// The users of an answer's "getRecommendedListResult" "roomList" (objects
// only; anything else gives an empty list), filled by field name or from
// "userId", "nickname" and "portrait_path_128" alone.
std::vector<std::shared_ptr<service::UserInfo>> RecommendedUsers(const nlohmann::json& answer,
                                                                 bool byFieldName);
