/*
 * Drives the task list screen against a fake service and checks what it sends, shows and changes.
 * SetUp programs the list and prize answers, presents the screen and waits for five tasks. A test
 * then swaps in other answers or edits a task, taps a row or button, and uses RunUntil to wait for
 * the effect, because answers arrive after the call returns. The numbers name requests: 10005020
 * fetches the list, 10005022 collects a prize, 10005021 reports a finished task, 10005002 saves a
 * nickname and 10003015 fetches performers. A task's status goes from 0 (not done) through 1
 * (prize waiting) to 2 (prize collected).
 */
#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "StoreTestSupport.h"
#include "store/TaskListViewController.h"

namespace {

using testsupport::Answer;

// The rows the tests address by index: row 0 is already collected, rows 1 and 4 have a prize
// waiting, rows 2 and 3 are not done. Changing a status or the order here changes what a tap on
// that row does in the tests below.
constexpr const char* kTasks =
    R"({"TagCode":0,"checkedDays":5,"firstRechargeReward":[{"icon":"","desc":"VIP"}],"newUserTaskList":[)"
    R"({"taskId":10000001,"status":2,"taskdesc":"注册","taskReward":"1000秀币"},)"
    R"({"taskId":10000002,"status":1,"taskdesc":"改昵称","taskReward":"1000秀币"},)"
    R"({"taskId":10000003,"status":0,"taskdesc":"看主播","taskReward":"1000秀币"},)"
    R"({"taskId":10000004,"status":0,"taskdesc":"连续登录","taskReward":"3000秀币"},)"
    R"({"taskId":10000007,"status":1,"taskdesc":"首充","taskReward":"大礼包"}]})";

class TaskListTest : public StoreTest {
  protected:
    // Order matters: the login setting and both answers have to be in place before the screen is
    // shown, because appearing sends the list request at once.
    void SetUp() override {
        StoreTest::SetUp();
        // With this value stored the screen treats the user as logged in; the guest test removes
        // it to get the login prompt instead.
        plat::UserDefaults::Standard().setIntegerForKey(-2, "otherLoginType");
        service.SetEntranceAnswer("10005020", Answer(200, kTasks));
        service.SetEntranceAnswer("10005022",
                                  Answer(200, R"({"TagCode":0,"getMoney":8000,"getVip":100002})"));
        screen = std::make_shared<TaskListViewController>();
        // Presenting the screen makes it appear, which asks for the list.
        ASSERT_TRUE(showFormSheetDlg(root.get(), screen, gfx::Size{430, 520}, false));
        // The tests index _taskArray directly, so none may begin before the five tasks have been
        // read.
        ASSERT_TRUE(RunUntil([&] { return screen->_taskArray.size() == 5; }));
    }
    void TearDown() override {
        plat::UserDefaults::Standard().removeObjectForKey("otherLoginType");
        StoreTest::TearDown();
    }
    // Asks the screen itself for the cell in section 0, so the result reflects the task's state at
    // the time of the call. The cast gives null for a cell of another type.
    std::shared_ptr<TaskListCell> Cell(int row) {
        return std::dynamic_pointer_cast<TaskListCell>(
            screen->tableViewCellForRowAtIndexPath(screen->_taskListTableView.get(), {0, row}));
    }
    std::shared_ptr<TaskListViewController> screen;
};

TEST_F(TaskListTest, ListStatesAndTheFirstDepositPack) {
    // Presenting the screen must ask exactly once; a second request would mean that appearing
    // loads the list twice.
    EXPECT_EQ(service.EntranceRequests("10005020").size(), 1u);
    auto sent = LastParameter("10005020");
    EXPECT_EQ((*sent)["userId"], 7);
    // The list request identifies the user by userId alone, while the collecting request further
    // down must carry the token as well.
    EXPECT_FALSE(sent->contains("token"));
    EXPECT_EQ(screen->checkedDays, 5);
    // A first-deposit task that is done records the deposit.
    EXPECT_FALSE(FirstRechargeManager::sharedInstance()->isFirstRecharge());
    // Row 0 has status 2: the button stays visible as a label for the collected prize but can't be
    // pressed. Row 2 has status 0, so its button is hidden and a text takes its place.
    EXPECT_EQ(Cell(0)->_ReceiveMoneyBtn->currentTitle(), "已领取");
    EXPECT_FALSE(Cell(0)->_ReceiveMoneyBtn->isEnabled());
    EXPECT_EQ(Cell(2)->_TaskCompleteLable->text(), "未完成");
    EXPECT_TRUE(Cell(2)->_ReceiveMoneyBtn->isHidden());
    auto pack = Cell(4);
    EXPECT_EQ(pack->_ReceiveMoneyBtn->currentTitle(), "领取礼包");
    ui::WritePicture(screen->navigationController()->view(), PicturePath("tasks"));
    pack->_ReceiveMoneyBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The status moves from 1 to 2 only once the service has answered, so this wait also
    // guarantees that the request, balance and props checked below are settled.
    ASSERT_TRUE(RunUntil([&] { return screen->_taskArray[4]->status == 2; }));
    auto collect = LastParameter("10005022");
    EXPECT_EQ((*collect)["taskId"], 10000007);
    EXPECT_EQ((*collect)["token"], "tok-7");
    // The user starts with 1000 coins and the answer's getMoney is 8000, which makes 9000.
    EXPECT_EQ(Money(), 9000);
    auto props = service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->props;
    ASSERT_TRUE(props);
    // The getVip value of the answer ends up as the propId of the user's first prop.
    EXPECT_EQ((*props)[0]["propId"], 100002);
    EXPECT_EQ(notifications, 1);
}

TEST_F(TaskListTest, DoneRowsDoNothingAndLoginDaysMarkThree) {
    // Row 1 has status 1, so its task is done and only its prize is left; the tap must not bring
    // up the first-deposit notice.
    screen->tableViewDidSelectRowAtIndexPath(screen->_taskListTableView.get(), {0, 1});
    EXPECT_FALSE(FirstRechargeManager::sharedInstance()->noticeView());
    const gfx::Color yellow = gfx::Color::RGBA(1.0, 0.9882, 0, 1);
    // Days 5, 1 and 0 mark three, one and no day.
    for (int days : {5, 1, 0}) {
        SCOPED_TRACE(days);
        // Setting the field and rebuilding the panel by hand tries several day counts without a
        // list request for each.
        screen->checkedDays = days;
        screen->initLoginTaskView();
        EXPECT_EQ(screen->_loginTaskTitleLabel->text(),
                  "您已经连续登录" + std::to_string(days) + "天");
        for (int k = 0; k < 3; ++k) {
            // Comparing two truth values checks both directions: a day that is reached must be
            // yellow and opaque, and one that is not must be neither. With days = 1 only k = 0 is
            // marked; with days = 5 the title still says 5 though there are just three marks.
            EXPECT_EQ(screen->_loginTaskLabels[k]->textColor() == yellow, k < days);
            EXPECT_EQ(screen->_loginTaskImageViews[k]->alpha() == 1.0, k < days);
            EXPECT_TRUE(screen->_loginTaskImageViews[k]->image());
        }
    }
    // The box with its artwork stands in the middle of the screen.
    EXPECT_TRUE(screen->_loginTaskBgImageView->image());
    EXPECT_EQ(screen->_loginTaskBgView->center(), screen->view()->bounds().Center());
}

TEST_F(TaskListTest, RegistrationNicknameRandomPerformerAndRecommendation) {
    auto& screens = ShellScreens::shared();
    // A copy by value, so the replacements made below don't touch it and it can be written back at
    // the end.
    const ShellScreens saved = screens;
    std::vector<ui::ViewController*> registerHosts;
    std::function<void()> changed;
    screens.showRegisterPanel = [&](ui::ViewController* host, std::function<void()> c) {
        // The host and the callback are kept so that the test can later play the part of a user
        // who logs in through the dialog.
        registerHosts.push_back(host);
        changed = std::move(c);
    };
    std::vector<int> cards;
    screens.makeNameCard = [&](int userId) {
        cards.push_back(userId);
        return std::make_shared<ui::ViewController>();
    };
    std::vector<std::pair<std::string, std::string>> pages;
    screens.makeAnnouncement = [&](const std::string& title, const std::string& url) {
        pages.push_back({title, url});
        return std::make_shared<ui::ViewController>();
    };
    // All three tasks have status 0, because a row runs its own action only while its task is not
    // done. Three tasks instead of five also lets the wait below tell this answer from the one
    // SetUp loaded.
    service.SetEntranceAnswer(
        "10005020", Answer(200, R"({"TagCode":0,"checkedDays":1,"newUserTaskList":[)"
                                R"({"taskId":10000001,"status":0},{"taskId":10000002,"status":0},)"
                                R"({"taskId":10000003,"status":0}]})"));
    service.SetEntranceAnswer("10005002", Answer(200, R"({"TagCode":0})"));
    service.SetEntranceAnswer("10005021", Answer(200, R"({"TagCode":0})"));
    screen->viewWillAppear(false);
    ASSERT_TRUE(RunUntil([&] { return screen->_taskArray.size() == 3; }));
    auto* table = screen->_taskListTableView.get();

    // Row 0: the registration dialog; a login made there reloads the list.
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 0});
    ASSERT_EQ(registerHosts, std::vector<ui::ViewController*>{screen.get()});
    // Counted before the callback runs, so that the reload shows up as growth and earlier list
    // requests are not mistaken for it.
    const size_t lists = service.EntranceRequests("10005020").size();
    const int before = notifications;
    changed();
    ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005020").size() > lists; }));
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(ui::Application::sharedApplication().registeredNotificationTypes(), 6u);
    // The taps below address rows 1 and 2, so the reloaded list has to be complete first.
    ASSERT_TRUE(RunUntil([&] { return screen->_taskArray.size() == 3; }));

    // Row 1: a short name stays in the panel, the same name sends nothing, a
    // new one is saved and completes the task.
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 1});
    // The nickname panel is open when its y is 0 and parked above the screen at -150. While it is
    // open the table accepts no selection, and the field starts with the current nickname.
    EXPECT_EQ(screen->_TaskNameView->frame().origin.y, 0);
    EXPECT_EQ(screen->_TaskTextField->text(), "Lin");
    EXPECT_FALSE(table->allowsSelection);
    screen->_TaskTextField->setText("L");
    screen->onTaskChangeNameOkButton(nullptr);
    // One character is too short: a single toast appears in the panel and the panel stays open for
    // another try.
    EXPECT_EQ(Toasts(screen->_TaskNameView.get()).size(), 1u);
    EXPECT_EQ(screen->_TaskNameView->frame().origin.y, 0);
    screen->_TaskTextField->setText("Lin");
    screen->onTaskChangeNameOkButton(nullptr);
    EXPECT_EQ(screen->_TaskNameView->frame().origin.y, -150);
    // Selection comes back some time after the panel has been sent away, so the test waits for it
    // before tapping the row again.
    ASSERT_TRUE(RunUntil([&] { return table->allowsSelection; }));
    EXPECT_TRUE(service.EntranceRequests("10005002").empty());
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 1});
    screen->_TaskTextField->setText("新昵称");
    screen->onTaskChangeNameOkButton(nullptr);
    // Status 1 is the end of a chain: the nickname is saved through 10005002, then the task is
    // reported through 10005021. Waiting for it means both requests can be inspected below.
    ASSERT_TRUE(RunUntil([&] { return screen->_taskArray[1]->status == 1; }));
    auto update = LastParameter("10005002");
    EXPECT_EQ((*update)["nickname"], "新昵称");
    EXPECT_EQ((*update)["userId"], 7);
    EXPECT_EQ((*LastParameter("10005021"))["taskId"], 10000002);
    EXPECT_EQ(service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->nickname, "新昵称");

    // Row 2: a random performer's card; an empty list opens nothing.
    service.SetEntranceAnswer("10003015", Answer(200, R"({"TagCode":0,"roomList":[]})"));
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 2});
    ASSERT_TRUE(RunUntil([&] { return !service.EntranceRequests("10003015").empty(); }));
    // There is no event to wait for when nothing should happen, so the queued work is drained and
    // the main loop runs briefly before the check that no card was made.
    plat::DispatchQueue::WaitIdle(10);
    plat::RunLoop::Main().RunFor(0.1);
    EXPECT_TRUE(cards.empty());
    // With a single performer in the list the random choice can only be 99.
    service.SetEntranceAnswer("10003015",
                              Answer(200, R"({"TagCode":0,"roomList":[{"userId":99}]})"));
    screen->tableViewDidSelectRowAtIndexPath(table, {0, 2});
    ASSERT_TRUE(RunUntil([&] { return !cards.empty(); }));
    EXPECT_EQ(cards, std::vector<int>{99});
    EXPECT_EQ((*LastParameter("10003015"))["token"], "tok-7");

    screen->_appRecommendButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first, "精品应用推荐");
    EXPECT_EQ(pages[0].second, service.BaseUrl() + "/m/recommend/iphone.php");
    // The replacements refer to local variables of this test, so the shared functions are put back
    // before those variables go.
    screens = saved;
}

}  // namespace

