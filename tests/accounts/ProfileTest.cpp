// The profile card, the follows/fans/search list and the own-profile editor
// with its city picker, against the fake service.

#include <atomic>
#include <fstream>

#include "AccountsTestSupport.h"
#include "accounts/RUXOAreaViewController.h"
#include "accounts/RUXOAttentionListViewController.h"
#include "accounts/RUXOMySettingViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/AppServices.h"
#include "app/RUXOTools.h"
#include "app/ShellSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"

using namespace accountstest;

namespace {

// Turns the main run loop for a fixed time. The editor tests use it to let a panel finish sliding
// before they read its frame, as there is no single condition to wait for.
void RunFor(double s) {
    plat::RunLoop::Main().RunFor(s);
}

// The fake service keys both its prepared answers and its recorded requests by these codes, so a
// test names the same constant to set an answer and to inspect what was sent.
constexpr const char* kUserInfo = "10005001";
constexpr const char* kCheckFollow = "10003014";
constexpr const char* kFollow = "10003001";
constexpr const char* kUnFollow = "10003002";
constexpr const char* kFollows = "10003003";
constexpr const char* kFans = "10003004";
constexpr const char* kSearch = "10002008";
constexpr const char* kUpdateMyInfo = "10005002";

// The numbers are picked so the derived labels can be worked out by hand. Actor level: 150 earned
// between 100 and 300. Rich level: 50 consumed between 0 and 200. The photo list holds a bare 7
// between two objects, and the second object has no URL, to exercise the parsing of odd entries.
const char* kProfile = R"({"TagCode":0,"userId":42,"nickname":"Lily","gender":0,"city":3,
    "actorLevel":5,"richLevel":2,"earnTotal":150,"actorMin":100,"actorMax":300,
    "consumeTotal":50,"richMin":0,"richMax":200,"fansCount":10,"followCount":4,"money":999,
    "nextstarttime":0,"liveendtime":0,"livestarttime":0,
    "getPhotoListResult":{"photoList":[{"photoId":1,"photoURL":"u1"},7,{"photoId":2}]}})";

// Fixture for the card tests, and the base of the list and editor fixtures. It replaces two
// application hooks with recorders, so a test can check that the card asked for a focus refresh or
// a room without either screen existing.
class ProfileTest : public AccountsTest {
  protected:
    // The hooks are set after the base SetUp and capture this, so they write into the counters of
    // the running test's own fixture.
    void SetUp() override {
        AccountsTest::SetUp();
        AccountServices::shared().updateMyFocusView = [this] { ++focusUpdates; };
        AccountServices::shared().showVideoChatViewController =
            [this](std::shared_ptr<service::UserRoomInfo> room) { rooms.push_back(room); };
    }
    // Hides the base logIn and adds known figures to the session's record. The followCount of 3 is
    // the starting point for the follow test, and 1234 differs from the 999 in kProfile, so a
    // label shows which record it was filled from.
    void logIn(int id = 7) {
        auto me = AccountsTest::logIn(id);
        me->money = 1234;
        me->followCount = 3;
    }
    // An id of 0 opens the session user's own card, any other id opens that user's card. The id
    // has to be set before present, because showing the card starts the load.
    std::shared_ptr<RUXONewNameCardViewController> openCard(int userId) {
        auto card = std::make_shared<RUXONewNameCardViewController>();
        card->userId = userId;
        present(card);
        return card;
    }
    // Waits up to 10 seconds for background queues to go idle, then runs one pass of the main loop
    // so that results handed to it are processed. A timeout gives false and skips the pass. The
    // comma operator makes the outcome true whatever RunOnce returns.
    bool settled() {
        return plat::DispatchQueue::WaitIdle(10) && (plat::RunLoop::Main().RunOnce(0), true);
    }
    int focusUpdates = 0;
    std::vector<std::shared_ptr<service::UserRoomInfo>> rooms;
};

