#include <algorithm>
#include <optional>

#include "ShellTestSupport.h"

using RootScreenTest = ShellTest;

namespace {
// A child screen that counts the appearance events it is sent.
struct EventCounter : ui::ViewController {
    int willAppear = 0, didAppear = 0, willDisappear = 0, didDisappear = 0;
    void viewWillAppear(bool) override { ++willAppear; }
    void viewDidAppear(bool) override { ++didAppear; }
    void viewWillDisappear(bool) override { ++willDisappear; }
    void viewDidDisappear(bool) override { ++didDisappear; }
};

// While it lives, the tabs at `indices` are made as event counters.
struct CountingTabs {
    explicit CountingTabs(std::vector<int> indices) {
        RUXOViewContollerManager::tabFactory() =
            [indices](int index,
                      RUXOViewContollerManager* mgr) -> ViewContollerManager::ControllerPtr {
            if (std::find(indices.begin(), indices.end(), index) != indices.end())
                return std::make_shared<EventCounter>();
            return RUXOViewContollerManager::defaultTabFactory()(index, mgr);
        };
    }
    ~CountingTabs() {
        RUXOViewContollerManager::tabFactory() = RUXOViewContollerManager::defaultTabFactory();
    }
};

// A stand-in room that records the appearance events it is sent, in order.
struct AppearanceLoggingRoom : RecordingVideoChatScreen {
    std::vector<std::string> events;
    void viewWillAppear(bool) override { events.push_back("willAppear"); }
    void viewDidAppear(bool) override { events.push_back("didAppear"); }
    void viewWillDisappear(bool) override { events.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { events.push_back("didDisappear"); }
};
}  // namespace

TEST_F(RootScreenTest, LaunchShowsMenuAndRoomHall) {
    StartShell();
    EXPECT_EQ(shell->currentVisibleVC, "RUXORooms");
    EXPECT_EQ(shell->leftMenuVC->view()->frame().size.width, 161);
    EXPECT_EQ(shell->ruxoVCMgr->getCurrentSelectedVC(), Hall());
    EXPECT_EQ(Hall()->view()->superview(), shell->vcContainerView);
    EXPECT_GT(shell->vcContainerView->indexInSuperview(),
              shell->leftMenuVC->view()->indexInSuperview());
    EXPECT_EQ(shell->leftMenuVC->menu->numberOfRowsInSection(0), 5);
    EXPECT_EQ(Hall()->title(), "直播大厅");  // the hall titles itself
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(shell->ruxoVCMgr->getChildCtrls()[i]->title(),
                  RUXOViewContollerManager::kTitles[i]);
    EXPECT_EQ(shell->ruxoVCMgr->getSubViewController("Other"), nullptr);
    SavePicture("root_screen");
}

TEST_F(RootScreenTest, TabSwitchingAndTheDefaultCategory) {
    StartShell();
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return Hall()->catalogTableView->numberOfSections() == 2; }, 10));
    // Pick "Pop" (section 1, row 0): the hall lists category 21.
    Hall()->catalogTableView->tapRowAtIndexPath({1, 0});
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return RoomListRequests().back().path.find("catalogId-21_") != std::string::npos; },
        10));
    size_t before = RoomListRequests().size();
    // Selecting the selected tab does nothing, not even the default category.
    shell->setSelection("RUXORooms");
    shell->setSelection("NoSuchTab");
    RunFor(1);
    EXPECT_EQ(RoomListRequests().size(), before);
    EXPECT_EQ(shell->currentVisibleVC, "RUXORooms");
    EXPECT_EQ(shell->ruxoVCMgr->getCurrentSelectedVC(), Hall());

    shell->setSelectionByIndex(1);
    EXPECT_EQ(shell->currentVisibleVC, "RUXORanks");
    EXPECT_EQ(Hall()->view()->superview(), nullptr);
    // Back to the hall: the sidebar returns to its default entry and reloads.
    shell->setSelectionByIndex(0);
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return RoomListRequests().size() > before; }, 10));
    EXPECT_NE(RoomListRequests().back().path.find("catalogId-14_start-0_offset-35_"),
              std::string::npos);
    EXPECT_EQ(Hall()->catalogId, 0);
}

