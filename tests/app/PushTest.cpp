#include "ShellTestSupport.h"
#include "app/RUXOHDRNProcesser.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UrlOpener.h"
#include "tests/support/FakeOpener.h"

class PushTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        auto& d = plat::UserDefaults::Standard();
        d.removeObjectForKey("RNDeviceToken");
        d.removeObjectForKey("RNUserID");
        d.removeObjectForKey(service::session_keys::kGuestUserId);
    }
    size_t Binds() { return service.EntranceRequests("10005035").size(); }
    void Settle() {
        ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
        RunFor(0.1);
    }
    RUXOHDRNProcesser processor;
};

TEST_F(PushTest, TokensAreBoundOncePerUserAndToken) {
    const RUXOHDRNProcesser::Token token{0x0a, 0xff, 0x10};
    EXPECT_EQ(RUXOHDRNProcesser::tokenText(token), "0aff10");
    // Nobody logged in and no guest id: nothing.
    processor.receiveDeviceToken(token);
    Settle();
    EXPECT_EQ(Binds(), 0u);
    plat::UserDefaults::Standard().setIntegerForKey(77, service::session_keys::kGuestUserId);
    processor.receiveDeviceToken(token);
    Settle();
    ASSERT_EQ(Binds(), 1u);
    auto sent = service.EntranceRequests("10005035")[0];
    EXPECT_EQ((*sent.parameter)["userId"], 77);
    EXPECT_EQ((*sent.parameter)["gtClientId"], "0aff10");
    processor.receiveDeviceToken(token);  // current: no request
    Settle();
    EXPECT_EQ(Binds(), 1u);
    // A failed binding is not saved, so the next delivery tries again.
    service.SetEntranceAnswer("10005035", {200, R"({"TagCode":3})"});
    processor.receiveDeviceToken({1, 2});
    Settle();
    processor.receiveDeviceToken({1, 2});
    Settle();
    EXPECT_EQ(Binds(), 3u);
}

TEST_F(PushTest, PayloadsOpenPagesRoomsOrCards) {
    StartShell();
    int cardFor = -1;
    ShellScreens::shared().makeNameCard = [&](int id) {
        cardFor = id;
        return std::make_shared<RUXOBaseViewController>();
    };
    auto& app = ui::Application::sharedApplication();
    size_t opened = app.openedURLCount();
    processor.processRemoteNotification({{"id", 5}, {"url", "http://x"}});  // no type
    processor.processRemoteNotification({{"type", "ACTIVITY"}, {"url", "http://promo/9"}});
    ASSERT_EQ(app.openedURLCount(), opened + 1);
    EXPECT_EQ(app.openedURLs().back(), "http://promo/9");

    service.SetEntranceAnswer(
        "10005042", {200, R"({"TagCode":0,"livestarttime":1400000000000,"liveendtime":0})"});
    processor.processRemoteNotification({{"type", "live"}, {"id", "1234"}});
    Settle();
    ASSERT_TRUE(shell->videoChatVC);
    EXPECT_EQ(shell->videoChatVC->roomID, 1234);
    EXPECT_EQ(cardFor, -1);
    shell->hideVideoChatViewController();
    RunFor(0.5);

    service.SetEntranceAnswer(
        "10005042", {200, R"({"TagCode":0,"livestarttime":1400000000000,"liveendtime":5})"});
    processor.processRemoteNotification({{"type", "live"}, {"id", 1234}});
    Settle();
    EXPECT_EQ(cardFor, 1234);
    EXPECT_TRUE(shell->presentedViewController());
    EXPECT_FALSE(shell->videoChatVC);
    shell->dismissViewControllerAnimated(false);

    // Both times are read as numbers: an absent end time is a show not ended, an absent start
    // time a performer not live.
    service.SetEntranceAnswer("10005042", {200, R"({"TagCode":0,"livestarttime":1400000000000})"});
    processor.processRemoteNotification({{"type", "live"}, {"id", 77}});
    Settle();
    ASSERT_TRUE(shell->videoChatVC);
    EXPECT_EQ(shell->videoChatVC->roomID, 77);
    shell->hideVideoChatViewController();
    RunFor(0.5);
    service.SetEntranceAnswer("10005042", {200, R"({"TagCode":0,"liveendtime":0})"});
    processor.processRemoteNotification({{"type", "live"}, {"id", 78}});
    Settle();
    EXPECT_EQ(cardFor, 78);
    EXPECT_FALSE(shell->videoChatVC);
}

// A burst of "activity" notices starts one browser, not one per notice.
TEST_F(PushTest, ABurstOfActivityNoticesOpensOnePage) {
    testsupport::FakeOpener opener;
    ASSERT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
    clock.Advance(ui::kOpeningWindowSeconds);  // openings of earlier tests are a minute old
    auto& app = ui::Application::sharedApplication();
    app.setURLOpener(ui::OpenInDesktopBrowser);
    opener.Hold(true);
    for (int i = 0; i < 300; ++i)
        processor.processRemoteNotification(
            {{"type", "activity"}, {"url", "https://promo/" + std::to_string(i)}});
    EXPECT_EQ(opener.Opened(1), std::vector<std::string>{"https://promo/0"});
    EXPECT_EQ(ui::DesktopOpenersRunning(), 1);
    opener.Hold(false);
    EXPECT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
    EXPECT_EQ(opener.Opened(), std::vector<std::string>{"https://promo/0"});
    app.setURLOpener(nullptr);
}

// Notices come from outside at any rate. A burst of "live" notices for one
// performer asks the service once; a burst for many asks for a few at a
// time; a performer who is not live gets one card, and the rest of the
// burst makes one log line a second, not a refused dialog per notice.
TEST_F(PushTest, ABurstOfLiveNoticesAsksOncePerPerformer) {
    StartShell();
    int cards = 0;
    ShellScreens::shared().makeNameCard = [&](int) {
        ++cards;
        return std::make_shared<RUXOBaseViewController>();
    };
    service.SetEntranceAnswer(
        "10005042", {200, R"({"TagCode":0,"livestarttime":1400000000000,"liveendtime":5})"});
    std::vector<std::string> lines;
    plat::LogSink previous =
        plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view m) {
            if (tag == "push" || tag == "ui") lines.emplace_back(m);
        });
    const auto asked = [&] { return service.EntranceRequests("10005042").size(); };
    for (int i = 0; i < 300; ++i)
        processor.processRemoteNotification({{"type", "live"}, {"id", 4321}});
    EXPECT_EQ(processor.liveChecksUnderWay(), 1u);
    Settle();
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(cards, 1);
    EXPECT_TRUE(shell->presentedViewController());
    EXPECT_EQ(processor.liveChecksUnderWay(), 0u);

    // Many performers at once: a few checks at a time; their cards find the
    // first one's dialog open.
    for (int i = 0; i < 300; ++i)
        processor.processRemoteNotification({{"type", "live"}, {"id", 5000 + i}});
    EXPECT_EQ(processor.liveChecksUnderWay(), RUXOHDRNProcesser::kMaxLiveChecks);
    Settle();
    EXPECT_EQ(asked(), 1u + RUXOHDRNProcesser::kMaxLiveChecks);
    EXPECT_EQ(cards, 1);
    plat::SetLogSink(previous);
    // The clock stood still: one line for the whole of it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("notices not acted on: 1 in"), std::string::npos) << lines[0];
    shell->dismissViewControllerAnimated(false);
}
