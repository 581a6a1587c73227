// The room's notice dialogs by mode, the kick and silence notices, and the
// socket messages that start moving lines, the marquee and the loudspeaker strip.
#include <array>
#include <limits>

#include "app/ShellSeams.h"
#include "platform/ui/Render.h"
#include "room/views/CrossingLines.h"
#include "room/views/LineViews.h"
#include "room/views/MarqueeLabel.h"
#include "tests/room/PixelCount.h"
#include "tests/room/RoomScreenSupport.h"

namespace {

using room::RUXOVideoChatViewController;
using roomtest::CountNear;
using roomtest::RoomScreenTest;

class NoticeTest : public RoomScreenTest {
  protected:
    void SetUp() override {
        RoomScreenTest::SetUp();
        ShellScreens::shared().makeRoomStore = [this](const std::string& title,
                                                      ui::ViewController* modalParent, bool car) {
            opened.push_back("store " + title + (car ? " car" : ""));
            EXPECT_EQ(modalParent, screen.get());
            auto vc = std::make_shared<ui::ViewController>();
            vc->setTitle(title);
            return vc;
        };
        ShellScreens::shared().makeAnnouncement = [this](const std::string& title,
                                                         const std::string& url) {
            opened.push_back("page " + title + " " + url);
            return std::make_shared<ui::ViewController>();
        };
        room::RoomServices::shared().makeQQVipScreen = [this] {
            opened.push_back("qq");
            return std::make_shared<ui::ViewController>();
        };
    }
    void Confirm() {
        ASSERT_TRUE(screen->noticeView);
        screen->noticeView->onConfirmButtonClicked(nullptr);
    }
    // `n` flying messages "a说：0", "a说：1"…, as fast as lines may start: a
    // few a frame.
    void FlyAFewAFrame(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (i && i % room::CrossingLines::kStartsPerFrame == 0)
                plat::RunLoop::Main().RunFor(1.0 / 60);
            screen->onReceiveFlyMsg("a说：" + std::to_string(i));
        }
    }
    // The flying lines crossing the room's right pane, oldest first.
    std::vector<std::shared_ptr<room::MovingFlyMsgView>> FlyingLines() {
        std::vector<std::shared_ptr<room::MovingFlyMsgView>> out;
        for (auto& v : screen->rightRoom->subviews())
            if (auto f = std::dynamic_pointer_cast<room::MovingFlyMsgView>(v)) out.push_back(f);
        return out;
    }
    void Dismiss() {
        if (screen->presentedViewController()) screen->dismissViewControllerAnimated(false);
    }
    std::vector<std::string> opened;
};

std::shared_ptr<service::UserInfo> User(int id, const std::string& name) {
    auto u = std::make_shared<service::UserInfo>();
    u->userId = id;
    u->nickname = name;
    return u;
}

TEST_F(NoticeTest, EachModesConfirmDoesItsAction) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    plat::Config::Set(plat::config_keys::kWebHost, "http://web.example");
    // Bids: one unit above the price, each tap one more, confirm sends the count.
    screen->spotIndex = 2;
    screen->spotCount = 0;
    screen->showBidNoticeViewWithNoticeMode(0);
    EXPECT_EQ(screen->noticeView->titleLabel->text(), "当前沙发底价：100秀币");
    auto* price = dynamic_cast<ui::Button*>(screen->noticeView->contentView->subviews()[1].get());
    ASSERT_TRUE(price);
    for (int i = 0; i < 3; ++i) price->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(price->titleForState(ui::ControlStateNormal).value_or(""), "400秀币");
    Confirm();
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010213,"seatIndex":2,"count":4})"));
    EXPECT_FALSE(screen->noticeView);

    // Parking: a spot taken meanwhile turns the car choice into a bid.
    auto spot = std::make_shared<service::ParkInfo>();
    spot->state = 1;
    spot->parkPrice = 1250;
    screen->parkListArray = {std::make_shared<service::ParkInfo>(), spot};
    screen->parkIndex = 1;
    screen->parkCarId = 55;
    screen->spotCount = 12;
    screen->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, std::make_shared<ui::View>(), "Cancel", std::string("OK"), 4);
    Confirm();
    ASSERT_TRUE(screen->noticeView);
    EXPECT_EQ(screen->noticeView->noticeMode, 1);
    EXPECT_EQ(screen->noticeView->titleLabel->text(), "当前车位底价：1300秀币");
    Confirm();
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010227,"position":2,"price":1300,"ucId":55})"));
    // An occupied spot's card: confirm takes its price as the bid base.
    screen->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, std::make_shared<ui::View>(), "TA的汽车", std::string("抢车位"), 3);
    Confirm();
    EXPECT_EQ(screen->spotCount, 12);

    struct Row {
        int mode, kind;
        std::string opened;
    } rows[] = {
        {2, 0, "store 专属座驾 car"},
        {12, 1, "qq"},
        {12, 2, "store VIP会员"},
        {12, 3, "store VIP会员"},
        {12, 4, "page 等级说明 http://web.example/m/help/rich_level.html"},
        {12, 5, "page Vantu靓号 http://web.example/m/play_647.html"},
        {12, 6, "page Vantu靓号 http://web.example/m/play_647.html"},
        {12, 7, "open https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewSoftware"},
    };
    for (const auto& r : rows) {
        opened.clear();
        prompts.clear();
        if (r.mode == 12)
            screen->onReceiveExclusiveGiftMsg(r.kind);
        else
            screen->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
                std::nullopt, std::make_shared<ui::View>(), "Cancel", std::string("OK"), r.mode);
        Confirm();
        const std::string got = !opened.empty()    ? opened.back()
                                : !prompts.empty() ? prompts.back()
                                                   : "";
        EXPECT_EQ(got.substr(0, r.opened.size()), r.opened) << r.mode << "/" << r.kind;
        EXPECT_FALSE(screen->noticeView);
        if (r.opened.rfind("open", 0) != 0) {
            EXPECT_TRUE(screen->presentedViewController());
        }
        Dismiss();
    }
    plat::Config::Clear(plat::config_keys::kWebHost);

    // Sharing: no confirm; cancel drops the picture.
    screen->screenShotImage = gfx::ImageNamed("STAR.png");
    screen->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::string("分享给好友"), std::make_shared<ui::View>(), "Cancel", std::nullopt, 8);
    screen->noticeView->onCancelButtonClicked(nullptr);
    EXPECT_FALSE(screen->screenShotImage);
    EXPECT_FALSE(screen->noticeView);
}

