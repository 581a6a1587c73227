/*
 * Gives each social and album request its function code and its table of fields. A constructor
 * stores the code in FuncTag, and the SERVICE_CLASS entry after it names the parent record and
 * lists the fields the class adds. Several requests extend another request to reuse its fields;
 * since base constructors run first, the derived constructor's code replaces the inherited one.
 * One request also builds its own URL path from its fields.
 */
#include "service/SocialRequests.h"

#include "service/ClientSettings.h"
#include "service/DeviceIdentifier.h"
#include "service/JSONMapping.h"

namespace service {

// The HttpRequestUserInfoParam constructor has already set FuncTag to 10005001 by the time this
// body runs, so the assignment must stay or the request would carry the parent's code.
HttpRequestFollowUserParam::HttpRequestFollowUserParam() {
    FuncTag = "10003001";
}
// Only followedIds is listed, because userId already stands in the parent's entry. The parent
// named here must match the C++ base class.
SERVICE_CLASS(HttpRequestFollowUserParam, HttpRequestUserInfoParam,
              SERVICE_FIELD(HttpRequestFollowUserParam, Text, followedIds))

HttpRequestUnFollowUserParam::HttpRequestUnFollowUserParam() {
    FuncTag = "10003002";
}
SERVICE_CLASS(HttpRequestUnFollowUserParam, HttpRequestUserInfoParam,
              SERVICE_FIELD(HttpRequestUnFollowUserParam, Text, canceledId))

HttpRequestFollowsParam::HttpRequestFollowsParam() {
    FuncTag = "10003003";
}
SERVICE_CLASS(HttpRequestFollowsParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestFollowsParam, Int, userId),
              SERVICE_FIELD(HttpRequestFollowsParam, Int, pageIndex))

HttpRequestFansParam::HttpRequestFansParam() {
    FuncTag = "10003004";
}
// Adds no fields: userId and pageIndex come from HttpRequestFollowsParam, and only the function
// code tells the two requests apart.
SERVICE_CLASS(HttpRequestFansParam, HttpRequestFollowsParam)

HttpRequestFansRankListParam::HttpRequestFansRankListParam() {
    FuncTag = "10003013";
}
SERVICE_CLASS(HttpRequestFansRankListParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestFansRankListParam, Int, userId),
              SERVICE_FIELD(HttpRequestFansRankListParam, Int, slotType))
std::string HttpRequestFansRankListParam::getUrl() const {
    // The arguments follow the order of the placeholders, so the two must change together. With
    // slotType 2, userId 7 and platform 3 the path is
    // /I/10003013/P/slotType-2_userId-7_platform-3/json.js. Fields are read at the time of the
    // call, so set them first.
    return formatCDNPath("/I/%@/P/slotType-%d_userId-%d_platform-%d/json.js", FuncTag,
                         {slotType, userId, platform});
}

HttpRequestCheckFollowParam::HttpRequestCheckFollowParam() {
    FuncTag = "10003014";
}
SERVICE_CLASS(HttpRequestCheckFollowParam, HttpRequestUserInfoParam,
              SERVICE_FIELD(HttpRequestCheckFollowParam, Int, followedId))

HttpRandomAnchor::HttpRandomAnchor() {
    FuncTag = "10003015";
}
// The parent is a store request, HttpRequestTask, which supplies userId; its code 10005020 is
// replaced by 10003015.
SERVICE_CLASS(HttpRandomAnchor, HttpRequestTask)

HttpRequestReportParam::HttpRequestReportParam() {
    FuncTag = "10003016";
}
SERVICE_CLASS(HttpRequestReportParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestReportParam, Int, userId),
              SERVICE_FIELD(HttpRequestReportParam, Int, reportId),
              SERVICE_FIELD(HttpRequestReportParam, Int, roomId))

HttpRequestSubscribeNotificationParam::HttpRequestSubscribeNotificationParam() {
    FuncTag = "10003017";
}
SERVICE_CLASS(HttpRequestSubscribeNotificationParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestSubscribeNotificationParam, Int, userId),
              SERVICE_FIELD(HttpRequestSubscribeNotificationParam, Int, roomId))

HttpRequestCancelNotificationParam::HttpRequestCancelNotificationParam() {
    FuncTag = "10003018";
}
// Takes userId and roomId from the subscribe request, as the check request below does, so a field
// added there reaches all three.
SERVICE_CLASS(HttpRequestCancelNotificationParam, HttpRequestSubscribeNotificationParam)

HttpRequestCheckNotificationParam::HttpRequestCheckNotificationParam() {
    FuncTag = "10003019";
}
SERVICE_CLASS(HttpRequestCheckNotificationParam, HttpRequestSubscribeNotificationParam)

HttpRequestUploadPhotoParam::HttpRequestUploadPhotoParam() {
    FuncTag = "10004001";
}
SERVICE_CLASS(HttpRequestUploadPhotoParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestUploadPhotoParam, Int, userId),
              SERVICE_FIELD(HttpRequestUploadPhotoParam, Int, pictureType))

HttpRequestDeletePhotoParam::HttpRequestDeletePhotoParam() {
    FuncTag = "10004002";
}
SERVICE_CLASS(HttpRequestDeletePhotoParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestDeletePhotoParam, Int, userId),
              SERVICE_FIELD(HttpRequestDeletePhotoParam, Int, photoId))

HttpRequestAlbumParam::HttpRequestAlbumParam() {
    FuncTag = "10004003";
    // Constructor bodies run after member initializers, so this replaces the 0 given in the
    // header; a caller that sets no page sends the request off with -1 as its pageIndex.
    pageIndex = -1;
}
SERVICE_CLASS(HttpRequestAlbumParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestAlbumParam, Int, userId),
              SERVICE_FIELD(HttpRequestAlbumParam, Int, pageIndex))

}  // namespace service
