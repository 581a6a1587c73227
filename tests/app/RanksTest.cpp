/*
 * Switches the rankings between kinds and periods and checks which path is fetched and what the
 * table then shows. The fixture answers the three ranking paths itself, noting each in rankPaths,
 * and leaves other paths to ShellTest. The answer is taken from rankAnswer when the request comes,
 * so a test sets it before the tap that causes the fetch, then waits with WaitForAnswers. The last
 * test needs no shell and measures the cells alone.
 */
#include "ShellTestSupport.h"
#include "app/RUXORankCell.h"
#include "app/RUXORanksViewController.h"

class RanksTest : public ShellTest {
  protected:
    std::optional<testsupport::Answer> CdnAnswer(const std::string& path) override {
        // Comparing find with 0 accepts the text only at the very start of the path.
        if (path.find("/I/10002004/") == 0 || path.find("/I/10002009/") == 0 ||
            path.find("/I/10002010/") == 0) {
            rankPaths.push_back(path);
            return testsupport::Answer(200, rankAnswer);
        }
        return ShellTest::CdnAnswer(path);
    }
    RUXORanksViewController* Ranks() {
        return dynamic_cast<RUXORanksViewController*>(
            shell->ruxoVCMgr->getSubViewController("RUXORanks"));
    }
    // Waits for the answer to the request made last.
    void WaitForAnswers(size_t count) {
        // `count` is the total since the test began, not the number of new requests. A path is
        // noted before its answer is returned, so the count alone proves only that the request was
        // made; the idle wait and the short run after it let the answer reach the table.
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return rankPaths.size() >= count; }, 10));
        ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
        RunFor(0.1);
    }
    // The id tells the row: row 12 of the list is user 912.
    static std::string Fans(int n) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"userId", 900 + i}, {"nickname", "star" + std::to_string(i)}});
        return nlohmann::json{{"TagCode", 0}, {"roomList", list}}.dump();
    }
    std::vector<std::string> rankPaths;
    std::string rankAnswer = Fans(20);
};

TEST_F(RanksTest, KindsPeriodsAndTheirRequests) {
    StartShell();
    shell->setSelection("RUXORanks");
    auto* ranks = Ranks();
    WaitForAnswers(1);
    EXPECT_NE(rankPaths[0].find("rankType-0_slotType-0_count-20_"), std::string::npos);
    EXPECT_EQ(ranks->rankingTableView->numberOfRowsInSection(0), 20);
    SavePicture("rankings_tab");

    // The steps depend on their order, as each starts from the kind and period the one before
    // left. The tab opens on stars of today, so the first two taps change nothing. Choosing
    // another kind goes back to its first period: after the month list of the rich (slotType-2),
    // the star button asks for slotType-0 again, and the gift list of the rich comes from 10002009
    // although last week's 10002010 was shown before it.
    struct Step {
        std::shared_ptr<ui::Button> RUXORanksViewController::*button;
        const char* expectPath;  // nullptr: nothing fetched
    } steps[] = {
        {&RUXORanksViewController::topStarButton, nullptr},
        {&RUXORanksViewController::todayRankButton, nullptr},
        {&RUXORanksViewController::topRichButton, "rankType-1_slotType-0_"},
        {&RUXORanksViewController::monthRankButton, "rankType-1_slotType-2_"},
        {&RUXORanksViewController::topStarButton, "rankType-0_slotType-0_"},
        {&RUXORanksViewController::topHotButton, "rankType-2_slotType-0_"},
        {&RUXORanksViewController::superRankButton, "rankType-2_slotType-3_"},
        {&RUXORanksViewController::topGiftStarButton, "/I/10002009/P/userType-0_"},
        {&RUXORanksViewController::lastWeekButton, "/I/10002010/P/userType-0_"},
        {&RUXORanksViewController::topGiftRichButton, "/I/10002009/P/userType-1_"},
    };
    for (const auto& s : steps) {
        size_t before = rankPaths.size();
        ASSERT_TRUE(ui::Tap((ranks->*s.button).get()));
        if (!s.expectPath) {
            // No answer is expected, so the test allows time for a stray request to show up before
            // comparing the counts.
            RunFor(0.5);
            plat::DispatchQueue::WaitIdle(5);
            EXPECT_EQ(rankPaths.size(), before);
            continue;
        }
        WaitForAnswers(before + 1);
        EXPECT_NE(rankPaths.back().find(s.expectPath), std::string::npos) << rankPaths.back();
    }
    // The gift kinds have weeks instead of days and months, so the period buttons are exchanged
    // while such a kind is shown.
    EXPECT_TRUE(ranks->todayRankButton->isHidden());
    EXPECT_FALSE(ranks->thisWeekButton->isHidden());
}