namespace {

// Row 3's prize: its button covers the list with the login-days panel; a tap
// on the panel outside its box closes it, a tap inside the box does not, its
// OK button closes it and collects the prize.
TEST_F(TaskListTest, LoginDaysPanelClosesAndItsOkCollectsThePrize) {
    // Row 3 arrives with status 0, which offers no prize button. Raising it to 1 and reloading the
    // table gives the row the button that opens the panel.
    screen->_taskArray[3]->status = 1;
    screen->_taskListTableView->reloadData();
    auto open = [&] {
        Cell(3)->_ReceiveMoneyBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // The panel counts as open while it is a child of the screen's view; closing it takes it
        // out, which leaves superview null.
        return screen->_loginTaskView->superview() == screen->view();
    };
    ASSERT_TRUE(open());
    // Taps inside the box (its background, its title, a day mark) leave it.
    auto* box = screen->_loginTaskBgView.get();
    // The points are in the box's own coordinates, as TapAt is given the box.
    for (ui::Point p : {ui::Point{12, 140}, screen->_loginTaskTitleLabel->frame().Center(),
                        screen->_loginTaskImageViews[1]->frame().Center()}) {
        ASSERT_TRUE(ui::TapAt(box, p));
        ASSERT_EQ(screen->_loginTaskView->superview(), screen->view());
    }
    // This point is in the panel's coordinates, near its corner and so outside the centred box.
    // Closing this way must not send a collecting request, which is checked next.
    ASSERT_TRUE(ui::TapAt(screen->_loginTaskView.get(), {5, 5}));
    EXPECT_EQ(screen->_loginTaskView->superview(), nullptr);
    EXPECT_TRUE(service.EntranceRequests("10005022").empty());

    ASSERT_TRUE(open());
    ui::Button* ok = screen->_loginTaskOKBtn.get();
    ASSERT_TRUE(ui::TapAt(ok, ok->bounds().Center()));
    EXPECT_EQ(screen->_loginTaskView->superview(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return screen->_taskArray[3]->status == 2; }));
    EXPECT_EQ((*LastParameter("10005022"))["taskId"], 10000004);
    EXPECT_EQ(Money(), 9000);
}

