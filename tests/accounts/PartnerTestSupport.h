/*
 * Runs the partner accounts against a local fake service and records what they report. The
 * fixture's set-up writes the hosts, keys and redirect addresses to plat::Config, installs the
 * partner factories and prepares canned answers. A test then prepares an account with the
 * listener, starts a login below the parent view and reads the outcome from the listener. The
 * settings live outside the fixture, so tear-down clears the keys noted during set-up.
 */
#pragma once
// The real Sina Weibo, QQ and WeChat accounts against fake partners on the
// fake service, and a listener recording what they report.

#include "AccountsTestSupport.h"
#include "accounts/PartnerLoginPages.h"
#include "accounts/PartnerSettings.h"
#include "accounts/RUXOWXAPI.h"
#include "accounts/SinaWeiboAuth.h"
#include "accounts/TencentAuth.h"
#include "app/RUXOAppDelegate.h"
#include "platform/foundation/Config.h"
#include "platform/net/HttpClient.h"

namespace accountstest {

struct Listener : OtherPlatformAuthDelegate {
    // Returned by answersDidBindCompleted(). Tests that expect entries in binds set it before they
    // start the login.
    bool bindAnswered = false;
    int authorized = 0, cancelled = 0, unauthorized = 0;
    // An entry without a value records a failed profile, so the size counts reports and not
    // successes.
    std::vector<std::optional<nlohmann::json>> profiles;
    // The value is the error text; std::nullopt records a binding that succeeded.
    std::vector<std::optional<std::string>> binds;
    std::vector<bool> sent, vip;
    void otherPlatformDidAutherized(OtherPlatformAuth*) override { ++authorized; }
    void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth*,
                                                const std::optional<nlohmann::json>& p) override {
        profiles.push_back(p);
    }
    void otherPlatformDidAuthCancelled(OtherPlatformAuth*) override { ++cancelled; }
    bool answersDidBindCompleted() const override { return bindAnswered; }
    void otherPlatformDidBindCompleted(OtherPlatformAuth*,
                                       const std::optional<std::string>& e) override {
        binds.push_back(e);
    }
    void otherPlatformDidUnauthorized(OtherPlatformAuth*) override { ++unauthorized; }
    void otherPlatformDidSendMsgCompleted(OtherPlatformAuth*, bool ok) override {
        sent.push_back(ok);
    }
    void otherPlatformDidUpdateQQVipInfo(OtherPlatformAuth*, bool ok) override {
        vip.push_back(ok);
    }
};

inline gfx::ImagePtr Solid(int w, int h) {
    // Widening w first makes the whole product a size_t. A 4 by 4 picture takes 64 bytes, and each
    // pixel ends up as 33 ff ff ff.
    std::vector<uint8_t> rgba(size_t(w) * h * 4, 0xff);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 0x33;
    return gfx::Image::Create(w, h, std::move(rgba));
}

inline const std::string kPng = [] {
    auto png = Solid(4, 4)->EncodePNG();
    // Built from iterators because PNG data holds zero bytes, which would cut a C string short.
    return std::string(png.begin(), png.end());
}();

class PartnerLoginTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        using namespace partner_settings;
        for (auto [key, value] : std::vector<std::pair<const char*, std::string>>{
                 {partners::SinaWeibo::kHostSetting, service.BaseUrl() + "/weibo"},
                 {partners::TencentOAuth::kHostSetting, service.BaseUrl() + "/qq"},
                 {partners::WXApi::kHostSetting, service.BaseUrl() + "/wechat"},
                 {kSinaWeiboAppKey, "1234"},
                 {kSinaWeiboAppSecret, "0123456789abcdef0123456789abcdef"},
                 {kSinaWeiboRedirectURI, service.BaseUrl() + "/weibo-back"},
                 {kQQAppId, "100200"},
                 {kQQRedirectURI, service.BaseUrl() + "/qq-back"},
                 {kWebSiteUrl, "http://www.example"},
                 {kTencentWeiboAccount, "@cantavo_tw"},
                 {kWeChatAppId, "wxabc"}}) {
            plat::Config::Set(key, value);
            // Keeps the bare pointer, so each key has to outlive the test; tear-down clears
            // exactly these.
            configured.push_back(key);
        }
        InstallPartnerFactories();
        parent = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
        window->addSubview(parent);
        service.SetPathAnswer("/weibo/oauth2/access_token",
                              {200, R"({"access_token":"tok-1","expires_in":3600,"uid":"55"})"});
        service.SetPathAnswer("/weibo/2/users/show.json",
                              {200, R"({"name":"微博用户","profile_image_url":"http://p/1.png",
                                        "gender":"f"})"});
        service.SetPathAnswer("/weibo/2/statuses/update.json", {200, R"({"id":1})"});
        service.SetPathAnswer("/weibo/2/statuses/upload.json", {200, R"({"id":2})"});
        service.SetPathAnswer("/qq/user/get_user_info",
                              {200, R"({"ret":0,"nickname":"QQ用户","figureurl_2":"http://q/2.png",
                                        "gender":"男"})"});
    }
    void TearDown() override {
        // The handler is set on the class and not on an account, so it would otherwise stay in
        // place after this test.
        partners::WXApi::setReturnHandler(nullptr);
        for (auto* key : configured) plat::Config::Clear(key);
        AccountsTest::TearDown();
    }
    std::shared_ptr<SinaWeiboAuth> prepareSina() {
        return std::dynamic_pointer_cast<SinaWeiboAuth>(mgr().prepareSinaWeibo(&listener));
    }
    std::shared_ptr<TencentAuth> prepareQQ() {
        return std::dynamic_pointer_cast<TencentAuth>(mgr().prepareTencent(&listener));
    }
    // The login page shown somewhere below `v`.
    static std::shared_ptr<WebAuthorizeView> pageIn(ui::View* v) {
        // Searches depth first and returns the first page found, or null. The view passed in is
        // not itself tested, and it must not be null.
        for (auto& sub : v->subviews()) {
            if (auto page = std::dynamic_pointer_cast<WebAuthorizeView>(sub)) return page;
            if (auto page = pageIn(sub.get())) return page;
        }
        return nullptr;
    }
    // Starts a login once the previous page has left the screen.
    std::shared_ptr<WebAuthorizeView> login(OtherPlatformAuth& partner) {
        // An old page still on screen would be found first below and returned as if it were the
        // new one.
        EXPECT_TRUE(runUntil([&] { return !pageIn(parent.get()); }));
        partner.authorizeWithParentView(parent.get());
        return pageIn(parent.get());
    }
    std::vector<const char*> configured;
    std::shared_ptr<ui::View> parent;
    Listener listener;
};

}  // namespace accountstest