TEST_F(ProfileTest, OwnCardLoadsTheProfileWithTheToken) {
    logIn();
    service.SetEntranceAnswer(kUserInfo, {200, kProfile});
    auto card = openCard(0);
    // The request carries the session's id 7 while the answer says 42, so seeing 42 in userInfo
    // proves that the answer has been applied.
    ASSERT_TRUE(runUntil([&] { return card->userInfo->userId == 42; }));
    auto r = sent(kUserInfo);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["userId"], 7);
    EXPECT_EQ(r[0]["token"], "tk7");
    EXPECT_EQ(card->title(), "我的档案");
    EXPECT_TRUE(card->reportBtn->isHidden());
    EXPECT_FALSE(card->chargeBtn->isHidden());
    EXPECT_TRUE(card->followBtn->isHidden());
    // The answer holds no token, so the card must put the session's token into the freshly loaded
    // record itself.
    EXPECT_EQ(card->userInfo->token, "tk7");
    ASSERT_TRUE(card->userInfo->photoList);
    // Three entries come in; the bare number is dropped and the object without a URL is kept,
    // which leaves two.
    EXPECT_EQ(card->userInfo->photoList->size(), 2u);
    EXPECT_EQ(card->idLabel->text(), "ID：42");
    EXPECT_EQ(card->moneyLabel->text(), "秀币：999");
    EXPECT_EQ(card->fansLabel->text(), "10");
    // The label tells what is missing to the next level: 300 - 150 = 150 for the actor level, and
    // 200 - 50 = 150 for the rich level below.
    EXPECT_EQ(card->levelLabel->text(), "还差150秀币");
    EXPECT_EQ(card->richLabel->text(), "还差150秀币");
    // Progress is the share of the current level's span: (150 - 100) / (300 - 100) = 0.25, and for
    // the rich level (50 - 0) / (200 - 0) = 0.25.
    EXPECT_DOUBLE_EQ(card->levelProgressView->progress(), 0.25);
    EXPECT_DOUBLE_EQ(card->richProgressView->progress(), 0.25);
    EXPECT_EQ(card->nextLiveLabel->text(), "进入房间");
    EXPECT_EQ(card->cityLabel->text(), RUXOTools::getCityByCityId(3).value_or(""));
    EXPECT_EQ(service.EntranceRequests(kCheckFollow).size(), 0u);
    writePicture(card->navigationController()->view(), "accounts_profile_card");

    // The own card follows the session's changes.
    card->userInfo->money = 5;
    // The label is checked right after Post with no turn of the run loop, so the card has to
    // refresh inside the notification call.
    plat::NotificationCenter::Default().Post(service::kMyInfoChangedNotification);
    EXPECT_EQ(card->moneyLabel->text(), "秀币：5");
}

// "OK" on the superseded-token alert logs in again and loads the card once
// more: the card still follows the session with one observer, and a closed
// card leaves none behind for the next change to call.
TEST_F(ProfileTest, ReloginKeepsOneObserverAndAClosedCardLeavesNone) {
    plat::Reachability::ScopedOverride online(plat::NetworkStatus::ReachableViaWiFi);
    logIn();
    service.SetEntranceAnswer(kUserInfo, {200, kProfile});
    auto& services = AppServices::shared();
    auto savedLogin = services.autoLogin;
    // Answers at once, so the whole re-login runs inside pressButtonAtIndex and the observer count
    // can be compared on the very next line.
    services.autoLogin = [](std::function<void(bool)> done) { done(true); };
    auto& center = plat::NotificationCenter::Default();
    // Other objects may already be observing, so the test compares against this starting count and
    // not against zero.
    const size_t before = center.ObserverCount();
    {
        auto card = openCard(0);
        ASSERT_TRUE(runUntil([&] { return card->userInfo->userId == 42; }));
        // Taken with the card loaded and observing. Each re-login must come back to exactly this
        // number; a card that registered again without removing its earlier observer would raise
        // it by one per round.
        const size_t open = center.ObserverCount();
        for (int i = 0; i < 2; ++i) {
            card->tokenChanged();
            ASSERT_TRUE(ui::AlertView::topAlert());
            ui::AlertView::topAlert()->pressButtonAtIndex(1);
            EXPECT_EQ(center.ObserverCount(), open) << "after re-login " << i + 1;
        }
        // Both re-logins start another load. These must land before money is changed, or a late
        // answer would put 999 back over the 6.
        ASSERT_TRUE(settled());
        card->userInfo->money = 6;
        center.Post(service::kMyInfoChangedNotification);
        EXPECT_EQ(card->moneyLabel->text(), "秀币：6");
        card->dismissViewControllerAnimated(false);
        ASSERT_TRUE(settled());
    }
    // Checked after the block has released the test's own reference to the card. It is an ASSERT
    // because the Post that follows would call into a destroyed card if an observer were left.
    ASSERT_EQ(center.ObserverCount(), before);
    center.Post(service::kMyInfoChangedNotification);  // reaches no freed card
    services.autoLogin = savedLogin;
}

TEST_F(ProfileTest, LuckyNumberReplacesTheId) {
    // With a luckyId of 888 the label shows the bare number without the "ID：" prefix, and it sits
    // at x = 30 with an icon added to the scroll view.
    service.SetEntranceAnswer(kUserInfo, {200, R"({"TagCode":0,"userId":42,"luckyId":888})"});
    auto card = openCard(42);
    ASSERT_TRUE(runUntil([&] { return card->userInfo->userId == 42; }));
    EXPECT_EQ(card->idLabel->text(), "888");
    EXPECT_EQ(card->idLabel->frame().origin.x, 30);
    EXPECT_NE(card->scrollView->viewWithTag(RUXONewNameCardViewController::kLuckyIconTag), nullptr);
    // Layout runs again on a card that already has its icon. It has to find the existing view by
    // its tag, otherwise every pass would stack another one.
    card->layoutView();  // the icon is added once
    int icons = 0;
    for (auto& v : card->scrollView->subviews())
        icons += v->tag() == RUXONewNameCardViewController::kLuckyIconTag;
    EXPECT_EQ(icons, 1);
}