TEST_F(RootScreenTest, RoomSlidesInAndOutAndAsksBeforeAnother) {
    StartShell();
    auto* hall = Hall();
    auto ranks = shell->ruxoVCMgr->getChildCtrls()[1];
    service::UserRoomInfo room;
    room.roomId = 1001;
    room.nickname = "Alice";
    room.actorLevel = 4;
    shell->showVideoChatViewController(room);
    auto vc = std::dynamic_pointer_cast<RecordingVideoChatScreen>(shell->videoChatVC);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->roomID, 1001);
    EXPECT_EQ(vc->nickName, "Alice");
    EXPECT_EQ(vc->parent, shell.get());
    // The three hidden tabs were replaced at once; the selected one was not.
    EXPECT_NE(shell->ruxoVCMgr->getChildCtrls()[1], ranks);
    EXPECT_EQ(Hall(), hall);
    EXPECT_TRUE(vc->leftRoomBts()->isHidden());
    RunFor(0.5);
    EXPECT_FALSE(vc->leftRoomBts()->isHidden());
    EXPECT_EQ(hall->view()->superview(), nullptr);
    EXPECT_EQ(vc->view()->center().x, 512);
    SavePicture("root_screen_room");

    // The same room again: nothing, not even the question.
    shell->showVideoChatViewController(room);
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
    // Another room: the question; Cancel leaves the room, OK changes it.
    room.roomId = 2002;
    shell->showVideoChatViewController(room);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "您确定要离开 Alice 的房间进入新的房间吗？");
    alert->pressButtonAtIndex(0);
    EXPECT_TRUE(vc->changedRooms.empty());
    shell->showVideoChatViewController(room);
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    EXPECT_EQ(vc->changedRooms, std::vector<int>{2002});

    shell->hideVideoChatViewController();
    EXPECT_EQ(hall->view()->superview(), shell->vcContainerView);
    RunFor(0.5);
    EXPECT_EQ(shell->videoChatVC, nullptr);
    EXPECT_EQ(vc->view()->superview(), nullptr);
    EXPECT_EQ(Hall(), hall);
    shell->hideVideoChatViewController();  // nothing shown: nothing happens
}

TEST_F(RootScreenTest, MemoryWarningUnderARoomSparesTheSelectedTab) {
    StartShell();
    auto* hall = Hall();
    service::UserRoomInfo room;
    room.roomId = 5;
    shell->showVideoChatViewController(room);
    RunFor(0.5);
    auto focus = shell->ruxoVCMgr->getChildCtrls()[2];
    shell->didReceiveMemoryWarning();
    EXPECT_NE(shell->ruxoVCMgr->getChildCtrls()[2], focus);
    EXPECT_EQ(Hall(), hall);
    shell->hideVideoChatViewController();
    RunFor(0.5);
    EXPECT_EQ(hall->view()->superview(), shell->vcContainerView);
}

TEST_F(RootScreenTest, TheHallRefreshesOnlyWhileItShows) {
    StartShell();
    auto* hall = Hall();
    auto& loop = plat::RunLoop::Main();
    auto refreshing = [&] { return hall->timer != 0 && loop.HasTimer(hall->timer); };
    EXPECT_TRUE(refreshing());
    shell->setSelectionByIndex(1);
    EXPECT_FALSE(refreshing());
    shell->setSelectionByIndex(0);
    ASSERT_EQ(Hall(), hall);
    EXPECT_TRUE(refreshing());

    // A room covers the hall once it has slid in; the hall refreshes again
    // as soon as it shows again.
    service::UserRoomInfo room;
    room.roomId = 1001;
    shell->showVideoChatViewController(room);
    EXPECT_TRUE(refreshing());
    ASSERT_TRUE(loop.RunUntil([&] { return hall->view()->superview() == nullptr; }, 10));
    EXPECT_FALSE(refreshing());
    shell->hideVideoChatViewController();
    EXPECT_TRUE(refreshing());
    ASSERT_TRUE(loop.RunUntil([&] { return shell->videoChatVC == nullptr; }, 10));
    EXPECT_TRUE(refreshing());
}

