// The room's seats, parking, left panels, audience, fans ranking, room box
// with its dialogs, popovers and slide show, driven through the room screen
// against a chat server and the fake service.
#include "app/ShellSeams.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Render.h"
#include "room/panels/ChatRoomLeftRoomInfoManager.h"
#include "room/panels/LoadMoreView.h"
#include "room/panels/MaoXianViewController.h"
#include "room/panels/RUXOMCGiftRankListViewController.h"
#include "room/panels/RoomAudienceListView.h"
#include "room/panels/RoomAudienceListViewCell.h"
#include "room/panels/RoomAudienceRanks.h"
#include "room/panels/RoomBox.h"
#include "room/panels/RoomCarListView.h"
#include "room/panels/VODCell.h"
#include "room/panels/VODViewController.h"
#include "tests/room/RoomScreenSupport.h"
#include "tests/room/ShownText.h"

#include <fstream>

namespace {

using json = nlohmann::json;
using room::RUXOVideoChatViewController;

// Fixture of the room tests. The usual course is to enter the room, push a frame from the server
// side, pump until the screen or panel has taken it in, and then check the views' own fields. A
// frame takes effect only once the run loop turns, so a check right after Push would still see the
// old state.
class RoomPanelsTest : public roomtest::RoomScreenTest {
  protected:
    void SetUp() override {
        RoomScreenTest::SetUp();
        // The profile card is replaced by a plain screen, and the id asked for is noted in
        // `cards`. The lambda sits in a shared object and holds `this`, so it is good only while
        // this fixture lives; the SetUp of the next test puts its own in place.
        ShellScreens::shared().makeNameCard = [this](int id) {
            cards.push_back(id);
            return PlainScreen();
        };
    }

    // A logged-in viewer is user 7, the id by which the seat and parking frames below mean the
    // viewer. Login comes before Enter, so that the room is entered as that user. The level is
    // written straight into the screen afterwards, and the song and dare prices are worked out
    // from it when an order is placed.
    void EnterRoom(bool logIn, int level = 0) {
        if (logIn) LogIn(7, "tok");
        Enter();
        Stream();
        screen->actorLevel = level;
    }
    void Push(const json& j) { chat.Push(j.dump()); }
    // Pushes the frame and pumps until `cond` holds.
    bool PushUntil(const json& j, const std::function<bool()>& cond) {
        Push(j);
        return Pump(cond);
    }
    // Compares whole frames as text, so the key order and spacing of `frame` must be just what the
    // client writes. It counts over everything received so far, not since the last call: a test
    // that expects a new frame must expect a higher count or note the count beforehand.
    size_t Count(const std::string& frame) {
        size_t n = 0;
        for (const auto& f : chat.Received()) n += f == frame;
        return n;
    }
    // Ids run from 1 to 4 (audience, parking, fans ranking, room box) while the buttons are
    // indexed from 0. An id of 0 would wrap round to a huge index. Tapping the tab that is already
    // selected closes its panel.
    void Tab(int id) { screen->_leftButtonMgr->buttons()[size_t(id - 1)]->onTap(); }
    room::ChatRoomLeftRoomInfoManager& Panels() { return *screen->_leftInfoPanelMgr; }
    // Fires the control's action directly, without a touch or a position on the screen. `c` must
    // not be null, so check the result of a dynamic_cast first wherever the view might be of
    // another type.
    static void Press(ui::Control* c) {
        c->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    // Null while no dialog is open. One dialog can give way to another, as in the parking test, so
    // the tests ask again at each step and don't keep the pointer.
    std::shared_ptr<RUXONoticeView> Notice() { return screen->noticeView; }
    // The newest toast shown over a screen, or "".
    static std::string LastToast(ui::View* v) {
        auto t = Toasts(v);
        return t.empty() ? std::string() : t.back();
    }
    std::string ToastOf(ui::ViewController* vc) { return LastToast(vc->view()); }
    std::string RoomToast() { return LastToast(screen->view()); }
    static std::vector<std::string> CellTexts(
        ui::TableView* t, const std::function<std::string(ui::TableViewCell*)>& f) {
        std::vector<std::string> out;
        for (auto* c : t->visibleCells()) out.push_back(f(c));
        return out;
    }
    // Writes the view for a person to look at, and checks that a person sees
    // each of `texts` in it.
    static void Picture(ui::View* v, const std::string& name,
                        const std::vector<std::string>& texts) {
        EXPECT_FALSE(ui::WritePicture(v, name).empty());
        for (const auto& t : texts) EXPECT_TRUE(roomtest::ShowsText(v, t)) << name;
    }

    // Expands a row and presses the six actions of its strip: profile, gift
    // and message receiver need no login; silence, kick and report do.
    void RowActions(bool logged);

    // User ids for which a profile card was asked, in the order of asking.
    std::vector<int> cards;
};

// Fields in `extra` are written last, so they add to the basic ones or replace one of the same
// name. User(2, "Rich", {{"richLevel", 3}}) has four fields.
json User(int id, const std::string& name, json extra = json::object()) {
    json u{{"userId", id}, {"nickname", name}, {"gender", 1}};
    for (auto& [k, v] : extra.items()) u[k] = v;
    return u;
}

// ---- Sofa seats ----

TEST_F(RoomPanelsTest, SeatsShowHoldersAndBidsGoOutInUnits) {
    EnterRoom(true);
    auto* list = screen->sofaButtonList.get();
    json seats =
        json::array({json{{"count", 3}, {"userInfo", User(11, "Ann")}},
                     json{{"count", 0}, {"userInfo", User(12, "Gone")}}, json{{"count", 2}}});
    // Two tags carry a seat list, this one and 10010213 further down, and both end up in
    // `seatListArray`. The three seats are the three cases to tell apart: paid with a holder, a
    // holder with count 0, and paid without a holder.
    ASSERT_TRUE(PushUntil({{"MsgTag", 10010239}, {"seatList", seats}},
                          [&] { return screen->seatListArray.size() == 3; }));
    EXPECT_FALSE(list->sofaButtonAtPosition(0)->userImageView->isHidden());
    EXPECT_EQ(list->sofaButtonAtPosition(0)->userNameLabel->text(), "Ann");
    // A holder with a count of 0 shows empty; positions beyond the list keep their state.
    EXPECT_TRUE(list->sofaButtonAtPosition(1)->userImageView->isHidden());
    // A paid seat without a holder record shows as taken by nobody named.
    EXPECT_FALSE(list->sofaButtonAtPosition(2)->userImageView->isHidden());
    EXPECT_EQ(list->sofaButtonAtPosition(2)->userNameLabel->text(), "");
    EXPECT_EQ(list->sofaButtonAtPosition(4), nullptr);

    // Seating the user twice asks for the balance once.
    json mine = json::array({json{{"count", 2}, {"userInfo", User(7, "Me")}},
                             json{{"count", 5}, {"userInfo", User(7, "Me")}}});
    ASSERT_TRUE(PushUntil({{"MsgTag", 10010213}, {"seatList", mine}},
                          [&] { return HasFrame(R"({"MsgTag":10010238})"); }));
    // PushUntil returns as soon as the first balance request is in. A second one would arrive a
    // little later, so the loop runs on before the count is taken; without this wait the check for
    // exactly one would prove nothing.
    plat::RunLoop::Main().RunFor(0.2);
    EXPECT_EQ(Count(R"({"MsgTag":10010238})"), 1u);

    // Puts the first list back, since the bids below need seat 1 empty and seat 0 held at 3. The
    // count of seat 0 going from 2 to 3 tells that the new list has replaced the viewer's own.
    ASSERT_TRUE(PushUntil({{"MsgTag", 10010213}, {"seatList", seats}},
                          [&] { return screen->seatListArray[0]->count == 3; }));
    // An empty seat: lowest bid 100; three taps make 400, confirm sends 4 units.
    screen->onGetSofaButtonClickedAtPosition(nullptr, 1);
    ASSERT_TRUE(Notice());
    // The lowest bid is (count + 1) x 100. Seat 1 has count 0, which gives 100, and seat 0 with
    // count 3 gives the 400 seen further down. Each tap adds 100, so three taps make 100 + 300 =
    // 400, which goes out as 400 / 100 = 4 units.
    EXPECT_EQ(Notice()->titleLabel->text(), "当前沙发底价：100秀币");
    // The bid button is found as the last subview of the dialog's content. A view added after it
    // in the dialog would make the cast fail here.
    auto* bid = dynamic_cast<ui::Button*>(Notice()->contentView->subviews().back().get());
    ASSERT_TRUE(bid);
    for (int i = 0; i < 3; ++i) Press(bid);
    EXPECT_EQ(bid->titleForState(ui::ControlStateNormal), "400秀币");
    Picture(screen->view(), "room-seat-bid", {"当前沙发底价：100秀币", "400秀币"});
    Press(Notice()->confirmButton.get());
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010213,"seatIndex":1,"count":4})"));
    EXPECT_FALSE(Notice());