// A guest tapping rows 1 to 4 gets the screen's login prompt, not the row's
// action; a login made there reloads the list for the new user.
TEST_F(TaskListTest, GuestLoginFromThePromptReloadsTheList) {
    auto& screens = ShellScreens::shared();
    // A failed ASSERT returns from the test at once; the destructor puts the shared functions back
    // on that path too.
    struct Restore {
        ShellScreens saved = ShellScreens::shared();
        ~Restore() { ShellScreens::shared() = saved; }
    } restore;
    struct Prompt {
        ui::ViewController* host;
        ui::View* parent;
        std::function<void()> changed;
    };
    std::vector<Prompt> prompts;
    screens.showScreenLoginPrompt = [&](ui::ViewController* host, ui::View* parent,
                                        std::function<void()> changed) {
        prompts.push_back({host, parent, std::move(changed)});
    };
    service.SetEntranceAnswer(
        "10005020", Answer(200, R"({"TagCode":0,"checkedDays":1,"newUserTaskList":[)"
                                R"({"taskId":10000001,"status":0},{"taskId":10000002,"status":0},)"
                                R"({"taskId":10000003,"status":0},{"taskId":10000004,"status":0},)"
                                R"({"taskId":10000007,"status":0}]})"));
    screen->viewWillAppear(false);
    ASSERT_TRUE(RunUntil([&] { return screen->_taskArray.size() == 5; }));
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        // Every pass starts as a guest again, because the pass before it ended with a login.
        plat::UserDefaults::Standard().removeObjectForKey("otherLoginType");
        const size_t lists = service.EntranceRequests("10005020").size();
        screen->tableViewDidSelectRowAtIndexPath(screen->_taskListTableView.get(), {0, row});
        // The prompts add up over the loop, so exactly one per tap gives 1 after row 1 and 4 after
        // row 4.
        ASSERT_EQ(prompts.size(), size_t(row));
        EXPECT_EQ(prompts.back().host, screen.get());
        EXPECT_EQ(prompts.back().parent, screen->view());
        // None of the row actions may have run behind the prompt: the nickname panel is still
        // parked, no first-deposit notice is up and no performer was asked for.
        EXPECT_EQ(screen->_TaskNameView->frame().origin.y, -150);
        EXPECT_FALSE(FirstRechargeManager::sharedInstance()->noticeView());
        EXPECT_TRUE(service.EntranceRequests("10003015").empty());

        // Stands for the login made in the prompt. It has to be stored before the callback runs,
        // since the screen reloads for whoever is logged in then.
        plat::UserDefaults::Standard().setIntegerForKey(-2, "otherLoginType");
        const int before = notifications;
        ASSERT_TRUE(prompts.back().changed);
        prompts.back().changed();
        ASSERT_TRUE(RunUntil([&] { return service.EntranceRequests("10005020").size() > lists; }));
        // The next pass taps a higher row, so the list must be full again before the loop goes on.
        ASSERT_TRUE(RunUntil([&] { return screen->_taskArray.size() == 5; }));
        EXPECT_EQ(notifications, before + 1);
    }
}

