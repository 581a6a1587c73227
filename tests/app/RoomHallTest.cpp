/*
 * Runs the room hall against the fake service: how room lists become rows and tiles, how paging,
 * refreshes and categories ask for more, and what shows when an answer fails. A typical test sets
 * the fixture's room total or a CDN handler, starts the shell, triggers a load and runs the main
 * loop until the list or _model tells that it is over; then it reads the views and the recorded
 * requests. A handler has to be set before the load it is meant for. The tests of the category
 * table and the task icon build their controllers without a shell.
 */
#include <algorithm>

#include "ShellTestSupport.h"
#include "service/JSONMapping.h"

using RoomHallTest = ShellTest;

namespace {
// Null when the table gives no cell for the row or one of another type, so callers that can't be
// sure assert the result first.
RoomTableViewCell* Row(RUXORoomsViewController* hall, int row) {
    return dynamic_cast<RoomTableViewCell*>(hall->_mainTableView->cellForRowAtIndexPath({0, row}));
}
}  // namespace

TEST_F(RoomHallTest, GridRowsTilesAndBackgrounds) {
    // The first row holds three tiles and later rows four, so 7 rooms (3 + 4) fill two rows and 8
    // need a third. The background is as wide as the tiles present: in a later row it is 183 for
    // one tile and 175 more for each further one, which makes 708 for four.
    struct Case {
        int rooms, rows;
        double lastRowBackground;  // width of the last row's white background
    } cases[] = {{0, 0, 0}, {3, 1, 708}, {2, 1, 473}, {4, 2, 183}, {7, 2, 708}, {8, 3, 183}};
    StartShell();
    auto* hall = Hall();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rooms);
        roomTotal = c.rooms;
        hall->refreshTableView(false);
        // Each total differs from the one before it, so the old list can't satisfy this wait
        // before the new answer arrives.
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] { return int(hall->arrOfRoomList.size()) == c.rooms; }, 10));
        EXPECT_EQ(hall->_mainTableView->numberOfRowsInSection(0), c.rows);
        EXPECT_EQ(hall->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag), nullptr);
        // Without rooms there is no last row to measure.
        if (c.rows == 0) continue;
        auto* last = Row(hall, c.rows - 1);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->whiteBackground->frame().size.width, c.lastRowBackground);
    }
    // Row 1 starts with room 3.
    roomTotal = 4;
    // Down from 8 rooms to 4: row 1 keeps a single tile, and its second one has to be hidden.
    hall->refreshTableView(false);
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return hall->arrOfRoomList.size() == 4; }, 10));
    EXPECT_EQ(Row(hall, 1)->tiles[0]->nickNameLaebl->text(), "room3");
    EXPECT_TRUE(Row(hall, 1)->tiles[1]->isHidden());
    EXPECT_EQ(Row(hall, 0)->tiles[0]->frame().size.width, 223);
    EXPECT_EQ(Row(hall, 0)->tiles[0]->headImageView->frame(), (ui::Rect{0, 10, 223, 169}));
    EXPECT_EQ(Row(hall, 1)->tiles[0]->viewLabel->frame(), (ui::Rect{0, 135, 165, 32}));
}