    // A held seat starts one unit above its count; cancel sends nothing.
    screen->onGetSofaButtonClickedAtPosition(nullptr, 0);
    EXPECT_EQ(Notice()->titleLabel->text(), "当前沙发底价：400秀币");
    Press(Notice()->cancelButton.get());
    // No seat at that position: nothing opens.
    screen->onGetSofaButtonClickedAtPosition(nullptr, 3);
    EXPECT_FALSE(Notice());

    // A bid that cannot reach the server says so.
    screen->closeWS();
    // The seat list outlives the connection, so the dialog still opens as before. Only the confirm
    // press finds that the bid can't be sent, and the room shows the toast.
    screen->onGetSofaButtonClickedAtPosition(nullptr, 0);
    Press(Notice()->confirmButton.get());
    EXPECT_EQ(RoomToast(), "无法连接服务器，抢沙发失败");
}

TEST_F(RoomPanelsTest, AGuestTappingASeatOrSpotGetsTheLoginPrompt) {
    EnterRoom(false);
    ASSERT_TRUE(PushUntil({{"MsgTag", 10010239}, {"seatList", json::array({json{{"count", 1}}})}},
                          [&] { return !screen->seatListArray.empty(); }));
    // The tap arrives through the seat's own recogniser.
    auto* seat = screen->sofaButtonList->sofaButtonAtPosition(0);
    // The handler gets only the recogniser and has to find the seat's position from it, so this
    // covers the way from a tap to a position, which a direct call with an index would skip.
    screen->sofaButtonList->onSofaButtonClicked(seat->gestureRecognizers()[0].get());
    // No parking list is pushed in this test, and the second prompt still comes: the login check
    // doesn't wait for the data of a spot.
    screen->onGetParkButtonClicked(0);
    EXPECT_EQ(prompts, (std::vector<std::string>{"prompt", "prompt"}));
    EXPECT_FALSE(Notice());
}

// ---- Parking ----

json Spot(int position, int state, int price, int userId = 0) {
    // State 1 is a taken spot and 0 a free one. A free spot gets a nickname and a car here too, so
    // an empty label in the panel shows that the state decides what is drawn, not a missing name.
    return json{{"position", position},
                {"state", state},
                {"parkPrice", price},
                {"userId", userId},
                {"nickname", "P" + std::to_string(position)},
                {"carName", "Cab"},
                {"carPrice", 88000.7}};
}

TEST_F(RoomPanelsTest, ParkingTakesFreeSpotsAtTheirPriceAndOutbidsParkedCars) {
    // Only the first car can be parked: a `leftTime` of 0 already counts as expired. With a single
    // valid car there is nothing to choose, so no chooser comes between the tap and the parking
    // frame.
    json cars = json::array({json{{"ucId", 55}, {"name", "Cab"}, {"leftTime", 10.0}},
                             json{{"ucId", 56}, {"name", "Old"}, {"leftTime", 0.0}}});
    service.SetEntranceHandler("10005013", [&](const testsupport::RecordedRequest&) {
        return testsupport::Answer(200, json{{"TagCode", 0}, {"CarList", cars}}.dump());
    });
    EnterRoom(true);
    json park = json::array({Spot(1, 1, 1250, 40), Spot(2, 0, 1250), Spot(3, 0, 0), Spot(4, 0, 0)});
    ASSERT_TRUE(PushUntil({{"MsgTag", 50010201}, {"ParkList", park}},
                          [&] { return screen->parkListArray.size() == 4; }));
    // The list came in before the parking tab was tapped, so the labels below show that a panel
    // fills itself from `parkListArray` on opening, not only when a new frame arrives.
    Tab(2);
    auto panel = Panels().roomCarListView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->_lblCar1->text(), "P1");
    EXPECT_EQ(panel->_lblCar2->text(), "");
    Picture(panel.get(), "room-parking", {"P1"});

    // A free spot with one valid car: parked at once at whole hundreds.
    Press(panel->_btCar2.get());
    // A free spot costs its price rounded down to whole hundreds: 1250 becomes 12 units, so 1200
    // is sent. For the taken spot at the same price one unit is added, 13 x 100 = 1300, which is
    // the amount in the dialog below.
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010227,"position":2,"price":1200,"ucId":55})"));
    ASSERT_EQ(service.EntranceRequests("10005013").size(), 1u);
    EXPECT_EQ(service.EntranceRequests("10005013")[0].parameter->value("userId", 0), 7);

    // An occupied spot: its car, then "抢车位" bids one unit above.
    Press(panel->_btCar1.get());
    ASSERT_TRUE(Notice());
    // Dialog modes met in these tests: 3 shows the parked car, 1 takes a bid, 2 offers the car
    // market and 4 is the car chooser. Confirming mode 3 doesn't bring up mode 1 within the same
    // call, so the next step pumps for it.
    EXPECT_EQ(Notice()->noticeMode, 3);
    Press(Notice()->confirmButton.get());
    ASSERT_TRUE(Pump([&] { return Notice() && Notice()->noticeMode == 1; }));
    EXPECT_EQ(Notice()->titleLabel->text(), "当前车位底价：1300秀币");
    Press(Notice()->confirmButton.get());
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010227,"position":1,"price":1300,"ucId":55})"));

    // A change for the user asks for the balance and redraws the open panel;
    // a change outside 1 to 4 is dropped.
    json mine = Spot(3, 1, 500, 7);
    // A change of one spot carries its fields at the top level of the frame, beside the tag, and
    // not in a "ParkList". The user id 7 is the viewer's own, and that is what triggers the
    // balance request.
    mine["MsgTag"] = 50010203;
    ASSERT_TRUE(PushUntil(mine, [&] { return HasFrame(R"({"MsgTag":10010238})"); }));
    EXPECT_EQ(panel->_lblCar3->text(), "P3");
    json outside = Spot(5, 1, 500, 9);
    outside["MsgTag"] = 50010203;
    Push(outside);
    // Nothing visible tells that a frame was dropped, so the loop is given time to handle it
    // before the list is checked to be still four long.
    plat::RunLoop::Main().RunFor(0.2);
    EXPECT_EQ(screen->parkListArray.size(), 4u);
}

TEST_F(RoomPanelsTest, CarsDecideBetweenChooserAndNoCarOffer) {
    json cars = json::array();
    // The handler holds `cars` by reference and builds its answer at each request, so every row of
    // the table below can change the list before it taps the spot.
    service.SetEntranceHandler("10005013", [&](const testsupport::RecordedRequest&) {
        return testsupport::Answer(200, json{{"CarList", cars}}.dump());  // no "TagCode": 0
    });
    EnterRoom(true);
    json park = json::array({Spot(1, 0, 300), Spot(2, 0, 300), Spot(3, 0, 0), Spot(4, 0, 0)});
    ASSERT_TRUE(PushUntil({{"MsgTag", 50010201}, {"ParkList", park}},
                          [&] { return screen->parkListArray.size() == 4; }));
    // Expired cars count for nothing. Two expired cars and no valid one lead to the offer to buy.
    // Five valid cars fill the chooser two to a page, 5 / 2 rounded up = 3 pages. Two valid cars
    // fit on one page, and then the page dots are hidden.
    struct Row {
        int valid, expired;
        int mode;   // the dialog shown, -1 none
        int pages;  // page dots of the chooser
    } rows[] = {{0, 2, 2, 0}, {5, 1, 4, 3}, {2, 0, 4, 1}};
    for (const auto& r : rows) {
        cars = json::array();
        for (int i = 0; i < r.valid; ++i)
            cars.push_back({{"ucId", 100 + i}, {"name", "C" + std::to_string(i)}, {"leftTime", 5}});
        for (int i = 0; i < r.expired; ++i) cars.push_back({{"ucId", 200 + i}, {"leftTime", -1}});
        screen->onGetParkButtonClicked(0);
        ASSERT_TRUE(Pump([&] { return Notice() != nullptr; })) << r.valid;
        EXPECT_EQ(Notice()->noticeMode, r.mode);
        if (r.mode == 4) {
            EXPECT_EQ(screen->carPageControl->numberOfPages(), r.pages);
            EXPECT_EQ(screen->carPageControl->isHidden(), r.pages == 1);
            EXPECT_EQ(screen->parkCarId, 100);
            if (r.valid == 5)
                Picture(screen->view(), "room-car-chooser", {"请选择要停放的车辆", "C0", "C1"});
            // Choosing the second car, then OK on a free spot parks it.
            auto* scroll =
                Notice()->contentView->viewWithTag(RUXOVideoChatViewController::kCarScrollTag);
            // The scroll view holds one control per car in the order of the list, so index 1 is
            // the car with id 101. Until then the first valid car, 100, is the one chosen.
            Press(dynamic_cast<ui::Control*>(scroll->subviews()[1].get()));
            EXPECT_EQ(screen->parkCarId, 101);
            Press(Notice()->confirmButton.get());
            EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010227,"position":1,"price":300,"ucId":101})"));
        } else {
            EXPECT_EQ(dynamic_cast<ui::Label*>(Notice()->contentView.get())->text(),
                      "您还没有汽车，是否去车市购买？");
            Press(Notice()->cancelButton.get());
        }
        // Leaves no dialog behind, since the next row waits for any dialog at all and an old one
        // would satisfy it at once.
        screen->hideNoticeView();
    }
}

