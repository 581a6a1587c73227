/*
 * Gives each user and store request its function code and its table of fields. A constructor sets
 * FuncTag, and the SERVICE_CLASS entry that follows names the parent and lists the added fields
 * with their kinds. Where one request extends another, the constructors run from base to derived
 * and the last code written stands. Two classes here, HttpRequestUserInfoParam and
 * HttpRequestTask, are also bases for requests in SocialRequests.cpp.
 */
#include "service/StoreRequests.h"

#include "service/ClientSettings.h"
#include "service/DeviceIdentifier.h"
#include "service/JSONMapping.h"

namespace service {

// This code holds only for a plain HttpRequestUserInfoParam. Subclasses such as HttpRequestMyProps
// and HttpRequestFollowUserParam overwrite it in their own constructors.
HttpRequestUserInfoParam::HttpRequestUserInfoParam() {
    FuncTag = "10005001";
}
// Subclasses leave userId out of their own entries because it is listed here, so renaming or
// removing it affects them too.
SERVICE_CLASS(HttpRequestUserInfoParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestUserInfoParam, Int, userId))

HttpRequestUpdateMyInfoParam::HttpRequestUpdateMyInfoParam() {
    FuncTag = "10005002";
}
// userId, gender and city are integers and start at 0, so a field the caller leaves alone cannot
// be told from one set to 0.
SERVICE_CLASS(HttpRequestUpdateMyInfoParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestUpdateMyInfoParam, Int, userId),
              SERVICE_FIELD(HttpRequestUpdateMyInfoParam, Text, nickname),
              SERVICE_FIELD(HttpRequestUpdateMyInfoParam, Int, gender),
              SERVICE_FIELD(HttpRequestUpdateMyInfoParam, Int, city))

HttpRequestVIP::HttpRequestVIP() {
    FuncTag = "10005010";
}
SERVICE_CLASS(HttpRequestVIP, HttpRequestParam, SERVICE_FIELD(HttpRequestVIP, Int, userId),
              SERVICE_FIELD(HttpRequestVIP, Int, propId),
              SERVICE_FIELD(HttpRequestVIP, Int, periodOfValidity),
              SERVICE_FIELD(HttpRequestVIP, Int, propPrice),
              SERVICE_FIELD(HttpRequestVIP, Int, referrerId))

HttpRequestBuyCar::HttpRequestBuyCar() {
    FuncTag = "10005011";
}
// Carries paging, ordering and category but no userId, unlike HttpRequestBuy below. sortMode is
// text, while orderBy is an integer.
SERVICE_CLASS(HttpRequestBuyCar, HttpRequestParam, SERVICE_FIELD(HttpRequestBuyCar, Int, pageIndex),
              SERVICE_FIELD(HttpRequestBuyCar, Int, numPerPage),
              SERVICE_FIELD(HttpRequestBuyCar, Int, orderBy),
              SERVICE_FIELD(HttpRequestBuyCar, Int, category),
              SERVICE_FIELD(HttpRequestBuyCar, Text, sortMode))

HttpRequestBuy::HttpRequestBuy() {
    FuncTag = "10005012";
}
// Every field is an integer that starts at 0, including referrerId and giveTo, so a caller with no
// value for them leaves 0 there.
SERVICE_CLASS(HttpRequestBuy, HttpRequestParam, SERVICE_FIELD(HttpRequestBuy, Int, userId),
              SERVICE_FIELD(HttpRequestBuy, Int, carId),
              SERVICE_FIELD(HttpRequestBuy, Int, validity),
              SERVICE_FIELD(HttpRequestBuy, Int, accessMode),
              SERVICE_FIELD(HttpRequestBuy, Int, referrerId),
              SERVICE_FIELD(HttpRequestBuy, Int, giveTo))

HttpRequestTACar::HttpRequestTACar() {
    FuncTag = "10005013";
}
SERVICE_CLASS(HttpRequestTACar, HttpRequestParam, SERVICE_FIELD(HttpRequestTACar, Int, userId))

