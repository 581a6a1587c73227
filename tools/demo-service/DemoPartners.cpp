#include "tools/demo-service/DemoPartners.h"

#include <map>
#include <memory>
#include <mutex>

#include "accounts/PartnerSettings.h"
#include "platform/foundation/Config.h"
#include "platform/partners/MessageComposer.h"
#include "platform/partners/SinaWeibo.h"
#include "platform/partners/TencentOAuth.h"
#include "platform/partners/WXApi.h"
#include "tests/support/fake/FakePartners.h"
#include "tools/demo-service/DemoPictures.h"

namespace demo {

namespace {

// The demo account's bindings, so the binding screen lists what was bound.
struct Bindings {
    std::mutex mutex;
    // Holds at most one nickname per type, so binding again replaces the old one. The key's
    // presence is what marks a type as bound, even when the nickname is empty.
    std::map<int, std::string> nicknames;  // type (1 QQ, 2 Sina Weibo) -> partner nickname
};

}  // namespace

void InstallDemoPartners(testsupport::FakeService& service) {
    const std::string base = service.BaseUrl();
    testsupport::FakePartnerOptions options;
    options.sinaAppKey = "3721";
    options.sinaAppSecret = "5fcda2c44a01ef27972d233a43039e11";
    options.qqAppId = "100200300";
    options.sinaUser.picture = base + "/static/partner/weibo.png";
    options.qqUser.picture = base + "/static/partner/qq.png";
    service.SetStaticFile("/static/partner/weibo.png", DrawPicture(31, "微博", 100));
    service.SetStaticFile("/static/partner/qq.png", DrawPicture(37, "QQ", 100));
    options.qqVipEnd = 1893456000;  // 2030-01-01
    // The handlers keep what they need; the object itself may go.
    testsupport::FakePartners partners(service, options);

    using namespace partner_settings;
    plat::Config::Set(partners::SinaWeibo::kHostSetting, partners.sinaHost());
    plat::Config::Set(partners::TencentOAuth::kHostSetting, partners.qqHost());
    // These are the same option values the fake partners were built with, so both sides agree on
    // the keys.
    plat::Config::Set(kSinaWeiboAppKey, options.sinaAppKey);
    plat::Config::Set(kSinaWeiboAppSecret, options.sinaAppSecret);
    plat::Config::Set(kSinaWeiboRedirectURI, base + "/weibo-back");
    plat::Config::Set(kQQAppId, options.qqAppId);
    plat::Config::Set(kQQRedirectURI, base + "/qq-back");
    plat::Config::Set(kWebSiteUrl, base + "/site");
    plat::Config::Set(kTencentWeiboAccount, "@cantavo");
    plat::Config::Set(partners::WXApi::kHostSetting, base + "/wechat");
    plat::Config::Set(kWeChatAppId, "wxdemo");
    plat::Config::Set(partners::MessageComposeViewController::kHostSetting, base + "/sms");
    service.SetPathAnswer("/wechat/sendmsg", {200, R"({"errcode":0})"});
    service.SetPathAnswer("/sms/send", {200, R"({"sent":true})"});

    // Shared ownership keeps the map alive after this function returns, for as long as a handler
    // holds it.
    auto bindings = std::make_shared<Bindings>();
    for (auto [tag, type] : {std::pair{"10001014", 1}, std::pair{"10001015", 2}}) {
        // The init-capture copies the structured binding into the closure, as C++17 cannot capture
        // one by name. Tag 10001014 thus stores under type 1 and 10001015 under type 2.
        service.SetEntranceHandler(tag, [bindings, type = type](
                                            const testsupport::RecordedRequest& r) {
            std::lock_guard<std::mutex> lock(bindings->mutex);
            const auto& p = r.parameter;
            // The key is checked before the lookup because [] on a const json with an absent key
            // is undefined. A missing or non-string nickname is stored as an empty one.
            bindings->nicknames[type] = p && p->contains("nickname") && (*p)["nickname"].is_string()
                                            ? (*p)["nickname"].get<std::string>()
                                            : std::string();
            return testsupport::Answer(200, R"({"TagCode":0})");
        });
    }
    for (auto [tag, type] : {std::pair{"10001016", 1}, std::pair{"10001017", 2}}) {
        service.SetEntranceHandler(tag, [bindings, type = type](const testsupport::RecordedRequest&) {
            std::lock_guard<std::mutex> lock(bindings->mutex);
            // Erasing a type that is not bound does nothing, so a repeated unbind gets the same
            // answer.
            bindings->nicknames.erase(type);
            return testsupport::Answer(200, R"({"TagCode":0})");
        });
    }
    service.SetEntranceHandler("10001024", [bindings](const testsupport::RecordedRequest&) {
        std::lock_guard<std::mutex> lock(bindings->mutex);
        // An explicit array makes an empty listing come out as [] instead of null. The map's order
        // puts type 1 before type 2.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [type, nickname] : bindings->nicknames)
            list.push_back({{"type", type}, {"nickname", nickname}});
        return testsupport::Answer(200, nlohmann::json{{"TagCode", 0}, {"boundAccounts", list}}.dump());
    });
}

}  // namespace demo