TEST_F(RoomHallTest, TileContents) {
    service.SetCdnHandler([this](const std::string& path) -> std::optional<testsupport::Answer> {
        // Replaces the room list alone; other paths still get the fixture's answers, which the
        // rest of the start-up may ask for.
        if (path.find("/I/10002002/") != 0) return CdnAnswer(path);
        return testsupport::Answer(
            200, R"({"TagCode":0,"roomTotal":4,"roomList":[)"
                 R"({"nickname":"A","onlineCount":12,"liveendtime":0,"isRookie":1},)"
                 R"({"nickname":5,"liveendtime":1400000000000,"isWeekly":1},)"
                 R"({"nickname":"C"},{"nickname":true}]})");
    });
    StartShell();
    auto* hall = Hall();
    ASSERT_EQ(hall->arrOfRoomList.size(), 4u);
    // One tile is filled again and again, as a reused cell's would be, so a mark shown for one
    // room must be hidden again for the next.
    auto tile = std::make_shared<RoomView>();
    hall->setRoomViewWithIndex(tile.get(), 0);
    EXPECT_EQ(tile->nickNameLaebl->text(), "A");
    // A liveendtime of 0 means the room is live; the next room has a nonzero one and loses both
    // the live mark and the audience count.
    EXPECT_FALSE(tile->liveImageView->isHidden());
    EXPECT_EQ(tile->audienceLabel->text(), "12");
    EXPECT_FALSE(tile->newImageView->isHidden());
    // A nickname that is not a JSON string shows empty.
    hall->setRoomViewWithIndex(tile.get(), 1);
    EXPECT_EQ(tile->nickNameLaebl->text(), "");
    EXPECT_TRUE(tile->liveImageView->isHidden());
    EXPECT_TRUE(tile->audienceLabel->isHidden());
    // isWeekly brings up the same mark as isRookie did for the first room.
    EXPECT_FALSE(tile->newImageView->isHidden());
    hall->setRoomViewWithIndex(tile.get(), 2);
    EXPECT_EQ(tile->nickNameLaebl->text(), "C");
    EXPECT_TRUE(tile->newImageView->isHidden());
    hall->setRoomViewWithIndex(tile.get(), 3);
    EXPECT_EQ(tile->nickNameLaebl->text(), "");
    // Index 4 is one past the last room: the tile hides instead of reading beyond the list.
    hall->setRoomViewWithIndex(tile.get(), 4);
    EXPECT_TRUE(tile->isHidden());
}

TEST_F(RoomHallTest, PagesFollowTheRoomTotal) {
    // The first page takes 35 rooms and further ones 32, so 67 (35 + 32) still fits two pages and
    // 68 starts a third. An empty hall counts as one page.
    EXPECT_EQ(RUXORoomsViewController::pagesForRoomTotal(0), 1);
    EXPECT_EQ(RUXORoomsViewController::pagesForRoomTotal(35), 1);
    EXPECT_EQ(RUXORoomsViewController::pagesForRoomTotal(36), 2);
    EXPECT_EQ(RUXORoomsViewController::pagesForRoomTotal(67), 2);
    EXPECT_EQ(RUXORoomsViewController::pagesForRoomTotal(68), 3);

    roomTotal = 35;
    StartShell();
    auto* hall = Hall();
    // Row 8 is the last one for 35 rooms: 3 in the first row and 8 times 4 after it.
    hall->_mainTableView->scrollToRowAtIndexPath({0, 8}, ui::TableView::ScrollPosition::Bottom,
                                                 false);
    RunFor(1);
    EXPECT_EQ(RoomListRequests().size(), 1u);

    roomTotal = 40;
    hall->refreshTableView(false);
    // Waits for the page count because the list can't tell: its first page has 35 rooms before and
    // after this refresh.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return hall->SumpageTotal == 2; }, 10));
    hall->_mainTableView->scrollToRowAtIndexPath({0, 8}, ui::TableView::ScrollPosition::Bottom,
                                                 false);
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return hall->arrOfRoomList.size() == 40; }, 10));
    auto sent = RoomListRequests();
    // The second page starts after the 35 rooms already there and asks for 32, although just 5 are
    // left.
    EXPECT_NE(sent.back().path.find("catalogId-14_start-35_offset-32_"), std::string::npos);
    EXPECT_FALSE(hall->Judgetheload);
    EXPECT_EQ(hall->NowpageIndex, 2);
    // The last page: scrolling to the end again asks nothing more.
    size_t count = sent.size();
    // With 40 rooms the last row is 10: rows 0 to 9 hold 39 and the fortieth room stands alone.
    hall->_mainTableView->scrollToRowAtIndexPath({0, 10}, ui::TableView::ScrollPosition::Bottom,
                                                 false);
    // A whole second, so that a request sent by mistake would have time to be recorded.
    RunFor(1);
    EXPECT_EQ(RoomListRequests().size(), count);
}

