// The gift panel and sending gifts; the chat input's emoticons, flying
// messages and loudspeaker.
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/ui/Render.h"
#include "platform/ui/TextInput.h"
#include "room/GiftButton.h"
#include "tests/room/RoomScreenSupport.h"

namespace {

using room::GiftButton;
using room::RUXOVideoChatViewController;
using roomtest::RoomScreenTest;

std::shared_ptr<service::GiftInfo> Gift(int id, int catalog, int price = 10, int belong = 0) {
    auto g = std::make_shared<service::GiftInfo>();
    g->giftId = id;
    g->catalogId = catalog;
    g->catalogName = "c" + std::to_string(catalog);
    g->giftName = "g" + std::to_string(id);
    g->sendPrice = price;
    g->belong = belong;
    g->iphoneIcon = "icon" + std::to_string(id) + ".png";
    return g;
}

std::vector<GiftButton*> Cells(RUXOVideoChatViewController& s) {
    std::vector<GiftButton*> out;
    for (auto& v : s.contentScroll->subviews())
        if (auto* b = dynamic_cast<GiftButton*>(v.get())) out.push_back(b);
    return out;
}

std::vector<std::string> Tabs(RUXOVideoChatViewController& s) {
    std::vector<std::string> out;
    for (auto& v : s.tabScroll->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()))
            out.push_back(b->titleForState(ui::ControlStateNormal).value_or(""));
    return out;
}

class GiftPanelTest : public RoomScreenTest {
  protected:
    // Logged in with a balance, in the room, the performer known.
    void EnterWithPerformer() {
        LogIn(1001, "tok");
        Enter();
        chat.Push(R"({"MsgTag":10010204,"roomOwner":{"userInfo":{"userId":88,"nickname":"Lan"}}})");
        ASSERT_TRUE(Pump([&] { return screen->giftToArray.size() == 1; }));
        Stream();
    }
    GiftButton* CellOf(int giftId) {
        for (auto* c : Cells(*screen))
            if (c->info && c->info->giftId == giftId) return c;
        return nullptr;
    }
};

TEST_F(GiftPanelTest, TabsAndPagesFollowTheList) {
    EnterWithPerformer();
    std::vector<std::shared_ptr<service::GiftInfo>> gifts = {Gift(1, 3), Gift(2, 1), Gift(3, 2)};
    for (int i = 0; i < 10; ++i) gifts.push_back(Gift(10 + i, 1));
    screen->onReceiveGiftListMsg(gifts);
    EXPECT_EQ(Tabs(*screen), (std::vector<std::string>{"c1", "c2", "c3"}));
    // Catalogue 1's eleven gifts: ten on page 1 in two rows, the eleventh on page 2.
    auto cells = Cells(*screen);
    ASSERT_EQ(cells.size(), 11u);
    const double xs[] = {9, 97, 185, 273, 361};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(cells[i]->frame().origin.x, xs[i % 5]) << i;
        EXPECT_EQ(cells[i]->frame().origin.y, i < 5 ? 6 : 87) << i;
    }
    EXPECT_EQ(cells[10]->frame().origin, (ui::Point{467, 6}));
    EXPECT_EQ(screen->contentScroll->contentSize(), (ui::Size{916, 150}));
    EXPECT_EQ(screen->giftPageControl->numberOfPages(), 2);
    EXPECT_EQ(screen->tabScroll->contentSize().width, 0);  // 192 points fit
    screen->contentScroll->setContentOffset(ui::Point{458, 0});
    EXPECT_EQ(screen->giftPageControl->currentPage(), 1);

    // Six tabs no longer fit in 320 points.
    std::vector<std::shared_ptr<service::GiftInfo>> six;
    for (int c = 1; c <= 6; ++c) six.push_back(Gift(100 + c, c));
    screen->onReceiveGiftListMsg(six);
    EXPECT_EQ(Tabs(*screen).size(), 6u);
    EXPECT_EQ(screen->tabScroll->contentSize(), (ui::Size{384, 30}));
}

