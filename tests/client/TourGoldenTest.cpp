// The tour's still screens against their golden pictures, on the demo
// service: each picture the tour takes of a settled screen must match its
// reference (tests/fixtures/golden/tour_NAME.png) and every label on it must
// be readable (the contrast check of MatchesGolden). Screens over the live
// room are compared with the room's moving parts (video, marquee, strips,
// animations, the chat pages) left out.

#include <gtest/gtest.h>

#include <map>

#include "app/RUXOAppDelegate.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/RoomScreenAdapter.h"
#include "client/Tour.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/WebView.h"
#include "tests/client/ClientLaunch.h"
#include "tests/client/TourScreens.h"
#include "tests/support/golden/Golden.h"
#include "tools/demo-service/DemoStack.h"

namespace {

class TourGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        clientlaunch::UseProgramResources();
        ui::WebView::setEngineEnabled(true);
        std::string error;
        ASSERT_TRUE(stack_.Start(error, 0)) << error;
        client::InstallClient();
        clientlaunch::Launch(app_, true);
        launched_ = true;
    }
    void TearDown() override {
        ui::AlertView::dismissAllForTesting();
        client::LeaveRoom(app_);
        if (launched_) ui::Application::sharedApplication().terminate();
        ui::Application::sharedApplication().setDelegate(nullptr);
        plat::RunLoop::Main().Reset();
        stack_.Stop();
    }

    testsupport::GoldenScene scene_;
    demo::DemoStack stack_{SHOWROOM_FIXTURES_DIR};
    RUXOAppDelegate app_;
    bool launched_ = false;
    plat::Reachability::ScopedOverride online_{plat::NetworkStatus::ReachableViaWiFi};
};

}  // namespace

TEST_F(TourGolden, StillScreensMatchTheirPicturesAndTheirTextReads) {
    tourscreens::CheckTourGoldens(app_, [&](const std::string& picture, const std::string& golden) {
        tourscreens::StillRoom still(app_);
        EXPECT_TRUE(testsupport::MatchesGolden(app_.window(), golden)) << "tour picture " << picture;
        for (const auto& stretched : tourscreens::StretchedLevelIcons(app_.window()))
            ADD_FAILURE() << "tour picture " << picture << ": " << stretched;
    });
}