TEST_F(RootScreenTest, TheRoomHearsThatItAppearsAndDisappears) {
    StartShell();
    auto& loop = plat::RunLoop::Main();
    std::shared_ptr<AppearanceLoggingRoom> vc;
    VideoChatScreen::factory() = [&] { return vc = std::make_shared<AppearanceLoggingRoom>(); };
    using Events = std::vector<std::string>;
    const Events shown{"willAppear", "didAppear"};
    const Events shownAndGone{"willAppear", "didAppear", "willDisappear", "didDisappear"};
    // The slide-in ends before the slide-out that follows it.
    auto gone = [&] { return shell->videoChatVC == nullptr; };
    service::UserRoomInfo room;
    room.roomId = 1001;

    // In, another room asked for and taken, and out: the room hears that it
    // appears as its view comes in, and that it disappears as it goes.
    shell->showVideoChatViewController(room);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->events, shown);
    ASSERT_TRUE(loop.RunUntil([&] { return !vc->leftRoomBts()->isHidden(); }, 10));
    EXPECT_EQ(vc->events, shown);
    room.roomId = 2002;
    shell->showVideoChatViewController(room);
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    EXPECT_EQ(vc->changedRooms, std::vector<int>{2002});
    EXPECT_EQ(vc->events, shown);
    shell->hideVideoChatViewController();
    EXPECT_EQ(vc->events, shown);
    ASSERT_TRUE(loop.RunUntil(gone, 10));
    EXPECT_EQ(vc->events, shownAndGone);

    // Left while still sliding in: once each too.
    vc.reset();
    shell->showVideoChatViewController(room);
    ASSERT_TRUE(vc);
    shell->hideVideoChatViewController();
    ASSERT_TRUE(loop.RunUntil(gone, 10));
    EXPECT_EQ(vc->events, shownAndGone);
    EXPECT_EQ(Hall()->view()->superview(), shell->vcContainerView);
}

// The tabs hear their appearance events from the toolkit as the manager adds
// and removes their views, once each, and the manager sending them too (its
// manual switch) adds none.
TEST_F(RootScreenTest, TheTabsHearTheirEventsOnceFromTheToolkit) {
    CountingTabs counting({1, 2});
    StartShell();
    auto& mgr = *shell->ruxoVCMgr;
    EXPECT_FALSE(mgr.needsViewAppearEvents());
    auto* ranks = dynamic_cast<EventCounter*>(mgr.getChildCtrls()[1].get());
    auto* focus = dynamic_cast<EventCounter*>(mgr.getChildCtrls()[2].get());
    ASSERT_TRUE(ranks && focus);
    auto counts = [](EventCounter* c) {
        return std::vector<int>{c->willAppear, c->didAppear, c->willDisappear, c->didDisappear};
    };
    shell->setSelection("RUXORanks");
    EXPECT_EQ(counts(ranks), (std::vector<int>{1, 1, 0, 0}));
    shell->setSelection("RUXOMyFocus");
    EXPECT_EQ(counts(ranks), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(counts(focus), (std::vector<int>{1, 1, 0, 0}));
    mgr.setManualFireVCEvent(true);
    shell->setSelection("RUXORanks");
    EXPECT_EQ(counts(ranks), (std::vector<int>{2, 2, 1, 1}));
    EXPECT_EQ(counts(focus), (std::vector<int>{1, 1, 1, 1}));
    mgr.setManualFireVCEvent(false);
    // Covered by a room that has slid in, the tab disappears; it appears
    // again as the room leaves.
    service::UserRoomInfo room;
    room.roomId = 1001;
    shell->showVideoChatViewController(room);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return ranks->didDisappear == 2; }, 10));
    shell->hideVideoChatViewController();
    EXPECT_EQ(counts(ranks), (std::vector<int>{3, 3, 2, 2}));
}

