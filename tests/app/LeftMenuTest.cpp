/*
 * Drives the left menu of a started shell with taps and direct calls, then checks the selected
 * row, the visible tab, the dialogs and the user panel. The fixture's helpers reach into the
 * shell, so a test calls StartShell before using them. Screens the menu would open are replaced
 * through the shared ShellScreens hooks, which record what was asked for. Login state lives in the
 * shared LoginUserInfoMgr, and changing it there does not by itself refresh the menu: a test
 * follows with a call on the menu or a notification.
 */
#include "ShellTestSupport.h"
#include "platform/foundation/Log.h"

class LeftMenuTest : public ShellTest {
  protected:
    LeftMenuViewController* Menu() { return shell->leftMenuVC.get(); }
    // Gives null when the table has no cell for the row or the first subview of its content is not
    // a MenuButton. The row is a table position, which can differ from the button's own index: in
    // review mode row 3 holds the button with index 4.
    MenuButton* ButtonOfRow(int row) {
        auto* cell = Menu()->menu->cellForRowAtIndexPath({0, row});
        return cell ? dynamic_cast<MenuButton*>(cell->contentView()->subviews()[0].get()) : nullptr;
    }
    // Fills in the login manager only. Callers then run loginStatusChanged or
    // updateUserViewWithAnimation to make the panel follow.
    void LogIn(int64_t money) {
        auto& mgr = service::LoginUserInfoMgr::sharedInstance();
        mgr.saveLogin(-2, "u", "pw", std::nullopt);
        auto me = std::make_shared<service::MeInfo>();
        me->userId = 8;
        me->nickname = "Bob";
        me->money = money;
        mgr.setUserDetailInfo(me);
    }
};

TEST_F(LeftMenuTest, ButtonsOfRowsAndReviewMode) {
    auto noop = [](MenuButton*) {};
    // The items run from 0 to 4, so -1 and 5 are the nearest positions outside and give no button.
    EXPECT_EQ(MenuButton::menuButtonOfItemAtIndex(-1, noop), nullptr);
    EXPECT_EQ(MenuButton::menuButtonOfItemAtIndex(5, noop), nullptr);
    EXPECT_EQ(MenuButton::menuButtonOfItemAtIndex(3, noop)->index, 3);
    EXPECT_EQ(*MenuButton::menuButtonOfItemAtIndex(3, noop)->titleForState(ui::ControlStateNormal),
              "商城");
    // The flag must be stored before StartShell, because the table's row count is checked on a
    // menu started with it. Item 3, the store, drops out: position 3 now gives item 4, position 2
    // is unmoved, and five rows become four.
    plat::UserDefaults::Standard().setBoolForKey(true, service::session_keys::kReviewState);
    EXPECT_EQ(MenuButton::menuButtonOfItemAtIndex(3, noop)->index, 4);
    EXPECT_EQ(MenuButton::menuButtonOfItemAtIndex(2, noop)->index, 2);
    StartShell();
    EXPECT_EQ(Menu()->menu->numberOfRowsInSection(0), 4);
    EXPECT_EQ(ButtonOfRow(3)->index, 4);
}

TEST_F(LeftMenuTest, ItemTapsSwitchTabsOrOpenDialogs) {
    int prompts = 0;
    ShellScreens::shared().showLoginPrompt = [&](ui::View*) { ++prompts; };
    StartShell();
    EXPECT_TRUE(ButtonOfRow(0)->isSelected());
    // Followed performers while logged out: the login prompt only.
    ASSERT_TRUE(ui::Tap(ButtonOfRow(2)));
    EXPECT_EQ(prompts, 1);
    // The refused tap must leave both the tab and the highlighted row as they were, not just show
    // the prompt.
    EXPECT_EQ(shell->currentVisibleVC, "RUXORooms");
    EXPECT_TRUE(ButtonOfRow(0)->isSelected());
    // Rankings.
    ASSERT_TRUE(ui::Tap(ButtonOfRow(1)));
    EXPECT_EQ(shell->currentVisibleVC, "RUXORanks");
    EXPECT_TRUE(ButtonOfRow(1)->isSelected());
    EXPECT_FALSE(ButtonOfRow(0)->isSelected());
    // The rankings' loading overlay covers the screen until their answer.
    ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
    RunFor(0.5);
    // Settings: a dialog; the selection stays.
    ASSERT_TRUE(ui::Tap(ButtonOfRow(4)));
    ASSERT_TRUE(Menu()->presentedViewController());
    EXPECT_TRUE(ButtonOfRow(1)->isSelected());
    EXPECT_FALSE(ButtonOfRow(4)->isSelected());
    Menu()->dismissViewControllerAnimated(false);
    // The room's way to the store.
    shell->setSelectionByIndex(3);
    // Tab index 3 is the same number as the store's menu item.
    EXPECT_EQ(shell->currentVisibleVC, "RUXOStore");
}

