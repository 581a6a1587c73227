// Push notices through the platform push stand-in, fed by the demo service's
// push gateway: registration brings the device token, which is bound to the
// user; each kind of payload does what it says.

#include <gtest/gtest.h>

#include <mutex>

#include "accounts/RUXONewNameCardViewController.h"
#include "app/RUXOAppDelegate.h"
#include "client/ClientInstall.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "service/SessionKeys.h"
#include "tests/client/ClientLaunch.h"
#include "tools/demo-service/DemoPush.h"
#include "tools/demo-service/DemoStack.h"

namespace {

class PushDelivery : public ::testing::Test {
  protected:
    void SetUp() override {
        clientlaunch::UseProgramResources();
        auto& d = plat::UserDefaults::Standard();
        d.removeObjectForKey("RNDeviceToken");
        d.removeObjectForKey("RNUserID");
        std::string error;
        ASSERT_TRUE(stack_.Start(error, 0)) << error;
        client::InstallClient();
        clientlaunch::Launch(app_, false);
        launched_ = true;
    }
    void TearDown() override {
        ui::AlertView::dismissAllForTesting();
        if (launched_) ui::Application::sharedApplication().terminate();
        ui::Application::sharedApplication().setDelegate(nullptr);
        plat::RunLoop::Main().Reset();
        stack_.Stop();
    }
    bool RunUntil(const std::function<bool()>& cond, double seconds = 15) {
        return plat::RunLoop::Main().RunUntil(cond, seconds);
    }
    int OpenRoom() {
        auto* root = app_.viewController.get();
        return root && root->videoChatVC ? root->videoChatVC->roomID : 0;
    }
    int CardShown() {
        // The card may be presented inside the dialogs' navigation.
        for (ui::ViewController* vc = app_.viewController.get(); vc;
             vc = vc->presentedViewController()) {
            if (auto* card = dynamic_cast<RUXONewNameCardViewController*>(vc))
                return card->userId;
            if (auto* nav = dynamic_cast<ui::NavigationController*>(vc))
                for (auto& inner : nav->viewControllers())
                    if (auto* card = dynamic_cast<RUXONewNameCardViewController*>(inner.get()))
                        return card->userId;
        }
        return 0;
    }

    demo::DemoStack stack_{SHOWROOM_FIXTURES_DIR};
    RUXOAppDelegate app_;
    bool launched_ = false;
    plat::Reachability::ScopedOverride online_{plat::NetworkStatus::ReachableViaWiFi};
};

TEST_F(PushDelivery, TheGatewaysTokenIsBoundAndEachPayloadDoesWhatItSays) {
    // The session asks for a guest id and registers; the gateway answers with
    // the device's token, which is bound to the guest.
    auto& defaults = plat::UserDefaults::Standard();
    ASSERT_TRUE(RunUntil([&] { return defaults.integerForKey("RNUserID") > 0; }))
        << "no binding after the start-up registration";
    const auto guest = defaults.integerForKey(service::session_keys::kGuestUserId);
    EXPECT_EQ(defaults.integerForKey("RNUserID"), guest);
    const auto binds = stack_.service().EntranceRequests("10005035");
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ((*binds.back().parameter)["gtClientId"],
              demo::DemoPush::TokenFor(ui::Device::currentDevice().identifierForVendor));

    // The demo's performers 100100 and 100101 are live, 100103 is not.
    struct Case {
        const char* name;
        nlohmann::json payload;
        int room;         // the room it opens
        int card;         // the profile card it shows
        const char* url;  // the page it opens
    } cases[] = {
        {"activity", {{"type", "Activity"}, {"url", "http://activity.example/a"}}, 0, 0,
         "http://activity.example/a"},
        {"live performer", {{"type", "live"}, {"id", 100101}}, 100101, 0, nullptr},
        {"offline performer", {{"type", "live"}, {"id", "100103"}}, 0, 100103, nullptr},
        {"no type", {{"id", 100101}, {"url", "http://activity.example/b"}}, 0, 0, nullptr},
    };
    auto& application = ui::Application::sharedApplication();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t urls = application.openedURLCount();
        const size_t asked = stack_.service().EntranceRequests("10005042").size();
        ASSERT_TRUE(stack_.push().Send(c.payload));
        if (c.room) {
            ASSERT_TRUE(RunUntil([&] { return OpenRoom() == c.room; }));
            app_.viewController->hideVideoChatViewController();
            ASSERT_TRUE(RunUntil([&] { return OpenRoom() == 0; }));
        } else if (c.card) {
            ASSERT_TRUE(RunUntil([&] { return CardShown() == c.card; }));
            EXPECT_EQ(OpenRoom(), 0);
            app_.viewController->dismissViewControllerAnimated(false);
        } else if (c.url) {
            ASSERT_TRUE(RunUntil([&] { return application.openedURLCount() > urls; }));
            EXPECT_EQ(application.openedURLs().back(), c.url);
        } else {
            // Nothing to wait for: a later notice shows the earlier one was
            // handled (the gateway keeps the order).
            ASSERT_TRUE(stack_.push().Send({{"type", "activity"}, {"url", "http://marker"}}));
            ASSERT_TRUE(RunUntil([&] { return application.openedURLCount() > urls; }));
            EXPECT_EQ(application.openedURLCount(), urls + 1);
            EXPECT_EQ(application.openedURLs().back(), "http://marker");
            EXPECT_EQ(stack_.service().EntranceRequests("10005042").size(), asked);
            EXPECT_EQ(OpenRoom(), 0);
            EXPECT_EQ(CardShown(), 0);
        }
    }

    // A payload nested past the JSON reader's bound is dropped where it
    // arrives, with a warning; the next one is handled.
    std::mutex m;
    std::vector<std::string> warnings;
    auto old = plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view msg) {
        std::lock_guard<std::mutex> l(m);
        if (tag == "push") warnings.emplace_back(msg);
    });
    const size_t urls = application.openedURLCount();
    auto deep = nlohmann::json::parse(R"({"type":"activity","url":"http://deep","x":)" +
                                      std::string(2000, '[') + std::string(2000, ']') + "}");
    ASSERT_TRUE(stack_.push().Send(deep));
    ASSERT_TRUE(stack_.push().Send({{"type", "activity"}, {"url", "http://after-deep"}}));
    ASSERT_TRUE(RunUntil([&] { return application.openedURLCount() > urls; }));
    plat::SetLogSink(old);
    EXPECT_EQ(application.openedURLCount(), urls + 1);
    EXPECT_EQ(application.openedURLs().back(), "http://after-deep");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("nesting deeper than 512"), std::string::npos) << warnings[0];
}

}  // namespace