TEST_F(RoomHallTest, TapsOpenTheTileUnderTheFinger) {
    roomTotal = 5;
    StartShell();
    auto* hall = Hall();
    // Five rooms put 1000 to 1002 in row 0 and 1003 and 1004 in row 1. The x values lie on both
    // sides of the tile edges: 232 still hits the first tile, 236 falls in the gap. In row 1, x
    // 400 is where a third tile would be, and y 4 is above the tiles while 9 is on one.
    struct Case {
        int row;
        double x;
        int roomId;  // 0: nothing opens
        double y = 100;
    } cases[] = {{0, 10, 1000}, {0, 232, 1000}, {0, 236, 0},      {0, 464, 1001}, {0, 696, 1002},
                 {0, 700, 0},   {1, 9, 1003},   {1, 174, 1003},   {1, 178, 0},    {1, 200, 1004},
                 {1, 400, 0},   {1, 200, 0, 4}, {1, 200, 1004, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " @ " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        auto* cell = Row(hall, c.row);
        ASSERT_TRUE(cell);
        // The tap has to be delivered even where no room opens, or the empty cases would pass
        // without testing anything.
        ASSERT_TRUE(ui::TapAt(cell, {c.x, c.y}));
        if (c.roomId) {
            ASSERT_TRUE(shell->videoChatVC);
            EXPECT_EQ(shell->videoChatVC->roomID, c.roomId);
            shell->hideVideoChatViewController();
            // Lets the room finish sliding out; until then videoChatVC is still set, and a
            // following case that opens nothing would fail.
            RunFor(0.5);
        } else {
            EXPECT_FALSE(shell->videoChatVC);
        }
    }
}

TEST_F(RoomHallTest, FullRoomsAreForMembersOnly) {
    roomTotal = 1;
    // As many people online as the room allows makes it full.
    roomOnline = 100;
    roomMax = 100;
    StartShell();
    auto* hall = Hall();
    hall->onRoomObjClicked(hall->arrOfRoomList[0]);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "您需要购买VIP会员后才能进入满员房间");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "购买");
    alert->pressButtonAtIndex(1);
    // Pressing the purchase button does not let the user in.
    EXPECT_FALSE(shell->videoChatVC);

    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    mgr.saveLogin(-2, "member", "pw", std::nullopt);
    auto me = std::make_shared<service::MeInfo>();
    me->userId = 9;
    // The innermost pairs form an object and the braces around it the array, so props is a list
    // holding one prop.
    me->props = nlohmann::json::array({{{"propId", service::kVipPropId}, {"endTime", 4e12}}});
    mgr.setUserDetailInfo(me);
    // Checks the set-up itself: if the prop did not count as VIP, the failure would show here and
    // not as a room that stays closed.
    ASSERT_TRUE(me->isVip());
    hall->onRoomObjClicked(hall->arrOfRoomList[0]);
    EXPECT_TRUE(shell->videoChatVC);
}

TEST_F(RoomHallTest, FailuresShowTheErrorViewOnlyWhenEmpty) {
    // The HTTP status is fine here; the nonzero TagCode alone makes the answer a failure.
    service.SetCdnHandler([](const std::string&) -> std::optional<testsupport::Answer> {
        return testsupport::Answer(200, R"({"TagCode":1})");
    });
    StartShell(false);
    auto* hall = Hall();
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return hall->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag); }, 10));
    // The retry asks again; a good answer fills the hall and removes the error view.
    service.SetCdnHandler([this](const std::string& p) { return CdnAnswer(p); });
    ui::Tap(hall->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag));
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !hall->arrOfRoomList.empty(); }, 10));
    EXPECT_EQ(hall->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag), nullptr);
    // Rooms on screen stay when a later refresh fails.
    service.SetCdnHandler([](const std::string&) -> std::optional<testsupport::Answer> {
        return testsupport::Answer(500, "");
    });
    size_t before = RoomListRequests().size();
    hall->refreshTableView(false);
    // A failed refresh leaves the list as it was, so its size can't mark the end; _model is empty
    // once the load is over, whichever way it went.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !hall->_model; }, 10));
    EXPECT_EQ(hall->arrOfRoomList.size(), 10u);
    EXPECT_EQ(hall->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag), nullptr);
    (void)before;
}

