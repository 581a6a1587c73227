/*
 * Files user reports from a screen and checks both ends: the request that reaches the fake service
 * and the toast that the screen shows or leaves out. The fixture logs in user 7, and the tests
 * vary the login and the canned answer. Answers arrive asynchronously, so a test waits for the
 * request or the toast before it looks.
 */
#include "AppTestSupport.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/fake/FakeService.h"

// The report goes through the real transport to the fake service on 127.0.0.1.
class ReportTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        AppServices::shared() = AppServices::defaults();
        // Set after the defaults are put in, which would otherwise overwrite this login.
        AppServices::shared().loggedInUser = [] {
            return std::pair<int, std::optional<std::string>>{7, "tok-7"};
        };
        ASSERT_TRUE(service.Start());
        service.UseAsServiceHosts();
        screen = std::make_shared<RUXOBaseViewController>();
        window->addSubview(screen->viewPtr());
    }
    void TearDown() override {
        // Queued work finishes while the service still runs; stopping first could cut off a
        // request on its way.
        plat::DispatchQueue::WaitIdle(10);
        service.Stop();
        AppTest::TearDown();
    }
    testsupport::FakeService service;
    std::shared_ptr<RUXOBaseViewController> screen;
};

TEST_F(ReportTest, AcceptedReportShowsTheToast) {
    screen->reportUserInRoom(42, 1001);
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return !Toasts(screen->view()).empty(); }, 10));
    EXPECT_EQ(Toasts(screen->view())[0], "举报提交成功！\n如经核实，该用户将被禁言或禁播");
    auto sent = service.EntranceRequests("10003016");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].parameter);
    const auto& p = *sent[0].parameter;
    EXPECT_EQ(p["userId"], 7);
    EXPECT_EQ(p["token"], "tok-7");
    EXPECT_EQ(p["reportId"], 42);
    EXPECT_EQ(p["roomId"], 1001);
}

// A report made while nobody is logged in carries no token at all, as every
// request does without one; a logged-in user's carries the user's.
TEST_F(ReportTest, TheTokenGoesOnlyWhenThereIsOne) {
    const auto nobody = AppServices::defaults().loggedInUser;
    ASSERT_EQ(nobody().first, 0);  // the session has no user here
    struct Case {
        const char* name;
        std::function<std::pair<int, std::optional<std::string>>()> user;
        std::optional<std::string> token;
    } cases[] = {
        {"logged in", AppServices::shared().loggedInUser, "tok-7"},
        {"nobody logged in", nobody, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppServices::shared().loggedInUser = c.user;
        // Drops the previous case's report, so the count of one below is this case's alone.
        service.ClearRequests();
        screen->reportUserInRoom(42, 1001);
        ASSERT_TRUE(service.WaitForRequests(1, 10));
        auto sent = service.EntranceRequests("10003016");
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_TRUE(sent[0].parameter);
        const auto& p = *sent[0].parameter;
        // Looks for the key itself, so a null or empty token would fail the second case too.
        EXPECT_EQ(p.contains("token"), c.token.has_value()) << p.dump();
        if (c.token) {
            EXPECT_EQ(p["token"], *c.token);
        }
        ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
    }
}

TEST_F(ReportTest, RefusedOrUnreadableAnswersStaySilent) {
    for (const char* body : {R"({"TagCode":1030102})", "not json", ""}) {
        service.SetEntranceAnswer("10003016", {200, body});
        service.ClearRequests();
        screen->reportUserInRoom(42, 1001);
        ASSERT_TRUE(service.WaitForRequests(1, 10));
        ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
        // One turn of the main loop lets a toast queued by the finished work appear, so the
        // silence checked next means something.
        plat::RunLoop::Main().RunOnce(0);
        EXPECT_TRUE(Toasts(screen->view()).empty()) << body;
    }
}