// ---- Left panels ----

TEST_F(RoomPanelsTest, LeftTabsOpenOnePanelAndSlideTheRightPane) {
    EnterRoom(false);
    // Centre of the right pane, read directly after a tap. It rests at 552; the audience and fans
    // panels push it by 350 to 902, the parking panel and the room box by 230 to 782.
    auto x = [&] { return screen->rightRoom->center().x; };
    EXPECT_EQ(x(), 552);
    // The steps run on one screen, each from the state left by the one before, so their order
    // matters. The second {1, 902, 1} opens the audience and the next step taps the same tab
    // again, which closes it: back to 552 with nothing selected (0).
    struct Step {
        int tab;
        double x;
        int selected;
    } steps[] = {{1, 902, 1}, {2, 782, 2}, {3, 902, 3}, {1, 902, 1}, {1, 552, 0}, {4, 782, 4}};
    for (const auto& s : steps) {
        Tab(s.tab);
        EXPECT_EQ(x(), s.x) << s.tab;
        EXPECT_EQ(screen->_leftButtonMgr->getCurSelectionBtID(), s.selected);
    }
    // The audience button opens only while nothing is selected.
    screen->_leftButtonMgr->selectAudienceButton();
    EXPECT_EQ(screen->_leftButtonMgr->getCurSelectionBtID(), 4);
    auto* box = screen->_leftButtonMgr->buttons()[3].get();
    EXPECT_EQ(box->labelTitle()->alpha(), 1);
    EXPECT_EQ(box->icon()->center().y, (70 - 20) / 2.0);
    plat::RunLoop::Main().RunFor(1);  // the closing panel's fade
    // Of the panels opened above only the last is left. The manager must let go of a closed panel
    // once its fade ends, and the view must leave the container too, which the subview count
    // checks.
    EXPECT_TRUE(Panels().roomBox());
    EXPECT_FALSE(Panels().audienceListView());
    EXPECT_FALSE(Panels().audienceRankListView());
    EXPECT_EQ(screen->leftRoomInfo->viewWithTag(1)->subviews().size(), 2u);  // background + box
    screen->_leftButtonMgr->unselectAnyButton();
    EXPECT_EQ(x(), 552);
    // With nothing selected the call must change nothing; it must not toggle a panel open again.
    screen->_leftButtonMgr->unselectAnyButton();
    EXPECT_EQ(screen->_leftButtonMgr->getCurSelectionBtID(), 0);
    EXPECT_EQ(box->labelTitle()->alpha(), 0);
}

// A tab reopened while its old panel still fades keeps the new panel when
// that fade ends.
TEST_F(RoomPanelsTest, APanelReopenedDuringTheFadeStays) {
    EnterRoom(false);
    Tab(2);
    Tab(1);  // the parking panel starts to fade
    Tab(2);  // and is opened again meanwhile
    // Holding a shared pointer keeps this very panel alive, so the comparison after the fades
    // can't be met by another panel at the same address.
    auto reopened = Panels().roomCarListView();
    ASSERT_TRUE(reopened);
    plat::RunLoop::Main().RunFor(1);  // both fades end
    EXPECT_EQ(Panels().roomCarListView(), reopened);
    // The manager could still hold the panel while the end of the old fade had taken it off the
    // screen, so the superview is checked as well as the pointer.
    EXPECT_TRUE(reopened->superview());
    EXPECT_FALSE(Panels().audienceListView());
}

// A selected tab shows its title: a display text of the table, not the key,
// whole within the 43-point label.
TEST_F(RoomPanelsTest, TabTitlesAreTextsThatFitTheirLabel) {
    EnterRoom(false);
    const std::string keys[] = {"crlb_audience", "crlb_park", "crlb_rank", "crlb_more"};
    ASSERT_EQ(screen->_leftButtonMgr->buttons().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const ui::Label* label = screen->_leftButtonMgr->buttons()[i]->labelTitle();
        EXPECT_EQ(label->text(), plat::Localized(keys[i]));
        // If a missing entry made the lookup return the key itself, the check above would still
        // pass, with both sides wrong in the same way. This one rules that out.
        EXPECT_NE(label->text(), keys[i]);
        EXPECT_LE(gfx::MeasureText(label->text(), label->font()).width, label->bounds().size.width)
            << label->text();
    }
}

TEST_F(RoomPanelsTest, DraggingTheRightPaneOpensTheAudienceOrClosesThePanel) {
    EnterRoom(false);
    // The pane's drag recogniser is taken to be the last one added; another recogniser added after
    // it would make the cast or the drags below fail.
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(
        screen->rightRoom->gestureRecognizers().back().get());
    ASSERT_TRUE(pan);
    // One whole drag from x = 600. The move to 615 is there to get the recogniser started, `dx` is
    // the furthest point and `endDx` the point of release. The half second afterwards lets the
    // pane settle before it is checked.
    auto drag = [&](double dx, double endDx) {
        ui::Touch t;
        t.locationInWindow = ui::Point{600, 300};
        pan->touchBegan(t);
        t.locationInWindow = ui::Point{615, 300};
        pan->touchMoved(t);  // begins
        t.locationInWindow = ui::Point{600 + dx, 300};
        pan->touchMoved(t);
        t.locationInWindow = ui::Point{600 + endDx, 300};
        pan->touchEnded(t);
        plat::RunLoop::Main().RunFor(0.5);
    };
    // Half-way exactly: a tie opens, and a pane that went from closed to open
    // opens the audience panel.
    drag(175, 175);
    // The pane moves between 552 and 902, so half-way is 727 = 552 + 175. The tie comes out only
    // if the drag counts from the touch at 600: counted from 615 it would be 160, nearer to
    // closed. The next drag ends at 902 - 200 = 702, below 727, and closes.
    EXPECT_EQ(screen->rightRoom->center().x, 902);
    EXPECT_EQ(screen->_leftButtonMgr->getCurSelectionBtID(), 1);
    // Nearer the rest position: closes, and the open panel with it.
    drag(-200, -200);
    EXPECT_EQ(screen->rightRoom->center().x, 552);
    EXPECT_EQ(screen->_leftButtonMgr->getCurSelectionBtID(), 0);
    // Dragging beyond either end is held within them.
    drag(-100, -100);
    EXPECT_EQ(screen->rightRoom->center().x, 552);
}

// ---- Audience ----

json Page(int start, int n, int users, int guests) {
    // Ids and names follow the place in the whole audience, not in the page: Page(20, 5, 28, 3)
    // holds users 520 to 524, named U20 to U24. `n` may be less than the ten asked for, and
    // `users` is the total the server claims, whatever the page holds.
    json list = json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(User(500 + start + i, "U" + std::to_string(start + i)));
    return {{"MsgTag", 10010206},
            {"startIndex", start},
            {"userCount", users},
            {"guestCount", guests},
            {"userList", list}};
}

TEST_F(RoomPanelsTest, AudiencePagesInWithTheGuestRowLast) {
    EnterRoom(true);
    Tab(1);
    auto panel = Panels().audienceListView();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010206,"startIndex":0,"endIndex":10})"));
    // A second ask while one is outstanding is dropped.
    screen->getRoomAudienceList(0);
    EXPECT_EQ(Count(R"({"MsgTag":10010206,"startIndex":0,"endIndex":10})"), 1u);

    ASSERT_TRUE(PushUntil(Page(0, 10, 28, 3), [&] { return panel->arrAudience.size() == 10; }));
    EXPECT_TRUE(panel->_bIsHasMore);
    EXPECT_EQ(screen->lblAudienceCount->text(), "28人");
    // No guest row yet, although there are 3 guests: it is held back until the last page is in, so
    // that pages are added at the end of the list and not below the guests.
    EXPECT_EQ(panel->tableViewNumberOfRowsInSection(nullptr, 0), 10);
    // Scrolling to the end asks for the next page.
    panel->tblAudience->setContentOffset(panel->tblAudience->maximumOffset());
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010206,"startIndex":10,"endIndex":20})"));
    ASSERT_TRUE(PushUntil(Page(10, 10, 28, 3), [&] { return panel->arrAudience.size() == 20; }));
    panel->tblAudience->setContentOffset(panel->tblAudience->maximumOffset());
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010206,"startIndex":20,"endIndex":30})"));
    ASSERT_TRUE(PushUntil(Page(20, 5, 28, 3), [&] { return panel->arrAudience.size() == 25; }));
    // The short page of 5 marks the end, not the total: 25 users are loaded while the server
    // speaks of 28. Going by the total would keep asking for users that never come.
    EXPECT_FALSE(panel->_bIsHasMore);
    ASSERT_EQ(panel->tableViewNumberOfRowsInSection(nullptr, 0), 26);
    // The cell is asked of the panel as the table's data source, so the check doesn't depend on
    // which rows are scrolled into view.
    auto guest = std::dynamic_pointer_cast<room::RoomAudienceListViewCell>(
        panel->tableViewCellForRowAtIndexPath(panel->tblAudience.get(), {0, 25}));
    EXPECT_EQ(guest->lblUserName->text(), "游客");
    EXPECT_EQ(guest->lblUserID->text(), "共 3 位");

    // Entries, leavers: inserted only inside the loaded part (all loaded: up to the end).
    auto in = [&](int id, int sortIndex, json extra = json::object()) {
        json m{{"MsgTag", 20020123},
               {"userInfo", User(id, "N", extra)},
               {"sortIndex", sortIndex},
               {"userCount", 29},
               {"guestCount", 3}};
        Push(m);
    };
    // With 25 users loaded, index 25 is just behind the last one and is accepted. The user is
    // added before the guest row, which is not part of `arrAudience`.
    in(900, 25);
    ASSERT_TRUE(Pump([&] { return panel->arrAudience.size() == 26; }));
    EXPECT_EQ(panel->arrAudience.back()->userId, 900);
    // Index 27 lies beyond the 26 loaded users and is ignored, and so is the leaving of the
    // unknown user 4242. Only user 900 really goes, 26 - 1 = 25. Had 901 been let in, the size
    // would have ended at 26.
    in(901, 27);
    Push({{"MsgTag", 20020113}, {"userId", 4242}, {"userCount", 29}, {"guestCount", 3}});
    Push({{"MsgTag", 20020113}, {"userId", 900}, {"userCount", 28}, {"guestCount", 3}});
    ASSERT_TRUE(Pump([&] { return panel->arrAudience.size() == 25; }));
    EXPECT_EQ(panel->arrAudience.back()->userId, 524);
    Picture(panel.get(), "room-audience", {"观众", "U19", "(519)"});
}