bool PixelsNear(uint32_t a, uint32_t b) {
    for (int s : {24, 16, 8, 0})
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 3) return false;
    return true;
}

// A button's background drawn at the button's size keeps the picture's
// corners as they are: only the middle stretches.
void ExpectCornersKept(ui::Button* button, const std::string& name, unsigned state) {
    ASSERT_TRUE(button);
    const ui::Size size = button->frame().size;
    ui::ImageView drawnView(ui::Rect(ui::Point{}, size));
    drawnView.setImage(button->backgroundImageForState(state));
    ASSERT_TRUE(drawnView.image()) << name;
    ui::ImageView sourceView(gfx::ImageNamed(name));
    const ui::ImagePtr drawn = ui::RenderView(&drawnView), source = ui::RenderView(&sourceView);
    const int W = drawn->PixelWidth(), H = drawn->PixelHeight();
    const int w = source->PixelWidth(), h = source->PixelHeight();
    ASSERT_GT(W, w) << name;
    const int corner = std::min(w, h) / 2 - 2;
    int differing = 0;
    for (int y = 0; y < corner; ++y)
        for (int x = 0; x < corner; ++x)
            for (auto [dx, dy, sx, sy] :
                 {std::array{x, y, x, y}, std::array{W - 1 - x, y, w - 1 - x, y},
                  std::array{x, H - 1 - y, x, h - 1 - y},
                  std::array{W - 1 - x, H - 1 - y, w - 1 - x, h - 1 - y}})
                differing += !PixelsNear(drawn->PixelAt(dx, dy), source->PixelAt(sx, sy));
    EXPECT_EQ(differing, 0) << name << " in " << W << " x " << H;
}

TEST_F(NoticeTest, DialogButtonBackgroundsKeepTheirCorners) {
    LogIn(1001, "tok");
    Enter();
    screen->spotCount = 0;
    screen->showBidNoticeViewWithNoticeMode(0);
    ExpectCornersKept(
        dynamic_cast<ui::Button*>(screen->noticeView->contentView->subviews()[1].get()), "qc-bg",
        ui::ControlStateNormal);
    screen->hideNoticeView();
    for (bool subscribed : {false, true}) {
        screen->onOnlineNotificationButtonClicked(subscribed);
        ASSERT_TRUE(screen->noticeView);
        ASSERT_EQ(screen->noticeView->noticeMode, 10);
        ui::Button* confirm = screen->noticeView->confirmButton.get();
        ui::Button* cancel = screen->noticeView->cancelButton.get();
        ExpectCornersKept(confirm, "rw-btn-n", ui::ControlStateNormal);
        ExpectCornersKept(confirm, "rw-btn-p", ui::ControlStateHighlighted);
        ExpectCornersKept(cancel, "rw-xb-2-n", ui::ControlStateNormal);
        ExpectCornersKept(cancel, "rw-xb-2-p", ui::ControlStateHighlighted);
        screen->hideNoticeView();
    }
}

