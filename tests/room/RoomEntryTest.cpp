// The road into a room and out of it: lookup, socket, login, first media
// address, heartbeat, close reasons, time-out, retry, token change, changing
// room and leaving.
#include "platform/ui/Transitions.h"
#include "tests/room/RoomScreenSupport.h"

namespace {

using roomtest::RoomScreenTest;

// The guest's login frame as exact text. The dispatcher test compares it with == against a
// received frame, so key order and spacing count. A guest's frame has no userId and no token; a
// logged-in user's carries both between roomId and platform.
const char* kGuestLogin = R"({"MsgTag":10010201,"roomId":88,"platform":4,"softVersion":10000})";

TEST_F(RoomScreenTest, GuestEntersLogsInAndStartsOnTheFirstMediaAddress) {
    Enter();
    auto lookups = service.RequestsTo("/room/enter");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(lookups[0].method, "POST");
    EXPECT_TRUE(lookups[0].body.empty());
    // A guest still sends a userId in the lookup, as "0", while the login frame checked next
    // leaves the key out altogether.
    EXPECT_EQ(lookups[0].query,
              (std::map<std::string, std::string>{
                  {"roomId", "88"}, {"userId", "0"}, {"platform", "4"}, {"softVersion", "10000"}}));
    EXPECT_TRUE(HasFrame(kGuestLogin));
    EXPECT_TRUE(screen->isLoadingShown());
    // Login alone neither hides the loading panel nor starts the timer; both wait for the first
    // media address, pushed next.
    EXPECT_FALSE(screen->isTimerStarted());

    Stream("rtmp://media.example/live/88");
    // Read only after the address has arrived, because the timer was still off before it. The 300
    // s of the heartbeat below are measured from here.
    const double start = plat::Now();
    EXPECT_EQ(player, std::vector<std::string>{"play rtmp://media.example/live/88"});
    EXPECT_FALSE(screen->isLoadingShown());
    EXPECT_TRUE(screen->isTimerStarted());
    // The gift list is asked for once the first address is in. The count further down proves that
    // a second address does not ask again.
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010207,"giftVersion":0})"));

    // A later address only asks the player again (it ignores it while playing).
    chat.Push(R"({"MsgTag":10010210,"mediaAddress":null})");
    Stream("rtmp://media.example/live/88b");
    EXPECT_EQ(player.back(), "play rtmp://media.example/live/88b");
    // Counts by message number rather than by the whole frame, so a repeated request with another
    // giftVersion would be noticed too.
    size_t giftRequests = 0;
    for (const auto& f : chat.Received()) giftRequests += f.find("10010207") != std::string::npos;
    EXPECT_EQ(giftRequests, 1u);

    // The heartbeat, every 300 s of the process clock.
    ASSERT_TRUE(Pump([&] { return HasFrame(R"({"MsgTag":10010299})"); }, 400));
    // The wait above may run to 400 s, well past the period, so these two bounds are what catch a
    // heartbeat that comes early or late.
    EXPECT_GE(plat::Now() - start, 300.0);
    EXPECT_LT(plat::Now() - start, 301.0);
}

// LogIn has to come before Enter, as both the lookup and the login frame take the user from the
// session. The id travels as text in the query and as a number in the frame; the token is checked
// in the frame.
TEST_F(RoomScreenTest, LoggedInUserSendsIdAndToken) {
    LogIn(1001, "tok-1");
    Enter();
    EXPECT_EQ(service.RequestsTo("/room/enter")[0].query.at("userId"), "1001");
    EXPECT_TRUE(HasFrame(
        R"({"MsgTag":10010201,"roomId":88,"userId":1001,"token":"tok-1","platform":4,"softVersion":10000})"));
}

// An empty address still counts as the room's first one: the timer starts, but the player gets no
// call at all and the video view holds a picture instead.
TEST_F(RoomScreenTest, FirstMediaAddressWithoutAddressShowsNoVideo) {
    Enter();
    chat.Push(R"({"MsgTag":10010210,"mediaAddress":""})");
    ASSERT_TRUE(Pump([&] { return screen->isTimerStarted(); }));
    EXPECT_TRUE(player.empty());
    EXPECT_TRUE(screen->videoView->image() != nullptr);
    EXPECT_TRUE(screen->isSlideShowPending());
    EXPECT_EQ(screen->selMsgToIndex, 0);
}

