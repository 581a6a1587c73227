/*
 * Declares the user and store requests as records with public fields, integers starting at 0. Most
 * stand directly on HttpRequestParam and declare their own userId, while a few share fields by
 * inheritance. Every field declared here also has an entry in the class's SERVICE_CLASS table in
 * the .cpp, and a new field needs both. Nothing here checks the values, so filling them in
 * correctly is up to the caller.
 */
#pragma once
// Request records: User and store functions (10005xxx). Creation sets the function code
// and the defaults; the caller fills the rest.

#include <string>

#include "service/HttpRequestParam.h"

namespace service {

// Serves both as a request and as a base: HttpRequestMyProps and three of the social requests
// build on its userId. A field added here appears in all of them.
class HttpRequestUserInfoParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestUserInfoParam)
  public:
    HttpRequestUserInfoParam();

    int32_t userId = 0;
};

class HttpRequestUpdateMyInfoParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestUpdateMyInfoParam)
  public:
    HttpRequestUpdateMyInfoParam();

    int32_t userId = 0;
    Text nickname;
    int32_t gender = 0;
    int32_t city = 0;
};

// propPrice and periodOfValidity are set by the caller along with propId; this class neither
// derives nor compares them.
class HttpRequestVIP : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestVIP)
  public:
    HttpRequestVIP();

    int32_t userId = 0;
    int32_t propId = 0;
    int32_t periodOfValidity = 0;
    int32_t propPrice = 0;
    int32_t referrerId = 0;
};

// numPerPage starts at 0, so the caller has to choose a page size as well as a page.
class HttpRequestBuyCar : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestBuyCar)
  public:
    HttpRequestBuyCar();

    int32_t pageIndex = 0;
    int32_t numPerPage = 0;
    int32_t orderBy = 0;
    int32_t category = 0;
    Text sortMode;
};

// Separate from HttpRequestVIP although both carry userId and referrerId; here the period is
// called validity and the item is named by carId.
class HttpRequestBuy : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestBuy)
  public:
    HttpRequestBuy();

    int32_t userId = 0;
    int32_t carId = 0;
    int32_t validity = 0;
    int32_t accessMode = 0;
    int32_t referrerId = 0;
    int32_t giveTo = 0;
};

class HttpRequestTACar : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestTACar)
  public:
    HttpRequestTACar();

    int32_t userId = 0;
};

// Has no fields to fill, so it is complete once constructed.
class HttpRequestRechargePromote : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestRechargePromote)
  public:
    HttpRequestRechargePromote();
};

// Differs from its base only in the function code, yet it can be passed wherever a
// HttpRequestUserInfoParam is accepted.
class HttpRequestMyProps : public HttpRequestUserInfoParam {
    SERVICE_RECORD(HttpRequestMyProps)
  public:
    HttpRequestMyProps();
};

// Base of HttpRequestCompleteTask here and of HttpRandomAnchor in SocialRequests.h, so changes to
// its fields reach beyond task requests.
class HttpRequestTask : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestTask)
  public:
    HttpRequestTask();

    int32_t userId = 0;
};

// Needs both the inherited userId and its own taskId.
class HttpRequestCompleteTask : public HttpRequestTask {
    SERVICE_RECORD(HttpRequestCompleteTask)
  public:
    HttpRequestCompleteTask();

    int32_t taskId = 0;
};

// Is also a HttpRequestCompleteTask by type; code that must tell the two apart has to look at
// FuncTag or the exact class.
class HttpCollectTheirPrizes : public HttpRequestCompleteTask {
    SERVICE_RECORD(HttpCollectTheirPrizes)
  public:
    HttpCollectTheirPrizes();
};

class HttpRequestMCGiftRankListParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestMCGiftRankListParam)
  public:
    HttpRequestMCGiftRankListParam();

    int32_t userId = 0;
};

class HttpRequestMoneyParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestMoneyParam)
  public:
    HttpRequestMoneyParam();

    int32_t userId = 0;
};

// ucId is the only car reference here; there is no carId field.
class HttpRequestSetDefaultCarParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestSetDefaultCarParam)
  public:
    HttpRequestSetDefaultCarParam();

    int32_t userId = 0;
    int32_t ucId = 0;
};

class HttpRequestBindUserParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestBindUserParam)
  public:
    HttpRequestBindUserParam();

    int32_t userId = 0;
    Text gtClientId;
};

class HttpRequestChargedParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestChargedParam)
  public:
    HttpRequestChargedParam();

    int32_t userId = 0;
};

class HttpRequestGetPlayerLiveStatusParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestGetPlayerLiveStatusParam)
  public:
    HttpRequestGetPlayerLiveStatusParam();

    int32_t userId = 0;
};

class HttpRequestLuckyIdListParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestLuckyIdListParam)
  public:
    HttpRequestLuckyIdListParam();

    int32_t userId = 0;
};

// Has the userId of HttpRequestLuckyIdListParam but is not derived from it, so a change to one
// does not carry over to the other.
class HttpRequestSetLuckyIdParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestSetLuckyIdParam)
  public:
    HttpRequestSetLuckyIdParam();

    int32_t userId = 0;
    int32_t luckyId = 0;
};

}  // namespace service
