#pragma once
// Plain data records of the hall and of lists: catalogues, promotions, tasks,
// songs, dares, loudspeaker messages, photos and cities.

#include "service/Record.h"

namespace service {

class CatalogItemInfo : public Record {
    SERVICE_RECORD(CatalogItemInfo)
  public:
    int32_t catalogId = 0;
    Text catalogName;
};

class CatalogInfo : public Record {
    SERVICE_RECORD(CatalogInfo)
  public:
    Text catalogTag;
    std::optional<std::vector<std::shared_ptr<CatalogItemInfo>>>
        catalogArray;  // set by the catalogue screen
};

class ActivityInfo : public Record {
    SERVICE_RECORD(ActivityInfo)
  public:
    int32_t activityId = 0;
    Text activityURL;
    Text topMobileURL;
};

class TaskInfo : public Record {
    SERVICE_RECORD(TaskInfo)
  public:
    int32_t taskId = 0;
    int32_t status = 0;  // 0 not done, 1 reward to collect, 2 collected
    Text taskdesc;
    Text taskReward;
    int32_t getMoney = 0;
};

inline constexpr int32_t kFirstRechargeTaskId = 10000007;

class VODList : public Record {
    SERVICE_RECORD(VODList)
  public:
    int32_t songId = 0;
    Text songName;
    Text singer;
};

class MaoXianInfo : public Record {
    SERVICE_RECORD(MaoXianInfo)
  public:
    int32_t maoXianId = 0;  // set by hand from the list entry's "a"
    Text maoXianName;       // and "b"
};

class XiaoLaBaInfo : public Record {
    SERVICE_RECORD(XiaoLaBaInfo)
  public:
    int32_t userId = 0;
    Text nickname;
    Text content;
    double time = 0;
};

class PhotoInfo : public Record {
    SERVICE_RECORD(PhotoInfo)
  public:
    int32_t photoId = 0;
    Text photoName;
    Text description;
    Text photoURL;
    Text mobilethumburl;
    double uploadTime = 0;
    int32_t clicks = 0;
    int32_t comments = 0;
};

class CityInfo : public Record {
    SERVICE_RECORD(CityInfo)
  public:
    int32_t cityId = 0;
    int32_t parentId = 0;
    Text name;
};

}  // namespace service
