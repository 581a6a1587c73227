#include "tools/demo-service/DemoPartners.h"

#include "platform/foundation/Config.h"

namespace demo {

void InstallDemoPartners(testsupport::FakeService& service) {
    const std::string base = service.BaseUrl();
    plat::Config::Set("WeChatHost", base + "/wechat");
    plat::Config::Set("WeChatAppId", "wxdemo");
    plat::Config::Set("MessageHost", base + "/sms");
    service.SetPathAnswer("/wechat/sendmsg", {200, R"({"errcode":0})"});
    service.SetPathAnswer("/sms/send", {200, R"({"sent":true})"});
}

}  // namespace demo
