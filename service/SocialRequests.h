/*
 * Declares the social and album requests as records whose public fields the caller fills in after
 * construction. Requests that need the same fields derive from one another instead of declaring
 * them again, some of them from the user and store requests, which is why StoreRequests.h is
 * included. Each class declares its fields here and lists them again in its SERVICE_CLASS entry in
 * the .cpp, so the two must be kept in step.
 */
#pragma once
// Request records: Social (10003xxx) and album (10004xxx) functions. Creation sets the function
// code and the defaults; the caller fills the rest.

#include <string>

#include "service/HttpRequestParam.h"
#include "service/StoreRequests.h"

namespace service {

// Inherits userId from HttpRequestUserInfoParam and adds the ids to follow as text, unlike the
// single integer followedId of HttpRequestCheckFollowParam.
class HttpRequestFollowUserParam : public HttpRequestUserInfoParam {
    SERVICE_RECORD(HttpRequestFollowUserParam)
  public:
    HttpRequestFollowUserParam();

    Text followedIds;
};

class HttpRequestUnFollowUserParam : public HttpRequestUserInfoParam {
    SERVICE_RECORD(HttpRequestUnFollowUserParam)
  public:
    HttpRequestUnFollowUserParam();

    Text canceledId;
};

class HttpRequestFollowsParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestFollowsParam)
  public:
    HttpRequestFollowsParam();

    int32_t userId = 0;
    int32_t pageIndex = 0;
};

// Has the same fields as HttpRequestFollowsParam, so a change to that class changes this request
// too.
class HttpRequestFansParam : public HttpRequestFollowsParam {
    SERVICE_RECORD(HttpRequestFansParam)
  public:
    HttpRequestFansParam();
};

// The second base, HttpRequestCachedCDN, sets this request apart from the others here, as does its
// own getUrl, which writes the field values into the path.
class HttpRequestFansRankListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    SERVICE_RECORD(HttpRequestFansRankListParam)
  public:
    HttpRequestFansRankListParam();
    std::string getUrl() const override;

    int32_t userId = 0;
    int32_t slotType = 0;
};

class HttpRequestCheckFollowParam : public HttpRequestUserInfoParam {
    SERVICE_RECORD(HttpRequestCheckFollowParam)
  public:
    HttpRequestCheckFollowParam();

    int32_t followedId = 0;
};

// Derives from the task request only to share userId; a type test for HttpRequestTask matches this
// class as well.
class HttpRandomAnchor : public HttpRequestTask {
    SERVICE_RECORD(HttpRandomAnchor)
  public:
    HttpRandomAnchor();
};

class HttpRequestReportParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestReportParam)
  public:
    HttpRequestReportParam();

    int32_t userId = 0;
    int32_t reportId = 0;
    int32_t roomId = 0;
};

// Also the base of the cancel and check requests below, which differ from it only in their
// function code.
class HttpRequestSubscribeNotificationParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestSubscribeNotificationParam)
  public:
    HttpRequestSubscribeNotificationParam();

    int32_t userId = 0;
    int32_t roomId = 0;
};

class HttpRequestCancelNotificationParam : public HttpRequestSubscribeNotificationParam {
    SERVICE_RECORD(HttpRequestCancelNotificationParam)
  public:
    HttpRequestCancelNotificationParam();
};

class HttpRequestCheckNotificationParam : public HttpRequestSubscribeNotificationParam {
    SERVICE_RECORD(HttpRequestCheckNotificationParam)
  public:
    HttpRequestCheckNotificationParam();
};

class HttpRequestUploadPhotoParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestUploadPhotoParam)
  public:
    HttpRequestUploadPhotoParam();

    int32_t userId = 0;
    int32_t pictureType = 0;
};

class HttpRequestDeletePhotoParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestDeletePhotoParam)
  public:
    HttpRequestDeletePhotoParam();

    int32_t userId = 0;
    int32_t photoId = 0;
};

class HttpRequestAlbumParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestAlbumParam)
  public:
    HttpRequestAlbumParam();

    int32_t userId = 0;
    // The constructor replaces this 0, so a new record starts at -1.
    int32_t pageIndex = 0;
};

}  // namespace service