HttpRequestRechargePromote::HttpRequestRechargePromote() {
    FuncTag = "10005014";
}
// Adds no fields of its own, but the entry still ties the class to its parent record.
SERVICE_CLASS(HttpRequestRechargePromote, HttpRequestParam)

HttpRequestMyProps::HttpRequestMyProps() {
    FuncTag = "10005019";
}
// userId comes from HttpRequestUserInfoParam, so there is nothing to list here.
SERVICE_CLASS(HttpRequestMyProps, HttpRequestUserInfoParam)

HttpRequestTask::HttpRequestTask() {
    FuncTag = "10005020";
}
// Lists userId once for the whole chain: HttpRequestCompleteTask, HttpCollectTheirPrizes and
// HttpRandomAnchor all inherit it.
SERVICE_CLASS(HttpRequestTask, HttpRequestParam, SERVICE_FIELD(HttpRequestTask, Int, userId))

HttpRequestCompleteTask::HttpRequestCompleteTask() {
    FuncTag = "10005021";
}
// Adds taskId to the inherited userId, so both must be filled in to name a user's task.
SERVICE_CLASS(HttpRequestCompleteTask, HttpRequestTask,
              SERVICE_FIELD(HttpRequestCompleteTask, Int, taskId))

HttpCollectTheirPrizes::HttpCollectTheirPrizes() {
    // Third constructor in the chain: FuncTag goes from 10005020 to 10005021 and ends at 10005022.
    FuncTag = "10005022";
}
// Uses the userId and taskId of its parents; only the code separates collecting from completing.
SERVICE_CLASS(HttpCollectTheirPrizes, HttpRequestCompleteTask)

HttpRequestMCGiftRankListParam::HttpRequestMCGiftRankListParam() {
    FuncTag = "10005025";
}
SERVICE_CLASS(HttpRequestMCGiftRankListParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestMCGiftRankListParam, Int, userId))

HttpRequestMoneyParam::HttpRequestMoneyParam() {
    FuncTag = "10005030";
}
SERVICE_CLASS(HttpRequestMoneyParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestMoneyParam, Int, userId))

HttpRequestSetDefaultCarParam::HttpRequestSetDefaultCarParam() {
    FuncTag = "10005033";
}
// Identifies the car by ucId, whereas HttpRequestBuy uses carId. ParkInfo carries both as separate
// fields, so they are not interchangeable.
SERVICE_CLASS(HttpRequestSetDefaultCarParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestSetDefaultCarParam, Int, userId),
              SERVICE_FIELD(HttpRequestSetDefaultCarParam, Int, ucId))

HttpRequestBindUserParam::HttpRequestBindUserParam() {
    FuncTag = "10005035";
}
// gtClientId is text, unlike the integer ids in the other requests here.
SERVICE_CLASS(HttpRequestBindUserParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestBindUserParam, Int, userId),
              SERVICE_FIELD(HttpRequestBindUserParam, Text, gtClientId))

HttpRequestChargedParam::HttpRequestChargedParam() {
    FuncTag = "10005036";
}
SERVICE_CLASS(HttpRequestChargedParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestChargedParam, Int, userId))

HttpRequestGetPlayerLiveStatusParam::HttpRequestGetPlayerLiveStatusParam() {
    FuncTag = "10005042";
}
SERVICE_CLASS(HttpRequestGetPlayerLiveStatusParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestGetPlayerLiveStatusParam, Int, userId))

HttpRequestLuckyIdListParam::HttpRequestLuckyIdListParam() {
    FuncTag = "10005045";
}
SERVICE_CLASS(HttpRequestLuckyIdListParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestLuckyIdListParam, Int, userId))

HttpRequestSetLuckyIdParam::HttpRequestSetLuckyIdParam() {
    FuncTag = "10005046";
}
SERVICE_CLASS(HttpRequestSetLuckyIdParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestSetLuckyIdParam, Int, userId),
              SERVICE_FIELD(HttpRequestSetLuckyIdParam, Int, luckyId))

}  // namespace service
