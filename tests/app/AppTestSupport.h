/*
 * Gives screen tests a small application to run in: a visible window, a root screen and a delegate
 * that returns fixed answers. Logouts are counted, and automatic logins are kept as callbacks for
 * the test to finish itself. Time is virtual, so a test moves it on by running the main loop. The
 * services and the application delegate are process-wide and are put back after each test.
 */
#pragma once
// A key window with a root screen, an application delegate answering the
// shell's protocol, a virtual clock, and recording seams for the services.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppServices.h"
#include "app/Overlays.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOBaseViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/Window.h"

// The root pointer is not owned; the fixture sets it and keeps the screen alive. Tests change
// appType to switch the layout: 2 is the tablet form, 1 the phone form.
struct FakeAppDelegate : ui::ApplicationDelegate, RUXOAppDelegateProtocol {
    int appType = 2;
    ui::ViewController* root = nullptr;
    int rechargeViews = 0;
    int getAppType() override { return appType; }
    ui::ViewController* getRootViewController() override { return root; }
    // The comma counts the call first and then returns true, so callers see a deposit screen that
    // opened.
    bool showRechargeView() override { return ++rechargeViews, true; }
};

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The loop is tied to the thread running the test and then emptied, so nothing queued
        // earlier runs in this test.
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        gfx::SetResourceDirectories(
            {SHOWROOM_RESOURCES_DIR, std::string(SHOWROOM_RESOURCES_DIR) + "/images"});
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        root = std::make_shared<RUXOBaseViewController>();
        window->setRootViewController(root);
        app.root = root.get();
        ui::Application::sharedApplication().setDelegate(&app);
        // Starts from an empty set, not from the defaults. A test that reaches another service has
        // to install it first.
        AppServices::shared() = AppServices{};
        AppServices::shared().onUserLogout = [this] { ++logouts; };
        // The login does not end by itself. A test calls the stored function with true or false,
        // at the moment it chooses.
        AppServices::shared().autoLogin = [this](std::function<void(bool)> done) {
            autoLogins.push_back(done);
        };
    }
    void TearDown() override {
        // Alerts left open go first, while the window, the delegate and the services they may use
        // are still there.
        ui::AlertView::dismissAllForTesting();
        AppServices::shared() = AppServices::defaults();
        ui::Application::sharedApplication().setDelegate(nullptr);
        plat::RunLoop::Main().Reset();
    }
    void RunFor(double s) { plat::RunLoop::Main().RunFor(s); }
    // Pumps the loop until no screen transition (presentation, push, pop,
    // popover) runs.
    static bool SettleTransitions() {
        // Returns false if a transition is still running after 5 seconds, so callers should check
        // the result.
        return plat::RunLoop::Main().RunUntil([] { return ui::RunningTransitionCount() == 0; }, 5);
    }

    // Toasts (tag 99999) shown over a view, by text.
    static std::vector<std::string> Toasts(ui::View* v) {
        // Looks at direct subviews only, so a toast shown over a child view is not found through
        // its parent.
        std::vector<std::string> out;
        for (auto& s : v->subviews())
            if (auto* h = dynamic_cast<ui::ProgressHUD*>(s.get()); h && h->tag() == ToastView::kTag)
                out.push_back(h->detailsLabelText);
        return out;
    }
    static std::string OutputPath(const std::string& name) {
        auto dir = std::filesystem::path(SHOWROOM_BUILD_DIR) / "pictures";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    // Declared first, so virtual time is in force before the other members are built and until
    // they are destroyed.
    plat::ScopedVirtualClock clock;
    FakeAppDelegate app;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RUXOBaseViewController> root;
    int logouts = 0;
    std::vector<std::function<void(bool)>> autoLogins;
};