TEST_F(RanksTest, RankNumbersAndBands) {
    StartShell();
    shell->setSelection("RUXORanks");
    auto* ranks = Ranks();
    WaitForAnswers(1);
    auto* table = ranks->rankingTableView.get();
    // Row 12 is scrolled into view so that the table has a cell to give for it.
    table->scrollToRowAtIndexPath({0, 12}, ui::TableView::ScrollPosition::Bottom, false);
    auto* cell12 = dynamic_cast<UIRankTableViewCell*>(table->cellForRowAtIndexPath({0, 12}));
    ASSERT_TRUE(cell12);
    // Row 12 is past the places that get a rank picture; rows 0 to 4, checked below, must show one
    // even after the table has been scrolled away and back.
    EXPECT_TRUE(cell12->imgRankNum->isHidden());
    EXPECT_EQ(cell12->lblUserID->text(), "(912)");
    table->scrollToRowAtIndexPath({0, 0}, ui::TableView::ScrollPosition::Top, false);
    for (int r = 0; r < 5; ++r) {
        auto* cell = dynamic_cast<UIRankTableViewCell*>(table->cellForRowAtIndexPath({0, r}));
        ASSERT_TRUE(cell);
        EXPECT_FALSE(cell->imgRankNum->isHidden()) << r;
        EXPECT_EQ(cell->tag(), 900 + r);
    }
    // Tapping a user opens the profile card.
    int cardFor = -1;
    ShellScreens::shared().makeNameCard = [&](int userId) {
        cardFor = userId;
        return std::make_shared<RUXOBaseViewController>();
    };
    // Row 2 is user 900 + 2.
    table->tapRowAtIndexPath({0, 2});
    EXPECT_EQ(cardFor, 902);
}

TEST_F(RanksTest, EmptyAndFailedAnswers) {
    StartShell();
    shell->setSelection("RUXORanks");
    auto* ranks = Ranks();
    WaitForAnswers(1);
    // Gifts all with total 0: an empty table, no "no record" label.
    rankAnswer = R"({"TagCode":0,"giftStarList":[{"giftName":"Rose","total":0}]})";
    ui::Tap(ranks->topGiftStarButton.get());
    WaitForAnswers(2);
    // Gifts with total 0 make no rows, yet the list received was not empty, and it is the empty
    // list that brings up the label.
    EXPECT_EQ(ranks->rankingTableView->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(ranks->rankingTableView->isHidden());
    EXPECT_TRUE(ranks->noRecordLabel->isHidden());
    // An empty list shows the label.
    rankAnswer = R"({"TagCode":0,"giftStarList":[]})";
    // A different period from the one shown is chosen here and again for the failure below,
    // because a tap on the current choice need not fetch anything.
    ui::Tap(ranks->lastWeekButton.get());
    WaitForAnswers(3);
    EXPECT_FALSE(ranks->noRecordLabel->isHidden());
    EXPECT_TRUE(ranks->rankingTableView->isHidden());
    // A failure: toast, error view; the retry fetches that gift list again.
    rankAnswer = R"({"TagCode":5})";
    ui::Tap(ranks->thisWeekButton.get());
    WaitForAnswers(4);
    auto toasts = Toasts(shell->view());
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), "加载失败");
    auto* retry = ranks->roomList->viewWithTag(RUXOBaseViewController::kRetryButtonTag);
    ASSERT_TRUE(retry);
    // The retry has to meet a good answer, so it is set before the tap. Its total of 3 is above 0,
    // which gives one row reading "3个".
    rankAnswer = R"({"TagCode":0,"giftStarList":[{"giftName":"Rose","total":3,"nickname":"n"}]})";
    RunFor(3.5);  // the toast covers the screen until it goes
    ASSERT_TRUE(ui::Tap(retry));
    WaitForAnswers(5);
    // The failed request was for this week's star gifts, and the retry must ask for that list
    // rather than for the tab's first one.
    EXPECT_NE(rankPaths.back().find("/I/10002009/P/userType-0_"), std::string::npos);
    EXPECT_EQ(ranks->rankingTableView->numberOfRowsInSection(0), 1);
    auto* cell = dynamic_cast<UIGiftRankTableViewCell*>(
        ranks->rankingTableView->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->lblGiftCount->text(), "3个");
}

