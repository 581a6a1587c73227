#pragma once
// Gift, gift message, gift ranking and award records.

#include "service/Record.h"
#include "service/UserInfo.h"

namespace service {

class GiftInfo : public Record {
    SERVICE_RECORD(GiftInfo)
  public:
    int32_t catalogId = 0;
    Text catalogName;
    int32_t giftId = 0;
    Text giftName;
    int32_t sendPrice = 0;
    Text iphoneIcon;
    Text iphoneSmallIcon;
    Text iphoneGif;
    Text iphoneZip;
    int32_t belong = 0;  // who may send it (exclusive-gift kinds 1 to 6)
};

// Per resource kind a prefix and a suffix around a gift's id.
class GiftResInfo : public Record {
    SERVICE_RECORD(GiftResInfo)
  public:
    Text iphoneIcon_preURL;
    Text iphoneIcon_sufURL;
    Text iphoneSmallIcon_preURL;
    Text iphoneSmallIcon_sufURL;
    Text iphoneGif_preURL;
    Text iphoneGif_sufURL;
    Text iphoneZip_preURL;
    Text iphoneZip_sufURL;
};

class GiftMsgInfo : public Record {
    SERVICE_RECORD(GiftMsgInfo)
  public:
    std::shared_ptr<GiftInfo> giftInfo;  // set by the room
    int32_t count = 0;
};

class RankedGift : public GiftInfo {
    SERVICE_RECORD(RankedGift)
  public:
    int32_t total = 0;
    Text nickname;
    int32_t actorLevel = 0;
    int32_t richLevel = 0;
    int32_t userId = 0;
};

// Redeclares `total` of RankedGift: one stored value, written once.
class UserRankedGift : public RankedGift {
    SERVICE_RECORD(UserRankedGift)
  public:
    int32_t ranking = 0;
    int32_t needMore = 0;
};

class AwardInfo : public Record {
    SERVICE_RECORD(AwardInfo)
  public:
    std::shared_ptr<AudienceInfo> audienceInfo;  // set by hand from "userInfo"
    std::shared_ptr<GiftInfo> giftInfo;          // set by hand from "gift"
    int32_t winType = 0;
    int32_t times = 0;
    int32_t count = 0;
    int32_t playFlash = 0;
    Text dateTime;
};

}  // namespace service