// Seat counts and parking prices come from the server: a bid dialog opens
// only while its price (count x 100) can be told, and the bid stops rising
// at the highest such price; a count or price below 0 prices nothing.
TEST_F(NoticeTest, BidsStayWithinWhatCanBePriced) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    const int max = RUXOVideoChatViewController::kMaxBidCount;  // 21,474,836
    struct Row {
        int count;
        const char* title;  // none: no dialog
    } rows[] = {
        {max - 1, "当前沙发底价：2147483600秀币"},
        {max, nullptr},
        {std::numeric_limits<int>::max(), nullptr},
        {0, "当前沙发底价：100秀币"},
        {-1, nullptr},
        {-5, nullptr},
        {-max - 1, nullptr},
        {std::numeric_limits<int>::min(), nullptr},
    };
    for (const auto& row : rows) {
        screen->spotCount = row.count;
        screen->showBidNoticeViewWithNoticeMode(0);
        if (!row.title) {
            EXPECT_FALSE(screen->noticeView) << row.count;
            continue;
        }
        ASSERT_TRUE(screen->noticeView) << row.count;
        EXPECT_EQ(screen->noticeView->titleLabel->text(), row.title);
        screen->hideNoticeView();
    }
    // The highest bid stays where it is however often the price is tapped.
    screen->spotIndex = 1;
    screen->spotCount = max - 1;
    screen->showBidNoticeViewWithNoticeMode(0);
    auto* price = dynamic_cast<ui::Button*>(screen->noticeView->contentView->subviews()[1].get());
    ASSERT_TRUE(price);
    for (int i = 0; i < 3; ++i) price->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(price->titleForState(ui::ControlStateNormal).value_or(""), "2147483600秀币");
    Confirm();
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010213,"seatIndex":1,"count":21474836})"));

    // A taken parking spot at the highest price: the car choice turns into no
    // bid; a free one at that price is asked for at its own price.
    auto spot = std::make_shared<service::ParkInfo>();
    spot->state = 1;
    spot->parkPrice = std::numeric_limits<int32_t>::max();
    screen->parkListArray = {spot};
    screen->parkIndex = 0;
    screen->parkCarId = 55;
    screen->spotCount = spot->parkPrice / 100;
    screen->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, std::make_shared<ui::View>(), "Cancel", std::string("OK"), 4);
    Confirm();
    EXPECT_FALSE(screen->noticeView);
    spot->state = 0;
    screen->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, std::make_shared<ui::View>(), "Cancel", std::string("OK"), 4);
    Confirm();
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010227,"position":1,"price":2147483600,"ucId":55})"));

    // The server's seat list with a negative count: the tap opens nothing.
    auto seat = std::make_shared<service::SeatInfo>();
    seat->count = -5;
    screen->onReceiveSeatChangeMsg({seat});
    screen->onGetSofaButtonClickedAtPosition(nullptr, 0);
    EXPECT_FALSE(screen->noticeView);
    screen->hideNoticeView();
    // A negative parking price: a free spot asks for no cars (no loading
    // overlay), a taken one's "抢车位" neither, and a bid of a negative count
    // is never sent, where a bid of 4 units is.
    spot->position = 1;
    spot->state = 0;
    spot->parkPrice = -250;
    screen->onGetParkButtonClicked(0);
    EXPECT_FALSE(screen->loadingView);
    spot->state = 1;
    screen->showCarInfo(spot);
    Confirm();
    EXPECT_FALSE(screen->loadingView);
    EXPECT_FALSE(screen->noticeView);
    for (int count : {-3, 4}) {
        screen->hideNoticeView();
        screen->spotCount = count;
        screen->showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
            std::nullopt, std::make_shared<ui::View>(), "Cancel", std::string("OK"), 1);
        Confirm();
    }
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010227,"position":1,"price":400,"ucId":55})"));
    for (const auto& f : chat.Received()) EXPECT_EQ(f.find(R"("price":-)"), std::string::npos) << f;
    // The same spot at 300 coins asks for the cars.
    spot->state = 0;
    spot->parkPrice = 300;
    screen->onGetParkButtonClicked(0);
    EXPECT_TRUE(screen->loadingView);
    EXPECT_TRUE(Pump([&] { return !screen->loadingView; }));
}

TEST_F(NoticeTest, NoticesReplacedWhileSlidingLeaveAHandfulOfTimers) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    auto label = [&] {
        return screen->annoucementBgView->viewWithTagAs<room::MarqueeLabel>(
            RUXOVideoChatViewController::kRoomNoticeLabelTag);
    };
    chat.Push(nlohmann::json{{"MsgTag", 10010229}, {"noticeContent", "first"}}.dump());
    ASSERT_TRUE(Pump([&] { return label() && label()->text() == "first"; }));
    auto& loop = plat::RunLoop::Main();
    const size_t before = loop.TimerCount();
    const std::string wide(200, 'n');
    for (int i = 0; i < 1000; ++i)
        chat.Push(nlohmann::json{{"MsgTag", 10010229},
                                 {"noticeContent", "notice " + std::to_string(i) + wide}}
                      .dump());
    size_t most = 0;
    ASSERT_TRUE(Pump(
        [&] {
            most = std::max(most, loop.TimerCount());
            return label() && label()->text().rfind("notice 999", 0) == 0;
        },
        60));
    EXPECT_LE(most, before + 8);
    EXPECT_DOUBLE_EQ(label()->movingLabel()->presentationCenter().x -
                         label()->movingLabel()->bounds().size.width / 2,
                     0);
}

