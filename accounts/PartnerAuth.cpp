/*
 * Connects the partner accounts to the session manager and to the application's return addresses,
 * and asks the user to bind an account whose session is not valid. InstallPartnerFactories
 * registers how each partner object is made; the launch handlers it sets look the object up on
 * every call instead of keeping one. checkAuthStatus only shows the question: the answer comes
 * later through BindQuestion, which starts the login or reports a cancelled one.
 */
#include "accounts/PartnerAuth.h"

#include "accounts/DuviZeAuth.h"
#include "accounts/RUXOWXAPI.h"
#include "accounts/SinaWeiboAuth.h"
#include "accounts/TencentAuth.h"
#include "app/RUXOAppDelegate.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"
#include "service/LoginUserInfoMgr.h"

// The bind question's alert reports here; it lives as long as its partner.
struct OtherPlatformAuth::BindQuestion : ui::AlertViewDelegate {
    explicit BindQuestion(OtherPlatformAuth* owner) : owner(owner) {}
    // Index 0 is Cancel and 1 the bind button, in the order checkAuthStatus hands them to the
    // alert.
    void alertViewDidDismissWithButtonIndex(ui::AlertView*, int index) override {
        if (index == 0) {
            if (auto* d = owner->currentDelegate()) d->otherPlatformDidAuthCancelled(owner);
        } else if (index == 1) {
            owner->authorize();
        }
    }
    // Not owned: the partner holds this object through bindQuestion_, and a shared pointer back
    // would keep both alive for good.
    OtherPlatformAuth* owner;
    std::shared_ptr<ui::AlertView> alert;
};

bool OtherPlatformAuth::checkAuthStatus() {
    if (isAuthValid()) return true;
    // Made once and reused. The alert gets it as a plain pointer, so a member has to hold it after
    // this call returns.
    if (!bindQuestion_) bindQuestion_ = std::make_shared<BindQuestion>(this);
    // A valid session has returned already, so one that is still authorised here gets the wording
    // for an expired authorisation, and a missing one the wording for an unavailable
    // authorisation.
    const std::string title = isAuthorized()
                                  ? "您的" + accountName() + "未绑定（或授权已过期），是否绑定？"
                                  : "您的" + accountName() + "未绑定（或授权不可用），是否绑定？";
    bindQuestion_->alert =
        std::make_shared<ui::AlertView>(title, "", bindQuestion_.get(), plat::Localized("Cancel"),
                                        std::vector<std::string>{"绑定"});
    bindQuestion_->alert->show();
    return false;
}

void InstallPartnerFactories() {
    using service::PartnerKind;
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    mgr.setPartnerFactory(PartnerKind::SinaWeibo, [] { return std::make_shared<SinaWeiboAuth>(); });
    mgr.setPartnerFactory(PartnerKind::Tencent, [] { return std::make_shared<TencentAuth>(true); });
    mgr.setPartnerFactory(PartnerKind::DuviZe, [] { return std::make_shared<DuviZeAuth>(); });
    mgr.setPartnerFactory(PartnerKind::VoroZud, [] { return std::make_shared<VoroZudAuth>(); });
    mgr.setWeiXinFactory([] { return std::make_shared<RUXOWXAPI>(); });

    auto& launch = LaunchServices::shared();
    launch.sinaWeiboHandleOpenURL = [](const std::string& url) {
        // With no Weibo account, or an object of another class, the cast gives null and the
        // address is answered as not handled.
        auto sina = std::dynamic_pointer_cast<SinaWeiboAuth>(
            service::LoginUserInfoMgr::sharedInstance().sinaweibo());
        return sina && sina->handleOpenURL(url);
    };
    launch.sinaWeiboDidBecomeActive = [] {
        if (auto sina = std::dynamic_pointer_cast<SinaWeiboAuth>(
                service::LoginUserInfoMgr::sharedInstance().sinaweibo()))
            sina->applicationDidBecomeActive();
    };
    launch.weiXinHandleOpenURL = [](const std::string& url) {
        auto wx = std::dynamic_pointer_cast<RUXOWXAPI>(
            service::LoginUserInfoMgr::sharedInstance().weixin());
        return wx && wx->handleOpenURL(url);
    };
    // WeChat comes back through the application's URL entry, as it would
    // when switching back from the WeChat application.
    partners::WXApi::setReturnHandler([](const std::string& url) {
        // The address is copied because the task runs after this call, and the delegate is looked
        // up only then.
        plat::RunLoop::Main().Post([url] {
            auto& app = ui::Application::sharedApplication();
            if (auto* d = app.delegate()) d->applicationHandleOpenURL(&app, url);
        });
    });
}