TEST_F(RoomScreenTest, ARefreshOfGiftResourcesComesBeforeTheLookup) {
    // Set before the screen exists, since the screen decides on entry whether to wait. It
    // registers itself as the delegate, and the test then plays the end of the refresh by calling
    // that delegate.
    gifts->refreshDue = true;
    MakeScreen();
    ASSERT_TRUE(Pump([&] { return gifts->delegate != nullptr; }));
    // One second of run loop gives a lookup sent too early the time to show up; checked at once,
    // the empty list would prove little.
    plat::RunLoop::Main().RunFor(1);
    EXPECT_TRUE(service.RequestsTo("/room/enter").empty());
    gifts->delegate->updateDidFinished();
    ASSERT_TRUE(WaitFrame(kGuestLogin));
}

// Each row gives a new screen one lookup answer and checks the alert it ends in. No usable answer
// offers a retry, permit 0 or a missing permit refuses with OK alone, and permit 2 reports a full
// room.
TEST_F(RoomScreenTest, LookupAnswersDecideTheEntry) {
    struct Row {
        int status;
        std::string body;
        bool member;
        // Stored as kReviewState before the screen is made. With the same permit 2 answer, true
        // replaces the offer to buy with a plain OK alert.
        bool review;
        std::string title;
        std::vector<std::string> buttons;
        // The alert's tag tells the cases apart: 0 for the retry alert, 10 for a refusal, 5 for a
        // full room.
        int tag;
    } rows[] = {
        {500, "", false, false, "获取房间信息失败", {"取消", "重试"}, 0},
        {200, "not json", false, false, "获取房间信息失败", {"取消", "重试"}, 0},
        // Nested far past the reader's bound: refused as no answer, no crash.
        {200,
         R"({"permit":1,"ws":"ws://x","medal":)" + std::string(100000, '[') +
             std::string(100000, ']') + "}",
         false,
         false,
         "获取房间信息失败",
         {"取消", "重试"},
         0},
        {200,
         R"({"permit":0,"ws":"ws://x"})",
         false,
         false,
         "获取房间信息失败",
         {plat::Localized("OK")},
         10},
        {200, R"({"ws":"ws://x"})", false, false, "获取房间信息失败", {plat::Localized("OK")}, 10},
        {200,
         R"({"permit":2,"ws":"ws://x"})",
         false,
         false,
         "直播间用户已满，您需要购买VIP会员后才能进入",
         {plat::Localized("Cancel"), plat::Localized("Buy")},
         5},
        {200,
         R"({"permit":2,"ws":"ws://x"})",
         false,
         true,
         "直播间用户已满，您的等级不够，不能进入",
         {plat::Localized("OK")},
         5},
    };
    for (const auto& row : rows) {
        // The trace is cut to 80 characters because the nested row's body is more than 200,000
        // characters long.
        SCOPED_TRACE(row.body.substr(0, 80) + " " + std::to_string(row.status));
        // Written for every row, false included, so that no row depends on the value stored before
        // it.
        plat::UserDefaults::Standard().setBoolForKey(row.review,
                                                     service::session_keys::kReviewState);
        SetLookup(row.status, row.body);
        MakeScreen();
        auto alert = WaitAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, row.title);
        EXPECT_EQ(Buttons(alert), row.buttons);
        EXPECT_EQ(alert->tag(), row.tag);
        EXPECT_FALSE(screen->isLoadingShown());
        EXPECT_EQ(chat.AcceptedCount(), 0u);
        screen->view()->removeFromSuperview();
        screen->parent = nullptr;
        screen.reset();
        // The row leaves its alert unanswered. Still up, it could satisfy the next row's wait with
        // the wrong title.
        ui::AlertView::dismissAllForTesting();
    }
}

// Permit 2 stops a non-member with the full-room alert in the table above; the vip flag lets the
// same answer through to the socket. The answer therefore needs the test server's real address,
// not a dummy one.
TEST_F(RoomScreenTest, MemberPassesTheVipOnlyRoom) {
    LogIn(1001, "tok", /*vip=*/true);
    SetLookup(200, nlohmann::json{{"permit", 2}, {"ws", chat.Url("/room")}}.dump());
    Enter();
    EXPECT_FALSE(ui::AlertView::topAlert());
}