TEST_F(NoticeTest, KickAndSilenceByWhoIsNamed) {
    LogIn(1001, "tok");
    Enter();
    struct Row {
        bool silence, review;
        int affected, acting;
        std::string line;  // "" no chat line
        int notice;        // notice mode shown, -1 none
        bool alert;
    } rows[] = {
        {false, false, 7, 9,
         "android_user_id='7'>u7</a>被<a href='javascript:' "
         "class='android_to person' android_user_id='9'>u9</a>",
         -1, false},
        {false, false, 7, 1001, "android_user_id='1001'>我</a>", -1, false},
        {false, false, 1001, 9, "", 7, false},
        {false, true, 1001, 9, "", -1, true},
        {true, false, 1001, 9, "android_user_id='1001'>我</a>被", -1, false},
        {true, false, 7, 1001, "android_user_id='1001'>我</a><span", -1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.affected) + (r.silence ? " silenced" : " kicked"));
        plat::UserDefaults::Standard().setBoolForKey(r.review, service::session_keys::kReviewState);
        screen->hideNoticeView();
        ui::AlertView::dismissAllForTesting();
        const size_t pub = screen->chatWebView->evaluatedScripts().size();
        auto a = User(r.affected, "u" + std::to_string(r.affected));
        auto b = User(r.acting, "u" + std::to_string(r.acting));
        if (r.silence)
            screen->onReceiveSilenceSomeoneMsgBy(a, b);
        else
            screen->onReceiveKickSomeoneMsgBy(a, b);
        const auto& scripts = screen->chatWebView->evaluatedScripts();
        if (r.line.empty()) {
            EXPECT_EQ(scripts.size(), pub);
        } else {
            ASSERT_EQ(scripts.size(), pub + 1);
            EXPECT_NE(scripts.back().find(r.line), std::string::npos) << scripts.back();
            EXPECT_NE(scripts.back().find(r.silence ? "禁言了" : "踢出房间了"), std::string::npos);
        }
        EXPECT_EQ(screen->noticeView ? screen->noticeView->noticeMode : -1, r.notice);
        EXPECT_EQ(ui::AlertView::topAlert() != nullptr, r.alert);
        if (r.alert) {
            EXPECT_EQ(ui::AlertView::topAlert()->title, "糟糕！你被u9踢出房间了。");
        }
    }
    plat::UserDefaults::Standard().setBoolForKey(false, service::session_keys::kReviewState);
    ui::AlertView::dismissAllForTesting();

    // The kick notice's text is black with the kicker's name in pink, on one
    // line or wrapped in its box.
    for (const std::string name : {"Bo", "一位名字长得一行放不下的管理员"}) {
        SCOPED_TRACE(name);
        screen->onReceiveKickSomeoneMsgBy(User(1001, "me"), User(9, name));
        ASSERT_TRUE(screen->noticeView && screen->noticeView->contentView);
        EXPECT_FALSE(ui::WritePicture(screen->view(), "room-kick-notice").empty());
        const ui::View* content = screen->noticeView->contentView.get();
        const ui::Rect box = content->convertRectToView(content->bounds(), screen->view());
        ui::ImagePtr picture = ui::RenderView(screen->view(), 1, true);
        const int pink = CountNear(*picture, box, 0xff6bb0, 60),
                  black = CountNear(*picture, box, 0, 60);
        EXPECT_GT(pink, 10);
        EXPECT_GT(black, 60);
        // Wrapped, the text takes a second line and nothing of it leaves the box.
        const bool wide = name.size() > 2;
        EXPECT_EQ(CountNear(*picture, ui::Rect(box.X(), box.Y() + 22, box.Width(), 22), 0, 60) > 20,
                  wide);
        screen->noticeView->onCancelButtonClicked(nullptr);
        parent.calls.clear();
    }

    // The kick notice: cancel leaves; confirm leaves and opens the store tab.
    screen->onReceiveKickSomeoneMsgBy(User(1001, "me"), User(9, "Bo"));
    screen->noticeView->onCancelButtonClicked(nullptr);
    EXPECT_EQ(parent.calls, std::vector<std::string>{"hide"});
    parent.calls.clear();
    screen->onReceiveKickSomeoneMsgBy(User(1001, "me"), User(9, "Bo"));
    Confirm();
    EXPECT_EQ(parent.calls, (std::vector<std::string>{"hide", "select 3"}));
}

