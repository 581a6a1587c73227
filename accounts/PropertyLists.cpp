/*
 * Turns parsed service answers into lists of props, cars and premium numbers. A missing list, or
 * one of the wrong type, gives an empty result and not an error, so one bad section does not cost
 * the caller the others. The file-local helpers make those checks, and nothing is kept between
 * calls.
 */
#include "accounts/PropertyLists.h"

#include "service/JSONMapping.h"

namespace {

// The list under "key" → "sub" of an answer, or nothing.
const nlohmann::json* NestedArray(const nlohmann::json& answer, const char* key, const char* sub) {
    auto outer = answer.find(key);
    if (outer == answer.end() || !outer->is_object()) return nullptr;
    auto inner = outer->find(sub);
    if (inner == outer->end() || !inner->is_array()) return nullptr;
    return &*inner;
}

// Tells an absent value from a zero: {"ucId": 0} gives 0, while {} and {"ucId": null} give
// nothing.
std::optional<int> IntegerAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return service::jsonIntForKey(object, key);
}

}  // namespace

PropertyLists ParseMyProps(const nlohmann::json& answer) {
    PropertyLists lists;
    if (!answer.is_object()) return lists;
    if (auto* props = NestedArray(answer, "props", "userPropList"))
        for (const auto& entry : *props) {
            if (!entry.is_object()) continue;
            auto prop = std::make_shared<service::PropInfo>();
            service::setJSONObjectValue(entry, *prop);
            lists.props.push_back(prop);
        }
    if (auto cars = answer.find("cars"); cars != answer.end())
        lists.defaultCarId = IntegerAt(*cars, "ucId");
    if (auto* cars = NestedArray(answer, "cars", "CarList"))
        for (const auto& entry : *cars) {
            if (!entry.is_object()) continue;
            auto car = std::make_shared<service::CarInfo>();
            service::setJSONObjectValue(entry, *car);
            // Comes after the general mapping, so the value read from "nowPrice" stays whatever
            // the mapping left in the field.
            car->nowprice = service::jsonIntForKey(entry, "nowPrice");
            lists.cars.push_back(car);
        }
    return lists;
}

std::vector<std::shared_ptr<service::LuckyIdInfo>> ParseRunningLuckyIds(
    const nlohmann::json& answer, std::optional<int>& validLuckyId) {
    std::vector<std::shared_ptr<service::LuckyIdInfo>> out;
    // Assigned before the object check, so a value left over in the caller's variable is cleared
    // even when the answer is unusable.
    validLuckyId = IntegerAt(answer, "validLuckyId");
    if (!answer.is_object()) return out;
    auto list = answer.find("luckyIdList");
    if (list == answer.end() || !list->is_array()) return out;
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        auto id = std::make_shared<service::LuckyIdInfo>();
        service::setJSONObjectValue(entry, *id);
        // A number with a leftTime of 0 or less has run out and is left off the list.
        if (id->leftTime > 0) out.push_back(id);
    }
    return out;
}
