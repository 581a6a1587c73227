/*
 * Gives each account request its function code and describes its fields for the record mapping. A
 * constructor runs after those of its bases, so the code set by the most derived class is the one
 * that stays, while other defaults set by a base survive. Each SERVICE_CLASS entry names the
 * class, its parent and just the fields that class adds; the parent's entry covers the rest. A
 * field therefore has to be both declared in the header and listed here.
 */
#include "service/AccountRequests.h"

#include "service/ClientSettings.h"
#include "service/DeviceIdentifier.h"
#include "service/JSONMapping.h"

namespace service {

HttpCheckName::HttpCheckName() {
    // Codes are text and differ for every class in this file; a new record needs its own.
    FuncTag = "10001001";
}
SERVICE_CLASS(HttpCheckName, HttpRequestParam, SERVICE_FIELD(HttpCheckName, Text, username))

HttpRequestRegisterParam::HttpRequestRegisterParam() {
    FuncTag = "10001002";
    // The store ID is kept as text in the settings and turned into a number here. Both settings
    // are read at construction, so a later change does not reach a record already made.
    channel = textIntValue(clientSettings().storeID);
    deviceUId = deviceIdentifier();
}
SERVICE_CLASS(HttpRequestRegisterParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestRegisterParam, Text, username),
              SERVICE_FIELD(HttpRequestRegisterParam, Text, psword),
              SERVICE_FIELD(HttpRequestRegisterParam, Int, channel),
              SERVICE_FIELD(HttpRequestRegisterParam, Text, deviceUId))

HttpRequestLoginParam::HttpRequestLoginParam() {
    // The base constructor has already filled channel and deviceUId and set 10001002; only the
    // code is replaced.
    FuncTag = "10001003";
}
// No fields of its own, so it carries the same four as registration.
SERVICE_CLASS(HttpRequestLoginParam, HttpRequestRegisterParam)

HttpRequestChangePassword::HttpRequestChangePassword() {
    FuncTag = "10001005";
}
SERVICE_CLASS(HttpRequestChangePassword, HttpRequestParam,
              SERVICE_FIELD(HttpRequestChangePassword, Text, newpwd),
              SERVICE_FIELD(HttpRequestChangePassword, Text, oldpwd),
              SERVICE_FIELD(HttpRequestChangePassword, Int, userId))

HttpRequestOpenPlatformRegisterParam::HttpRequestOpenPlatformRegisterParam() {
    FuncTag = "10001006";
}
// Adds five fields to the four of the registration record, nine in all.
SERVICE_CLASS(HttpRequestOpenPlatformRegisterParam, HttpRequestRegisterParam,
              SERVICE_FIELD(HttpRequestOpenPlatformRegisterParam, Text, uuid),
              SERVICE_FIELD(HttpRequestOpenPlatformRegisterParam, Text, nickname),
              SERVICE_FIELD(HttpRequestOpenPlatformRegisterParam, Int, openPlatform),
              SERVICE_FIELD(HttpRequestOpenPlatformRegisterParam, Int, gender),
              SERVICE_FIELD(HttpRequestOpenPlatformRegisterParam, Text, photo))

HttpRequestOpenPlatformLoginParam::HttpRequestOpenPlatformLoginParam() {
    // The third value in a row: 10001002, then 10001006, then this one.
    FuncTag = "10001007";
}
SERVICE_CLASS(HttpRequestOpenPlatformLoginParam, HttpRequestOpenPlatformRegisterParam)

HttpRequestUpdateInfoAfterRegisterParam::HttpRequestUpdateInfoAfterRegisterParam() {
    FuncTag = "10001008";
}
// The deepest chain here: two fields on top of the nine inherited, with channel and deviceUId
// still filled by the registration constructor.
SERVICE_CLASS(HttpRequestUpdateInfoAfterRegisterParam, HttpRequestOpenPlatformRegisterParam,
              SERVICE_FIELD(HttpRequestUpdateInfoAfterRegisterParam, Int, userId),
              SERVICE_FIELD(HttpRequestUpdateInfoAfterRegisterParam, Text, followedIds))

HttpRequestGuestUIDParam::HttpRequestGuestUIDParam() {
    FuncTag = "10001011";
}
// This deviceUId is a separate field from the registration one, and the constructor does not fill
// it; the caller has to.
SERVICE_CLASS(HttpRequestGuestUIDParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestGuestUIDParam, Text, deviceUId))

HttpRequestUnifiedLoginParam::HttpRequestUnifiedLoginParam() {
    FuncTag = "10001013";
}
// Inherits the username, password, channel and device fields, so the last two arrive filled.
SERVICE_CLASS(HttpRequestUnifiedLoginParam, HttpRequestRegisterParam,
              SERVICE_FIELD(HttpRequestUnifiedLoginParam, Int, loginType),
              SERVICE_FIELD(HttpRequestUnifiedLoginParam, Text, uuid))

HttpRequestBindingQQParam::HttpRequestBindingQQParam() {
    FuncTag = "10001014";
}
SERVICE_CLASS(HttpRequestBindingQQParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestBindingQQParam, Int, userId),
              SERVICE_FIELD(HttpRequestBindingQQParam, Text, uuid),
              SERVICE_FIELD(HttpRequestBindingQQParam, Text, nickname))

HttpRequestBindingSinaWeiboParam::HttpRequestBindingSinaWeiboParam() {
    FuncTag = "10001015";
}
// Same three fields as its parent; the function code alone tells the two requests apart.
SERVICE_CLASS(HttpRequestBindingSinaWeiboParam, HttpRequestBindingQQParam)

HttpRequestUnbindingQQParam::HttpRequestUnbindingQQParam() {
    FuncTag = "10001016";
}
SERVICE_CLASS(HttpRequestUnbindingQQParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestUnbindingQQParam, Int, userId))

HttpRequestUnbindingSinaWeiboParam::HttpRequestUnbindingSinaWeiboParam() {
    FuncTag = "10001017";
}
SERVICE_CLASS(HttpRequestUnbindingSinaWeiboParam, HttpRequestUnbindingQQParam)

HttprequestGetBindAccountParam::HttprequestGetBindAccountParam() {
    FuncTag = "10001024";
}
// Derives from the unbinding record just to reuse userId; its own code replaces 10001016.
SERVICE_CLASS(HttprequestGetBindAccountParam, HttpRequestUnbindingQQParam)

HttpRequestLogoutParam::HttpRequestLogoutParam() {
    FuncTag = "10001025";
}
SERVICE_CLASS(HttpRequestLogoutParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestLogoutParam, Int, userId))

HttpRequestQQVipInfoParam::HttpRequestQQVipInfoParam() {
    FuncTag = "10001027";
}
// The one record here with a Double field.
SERVICE_CLASS(HttpRequestQQVipInfoParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestQQVipInfoParam, Int, userId),
              SERVICE_FIELD(HttpRequestQQVipInfoParam, Double, expireTime))

}  // namespace service