// A title that is none of the four tabs changes nothing, whichever operation
// gets it; the tab on record stays, so the followed-performers tab still
// reloads when asked.
TEST_F(RootScreenTest, UnknownTabTitlesChangeNothing) {
    CountingTabs counting({2});
    StartShell();
    shell->setSelection("RUXOMyFocus");
    auto* focus =
        dynamic_cast<EventCounter*>(shell->ruxoVCMgr->getSubViewController("RUXOMyFocus"));
    ASSERT_TRUE(focus);
    ASSERT_EQ(shell->ruxoVCMgr->getCurrentSelectedVC(), focus);
    const auto children = shell->ruxoVCMgr->getChildCtrls();
    auto& mgr = *shell->ruxoVCMgr;
    struct Case {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"setSelection", [&] { shell->setSelection("NoSuchTab"); }},
        {"manager's setSelection", [&] { mgr.setSelection("NoSuchTab"); }},
        {"releaseView", [&] { mgr.releaseView("NoSuchTab"); }},
        {"releaseViewIfNotVisible", [&] { mgr.releaseViewIfNotVisible(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(shell->currentVisibleVC, "RUXOMyFocus");
        EXPECT_EQ(mgr.getChildCtrls(), children);
        EXPECT_EQ(mgr.getCurrentSelectedVC(), focus);
        EXPECT_EQ(focus->view()->superview(), shell->vcContainerView);
        const int reloads = focus->didAppear;
        shell->updateMyFocusView();
        EXPECT_EQ(focus->didAppear, reloads + 1);
    }
    EXPECT_EQ(mgr.getSubViewController("NoSuchTab"), nullptr);
}

// Releasing the tab on show puts its replacement in the container in its
// place; the released screen's view leaves for good.
TEST_F(RootScreenTest, ReleasingTheShownTabShowsItsReplacement) {
    StartShell();
    auto& mgr = *shell->ruxoVCMgr;
    shell->setSelectionByIndex(1);
    auto ranks = mgr.getChildCtrls()[1];
    ASSERT_EQ(ranks->view()->superview(), shell->vcContainerView);
    mgr.releaseView("RUXORanks");
    auto fresh = mgr.getChildCtrls()[1];
    ASSERT_NE(fresh, ranks);
    EXPECT_EQ(mgr.getCurrentSelectedVC(), fresh.get());
    EXPECT_EQ(ranks->view()->superview(), nullptr);
    EXPECT_EQ(fresh->view()->superview(), shell->vcContainerView);
    EXPECT_EQ(fresh->view()->frame(), shell->vcContainerView->bounds());
    shell->setSelectionByIndex(0);
    ASSERT_EQ(shell->vcContainerView->subviews().size(), 1u);
    EXPECT_EQ(shell->vcContainerView->subviews()[0].get(), Hall()->view());
}

TEST_F(RootScreenTest, ManagersRefuseBadIndexesAndFireEventsWhereTheSystemDoesNot) {
    auto& device = ui::Device::currentDevice();
    // Systems before 5.0 and systems that never forward appearance events to
    // child screens get them from the manager.
    struct Case {
        const char* version;
        bool forwards;
        bool old;
    };
    for (const Case& c : {Case{"4.3", true, true}, Case{"5.0", true, false},
                          Case{"6.1", true, false}, Case{"6.1", false, true}}) {
        const std::string version = std::string(c.version) + (c.forwards ? "" : " no forwarding");
        const std::string savedVersion = device.systemVersion;
        const bool savedForwards = device.forwardsAppearanceToChildren;
        device.systemVersion = c.version;
        device.forwardsAppearanceToChildren = c.forwards;
        auto a = std::make_shared<EventCounter>(), b = std::make_shared<EventCounter>();
        std::optional<SingleSelectionViewControllerManager> mgr(
            std::in_place, std::vector<ViewContollerManager::ControllerPtr>{a, b});
        EXPECT_EQ(ViewContollerManager::systemNeedsViewAppearEvents(), c.old) << version;
        device.systemVersion = savedVersion;
        device.forwardsAppearanceToChildren = savedForwards;
        const bool old = c.old;
        EXPECT_EQ(mgr->needsViewAppearEvents(), old) << version;
        auto container = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 200});
        EXPECT_EQ(mgr->setSelectionWithin(2, container.get()), nullptr);
        EXPECT_EQ(mgr->setSelectionWithin(-1, container.get()), nullptr);
        EXPECT_FALSE(mgr->replaceViewControllerAtIndexWithNewViewCtrl(2, a));
        EXPECT_EQ(mgr->setSelectionWithin(0, container.get()), a.get());
        EXPECT_EQ(a->view()->frame(), container->bounds());
        EXPECT_EQ(mgr->setSelectionWithin(0, container.get()), a.get());
        EXPECT_EQ(mgr->setSelectionWithin(1, container.get()), b.get());
        EXPECT_EQ(a->view()->superview(), nullptr);
        EXPECT_EQ(a->willAppear, old ? 1 : 0) << version;
        EXPECT_EQ(a->didAppear, old ? 1 : 0);
        EXPECT_EQ(a->willDisappear, old ? 1 : 0);
        EXPECT_EQ(a->didDisappear, old ? 1 : 0);
        // The shown child hears that it goes with the manager.
        EXPECT_EQ(b->didDisappear, 0);
        mgr.reset();
        EXPECT_EQ(b->willDisappear, old ? 1 : 0) << version;
        EXPECT_EQ(b->didDisappear, old ? 1 : 0);
    }
    // Without a container a child with a view is still ready to show: the
    // view is made, nothing is added and no appearance event is sent.
    {
        auto a = std::make_shared<EventCounter>();
        ViewContollerManager mgr(std::vector<ViewContollerManager::ControllerPtr>{a});
        EXPECT_TRUE(mgr.showViewControllerWithin(a.get(), nullptr));
        EXPECT_TRUE(a->isViewLoaded());
        EXPECT_EQ(a->view()->superview(), nullptr);
        EXPECT_EQ(a->willAppear + a->didAppear, 0);
        EXPECT_FALSE(mgr.showViewControllerWithin(nullptr, nullptr));
    }
    EXPECT_LT(ViewContollerManager::compareVersions("4.3.5", "5.0"), 0);
    EXPECT_EQ(ViewContollerManager::compareVersions("5", "5.0"), 0);
    EXPECT_GT(ViewContollerManager::compareVersions("10.0", "5.0"), 0);
}