// Each appearance asks for the list again; an older answer that arrives after
// a newer one has filled the list changes nothing.
TEST_F(TaskListTest, AnOlderListAnswerArrivingLateChangesNothing) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> asked{0};
    service.SetEntranceHandler("10005020", [&](const testsupport::RecordedRequest&) {
        // The counter starts after SetUp's own request, so 0 is the first appearance below and 1
        // the second. It is atomic because the handler does not run on the test's thread.
        if (asked++ == 0) {
            // The first request's answer waits until the test lets it go.
            std::unique_lock<std::mutex> lock(m);
            // The predicate covers a release that comes before the wait starts, and the time limit
            // lets the handler finish even if the test stops early.
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
            return Answer(
                200,
                R"({"TagCode":0,"checkedDays":1,"newUserTaskList":[{"taskId":10000001,"status":0,"taskdesc":"旧","taskReward":"1秀币"}]})");
        }
        return Answer(200, kTasks);
    });
    // Counted before asking: the request can arrive before the wait begins.
    const size_t requestsBefore = service.RequestCount();
    screen->viewWillAppear(false);
    // Makes sure the first request has reached the handler before the second is sent; otherwise
    // the second could be counted as the first and be the one held back.
    ASSERT_TRUE(service.WaitForRequests(requestsBefore + 1, 10));
    screen->viewWillAppear(false);
    ASSERT_TRUE(RunUntil([&] { return screen->_taskArray.size() == 5 && !screen->loadingView; }));
    // A loading view of the test's own: the late answer's handling hides it.
    screen->showLoadingView(std::nullopt);
    {
        // Set under the mutex so that the handler can't check the flag, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(RunUntil([&] { return !screen->loadingView; }));
    // Had the late answer been used, there would be one task named 旧 and checkedDays would be 1.
    EXPECT_EQ(screen->_taskArray.size(), 5u);
    EXPECT_EQ(screen->_taskArray[0]->taskdesc, "注册");
    EXPECT_EQ(screen->checkedDays, 5);
    EXPECT_EQ(asked, 2);
}