TEST_F(RoomHallTest, AnswersThatAreNoRoomListShowTheErrorView) {
    // Each row breaks one thing: the first has a perfect body under a 500 status, others lack the
    // list, give it the wrong type, or are no JSON object at all.
    struct Row {
        int status;
        const char* body;
    } rows[] = {
        {500, R"({"TagCode":0,"roomTotal":1,"roomList":[{"roomId":1}]})"},
        {404, "<html>not here</html>"},
        {200, "{}"},
        {200, R"({"TagCode":0})"},
        {200, R"({"TagCode":0,"roomList":"rooms"})"},
        {200, R"({"TagCode":0,"roomList":{"roomId":1}})"},
        {200, R"([{"roomId":1}])"},
        {200, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
        service.SetCdnHandler([&](const std::string&) -> std::optional<testsupport::Answer> {
            return testsupport::Answer(row.status, row.body);
        });
        StartShell(false);
        auto* hall = Hall();
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] { return hall->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag); },
            10));
        auto* label = dynamic_cast<ui::Label*>(
            hall->roomList->viewWithTag(RUXOBaseViewController::kErrorLabelTag));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), plat::Localized("Loading Failed"));
        EXPECT_TRUE(hall->arrOfRoomList.empty());
        // Drops this case's hall and its error view, so that the next case has to produce its own.
        shell.reset();
    }
    // An answer without "TagCode" but with its list still counts.
    service.SetCdnHandler([](const std::string&) -> std::optional<testsupport::Answer> {
        return testsupport::Answer(200, R"({"roomTotal":1,"roomList":[{"roomId":7}]})");
    });
    StartShell(false);
    // Hall() is looked up at every turn, since the shell was started anew.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !Hall()->arrOfRoomList.empty(); }, 10));
    EXPECT_EQ(Hall()->arrOfRoomList[0]->roomId, 7);
}

TEST_F(RoomHallTest, OfflineStartShowsTheErrorView) {
    // In place before the shell starts, because starting already loads the list; it lasts until
    // the test returns.
    plat::Reachability::ScopedOverride offline(plat::NetworkStatus::NotReachable);
    StartShell(false);
    RunFor(1);
    EXPECT_TRUE(Hall()->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag));
    // The error view comes from the reachability check: no request went out.
    EXPECT_TRUE(RoomListRequests().empty());
}

TEST_F(RoomHallTest, RefreshTimerEvery300Seconds) {
    StartShell();
    // The count starts here: 299 seconds bring no request, and two more pass the 300 mark.
    Hall()->viewDidAppear(false);
    size_t before = RoomListRequests().size();
    RunFor(299);
    EXPECT_EQ(RoomListRequests().size(), before);
    RunFor(2);
    // The timer has fired by now, but its request still has to travel to the service to be
    // counted.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return RoomListRequests().size() == before + 1; }, 10));
    Hall()->viewDidDisappear(false);
    // Longer than one period, so a timer left running after the hall disappeared would have asked
    // again.
    RunFor(400);
    EXPECT_EQ(RoomListRequests().size(), before + 1);
}

TEST_F(RoomHallTest, StartUpLoginRunsOnceWithASavedLogin) {
    // The flag outlives a single hall, so an earlier test may have left it set and the login would
    // then be skipped.
    RUXORoomsViewController::autoLoginTried() = false;
    service::LoginUserInfoMgr::sharedInstance().saveLogin(-2, "alice", "pw", std::nullopt);
    StartShell();
    ASSERT_EQ(autoLogins.size(), 1u);
    // A second load must not begin a second login.
    Hall()->refreshTableView(false);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !Hall()->_model; }, 10));
    EXPECT_EQ(autoLogins.size(), 1u);
    // autoLogins keeps the completion callbacks; calling one with false ends that login as failed,
    // which logs the user out and shows the toast.
    autoLogins[0](false);
    EXPECT_FALSE(service::LoginUserInfoMgr::sharedInstance().isUserLogined());
    auto toasts = Toasts(shell->view());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), "登录失败");
}

