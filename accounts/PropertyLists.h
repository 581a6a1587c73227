#pragma once
// A user's props, cars and premium numbers as the service lists them.

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/PropInfo.h"

struct PropertyLists {
    std::vector<std::shared_ptr<service::PropInfo>> props;
    std::vector<std::shared_ptr<service::CarInfo>> cars;
    std::optional<int> defaultCarId;  // "cars" → "ucId", when given
};

// The props answer's "props" → "userPropList" and "cars" → "CarList" (the
// car's price from "nowPrice"); entries that are not objects are skipped.
PropertyLists ParseMyProps(const nlohmann::json& answer);

// The premium numbers answer's "luckyIdList" entries that still run, and
// "validLuckyId" (the number in use) when given.
std::vector<std::shared_ptr<service::LuckyIdInfo>> ParseRunningLuckyIds(
    const nlohmann::json& answer, std::optional<int>& validLuckyId);