// A prize's coins are added only when there are 0 or more of them, and the
// balance stops at its highest value rather than wrapping round.
TEST_F(TaskListTest, PrizeCoinsAreNeverNegativeAndTheBalanceDoesNotWrap) {
    struct Case {
        const char* answer;
        long long money;
    } cases[] = {
        {R"({"TagCode":0,"getMoney":-500})", 1000},
        {R"({"TagCode":0,"getMoney":9223372036854775807})", LLONG_MAX},
        {R"({"TagCode":0,"getMoney":1})", LLONG_MAX},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.answer);
        service.SetEntranceAnswer("10005022", Answer(200, c.answer));
        // The previous case left this task at status 2, so it is set back to have a prize to
        // collect. The status reaches 2 even when the answer's coins are refused.
        screen->_taskArray[1]->status = 1;
        screen->CollectTheirPrizesPre(1);
        ASSERT_TRUE(RunUntil([&] { return screen->_taskArray[1]->status == 2; }));
        EXPECT_EQ(Money(), c.money);
    }
}

// A task list answered with a superseded token leads to the re-login path.
TEST_F(TaskListTest, SupersededTokenOnTheListLeadsToReLogin) {
    service.SetEntranceAnswer("10005020", Answer(200, R"({"TagCode":30001005})"));
    screen->viewWillAppear(false);
    ASSERT_TRUE(RunUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->title, plat::Localized("LoginAtOtherPlace"));
    // The five tasks loaded by SetUp are gone as well, so no rows of the old session remain.
    EXPECT_TRUE(screen->_taskArray.empty());
}

// The random-performer answer to a superseded token has no list; the re-login
// path is taken all the same.
TEST_F(TaskListTest, SupersededTokenOnTheRandomPerformerLeadsToReLogin) {
    service.SetEntranceAnswer("10003015", Answer(200, R"({"TagCode":30001005})"));
    // Row 2 has status 0 in SetUp's list, so the tap does send the performer request.
    screen->tableViewDidSelectRowAtIndexPath(screen->_taskListTableView.get(), {0, 2});
    ASSERT_TRUE(RunUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->title, plat::Localized("LoginAtOtherPlace"));
}

}  // namespace