TEST_F(RoomHallTest, CategoriesFromTheCatalogueAnswer) {
    struct Case {
        const char* catalogInfo;
        std::vector<int> rows;
        // The group with "defaultTag" becomes section 0 even though it comes last in the answer,
        // so the first name is its own entry. Without such a group the first section is Music.
        std::string firstName;
    } cases[] = {
        {R"([{"catalogTag":"Music","catalogList":[{"catalogId":21,"catalogName":"Pop"}]},{"defaultTag":"Hot"}])",
         {1, 1},
         "全部"},
        {R"([{"catalogTag":"Music","catalogList":[{"catalogId":21,"catalogName":"Pop"},{"catalogId":22,"catalogName":"Rock"}]}])",
         {1},
         "Pop"},
        {R"("nonsense")", {}, ""},
    };
    for (const auto& c : cases) {
        auto cat = std::make_shared<RUXORoomsCatagoryViewController>();
        auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, 155, 600});
        // The controller never loads its own view here, so the table is attached by hand and both
        // of its roles point back to the controller.
        cat->catalogTableView = table;
        table->dataSource = cat.get();
        table->setDelegate(cat.get());
        // Parsing throws on text that is not JSON, so the bad case is a valid JSON string where an
        // array is expected; it adds no sections.
        cat->addCatalogInfo(nlohmann::json::parse(c.catalogInfo));
        table->reloadData();
        ASSERT_EQ(table->numberOfSections(), int(c.rows.size())) << c.catalogInfo;
        for (size_t s = 0; s < c.rows.size(); ++s)
            EXPECT_EQ(table->numberOfRowsInSection(int(s)), c.rows[s]);
        if (!c.rows.empty()) {
            EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), c.firstName);
        }
    }
    // Covers both sides of the first comma: 999 stays whole and 1000 becomes 1,000.
    for (auto [value, text] : std::vector<std::pair<long long, std::string>>{
             {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}})
        EXPECT_EQ(LeftMenuViewController::groupedDigits(value), text);
}

TEST_F(RoomHallTest, PickingCategories) {
    StartShell();
    auto* hall = Hall();
    // The catalogue and the online count are awaited separately from the room list; tapping before
    // the second section exists would hit no row.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] {
            return hall->catalogTableView->numberOfSections() == 2 &&
                   !hall->onlineCount->text().empty();
        },
        10));
    EXPECT_EQ(hall->onlineCount->text(), "1,234,567");
    size_t before = RoomListRequests().size();
    hall->catalogTableView->tapRowAtIndexPath({0, 0});  // already selected
    RunFor(1);
    EXPECT_EQ(RoomListRequests().size(), before);
    hall->catalogTableView->tapRowAtIndexPath({1, 1});
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return RoomListRequests().size() == before + 1; }, 10));
    // The picked row's own id goes into the request path.
    EXPECT_NE(RoomListRequests().back().path.find("catalogId-22_"), std::string::npos);
    EXPECT_EQ(hall->catalogTableView->cellForRowAtIndexPath({1, 1})->textLabel()->textColor(),
              ui::Color::RGBA8(153, 48, 79));
    hall->catalogTableView->tapRowAtIndexPath({0, 0});
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return RoomListRequests().size() == before + 2; }, 10));
    // The default entry is asked for under id 14.
    EXPECT_NE(RoomListRequests().back().path.find("catalogId-14_"), std::string::npos);
    SavePicture("room_hall");
}

