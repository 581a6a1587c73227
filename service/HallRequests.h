/*
 * Declares request records whose base classes decide how they travel: one that also derives from
 * HttpRequestCachedCDN is fetched by its getUrl() path, one with HttpRequestParam alone is posted
 * as a form. Zeros given to the members here are starting values, and the constructors then
 * replace some of them.
 */
#pragma once
// Request records: Hall functions (10002xxx); eight of them are fetched from the CDN. Creation sets
// the function code and the defaults; the caller fills the rest.

#include <string>

#include "service/HttpRequestParam.h"

namespace service {

// routeForRequest finds the second base by dynamic_cast, so the record can be handed over as a
// plain HttpRequestParam and still reach its path.
class HttpRequestOnlineCount : public HttpRequestParam, public HttpRequestCachedCDN {
    SERVICE_RECORD(HttpRequestOnlineCount)
  public:
    HttpRequestOnlineCount();
    std::string getUrl() const override;
};

// A CDN exchange has an empty body, so only values written into getUrl() reach the server. A field
// added here has to be added to the path as well.
class HttpRequestRoomListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    SERVICE_RECORD(HttpRequestRoomListParam)
  public:
    HttpRequestRoomListParam();
    std::string getUrl() const override;

    int32_t catalogId = 0;
    int32_t start = 0;
    int32_t offset = 0;
};

class HttpRequestRankListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    SERVICE_RECORD(HttpRequestRankListParam)
  public:
    HttpRequestRankListParam();
    std::string getUrl() const override;

    int32_t rankType = 0;
    int32_t slotType = 0;
    // The constructor raises this to 20.
    int32_t count = 0;
};

class HttpRequestActivityParam : public HttpRequestParam, public HttpRequestCachedCDN {
    SERVICE_RECORD(HttpRequestActivityParam)
  public:
    HttpRequestActivityParam();
    std::string getUrl() const override;

    // The constructor sets this to 1.
    int32_t isTop = 0;
};

class HttpRequestSearchParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestSearchParam)
  public:
    HttpRequestSearchParam();

    // Starts unset; the constructor fills in only the function code.
    Text fuzzyString;
};

class HttpRequestThisWeekGiftListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    SERVICE_RECORD(HttpRequestThisWeekGiftListParam)
  public:
    HttpRequestThisWeekGiftListParam();
    std::string getUrl() const override;

    int32_t userType = 0;
};

class HttpRequestLastWeekGiftListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    SERVICE_RECORD(HttpRequestLastWeekGiftListParam)
  public:
    HttpRequestLastWeekGiftListParam();
    std::string getUrl() const override;

    int32_t userType = 0;
};

class HttpRequestCatalogParam : public HttpRequestParam, public HttpRequestCachedCDN {
    SERVICE_RECORD(HttpRequestCatalogParam)
  public:
    HttpRequestCatalogParam();
    std::string getUrl() const override;
};

}  // namespace service