// Each touch-tracking step writes its name to the log at the debug level
// only: at the default level a tap writes nothing.
TEST_F(LeftMenuTest, TouchStepsAreDebugLines) {
    StartShell();
    std::vector<std::string> lines;
    const plat::LogSink previous =
        plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view m) {
            // Other parts of the shell may log as well; keeping one tag lets the lines be compared
            // exactly.
            if (tag == "MenuButton") lines.emplace_back(m);
        });
    const plat::LogLevel level = plat::GetLogLevel();
    struct Row {
        plat::LogLevel level;
        std::vector<std::string> lines;
    } rows[] = {
        {plat::LogLevel::Info, {}},
        {plat::LogLevel::Debug,
         {"beginTrackingWithTouch:withEvent:", "endTrackingWithTouch:withEvent:"}},
    };
    for (const auto& row : rows) {
        // Emptied for each row, so that the comparison covers that row's tap alone.
        lines.clear();
        plat::SetLogLevel(row.level);
        // The selected item: a tap changes nothing but the log.
        ASSERT_TRUE(ui::Tap(ButtonOfRow(0)));
        EXPECT_EQ(lines, row.lines);
    }
    plat::SetLogLevel(level);
    plat::SetLogSink(previous);
}

TEST_F(LeftMenuTest, UserPanelBalanceAndListPosition) {
    StartShell();
    auto* menu = Menu();
    EXPECT_FALSE(menu->login->isHidden());
    EXPECT_EQ(menu->menu->frame().origin.y, 60);
    // The sign must not count as a digit when grouping by threes: -123 has four characters but no
    // comma, while -1234 becomes -1,234.
    struct Case {
        int64_t money;
        const char* text;
    } cases[] = {{999, "秀币:999"},           {1000, "秀币:1,000"}, {0, "秀币:0"},
                 {1234567, "秀币:1,234,567"}, {-123, "秀币:-123"},  {-1234, "秀币:-1,234"}};
    LogIn(cases[0].money);
    menu->loginStatusChanged();
    EXPECT_EQ(delegate.focusUpdates, 1);
    EXPECT_EQ(delegate.registrations, 1);
    // Gives the list time to finish moving before its frame is read.
    RunFor(0.2);
    EXPECT_EQ(menu->menu->frame().origin.y, 130);
    // The list loses in height the 70 points it moves down, so its bottom edge stays put: 60 + 620
    // and 130 + 550 are both 680.
    EXPECT_EQ(menu->menu->frame().size.height, 620 - 70);
    EXPECT_TRUE(menu->login->isHidden());
    EXPECT_EQ(menu->nickName->text(), "Bob");
    for (const auto& c : cases) {
        // The balance is changed inside the object the manager holds; the notification is what
        // makes the label read it again.
        service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money = c.money;
        plat::NotificationCenter::Default().Post("kMyInfoChangedNotification");
        EXPECT_EQ(menu->money->text(), c.text);
        // Repeated notices must not push the list down by another 70 points each time.
        EXPECT_EQ(menu->menu->frame().origin.y, 130);
    }
    SavePicture("left_menu_logged_in");
    menu->helpToLoginOut();
    RunFor(0.2);
    EXPECT_FALSE(menu->login->isHidden());
    EXPECT_TRUE(menu->money->isHidden());
    EXPECT_EQ(menu->menu->frame().origin.y, 60);
    EXPECT_FALSE(service::LoginUserInfoMgr::sharedInstance().isUserLogined());
}

TEST_F(LeftMenuTest, PanelsOpenProfileLoginDepositAndApplication) {
    std::vector<std::string> made;
    ShellScreens::shared().makeLoginScreen = [&](std::function<void()>) {
        made.push_back("login");
        return std::make_shared<RUXOBaseViewController>();
    };
    ShellScreens::shared().makeNameCard = [&](int userId) {
        made.push_back("card" + std::to_string(userId));
        return std::make_shared<RUXOBaseViewController>();
    };
    std::string url;
    ShellScreens::shared().makeAnnouncement = [&](const std::string& title, const std::string& u) {
        made.push_back(title);
        url = u;
        return std::make_shared<RUXOBaseViewController>();
    };
    StartShell();
    auto* menu = Menu();
    // The same panel leads to the login screen when logged out and to the profile card when logged
    // in, hence the two taps on it in this test.
    ASSERT_TRUE(ui::Tap(menu->viewUser.get()));
    menu->dismissViewControllerAnimated(false);
    LogIn(5);
    auto* me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo().get();
    me->token = "t0k";
    // Without animation the list is in its new place at once, and the tap below can reach the
    // deposit panel.
    menu->updateUserViewWithAnimation(false);
    // The deposit panel shows once the list has moved down for a user.
    ASSERT_TRUE(ui::Tap(menu->viewPurchase.get()));
    EXPECT_EQ(delegate.rechargeViews, 1);
    ASSERT_TRUE(ui::Tap(menu->viewUser.get()));
    menu->dismissViewControllerAnimated(false);
    menu->onMyStageClicked();
    // The user's own card is asked for with id 0, not with the 8 set in LogIn. The deposit tap
    // leaves no entry here because it goes to the delegate.
    EXPECT_EQ(made, (std::vector<std::string>{"login", "card0", "申请公开直播"}));
    EXPECT_NE(url.find("/m/applyActor/index.php?userId=8&token=t0k&platform=iOS"),
              std::string::npos);
}