// The task icon goes through its 32 key frames (hops of 12, 6 and 3 points)
// in 0.8 s, a round every 3 s from the hall's start, as a layer animation:
// the icon's own transform stays put, and a round that runs while the hall
// is off screen (a room over it) is there but moves nothing the window has
// to draw.
TEST_F(RoomHallTest, TaskIconBouncesEveryThreeSeconds) {
    // The three hops take frames 0 to 15, 16 to 25 and 26 to 31.
    const auto& frames = RUXORoomsViewController::TaskIconKeyFrames();
    ASSERT_EQ(frames.size(), 32u);
    EXPECT_EQ(*std::max_element(frames.begin(), frames.begin() + 16), 12.0);
    EXPECT_EQ(*std::max_element(frames.begin() + 16, frames.begin() + 26), 6.0);
    EXPECT_EQ(*std::max_element(frames.begin() + 26, frames.end()), 3.0);
    auto hall = std::make_shared<RUXORoomsViewController>();
    // Taken before view() loads the view, which starts the rounds; the times below are counted
    // from here.
    const double t0 = plat::Now();
    hall->view();
    // An upward move has a negative ty, so the sign is turned. The presentation transform holds
    // the animated value, the icon's own does not.
    auto offset = [&] { return -hall->taskIcon->presentationTransform().ty; };
    // Runs to an absolute time, so small overshoots do not add up over the many steps.
    auto runTo = [&](double t) { RunFor(t - plat::Now()); };
    // 32 frames have 31 gaps between them, so a step is about 0.026 s.
    const double step = 0.8 / 31;
    // Off screen from the start: the bounce runs unseen.
    runTo(t0 + 7.5 * step);
    EXPECT_NEAR(offset(), (frames[7] + frames[8]) / 2, 1e-6);
    EXPECT_FALSE(ui::View::layerAnimationsRunIn(window.get()));
    window->addSubview(hall->viewPtr());
    EXPECT_TRUE(ui::View::layerAnimationsRunIn(window.get()));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const double start = t0 + 3 * round;
        // Half a step before the round the icon rests, and no animation is left for the window to
        // draw.
        runTo(start - step / 2);
        EXPECT_EQ(offset(), 0);
        EXPECT_FALSE(ui::View::layerAnimationsRunIn(window.get()));
        for (size_t i = 0; i + 1 < frames.size(); ++i) {
            runTo(start + (i + 0.5) * step);
            EXPECT_NEAR(offset(), (frames[i] + frames[i + 1]) / 2, 1e-6) << i;
            EXPECT_EQ(hall->taskIcon->transform().ty, 0);
        }
        // The loop stopped at 30.5 steps, still inside the last gap, so the round has not ended.
        EXPECT_TRUE(ui::View::layerAnimationsRunIn(window.get()));
    }
    hall->view()->removeFromSuperview();
    // The round at 9 s runs with the hall out of the window: the key frames are there, yet the
    // window has nothing to animate.
    runTo(t0 + 9 + 7.5 * step);
    EXPECT_TRUE(hall->taskIcon->hasKeyframes("TaskAnimation"));
    EXPECT_FALSE(ui::View::layerAnimationsRunIn(window.get()));
    window->addSubview(hall->viewPtr());
    runTo(t0 + 12 + 7.5 * step);
    EXPECT_NEAR(offset(), (frames[7] + frames[8]) / 2, 1e-6);
    // The window belongs to the fixture and would otherwise keep the view after the hall is gone.
    hall->view()->removeFromSuperview();
}

// Only objects of the room list are rooms: a number, a text or a list would
// be a blank tile that opens room 0.
TEST_F(RoomHallTest, OnlyObjectsOfTheListAreRooms) {
    service.SetCdnHandler([this](const std::string& path) -> std::optional<testsupport::Answer> {
        if (path.find("/I/10002002/") != 0) return CdnAnswer(path);
        return testsupport::Answer(
            200, R"({"TagCode":0,"roomTotal":7,"roomList":)"
                 R"([5,"x",{"roomId":1,"nickname":"A"},null,[{"roomId":2}],true,{"roomId":3}]})");
    });
    StartShell();
    auto* hall = Hall();
    std::vector<int> ids;
    for (const auto& room : hall->arrOfRoomList) ids.push_back(room->roomId);
    // Order is kept, and the object inside the nested list (id 2) is not dug out.
    EXPECT_EQ(ids, (std::vector<int>{1, 3}));
    auto* row = Row(hall, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->tiles[0]->nickNameLaebl->text(), "A");
    // The answer claims 7 rooms, but tiles follow the two that were accepted, so the third stays
    // hidden.
    EXPECT_TRUE(row->tiles[2]->isHidden());
}

// A list answer, come or failed, takes only the hall's own loading view: the
// root screen's ("Logging in..." after a token alert) stays.
TEST_F(RoomHallTest, AnswersLeaveTheRootScreensLoadingView) {
    StartShell();
    auto* hall = Hall();
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        if (fails)
            service.SetCdnHandler([](const std::string&) -> std::optional<testsupport::Answer> {
                return testsupport::Answer(500, "");
            });
        shell->showLoadingView(plat::Localized("Logging in..."));
        ASSERT_TRUE(shell->loadingView);
        // Called directly, this asks for the list as the periodic refresh does, without waiting
        // out its period.
        hall->timerFired();
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !hall->_model; }, 10));
        EXPECT_TRUE(shell->loadingView);
        // Removed by hand, so the next case starts with an overlay of its own.
        shell->hideLoadingView();
    }
}