TEST(RankCellTest, RowsBuiltInCodeLayOutTheirViews) {
    RUXORankCell user;
    RUXORankGiftCell gift;
    // Views at the right are placed from the cell's width: the contribution label starts at w - 90
    // and is 80 wide, the receiver's name starts at w - 170 and is 160 wide, and both end 10
    // points before the edge.
    const double w = user.bounds().size.width;
    struct Row {
        const char* name;
        ui::View* view;
        ui::Rect frame;
    } rows[] = {
        {"rank", user.rankImageView.get(), {10, 18, 25, 24}},
        {"avatar", user.avatarImageView.get(), {45, 5, 50, 50}},
        {"name", user.nameLabel.get(), {105, 10, 140, 20}},
        {"rich level", user.richLevelImageView.get(), {105, 32, 86.4, 18}},
        {"actor level", user.actorLevelImageView.get(), {105, 32, 36, 15}},
        {"contribution", user.contributionLabel.get(), {w - 90, 20, 80, 20}},
        {"gift avatar", gift.avatarImageView.get(), {10, 5, 50, 50}},
        {"gift name", gift.nameLabel.get(), {70, 10, 140, 20}},
        {"gift actor level", gift.actorLevelImageView.get(), {278, 32, 36, 15}},
        {"gift rich level", gift.richLevelImageView.get(), {105, 32, 86.4, 18}},
        {"received", gift.recievedNOLabel.get(), {70, 35, 120, 20}},
        {"receiver", gift.recieverNameLabel.get(), {w - 170, 10, 160, 20}},
    };
    for (const auto& r : rows) {
        // For example, the rich level picture has its centre at 105 + 43.2; taking 43.2 off again
        // may differ from 105 in the last digits.
        const ui::Rect f = r.view->frame();  // kept as centre and size: compare closely
        EXPECT_NEAR(f.origin.x, r.frame.origin.x, 1e-9) << r.name;
        EXPECT_NEAR(f.origin.y, r.frame.origin.y, 1e-9) << r.name;
        EXPECT_NEAR(f.size.width, r.frame.size.width, 1e-9) << r.name;
        EXPECT_NEAR(f.size.height, r.frame.size.height, 1e-9) << r.name;
    }
    // Aspect fill enlarges a picture that is not square beyond the 50 x 50 view, so without
    // clipping it would cover its neighbours.
    EXPECT_TRUE(user.avatarImageView->clipsToBounds());
    EXPECT_EQ(user.avatarImageView->contentMode(), ui::ContentMode::ScaleAspectFill);
    EXPECT_EQ(user.contributionLabel->textAlignment(), gfx::TextAlignment::Right);
    EXPECT_EQ(user.contributionLabel->textColor(), ui::Color::RGBA8(235, 57, 116));
    // The ground: the stretchable row picture scaled to 660 x 124.
    auto* ground = dynamic_cast<ui::ImageView*>(gift.backgroundView.get());
    // The cast gives null for another kind of view, and the image is asked for only when the cast
    // succeeded.
    ASSERT_TRUE(ground && ground->image());
    EXPECT_EQ(ground->image()->PointSize(), (gfx::Size{660, 124}));
}