// Nobody is logged in here, so the profile request carries no token and there is no follower id
// with which to ask about an existing follow. The button states are checked before the answer
// arrives, since they depend on the session and not on the profile.
TEST_F(ProfileTest, StrangersCardForAGuest) {
    service.SetEntranceAnswer(kUserInfo, {200, kProfile});
    auto card = openCard(42);
    EXPECT_EQ(card->title(), "TA的档案");
    EXPECT_FALSE(card->followBtn->isHidden());  // a guest is offered to follow
    EXPECT_TRUE(card->moneyLabel->isHidden());
    EXPECT_TRUE(card->editInfoBtn->isHidden());
    ASSERT_TRUE(runUntil([&] { return card->userInfo->userId == 42; }));
    auto r = sent(kUserInfo);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["userId"], 42);
    EXPECT_FALSE(r[0].contains("token"));
    EXPECT_EQ(service.EntranceRequests(kCheckFollow).size(), 0u);

    // The tap is stopped by the login check on the card: a toast appears and no follow request
    // leaves.
    tap(card->followBtn.get());
    EXPECT_EQ(waitForToast(card->view()), "您尚未登录");
    EXPECT_EQ(service.EntranceRequests(kFollow).size(), 0u);
}

TEST_F(ProfileTest, ProfileLoadFailures) {
    // One answer is well formed but refused, the other is not JSON at all. Both must end in the
    // same toast and leave userInfo without an id.
    for (const char* answer : {R"({"TagCode":4})", "garbage"}) {
        SCOPED_TRACE(answer);
        service.SetEntranceAnswer(kUserInfo, {200, answer});
        auto card = openCard(42);
        EXPECT_EQ(waitForToast(card->view()), plat::Localized("Loading Failed"));
        EXPECT_EQ(card->userInfo->userId, 0);
        // Closes this round's card so that the next one can be presented from the same root.
        root->dismissViewControllerAnimated(false);
    }
    // This code is told apart from other refusals: it raises the token alert, recognised here by
    // its tag.
    service.SetEntranceAnswer(kUserInfo, {200, R"({"TagCode":30001005})"});
    auto card = openCard(42);
    ASSERT_TRUE(runUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->tag(), RUXOBaseViewController::kTokenChangedAlertTag);
}

TEST_F(ProfileTest, FollowAndUnfollow) {
    logIn();
    service.SetEntranceAnswer(kUserInfo, {200, kProfile});
    // A count of 0 means the session user does not follow 42 yet, so the card offers the follow
    // button.
    service.SetEntranceAnswer(kCheckFollow, {200, R"({"TagCode":0,"count":0})"});
    auto card = openCard(42);
    // The profile and the follow check are separate requests, so the test waits for the effects of
    // both.
    ASSERT_TRUE(
        runUntil([&] { return card->userInfo->userId == 42 && !card->followBtn->isHidden(); }));
    auto check = sent(kCheckFollow);
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0]["userId"], 7);
    EXPECT_EQ(check[0]["followedId"], 42);

    tap(card->followBtn.get());
    // The button is disabled in the tap itself, before any answer, which keeps a second tap from
    // sending a second follow.
    EXPECT_FALSE(card->followBtn->isEnabled());
    ASSERT_TRUE(runUntil([&] { return !card->unFollowBtn->isHidden(); }));
    auto f = sent(kFollow);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0]["userId"], 7);
    EXPECT_EQ(f[0]["token"], "tk7");
    EXPECT_EQ(f[0]["followedIds"], "42");
    EXPECT_TRUE(card->followBtn->isHidden());
    EXPECT_TRUE(card->followBtn->isEnabled());
    // Nothing is loaded again after a follow. The card raises the shown fans from 10 to 11, and
    // the session's own followCount goes from 3 to 4; the unfollow below takes both back.
    EXPECT_EQ(card->fansLabel->text(), "11");
    EXPECT_EQ(mgr().userDetailInfo()->followCount, 4);
    EXPECT_EQ(focusUpdates, 1);

    tap(card->unFollowBtn.get());
    ASSERT_TRUE(runUntil([&] { return !card->followBtn->isHidden(); }));
    auto u = sent(kUnFollow);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0]["canceledId"], "42");
    EXPECT_EQ(card->fansLabel->text(), "10");
    EXPECT_EQ(mgr().userDetailInfo()->followCount, 3);

    // A refused follow changes nothing but enables the button again.
    service.SetEntranceAnswer(kFollow, {200, R"({"TagCode":3})"});
    tap(card->followBtn.get());
    ASSERT_TRUE(service.WaitForRequests(service.RequestCount(), 10));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(card->followBtn->isEnabled());
    EXPECT_EQ(card->fansLabel->text(), "10");
    // One update for the follow and one for the unfollow; the refused follow adds none.
    EXPECT_EQ(focusUpdates, 2);
}