TEST_F(GiftPanelTest, LocksFollowTheUsersRights) {
    EnterWithPerformer();
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    struct Row {
        int belong, richLevel, luckyId, lock;
    } rows[] = {
        {0, 0, 0, 0},      {4, 10, 0, 4},   {4, 11, 0, 0},    {5, 0, 88888, 0},
        {5, 0, 123456, 5}, {6, 0, 8888, 0}, {6, 0, 88888, 6}, {5, 0, 0, 5},
        {6, 0, 0, 6},      {2, 0, 0, 2},    {7, 99, 1, 7},
    };
    for (const auto& r : rows) {
        me->richLevel = r.richLevel;
        me->luckyId = r.luckyId;
        EXPECT_EQ(screen->checkGiftBelong(*Gift(1, 1, 10, r.belong)), r.lock)
            << r.belong << " " << r.richLevel << " " << r.luckyId;
    }
    // A locked cell shows its overlay and a tap raises the exclusive-gift notice.
    me->richLevel = 10;
    screen->onReceiveGiftListMsg({Gift(5, 1, 10, 4)});
    auto* cell = CellOf(5);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->lock, 4);
    EXPECT_EQ(cell->subviews().back()->tag(), 3001);
    screen->onSingleGiftBtnClicked(cell);
    ASSERT_TRUE(screen->noticeView);
    EXPECT_EQ(screen->noticeView->tag(), 4);
    EXPECT_EQ(screen->selGiftId, 0);
}

TEST_F(GiftPanelTest, SendingAGift) {
    EnterWithPerformer();
    screen->onReceiveGiftListMsg({Gift(12, 1, 30), Gift(13, 1, 5000)});
    // Nothing chosen yet.
    screen->onSendGiftBtnClicked(nullptr);
    EXPECT_EQ(Toasts(screen->view()).back(), "请先选择礼物");

    screen->onShowHideGiftPanelBtnClicked(screen->giftBtList.get());
    EXPECT_FALSE(screen->giftPanelContainer->isHidden());
    // The pink lies once under the panel: on the panel and the toolbar, not
    // on the container too.
    EXPECT_EQ(screen->giftPanelContainer->backgroundColor().a, 0);
    for (auto* v : {screen->giftPanel.get(), screen->giftToolBar.get()}) {
        const auto& c = v->backgroundColor();
        EXPECT_NEAR(c.a, 0.8, 1e-9);
        EXPECT_NEAR(c.r * 255, 253, 1e-6);
    }
    // The panel open, for a person to look at.
    plat::RunLoop::Main().RunFor(0.4);
    EXPECT_FALSE(ui::WritePicture(screen->view(), "room-gift-panel").empty());
    // As drawn: the ground most of the container shows is the pink laid
    // once (alpha 0.8), not twice (0.96).
    {
        const ui::ImagePtr drawn = ui::RenderView(screen->giftPanelContainer.get());
        ASSERT_TRUE(drawn);
        const ui::Rect panel = screen->giftPanel->frame();
        std::map<uint32_t, int> counts;
        for (int y = int(panel.origin.y); y < int(panel.origin.y + panel.size.height); ++y)
            for (int x = int(panel.origin.x); x < int(panel.origin.x + panel.size.width); ++x)
                ++counts[drawn->PixelAt(x, y)];
        const auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first;
        EXPECT_NEAR(int(ground & 0xff), 204, 2) << std::hex << ground;
        EXPECT_NEAR(int(ground >> 24), 253, 2) << std::hex << ground;
        EXPECT_NEAR(int((ground >> 16) & 0xff), 150, 2) << std::hex << ground;
    }
    screen->onSingleGiftBtnClicked(CellOf(12));
    EXPECT_EQ(screen->selGiftId, 12);
    EXPECT_EQ(screen->giftBtList->titleForState(ui::ControlStateNormal).value_or(""), "g12");
    EXPECT_FALSE(screen->giftBtList->isSelected());

    // The count list and its choice.
    screen->onGiftCountBtnClicked(screen->giftBtCount.get());
    auto rows = [&] {
        auto* list = screen->curPopover ? dynamic_cast<room::OptionsTableViewController*>(
                                              screen->curPopover->contentViewController().get())
                                        : nullptr;
        return list ? list->items() : std::vector<std::string>{};
    };
    ASSERT_EQ(rows().size(), 12u);
    EXPECT_EQ(rows()[0], "1 ");
    EXPECT_EQ(rows()[4], "50 (V)");
    EXPECT_EQ(rows()[11], "3344 (生生世世)");
    screen->didSelectItemAt(4);
    EXPECT_EQ(screen->giftCount, 50);
    EXPECT_EQ(screen->countLabel->text(), "50");
    screen->onGiftTargetBtnClicked(screen->giftBtTarget.get());
    EXPECT_EQ(screen->popType, 3);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Lan"}));
    screen->didSelectItemAt(0);

    screen->onSendGiftBtnClicked(nullptr);
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010208,"dUserId":88,"giftId":12,"giftCount":50})"));
    // Nothing is taken before the server's echo, which sets the balance.
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    EXPECT_EQ(me->money, 1000);
    chat.Push(
        R"({"MsgTag":10010208,"sUserId":1001,"sNickname":"me","dUserId":88,"dNickname":"Lan","giftId":12,"unit":"个","giftCount":50,"roomId":88,"sendPrice":30,"rsvPrice":15})");
    ASSERT_TRUE(Pump([&] { return me->money == 1000 - 1500; }));
    EXPECT_EQ(screen->moneyLabel->text(), "-500");
    // The server refuses a gift the user cannot pay for.
    plat::UserDefaults::Standard().setBoolForKey(true, "isCharged");
    chat.Push(R"({"MsgTag":20020111})");
    auto alert = WaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), -2);

    // Offline the gift cannot leave: the user is told and nothing else happens.
    {
        plat::Reachability::ScopedOverride offline{plat::NetworkStatus::NotReachable};
        const size_t frames = chat.Received().size();
        screen->onSendGiftBtnClicked(nullptr);
        EXPECT_EQ(Toasts(screen->view()).back(), RUXOVideoChatViewController::kSendFailedText);
        plat::RunLoop::Main().RunFor(0.2);
        EXPECT_EQ(chat.Received().size(), frames);
    }
}