TEST_F(RoomScreenTest, DispatcherAddressAsksForTheRoomSocket) {
    // The lookup below answers with this same address, so the screen first asks there with
    // 10010401, takes the room's address from the reply and logs in on that second socket.
    plat::Config::Set("ChatDispatcherUrl", chat.Url("/dispatch"));
    SetLookup(200, nlohmann::json{{"permit", 1}, {"ws", chat.Url("/dispatch")}}.dump());
    const std::string roomUrl = chat.Url("/room");
    // The room address is captured by value, so the script has its own copy for as long as the
    // server keeps it.
    chat.SetScript([roomUrl](int, const std::string& text,
                             const std::function<void(const std::string&)>& reply) {
        if (text.find("10010401") != std::string::npos)
            reply(nlohmann::json{{"MsgTag", 10010401}, {"permit", 1}, {"ws", roomUrl}}.dump());
    });
    Enter();
    auto frames = chat.Received();
    // Frames from both sockets land in one list in order of arrival. Exactly two means the
    // dispatcher got the question and no login.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], R"({"MsgTag":10010401,"roomId":88})");
    EXPECT_EQ(frames[1], kGuestLogin);
    // The dispatcher's socket is closed by the room without a close report.
    ASSERT_TRUE(chat.WaitForClosed(1));
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_FALSE(ui::AlertView::topAlert());
}

TEST_F(RoomScreenTest, CloseReasonsChooseTheAlert) {
    const std::string ok = plat::Localized("OK"), cancel = plat::Localized("Cancel"),
                      buy = plat::Localized("Buy");
    struct Row {
        // The errCode the server sends before it closes. 0 stands for a close with no such frame,
        // which gives the retry alert.
        int code;
        std::string title;
        std::vector<std::string> buttons;
    } rows[] = {
        {0, "服务器连接异常", {"取消", "重试"}},
        {1, "服务器连接异常，请稍后重试", {ok}},
        {3, "您被系统踢出了房间，请联系运营人员", {ok}},
        {4, "直播间游客已满，您需要登录或注册后才能进入", {cancel, "登录／注册"}},
        {6, "直播间游客已满，您被挤出来了。您需要登录或注册后才能进入", {cancel, "登录／注册"}},
        {7, "直播间用户已满，您被挤出来了。您需要购买VIP会员后才能进入", {cancel, buy}},
        {8, "您的帐号已进入其它房间，该房间的连接已断开", {ok}},
        {9, "您没有权限进入该房间", {ok}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        Enter();
        Stream();
        // The reason travels in a frame of its own ahead of the close. The screen keeps it in
        // WSCloseCode and chooses the alert only when the socket goes.
        if (row.code) chat.Push(nlohmann::json{{"MsgTag", 30000003}, {"errCode", row.code}}.dump());
        plat::RunLoop::Main().RunFor(0.2);
        // Holds the close back until the code has reached the screen. For row 0 the condition is
        // expected to be true already.
        Pump([&] { return screen->WSCloseCode == row.code; });
        chat.CloseAll(1000, "bye");
        auto alert = WaitAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, row.title);
        EXPECT_EQ(Buttons(alert), row.buttons);
        EXPECT_EQ(alert->tag(), row.code);
        // Only the retry alert stops the heartbeat at once.
        EXPECT_EQ(screen->isTimerStarted(), row.code != 0);
        screen->view()->removeFromSuperview();
        screen->parent = nullptr;
        screen.reset();
        ui::AlertView::dismissAllForTesting();
        player.clear();
    }
}