// A follow made from a card the tasks screen pushed completes its task; a
// refused follow completes nothing.
TEST_F(ProfileTest, FollowFromTheTasksScreenCompletesTheTask) {
    // Stands in for the tasks screen: a controller in the navigation stack that also implements
    // the completion interface and counts the calls it gets.
    struct TasksScreen : RUXOBaseViewController, TaskCompletionTarget {
        int completed = 0;
        void CompleteTheTask() override { ++completed; }
    };
    logIn();
    service.SetEntranceAnswer(kUserInfo, {200, kProfile});
    service.SetEntranceAnswer(kCheckFollow, {200, R"({"TagCode":0,"count":0})"});
    auto tasks = std::make_shared<TasksScreen>();
    present(tasks);
    // The refused follow comes first. If it completed the task as well, the final count would be 2
    // and not 1.
    for (const char* answer : {R"({"TagCode":3})", R"({"TagCode":0})"}) {
        auto card = std::make_shared<RUXONewNameCardViewController>();
        card->userId = 42;
        tasks->navigationController()->pushViewController(card, false);
        ASSERT_TRUE(
            runUntil([&] { return card->userInfo->userId == 42 && !card->followBtn->isHidden(); }));
        service.SetEntranceAnswer(kFollow, {200, answer});
        // Requests pile up over both rounds, so the test remembers the number before the tap and
        // waits for it to grow: from 0 to 1, then from 1 to 2.
        const size_t follows = sent(kFollow).size();
        tap(card->followBtn.get());
        ASSERT_TRUE(runUntil([&] { return sent(kFollow).size() > follows; }));
        // The button is enabled again after success and after refusal alike, so it marks the point
        // where the answer has been handled and the card may be popped.
        ASSERT_TRUE(runUntil([&] { return card->followBtn->isEnabled(); }));
        tasks->navigationController()->popViewControllerAnimated(false);
    }
    EXPECT_EQ(tasks->completed, 1);
}

TEST_F(ProfileTest, OwnIdAsCardUserCannotFollowItself) {
    // The session's id equals the card's id, yet the card is titled as someone else's. The own
    // card is chosen by an id of 0, not by comparing ids, so the follow action needs its own check
    // against following oneself.
    logIn(42);
    service.SetEntranceAnswer(kUserInfo, {200, kProfile});
    service.SetEntranceAnswer(kCheckFollow, {200, R"({"TagCode":0,"count":0})"});
    auto card = openCard(42);
    EXPECT_EQ(card->title(), "TA的档案");
    ASSERT_TRUE(runUntil([&] { return !card->followBtn->isHidden(); }));
    tap(card->followBtn.get());
    EXPECT_EQ(waitForToast(card->view()), "您不能关注自己");
    EXPECT_EQ(service.EntranceRequests(kFollow).size(), 0u);
}

TEST_F(ProfileTest, CountsOpenTheListsAndEnterRoomClosesTheCard) {
    logIn();
    service.SetEntranceAnswer(kUserInfo, {200, kProfile});
    auto card = openCard(0);
    ASSERT_TRUE(runUntil([&] { return card->userInfo->userId == 42; }));
    auto* nav = card->navigationController();
    tap(card->fansBtn.get());
    auto* fans = dynamic_cast<RUXOAttentionListViewController*>(nav->topViewController());
    ASSERT_NE(fans, nullptr);
    EXPECT_EQ(fans->attentionStyle, 0);
    // The list gets the session's id 7, not the 42 from the loaded profile, together with the
    // session's token.
    EXPECT_EQ(fans->userId, 7);
    EXPECT_EQ(fans->token, "tk7");
    EXPECT_EQ(fans->title(), plat::Localized("MyFans"));
    nav->popViewControllerAnimated(false);

    // With nobody followed the tap pushes nothing and the card stays on top. The count is read
    // from userInfo at the time of the tap, so changing it to 2 is enough to open the list.
    card->userInfo->followCount = 0;
    tap(card->followsBtn.get());
    EXPECT_EQ(nav->topViewController(), card.get());
    card->userInfo->followCount = 2;
    tap(card->followsBtn.get());
    auto* follows = dynamic_cast<RUXOAttentionListViewController*>(nav->topViewController());
    ASSERT_NE(follows, nullptr);
    EXPECT_EQ(follows->attentionStyle, 1);
    nav->popViewControllerAnimated(false);

    tap(card->editInfoBtn.get());
    auto* editor = dynamic_cast<RUXOMySettingViewController*>(nav->topViewController());
    ASSERT_NE(editor, nullptr);
    // The pointers are equal: the editor works on the card's own record and not on a copy.
    EXPECT_EQ(editor->myInfo, card->userInfo);
    nav->popViewControllerAnimated(false);

    tap(card->enterRoomBtn.get());
    // The dismissal has to finish before the root can be seen to present nothing.
    EXPECT_TRUE(settleTransitions());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_EQ(rooms.size(), 1u);
    // The room is described from the loaded profile: its roomId is the profile's userId, 42.
    EXPECT_EQ(rooms[0]->roomId, 42);
    EXPECT_EQ(rooms[0]->nickname, "Lily");
}

