/*
 * Each test gets its own launched client. SetUp brings up the X server, then the demo service,
 * then the app and its window, and finds that window by title through the input driver. Tests wait
 * with RunUntil, which turns the main run loop, and look into the running app through Hall and
 * Room.
 */
#pragma once
// The client program in a real window on an X server of the test's own,
// against the bundled demo service: the set-up both window test programs
// share.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/RUXOAppDelegate.h"
#include "app/RUXORoomsViewController.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "tests/client/ClientLaunch.h"
#include "tests/support/xvfb/XInputDriver.h"
#include "tests/support/xvfb/XvfbServer.h"
#include "tools/demo-service/DemoStack.h"

class ClientWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(XvfbAvailable()) << "Xvfb is not installed (scripts/setup installs it)";
        ASSERT_TRUE(xvfb_.Start()) << xvfb_.Log();
        // Replaces any inherited display, and comes before the window opens because
        // OpenDesktopWindow is given no display name.
        setenv("DISPLAY", xvfb_.Display().c_str(), 1);
        clientlaunch::UseProgramResources();
        std::string error;
        ASSERT_TRUE(stack_.Start(error, 0)) << error;
        client::InstallClient();
        clientlaunch::Launch(app_, true);
        launched_ = true;
        window_ = client::OpenDesktopWindow(app_, [this] { closed_ = true; });
        ASSERT_NE(window_, nullptr);
        x_ = std::make_unique<XInputDriver>(xvfb_.Display());
        ASSERT_TRUE(x_->Connected());
        win_ = x_->FindWindow("Showroom");
        ASSERT_NE(win_, 0u);
    }
    // GoogleTest runs this even when an assertion stopped SetUp partway, so launched_ guards the
    // terminate call and window_ may still be null.
    void TearDown() override {
        ui::AlertView::dismissAllForTesting();
        if (launched_) ui::Application::sharedApplication().terminate();
        ui::Application::sharedApplication().setDelegate(nullptr);
        window_.reset();
        plat::RunLoop::Main().Reset();
        stack_.Stop();
    }
    // Needs the driver SetUp made, since x_ is dereferenced unchecked.
    bool RunUntil(const std::function<bool()>& cond, double seconds = 15) {
        x_->Sync();
        return plat::RunLoop::Main().RunUntil(cond, seconds);
    }
    // Looked up afresh on each call and null until the screen exists, so a RunUntil condition can
    // poll it.
    RUXORoomsViewController* Hall() {
        auto* root = app_.viewController.get();
        return root && root->ruxoVCMgr ? dynamic_cast<RUXORoomsViewController*>(
                                             root->ruxoVCMgr->getSubViewController("RUXORooms"))
                                       : nullptr;
    }
    room::RUXOVideoChatViewController* Room() {
        auto* root = app_.viewController.get();
        auto* adapter = root ? dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get()) : nullptr;
        return adapter ? adapter->room() : nullptr;
    }

    // Declared first and so destroyed last, after the driver and the app.
    XvfbServer xvfb_;
    demo::DemoStack stack_{SHOWROOM_FIXTURES_DIR};
    RUXOAppDelegate app_;
    bool launched_ = false;
    bool closed_ = false;
    std::unique_ptr<ui::WindowDisplay> window_;
    std::unique_ptr<XInputDriver> x_;
    unsigned long win_ = 0;
    // As a member it is in force before SetUp launches the app.
    plat::Reachability::ScopedOverride online_{plat::NetworkStatus::ReachableViaWiFi};
};
