/*
 * Checks when the tab of followed users loads, what it shows, and how it asks for further pages.
 * Two numbers matter: `follows` is how many users the fake service has, while followCount in the
 * login record is what makes the tab reload when it changes. A test logs in if it needs a user,
 * starts the shell, selects the tab and calls viewDidAppear by hand. Answers arrive through the
 * main run loop, so the tests run it until the list has the expected size.
 */
#include "ShellTestSupport.h"
#include "app/RUXOMyFocusViewController.h"

namespace {
// Ids and names follow the position in the whole list, not in the page: FollowsJson(20, 5, 2)
// gives ids 520 to 524. The explicit array makes n = 0 an empty list; a default json value would
// be written as null.
std::string FollowsJson(int first, int n, int pageTotal) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = first; i < first + n; ++i)
        list.push_back(
            {{"userId", 500 + i}, {"nickname", "fan" + std::to_string(i)}, {"gender", 1}});
    return nlohmann::json{{"TagCode", 0}, {"pageTotal", pageTotal}, {"roomList", list}}.dump();
}
}  // namespace

class MyFocusTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The handler reads `follows` at each request, so a test can change the number between two
        // loads.
        service.SetEntranceHandler("10003003", [this](const testsupport::RecordedRequest& r) {
            int page = r.parameter ? (*r.parameter)["pageIndex"].get<int>() : 0;
            int first = (page - 1) * 20;
            // With 25 follows, page 1 starts at 0 and gets 20, page 2 starts at 20 and gets 5.
            // Page 3 would start at 40, where the difference is -15 and the outer bound turns it
            // into 0.
            int n = std::max(0, std::min(20, follows - first));
            // Rounds the page count up: (25 + 19) / 20 is 2, (20 + 19) / 20 is 1, and no follows
            // give 0 pages.
            return testsupport::Answer(200, FollowsJson(first, n, (follows + 19) / 20));
        });
    }
    void LogIn(int userId, int followCount) {
        auto& mgr = service::LoginUserInfoMgr::sharedInstance();
        mgr.saveLogin(-2, "u", "pw", std::nullopt);
        auto me = std::make_shared<service::MeInfo>();
        me->userId = userId;
        me->nickname = "me";
        me->followCount = followCount;
        mgr.setUserDetailInfo(me);
    }
    // Null if the manager's controller is of another type. The tests ask for it after selecting
    // the tab.
    RUXOMyFocusViewController* Focus() {
        return dynamic_cast<RUXOMyFocusViewController*>(
            shell->ruxoVCMgr->getSubViewController("RUXOMyFocus"));
    }
    size_t FollowRequests() { return service.EntranceRequests("10003003").size(); }
    int follows = 3;
};

TEST_F(MyFocusTest, LoggedOutShowsThePanelAndAsksNothing) {
    StartShell();
    shell->setSelection("RUXOMyFocus");
    auto* focus = Focus();
    focus->viewDidAppear(false);
    // A request that should not happen cannot be waited for, so the loop runs for a fixed time
    // before the count is checked.
    RunFor(1);
    EXPECT_FALSE(focus->notLoginView->isHidden());
    EXPECT_EQ(FollowRequests(), 0u);
}