// ---- Lists ----

class ListTest : public ProfileTest {
  protected:
    // Style 0 lists fans, 1 follows and 2 is the search. The fields are set before present because
    // the first two load their first page when shown.
    std::shared_ptr<RUXOAttentionListViewController> openList(int style, int userId,
                                                              std::optional<std::string> token) {
        auto list = std::make_shared<RUXOAttentionListViewController>();
        list->attentionStyle = style;
        list->userId = userId;
        list->token = token;
        present(list);
        return list;
    }
    // Builds one answer page. Id 4 becomes nickname "u4" with luckyId 904. Rows start as an
    // explicit array so that an empty id list is sent as [] and not as null.
    static std::string Page(int total, std::vector<int> ids) {
        nlohmann::json rows = nlohmann::json::array();
        for (int id : ids)
            rows.push_back(
                {{"userId", id}, {"nickname", "u" + std::to_string(id)}, {"luckyId", 900 + id}});
        return nlohmann::json{{"TagCode", 0}, {"pageTotal", total}, {"roomList", rows}}.dump();
    }
};

TEST_F(ListTest, FansArePagedAndAFailedPageCanBeRetried) {
    // The first page is longer than the table, so its last row is shown only
    // when the test says so: the table's own layout never asks for page 2.
    std::vector<int> firstIds;
    for (int id = 1; id <= 20; id++) firstIds.push_back(id);
    const int last = 19;
    std::atomic<int> calls{0};
    service.SetEntranceHandler(kFans, [&](const testsupport::RecordedRequest& r) {
        int call = ++calls;
        int page = (*r.parameter)["pageIndex"];
        // Call 1 is page 1, call 2 is page 2 and fails, call 3 is page 2 again and brings user 21.
        // Counting calls is what lets the same page fail once and then succeed.
        if (page == 2 && call == 2) return testsupport::Answer{200, R"({"TagCode":9})"};
        return testsupport::Answer{200, page == 1 ? Page(2, firstIds) : Page(2, {21})};
    });
    auto list = openList(0, 7, "tk7");
    ASSERT_TRUE(runUntil([&] { return list->listArray.size() == 20; }));
    auto first = sent(kFans);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["pageIndex"], 1);
    EXPECT_EQ(first[0]["token"], "tk7");
    writePicture(list->navigationController()->view(), "accounts_fans_list");
    EXPECT_EQ(calls, 1);
    auto* cell =
        dynamic_cast<RUXOAttentionListCell*>(list->_listTableView->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->nameLabel->text(), "u2");
    EXPECT_TRUE(cell->luckyIdImageView->isHidden());  // only the search shows the number

    // shouldLoading is true while a new page may be requested. Row 17 of 0 to 19 is not the last,
    // so it stays true.
    list->tableViewWillDisplayCell(list->_listTableView.get(), cell, {0, last - 2});
    EXPECT_TRUE(list->shouldLoading);  // not the end of the list yet
    list->tableViewWillDisplayCell(list->_listTableView.get(), cell, {0, last});
    EXPECT_FALSE(list->shouldLoading);
    EXPECT_EQ(list->_listTableView->tableFooterView(), list->_loadingView);
    // The request for page 2 is still running, so showing the last row again must be ignored; the
    // count of 2 calls below confirms it.
    list->tableViewWillDisplayCell(list->_listTableView.get(), cell, {0, last});  // guarded
    ASSERT_TRUE(runUntil([&] { return list->shouldLoading; }));
    // The index moves on only with a page that arrived. Staying at 1 after the failure makes the
    // next attempt ask for page 2 again instead of skipping it.
    EXPECT_EQ(list->pageIndex, 1);
    EXPECT_EQ(list->_loadingLabel->text(), plat::Localized("Loading Failed"));
    EXPECT_EQ(calls, 2);

    list->tableViewWillDisplayCell(list->_listTableView.get(), cell, {0, last});
    ASSERT_TRUE(runUntil([&] { return list->listArray.size() == 21; }));
    EXPECT_EQ(list->pageIndex, 2);
    EXPECT_EQ(list->_listTableView->tableFooterView(), nullptr);
    // Row 20 is now the last of 21, but pageIndex 2 has reached the page total of 2, so no fourth
    // call is made.
    list->tableViewWillDisplayCell(list->_listTableView.get(), cell, {0, last + 1});
    EXPECT_TRUE(list->shouldLoading);  // the last page: nothing more
    EXPECT_EQ(calls, 3);

    // Ids start at 1, so row 2 holds user 3.
    list->_listTableView->tapRowAtIndexPath({0, 2});
    auto* card = dynamic_cast<RUXONewNameCardViewController*>(
        list->navigationController()->topViewController());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->userId, 3);
}

