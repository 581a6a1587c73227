// The tour on a service that fails: it stops at the step that cannot be done
// and says why, with what the app itself showed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/RUXOAppDelegate.h"
#include "app/ScriptPatch.h"
#include "client/ClientInstall.h"
#include "client/Tour.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/WebView.h"
#include "tests/client/ClientLaunch.h"
#include "tests/support/fake/FakeService.h"
#include "tools/demo-service/DemoPatch.h"
#include "tools/demo-service/DemoStack.h"

using testing::HasSubstr;

class TourFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        clientlaunch::UseProgramResources();
        client::InstallClient();
    }
    void TearDown() override {
        ui::AlertView::dismissAllForTesting();
        if (launched_) app_.applicationWillTerminate(&ui::Application::sharedApplication());
        ui::Application::sharedApplication().setDelegate(nullptr);
        plat::RunLoop::Main().Reset();
    }
    void Launch() {
        clientlaunch::Launch(app_, false);
        launched_ = true;
    }

    RUXOAppDelegate app_;
    bool launched_ = false;
    plat::Reachability::ScopedOverride online_{plat::NetworkStatus::ReachableViaWiFi};
};

TEST_F(TourFailure, ServiceDownAtLaunch) {
    testsupport::RefusingPort down;
    for (const char* key :
         {plat::config_keys::kApiHost, plat::config_keys::kWebHost, plat::config_keys::kPayHost})
        plat::Config::Set(key, down.BaseUrl());
    Launch();
    client::Tour tour(app_, {"", 1, 5});
    EXPECT_NE(tour.run(), 0);
    EXPECT_THAT(tour.failure(), HasSubstr("hall: no room list"));
    // The hall's own failure view.
    EXPECT_THAT(tour.failure(), HasSubstr("加载失败"));
}

TEST_F(TourFailure, RoomWhoseStreamNeverStarts) {
    demo::DemoStack stack(SHOWROOM_FIXTURES_DIR);
    std::string error;
    ASSERT_TRUE(stack.Start(error, 0)) << error;
    // The chat lets the room in but never says where the stream is.
    stack.chat().SetScript(
        [](int, const std::string& text, const std::function<void(const std::string&)>& reply) {
            auto msg = nlohmann::json::parse(text, nullptr, false);
            if (msg.is_object() && msg.value("MsgTag", 0) == 10010201)
                reply(R"({"MsgTag":10010229,"noticeContent":"欢迎"})");
        });
    Launch();
    client::Tour tour(app_, {"", 1, 45});
    EXPECT_NE(tour.run({"hall", "room"}), 0);
    EXPECT_THAT(tour.failure(), HasSubstr("room: no picture"));
    // The room's own time-out.
    EXPECT_THAT(tour.failure(), HasSubstr("获取房间信息超时"));
    stack.Stop();
}

// The demo's signed patch runs at launch under the key the demo configured,
// and the tour's patch step reports it.
using TourOnDemo = TourFailure;

TEST_F(TourOnDemo, PatchStepSeesTheSignedDemoPatchRun) {
    demo::DemoStack stack(SHOWROOM_FIXTURES_DIR);
    std::string error;
    ASSERT_TRUE(stack.Start(error, 0)) << error;
    Launch();
    const plua::ScriptOutcome& outcome = ScriptPatch::lastOutcome();
    EXPECT_EQ(outcome.ending, plua::ScriptOutcome::Ending::Finished) << outcome.error;
    EXPECT_EQ(outcome.result, demo::kDemoPatchResult);
    EXPECT_EQ(outcome.log, std::vector<std::string>{"hello from the demo patch"});
    client::Tour tour(app_, {"", 1, 5});
    EXPECT_EQ(tour.run({"patch"}), 0) << tour.failure();
    stack.Stop();
}

// A partner's authorise page that takes longer to arrive than a screen may
// is still waited for, drawn and tapped: each page starts its own web
// process, which a busy machine can hold back far longer than a screen.
TEST_F(TourOnDemo, PartnerPageSlowerThanAScreenIsStillTapped) {
    demo::DemoStack stack(SHOWROOM_FIXTURES_DIR);
    std::string error;
    ASSERT_TRUE(stack.Start(error, 0)) << error;
    ui::WebView::setEngineEnabled(true);
    struct EngineOff {
        ~EngineOff() { ui::WebView::setEngineEnabled(false); }
    } engineOff;
    Launch();
    const double screenWait = 20;
    const std::string page = "/qq/oauth2.0/authorize";
    auto& service = stack.service();
    service.SetHang(page, true);
    // Answered only once the page has waited longer than a screen may.
    double asked = 0;
    const auto release = plat::RunLoop::Main().AddTimer(0.2, true, [&] {
        if (asked == 0 && !service.RequestsTo(page).empty()) asked = plat::Now();
        if (asked > 0 && plat::Now() > asked + screenWait + 2) service.SetHang(page, false);
    });
    client::Tour tour(app_, {"", 1, screenWait});
    EXPECT_EQ(tour.run({"hall", "login", "room", "partners"}), 0) << tour.failure();
    EXPECT_GT(asked, 0);
    plat::RunLoop::Main().CancelTimer(release);
    service.SetHang(page, false);
    stack.Stop();
}