// A button that opens a list does nothing while a list is open: the open
// list keeps its rows and its kind, whichever of the three was tapped.
TEST_F(GiftPanelTest, ListButtonsWaitWhileAListIsOpen) {
    EnterWithPerformer();
    struct Opener {
        const char* name;
        std::function<void()> tap;
        int popType;
    };
    const Opener openers[] = {
        {"count", [&] { screen->onGiftCountBtnClicked(screen->giftBtCount.get()); }, 2},
        {"receiver", [&] { screen->onGiftTargetBtnClicked(screen->giftBtTarget.get()); }, 3},
        {"chat target", [&] { screen->onMsgTargetBtnClicked(screen->msgBtTarget.get()); }, 0},
    };
    for (const auto& open : openers) {
        for (const auto& other : openers) {
            SCOPED_TRACE(std::string(open.name) + " open, " + other.name + " tapped");
            open.tap();
            auto shown = screen->curPopover;
            ASSERT_TRUE(shown);
            ASSERT_EQ(screen->popType, open.popType);
            other.tap();
            EXPECT_EQ(screen->curPopover, shown);
            EXPECT_TRUE(shown->isPopoverVisible());
            EXPECT_EQ(screen->popType, open.popType);
            // Closed, the other button opens its own list.
            shown->dismissPopoverAnimated(false);
            screen->popoverControllerDidDismissPopover(shown.get());
            other.tap();
            ASSERT_TRUE(screen->curPopover);
            EXPECT_NE(screen->curPopover, shown);
            EXPECT_EQ(screen->popType, other.popType);
            screen->didSelectItemAt(-1);
            ASSERT_FALSE(screen->curPopover);
        }
    }
}