TEST_F(RootScreenTest, UnionPayResults) {
    StartShell();
    auto me = std::make_shared<service::MeInfo>();
    me->userId = 77;
    me->token = "tok";
    me->money = 100;
    service::LoginUserInfoMgr::sharedInstance().setUserDetailInfo(me);
    int myInfoChanged = 0;
    plat::NotificationCenter::Default().AddObserver(
        this, "kMyInfoChangedNotification", nullptr,
        [&](const plat::Notification&) { ++myInfoChanged; });

    struct Case {
        const char* result;
        const char* money;     // answer of the balance query
        const char* unionPay;  // answer of the order query
        const char* toast;     // nullptr: none
        int64_t balance;
    } cases[] = {
        {"success", R"({"TagCode":0,"money":600})", R"({"TagCode":0,"money":600})", "充值成功",
         600},
        {"success", R"({"TagCode":0,"money":600})", R"({"TagCode":0,"money":900})", "充值成功",
         900},
        {"success", R"({"TagCode":0,"money":900})", R"({"TagCode":1})",
         "充值已经成功，但由于网络原因，秀币还没有到账，请稍后重新登录查看。如果问题仍然存在,"
         "请联系客服。",
         900},
        // A negative "money" is no balance: the coins have not arrived.
        {"success", R"({"TagCode":0,"money":-5})", R"({"TagCode":0,"money":-5})",
         "充值已经成功，但由于网络原因，秀币还没有到账，请稍后重新登录查看。如果问题仍然存在,"
         "请联系客服。",
         900},
        {"fail", "", "", "充值失败", 900},
        {"cancel", "", "", nullptr, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.result) + " " + c.money + " " + c.unionPay);
        service.SetEntranceAnswer("10005030", {200, c.money});
        service.SetEntranceAnswer("10005027", {200, c.unionPay});
        service.ClearRequests();
        for (auto& s : shell->view()->subviews())
            if (s->tag() == ToastView::kTag) s->removeFromSuperview();
        shell->showUPPayDialogWithTraceNumber("order-1", "trade-1");
        auto plugin = std::dynamic_pointer_cast<RecordingUPPayPlugin>(shell->UPPayPlugin_);
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->tradeNumbers.back(), "trade-1");
        const int changedBefore = myInfoChanged;
        const int64_t before = me->money;
        shell->RUXOUPPayResult(c.result);
        if (c.toast) {
            ASSERT_TRUE(
                plat::RunLoop::Main().RunUntil([&] { return !Toasts(shell->view()).empty(); }, 10));
            EXPECT_EQ(Toasts(shell->view())[0], c.toast);
        } else {
            plat::DispatchQueue::WaitIdle(5);
            RunFor(0.1);
            EXPECT_TRUE(Toasts(shell->view()).empty());
        }
        EXPECT_EQ(service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money, c.balance);
        EXPECT_EQ(myInfoChanged - changedBefore, c.balance != before ? 1 : 0);
    }
    plat::NotificationCenter::Default().RemoveObserver(this);
}
