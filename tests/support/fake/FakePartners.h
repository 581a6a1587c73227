#pragma once
// Fake Sina Weibo and QQ open platforms served by a FakeService: their
// authorise pages (real HTML with an allow button and a refuse button), the
// code or token those pages hand out on the redirect address, and the APIs,
// which answer only for a token they issued. Used by the tests and the demo.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake/FakeService.h"

namespace testsupport {

struct FakePartnerUser {
    std::string id;  // Sina Weibo uid or QQ open id
    std::string nickname, picture, gender;  // gender: Sina Weibo "m"/"f", QQ "男"/"女"
};

struct FakePartnerOptions {
    std::string sinaPrefix = "/weibo", qqPrefix = "/qq";
    std::string sinaAppKey, sinaAppSecret, qqAppId;
    std::string appName = "Cantavo";  // shown on the authorise pages
    FakePartnerUser sinaUser{"1850001", "微博看客", "", "f"};
    FakePartnerUser qqUser{"OPENID0001", "QQ看客", "", "男"};
    double qqVipEnd = 0;  // seconds since 1970 the QQ membership ends; 0: not a member
    int tokenSeconds = 7776000;
};

// What the partners took: posts, shares and uploads, in order.
struct FakePartnerPost {
    std::string api;  // "statuses/update", "statuses/upload", "upload_pic", "add_share", "add_t", "add_pic_t"
    std::string text;  // status, summary or content
    std::string url;   // add_share's link
    std::string picture;
};

class FakePartners {
  public:
    FakePartners(FakeService& service, FakePartnerOptions options);

    // Base addresses of the two platforms (their clients' host settings).
    std::string sinaHost() const;
    std::string qqHost() const;
    // Paths of the authorise pages.
    std::string sinaAuthorizePath() const;
    std::string qqAuthorizePath() const;

    std::vector<FakePartnerPost> posts() const;

    struct State;

  private:
    FakeService& service_;
    FakePartnerOptions options_;
    std::shared_ptr<State> state_;
};

// Element ids of the buttons on both authorise pages.
inline constexpr const char* kFakePartnerAllowId = "allow";
inline constexpr const char* kFakePartnerDenyId = "deny";

}  // namespace testsupport