TEST_F(RoomPanelsTest, EntryLinesNameNotableUsersAndTheirCars) {
    EnterRoom(false);
    // Scripts may already have run while the room was entered, so only those from this count on
    // are looked at.
    const size_t before = screen->chatWebView->evaluatedScripts().size();
    // Four entries, three lines. A plain user gets none, the second gets one for the rich level,
    // and the last two for the car they come with, at no rich level at all.
    Push({{"MsgTag", 20020123}, {"userInfo", User(1, "Plain")}, {"sortIndex", 0}});
    Push({{"MsgTag", 20020123},
          {"userInfo", User(2, "Rich", {{"richLevel", 3}})},
          {"sortIndex", 0}});
    Push({{"MsgTag", 20020123},
          {"userInfo", User(3, "Driver")},
          {"carInfo", {{"name", "<b>Cab</b>"}, {"carPhotoUrl", "http://img.example/cab.png"}}}});
    // An image address that isn't a web address is left out, but the line itself still appears and
    // names the car. The car before it shows the other half: its name is escaped, so the markup in
    // it reads as text.
    Push({{"MsgTag", 20020123},
          {"userInfo", User(4, "Sly")},
          {"carInfo", {{"name", "Van"}, {"carPhotoUrl", "javascript:alert(1)"}}}});
    ASSERT_TRUE(Pump([&] { return screen->chatWebView->evaluatedScripts().size() >= before + 3; }));
    // The wait above ends with the third line. This gives a fourth, for the plain user, the time
    // to turn up before its absence is checked.
    plat::RunLoop::Main().RunFor(0.2);
    std::string all;
    for (size_t i = before; i < screen->chatWebView->evaluatedScripts().size(); ++i)
        all += screen->chatWebView->evaluatedScripts()[i];
    EXPECT_EQ(all.find(">Plain<"), std::string::npos);
    EXPECT_NE(all.find(">Rich<"), std::string::npos);
    EXPECT_NE(all.find("开着&lt;b&gt;Cab&lt;/b&gt;<img src='http://img.example/cab.png' "
                       "height='50'/>进入房间"),
              std::string::npos);
    EXPECT_NE(all.find("开着Van进入房间"), std::string::npos);
    EXPECT_EQ(all.find("javascript:alert"), std::string::npos);
}

void RoomPanelsTest::RowActions(bool logged) {
    EnterRoom(logged);
    Tab(1);
    auto panel = Panels().audienceListView();
    ASSERT_TRUE(PushUntil(Page(0, 3, 3, 0), [&] { return panel->arrAudience.size() == 3; }));
    // Expanding: another row collapses the first; a tap on the expanded row closes it.
    panel->tableViewDidSelectRowAtIndexPath(nullptr, {0, 1});
    // The open row is remembered by user id, with -1 for none, and not by row number, so it stays
    // with its user when entries and leavers shift the rows. Row 1 is user 501 here.
    EXPECT_EQ(panel->userIDOfExpand, 501);
    // A closed row is 94 high and the strip adds 212, which makes 306.
    EXPECT_EQ(*panel->tableViewHeightForRowAtIndexPath(nullptr, {0, 1}), 306);
    panel->tableViewDidSelectRowAtIndexPath(nullptr, {0, 2});
    EXPECT_EQ(panel->userIDOfExpand, 502);
    panel->tableViewDidSelectRowAtIndexPath(nullptr, {0, 2});
    EXPECT_EQ(panel->userIDOfExpand, -1);
    // Opened once more because the steps above left every row closed, and the strip exists only in
    // an open row.
    panel->tableViewDidSelectRowAtIndexPath(nullptr, {0, 1});
    auto* strip = panel->tblAudience->cellForRowAtIndexPath({0, 1})->contentView()->viewWithTag(
        room::RoomAudienceListView::kOperationViewTag);
    ASSERT_TRUE(strip);
    // The row is still fading in after the tap, and a picture taken now would catch the strip half
    // transparent.
    ASSERT_TRUE(Pump([&] { return !panel->tblAudience->isAnimatingRows(); }));
    if (logged)
        Picture(panel.get(), "room-audience-expanded",
                {"查看资料", "送礼物", "对TA说", "禁言", "踢出房间", "举报"});
    // The six actions carry the tags 100 to 105 in the order of the strip, so `press` takes the
    // place within it.
    auto press = [&](int i) { Press(dynamic_cast<ui::Control*>(strip->viewWithTag(100 + i))); };
    press(0);  // profile
    press(1);  // gift receiver
    press(2);  // message receiver
    EXPECT_EQ(cards, std::vector<int>{501});
    EXPECT_EQ(screen->targetLabel->text(), "U1");
    EXPECT_EQ(screen->msgLabelTarget->text(), "U1");
    press(3);  // silence
    press(4);  // kick
    if (!logged) {
        press(5);  // report
        EXPECT_EQ(prompts, (std::vector<std::string>{"prompt", "prompt", "prompt"}));
        // The login check comes before the question whether to kick: a guest must not see a dialog
        // that leads nowhere. The short run after it lets a wrongly sent frame arrive before its
        // absence is checked.
        EXPECT_FALSE(ui::AlertView::topAlert());
        plat::RunLoop::Main().RunFor(0.2);
        EXPECT_FALSE(HasFrame(R"({"MsgTag":10010224,"userId":501})"));
        return;
    }
    // Silencing is sent straight from the press, while kicking asks first and sends only after
    // button 1 of the alert.
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010224,"userId":501})"));
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "您确定要踢出“U1”吗？");
    alert->pressButtonAtIndex(1);
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010223,"userId":501})"));
    EXPECT_TRUE(prompts.empty());
}

TEST_F(RoomPanelsTest, AGuestsRowActionsNeedingLoginPrompt) {
    RowActions(false);
}

TEST_F(RoomPanelsTest, ALoggedInViewerSilencesAndKicksAfterConfirming) {
    RowActions(true);
}

