#pragma once
// A room's places: sofa seats and parking spots.

#include "service/Record.h"
#include "service/UserInfo.h"

namespace service {

class SeatInfo : public Record {
    SERVICE_RECORD(SeatInfo)
  public:
    std::shared_ptr<UserInfo> seatUserInfo;  // set by hand from "userInfo"
    int32_t seatIndex = 0;                   // set by hand, from 0
    int32_t state = 0;
    int32_t price = 0;
    int32_t count = 0;  // current price in units of 100 coins; 0 while empty
};

class ParkInfo : public Record {
    SERVICE_RECORD(ParkInfo)
  public:
    int32_t position = 0;  // 1 to 4
    int32_t state = 0;     // 0 free
    Text nickname;
    int32_t userId = 0;
    int32_t carId = 0;
    int32_t ucId = 0;
    Text carName;
    Text carPhotoUrl;
    Text carIconUrl;
    double carPrice = 0;
    int32_t ifLimit = 0;
    Text doTime;
    int32_t priceIncrement = 0;
    int32_t richLevel = 0;
    int32_t parkPrice = 0;
};

}  // namespace service
