/*
 * Drives the first-deposit offer, its status check and its reward dialog against canned service
 * answers. A test scripts the answer for an interface number, calls the shared manager, then waits
 * with RunUntil, because answers arrive later. The manager is one shared instance, so its rewards
 * and flags carry over between calls, and several checks depend on the order of the steps before
 * them.
 */
#include <climits>
#include <fstream>
#include <iterator>

#include "StoreTestSupport.h"
#include "platform/ui/Render.h"
#include "platform/ui/Transitions.h"
#include "store/FirstRechargeManager.h"

namespace {

using testsupport::Answer;
using FirstRechargeTest = StoreTest;

TEST_F(FirstRechargeTest, StatusCheckKeepsTheRewardsOrMarksTheDeposit) {
    auto* m = FirstRechargeManager::sharedInstance();
    service.SetEntranceAnswer(
        "10005036",
        Answer(
            200,
            R"({"isRecharged":0,"firstRechargeReward":[{"icon":"","desc":"a"},{"icon":"","desc":"b"}]})"));
    m->checkFirstRecharge();
    // Each answer carries a different number of rewards, two and then one, so a wait on the count
    // cannot be met by what the previous answer left behind.
    ASSERT_TRUE(RunUntil([&] { return m->rewards().size() == 2; }));
    EXPECT_TRUE(m->isFirstRecharge());
    EXPECT_EQ((*LastParameter("10005036"))["token"], "tok-7");
    // Only an integer 1 says the user has deposited.
    service.SetEntranceAnswer(
        "10005036",
        Answer(200, R"({"isRecharged":"1","firstRechargeReward":[{"icon":"","desc":"c"}]})"));
    m->checkFirstRecharge();
    ASSERT_TRUE(RunUntil([&] { return m->rewards().size() == 1; }));
    // This means something only after the wait above: the new reward list shows that the answer
    // was handled, and the string "1" still left the flag alone.
    EXPECT_TRUE(m->isFirstRecharge());
    service.SetEntranceAnswer("10005036", Answer(200, R"({"isRecharged":1})"));
    m->checkFirstRecharge();
    ASSERT_TRUE(RunUntil([&] { return !m->isFirstRecharge(); }));
    // The last answer has no reward list, so the single entry from the answer before it must
    // survive.
    EXPECT_EQ(m->rewards().size(), 1u);
}

TEST_F(FirstRechargeTest, AcceptingTheOfferOpensTheDepositScreen) {
    auto* m = FirstRechargeManager::sharedInstance();
    // The reward's icon comes from its address.
    std::ifstream png(std::string(SHOWROOM_RESOURCES_DIR) + "/images/rw-xb-1.png",
                      std::ios::binary);
    // istreambuf_iterator copies every byte; a formatted istream_iterator would skip whitespace
    // bytes and corrupt the image.
    service.SetStaticFile("/static/reward.png", std::string(std::istreambuf_iterator<char>(png),
                                                            std::istreambuf_iterator<char>()));
    // The nested braces build an array holding one object: a list of pairs that each start with a
    // string becomes a JSON object.
    m->updateFirstRechargeRewards(nlohmann::json::array(
        {{{"icon", service.BaseUrl() + "/static/reward.png"}, {"desc", "VIP一个月"}}}));
    m->showFirstRechargeView(root->view(), true, nullptr);
    ASSERT_TRUE(m->noticeView());
    EXPECT_EQ(m->noticeView()->noticeMode, 11);
    EXPECT_EQ(m->noticeView()->contentView->frame().Height(), 68 + 85);
    // Borrowed from the content view, so it is used only before the confirm click below takes the
    // notice away.
    ui::ImageView* icon = nullptr;
    for (auto& v : m->noticeView()->contentView->subviews())
        for (auto& inner : v->subviews())
            if (auto* iv = dynamic_cast<ui::ImageView*>(inner.get())) icon = iv;
    ASSERT_TRUE(icon);
    ASSERT_TRUE(RunUntil([&] { return icon->image() != nullptr; }));
    EXPECT_EQ(icon->image()->PixelWidth(), 40);
    ui::WritePicture(root->view(), PicturePath("first-deposit-offer"));
    m->clickedConfirmButton(m->noticeView());
    EXPECT_FALSE(m->noticeView());
    // The notice goes at once but the deposit screen opens later, hence zero here and one only
    // after waiting.
    EXPECT_EQ(app.rechargeViews, 0);
    ASSERT_TRUE(RunUntil([&] { return app.rechargeViews == 1; }));
}

// Showing the content alert sizes it to its content view.
TEST_F(FirstRechargeTest, ContentAlertShowsSizedToItsContent) {
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 310, 215));
    auto alert = std::make_shared<RUXOAlertView>(content);
    alert->show();
    EXPECT_EQ(alert->bounds().size.width, 310);
    EXPECT_EQ(alert->bounds().size.height, 215);
    EXPECT_EQ(content->superview(), alert.get());
    // The alert draws nothing of its own: where its content is clear, it is
    // clear too (no frame, fill or border of a stock alert).
    auto spot = std::make_shared<ui::View>(ui::Rect(100, 100, 10, 10));
    spot->setBackgroundColor(gfx::Color::White(1));
    content->addSubview(spot);
    ASSERT_TRUE(RunUntil([] {
        return ui::RunningTransitionCount() == 0 && ui::View::runningAnimationCount() == 0;
    }));  // popped in
    auto picture = ui::RenderView(alert.get(), 1, true);
    ASSERT_TRUE(picture);
    // The low byte is the alpha, so zero means clear. (309, 214) is the last pixel of a 310 by 215
    // picture, and (50, 50) is inside the content but outside the spot, which covers 100 to 109
    // both ways.
    for (auto [x, y] : {std::pair{0, 0}, {1, 100}, {155, 1}, {309, 214}, {50, 50}})
        EXPECT_EQ(picture->PixelAt(x, y) & 0xff, 0u) << x << "," << y;
    // Proves that the content was drawn at all; a blank picture would pass the checks above.
    EXPECT_EQ(picture->PixelAt(105, 105), 0xffffffffu);
    alert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(FirstRechargeTest, RewardDialogCollectsThePack) {
    struct Case {
        const char* answer;
        const char* title;
        // Balance and notification count run on from row to row, so the order matters: 1000 + 5000
        // gives 6000, then -5000 adds nothing yet still notifies.
        long long money;
        int notifications;
    } cases[] = {
        {R"({"TagCode":2})", "领取大礼包失败", 1000, 0},
        // Only an integer code is a verdict.
        {R"({})", "领取大礼包失败", 1000, 0},
        {R"({"TagCode":"0","getMoney":5000})", "领取大礼包失败", 1000, 0},
        {R"({"TagCode":0,"getMoney":5000,"getVip":100001})", "领取大礼包成功", 6000, 1},
        // Coins granted are never negative; the sum stops at the highest balance.
        {R"({"TagCode":0,"getMoney":-5000})", "领取大礼包成功", 6000, 2},
        {R"({"TagCode":0,"getMoney":9223372036854775807})", "领取大礼包成功", LLONG_MAX, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The dialog shows once per install, so each row has to clear the flag to get an alert
        // again.
        plat::UserDefaults::Standard().setBoolForKey(false, "isCharged");
        service.SetEntranceAnswer("10005022", Answer(200, c.answer));
        auto* m = FirstRechargeManager::sharedInstance();
        m->showFirstRechargeRewardView();
        ASSERT_TRUE(m->alertView());
        EXPECT_FALSE(m->isFirstRecharge());
        m->showFirstRechargeRewardView();  // once per install
        m->drawFirstChargeReward(nullptr);
        // Waits for the title, not just for some alert, since the reward alert may still be on top
        // until the answer comes.
        ASSERT_TRUE(RunUntil([&] {
            auto a = ui::AlertView::topAlert();
            return a && a->title == c.title;
        }));
        EXPECT_EQ((*LastParameter("10005022"))["taskId"], 10000007);
        EXPECT_EQ(Money(), c.money);
        EXPECT_EQ(notifications, c.notifications);
        if (c.notifications) {
            EXPECT_EQ(lastNotificationObject, m);
        }
        // Rows share titles, so an alert left up here could satisfy the next row's wait too early.
        ui::AlertView::dismissAllForTesting();
    }
}

// The result alert is asked as the reward alert starts to fade out: it takes
// the reward alert's place over the same dimmed cover, so the dimming neither
// doubles nor dips, and it alone takes touches.
TEST_F(FirstRechargeTest, TheResultAlertTakesTheRewardAlertsPlaceOverOneDimming) {
    service.SetEntranceAnswer("10005022", Answer(200, R"({"TagCode":0,"getMoney":5000})"));
    auto* m = FirstRechargeManager::sharedInstance();
    m->showFirstRechargeRewardView();
    ASSERT_TRUE(m->alertView());
    // Shares ownership, so the reward alert can still be examined after the manager lets go of it.
    auto reward = std::static_pointer_cast<ui::AlertView>(m->alertView()->shared_from_this());
    ASSERT_TRUE(RunUntil([&] { return ui::RunningTransitionCount() == 0; }));
    m->drawFirstChargeReward(nullptr);
    std::shared_ptr<ui::AlertView> result;
    // Stops as soon as another alert is on top, so the checks below see the handover while the old
    // one is still fading.
    ASSERT_TRUE(RunUntil([&] {
        result = ui::AlertView::topAlert();
        return result && result != reward;
    }));
    EXPECT_EQ(result->title, "领取大礼包成功");
    EXPECT_TRUE(reward->isOnScreen()) << "the reward alert still fades out";
    EXPECT_EQ(reward->coverView(), result->coverView()) << "one cover";
    EXPECT_EQ(result->dimmingView()->alpha(), 1) << "the dimming stays";
    ASSERT_TRUE(
        RunUntil([&] { return !reward->isOnScreen() && ui::RunningTransitionCount() == 0; }));
    EXPECT_EQ(window->subviews().back().get(), result->coverView());
    // The alpha checked earlier is the value set; this one is the value on display once
    // transitions have ended.
    EXPECT_EQ(result->dimmingView()->presentationAlpha(), 1);
    ui::View* ok = nullptr;
    for (auto& v : result->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->tag() == 0) ok = b;
    ASSERT_TRUE(ok);
    // Hit testing the button's centre in window coordinates must give the button itself, which
    // fails if anything left above it catches the touch.
    EXPECT_EQ(window->hitTest(ok->convertPointToView(ok->bounds().Center(), nullptr)), ok)
        << "the result alert takes the touches";
}

}  // namespace