// The tapped row and the one it closes reload with a fade while the rows
// below move; a guest coming or going refreshes the guest row alone, at
// once, unless the row itself comes or goes.
TEST_F(RoomPanelsTest, AudienceRowsOpenAndCloseWithAFade) {
    EnterRoom(true);
    Tab(1);
    auto panel = Panels().audienceListView();
    ASSERT_TRUE(PushUntil(Page(0, 3, 5, 2), [&] { return panel->arrAudience.size() == 3; }));
    ui::TableView& table = *panel->tblAudience;
    ASSERT_EQ(table.numberOfRowsInSection(0), 4);  // three users and the guests
    const double T = ui::TableView::kRowAnimationSeconds;
    // Taken from the same easing curve that the rows follow, so the values expected half-way hold
    // for that curve and aren't a guess of their own.
    const double half = ui::AnimationCurveValue(ui::AnimationOptionCurveEaseInOut, 0.5);
    // Uses the presentation values, which is what is on screen at this moment. The model frame has
    // its final value from the start of an animation and would hide the movement.
    auto top = [](ui::View* v) {
        return v->presentationCenter().y - v->presentationSize().height / 2;
    };
    auto strip = [](ui::TableViewCell* c) {
        return c->contentView()->viewWithTag(room::RoomAudienceListView::kOperationViewTag);
    };

    // Both cells are fetched before the tap. The tapped row is reloaded with a new cell, so
    // afterwards the old one can be reached only through this pointer.
    ui::TableViewCell* closed = table.cellForRowAtIndexPath({0, 1});
    ui::TableViewCell* below = table.cellForRowAtIndexPath({0, 2});
    panel->tableViewDidSelectRowAtIndexPath(&table, {0, 1});
    ui::TableViewCell* open = table.cellForRowAtIndexPath({0, 1});
    ASSERT_NE(open, closed);
    EXPECT_TRUE(strip(open));
    plat::RunLoop::Main().RunFor(T / 2);
    EXPECT_NEAR(closed->presentationAlpha(), 1 - half, 1e-6);
    EXPECT_NEAR(open->presentationAlpha(), half, 1e-6);
    // Row 2 starts below two closed rows, 2 x 94 = 188, and ends below a closed and an open one,
    // 94 + 306 = 400. In between it has covered the eased share of those 212 points.
    EXPECT_NEAR(top(below), 188 + (400 - 188) * half, 1e-6);
    plat::RunLoop::Main().RunFor(T);
    EXPECT_NE(closed->superview(), &table);
    EXPECT_EQ(top(below), 400);
    EXPECT_EQ(open->presentationAlpha(), 1);

    // Another row: both fade, the first closing, the second opening.
    panel->tableViewDidSelectRowAtIndexPath(&table, {0, 2});
    ui::TableViewCell* reopened = table.cellForRowAtIndexPath({0, 1});
    ui::TableViewCell* second = table.cellForRowAtIndexPath({0, 2});
    EXPECT_FALSE(strip(reopened));
    EXPECT_TRUE(strip(second));
    plat::RunLoop::Main().RunFor(T / 2);
    EXPECT_NEAR(open->presentationAlpha(), 1 - half, 1e-6);
    EXPECT_NEAR(reopened->presentationAlpha(), half, 1e-6);
    EXPECT_NEAR(second->presentationAlpha(), half, 1e-6);
    // Row 1 is closed again, so row 2 belongs at 94 + 94 = 188. Its new cell stands there from the
    // first moment, while the old cell `below` fades out.
    EXPECT_EQ(top(second), 188);  // a reloaded row shows in its new place
    EXPECT_NEAR(below->presentationAlpha(), 1 - half, 1e-6);
    plat::RunLoop::Main().RunFor(T);
    EXPECT_EQ(panel->userIDOfExpand, 502);

    // Guests: the row shows the new count at once, the other rows stay.
    auto guests = [&](int tag, int count) {
        Push({{"MsgTag", tag}, {"userCount", 5 + count}, {"guestCount", count}});
        return Pump([&] { return screen->guestCount == count; });
    };
    ui::TableViewCell* first = table.cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(guests(20020112, 3));
    EXPECT_FALSE(table.isAnimatingRows());
    // The same cell object must still serve row 0: a reload of the whole table would pass the text
    // checks but replace the cells.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0}), first);
    auto* guestRow =
        dynamic_cast<room::RoomAudienceListViewCell*>(table.cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(guestRow);
    EXPECT_EQ(guestRow->lblUserID->text(), "共 3 位");
    // With no guests left the row itself goes, 4 - 1 = 3, and the next guest brings it back. The
    // cell has to be fetched again after that, since the old row was removed.
    ASSERT_TRUE(guests(20020122, 0));
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    ASSERT_TRUE(guests(20020112, 1));
    ASSERT_EQ(table.numberOfRowsInSection(0), 4);
    guestRow = dynamic_cast<room::RoomAudienceListViewCell*>(table.cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(guestRow);
    EXPECT_EQ(guestRow->lblUserID->text(), "共 1 位");
}

TEST_F(RoomPanelsTest, AdministratorTabListsTheOwnerFirstAndAsksAgainForNewAdmins) {
    EnterRoom(true);
    Tab(1);
    auto panel = Panels().audienceListView();
    json page = Page(0, 2, 2, 0);
    // Identity 3 marks the owner. The server's administrator list below holds only user 600, so
    // the second entry has to come from the audience already loaded, and it is put in front.
    page["userList"][0]["identity"] = 3;
    ASSERT_TRUE(PushUntil(page, [&] { return panel->arrAudience.size() == 2; }));
    Press(panel->btManagerList.get());
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010205})"));
    ASSERT_TRUE(PushUntil({{"MsgTag", 10010205}, {"adminList", json::array({User(600, "Adm")})}},
                          [&] { return panel->arrAdmin.has_value(); }));
    ASSERT_EQ(panel->arrAdmin->size(), 2u);
    EXPECT_EQ((*panel->arrAdmin)[0]->userId, 500);
    // An entering user with identity 2 is an administrator. The list isn't patched from the entry;
    // it is asked for a second time.
    Push({{"MsgTag", 20020123},
          {"userInfo", User(601, "New", {{"identity", 2}})},
          {"sortIndex", 0}});
    ASSERT_TRUE(Pump([&] { return Count(R"({"MsgTag":10010205})") == 2; }));
}

// ---- Fans ranking ----

TEST_F(RoomPanelsTest, TodaysFansRefreshWhileShownAndOtherPeriodsLoadOnce) {
    json week = json::array(
        {json{{"userId", 31}, {"nickname", "Wk"}, {"contribution", 1234.6}, {"luckyId", 8888}}});
    // Answers for the ranking files only and leaves other paths alone. "slotType-2" is the month,
    // refused with code 1, and the week gets the list.
    service.SetCdnHandler([&](const std::string& path) -> std::optional<testsupport::Answer> {
        if (path.find("/I/10003013/") != 0) return std::nullopt;
        if (path.find("slotType-2") != std::string::npos)
            return testsupport::Answer(200, R"({"TagCode":1})");
        return testsupport::Answer(200, json{{"TagCode", 0}, {"fansList", week}}.dump());
    });
    EnterRoom(false);
    Tab(3);
    auto panel = Panels().audienceRankListView();
    ASSERT_TRUE(panel);
    const std::string ask = R"({"MsgTag":10010233})";
    ASSERT_TRUE(WaitFrame(ask));
    // Today's fans come over the chat with `totalConsume` and a nested `userInfo`, the other
    // periods from a file with `contribution` and the name at the top level. The same cell has to
    // show both.
    json fans =
        json::array({json{{"userId", 21}, {"totalConsume", 500.4}, {"userInfo", User(21, "Top")}}});
    ASSERT_TRUE(PushUntil({{"MsgTag", 10010233}, {"fansList", fans}},
                          [&] { return panel->arrAudience.size() == 1; }));
    EXPECT_TRUE(panel->isRefreshScheduled());
    // Taken after the answer has been handled, because the five seconds to the next request count
    // from the answer.
    const double t0 = plat::Now();
    ASSERT_TRUE(Pump([&] { return Count(ask) == 2; }));
    EXPECT_NEAR(plat::Now() - t0, 5.0, 0.2);
    auto cell = std::dynamic_pointer_cast<room::RoomAudienceListViewCell>(
        panel->tableViewCellForRowAtIndexPath(panel->tblAudience.get(), {0, 0}));
    EXPECT_EQ(cell->lblUserID->text(), "(21)");
    // Amounts are rounded to the nearest whole number: 500.4 shows as 500 and the week's 1234.6 as
    // 1235, which cutting off the fraction would not give.
    EXPECT_EQ(cell->contentView()->viewWithTagAs<ui::Label>(1000)->text(), "500");

    // The week: fetched from its list file; today's cycle stops.
    Press(panel->btWeekRank.get());
    EXPECT_FALSE(panel->isRefreshScheduled());
    ASSERT_TRUE(Pump([&] { return panel->weekRankArray.has_value(); }));
    EXPECT_EQ(service
                  .RequestsTo(std::string(testsupport::FakeService::kCdnBase) +
                              "/I/10003013/P/slotType-1_userId-88_platform-4/json.js")
                  .size(),
              1u);
    cell = std::dynamic_pointer_cast<room::RoomAudienceListViewCell>(
        panel->tableViewCellForRowAtIndexPath(panel->tblAudience.get(), {0, 0}));
    // A lucky number takes the place of the user id: the id label is empty although the fan has
    // the id 31.
    EXPECT_EQ(cell->lblUserID->text(), "");
    EXPECT_EQ(cell->lblLuckyId->text(), "8888");
    EXPECT_EQ(cell->contentView()->viewWithTagAs<ui::Label>(1000)->text(), "1235");
    Picture(panel.get(), "room-fans-ranking", {"8888", "1235"});
    // Today's answer while the week shows is kept but neither shown nor asked again.
    Push({{"MsgTag", 10010233}, {"fansList", json::array()}});
    // The late answer empties today's list in the background. The single row found after coming
    // back to the week shows that the week's rows come from their own array.
    ASSERT_TRUE(Pump([&] { return panel->arrAudience.empty(); }));
    EXPECT_FALSE(panel->isRefreshScheduled());
    // A refused month shows the failure and keeps asking on the next visit.
    Press(panel->btMonthRank.get());
    ASSERT_TRUE(Pump([&] { return !RoomToast().empty(); }));
    EXPECT_EQ(RoomToast(), plat::Localized("Loading Failed"));
    // The failure leaves the month without a value, which differs from an empty list: a value
    // would count as loaded and stop later requests.
    EXPECT_FALSE(panel->monthRankArray);
    Press(panel->btWeekRank.get());
    EXPECT_EQ(panel->tableViewNumberOfRowsInSection(nullptr, 0), 1);
    EXPECT_EQ(service
                  .RequestsTo(std::string(testsupport::FakeService::kCdnBase) +
                              "/I/10003013/P/slotType-1_userId-88_platform-4/json.js")
                  .size(),
              1u);
    // Back to today: asked at once.
    const size_t asked = Count(ask);
    Press(panel->btFanRank.get());
    EXPECT_TRUE(Pump([&] { return Count(ask) == asked + 1; }));
    // A row opens the fan's profile card.
    panel->tableViewDidSelectRowAtIndexPath(panel->tblAudience.get(), {0, 0});
}

