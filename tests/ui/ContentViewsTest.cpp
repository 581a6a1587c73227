/*
 * Exercises table, web and scroll views by driving them as a user or caller would and checking
 * geometry, callbacks and drawn pixels. The table tests share one helper that is both data source
 * and delegate: it feeds the table its rows and records what was selected, so a tap can be
 * followed from cell to callback. Tables are wired up and put in the window before reloadData, and
 * layout is checked after it. Web loads and animated scrolls make progress while the test runs the
 * loop, so checks before and after RunUntil or RunFor see different states.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"

using namespace ui;

using ContentViewsTest = UiTest;

namespace {

struct Rows : TableViewDataSource, TableViewDelegate {
    // created goes up only when the table has no cell to hand back, so it tells reuse apart from
    // fresh construction.
    int rows = 100, created = 0;
    std::vector<IndexPath> selected;
    int tableViewNumberOfRowsInSection(TableView*, int) override { return rows; }
    TableViewCellPtr tableViewCellForRowAtIndexPath(TableView* t, IndexPath ip) override {
        auto cell = t->dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row"), ++created;
        // Set on every request, since a recycled cell still carries the text of the row it showed
        // before.
        cell->textLabel()->setText("row " + std::to_string(ip.row));
        return cell;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView*, IndexPath ip) override {
        // One odd height makes the table add up real row heights instead of multiplying. With
        // nullopt the table falls back to its own height, 44 in these tests.
        if (ip.row == 0) return 100.0;
        return std::nullopt;
    }
    void tableViewDidSelectRowAtIndexPath(TableView*, IndexPath ip) override {
        selected.push_back(ip);
    }
};

}  // namespace

TEST_F(ContentViewsTest, TableShowsVisibleRowsAndReusesCells) {
    Rows rows;
    auto table = std::make_shared<TableView>(Rect(0, 0, 300, 440));
    table->dataSource = &rows;
    table->setDelegate(&rows);
    window->addSubview(table);
    table->reloadData();
    EXPECT_EQ(table->contentSize().height, 100 + 99 * 44.0);
    EXPECT_EQ(table->visibleCells().size(), 9u);  // 100 + 8 * 44 = 452 > 440
    // Row 2 starts below row 0 (100) and row 1 (44), so at 144.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), Rect(0, 144, 300, 44));
    EXPECT_EQ(rows.created, 9);
    // Rows from 44 (top 100 + 43 * 44 = 1992) to 54 (top 2432) meet the visible span 2000 to 2440.
    // That is 11 rows, hence the limit on created below: the nine old cells plus at most two more.
    table->setContentOffset({0, 2000});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 45}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 45})->textLabel()->text(), "row 45");
    EXPECT_LE(rows.created, 11);  // recycled, not made anew
    EXPECT_TRUE(Tap(table->cellForRowAtIndexPath({0, 45})));
    EXPECT_EQ(rows.selected, (std::vector<IndexPath>{{0, 45}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 45}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 45})->isSelected());
    // Reloading with no rows must drop both the shown cells and the selection, which would
    // otherwise name a row that is gone.
    rows.rows = 0;
    table->reloadData();
    EXPECT_TRUE(table->visibleCells().empty());
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(ContentViewsTest, DraggingATableScrollsItInsteadOfSelecting) {
    Rows rows;
    auto table = std::make_shared<TableView>(Rect(0, 0, 300, 440));
    table->dataSource = &rows;
    table->setDelegate(&rows);
    window->addSubview(table);
    table->reloadData();
    // The finger moves up by 200, so the content follows and the offset grows by 200. The touch
    // starts on a row, yet must not count as a tap on it.
    EXPECT_TRUE(Drag(table.get(), {150, 300}, {150, 100}));
    EXPECT_EQ(table->contentOffset().y, 200);
    EXPECT_TRUE(rows.selected.empty());
    // Moving down by 300 from offset 200 would lead to -100, so the offset has to come back to 0.
    EXPECT_TRUE(Drag(table.get(), {150, 250}, {150, 550}));  // past the top: springs back
    EXPECT_EQ(table->contentOffset().y, 0);
}

TEST_F(ContentViewsTest, WebViewLoadSequenceDecisionsAndScripts) {
    struct Delegate : WebViewDelegate {
        std::vector<std::string> events;
        std::optional<bool> webViewShouldStartLoadWithRequest(WebView*, const std::string& url,
                                                              WebNavigationType) override {
            events.push_back("should " + url);
            // rfind with position 0 can match only at the start, so this is a prefix test. An
            // explicit false stops the load; nullopt leaves the choice to the web view, which goes
            // ahead.
            if (url.rfind("cmd:", 0) == 0) return false;
            return std::nullopt;
        }
        void webViewDidStartLoad(WebView*) override { events.push_back("start"); }
        void webViewDidFinishLoad(WebView*) override { events.push_back("finish"); }
        void webViewDidFailLoadWithError(WebView*, int code, const std::string&) override {
            events.push_back("fail " + std::to_string(code));
        }
    } d;
    auto page = std::filesystem::path(SHOWROOM_BUILD_DIR) / "web_view_test.html";
    // The stream is a temporary, closed at the end of this statement, so the page is fully written
    // before the load begins.
    std::ofstream(page) << "<html><body>你好</body></html>";
    auto web = std::make_shared<WebView>(Rect(0, 0, 300, 200));
    web->delegate = &d;
    web->loadRequest("file://" + page.string());
    EXPECT_TRUE(d.events.empty());  // runs on the loop, not inside the call
    EXPECT_TRUE(RunUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(d.events,
              (std::vector<std::string>{"should file://" + page.string(), "start", "finish"}));
    EXPECT_NE(web->pageContent().find("你好"), std::string::npos);

    d.events.clear();
    // The refusal comes back from the call itself, with no loop run, and neither start nor finish
    // follows the question.
    EXPECT_FALSE(web->simulateNavigation("cmd:send?x=1"));
    EXPECT_EQ(d.events, (std::vector<std::string>{"should cmd:send?x=1"}));

    d.events.clear();
    web->loadRequest("file:///nonexistent/page.html");
    EXPECT_TRUE(RunUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(d.events.back(), "fail " + std::to_string(kWebErrorFileDoesNotExist));

    web->setScriptHandler([](const std::string& s) { return s == "count()" ? "3" : ""; });
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("count()"), "3");
    web->stringByEvaluatingJavaScriptFromString("append('a')");
    // Scripts are recorded in call order, including the one the handler has no answer for.
    EXPECT_EQ(web->evaluatedScripts(), (std::vector<std::string>{"count()", "append('a')"}));
}

// A grouped table shows each section as a white panel inset from its sides,
// on a ground that is no darker block than the page: a gap above each
// section, a hairline between two rows of a section but none under its last,
// and its footer view in line with the rows' text.
TEST_F(ContentViewsTest, GroupedTableShowsItsSectionsAsInsetPanels) {
    struct TwoSections : Rows {
        int numberOfSectionsInTableView(TableView*) override { return 2; }
    } rows;
    // The row count ignores the section, so both sections get two rows.
    rows.rows = 2;
    auto table = std::make_shared<TableView>(Rect(0, 0, 300, 400), TableView::Style::Grouped);
    table->dataSource = &rows;
    table->setDelegate(&rows);
    table->setTableFooterView(std::make_shared<View>(Rect(0, 0, 300, 30)));
    window->addSubview(table);
    table->reloadData();
    // Rows 0 are 100 high, rows 1 44; 20 above each section.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(10, 20, 280, 100));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect(10, 120, 280, 44));
    // The first section ends at 120 + 44 = 164, and the gap of 20 puts the second at 184.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), Rect(10, 184, 280, 100));
    ASSERT_TRUE(table->cellForRowAtIndexPath({1, 1}));
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1})->frame(), Rect(10, 284, 280, 44));
    // Only the footer's height of 30 survives: the table places it at 284 + 44 = 328 and narrows
    // it to 260, 20 in from each side.
    EXPECT_EQ(table->tableFooterView()->frame(), Rect(20, 328, 260, 30));
    EXPECT_TRUE(Tap(table->cellForRowAtIndexPath({1, 0})));
    EXPECT_EQ(rows.selected, (std::vector<IndexPath>{{1, 0}}));

    // The first panel covers x 10 to 289 and y 20 to 163, so the samples at x 9 and y 164 are the
    // first pixels outside it. All samples lie above y 184, clear of the row just tapped in the
    // second section.
    auto img = RenderView(table.get());
    const uint32_t white = 0xFFFFFFFFu;
    EXPECT_NE(img->PixelAt(150, 10), white);   // the gap above a section
    EXPECT_NE(img->PixelAt(3, 60), white);     // beside the panel
    EXPECT_NE(img->PixelAt(9, 60), white);     // the panel's frame
    EXPECT_EQ(img->PixelAt(250, 60), white);   // inside a row
    EXPECT_NE(img->PixelAt(250, 119), white);  // the line under row 0
    EXPECT_EQ(img->PixelAt(250, 163), white);  // none under the section's last row
    EXPECT_NE(img->PixelAt(250, 164), white);  // the panel's frame below it
    // The ground is the pages' light grey, no darker block.
    const uint32_t ground = img->PixelAt(150, 10);
    // The shift keeps the top byte of the pixel, which must be at least 240 of 255.
    EXPECT_GE(ground >> 24, 0xF0u);
}

namespace {

struct ScrollReports : ScrollViewDelegate {
    std::vector<double> offsets;
    int ends = 0;
    void scrollViewDidScroll(ScrollView* sv) override { offsets.push_back(sv->contentOffset().y); }
    void scrollViewDidEndScrollingAnimation(ScrollView*) override { ++ends; }
};

}  // namespace

TEST_F(ContentViewsTest, AnimatedOffsetMovesOnTheClockAndEndsOnTheTarget) {
    auto sv = std::make_shared<ScrollView>(Rect(0, 0, 100, 30));
    sv->setContentSize(Size{100, 300});
    window->addSubview(sv);
    ScrollReports reports;
    sv->delegate = &reports;
    sv->setContentOffset(Point{0, 30}, true);
    // Nothing jumps: the offset starts where it was and passes between the pages.
    EXPECT_DOUBLE_EQ(sv->contentOffset().y, 0);
    RunFor(ScrollView::kScrollAnimationSeconds / 2);
    // The bounds are wide around the midpoint of 15, so the easing curve may change without
    // breaking the test.
    EXPECT_GT(sv->contentOffset().y, 5);
    EXPECT_LT(sv->contentOffset().y, 25);
    EXPECT_EQ(reports.ends, 0);
    // The extra 0.05 s carries the clock past the end, so the final step and the end callback have
    // happened.
    RunFor(ScrollView::kScrollAnimationSeconds / 2 + 0.05);
    EXPECT_EQ(sv->contentOffset().y, 30);
    EXPECT_EQ(reports.ends, 1);
    // Several reports show movement in steps, and sorted offsets show that it never ran backwards.
    ASSERT_GE(reports.offsets.size(), 5u);
    EXPECT_TRUE(std::is_sorted(reports.offsets.begin(), reports.offsets.end()));
    EXPECT_EQ(reports.offsets.back(), 30);

    // A new scroll takes over from where the running one is; a plain set ends it.
    sv->setContentOffset(Point{0, 90}, true);
    RunFor(0.1);
    sv->setContentOffset(Point{0, 60}, true);
    // Read before the clock moves again: a value above 30 shows the new scroll starts from the
    // point reached, not from the old start.
    const double from = sv->contentOffset().y;
    EXPECT_GT(from, 30);
    RunFor(0.05);
    sv->setContentOffset(Point{0, 150});
    // Long enough for a leftover animation to show itself by pulling the offset away from 150.
    RunFor(1);
    EXPECT_EQ(sv->contentOffset().y, 150);
    // Still the one end from the first scroll: neither the replaced animation nor the cancelled
    // one reports an end.
    EXPECT_EQ(reports.ends, 1);
    EXPECT_EQ(View::runningAnimationCount(), 0);
}
