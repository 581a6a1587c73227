/*
 * Defines the JSON field tables of the prop, price, car and number records, plus two stateless
 * helpers for their data. parsePropPriceList builds PropPriceInfo records, handing each array
 * element to setJSONObjectValue. describeLeftTime sorts a time in milliseconds into lifetime,
 * expired or a number of days.
 */
#include "service/PropInfo.h"

#include <cmath>

#include "service/JSONMapping.h"

namespace service {

// Spelling matters in these tables: origprice in CarInfo and origPrice in TACarInfo are different
// keys.
SERVICE_ROOT_CLASS(PropPriceInfo, SERVICE_FIELD(PropPriceInfo, Int, periodOfValidity),
                   SERVICE_FIELD(PropPriceInfo, Int, propPrice),
                   SERVICE_FIELD(PropPriceInfo, Int, originalPrice),
                   SERVICE_FIELD(PropPriceInfo, Foreign, iapProduct))

SERVICE_ROOT_CLASS(PropInfo, SERVICE_FIELD(PropInfo, Int, propId),
                   SERVICE_FIELD(PropInfo, Text, propName),
                   SERVICE_FIELD(PropInfo, Text, propPrivilege),
                   SERVICE_FIELD(PropInfo, Double, leftTime),
                   SERVICE_FIELD(PropInfo, Text, propFileName),
                   SERVICE_FIELD(PropInfo, RecordArray, propPriceArray))

SERVICE_ROOT_CLASS(CarInfo, SERVICE_FIELD(CarInfo, Int, ucId), SERVICE_FIELD(CarInfo, Int, carId),
                   SERVICE_FIELD(CarInfo, Text, name), SERVICE_FIELD(CarInfo, Text, photo),
                   SERVICE_FIELD(CarInfo, Text, icon), SERVICE_FIELD(CarInfo, Int, origprice),
                   SERVICE_FIELD(CarInfo, Int, nowprice), SERVICE_FIELD(CarInfo, Int, ifLimit),
                   SERVICE_FIELD(CarInfo, Double, leftTime))

SERVICE_ROOT_CLASS(TACarInfo, SERVICE_FIELD(TACarInfo, Int, ucId),
                   SERVICE_FIELD(TACarInfo, Text, name), SERVICE_FIELD(TACarInfo, Text, photo),
                   SERVICE_FIELD(TACarInfo, Text, icon), SERVICE_FIELD(TACarInfo, Int, origPrice),
                   SERVICE_FIELD(TACarInfo, Int, nowPrice),
                   SERVICE_FIELD(TACarInfo, Double, leftTime))

SERVICE_ROOT_CLASS(LuckyIdInfo, SERVICE_FIELD(LuckyIdInfo, Int, luckyId),
                   SERVICE_FIELD(LuckyIdInfo, Double, leftTime))

std::vector<std::shared_ptr<PropPriceInfo>> parsePropPriceList(const Json& propPriceList) {
    std::vector<std::shared_ptr<PropPriceInfo>> out;
    std::optional<Json> array;
    if (propPriceList.is_string()) {
        std::string text = propPriceList.get<std::string>();
        // [{\"propPrice\":5}] becomes [{"propPrice":5}]; with the backslashes left in, the text is
        // not valid JSON.
        std::erase(text, '\\');
        array = parseJSON(text);
    } else {
        array = propPriceList;
    }
    // A missing value or anything but an array gives an empty list, not an error.
    if (!array || !array->is_array()) return out;
    for (const auto& e : *array) {
        // Skipped elements leave no gap, so positions in the result can differ from those in the
        // source array.
        if (!e.is_object()) continue;
        auto p = std::make_shared<PropPriceInfo>();
        setJSONObjectValue(e, *p);
        out.push_back(std::move(p));
    }
    return out;
}

LeftTime describeLeftTime(double ms) {
    LeftTime t;
    // Only exactly -1 means lifetime; 0 and other negative values keep the default, Expired with 0
    // days.
    if (ms == -1) {
        t.kind = LeftTime::Lifetime;
    } else if (ms > 0) {
        t.kind = LeftTime::Days;
        // A started day counts as a full one: 1 ms gives 1 day, 86400000 ms gives 1, 86400001 ms
        // gives 2.
        double days = std::ceil(ms / 86400000.0);
        // The cap comes before the cast because converting a double beyond the int64_t range is
        // undefined behaviour.
        t.days = days > 1e12 ? static_cast<int64_t>(1e12) : static_cast<int64_t>(days);
    }
    return t;
}

}  // namespace service
