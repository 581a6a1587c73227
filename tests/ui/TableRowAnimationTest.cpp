// Rows inserted, deleted and reloaded with an animation: they come and go
// as asked while the rows around them move to their new places, on the
// run loop's clock.

#include <algorithm>

#include "UiTestSupport.h"
#include "platform/ui/TableView.h"

using namespace ui;

namespace {

// Rows named by numbers; each cell shows its row's number as its tag.
struct NumberedRows : TableViewDataSource {
    std::vector<int> rows;
    int tableViewNumberOfRowsInSection(TableView*, int) override { return int(rows.size()); }
    TableViewCellPtr tableViewCellForRowAtIndexPath(TableView* t, IndexPath ip) override {
        EXPECT_GE(ip.row, 0);
        EXPECT_LT(ip.row, int(rows.size())) << "a row the data source does not have";
        auto cell = t->dequeueReusableCellWithIdentifier("row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
        cell->setTag(ip.row < int(rows.size()) ? rows[size_t(ip.row)] : -1);
        return cell;
    }
};

class TableRowAnimationTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        rows.rows = {0, 1, 2, 3, 4};
        table = std::make_shared<TableView>(Rect(0, 0, 300, 200));  // four rows of 50 show
        table->rowHeight = 50;
        table->dataSource = &rows;
        window->addSubview(table);
        table->reloadData();
    }
    // The shown cell of a row's number (staying or leaving), or nullptr.
    TableViewCell* Named(int n) {
        TableViewCell* found = nullptr;
        for (const auto& v : table->subviews())
            if (auto* c = dynamic_cast<TableViewCell*>(v.get()); c && c->tag() == n) {
                EXPECT_FALSE(found) << "two cells show row " << n;
                found = c;
            }
        return found;
    }
    double ShownY(int n) {
        TableViewCell* c = Named(n);
        return c ? c->presentationCenter().y - c->presentationSize().height / 2 : -1;
    }
    double ShownX(int n) {
        TableViewCell* c = Named(n);
        return c ? c->presentationCenter().x - c->presentationSize().width / 2 : -1;
    }
    static double Eased(double from, double to) {
        return from + (to - from) * AnimationCurveValue(AnimationOptionCurveEaseInOut, 0.25);
    }

    NumberedRows rows;
    std::shared_ptr<TableView> table;
};

}  // namespace

// One table of changes: what is asked, which row comes or goes and how it
// shows a quarter of the way, and where a neighbour moves.
TEST_F(TableRowAnimationTest, RowsComeAndGoAsAskedWhileTheirNeighboursMove) {
    using A = TableView::RowAnimation;
    const double T = TableView::kRowAnimationSeconds;
    struct Case {
        const char* name;
        std::function<void()> change;
        int row;  // the row that comes (inserted) or goes (deleted)
        bool comes;
        double alphaAtQuarter;  // of that row's cell
        double xAtQuarter, yAtQuarter;
        int neighbour;
        double neighbourFrom, neighbourTo;
    } cases[] = {
        {"insert faded",
         [&] {
             rows.rows.insert(rows.rows.begin() + 1, 9);
             table->insertRowsAtIndexPaths({{0, 1}}, A::Fade);
         },
         9, true, AnimationCurveValue(0, 0.25), 0, 50, 2, 100, 150},
        {"delete faded",
         [&] {
             rows.rows.erase(rows.rows.begin() + 1);
             table->deleteRowsAtIndexPaths({{0, 1}}, A::Fade);
         },
         1, false, 1 - AnimationCurveValue(0, 0.25), 0, 50, 2, 100, 50},
        {"insert from the right",
         [&] {
             rows.rows.insert(rows.rows.begin(), 9);
             table->insertRowsAtIndexPaths({{0, 0}}, A::Right);
         },
         9, true, 1, Eased(300, 0), 0, 0, 0, 50},
        {"delete to the left",
         [&] {
             rows.rows.erase(rows.rows.begin() + 2);
             table->deleteRowsAtIndexPaths({{0, 2}}, A::Left);
         },
         2, false, 1, Eased(0, -300), 100, 3, 150, 100},
        {"insert from the top",
         [&] {
             rows.rows.insert(rows.rows.begin() + 2, 9);
             table->insertRowsAtIndexPaths({{0, 2}}, A::Top);
         },
         9, true, 1, 0, Eased(50, 100), 2, 100, 150},
        {"delete to the bottom",
         [&] {
             rows.rows.erase(rows.rows.begin());
             table->deleteRowsAtIndexPaths({{0, 0}}, A::Bottom);
         },
         0, false, 1, 0, Eased(0, 50), 1, 50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows.rows = {0, 1, 2, 3, 4};
        table->reloadData();
        c.change();
        ASSERT_TRUE(table->isAnimatingRows());
        RunFor(T / 4);
        ASSERT_TRUE(Named(c.row));
        EXPECT_NEAR(Named(c.row)->presentationAlpha(), c.alphaAtQuarter, 1e-6);
        EXPECT_NEAR(ShownX(c.row), c.xAtQuarter, 1e-6);
        EXPECT_NEAR(ShownY(c.row), c.yAtQuarter, 1e-6);
        EXPECT_NEAR(ShownY(c.neighbour), Eased(c.neighbourFrom, c.neighbourTo), 1e-6);
        // A leaving row takes no touch; the rows' index paths are the new ones.
        if (!c.comes) {
            EXPECT_FALSE(Named(c.row)->isUserInteractionEnabled());
            EXPECT_FALSE(table->indexPathForCell(Named(c.row)));
        }
        EXPECT_EQ(
            table->indexPathForCell(Named(c.neighbour))->row,
            int(std::find(rows.rows.begin(), rows.rows.end(), c.neighbour) - rows.rows.begin()));
        RunFor(T);
        EXPECT_FALSE(table->isAnimatingRows());
        EXPECT_NEAR(ShownY(c.neighbour), c.neighbourTo, 1e-9);
        if (c.comes) {
            EXPECT_EQ(Named(c.row)->presentationAlpha(), 1);
            EXPECT_EQ(ShownX(c.row), 0);
        } else {
            EXPECT_FALSE(Named(c.row)) << "the gone row's cell stays";
        }
        // What shows is what the data source has, row by row.
        for (auto* cell : table->visibleCells())
            EXPECT_EQ(cell->tag(), rows.rows[size_t(table->indexPathForCell(cell)->row)]);
    }
}

// A reload with a fade: the old cell fades out in its place while the new
// one, of the row's new height, fades in, and the rows below move.
TEST_F(TableRowAnimationTest, AReloadedRowCrossFadesAndTheRowsBelowMove) {
    struct Tall : TableViewDelegate {
        int tallRow = -1;
        std::optional<double> tableViewHeightForRowAtIndexPath(TableView*, IndexPath ip) override {
            return ip.row == tallRow ? 120.0 : 50.0;
        }
    } tall;
    table->setDelegate(&tall);
    table->reloadData();
    TableViewCell* old = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(old);
    tall.tallRow = 1;
    table->reloadRowsAtIndexPaths({{0, 1}}, TableView::RowAnimation::Fade);
    TableViewCell* fresh = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->frame().Height(), 120);
    RunFor(TableView::kRowAnimationSeconds / 2);
    const double half = AnimationCurveValue(AnimationOptionCurveEaseInOut, 0.5);
    EXPECT_NEAR(old->presentationAlpha(), 1 - half, 1e-6);
    EXPECT_NEAR(fresh->presentationAlpha(), half, 1e-6);
    EXPECT_EQ(old->superview(), table.get()) << "the old cell is kept while it fades";
    EXPECT_NEAR(ShownY(2), 100 + 70 * half, 1e-6);
    RunFor(TableView::kRowAnimationSeconds);
    EXPECT_NE(old->superview(), table.get());
    EXPECT_EQ(ShownY(2), 170);
    EXPECT_EQ(fresh->presentationAlpha(), 1);
    table->setDelegate(nullptr);
}

