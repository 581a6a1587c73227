/*
 * Gives each hall request its function code and defaults, registers the fields it adds to
 * HttpRequestParam, and builds the file path for those fetched from the CDN. The base constructor
 * has already set platform when the constructors here run. routeForRequest later appends getUrl()
 * to the CDN base, while the search request, which has no path, is posted to the entrance.
 */
#include "service/HallRequests.h"

#include "service/ClientSettings.h"
#include "service/DeviceIdentifier.h"
#include "service/JSONMapping.h"

namespace service {

HttpRequestOnlineCount::HttpRequestOnlineCount() {
    FuncTag = "10002001";
}
SERVICE_CLASS(HttpRequestOnlineCount, HttpRequestParam)
std::string HttpRequestOnlineCount::getUrl() const {
    // With platform 4 this gives "/I/10002001/P/platform-4/json.js".
    return formatCDNPath("/I/%@/P/platform-%d/json.js", FuncTag, {platform});
}

HttpRequestRoomListParam::HttpRequestRoomListParam() {
    FuncTag = "10002002";
    // Replaces the header's 0, so a caller that sets nothing asks for catalog 14.
    catalogId = 14;
}
SERVICE_CLASS(HttpRequestRoomListParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestRoomListParam, Int, catalogId),
              SERVICE_FIELD(HttpRequestRoomListParam, Int, start),
              SERVICE_FIELD(HttpRequestRoomListParam, Int, offset))
std::string HttpRequestRoomListParam::getUrl() const {
    // Values are matched to the "%d" marks by position only, so the list must keep the pattern's
    // order. The defaults give "catalogId-14_start-0_offset-0_platform-4".
    return formatCDNPath("/I/%@/P/catalogId-%d_start-%d_offset-%d_platform-%d/json.js", FuncTag,
                         {catalogId, start, offset, platform});
}

HttpRequestRankListParam::HttpRequestRankListParam() {
    FuncTag = "10002004";
    count = 20;
}
SERVICE_CLASS(HttpRequestRankListParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestRankListParam, Int, rankType),
              SERVICE_FIELD(HttpRequestRankListParam, Int, slotType),
              SERVICE_FIELD(HttpRequestRankListParam, Int, count))
std::string HttpRequestRankListParam::getUrl() const {
    // Untouched defaults give "rankType-0_slotType-0_count-20_platform-4".
    return formatCDNPath("/I/%@/P/rankType-%d_slotType-%d_count-%d_platform-%d/json.js", FuncTag,
                         {rankType, slotType, count, platform});
}

HttpRequestActivityParam::HttpRequestActivityParam() {
    FuncTag = "10002006";
    isTop = 1;
}
SERVICE_CLASS(HttpRequestActivityParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestActivityParam, Int, isTop))
std::string HttpRequestActivityParam::getUrl() const {
    return formatCDNPath("/I/%@/P/isTop-%d_platform-%d/json.js", FuncTag, {isTop, platform});
}

HttpRequestSearchParam::HttpRequestSearchParam() {
    FuncTag = "10002008";
}
// The search text travels in the JSON of the posted form, so it needs no place in a path.
SERVICE_CLASS(HttpRequestSearchParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestSearchParam, Text, fuzzyString))

HttpRequestThisWeekGiftListParam::HttpRequestThisWeekGiftListParam() {
    FuncTag = "10002009";
}
SERVICE_CLASS(HttpRequestThisWeekGiftListParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestThisWeekGiftListParam, Int, userType))
std::string HttpRequestThisWeekGiftListParam::getUrl() const {
    // The pattern is the same as for last week's list; only the function code, 10002009 against
    // 10002010, keeps the two paths apart.
    return formatCDNPath("/I/%@/P/userType-%d_platform-%d/json.js", FuncTag, {userType, platform});
}

HttpRequestLastWeekGiftListParam::HttpRequestLastWeekGiftListParam() {
    FuncTag = "10002010";
}
SERVICE_CLASS(HttpRequestLastWeekGiftListParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestLastWeekGiftListParam, Int, userType))
std::string HttpRequestLastWeekGiftListParam::getUrl() const {
    return formatCDNPath("/I/%@/P/userType-%d_platform-%d/json.js", FuncTag, {userType, platform});
}

HttpRequestCatalogParam::HttpRequestCatalogParam() {
    FuncTag = "10002017";
}
// Adds no fields of its own; platform, FuncTag and token come from the parent.
SERVICE_CLASS(HttpRequestCatalogParam, HttpRequestParam)
std::string HttpRequestCatalogParam::getUrl() const {
    return formatCDNPath("/I/%@/P/platform-%d/json.js", FuncTag, {platform});
}

}  // namespace service