// Two codes that raise no alert: after 2 the user stays in the room with the timer running, after
// 11 the screen leaves by itself.
TEST_F(RoomScreenTest, CloseCodeTwoStaysAndElevenLeaves) {
    Enter();
    Stream();
    chat.Push(R"({"MsgTag":30000003,"errCode":2})");
    ASSERT_TRUE(Pump([&] { return screen->WSCloseCode == 2; }));
    chat.CloseAll();
    plat::RunLoop::Main().RunFor(1);
    EXPECT_FALSE(ui::AlertView::topAlert());
    EXPECT_TRUE(parent.calls.empty());
    EXPECT_TRUE(screen->isTimerStarted());

    // The socket is already closed by now, so the code is set and the close callback called by
    // hand.
    screen->WSCloseCode = 11;
    screen->webSocketDidCloseWithCodeReasonWasClean(nullptr, 1000, "", true);
    EXPECT_EQ(parent.calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(ui::AlertView::topAlert());
}

// The parent's calls are compared in order: hide must come before the login or the tab change.
// With code 7 and button 1 (Buy), for example, the log reads "hide", then "select 3".
TEST_F(RoomScreenTest, CloseAlertAnswersLeaveFirst) {
    struct Row {
        int code;
        int button;
        std::vector<std::string> calls;
    } rows[] = {
        {4, 0, {"hide"}},
        {4, 1, {"hide", "login"}},
        {5, 1, {"hide", "select 3"}},
        {7, 1, {"hide", "select 3"}},
        {8, 0, {"hide"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.code) + "/" + std::to_string(row.button));
        parent.calls.clear();
        Enter();
        // The code must be delivered before the close callback, which reads it to build the alert.
        // The alert is up when that callback returns, so no waiting is needed.
        screen->onReceiveConnectionCloseMsg(row.code);
        screen->webSocketDidCloseWithCodeReasonWasClean(nullptr, 1000, "", true);
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        alert->pressButtonAtIndex(row.button);
        EXPECT_EQ(parent.calls, row.calls);
        screen->view()->removeFromSuperview();
        screen->parent = nullptr;
        screen.reset();
        ui::AlertView::dismissAllForTesting();
    }
}

TEST_F(RoomScreenTest, NoMediaAddressWithinThirtySecondsOffersARetry) {
    Enter();
    const double start = plat::Now();
    // The limit of 60 s lies well beyond the expected 30 s, so a late alert fails the time check
    // below rather than going unseen.
    Pump([] { return ui::AlertView::topAlert() != nullptr; }, 60);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "获取房间信息超时");
    EXPECT_NEAR(plat::Now() - start, 30.0, 1.0);
    // No address came, so nothing was ever played; the time-out still sends the player a stop.
    EXPECT_EQ(player, std::vector<std::string>{"stop"});
    ASSERT_TRUE(chat.WaitForClosed(1));

    // Retry looks the room up again and logs in on a new socket.
    alert->pressButtonAtIndex(1);
    // Both counts run from the start of the test: two sockets with one login each.
    ASSERT_TRUE(Pump([&] { return chat.AcceptedCount() == 2 && chat.Received().size() == 2; }));
    EXPECT_EQ(service.RequestsTo("/room/enter").size(), 2u);
    // A retry empties the chat page, so lines from the failed attempt do not stay.
    EXPECT_EQ(Scripts(screen->chatWebView).back(), "clear();");
}

TEST_F(RoomScreenTest, RetryCancelLeavesUnlessADialogIsPresented) {
    Enter();
    screen->showErrorAlertView("服务器连接异常");
    // The same Cancel is pressed twice, first with this controller presented and then after it has
    // gone. Only the second press leaves the room.
    auto modal = std::make_shared<ui::ViewController>();
    screen->presentViewController(modal, false);
    ui::AlertView::topAlert()->pressButtonAtIndex(0);
    EXPECT_TRUE(parent.calls.empty());
    screen->dismissViewControllerAnimated(false);
    screen->showErrorAlertView("服务器连接异常");
    ui::AlertView::topAlert()->pressButtonAtIndex(0);
    EXPECT_EQ(parent.calls, std::vector<std::string>{"hide"});
}

TEST_F(RoomScreenTest, SocketFailureOffersARetry) {
    // The lookup itself succeeds here and the connection to port 1 is what fails. The alert is the
    // same as for a close without a code.
    SetLookup(200, R"({"permit":1,"ws":"ws://127.0.0.1:1/room"})");
    MakeScreen();
    auto alert = WaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "服务器连接异常");
    EXPECT_EQ(alert->tag(), 0);
}