// The tab manager may replace the hall while the start-up login runs: a
// failed login still logs out, says so and takes the "Logging in..." overlay.
TEST_F(RoomHallTest, StartUpLoginEndsWithoutTheHallThatBeganIt) {
    RUXORoomsViewController::autoLoginTried() = false;
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    mgr.saveLogin(-2, "alice", "pw", std::nullopt);
    StartShell();
    ASSERT_EQ(autoLogins.size(), 1u);
    // Counts overlays by their text, so another loading view on the root screen is not mistaken
    // for the login's.
    auto loggingIn = [&] {
        int n = 0;
        for (auto& v : shell->view()->subviews())
            if (auto* h = dynamic_cast<ui::ProgressHUD*>(v.get());
                h && h->labelText == plat::Localized("Logging in..."))
                ++n;
        return n;
    };
    ASSERT_EQ(loggingIn(), 1);
    std::weak_ptr<ui::ViewController> first = Hall()->weak_from_this();
    shell->ruxoVCMgr->releaseView("RUXORooms");
    // The first hall must really be gone before the callback runs, or the test would not show that
    // the login can end without it.
    ASSERT_TRUE(first.expired());
    autoLogins[0](false);
    RunFor(1);
    EXPECT_FALSE(mgr.isUserLogined());
    auto toasts = Toasts(shell->view());
    // Searches all toasts, because others may be on screen as well.
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), "登录失败"), toasts.end());
    EXPECT_EQ(loggingIn(), 0);
}

// A first page asked while a further page loads (a pull-down, a category
// picked) replaces it: its answer, come or failed, is the first page's, so
// the header rests, the footer goes, and the loading view goes with it.
TEST_F(RoomHallTest, AFirstPageReplacesAFurtherPageStillLoading) {
    // Enough for a second page: the first brings 35 rooms and leaves 5.
    roomTotal = 40;
    StartShell();
    auto* hall = Hall();
    auto* table = hall->_mainTableView.get();
    struct Case {
        bool pull, fails;
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pull ? "pull" : "category") + (c.fails ? ", fails" : ""));
        // A failing case leaves its handler behind, so good answers are restored before the list
        // is loaded afresh.
        service.SetCdnHandler([this](const std::string& p) { return CdnAnswer(p); });
        hall->refreshTableView(false);
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
            [&] { return !hall->_model && hall->arrOfRoomList.size() == 35; }, 10));
        table->scrollToRowAtIndexPath({0, 8}, ui::TableView::ScrollPosition::Bottom, false);
        // The scroll to the last row has begun the further page, which must still be loading when
        // the first page is asked again.
        ASSERT_TRUE(hall->Judgetheload);
        // Switched after the first page has arrived, so the rooms already listed are there to be
        // kept.
        if (c.fails)
            service.SetCdnHandler([](const std::string&) -> std::optional<testsupport::Answer> {
                return testsupport::Answer(500, "");
            });
        // Back at the top, so that the first page's rows ask for no further one.
        table->setContentOffset({0, 0});
        if (c.pull) {
            table->beginDrag();
            table->dragBy(0, 70);
            table->endDrag();
            ASSERT_TRUE(hall->_reloading);
        } else {
            // The default category again, so a good answer brings the same 35 rooms.
            hall->catagorySelectionChanged(0);
            hall->showLoadingViewAfterSomeDelay();  // as when the answer is slow
        }
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !hall->_model; }, 10));
        EXPECT_FALSE(hall->_reloading);
        EXPECT_FALSE(hall->Judgetheload);
        EXPECT_EQ(hall->_refreshHeaderView->state(), PullRefreshHeaderView::State::Normal);
        EXPECT_FALSE(hall->loadingView);
        EXPECT_TRUE(hall->foolerView->isHidden());
        // 35 both ways: a good answer replaces the list, a failed one leaves it. With the further
        // page's rooms added it would be 40.
        EXPECT_EQ(hall->arrOfRoomList.size(), 35u);
        // A failed first page leaves the index at 0, while a good one makes it 1.
        EXPECT_EQ(hall->NowpageIndex, c.fails ? 0 : 1);
    }
}