// Guests all have user id 0: a kick naming user 0 is someone else's to a
// guest, who stays and reads the kick line (one message must not send every
// guest out). A logged-in user named by id is sent out as before.
TEST_F(NoticeTest, AKickNamingUserZeroIsNoGuestsOwn) {
    struct Row {
        int me;  // 0: a guest
        int kicked;
        bool line;
        int notice;
    } rows[] = {
        {0, 0, true, -1},
        {0, 7, true, -1},
        {1001, 1001, false, 7},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("user " + std::to_string(r.me) + ", kick of " + std::to_string(r.kicked));
        if (r.me) LogIn(r.me, "tok");
        Enter();
        Stream();
        const auto kickLines = [&] {
            int n = 0;
            for (const auto& s : screen->chatWebView->evaluatedScripts())
                if (s.find("踢出房间了") != std::string::npos) ++n;
            return n;
        };
        chat.Push(R"({"MsgTag":10010223,"sUserId":9,"sNickname":"管","dUserId":)" +
                  std::to_string(r.kicked) + R"(,"dNickname":"客"})");
        // A chat line after it: once it shows, the kick has been handled.
        chat.Push(R"({"MsgTag":10010209,"chatType":0,"contentType":1,"dUserId":-1,)"
                  R"("dNickname":"all","sUserId":9,"sNickname":"管","content":"after"})");
        ASSERT_TRUE(Pump([&] {
            for (const auto& s : screen->chatWebView->evaluatedScripts())
                if (s.find("after") != std::string::npos) return true;
            return false;
        }));
        EXPECT_EQ(kickLines(), r.line ? 1 : 0);
        EXPECT_EQ(screen->noticeView ? screen->noticeView->noticeMode : -1, r.notice);
        EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
        EXPECT_TRUE(parent.calls.empty());
        // The next row enters afresh.
        screen->hideNoticeView();
        screen->closeWS();
        screen->view()->removeFromSuperview();
        screen.reset();
        service::LoginUserInfoMgr::sharedInstance().resetForTesting();
    }
}

// A guest's id is 0, so a silence or kick line naming user 0 names someone
// else: the line keeps that user's own name, not "我".
TEST_F(NoticeTest, AGuestIsNotUserZeroInSilenceAndKickLines) {
    Enter();
    ASSERT_EQ(screen->myUserId, 0);
    const auto zero = [] { return User(0, "零号"); };
    screen->onReceiveSilenceSomeoneMsgBy(zero(), User(9, "u9"));
    screen->onReceiveSilenceSomeoneMsgBy(User(7, "u7"), zero());
    screen->onReceiveKickSomeoneMsgBy(User(7, "u7"), zero());
    int lines = 0;
    for (const auto& script : screen->chatWebView->evaluatedScripts()) {
        if (script.find("禁言了") == std::string::npos &&
            script.find("踢出房间了") == std::string::npos)
            continue;
        ++lines;
        EXPECT_NE(script.find("零号"), std::string::npos) << script;
        EXPECT_EQ(script.find(">我<"), std::string::npos) << script;
    }
    EXPECT_EQ(lines, 3);
}

TEST_F(NoticeTest, SocketMessagesStartLinesMarqueeAndStrip) {
    Enter();
    Stream();
    chat.Push(
        R"({"MsgTag":10010214,"sNickname":"Lan","dUserId":9,"dNickname":"Bo","content":"hi"})");
    chat.Push(R"({"MsgTag":10010214,"sNickname":"Mei","dUserId":-1,"content":"yo"})");
    auto flying = [&] {
        std::vector<room::MovingFlyMsgView*> out;
        for (auto& v : screen->rightRoom->subviews())
            if (auto* f = dynamic_cast<room::MovingFlyMsgView*>(v.get())) out.push_back(f);
        return out;
    };
    ASSERT_TRUE(Pump([&] { return flying().size() == 2; }));
    EXPECT_EQ(flying()[0]->content.value_or(""), "Lan对Bo说：hi");
    EXPECT_EQ(flying()[1]->content.value_or(""), "Mei说：yo");
    for (auto* f : flying()) {
        EXPECT_GE(f->frame().origin.y, 200);
        EXPECT_LE(f->frame().origin.y, 309);
        EXPECT_EQ(f->fontSize, 30);
    }

    // A song and a dare the performer accepted cross the room too.
    chat.Push(R"({"MsgTag":10010221,"c":"Lan","b":"小情歌"})");
    chat.Push(R"({"MsgTag":10010245,"c":"Mei","b":"学猫叫"})");
    auto accepted = [&] {
        std::vector<std::string> out;
        for (auto& v : screen->rightRoom->subviews())
            if (auto* m = dynamic_cast<room::MovingVODView*>(v.get()))
                out.push_back(room::MovingVODView::Text(m->from.value_or(""), m->song.value_or(""),
                                                        m->isMaoXian));
        return out;
    };
    ASSERT_TRUE(Pump([&] { return accepted().size() == 2; }));
    EXPECT_EQ(accepted(), (std::vector<std::string>{"主播接受了Lan点的歌曲：小情歌",
                                                    "主播接受了Mei发起的大冒险：学猫叫"}));

    chat.Push(R"({"MsgTag":50010102,"MsgList":[{"type":3,"message":"大事","time":0}]})");
    chat.Push(
        R"({"MsgTag":50010101,"MsgList":[{"userId":77,"nickname":"Lan","content":"hello","time":0}]})");
    ASSERT_TRUE(Pump([&] {
        return !screen->marqueeView->marqueeView()->subviews().empty() &&
               !screen->labaView->scrollView()->subviews().empty();
    }));
    auto* item =
        dynamic_cast<room::TextLineView*>(screen->marqueeView->marqueeView()->subviews()[0].get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "大事");
    EXPECT_FALSE(screen->marqueeView->marqueeView()->isHidden());
    plat::RunLoop::Main().RunFor(2);
    EXPECT_FALSE(ui::WritePicture(screen->view(), "room-lines-and-strip").empty());

    // Leaving stops the marquee and the strip.
    screen->onBack(nullptr);
    EXPECT_EQ(screen->marqueeView->marqueeView()->superview(), nullptr);
    EXPECT_TRUE(screen->labaView->subviews().empty());
}