TEST_F(ListTest, APageWithoutItsPageCountEndsThePaging) {
    std::vector<int> firstIds;
    for (int id = 1; id <= 20; id++) firstIds.push_back(id);
    std::atomic<int> calls{0};
    service.SetEntranceHandler(kFollows, [&](const testsupport::RecordedRequest& r) {
        ++calls;
        if ((*r.parameter)["pageIndex"] == 1) return testsupport::Answer{200, Page(3, firstIds)};
        // The first page announced 3 pages, while this one gives no total. The list takes the
        // missing value as 0, which ends the paging although page 3 was promised earlier.
        return testsupport::Answer{200, R"({"TagCode":0,"roomList":[{"userId":21}]})"};
    });
    auto list = openList(1, 7, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return list->listArray.size() == 20; }));
    auto* cell = list->_listTableView->cellForRowAtIndexPath({0, 0});
    list->tableViewWillDisplayCell(list->_listTableView.get(), cell, {0, 19});
    // Waiting for shouldLoading as well matters: while it is false the next call would be ignored
    // for that reason, and the test would prove nothing about the page count.
    ASSERT_TRUE(runUntil([&] { return list->listArray.size() == 21 && list->shouldLoading; }));
    list->tableViewWillDisplayCell(list->_listTableView.get(), cell, {0, 20});
    EXPECT_TRUE(list->shouldLoading);  // no count: no page 3
    EXPECT_EQ(list->pageTotal, 0);
    EXPECT_EQ(calls, 2);
}

TEST_F(ListTest, AnotherUsersFansAndFollowsSendNoToken) {
    service.SetEntranceAnswer(kFans, {200, Page(1, {})});
    service.SetEntranceAnswer(kFollows, {200, Page(1, {5})});
    auto fans = openList(0, 42, std::nullopt);
    // An empty page leaves nothing in listArray to wait for, so the test waits for the request
    // itself and then lets the answer be processed.
    ASSERT_TRUE(service.WaitForRequests(1, 10));
    ASSERT_TRUE(settled());
    root->dismissViewControllerAnimated(false);
    auto follows = openList(1, 42, std::string());
    ASSERT_TRUE(runUntil([&] { return follows->listArray.size() == 1; }));
    auto f = sent(kFans);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_FALSE(f[0].contains("token"));
    auto g = sent(kFollows);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]["userId"], 42);
    EXPECT_FALSE(g[0].contains("token"));

    // A first load that fails toasts.
    root->dismissViewControllerAnimated(false);
    // A failed first page is reported by a toast, unlike a failed later page, which shows its
    // message in the table's footer.
    service.SetEntranceAnswer(kFollows, {200, "nope"});
    auto failed = openList(1, 42, std::nullopt);
    EXPECT_EQ(waitForToast(failed->view()), plat::Localized("Loading Failed"));
}

TEST_F(ListTest, SearchShowsNoResultsThenResults) {
    service.SetEntranceAnswer(kSearch, {200, Page(1, {})});
    auto list = openList(2, 0, std::nullopt);
    EXPECT_FALSE(list->_searchBar->isHidden());
    EXPECT_EQ(list->_listTableView->frame().origin.y, list->_searchBar->frame().size.height);
    // Opening the search sends nothing; the first request comes with the search button.
    EXPECT_EQ(service.RequestCount(), 0u);
    list->_searchBar->setText("lil");
    list->searchBarSearchButtonClicked(list->_searchBar.get());
    // The view tagged 10001 is put up when a search finds nobody, and the next search with results
    // has to take it away again.
    ASSERT_TRUE(runUntil([&] { return list->view()->viewWithTag(10001) != nullptr; }));
    EXPECT_EQ(sent(kSearch)[0]["fuzzyString"], "lil");

    service.SetEntranceAnswer(kSearch, {200, Page(1, {4, 5})});
    list->searchBarSearchButtonClicked(list->_searchBar.get());
    ASSERT_TRUE(runUntil([&] { return list->view()->viewWithTag(10001) == nullptr; }));
    ASSERT_EQ(list->listArray.size(), 2u);
    auto* cell =
        dynamic_cast<RUXOAttentionListCell*>(list->_listTableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->luckyIdImageView->isHidden());
    // The search cell shows the lucky number, 900 + 4, and carries the user's id as its tag.
    EXPECT_EQ(cell->luckyIdLabel->text(), "904");
    EXPECT_EQ(cell->tag(), 4);
}