// The chosen gift's icon flies from the gift list button to the video's
// centre in half a second, for a gift that left and that the user can pay for.
TEST_F(GiftPanelTest, FlyingIconFollowsASentGift) {
    // Every gift icon is a real picture.
    struct IconFiles : roomtest::FakeGiftResources {
        void getFilePathAsyncOnComplete(
            const std::string&,
            std::function<void(const std::optional<std::string>&)> done) override {
            done(std::string(SHOWROOM_RESOURCES_DIR) + "/images/STAR.png");
        }
    };
    room::RoomServices::shared().giftResources = std::make_shared<IconFiles>();
    EnterWithPerformer();
    screen->onReceiveGiftListMsg({Gift(12, 1, 30), Gift(13, 1, 5000)});
    auto icons = [&] {
        std::vector<ui::ImageView*> out;
        for (auto& v : screen->view()->subviews())
            if (auto* iv = dynamic_cast<ui::ImageView*>(v.get());
                iv && iv->image() &&
                iv->image() == CellOf(12)->imageForState(ui::ControlStateNormal))
                out.push_back(iv);
        return out;
    };
    ASSERT_TRUE(CellOf(12)->imageForState(ui::ControlStateNormal));
    screen->onSingleGiftBtnClicked(CellOf(12));
    ASSERT_EQ(screen->selGiftId, 12);
    ASSERT_FALSE(screen->giftBtList->isSelected());
    const ui::Size icon = CellOf(12)->imageForState(ui::ControlStateNormal)->PointSize();
    const ui::Point start = screen->giftBtList->convertPointToView(
        ui::Point{icon.width / 2, icon.height / 2}, screen->view());
    const ui::Rect video = screen->videoView->bounds();
    const ui::Point end = screen->videoView->convertPointToView(
        ui::Point{video.size.width / 2, video.size.height / 2}, screen->view());

    screen->onSendGiftBtnClicked(nullptr);
    ASSERT_EQ(icons().size(), 1u);
    ui::ImageView* flying = icons()[0];
    EXPECT_EQ(flying->bounds().size, (ui::Size{icon.width * 1.5, icon.height * 1.5}));
    EXPECT_EQ(flying->center(), end);  // where the animation takes it
    EXPECT_EQ(flying->presentationCenter(), start);
    plat::RunLoop::Main().RunFor(0.25);
    const ui::Point half = flying->presentationCenter();
    EXPECT_GT(std::hypot(half.x - start.x, half.y - start.y), 1);
    EXPECT_GT(std::hypot(half.x - end.x, half.y - end.y), 1);
    plat::RunLoop::Main().RunFor(0.3);
    EXPECT_TRUE(icons().empty());
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010208,"dUserId":88,"giftId":12,"giftCount":1})"));

    // Dearer than the balance: the gift goes, no icon flies.
    screen->onSingleGiftBtnClicked(CellOf(13));
    ASSERT_EQ(screen->selGiftId, 13);
    screen->onSendGiftBtnClicked(nullptr);
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010208,"dUserId":88,"giftId":13,"giftCount":1})"));
    for (auto& v : screen->view()->subviews())
        EXPECT_FALSE(dynamic_cast<ui::ImageView*>(v.get()) &&
                     static_cast<ui::ImageView*>(v.get())->image() ==
                         CellOf(13)->imageForState(ui::ControlStateNormal));

    // A gift the socket cannot send does not look sent: the toast, no icon.
    screen->onSingleGiftBtnClicked(CellOf(12));
    {
        plat::Reachability::ScopedOverride offline{plat::NetworkStatus::NotReachable};
        screen->onSendGiftBtnClicked(nullptr);
        EXPECT_TRUE(icons().empty());
        EXPECT_EQ(Toasts(screen->view()).back(), RUXOVideoChatViewController::kSendFailedText);
    }
}

// Both deposit buttons, tapped through the window: a logged-in user gets the
// deposit screen; a guest sees the gift panel slide away and the login prompt.
TEST_F(GiftPanelTest, DepositButtonsOpenTheDepositScreenOrAskToLogIn) {
    Enter();
    Stream();
    screen->onReceiveGiftListMsg({Gift(12, 1, 30)});
    struct Row {
        const char* name;
        bool loggedIn;
        std::shared_ptr<ui::Button> RUXOVideoChatViewController::*button;
    };
    const Row rows[] = {
        {"notice strip, guest", false, &RUXOVideoChatViewController::annoucementMoneyBtn},
        {"gift panel, guest", false, &RUXOVideoChatViewController::addMoneyHereBtn},
        {"notice strip, logged in", true, &RUXOVideoChatViewController::annoucementMoneyBtn},
        {"gift panel, logged in", true, &RUXOVideoChatViewController::addMoneyHereBtn},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.loggedIn) LogIn(1001, "tok");
        // The panel open, as when the user looks for a gift: its buttons
        // take a finger once it has slid up.
        ASSERT_TRUE(ui::Tap(screen->giftBtList.get()));
        ASSERT_TRUE(Pump([&] {
            return screen->giftPanel->frame().origin.y == 0 && !screen->giftPanel->isAnimating();
        }));
        const int deposits = app.rechargeViews;
        const size_t asked = prompts.size();
        ASSERT_TRUE(ui::Tap((*screen.*row.button).get())) << "the button cannot be tapped";
        if (row.loggedIn) {
            EXPECT_EQ(app.rechargeViews, deposits + 1);
            EXPECT_EQ(prompts.size(), asked);
            // Closed again for the next row.
            ASSERT_TRUE(ui::Tap(screen->giftBtList.get()));
        } else {
            EXPECT_EQ(app.rechargeViews, deposits);
            EXPECT_EQ(prompts, std::vector<std::string>(asked + 1, "prompt"));
            EXPECT_FALSE(screen->giftBtList->isSelected());
        }
        // Closing slides the panel down before hiding it: it opens from there again.
        ASSERT_TRUE(Pump([&] { return screen->giftPanelContainer->isHidden(); }));
        EXPECT_EQ(screen->giftPanel->frame().origin.y, 260);
    }
}