// A flying line is cut to its length as a whole, the names included: a long
// name leaves less of the message. A song's title has the length to itself
// and its requester a shorter one.
TEST_F(NoticeTest, LongLinesAreCutNamesIncluded) {
    Enter();
    Stream();
    auto repeat = [](const char* c, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += c;
        return s;
    };
    chat.Push(nlohmann::json{{"MsgTag", 10010214},
                             {"sNickname", repeat("i", 100)},
                             {"dUserId", 9},
                             {"dNickname", repeat("j", 30)},
                             {"content", repeat("l", 100)}}
                  .dump());
    chat.Push(nlohmann::json{{"MsgTag", 10010221}, {"c", repeat("r", 100)}, {"b", repeat("t", 200)}}
                  .dump());
    room::MovingFlyMsgView* fly = nullptr;
    room::MovingVODView* song = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (auto& v : screen->rightRoom->subviews()) {
            if (auto* f = dynamic_cast<room::MovingFlyMsgView*>(v.get())) fly = f;
            if (auto* m = dynamic_cast<room::MovingVODView*>(v.get())) song = m;
        }
        return fly && song;
    }));
    // 160 characters in all: 100 + 1 + 30 + 2 of names and words, 26 of the
    // message and the cut (narrow letters: the line's width does not cut it).
    static_assert(room::kMaxLineCodePoints == 160);
    EXPECT_EQ(fly->content.value_or(""),
              repeat("i", 100) + "对" + repeat("j", 30) + "说：" + repeat("l", 26) + "…");
    EXPECT_EQ(song->from.value_or(""), repeat("r", 39) + "…");
    EXPECT_EQ(song->song.value_or(""), repeat("t", 159) + "…");
}

