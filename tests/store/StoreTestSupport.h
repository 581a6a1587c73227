/*
 * Gives store tests a known starting state in a process whose singletons outlive a single test.
 * SetUp resets the run loop, services, purchase backend and stored defaults, then logs in a user
 * with 1000 coins. The delegate records what the store asks of the application instead of opening
 * screens. TearDown first lets outstanding work finish and then releases the shared managers, so
 * derived fixtures call the base SetUp first and the base TearDown last.
 */
#pragma once
// A key window with a root screen, a logged-in user, the fake service on
// 127.0.0.1, the store stand-in and counters for the change notification.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppServices.h"
#include "app/DialogNavigationController.h"
#include "app/Overlays.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOBaseViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "platform/storekit/StoreKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "service/LoginUserInfoMgr.h"
#include "store/FirstRechargeManager.h"
#include "store/InAppPurchaseManager.h"
#include "tests/support/fake/FakeService.h"

// Answers as the application delegate but opens nothing: it counts or stores the requests and
// reports success, so the caller goes on as if the screen had appeared.
struct StoreAppDelegate : ui::ApplicationDelegate, RUXOAppDelegateProtocol {
    // Not owned. A fixture that replaces its root screen must update this pointer too.
    ui::ViewController* root = nullptr;
    int rechargeViews = 0;
    int getAppType() override { return 2; }
    ui::ViewController* getRootViewController() override { return root; }
    bool showRechargeView() override { return ++rechargeViews, true; }
    bool showUPPayDialogWithTraceNumber(const std::string& orderId,
                                        const std::string& tradeNumber) override {
        upPayDialogs.emplace_back(orderId, tradeNumber);
        return true;
    }
    bool setModalViewController(std::weak_ptr<ui::ViewController> screen) override {
        modal = std::move(screen);
        return true;
    }
    std::vector<std::pair<std::string, std::string>> upPayDialogs;
    // Held weakly, so recording a screen does not keep it alive after it is closed.
    std::weak_ptr<ui::ViewController> modal;
};

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The loop is bound to the test's thread, because RunUntil pumps it from there, and is
        // emptied of work left by an earlier test.
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        gfx::SetResourceDirectories(
            {SHOWROOM_RESOURCES_DIR, std::string(SHOWROOM_RESOURCES_DIR) + "/images"});
        // If the service does not start, the assertion ends SetUp and the test body is skipped,
        // but TearDown still runs.
        ASSERT_TRUE(service.Start());
        service.UseAsServiceHosts();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        root = std::make_shared<RUXOBaseViewController>();
        window->setRootViewController(root);
        app.root = root.get();
        ui::Application::sharedApplication().setDelegate(&app);
        AppServices::shared() = AppServices::defaults();
        sk::StoreBackend::shared().resetForTesting();
        // Purchases kept by an earlier test of this process.
        std::filesystem::remove_all(plat::Bundle::Main().DataDirectory() + "/iap-ledger");
        auto& d = plat::UserDefaults::Standard();
        d.setBoolForKey(true, "HaveCheckReviewState");
        d.setBoolForKey(false, "ReviewState");
        // Starts each test as a user without a deposit, for whom a shortage of coins brings the
        // first-deposit offer rather than the alert.
        d.setBoolForKey(false, "isCharged");
        auto me = std::make_shared<service::MeInfo>();
        me->userId = 7;
        me->token = "tok-7";
        me->nickname = "Lin";
        me->money = 1000;
        service::LoginUserInfoMgr::sharedInstance().setUserDetailInfo(me);
        // Registered after the user is set, so the counter covers what the test itself causes.
        notified = plat::NotificationCenter::Default().AddObserver(
            this, "kMyInfoChangedNotification", nullptr, [this](const plat::Notification& n) {
                ++notifications;
                lastNotificationObject = n.object;
            });
    }
    void TearDown() override {
        // Background work is waited for first and the loop then runs briefly, so that results it
        // posted are handled while the screens and managers still exist.
        plat::DispatchQueue::WaitIdle(10);
        plat::RunLoop::Main().RunFor(0.1);
        // The observer's callback captures this fixture and must be gone before the fixture is
        // destroyed.
        plat::NotificationCenter::Default().RemoveObserver(this);
        ui::AlertView::dismissAllForTesting();
        InAppPurchaseManager::releaseInstance();
        FirstRechargeManager::releaseInstance();
        ui::Application::sharedApplication().setDelegate(nullptr);
        service::LoginUserInfoMgr::sharedInstance().resetForTesting();
        plat::RunLoop::Main().Reset();
        service.Stop();
    }

    // Pumps the main loop until the condition holds or the timeout in seconds passes; false means
    // it timed out. Answers are handled while it runs, so tests wait here and do not sleep.
    bool RunUntil(const std::function<bool()>& cond, double timeout = 10) {
        return plat::RunLoop::Main().RunUntil(cond, timeout);
    }
    long long Money() {
        return service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money;
    }
    // Toasts shown over a view, by text.
    static std::vector<std::string> Toasts(ui::View* v) {
        std::vector<std::string> out;
        if (!v) return out;
        // Looks at direct subviews and needs both the type and the tag, because other progress
        // displays can share the type.
        for (auto& s : v->subviews())
            if (auto* h = dynamic_cast<ui::ProgressHUD*>(s.get()); h && h->tag() == ToastView::kTag)
                out.push_back(h->detailsLabelText);
        return out;
    }
    std::vector<std::string> RootToasts() { return Toasts(root->view()); }
    static std::string PicturePath(const std::string& name) {
        auto dir = std::filesystem::path(SHOWROOM_BUILD_DIR) / "pictures" / "store";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }
    // The parameters of the latest request with this tag, or empty if none was sent, so check it
    // before dereferencing when the request is in doubt.
    std::optional<nlohmann::json> LastParameter(const std::string& funcTag) {
        auto sent = service.EntranceRequests(funcTag);
        if (sent.empty()) return std::nullopt;
        return sent.back().parameter;
    }

    testsupport::FakeService service;
    StoreAppDelegate app;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RUXOBaseViewController> root;
    plat::NotificationCenter::ObserverId notified{};
    int notifications = 0;
    // Kept for comparing addresses and not for use: the sender may be gone by then, and null is a
    // valid value.
    const void* lastNotificationObject = nullptr;
};
