/*
 * Gives the system requests and the gift list their function codes and field tables. Each
 * constructor sets FuncTag, and each class stands directly on HttpRequestParam, so no code set
 * here is replaced by a subclass in this group.
 */
#include "service/SystemRequests.h"

#include "service/ClientSettings.h"
#include "service/DeviceIdentifier.h"
#include "service/JSONMapping.h"

namespace service {

HttpRequestFeedback::HttpRequestFeedback() {
    FuncTag = "10007001";
}
SERVICE_CLASS(HttpRequestFeedback, HttpRequestParam,
              SERVICE_FIELD(HttpRequestFeedback, Int, userId),
              SERVICE_FIELD(HttpRequestFeedback, Text, content))

HttpRequestVersion::HttpRequestVersion() {
    FuncTag = "10007002";
}
// versionCode and sdkVersion are integers, so dotted text such as 1.2.3 fits only in versionName.
SERVICE_CLASS(HttpRequestVersion, HttpRequestParam,
              SERVICE_FIELD(HttpRequestVersion, Int, versionCode),
              SERVICE_FIELD(HttpRequestVersion, Text, versionName),
              SERVICE_FIELD(HttpRequestVersion, Int, sdkVersion))

HttpRequestDeviceAndIPAInfoParam::HttpRequestDeviceAndIPAInfoParam() {
    FuncTag = "10007003";
}
// The screen sizes, ipVersion and ipSource are integers, while imei, release and model are text.
// The constructor reads nothing from the device, so the caller must supply them all.
SERVICE_CLASS(HttpRequestDeviceAndIPAInfoParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestDeviceAndIPAInfoParam, Int, userId),
              SERVICE_FIELD(HttpRequestDeviceAndIPAInfoParam, Text, imei),
              SERVICE_FIELD(HttpRequestDeviceAndIPAInfoParam, Int, screenWidth),
              SERVICE_FIELD(HttpRequestDeviceAndIPAInfoParam, Int, screenHeight),
              SERVICE_FIELD(HttpRequestDeviceAndIPAInfoParam, Int, ipVersion),
              SERVICE_FIELD(HttpRequestDeviceAndIPAInfoParam, Int, ipSource),
              SERVICE_FIELD(HttpRequestDeviceAndIPAInfoParam, Text, release),
              SERVICE_FIELD(HttpRequestDeviceAndIPAInfoParam, Text, model))

HttpRequestReviewingParam::HttpRequestReviewingParam() {
    FuncTag = "10007005";
}
// Adds no fields; the function code alone makes it a different request from HttpRequestGiftList.
SERVICE_CLASS(HttpRequestReviewingParam, HttpRequestParam)

HttpRequestGiftList::HttpRequestGiftList() {
    FuncTag = "10009002";
}
SERVICE_CLASS(HttpRequestGiftList, HttpRequestParam)

}  // namespace service
