/*
 * Defines the field tables through which the JSON mapping reads and writes the plain list records
 * by name. The tables hold no logic: a member that is not listed here is neither filled from an
 * answer nor written out.
 */
#include "service/ListRecords.h"

namespace service {

// The kind given must match the member's declared type, because the mapping picks the type it
// accesses from the kind: Int for int32_t, Double for double, Text for Text. The member name
// doubles as the JSON key, so renaming a member changes what is read and sent. A RecordArray such
// as catalogArray is skipped when reading and has to be filled by hand.
SERVICE_ROOT_CLASS(CatalogItemInfo, SERVICE_FIELD(CatalogItemInfo, Int, catalogId),
                   SERVICE_FIELD(CatalogItemInfo, Text, catalogName))
SERVICE_ROOT_CLASS(CatalogInfo, SERVICE_FIELD(CatalogInfo, Text, catalogTag),
                   SERVICE_FIELD(CatalogInfo, RecordArray, catalogArray))
SERVICE_ROOT_CLASS(ActivityInfo, SERVICE_FIELD(ActivityInfo, Int, activityId),
                   SERVICE_FIELD(ActivityInfo, Text, activityURL),
                   SERVICE_FIELD(ActivityInfo, Text, topMobileURL))
SERVICE_ROOT_CLASS(TaskInfo, SERVICE_FIELD(TaskInfo, Int, taskId),
                   SERVICE_FIELD(TaskInfo, Int, status), SERVICE_FIELD(TaskInfo, Text, taskdesc),
                   SERVICE_FIELD(TaskInfo, Text, taskReward),
                   SERVICE_FIELD(TaskInfo, Int, getMoney))
SERVICE_ROOT_CLASS(VODList, SERVICE_FIELD(VODList, Int, songId),
                   SERVICE_FIELD(VODList, Text, songName), SERVICE_FIELD(VODList, Text, singer))
SERVICE_ROOT_CLASS(MaoXianInfo, SERVICE_FIELD(MaoXianInfo, Int, maoXianId),
                   SERVICE_FIELD(MaoXianInfo, Text, maoXianName))
SERVICE_ROOT_CLASS(XiaoLaBaInfo, SERVICE_FIELD(XiaoLaBaInfo, Int, userId),
                   SERVICE_FIELD(XiaoLaBaInfo, Text, nickname),
                   SERVICE_FIELD(XiaoLaBaInfo, Text, content),
                   SERVICE_FIELD(XiaoLaBaInfo, Double, time))
SERVICE_ROOT_CLASS(PhotoInfo, SERVICE_FIELD(PhotoInfo, Int, photoId),
                   SERVICE_FIELD(PhotoInfo, Text, photoName),
                   SERVICE_FIELD(PhotoInfo, Text, description),
                   SERVICE_FIELD(PhotoInfo, Text, photoURL),
                   SERVICE_FIELD(PhotoInfo, Text, mobilethumburl),
                   SERVICE_FIELD(PhotoInfo, Double, uploadTime),
                   SERVICE_FIELD(PhotoInfo, Int, clicks), SERVICE_FIELD(PhotoInfo, Int, comments))
SERVICE_ROOT_CLASS(CityInfo, SERVICE_FIELD(CityInfo, Int, cityId),
                   SERVICE_FIELD(CityInfo, Int, parentId), SERVICE_FIELD(CityInfo, Text, name))

}  // namespace service