// Flying messages at two a second, the most a room meets, for two minutes:
// every line starts at once and leaves only once it has crossed the whole
// pane, however long (a message as people write them, one of the 100
// characters the client lets a user type, and the longest line shown).
TEST_F(NoticeTest, FlyingMessagesAtTwoASecondEachCrossInFull) {
    Enter();
    Stream();
    const double paneWidth = screen->rightRoom->bounds().size.width;
    std::string hundred, longest;
    for (int i = 0; i < 100; ++i) hundred += "好";
    for (int i = 0; i < 300; ++i) longest += "好";
    struct Row {
        const char* name;
        std::string content;
        double leastWidth;
    };
    const Row rows[] = {
        {"some 600 points", "今晚唱得真好听，再来一首吧！", 400},
        {"100 characters", hundred, 3000},
        {"the longest line", longest, room::kMaxLineWidth - 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        struct Seen {
            std::shared_ptr<room::MovingFlyMsgView> line;  // held: no later line reuses it
            double start = 0, end = -1;
        };
        std::vector<Seen> seen;
        auto look = [&] {
            for (auto& v : screen->rightRoom->subviews())
                if (auto f = std::dynamic_pointer_cast<room::MovingFlyMsgView>(v))
                    if (std::none_of(seen.begin(), seen.end(),
                                     [&](auto& s) { return s.line == f; }))
                        seen.push_back({f, plat::Now()});
            for (auto& s : seen)
                if (s.end < 0 && !s.line->superview()) s.end = plat::Now();
        };
        size_t most = 0;
        const uint64_t droppedBefore = screen->crossingLines()->dropped();
        for (int i = 0; i < 240; ++i) {
            screen->onReceiveFlyMsg("观众" + std::to_string(i) + "对主播说：" + row.content);
            look();
            ASSERT_EQ(seen.size(), size_t(i + 1)) << "started at once";
            for (int k = 0; k < 5; ++k) {
                plat::RunLoop::Main().RunFor(0.1);
                look();
            }
            most = std::max(most, screen->crossingLines()->inFlight());
        }
        for (int k = 0; k < 1000 && seen.back().end < 0; ++k) {
            plat::RunLoop::Main().RunFor(0.1);
            look();
        }
        for (const auto& s : seen) {
            SCOPED_TRACE(s.line->content.value_or(""));
            const double w = s.line->bounds().size.width;
            EXPECT_GT(w, row.leastWidth);
            ASSERT_GE(s.end, 0);
            EXPECT_GE(s.end - s.start, (w + paneWidth) / 60 - 0.15);
            EXPECT_LE(s.end - s.start, (w + paneWidth) / 60 + 0.25);
        }
        EXPECT_EQ(screen->crossingLines()->dropped(), droppedBefore);
        EXPECT_EQ(screen->crossingLines()->waiting(), 0u);
        EXPECT_LE(most, room::CrossingLines::kMaxInFlight);
        RecordProperty(std::string("most in flight, ") + row.name, int(most));
    }
}

// A flood of flying messages, far faster than they cross: the lines in
// flight stay bounded and cross in full; the newest wait, bounded, without
// views, the oldest waiting dropped first, and start as lines arrive.
TEST_F(NoticeTest, AFlyingMessageFloodKeepsItsLinesInFlightAndWaitingBounded) {
    Enter();
    Stream();
    auto lines = [&] { return FlyingLines(); };
    const size_t others = screen->rightRoom->subviews().size();
    const double start = plat::Now();
    FlyAFewAFrame(1000);
    auto* crossing = screen->crossingLines();
    ASSERT_EQ(crossing->inFlight() + crossing->waiting() + crossing->dropped(), 1000u);
    using room::CrossingLines;
    const auto kept = lines();
    ASSERT_EQ(kept.size(), CrossingLines::kMaxInFlight);
    EXPECT_EQ(screen->rightRoom->subviews().size(), others + CrossingLines::kMaxInFlight);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i]->content.value_or(""), "a说：" + std::to_string(i));
    EXPECT_EQ(crossing->waiting(), CrossingLines::kMaxWaiting);
    EXPECT_EQ(crossing->dropped(), 1000 - CrossingLines::kMaxInFlight - CrossingLines::kMaxWaiting);
    // The first lines cross in full; the oldest kept waiting take their places.
    const double crossing0 =
        (kept.front()->bounds().size.width + screen->rightRoom->bounds().size.width) / 60;
    plat::RunLoop::Main().RunFor(start + crossing0 - 0.5 - plat::Now());
    EXPECT_EQ(lines(), kept);
    ASSERT_TRUE(Pump([&] { return !kept.front()->superview(); }));
    ASSERT_TRUE(Pump([&] { return lines().size() == CrossingLines::kMaxInFlight; }, 1));
    const auto now = lines();
    size_t left = 0;
    for (const auto& line : kept) left += !line->superview();
    ASSERT_GE(left, 1u);
    for (size_t i = 0; i < left; ++i)
        EXPECT_EQ(now[now.size() - left + i]->content.value_or(""),
                  "a说：" + std::to_string(1000 - CrossingLines::kMaxWaiting + i));
    EXPECT_EQ(crossing->waiting(), CrossingLines::kMaxWaiting - left);
    // All of them cross, then the pane is as before.
    ASSERT_TRUE(Pump([&] { return lines().empty() && crossing->waiting() == 0; }, 600));
    EXPECT_EQ(screen->rightRoom->subviews().size(), others);
}

// Lines arriving together start a few a frame, each laid out and first
// drawn as it starts, not all in one turn; none is lost while they fit.
TEST_F(NoticeTest, LinesArrivingTogetherStartAFewAFrame) {
    Enter();
    Stream();
    using room::CrossingLines;
    auto* crossing = screen->crossingLines();
    for (int i = 0; i < 40; ++i) screen->onReceiveFlyMsg("同样的话");
    EXPECT_EQ(crossing->inFlight(), size_t(CrossingLines::kStartsPerFrame));
    EXPECT_EQ(crossing->waiting(), 40u - CrossingLines::kStartsPerFrame);
    std::vector<size_t> startsPerTurn;
    size_t inFlight = crossing->inFlight();
    ASSERT_TRUE(Pump(
        [&] {
            if (crossing->inFlight() != inFlight)
                startsPerTurn.push_back(crossing->inFlight() - inFlight);
            inFlight = crossing->inFlight();
            return crossing->waiting() == 0;
        },
        10));
    ASSERT_FALSE(startsPerTurn.empty());
    EXPECT_LE(*std::max_element(startsPerTurn.begin(), startsPerTurn.end()),
              size_t(CrossingLines::kStartsPerFrame));
    EXPECT_EQ(crossing->inFlight(), 40u);
    EXPECT_EQ(crossing->dropped(), 0u);
}

// A flood's lines still waiting when the room changes belong to the old
// room: none starts in the new one, while those in flight cross on.
TEST_F(NoticeTest, ChangingRoomDropsTheFlyingLinesWaitingToCross) {
    Enter();
    Stream();
    auto lines = [&] { return FlyingLines(); };
    const size_t sent = room::CrossingLines::kMaxInFlight + 20;
    FlyAFewAFrame(sent);
    auto* crossing = screen->crossingLines();
    ASSERT_EQ(crossing->inFlight() + crossing->waiting(), sent);
    ASSERT_EQ(crossing->waiting(), 20u);
    const auto inFlight = lines();
    screen->changeRoom(99);
    EXPECT_EQ(screen->crossingLines(), crossing);
    EXPECT_EQ(crossing->waiting(), 0u);
    EXPECT_EQ(lines(), inFlight);
    // They cross in full, and nothing of the old room follows them.
    bool others = false;
    ASSERT_TRUE(Pump(
        [&] {
            for (const auto& line : lines())
                others |= std::find(inFlight.begin(), inFlight.end(), line) == inFlight.end();
            return lines().empty();
        },
        120));
    EXPECT_FALSE(others);
    for (const auto& line : inFlight) EXPECT_FALSE(line->superview());
}