TEST_F(MyFocusTest, ReloadsOnlyWhenUserOrFollowCountChanged) {
    LogIn(42, 3);
    StartShell();
    shell->setSelection("RUXOMyFocus");
    auto* focus = Focus();
    focus->viewDidAppear(false);
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return focus->_AttionentlistArr.size() == 3; }, 10));
    auto sent = service.EntranceRequests("10003003");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ((*sent[0].parameter)["userId"], 42);
    EXPECT_EQ((*sent[0].parameter)["pageIndex"], 1);
    EXPECT_TRUE(focus->notLoginView->isHidden());
    // Row 1 is the second user, i = 1 in FollowsJson, hence "fan1" and 501. The rankings use this
    // cell type too, so its rank picture has to be hidden here.
    auto* cell =
        dynamic_cast<UIRankTableViewCell*>(focus->_MyAttTabVi->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->lblUserName->text(), "fan1");
    EXPECT_EQ(cell->lblUserID->text(), "(501)");
    EXPECT_EQ(cell->tag(), 501);
    EXPECT_TRUE(cell->imgRankNum->isHidden());
    SavePicture("followed_tab");

    // No change: nothing reloads.
    shell->updateMyFocusView();
    RunFor(1);
    EXPECT_EQ(FollowRequests(), 1u);
    // One more follow: reloads from page 1.
    service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->followCount = 4;
    // The new followCount causes the reload; this number makes the service's answer hold four
    // users.
    follows = 4;
    shell->updateMyFocusView();
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return FollowRequests() == 2; }, 10));
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return focus->_AttionentlistArr.size() == 4; }, 10));
    // Logging out shows the panel.
    service::LoginUserInfoMgr::sharedInstance().onUserLogout();
    shell->updateMyFocusView();
    // Checked without running the loop: the panel must show and the list be emptied within the
    // call itself.
    EXPECT_FALSE(focus->notLoginView->isHidden());
    EXPECT_TRUE(focus->_AttionentlistArr.empty());
}

TEST_F(MyFocusTest, EmptyListLabelAndFurtherPages) {
    follows = 0;
    // The login record claims one follow while the service has none, so the tab does load and gets
    // an empty list.
    LogIn(42, 1);
    StartShell();
    shell->setSelection("RUXOMyFocus");
    auto* focus = Focus();
    focus->viewDidAppear(false);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return focus->roomList->viewWithTag(RUXOMyFocusViewController::kEmptyLabelTag); },
        10));
    auto* label =
        focus->roomList->viewWithTagAs<ui::Label>(RUXOMyFocusViewController::kEmptyLabelTag);
    EXPECT_EQ(label->text(), "暂无关注");
    // 25 follows: the last row asks for page 2; the label went before the reload.
    follows = 25;
    service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->followCount = 25;
    // The count went from 1 to 25, which is what makes this second appearance load again.
    focus->viewDidAppear(false);
    EXPECT_EQ(focus->roomList->viewWithTag(RUXOMyFocusViewController::kEmptyLabelTag), nullptr);
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return focus->_AttionentlistArr.size() == 20; }, 10));
    // Row 19 is the last of page 1. Bringing it into view asks for page 2, whose 5 users are added
    // to the 20 already there.
    focus->_MyAttTabVi->scrollToRowAtIndexPath({0, 19}, ui::TableView::ScrollPosition::Bottom,
                                               false);
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return focus->_AttionentlistArr.size() == 25; }, 10));
    EXPECT_EQ((*service.EntranceRequests("10003003").back().parameter)["pageIndex"], 2);
    focus->_MyAttTabVi->scrollToRowAtIndexPath({0, 24}, ui::TableView::ScrollPosition::Bottom,
                                               false);
    RunFor(1);
    // One request for the empty list, one for page 1 and one for page 2. Row 24 ends the last
    // page, so showing it must not ask for a third.
    EXPECT_EQ(FollowRequests(), 3u);
}

TEST_F(MyFocusTest, FailureShowsTheErrorViewAndRetryAsksAgain) {
    // The HTTP status is 200; it is the nonzero TagCode that makes this a failure.
    service.SetEntranceAnswer("10003003", {200, R"({"TagCode":1})"});
    LogIn(42, 2);
    StartShell();
    shell->setSelection("RUXOMyFocus");
    auto* focus = Focus();
    focus->viewDidAppear(false);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return focus->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag); }, 10));
    // Must be in place before the retry is tapped, or the second request would fail like the
    // first.
    service.SetEntranceHandler("10003003", [](const testsupport::RecordedRequest&) {
        return testsupport::Answer(200, FollowsJson(0, 2, 1));
    });
    ui::Tap(focus->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag));
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return focus->_AttionentlistArr.size() == 2; }, 10));
    EXPECT_EQ(focus->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag), nullptr);
    // A tap opens the profile card of that user.
    int cardFor = -1;
    ShellScreens::shared().makeNameCard = [&](int userId) {
        cardFor = userId;
        return std::make_shared<RUXOBaseViewController>();
    };
    focus->_MyAttTabVi->tapRowAtIndexPath({0, 1});
    EXPECT_EQ(cardFor, 501);
}