// A change asked while rows still move lands the running one first: the
// table ends as the last change asks, every cell once, and the data source
// is asked only for rows it has. No animation changes the rows at once.
TEST_F(TableRowAnimationTest, ChangesDuringAMotionEndAsTheLastAsks) {
    using A = TableView::RowAnimation;
    rows.rows.insert(rows.rows.begin(), 9);
    table->insertRowsAtIndexPaths({{0, 0}}, A::Fade);
    RunFor(TableView::kRowAnimationSeconds / 3);
    rows.rows.erase(rows.rows.begin() + 1, rows.rows.begin() + 3);  // 9 2 3 4
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({{0, 1}, {0, 2}}, A::Fade);
    table->endUpdates();
    // The first motion has landed: the inserted row shows whole.
    EXPECT_EQ(Named(9)->presentationAlpha(), 1);
    // And a reload of everything while the second still moves.
    RunFor(TableView::kRowAnimationSeconds / 3);
    rows.rows = {7, 8};
    table->reloadData();
    EXPECT_FALSE(table->isAnimatingRows());
    EXPECT_EQ(table->visibleCells().size(), 2u);
    EXPECT_TRUE(Named(7) && Named(8));
    for (int gone : {9, 1, 2, 3, 4}) EXPECT_FALSE(Named(gone)) << gone;
    RunFor(1);

    // At once: no motion, no timer left.
    rows.rows = {0, 1, 2};
    table->reloadData();
    rows.rows.insert(rows.rows.begin() + 1, 5);
    table->insertRowsAtIndexPaths({{0, 1}}, A::None);
    EXPECT_FALSE(table->isAnimatingRows());
    EXPECT_EQ(ShownY(1), 100);
    EXPECT_EQ(Named(5)->presentationAlpha(), 1);
    EXPECT_EQ(View::runningAnimationCount(), 0);

    // A change the data source does not match (an index past the end, a
    // count that does not add up) reloads the whole table.
    table->deleteRowsAtIndexPaths({{0, 7}}, A::Fade);
    rows.rows.push_back(6);
    rows.rows.push_back(7);
    table->insertRowsAtIndexPaths({{0, 0}}, A::Fade);
    EXPECT_FALSE(table->isAnimatingRows());
    EXPECT_EQ(table->numberOfRowsInSection(0), 6);
    for (auto* cell : table->visibleCells())
        EXPECT_EQ(cell->tag(), rows.rows[size_t(table->indexPathForCell(cell)->row)]);

    // The table let go of while rows move: nothing runs after it.
    rows.rows.erase(rows.rows.begin());
    table->deleteRowsAtIndexPaths({{0, 0}}, A::Fade);
    table->removeFromSuperview();
    table.reset();
    RunFor(1);
    EXPECT_EQ(View::runningAnimationCount(), 0);
}