// ---- Own profile editor ----

class EditorTest : public ProfileTest {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        logIn();
        // A copy of the session's record, so what the editor does to info can be told apart from
        // the session until a change is accepted.
        info = std::make_shared<service::MeInfo>(*mgr().userDetailInfo());
        info->nickname = "Old";
        info->gender = 1;
        info->city = 2;
        editor = std::make_shared<RUXOMySettingViewController>();
        editor->myInfo = info;
        present(editor);
        // Registered last, so notifications from logging in or presenting are not counted in
        // changes.
        observer = plat::NotificationCenter::Default().AddObserver(
            this, service::kMyInfoChangedNotification, nullptr,
            [this](const plat::Notification&) { ++changes; });
    }
    void TearDown() override {
        // The observer's callback writes into this fixture, so it is removed before the fixture
        // goes away.
        plat::NotificationCenter::Default().RemoveObserver(observer);
        ProfileTest::TearDown();
    }
    std::shared_ptr<service::MeInfo> info;
    std::shared_ptr<RUXOMySettingViewController> editor;
    plat::NotificationCenter::ObserverId observer = 0;
    int changes = 0;
};

TEST_F(EditorTest, NicknameRulesAndChange) {
    writePicture(editor->navigationController()->view(), "accounts_profile_editor");
    auto* table = editor->otherInfotableView.get();
    // Lengths 2 and 21 fall outside the accepted range on either side, and both get the same
    // message.
    for (const std::string& name : {std::string("ab"), std::string(21, 'x')}) {
        table->tapRowAtIndexPath({0, 0});
        RunFor(0.3);
        EXPECT_EQ(editor->changeNameView->frame().origin.y, 0);
        // The field is filled from the record at every opening. In the second round this shows
        // that the rejected "ab" was thrown away.
        EXPECT_EQ(editor->changeNameTextField->text(), "Old");
        editor->changeNameTextField->setText(name);
        tap(editor->changeNameOKButton.get());
        EXPECT_EQ(waitForToast(editor->changeNameView.get()),
                  plat::Localized("Username not long enough."));
        // A rejected name leaves the panel open, so it has to be cancelled before the row is
        // tapped again.
        tap(editor->changeNameCancelButton.get());
        RunFor(0.3);
    }
    // The unchanged name sends nothing.
    table->tapRowAtIndexPath({0, 0});
    tap(editor->changeNameOKButton.get());
    RunFor(0.3);
    // The panel rests above the screen at -250 and slides to 0 when opened. The request count of 0
    // covers the two rejected names as well as the unchanged one.
    EXPECT_EQ(editor->changeNameView->frame().origin.y, -250);
    EXPECT_EQ(service.RequestCount(), 0u);

    table->tapRowAtIndexPath({0, 0});
    editor->changeNameTextField->setText("Newname");
    tap(editor->changeNameOKButton.get());
    ASSERT_TRUE(runUntil([&] { return changes == 1; }));
    auto r = sent(kUpdateMyInfo);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["nickname"], "Newname");
    EXPECT_EQ(r[0]["userId"], 7);
    EXPECT_EQ(r[0]["token"], "tk7");
    // Gender and city go along with the new name at their present values.
    EXPECT_EQ(r[0]["gender"], 1);
    EXPECT_EQ(r[0]["city"], 2);
    EXPECT_EQ(info->nickname, "Newname");
    // Once the change is accepted, the edited record itself becomes the session's record; the
    // pointers are the same.
    EXPECT_EQ(mgr().userDetailInfo(), info);
}