// The performer's gift-star medals: a tap on the button, found by the window
// as a finger would, shows and hides the medal panel, even while a gift plays
// in its host over the video.
TEST_F(GiftPanelTest, GiftStarButtonTogglesItsPanel) {
    Enter();
    chat.Push(
        R"({"MsgTag":10010204,"roomOwner":{"userInfo":{"userId":88,"nickname":"Lan","medal":[{"type":1,"content":{"gift":{"giftId":31,"iphoneIcon":"i31.png"}}}]}}})");
    ASSERT_TRUE(Pump([&] { return !screen->giftStarBtn->isHidden(); }));
    Stream();
    EXPECT_TRUE(screen->giftStarImageView->isHidden());
    // A gift scene's view fills the host while it plays.
    auto playing = std::make_shared<ui::View>(screen->giftBgView->bounds());
    screen->giftBgView->addSubview(playing);
    const ui::Rect panel = screen->giftStarImageView->convertRectToView(
        screen->giftStarImageView->bounds(), screen->view());
    auto before = ui::RenderView(screen->view());
    ASSERT_TRUE(ui::Tap(screen->giftStarBtn.get())) << "the gift-star button cannot be tapped";
    EXPECT_FALSE(screen->giftStarImageView->isHidden());
    // The panel is drawn over the playing gift: most of its area changes.
    auto after = ui::RenderView(screen->view());
    ASSERT_TRUE(before && after);
    int changed = 0, all = 0;
    for (int y = int(panel.origin.y); y < int(panel.origin.y + panel.size.height); ++y)
        for (int x = int(panel.origin.x); x < int(panel.origin.x + panel.size.width); ++x, ++all)
            changed += before->PixelAt(x, y) != after->PixelAt(x, y);
    EXPECT_GT(changed, all / 2) << changed << " of " << all << " pixels changed";
    // The medals and their panel, for a person to look at.
    EXPECT_FALSE(ui::WritePicture(screen->view(), "room-gift-star").empty());
    ASSERT_TRUE(ui::Tap(screen->giftStarBtn.get()));
    EXPECT_TRUE(screen->giftStarImageView->isHidden());
    playing->removeFromSuperview();
}

TEST_F(GiftPanelTest, EmoticonsFlyingMessagesAndTheLoudspeaker) {
    EnterWithPerformer();
    // Emoticons join the field's text while it stays within 100 units.
    screen->onMsgEmoBtnClicked(nullptr);
    EXPECT_FALSE(screen->emotionPanelContainer->isHidden());
    EXPECT_EQ(screen->emotionPanel->subviews().size(), 1u + 28);
    screen->msgTextField->setText("hi");
    ui::Button kiss;
    kiss.setTag(2);
    screen->onEmoBtnClicked(&kiss);
    EXPECT_EQ(screen->msgTextField->text(), "hi/亲吻");
    plat::RunLoop::Main().RunFor(0.4);
    EXPECT_TRUE(screen->emotionPanelContainer->isHidden());
    screen->msgTextField->setText(std::string(98, 'a'));
    screen->onEmoBtnClicked(&kiss);
    EXPECT_EQ(screen->msgTextField->text(), std::string(98, 'a'));

    // A flying message asks first, then goes to the chat target.
    screen->msgTextField->setText("a\"b\\");
    screen->onSendFlyMsgBtnClicked(nullptr);
    ASSERT_TRUE(screen->noticeView);
    EXPECT_EQ(screen->noticeView->noticeMode, 9);
    screen->noticeView->onConfirmButtonClicked(nullptr);
    EXPECT_TRUE(WaitFrame(R"({"MsgTag":10010214,"dUserId":88,"content":"a&quot;b&#92;"})"));
    EXPECT_TRUE(screen->msgTextField->text().empty());
    EXPECT_FALSE(screen->noticeView);

    // The loudspeaker: 40 units at most, Return sends, an empty text does not.
    screen->onSendXiaoLaBaBtnClicked(nullptr);
    ASSERT_TRUE(screen->noticeView);
    EXPECT_EQ(screen->noticeView->noticeMode, 5);
    screen->noticeView->onConfirmButtonClicked(nullptr);
    EXPECT_TRUE(screen->noticeView);  // empty: stays open
    auto* tv = screen->laBaTextView.get();
    EXPECT_TRUE(tv->insertText(std::string(39, 'x') + "\""));
    EXPECT_EQ(screen->laBaCountLabel->text(), "0");
    EXPECT_FALSE(tv->insertText("y"));
    plat::Config::Set(plat::config_keys::kSecondWebHost, "www.example");
    tv->setText("喇叭\"");
    EXPECT_FALSE(tv->insertText("\n"));
    EXPECT_TRUE(WaitFrame(
        R"({"MsgTag":10010225,"href":"http://www.example/user/index/id/88","content":"喇叭&quot;"})"));
    EXPECT_FALSE(screen->noticeView);
    plat::Config::Clear(plat::config_keys::kSecondWebHost);
}

}  // namespace