// The user's own paid flying message, relayed while a flood fills the queue,
// starts at once: it neither waits behind the flood nor is dropped from it.
// Another viewer's message of the same text still waits.
TEST_F(NoticeTest, TheUsersOwnFlyingMessageStartsAtOnceThroughAFlood) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    using room::CrossingLines;
    const size_t sent = CrossingLines::kMaxInFlight + CrossingLines::kMaxWaiting;
    FlyAFewAFrame(sent);
    auto* crossing = screen->crossingLines();
    ASSERT_EQ(crossing->inFlight() + crossing->waiting(), sent);
    ASSERT_EQ(crossing->waiting(), CrossingLines::kMaxWaiting);
    auto shown = [&](const std::string& content) {
        for (const auto& line : FlyingLines())
            if (line->content.value_or("") == content) return true;
        return false;
    };
    screen->msgTextField->setText("mine");
    screen->onSendFlyMsgBtnClicked(nullptr);
    ASSERT_TRUE(screen->noticeView);
    screen->noticeView->onConfirmButtonClicked(nullptr);
    ASSERT_TRUE(WaitFrame(R"({"MsgTag":10010214,"dUserId":-1,"content":"mine"})"));
    // Someone else's "mine" first: it waits like the flood.
    chat.Push(R"({"MsgTag":10010214,"sNickname":"b","dUserId":-1,"content":"mine!"})");
    chat.Push(R"({"MsgTag":10010214,"sNickname":"Lan","dUserId":-1,"content":"mine"})");
    ASSERT_TRUE(Pump([&] { return shown("Lan说：mine"); }, 5));
    EXPECT_FALSE(shown("b说：mine!"));
    EXPECT_EQ(crossing->inFlight(), CrossingLines::kMaxInFlight + 1);
    EXPECT_EQ(crossing->waiting(), CrossingLines::kMaxWaiting);
    // Expected once: the same text relayed again waits.
    chat.Push(R"({"MsgTag":10010214,"sNickname":"Lan","dUserId":-1,"content":"mine"})");
    ASSERT_TRUE(Pump([&] { return crossing->dropped() >= 2; }, 5));
    EXPECT_EQ(crossing->inFlight(), CrossingLines::kMaxInFlight + 1);
}

// Long flying messages far faster than they cross: the loop's timers stay
// near the bound on lines in flight (lines sent off early take their timers
// with them), and the room is left as a quiet one is, with no timer or
// animation of the flood outliving it. (That a timer fires on time among
// many is the run loop's own test, RunLoopTest.
// AHundredThousandTimersFireInOrderAndCancelledOnesNever: on the virtual
// clock here, with no frame drawn, a timer cannot be late.)
TEST_F(NoticeTest, AFloodOfLongFlyingMessagesLeavesNoTimersBehind) {
    Enter();
    Stream();
    auto& loop = plat::RunLoop::Main();
    const size_t quietTimers = loop.TimerCount();
    const int quietAnimations = ui::View::runningAnimationCount();
    const std::string letters(200, 'w');
    for (int i = 0; i < 2000; ++i)
        chat.Push(R"({"MsgTag":10010214,"sNickname":"a","dUserId":-1,"content":")" +
                  std::to_string(i) + letters + "\"}");
    // A chat line behind them: once it shows, every flying message was taken.
    chat.Push(R"({"MsgTag":10010209,"chatType":0,"contentType":1,"dUserId":-1,)"
              R"("dNickname":"all","sUserId":9,"sNickname":"管","content":"flood over"})");
    size_t most = 0;
    ASSERT_TRUE(Pump(
        [&] {
            most = std::max(most, loop.TimerCount());
            for (const auto& s : screen->chatWebView->evaluatedScripts())
                if (s.find("flood over") != std::string::npos) return true;
            return false;
        },
        30));
    EXPECT_LE(most, quietTimers + room::CrossingLines::kMaxInFlight + 4);
    // No more lines move than may be in flight.
    EXPECT_TRUE(Pump(
        [&] {
            return ui::View::runningAnimationCount() <=
                   quietAnimations + int(room::CrossingLines::kMaxInFlight) + 4;
        },
        0.5));

    // Leaving: the room's view goes at the end of the parent's slide.
    screen->onBack(nullptr);
    EXPECT_EQ(parent.calls, std::vector<std::string>{"hide"});
    screen->view()->removeFromSuperview();
    loop.RunFor(0.1);
    EXPECT_LE(loop.TimerCount(), quietTimers);
    EXPECT_LE(ui::View::runningAnimationCount(), quietAnimations);
}

}  // namespace