TEST_F(RoomScreenTest, TokenChangeAsksAndLogsInAgainOrOut) {
    LogIn(1001, "old");
    Enter();
    Stream();
    chat.Push(R"({"MsgTag":20020107})");
    auto alert = WaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, plat::Localized("LoginAtOtherPlace"));
    EXPECT_EQ(alert->tag(), -1);
    // The room closes its socket as soon as the question is asked, before any button is pressed.
    ASSERT_TRUE(chat.WaitForClosed(1));

    // OK logs in again; success reconnects with the new token.
    alert->pressButtonAtIndex(1);
    ASSERT_EQ(autoLogins.size(), 1u);
    // The new token has to be in the session before the callback reports success, because the
    // reconnect takes its login from there.
    LogIn(1001, "new");
    autoLogins[0](true);
    ASSERT_TRUE(WaitFrame(
        R"({"MsgTag":10010201,"roomId":88,"userId":1001,"token":"new","platform":4,"softVersion":10000})"));

    // A failed login logs out and says so.
    autoLogins.clear();
    screen->onReceiveTokenChangedMsg();
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    ASSERT_EQ(autoLogins.size(), 1u);
    autoLogins[0](false);
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(Toasts(screen->view()).back(), plat::Localized("Login Failed"));

    // Cancel logs out and leaves.
    screen->onReceiveTokenChangedMsg();
    ui::AlertView::topAlert()->pressButtonAtIndex(0);
    // Two in total: one from the failed login, one from this Cancel.
    EXPECT_EQ(logouts, 2);
    // The log is not cleared during the test, so this single hide covers all three answers.
    EXPECT_EQ(parent.calls, std::vector<std::string>{"hide"});
}

// "Logged in elsewhere" asked while the connection-error alert is up takes
// its place; once answered, the connection-error alert comes back and a
// finger answers it.
TEST_F(RoomScreenTest, TokenChangeOverTheConnectionErrorTakesItsPlaceUntilAnswered) {
    LogIn(1001, "old");
    Enter();
    Stream();
    // Alerts change places through transitions, so visibility and hit tests are only read once
    // none is running.
    const auto settled = [] { return ui::RunningTransitionCount() == 0; };
    // Finds the alert's button by its tag and asks the window what a touch at the button's centre
    // would reach. Merely existing is not enough: a button that is hidden or covered gives false.
    const auto hitButton = [&](const std::shared_ptr<ui::AlertView>& a, int index) {
        for (auto& v : a->subviews())
            if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->tag() == index)
                return window->hitTest(b->convertPointToView(b->bounds().Center(), nullptr)) == b;
        return false;
    };
    screen->showErrorAlertView("服务器连接异常");
    auto error = ui::AlertView::topAlert();
    ASSERT_TRUE(error);
    ASSERT_TRUE(Pump(settled));
    screen->onReceiveTokenChangedMsg();
    auto token = ui::AlertView::topAlert();
    ASSERT_TRUE(token && token != error);
    EXPECT_EQ(token->title, plat::Localized("LoginAtOtherPlace"));
    ASSERT_TRUE(Pump(settled));
    EXPECT_TRUE(error->isHidden()) << "out of sight beneath the newer alert";
    EXPECT_EQ(error->coverView(), token->coverView()) << "one dimmed cover";
    EXPECT_TRUE(hitButton(token, 1));
    EXPECT_FALSE(hitButton(error, 1));

    token->pressButtonAtIndex(1);
    // This login is left unanswered on purpose of the check below: the error alert has to return
    // because the newer one was answered, not because a login finished.
    ASSERT_EQ(autoLogins.size(), 1u);
    ASSERT_TRUE(Pump(settled));
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(error->isHidden()) << "back once the newer alert has gone";
    EXPECT_TRUE(hitButton(error, 1)) << "and a finger answers it";
}

TEST_F(RoomScreenTest, LoginChangeReconnectsOnlyForAnotherUser) {
    Enter();
    // The user is still the guest who entered, so this notice must not cause a second lookup. The
    // same call after LogIn does, as the id has gone from 0 to 1001.
    screen->loginStatusChanged();
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_EQ(service.RequestsTo("/room/enter").size(), 1u);
    LogIn(1001, "tok");
    screen->loginStatusChanged();
    ASSERT_TRUE(WaitFrame(
        R"({"MsgTag":10010201,"roomId":88,"userId":1001,"token":"tok","platform":4,"softVersion":10000})"));
    EXPECT_EQ(service.RequestsTo("/room/enter").back().query.at("userId"), "1001");
}

