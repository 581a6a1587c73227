#pragma once
// The user records: UserInfo <- UserRoomInfo <- UserDetailInfo <- MeInfo,
// UserInfo <- AudienceInfo, UserRoomInfo <- RankedFans. No defaults.

#include "service/ListRecords.h"
#include "service/Record.h"

namespace service {

inline constexpr int32_t kSuperVipPropId = 100001;
inline constexpr int32_t kVipPropId = 100002;

class UserInfo : public Record {
    SERVICE_RECORD(UserInfo)
  public:
    int32_t userId = 0;
    int32_t luckyId = 0;
    Text uuid;
    Text nickname;
    Text signature;
    int32_t city = 0;
    Text portrait_path_original;
    Text portrait_path_128;
    Text portrait_path_256;
    Text portrait_path_1280;
    Text poster_path_original;
    Text poster_path_128;
    Text poster_path_272;
    Text poster_path_1280;
    int32_t actorLevel = 0;
    int32_t richLevel = 0;
    int32_t gender = 0;  // 1 male
    int32_t iconTag = 0;
    double qqVipExpireTime = 0;  // seconds since 1970

    // True while now is before qqVipExpireTime.
    bool isValidQQVip() const;
    bool isValidQQVip(double nowSeconds) const { return nowSeconds < qqVipExpireTime; }
};

class UserRoomInfo : public UserInfo {
    SERVICE_RECORD(UserRoomInfo)
  public:
    int32_t roomId = 0;
    int32_t onlineCount = 0;
    int32_t max = 0;
    double livestarttime = 0;  // milliseconds since 1970
    double liveendtime = 0;
    double nextstarttime = 0;
    int32_t enterConditionType = 0;
    int32_t isRookie = 0;
    int32_t isWeekly = 0;

    // Live while a show has started and not ended.
    bool isLive() const { return livestarttime > 0 && liveendtime == 0; }
};

class UserDetailInfo : public UserRoomInfo {
    SERVICE_RECORD(UserDetailInfo)
  public:
    int32_t earnTotal = 0;
    int32_t consumeTotal = 0;
    int32_t actorMin = 0;
    int32_t actorMax = 0;
    int32_t richMin = 0;
    int32_t richMax = 0;
    int32_t fansCount = 0;
    int32_t followCount = 0;
    std::optional<std::vector<std::shared_ptr<PhotoInfo>>> photoList;  // filled by the caller
    JsonValue fansArray;
    std::optional<std::vector<std::shared_ptr<UserInfo>>> followArray;  // filled by the caller
};

class MeInfo : public UserDetailInfo {
    SERVICE_RECORD(MeInfo)
  public:
    Text token;
    int64_t money = 0;
    JsonValue props;  // JSON objects with at least "propId"

    bool isSuperVip() const;
    bool isVip() const;
    // Records that the user now holds the prop.
    void updateProps(int32_t propId);
};

class AudienceInfo : public UserInfo {
    SERVICE_RECORD(AudienceInfo)
  public:
    JsonValue propList;    // prop ids
    int32_t platform = 0;  // 1 web, 2 Android, 3 iPhone, 4 iPad
    int32_t identity = 0;  // 3 owner, 2 administrator
    JsonValue medal;       // objects with "type" and "content"

    bool isSuperVip() const;
    bool isVip() const;
    bool isGiftStar() const;
};

class RankedFans : public UserRoomInfo {
    SERVICE_RECORD(RankedFans)
  public:
    double contribution = 0;
};

}  // namespace service
