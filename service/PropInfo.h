#pragma once
// Prop, price option, car and premium number records.

#include "service/Record.h"

namespace service {

class PropPriceInfo : public Record {
    SERVICE_RECORD(PropPriceInfo)
  public:
    int32_t periodOfValidity = 0;  // months; below 1 means lifetime
    int32_t propPrice = 0;
    int32_t originalPrice = 0;
    std::shared_ptr<void> iapProduct;  // slot for a store product; nothing fills it
};

class PropInfo : public Record {
    SERVICE_RECORD(PropInfo)
  public:
    int32_t propId = 0;
    Text propName;
    Text propPrivilege;
    double leftTime = 0;  // milliseconds; -1 lifetime, 0 expired
    Text propFileName;
    std::optional<std::vector<std::shared_ptr<PropPriceInfo>>>
        propPriceArray;  // built by the store
};

class CarInfo : public Record {
    SERVICE_RECORD(CarInfo)
  public:
    int32_t ucId = 0;
    int32_t carId = 0;  // the store list gives it as "id"
    Text name;
    Text photo;
    Text icon;
    int32_t origprice = 0;
    int32_t nowprice = 0;  // the prop answer's "nowPrice" is copied in by hand
    int32_t ifLimit = 0;
    double leftTime = 0;
};

class TACarInfo : public Record {
    SERVICE_RECORD(TACarInfo)
  public:
    int32_t ucId = 0;
    Text name;
    Text photo;
    Text icon;
    int32_t origPrice = 0;
    int32_t nowPrice = 0;
    double leftTime = 0;
};

class LuckyIdInfo : public Record {
    SERVICE_RECORD(LuckyIdInfo)
  public:
    int32_t luckyId = 0;
    double leftTime = 0;
};

// The price options of a prop from its "propPriceList": a text holding a JSON
// array whose quotes arrive escaped (every backslash is dropped before
// parsing), or the array itself. One record per object element, in order.
std::vector<std::shared_ptr<PropPriceInfo>> parsePropPriceList(const Json& propPriceList);

// How a remaining validity (milliseconds) is shown.
struct LeftTime {
    enum Kind { Lifetime, Expired, Days } kind = Expired;
    int64_t days = 0;  // for Days: whole days left, rounded up
};
LeftTime describeLeftTime(double leftTimeMs);

}  // namespace service