// ---- Room box, songs, adventures, gift ranking ----

TEST_F(RoomPanelsTest, RoomBoxSubscriptionFollowsTheServersCodes) {
    // Both handlers hold `next` by reference, so each row of the table sets the code that the
    // following request gets.
    int next = 0;
    // An answer without "TagCode" is a success, like one with 0.
    service.SetEntranceAnswer("10003019", testsupport::Answer(200, R"({"isSubscribed":0})"));
    service.SetEntranceHandler("10003017", [&](const testsupport::RecordedRequest&) {
        return testsupport::Answer(200, json{{"TagCode", next}}.dump());
    });
    service.SetEntranceHandler("10003018", [&](const testsupport::RecordedRequest&) {
        return testsupport::Answer(200, json{{"TagCode", next}}.dump());
    });
    EnterRoom(true);
    Tab(4);
    auto box = Panels().roomBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(Pump([&] { return box->bSubscriptionChecked; }));
    auto check = service.EntranceRequests("10003019");
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].parameter->value("roomId", 0), 88);
    EXPECT_EQ(check[0].parameter->value("token", ""), "tok");
    Picture(box.get(), "room-box", {"点歌", "大冒险"});
    // Each row starts from the state the previous one left. While not subscribed, confirming
    // subscribes; otherwise it cancels. The two special codes say that the server disagrees with
    // the box, which then takes over the server's state. Other failures (5 and 7) leave the state
    // as it was, and 0 turns it round.
    struct Row {
        int code;
        bool subscribedAfter;
        const char* toast;
    } rows[] = {{room::RoomBox::kAlreadySubscribed, true, "您已订阅该房间开播通知"},
                {room::RoomBox::kNotSubscribed, false, "您未订阅该房间开播通知"},
                {5, false, "订阅房间开播通知失败"},
                {0, true, "订阅房间开播通知成功"},
                {7, true, "取消订阅房间开播通知失败"},
                {0, false, "取消订阅房间开播通知成功"}};
    for (const auto& r : rows) {
        next = r.code;
        const bool was = box->bSubscribed;
        box->tableViewDidSelectRowAtIndexPath(nullptr, {0, 3});
        ASSERT_TRUE(Notice());
        EXPECT_EQ(Notice()->confirmButton->titleForState(ui::ControlStateNormal),
                  was ? "取消订阅" : "马上订阅");
        // Checking the toast alone could be met by one left from before. The request count must
        // also have grown, so the wait covers this row's own request.
        const size_t sent = service.RequestCount();
        Press(Notice()->confirmButton.get());
        ASSERT_TRUE(Pump([&] { return service.RequestCount() > sent && RoomToast() == r.toast; }))
            << r.toast;
        EXPECT_EQ(box->bSubscribed, r.subscribedAfter);
    }
}

TEST_F(RoomPanelsTest, AGuestsRoomBoxChecksNothingAndPromptsForTheNotice) {
    EnterRoom(false);
    Tab(4);
    Panels().roomBox()->tableViewDidSelectRowAtIndexPath(nullptr, {0, 3});
    // A guest opens the box without the subscription check being sent. The absence of a request
    // can only be seen after giving it time to go out.
    plat::RunLoop::Main().RunFor(0.2);
    EXPECT_TRUE(service.EntranceRequests("10003019").empty());
    EXPECT_EQ(prompts, std::vector<std::string>{"prompt"});
    EXPECT_FALSE(Notice());
}

TEST_F(RoomPanelsTest, SongsAreOrderedAtTheLevelsPriceAndAnswersAreToasted) {
    // The levels sit on both sides of each step: 6 and 7, 11 and 12. A dare costs 5000 more than a
    // song at each known level, but without a level both cost 10000.
    struct Price {
        std::optional<int> level;
        int song, dare;
    } prices[] = {{std::nullopt, 10000, 10000},
                  {6, 5000, 10000},
                  {7, 10000, 15000},
                  {11, 10000, 15000},
                  {12, 15000, 20000}};
    for (const auto& p : prices) {
        EXPECT_EQ(room::VODPrice(p.level), p.song);
        EXPECT_EQ(room::MaoXianPrice(p.level), p.dare);
    }
    // Level 7 falls into the middle step, hence the 10000 in the alert below.
    EnterRoom(true, 7);
    Tab(4);
    auto box = Panels().roomBox();
    box->tableViewDidSelectRowAtIndexPath(nullptr, {0, 0});
    auto* vod = box->vodViewController();
    ASSERT_TRUE(vod);
    EXPECT_EQ(vod->title(), "Lan的点歌单");
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010216})"));
    // The second singer is null, which must show as an empty label and must not upset the reading
    // of the list.
    json songs = json::array({json{{"songId", 7}, {"songName", "Moon"}, {"singer", "Teng"}},
                              json{{"songId", 9}, {"songName", "Rain"}, {"singer", nullptr}}});
    ASSERT_TRUE(PushUntil({{"MsgTag", 10010216}, {"songList", songs}},
                          [&] { return vod->_VodArr.size() == 2; }));
    auto cell = std::dynamic_pointer_cast<room::VODCell>(
        vod->tableViewCellForRowAtIndexPath(vod->_VODTableView.get(), {0, 1}));
    EXPECT_EQ(cell->_musicNameLab->text(), "Rain");
    EXPECT_EQ(cell->_OriginalLab->text(), "");
    Picture(vod->view(), "room-songs", {"Moon", "Rain"});
    cell = std::dynamic_pointer_cast<room::VODCell>(
        vod->tableViewCellForRowAtIndexPath(vod->_VODTableView.get(), {0, 0}));
    Press(cell->_VODButton.get());
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "此次点歌将花费10000秀币");
    // Button 0 cancels and button 1 orders. The cancelled order is checked first, while no such
    // frame has been sent; after the real order the check for absence would no longer be possible.
    alert->pressButtonAtIndex(0);
    plat::RunLoop::Main().RunFor(0.1);
    EXPECT_FALSE(HasFrame(R"({"MsgTag":10010219,"a":7})"));
    Press(cell->_VODButton.get());
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010219,"a":7})"));
    // The answer to an order needs no more than its tag to count as success. A refusal arrives
    // under another tag, and its text is toasted word for word.
    Push({{"MsgTag", 10010219}});
    ASSERT_TRUE(Pump([&] { return !ToastOf(vod).empty(); }));
    EXPECT_EQ(ToastOf(vod), "点歌成功");
    Push({{"MsgTag", 20020120}, {"desc", "余额不足"}});
    ASSERT_TRUE(Pump([&] { return ToastOf(vod) == "余额不足"; }));
    // Empty list label; the dialog once gone receives nothing.
    vod->VODListWithNewArray({});
    EXPECT_EQ(
        vod->view()->viewWithTagAs<ui::Label>(room::VODViewController::kEmptyLabelTag)->text(),
        "暂无歌曲");
    // Nothing here keeps the dialog alive, so `vod` must not be used after this line. The box must
    // answer null and not hand out a pointer to a dialog that has gone.
    screen->dismissViewControllerAnimated(false);
    EXPECT_EQ(box->vodViewController(), nullptr);
}

