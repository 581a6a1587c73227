#pragma once
// Request records: System functions (10007xxx) and the gift list (10009002). Creation sets the
// function code and the defaults; the caller fills the rest.

#include <string>

#include "service/HttpRequestParam.h"

namespace service {

class HttpRequestFeedback : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestFeedback)
  public:
    HttpRequestFeedback();

    int32_t userId = 0;
    Text content;
};

class HttpRequestVersion : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestVersion)
  public:
    HttpRequestVersion();

    int32_t versionCode = 0;
    Text versionName;
    int32_t sdkVersion = 0;
};

class HttpRequestDeviceAndIPAInfoParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestDeviceAndIPAInfoParam)
  public:
    HttpRequestDeviceAndIPAInfoParam();

    int32_t userId = 0;
    Text imei;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t ipVersion = 0;
    int32_t ipSource = 0;
    Text release;
    Text model;
};

class HttpRequestReviewingParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestReviewingParam)
  public:
    HttpRequestReviewingParam();
};

class HttpRequestGiftList : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestGiftList)
  public:
    HttpRequestGiftList();
};

}  // namespace service
