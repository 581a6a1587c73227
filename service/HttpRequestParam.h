#pragma once
// Base of every server request record. Its declared fields, inherited ones
// included, are the request's JSON keys.

#include <initializer_list>
#include <string>
#include <string_view>

#include "service/Record.h"

namespace service {

class HttpRequestParam : public Record {
    SERVICE_RECORD(HttpRequestParam)
  public:
    HttpRequestParam();

    int32_t platform = 0;  // the client's platform code, 4
    Text FuncTag;          // the 8-digit function code
    Text token;            // the session token; left out while not set
};

// A request fetched as a static JSON file below the CDN base instead of being
// posted to the entrance. getUrl() is its path below that base.
class HttpRequestCachedCDN {
  public:
    virtual ~HttpRequestCachedCDN() = default;
    virtual std::string getUrl() const = 0;
};

// Fills a CDN path template: "%@" takes the function code, each "%d" the next
// integer in turn.
std::string formatCDNPath(std::string_view pattern, const Text& funcTag,
                          std::initializer_list<int32_t> values);

// The platform code every request carries.
inline constexpr int32_t kClientPlatform = 4;

}  // namespace service