TEST_F(RoomPanelsTest, DaresAreStartedAndTheirAnswersToasted) {
    // Level 12 is the top step of the price table, so a dare costs 20000 here.
    EnterRoom(true, 12);
    Tab(4);
    auto box = Panels().roomBox();
    box->tableViewDidSelectRowAtIndexPath(nullptr, {0, 1});
    auto* dare = box->maoXianViewController();
    ASSERT_TRUE(dare);
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010243})"));
    // The item's "a" is the id that goes back in the order frame, and "b" is the text in the list.
    // `itemArray` has no value until the answer comes, so the condition tests that before the
    // size.
    ASSERT_TRUE(
        PushUntil({{"MsgTag", 10010243}, {"a", json::array({json{{"a", 3}, {"b", "Sing"}}})}},
                  [&] { return dare->itemArray && dare->itemArray->size() == 1; }));
    auto cell = std::dynamic_pointer_cast<room::VODCell>(
        dare->tableViewCellForRowAtIndexPath(dare->tableView.get(), {0, 0}));
    EXPECT_EQ(cell->_VODButton->titleForState(ui::ControlStateNormal), "发起");
    Picture(dare->view(), "room-adventures", {"Sing", "发起"});
    Press(cell->_VODButton.get());
    EXPECT_EQ(ui::AlertView::topAlert()->title, "此次大冒险将花费20000秀币");
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010244,"a":3})"));
    Push({{"MsgTag", 10010244}});
    ASSERT_TRUE(Pump([&] { return !ToastOf(dare).empty(); }));
    EXPECT_EQ(ToastOf(dare), "发起大冒险成功");
    dare->VODListWithNewArray({});
    EXPECT_EQ(
        dare->view()->viewWithTagAs<ui::Label>(room::MaoXianViewController::kEmptyLabelTag)->text(),
        "主播还没有添加大冒险");
    // A dare that cannot reach the server says so in the dialog.
    screen->closeWS();
    // Called on the data source directly, past the price alert. The toast must appear on the
    // dialog, as one on the room behind it would be covered.
    dare->vodDataSource->sendMaoXianMsg(3);
    EXPECT_EQ(ToastOf(dare), "无法连接服务器，请稍后重试");
}

TEST_F(RoomPanelsTest, GiftRankingShowsThePerformersPlaces) {
    json list =
        json::array({json{{"giftName", "Rose"}, {"total", 30}, {"ranking", 1}, {"needMore", 0}},
                     json{{"giftName", "Car"}, {"total", 4}, {"ranking", 3}, {"needMore", 2}}});
    // No "TagCode" in the answer: it reads as 0.
    service.SetEntranceAnswer("10005025",
                              testsupport::Answer(200, json{{"userGiftRankingList", list}}.dump()));
    EnterRoom(false);
    Tab(4);
    Panels().roomBox()->tableViewDidSelectRowAtIndexPath(nullptr, {0, 2});
    // The ranking is presented inside a navigation controller, so the controller wanted is its top
    // one and not the presented one.
    auto* nav = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
    ASSERT_TRUE(nav);
    auto* vc = dynamic_cast<room::RUXOMCGiftRankListViewController*>(nav->topViewController());
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->title(), "本周抢星礼物排名");
    ASSERT_TRUE(Pump([&] { return vc->giftRankList.size() == 2; }));
    EXPECT_EQ(service.EntranceRequests("10005025")[0].parameter->value("userId", 0), 88);
    auto cell = std::dynamic_pointer_cast<room::RUXOMCGiftRankListCell>(
        vc->tableViewCellForRowAtIndexPath(vc->_giftRankListTableView.get(), {0, 1}));
    EXPECT_EQ(cell->giftNameAndRankLabel->text(), "Car 第3名");
    EXPECT_EQ(cell->giftDetailLabel->text(), "本周共收到4个，比上一名少2个");
    cell = std::dynamic_pointer_cast<room::RUXOMCGiftRankListCell>(
        vc->tableViewCellForRowAtIndexPath(vc->_giftRankListTableView.get(), {0, 0}));
    // A gift in first place has `needMore` 0, so the part about the distance to the next place is
    // left out.
    EXPECT_EQ(cell->giftDetailLabel->text(), "本周共收到30个");
    Picture(vc->view(), "room-gift-ranking",
            {"Car 第3名", "本周共收到4个，比上一名少2个", "本周共收到30个"});
}

// ---- Popovers, input panels, slide show ----

TEST_F(RoomPanelsTest, PopoversChooseTargetsAndCounts) {
    EnterRoom(false);
    // The list of receivers already begins with the everybody entry, so the user added here has
    // index 1. Row 0 and row 1 of the receiver popover then mean everybody and Lan.
    screen->msgToArray.push_back(std::make_shared<service::UserInfo>());
    screen->msgToArray[1]->nickname = "Lan";
    screen->privateBtn->setSelected(true);
    // The height is 30 per item plus 40, but at most 280: 3 items give 130 and 2 give 100, while
    // 12 would need 400 and are held at 280. `popType` 0 picks a message receiver and 2 a gift
    // count.
    struct Row {
        int popType;
        size_t items;
        double height;
        int row;
    } rows[] = {{0, 3, 130, 0}, {2, 12, 280, 8}, {0, 2, 100, 1}};
    for (const auto& r : rows) {
        // Has to be set before a row is chosen, as it decides what the row number means. The shown
        // texts play no part: row 8 reads "12-9" here and still sets the count to 520.
        screen->popType = r.popType;
        // Each list's rows read apart from the other lists' rows.
        std::vector<std::string> items;
        for (size_t i = 0; i < r.items; ++i)
            items.push_back(std::to_string(r.items) + "-" + std::to_string(i + 1));
        screen->showPopoverForViewWithArrayAndWidth(screen->countLabel.get(), items, 150);
        ASSERT_TRUE(screen->curPopover);
        EXPECT_EQ(screen->curPopover->popoverContentSize.height, r.height);
        // The list of twelve has faded in over the one of three it replaced.
        if (r.items == 12) Picture(window.get(), "room-popover", {"12-1", "12-5"});
        screen->didSelectItemAt(r.row);
        EXPECT_FALSE(screen->curPopover);
    }
    EXPECT_EQ(screen->giftCount, 520);
    EXPECT_EQ(screen->countLabel->text(), "520");
    EXPECT_EQ(screen->msgLabelTarget->text(), "Lan");
    EXPECT_FALSE(screen->privateBtn->isSelected());  // switched off by the everybody entry
    // No items: no popover.
    screen->showPopoverForViewWithArrayAndWidth(screen->countLabel.get(), {}, 150);
    EXPECT_FALSE(screen->curPopover);

    // Closing the input panels answers whether the gift panel was open.
    screen->giftBtList->setSelected(true);
    screen->giftPanelContainer->setHidden(false);
    EXPECT_TRUE(screen->hidePopupViews());
    // The panel slides away, then its container hides.
    EXPECT_TRUE(Pump([&] { return screen->giftPanelContainer->isHidden(); }));
    EXPECT_FALSE(screen->hidePopupViews());
}

TEST(SlideShowViewTest, ScaleAndMotionFollowThePictureAgainstTheView) {
    using room::SlideShowView;
    // The scale is normally the larger of the two ratios, so that the view is filled: 800 x 500
    // takes 360 / 500 = 0.72 over 480 / 800 = 0.6. A picture lower than the view goes by its width
    // alone: 800 x 300 takes 0.6, is shown 480 x 180 and leaves the rest bare.
    struct Row {
        double w, h, s;
    } rows[] = {{800, 500, 360 / 500.0}, {600, 900, 480 / 600.0}, {800, 300, 480 / 800.0},
                {500, 350, 480 / 500.0}, {300, 400, 480 / 300.0}, {470, 500, 480 / 470.0},
                {200, 300, 480 / 200.0}, {480, 360, 1.0}};
    for (const auto& r : rows) EXPECT_DOUBLE_EQ(SlideShowView::ScaleFor(r.w, r.h, 480, 360), r.s);
    // 528 x 396 is the view enlarged by 1.1, which leaves 48 and 36 points over. Corner 3 starts
    // shifted by the whole of that and moves back by the same amount.
    auto m = SlideShowView::MotionFor(3, 528, 396, 480, 360);
    EXPECT_EQ(m.corner, (ui::Point{-48, -36}));
    EXPECT_EQ(m.movement, (ui::Point{48, 36}));
    EXPECT_EQ(m.zoom, 1.2);
}