TEST_F(RoomScreenTest, RightsChangeReconnectsAndBalanceChangeRedraws) {
    LogIn(1001, "tok");
    Enter();
    service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money = 123456;
    plat::NotificationCenter::Default().Post("kMyInfoChangedNotification");
    EXPECT_EQ(screen->moneyLabel->text(), "123,456");
    EXPECT_EQ(service.RequestsTo("/room/enter").size(), 1u);
    // Only the address matters: a notification with a sender makes the screen enter again, while
    // the one above, without a sender, just redrew the balance.
    int sender = 0;
    plat::NotificationCenter::Default().Post("kMyInfoChangedNotification", &sender);
    ASSERT_TRUE(Pump([&] { return service.RequestsTo("/room/enter").size() == 2; }));
}

TEST_F(RoomScreenTest, ChangingRoomStopsTheVideoAndEntersTheOther) {
    Enter();
    Stream();
    // Gives room 88 a performer first, so the list sizes checked after the change are those of a
    // room that had an owner.
    room::RoomOwnerInfo owner;
    owner.roomOwnerInfo = std::make_shared<service::AudienceInfo>();
    owner.roomOwnerInfo->userId = 88;
    owner.roomOwnerInfo->nickname = "Lan";
    screen->onReceiveRoomOwnerInfoMsg(owner);
    // A picture taken for a share of this room must not go out with the next.
    screen->screenShotImage = gfx::ImageNamed("STAR.png");
    // Makes sure there is a picture to drop; otherwise the check after changeRoom would pass
    // without proving anything.
    ASSERT_TRUE(screen->screenShotImage);
    screen->changeRoom(99);
    EXPECT_FALSE(screen->screenShotImage);
    EXPECT_EQ(player.back(), "stop");
    EXPECT_FALSE(screen->isTimerStarted());
    EXPECT_EQ(screen->msgToArray.size(), 1u);
    EXPECT_TRUE(screen->giftToArray.empty());
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010201,"roomId":99,"platform":4,"softVersion":10000})"));
    EXPECT_EQ(service.RequestsTo("/room/enter").back().query.at("roomId"), "99");
}

TEST_F(RoomScreenTest, LeavingStopsEverything) {
    MakeScreen();
    room::RUXORoomParent* saved = screen->parent;
    screen->parent = nullptr;
    screen->onBack(nullptr);  // not yet shown by the root screen: nothing
    EXPECT_TRUE(parent.calls.empty());
    screen->parent = saved;
    // MakeScreen does not wait for the login as Enter does, so the test waits for that one frame
    // itself before streaming.
    ASSERT_TRUE(Pump([&] { return chat.Received().size() == 1; }));
    Stream();
    // This flag belongs to the application and outlives the screen, so leaving has to give it
    // back, as checked below.
    EXPECT_TRUE(ui::Application::sharedApplication().idleTimerDisabled);
    // The top-left back button, inside the hole the loading panel leaves.
    EXPECT_EQ(ui::Rect(0, 0, 76, 76).Union(screen->backBtn->frame()), ui::Rect(0, 0, 76, 76));
    // The union above equals the 76 by 76 square only if the button lies wholly inside it. This
    // hit test adds that no other view takes the touch at its centre.
    EXPECT_EQ(screen->view()->hitTest(screen->backBtn->center()), screen->backBtn.get());
    screen->backBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(parent.calls, std::vector<std::string>{"hide"});
    EXPECT_EQ(player.back(), "stop");
    EXPECT_FALSE(screen->isTimerStarted());
    EXPECT_FALSE(screen->_webSocket);
    EXPECT_EQ(gifts->pauses, 1);
    EXPECT_FALSE(ui::Application::sharedApplication().idleTimerDisabled);
    ASSERT_TRUE(chat.WaitForClosed(1));
    // 400 s is longer than the 300 s heartbeat period, so a timer still running after the room was
    // left would have sent its frame by now.
    plat::RunLoop::Main().RunFor(400);
    EXPECT_FALSE(HasFrame(R"({"MsgTag":10010299})"));
}

}  // namespace
