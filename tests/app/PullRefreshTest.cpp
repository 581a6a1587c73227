// Pulling the hall down: the header's texts follow the pull, letting go past
// 65 points reloads the first page and holds the table 60 points down until
// the page arrives.

#include "ShellTestSupport.h"
#include "app/PullRefreshHeaderView.h"

class PullRefreshTest : public ShellTest {};

TEST_F(PullRefreshTest, PullReleaseReloadAndRest) {
    roomTotal = 40;
    StartShell();
    auto* hall = Hall();
    auto* table = hall->_mainTableView.get();
    auto* header = hall->_refreshHeaderView.get();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->statusLabel->text(), "下拉可以刷新...");
    EXPECT_EQ(header->lastUpdatedLabel->text().rfind("更新时间: ", 0), 0u);
    const size_t pagesBefore = RoomListRequests().size();

    table->beginDrag();
    table->dragBy(0, 40);  // not far enough
    EXPECT_EQ(header->statusLabel->text(), "下拉可以刷新...");
    table->dragBy(0, 30);
    EXPECT_EQ(header->state(), PullRefreshHeaderView::State::Pulling);
    EXPECT_EQ(header->statusLabel->text(), "松开即可刷新...");
    table->endDrag();
    EXPECT_EQ(header->statusLabel->text(), "正在加载...");
    EXPECT_TRUE(header->arrowImage->isHidden());
    EXPECT_EQ(table->contentInset().top, 60);
    EXPECT_TRUE(hall->_reloading);

    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !hall->_reloading; }, 10));
    auto requests = RoomListRequests();
    ASSERT_GT(requests.size(), pagesBefore);
    EXPECT_NE(requests.back().path.find("start-0_"), std::string::npos);
    EXPECT_EQ(header->state(), PullRefreshHeaderView::State::Normal);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_FALSE(header->arrowImage->isHidden());
}

TEST_F(PullRefreshTest, DateFormAndPortraitOnly) {
    setenv("TZ", "UTC", 1);
    tzset();
    // 2013-05-06 15:04:05 UTC reads with a 12-hour clock.
    EXPECT_EQ(PullRefreshHeaderView::FormatDate(1367852645), "2013-05-06 03:04:05");
    StartShell();
    EXPECT_TRUE(Hall()->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(
        Hall()->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
}

// The header is a 60-point band right above the rooms, its arrow 18 points
// from its top: pulled 60 points down, the whole header is in view, arrow
// and texts included.
TEST_F(PullRefreshTest, HeaderIsASixtyPointBandAboveTheRooms) {
    StartShell();
    auto* hall = Hall();
    auto* table = hall->_mainTableView.get();
    auto* header = hall->_refreshHeaderView.get();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), (ui::Rect{0, -60, 708, 60}));
    EXPECT_EQ(header->arrowImage->frame(), (ui::Rect{220, 18, 16.5, 24.5}));
    table->beginDrag();
    table->dragBy(0, 60);
    const ui::Rect shown = table->bounds();
    const std::vector<ui::View*> parts = {header, header->arrowImage.get(),
                                          header->statusLabel.get(),
                                          header->lastUpdatedLabel.get()};
    for (ui::View* v : parts) {
        const ui::Rect r = v->convertRectToView(v->bounds(), table);
        EXPECT_GE(r.MinY(), shown.MinY() - 1e-9) << v->debugName;
        EXPECT_LE(r.MaxY(), shown.MaxY());
    }
    table->endDrag();
}