// Each picture's holder drifts and zooms about its own top-left corner: it
// starts over the show's top-left corner at its own size, ends moved by the
// corner's movement and grown by its zoom, and on the way its corner has
// moved as far along the movement as its size has grown along the zoom.
TEST(SlideShowViewTest, TheHolderMovesAndZoomsAboutItsOrigin) {
    using room::SlideShowView;
    // These tests don't use the room fixture, so they set up the clock and the run loop
    // themselves.
    plat::ScopedVirtualClock clock;
    plat::RunLoop::Main().BindToCurrentThread();
    plat::RunLoop::Main().Reset();
    const double W = 120, H = 90;
    auto video = std::make_shared<ui::View>(ui::Rect(0, 0, W, H));
    auto show = std::make_shared<SlideShowView>(ui::Rect(0, 0, W, H));
    video->addSubview(show);
    show->timeTransition = 5;
    gfx::BitmapContext ctx(ui::Size{100, 100});
    ctx.SetFillColor(ui::Color::RGBA8(255, 0, 0));
    ctx.FillRect(ui::Rect(0, 0, 100, 100));
    const auto picture = ctx.MakeImage();
    const double s = SlideShowView::ScaleFor(100, 100, W, H);
    // The scale is 120 / 100 = 1.2, and with the extra 1.1 the picture is 132 x 132. Against a
    // view of 120 x 90 that leaves 12 and 42 points to move through.
    const double sw = 1.1 * s * 100, sh = 1.1 * s * 100;
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE("corner " + std::to_string(r));
        // The random choice is replaced so that each corner comes up once. `r` is captured by
        // value because the show keeps the function beyond this statement.
        show->randomCorner = [r] { return r; };
        show->_animate(picture);
        ui::View* holder = show->subviews().back().get();
        const auto m = SlideShowView::MotionFor(r, sw, sh, W, H);
        // Where the holder's top-left corner shows in the show, and its scale.
        auto shown = [holder, sw] {
            // A view's transform works about its centre, so the corners are first taken relative
            // to the middle of the bounds, then transformed, then placed at the centre. The width
            // between the two top corners, divided by the unscaled width, gives the zoom.
            const ui::AffineTransform t = holder->presentationTransform();
            const ui::Point c = holder->presentationCenter();
            const ui::Rect b = holder->bounds();
            const ui::Point mid{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
            const ui::Point origin = t.Apply({b.origin.x - mid.x, b.origin.y - mid.y});
            const ui::Point far = t.Apply({b.MaxX() - mid.x, b.origin.y - mid.y});
            return std::make_pair(ui::Point{origin.x + c.x, origin.y + c.y},
                                  (far.x - origin.x) / sw);
        };
        auto [start, startScale] = shown();
        EXPECT_NEAR(start.x, 0, 1e-9);
        EXPECT_NEAR(start.y, 0, 1e-9);
        EXPECT_NEAR(startScale, 1, 1e-9);

        plat::RunLoop::Main().RunFor(show->timeTransition * 0.6);
        auto [mid, midScale] = shown();
        // The share of the zoom reached so far, read from the size. The corner must have covered
        // the same share of its way. The two bounds below make sure that the animation is really
        // under way, as at either end the comparison would say little.
        const double done = (midScale - 1) / (m.zoom - 1);
        EXPECT_GT(done, 0.05);
        EXPECT_LT(done, 0.95);
        EXPECT_NEAR(mid.x, done * m.movement.x, 1e-6);
        EXPECT_NEAR(mid.y, done * m.movement.y, 1e-6);

        // Runs beyond the end of the animation. After that the holder's own frame must agree with
        // what is shown, so nothing jumps when the animation is gone.
        plat::RunLoop::Main().RunFor(show->timeTransition + 1.0);
        auto [end, endScale] = shown();
        EXPECT_NEAR(end.x, m.movement.x, 1e-6);
        EXPECT_NEAR(end.y, m.movement.y, 1e-6);
        EXPECT_NEAR(endScale, m.zoom, 1e-9);
        const ui::Rect frame = holder->frame();
        EXPECT_NEAR(frame.origin.x, m.movement.x, 1e-6);
        EXPECT_NEAR(frame.origin.y, m.movement.y, 1e-6);
        EXPECT_NEAR(frame.size.width, m.zoom * sw, 1e-6);
        EXPECT_NEAR(frame.size.height, m.zoom * sh, 1e-6);
    }
    plat::RunLoop::Main().Reset();
}

// The show's layer cross-fades from the picture shown to the next: where
// the new one covers, half of each half way; where it does not (a small
// picture), the old one fades out alone over the video; the old holder is
// gone at once, as the show swaps its holder under the fade.
TEST(SlideShowViewTest, PicturesCrossFadeOverOneSecond) {
    plat::ScopedVirtualClock clock;
    plat::RunLoop::Main().BindToCurrentThread();
    plat::RunLoop::Main().Reset();
    auto solid = [](const ui::Color& c, double w, double h) {
        gfx::BitmapContext ctx(ui::Size{w, h});
        ctx.SetFillColor(c);
        ctx.FillRect(ui::Rect(0, 0, w, h));
        return ctx.MakeImage();
    };
    // Blue behind the show stands for the no-video picture; only a show in
    // a window fades.
    auto window = std::make_shared<ui::Window>();
    auto video = std::make_shared<ui::View>(ui::Rect(0, 0, 120, 90));
    video->setBackgroundColor(ui::Color::RGBA8(0, 0, 255));
    window->addSubview(video);
    auto show = std::make_shared<room::SlideShowView>(ui::Rect(0, 0, 120, 90));
    video->addSubview(show);
    show->timeTransition = 5;
    show->randomCorner = [] { return 0; };
    show->_animate(solid(ui::Color::RGBA8(255, 0, 0), 120, 90));
    plat::RunLoop::Main().RunFor(2);
    // 50 x 30 is shown 132 x 79.2: the bottom rows of the show stay bare.
    show->_animate(solid(ui::Color::RGBA8(0, 255, 0), 50, 30));
    // The height 30 is less than 90, so the width decides: 120 / 50 = 2.4, times 1.1 = 2.64, which
    // makes the 132 x 79.2. The single subview shows that the old holder has already gone when the
    // fade begins.
    EXPECT_EQ(show->subviews().size(), 1u);
    // Evenly: a quarter of the way, a quarter of the new.
    plat::RunLoop::Main().RunFor(0.25);
    const uint32_t quarter = ui::RenderView(video.get())->PixelAt(60, 40);
    // A pixel reads as red, green, blue, alpha from the top byte down. A quarter through the fade
    // the red should be 0.75 x 255 = 191 and the green 0.25 x 255 = 64.
    EXPECT_NEAR(int(quarter >> 24), 191, 8) << std::hex << quarter;
    EXPECT_NEAR(int((quarter >> 16) & 255), 64, 8) << std::hex << quarter;
    plat::RunLoop::Main().RunFor(0.25);
    const auto half = ui::RenderView(video.get());
    // Row 40 lies under the new picture and row 88 below its edge at 79.2. The first mixes red and
    // green; the second mixes red with the blue behind the show and must have no green.
    const uint32_t covered = half->PixelAt(60, 40), bare = half->PixelAt(60, 88);
    EXPECT_NEAR(int(covered >> 24), 128, 8) << std::hex << covered;
    EXPECT_NEAR(int((covered >> 16) & 255), 128, 8) << std::hex << covered;
    EXPECT_LT(int((covered >> 8) & 255), 10) << std::hex << covered;
    EXPECT_NEAR(int(bare >> 24), 128, 8) << std::hex << bare;
    EXPECT_LT(int((bare >> 16) & 255), 10) << std::hex << bare;
    EXPECT_NEAR(int((bare >> 8) & 255), 128, 8) << std::hex << bare;
    // Once the fade is over only the new picture and the video show.
    plat::RunLoop::Main().RunFor(0.6);
    const auto after = ui::RenderView(video.get());
    // The shift drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(after->PixelAt(60, 40) >> 8, 0x00ff00u);
    EXPECT_EQ(after->PixelAt(60, 88) >> 8, 0x0000ffu);
    // Out of the window (the room covered) the next picture comes unfaded:
    // no picture of the show is taken for a fade nobody sees.
    video->removeFromSuperview();
    show->_animate(solid(ui::Color::RGBA8(255, 0, 0), 120, 90));
    // No fade may even begin while the show is outside a window, so this is checked at once,
    // without running the loop.
    EXPECT_FALSE(show->fadeProgress());
    plat::RunLoop::Main().Reset();
}

TEST_F(RoomPanelsTest, AlbumShowsWhileThereIsNoVideoAndGoesWithIt) {
    std::string png =
        (std::filesystem::path(SHOWROOM_RESOURCES_DIR) / "images/noVideo.png").string();
    // Opened in binary mode so that the image's bytes reach the service unchanged. A real image is
    // needed, as the show counts pictures it has displayed.
    std::ifstream in(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    service.SetStaticFile("/album/1.png", bytes);
    service.SetEntranceAnswer(
        "10004003",
        testsupport::Answer(
            200, json{{"photoList",
                       json::array({json{{"photoURL", service.BaseUrl() + "/album/1.png"}}})}}
                     .dump()));
    Enter();
    // The room is entered without Stream(), and a null media address tells it that there is no
    // video. That leaves the slide show pending before the album is asked for.
    chat.Push(R"({"MsgTag":10010210,"mediaAddress":null})");
    ASSERT_TRUE(Pump([&] { return screen->isSlideShowPending(); }));
    ASSERT_TRUE(Pump([&] { return !service.EntranceRequests("10004003").empty(); }, 100));
    // The album's one picture shows again on the next pass.
    ASSERT_TRUE(Pump(
        [&] { return screen->slideShowView && screen->slideShowView->picturesShown() >= 2; }, 100));
    EXPECT_EQ(service.EntranceRequests("10004003")[0].parameter->value("userId", 0), 88);
    // The show is the backmost view of the video area, so whatever else lies in that area stays in
    // front of it.
    EXPECT_EQ(screen->videoView->subviews().front().get(), screen->slideShowView);
    Picture(screen->view(), "room-slideshow", {});
    EXPECT_TRUE(roomtest::ShowsView(screen->view(), screen->slideShowView));
    // The first media address removes the show.
    screen->onReceiveRtmpUrlMsg(std::string("rtmp://media.example/live/88"));
    EXPECT_EQ(screen->slideShowView, nullptr);
}

}  // namespace