TEST_F(EditorTest, GenderChoiceAndCancel) {
    auto* table = editor->otherInfotableView.get();
    EXPECT_TRUE(editor->maleButton->isSelected());
    table->tapRowAtIndexPath({0, 1});
    tap(editor->femaleButton.get());
    // The choice is kept in tmpGender until OK. Cancel sets it back to the record's 1 and selects
    // the male button again.
    EXPECT_EQ(editor->tmpGender, 0);
    tap(editor->changeGenderCancelButton.get());
    RunFor(0.3);
    EXPECT_EQ(editor->tmpGender, 1);
    EXPECT_TRUE(editor->maleButton->isSelected());
    table->tapRowAtIndexPath({0, 1});
    tap(editor->changeGenderOKButton.get());
    RunFor(0.3);
    EXPECT_EQ(service.RequestCount(), 0u);

    table->tapRowAtIndexPath({0, 1});
    tap(editor->femaleButton.get());
    tap(editor->changeGenderOKButton.get());
    ASSERT_TRUE(runUntil([&] { return changes == 1; }));
    auto r = sent(kUpdateMyInfo);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["gender"], 0);
    // Passes when the nickname is either left out or null. The record must still say "Old"
    // afterwards, so an unsent name may not clear the stored one.
    EXPECT_FALSE(r[0].contains("nickname") && !r[0]["nickname"].is_null());
    EXPECT_EQ(info->gender, 0);
    EXPECT_EQ(info->nickname, "Old");
}

TEST_F(EditorTest, RefusedChangeKeepsTheRecord) {
    service.SetEntranceAnswer(kUpdateMyInfo, {200, R"({"TagCode":8})"});
    editor->otherInfotableView->tapRowAtIndexPath({0, 1});
    tap(editor->femaleButton.get());
    tap(editor->changeGenderOKButton.get());
    EXPECT_EQ(waitForToast(editor->view()), plat::Localized("Failed to modify the settings"));
    // The record is written after the service agrees, so a refusal leaves gender at 1 and posts no
    // notification.
    EXPECT_EQ(info->gender, 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(EditorTest, CityPickerOpensProvincesAndHandsTheCityBack) {
    // A two-level list of our own in place of the application's.
    std::string dir = plat::Bundle::Main().DataDirectory() + "/cities";
    std::filesystem::create_directories(dir);
    // Ids come both as numbers and as strings, and C2 must still be found under P1. Entries with
    // parent 0 are the provinces.
    std::ofstream(dir + "/city.json") << R"([{"id":1,"parent_id":0,"name":"P1"},
        {"id":"2","parent_id":"1","name":"C2"},{"id":3,"parent_id":0,"name":"P3"},
        {"id":4,"parent_id":1,"name":"C4"},{"id":5,"parent_id":3,"name":"C5"}])";
    std::string saved = plat::Bundle::Main().ResourcesDirectory();
    plat::Bundle::Main().SetResourcesDirectory(dir);
    editor->otherInfotableView->tapRowAtIndexPath({0, 2});
    // The picker reads the list while it opens, so the real directory can be put back straight
    // after the tap.
    plat::Bundle::Main().SetResourcesDirectory(saved);
    auto* picker =
        dynamic_cast<RUXOAreaViewController*>(editor->navigationController()->topViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->delegate, editor.get());
    ASSERT_EQ(picker->tableViewArray.size(), 2u);
    // Opening P1 inserts its cities right below it: P1, C2, C4, P3.
    picker->tableView->tapRowAtIndexPath({0, 0});
    ASSERT_EQ(picker->tableViewArray.size(), 4u);
    EXPECT_EQ(picker->tableViewArray[1]->name, "C2");
    EXPECT_EQ(picker->tableViewArray[2]->name, "C4");
    EXPECT_EQ(picker->tableViewArray[3]->name, "P3");
    writePicture(picker->navigationController()->view(), "accounts_city_picker");
    picker->tableView->tapRowAtIndexPath({0, 0});  // open twice: closed again
    ASSERT_EQ(picker->tableViewArray.size(), 2u);
    // With P1 closed, P3 is row 1. Opening it gives P1, P3, C5, so C5 is row 2.
    picker->tableView->tapRowAtIndexPath({0, 1});
    picker->tableView->tapRowAtIndexPath({0, 2});  // C5
    // Choosing a city pops the picker and sends the change at once, with no OK step as for the
    // name and gender.
    EXPECT_EQ(editor->navigationController()->topViewController(), editor.get());
    ASSERT_TRUE(runUntil([&] { return changes == 1; }));
    auto r = sent(kUpdateMyInfo);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]["city"], 5);
    EXPECT_EQ(info->city, 5);
}

TEST_F(EditorTest, UnreadableCityListGivesOneEmptyRow) {
    auto picker = std::make_shared<RUXOAreaViewController>();
    std::string saved = plat::Bundle::Main().ResourcesDirectory();
    // The picker is pointed at a folder without a usable city list, and view() makes it load while
    // that folder is set.
    plat::Bundle::Main().SetResourcesDirectory(plat::Bundle::Main().DataDirectory());
    picker->view();
    plat::Bundle::Main().SetResourcesDirectory(saved);
    EXPECT_TRUE(picker->cityList.empty());
    EXPECT_EQ(picker->tableView->numberOfRowsInSection(0), 1);
    // The table shows one row although cityList is empty, so the tap handler must not index the
    // list by row.
    picker->tableView->tapRowAtIndexPath({0, 0});
}

}  // namespace
