#pragma once
// A key window with a root screen, the fake service as every host, a virtual
// clock, recording partner accounts, preferences and secrets of each test's
// own, and helpers to drive the account screens.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "accounts/AccountServices.h"
#include "accounts/LoginStatusChangedDelegate.h"
#include "accounts/PartnerAuth.h"
#include "app/AppServices.h"
#include "app/DialogNavigationController.h"
#include "app/Overlays.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOBaseViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Render.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/Window.h"
#include "service/LoginUserInfoMgr.h"
#include "tests/support/fake/FakeService.h"
#include "tests/support/golden/Contrast.h"

namespace accountstest {

struct FakeAppDelegate : ui::ApplicationDelegate, RUXOAppDelegateProtocol {
    ui::ViewController* root = nullptr;
    int getAppType() override { return 2; }
    ui::ViewController* getRootViewController() override { return root; }
};

// A partner account that records what the screens ask of it; tests play
// the partner's answers through its delegate.
struct FakePartner : OtherPlatformAuth {
    explicit FakePartner(Kind k) : kind_(k) {}
    Kind kind() const override { return kind_; }
    void setDelegate(service::OtherPlatformAuthDelegate* d) override {
        delegate = dynamic_cast<OtherPlatformAuthDelegate*>(d);
    }
    void unAuthorize() override { ++unauthorized; }
    void authorizeWithParentView(ui::View* parent) override { authorizeParents.push_back(parent); }
    void updateQQVipInfo() override { ++vipUpdates; }
    bool isAuthorized() const override { return authorized; }
    bool isAuthValid() const override { return valid; }
    std::string getNickName() const override { return nickname; }
    void sendMessageTextAndImage(const std::string& text, const std::string& image) override {
        shared.emplace_back(text, image);
    }
    Kind kind_;
    OtherPlatformAuthDelegate* delegate = nullptr;
    std::vector<ui::View*> authorizeParents;
    int unauthorized = 0, vipUpdates = 0;
    bool authorized = false, valid = false;
    std::string nickname;
    std::vector<std::pair<std::string, std::string>> shared;
};

struct StatusListener : LoginStatusChangedDelegate {
    int changes = 0;
    void loginStatusChanged() override { ++changes; }
};

struct AutoLoginListener : AutoLoginDelegate {
    std::vector<bool> results;
    void autoLoginDidCompleted(bool success) override { results.push_back(success); }
};

class AccountsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Preferences and secrets start empty for every test, whatever ran before.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const char* data = std::getenv("SHOWROOM_DATA_DIR");
        storeDir = std::filesystem::path(data ? data : std::filesystem::temp_directory_path()) /
                   "tests" / (std::string(info->test_suite_name()) + "." + info->name());
        std::error_code ec;
        std::filesystem::remove_all(storeDir, ec);
        std::filesystem::create_directories(storeDir, ec);
        plat::UserDefaults::Standard().ReopenForTesting(storeDir.string());
        plat::CredentialStore::Shared().ReopenForTesting(storeDir.string());
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        gfx::SetResourceDirectories(
            {SHOWROOM_RESOURCES_DIR, std::string(SHOWROOM_RESOURCES_DIR) + "/images"});
        ASSERT_TRUE(service.Start());
        service.UseAsServiceHosts();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        root = std::make_shared<RUXOBaseViewController>();
        window->setRootViewController(root);
        app.root = root.get();
        ui::Application::sharedApplication().setDelegate(&app);
        mgr().resetForTesting();
        mgr().setRemoteNotificationRegistrar([](int) {});
        using K = service::PartnerKind;
        partners[0] = std::make_shared<FakePartner>(OtherPlatformAuth::Kind::SinaWeibo);
        partners[1] = std::make_shared<FakePartner>(OtherPlatformAuth::Kind::Tencent);
        partners[2] = std::make_shared<FakePartner>(OtherPlatformAuth::Kind::DuviZe);
        partners[3] = std::make_shared<FakePartner>(OtherPlatformAuth::Kind::VoroZud);
        K kinds[] = {K::SinaWeibo, K::Tencent, K::DuviZe, K::VoroZud};
        for (int i = 0; i < 4; ++i) {
            auto p = partners[i];
            mgr().setPartnerFactory(kinds[i], [p] { return p; });
        }
        AccountServices::shared().checkFirstRecharge = [this] { ++firstRechargeChecks; };
    }
    void TearDown() override {
        plat::DispatchQueue::WaitIdle(10);
        plat::RunLoop::Main().RunOnce(0);
        ui::AlertView::dismissAllForTesting();
        AccountServices::shared() = AccountServices{};
        mgr().resetForTesting();
        ui::Application::sharedApplication().setDelegate(nullptr);
        service.Stop();
        plat::RunLoop::Main().Reset();
        plat::UserDefaults::Standard().ReopenForTesting(storeDir.string());
        plat::CredentialStore::Shared().ReopenForTesting(storeDir.string());
        std::error_code ec;
        std::filesystem::remove_all(storeDir, ec);
    }

    // The logged-in user (id, token "tk<id>") with a saved password login.
    std::shared_ptr<service::MeInfo> logIn(int id = 7) {
        auto me = std::make_shared<service::MeInfo>();
        me->userId = id;
        me->token = "tk" + std::to_string(id);
        mgr().setUserDetailInfo(me);
        mgr().saveLogin(-2, "me", "pw", std::nullopt);
        return me;
    }
    static service::LoginUserInfoMgr& mgr() { return service::LoginUserInfoMgr::sharedInstance(); }
    static plat::UserDefaults& defaults() { return plat::UserDefaults::Standard(); }
    // Creates every partner object, as the partner rows and the start-up do.
    void preparePartners() {
        static OtherPlatformAuthDelegate nobody;
        mgr().prepareSinaWeibo(&nobody);
        mgr().prepareTencent(&nobody);
        mgr().prepareDuvize(&nobody);
        mgr().prepareVoroZud(&nobody);
    }
    FakePartner& sina() { return *partners[0]; }
    FakePartner& qq() { return *partners[1]; }

    // Presents a screen in a dialog over the root screen, as the shell does.
    void present(const std::shared_ptr<ui::ViewController>& vc) {
        ASSERT_TRUE(showFormSheetDlg(root.get(), vc, {540, 620}, false));
    }
    // Pumps the main loop until no screen transition runs.
    bool settleTransitions() {
        return runUntil([] { return ui::RunningTransitionCount() == 0; });
    }
    // Pumps the main loop until the condition holds (10 s of real time at most).
    bool runUntil(const std::function<bool()>& condition) {
        return plat::RunLoop::Main().RunUntil(condition, 10);
    }
    static std::vector<std::string> Toasts(ui::View* v) {
        std::vector<std::string> out;
        if (!v) return out;
        for (auto& s : v->subviews())
            if (auto* h = dynamic_cast<ui::ProgressHUD*>(s.get()); h && h->tag() == ToastView::kTag)
                out.push_back(h->detailsLabelText);
        return out;
    }
    static void clearToasts(ui::View* v) {
        for (auto& s : std::vector<ui::ViewPtr>(v->subviews()))
            if (s->tag() == ToastView::kTag) s->removeFromSuperview();
    }
    // Waits until a toast shows over the view; its text, or "" when none came.
    std::string waitForToast(ui::View* v) {
        if (!runUntil([&] { return !Toasts(v).empty(); })) return "";
        return Toasts(v).back();
    }
    static void tap(ui::Control* c) {
        c->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    static void type(ui::TextField* field, const std::string& text) {
        field->becomeFirstResponder();
        for (size_t i = 0; i < text.size();) {
            // One character (UTF-8 sequence) at a time, as a keyboard would.
            size_t n = 1;
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0xF0)
                n = 4;
            else if (c >= 0xE0)
                n = 3;
            else if (c >= 0xC0)
                n = 2;
            field->insertText(text.substr(i, n));
            i += n;
        }
    }
    // Writes the screen's picture; every label and button title on it reads.
    static void writePicture(ui::View* v, const std::string& name) {
        EXPECT_FALSE(ui::WritePicture(v, name).empty());
        EXPECT_EQ(testsupport::TextContrastFaults(v), "") << name;
    }
    // The entrance requests with this function code, their "parameter" objects.
    std::vector<nlohmann::json> sent(const std::string& funcTag) const {
        std::vector<nlohmann::json> out;
        for (auto& r : service.EntranceRequests(funcTag))
            if (r.parameter) out.push_back(*r.parameter);
        return out;
    }

    std::filesystem::path storeDir;
    plat::ScopedVirtualClock clock;
    plat::Reachability::ScopedOverride network{plat::NetworkStatus::ReachableViaWiFi};
    testsupport::FakeService service;
    FakeAppDelegate app;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RUXOBaseViewController> root;
    std::shared_ptr<FakePartner> partners[4];
    int firstRechargeChecks = 0;
};

}  // namespace accountstest
