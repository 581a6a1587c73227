// The contrast check the golden pictures go through: measured from drawn
// pixels, it must catch faint text, pass readable text, use the lower bound
// for large text, and leave alone text that a dialog's dimming layer covers.

#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "tests/support/golden/Contrast.h"

namespace {

using testsupport::MeasureTextContrast;
using testsupport::TextContrast;

// One sample: a text colour on a plain ground at a font size. The size matters to the verdict,
// since it decides whether 4.5:1 or 3:1 is required.
struct Case {
    const char* name;
    ui::Color ground, text;
    double points;
    bool passes;
};

// Draws one label on an opaque ground and returns what the check found there. The veil is added
// after the label and spans the root's whole bounds, so it lies over the text. The result is
// returned by value, so it outlives the views built here.
std::vector<TextContrast> Measure(const Case& c, bool veiled = false) {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 60));
    root->setBackgroundColor(c.ground);
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 10, 180, 40));
    label->setText("分享 28人");
    label->setFont(ui::Font::System(c.points));
    label->setTextColor(c.text);
    root->addSubview(label);
    if (veiled) {
        auto veil = std::make_shared<ui::View>(root->bounds());
        veil->setBackgroundColor(ui::Color::RGBA(0, 0, 0, 0.4));
        root->addSubview(veil);
    }
    return MeasureTextContrast(root.get());
}

TEST(TextContrast, MeasuresTextAgainstTheGroundUnderIt) {
    // The two mid grey samples share their colours and differ only in size: grey 140 on white
    // gives roughly 3.4:1, short of 4.5 at 15 points but above 3 at 18. The last sample can only
    // fail if the text's alpha is blended with the ground, as opaque black would pass.
    const Case cases[] = {
        {"white on the old light pink header", ui::Color::RGBA8(253, 150, 171), ui::Color::White(), 15, false},
        {"white on a deep pink", ui::Color::RGBA8(190, 48, 104), ui::Color::White(), 15, true},
        {"white on bright orange", ui::Color::RGBA8(255, 128, 48), ui::Color::White(), 15, false},
        {"black on white", ui::Color::White(), ui::Color::Black(), 12, true},
        {"mid grey on white, small", ui::Color::White(), ui::Color::RGBA8(140, 140, 140), 15, false},
        {"mid grey on white, large", ui::Color::White(), ui::Color::RGBA8(140, 140, 140), 18, true},
        {"half-transparent black on white", ui::Color::White(), ui::Color::RGBA(0, 0, 0, 0.3), 15, false},
    };
    for (const Case& c : cases) {
        const auto found = Measure(c);
        // An assertion rather than an expectation, because the next lines index the first entry; a
        // miss ends the whole test.
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].passes(), c.passes) << c.name << ": " << found[0].ratio << ":1";
        // The lower bound starts at exactly 18 points, inclusive.
        EXPECT_EQ(found[0].needed, c.points >= 18 ? 3 : 4.5) << c.name;
    }
    uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    // The largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(testsupport::ContrastRatio(black, white), 21, 1e-9);
}

TEST(TextContrast, LeavesOutTextUnderAVeilAndTextNotShown) {
    // Light grey on white is far below 4.5:1, so the text would be reported as a fault if the veil
    // did not exclude it.
    const Case faint{"faint", ui::Color::White(), ui::Color::RGBA8(200, 200, 200), 15, false};
    EXPECT_TRUE(Measure(faint, true).empty());

    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 100));
    root->setBackgroundColor(ui::Color::White());
    auto hidden = std::make_shared<ui::Label>(ui::Rect(0, 0, 200, 30));
    hidden->setText("hidden");
    hidden->setTextColor(ui::Color::White(0.9));
    hidden->setHidden(true);
    // Starts at y 300 in a root only 100 high, so none of it is drawn.
    auto outside = std::make_shared<ui::Label>(ui::Rect(0, 300, 200, 30));
    outside->setText("outside");
    outside->setTextColor(ui::Color::White(0.9));
    auto disabled = std::make_shared<ui::Label>(ui::Rect(0, 40, 200, 30));
    disabled->setText("disabled");
    disabled->setEnabled(false);
    // Each label is left out for a different reason: hidden, outside the root's bounds, or
    // disabled.
    for (auto& l : {hidden, outside, disabled}) root->addSubview(l);
    EXPECT_TRUE(MeasureTextContrast(root.get()).empty());
    EXPECT_EQ(testsupport::TextContrastFaults(root.get()), "");
}

// The toolkit's own text colours read without a screen setting them: a
// cell's detail text of each style and a grouped section's title, on white
// and on the light greys of the pages a clear cell lets through.
TEST(TextContrast, TableTextsReadInTheToolkitsDefaultColours) {
    struct Rows : ui::TableViewDataSource {
        // Read whenever a cell is made, so it has to be set before the table reloads.
        ui::Color cellGround;
        int tableViewNumberOfRowsInSection(ui::TableView*, int) override { return 3; }
        std::optional<std::string> tableViewTitleForHeaderInSection(ui::TableView*, int) override {
            return "账号";
        }
        ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override {
            using S = ui::TableViewCell::Style;
            const S styles[] = {S::Value1, S::Value2, S::Subtitle};
            // Cells are built afresh instead of dequeued, so a cell of one style never serves a
            // row of another.
            auto cell = std::make_shared<ui::TableViewCell>(styles[ip.row % 3]);
            cell->setBackgroundColor(cellGround);
            cell->textLabel()->setText("昵称");
            cell->detailTextLabel()->setText("看客 10086");
            return cell;
        }
    };
    for (double grey : {1.0, 0.96, 0.95, 0.9}) {
        for (auto style : {ui::TableView::Style::Plain, ui::TableView::Style::Grouped}) {
            // Declared ahead of the root and the table so that it is destroyed after them; the
            // table is given only its address.
            Rows rows;
            // White cells are used on the white page; on the greys, cell and table are both clear,
            // so the text is measured against the root's colour.
            rows.cellGround = grey == 1.0 ? ui::Color::White() : ui::Color::Clear();
            auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 240));
            root->setBackgroundColor(ui::Color::White(grey));
            auto table = std::make_shared<ui::TableView>(root->bounds(), style);
            table->setBackgroundColor(ui::Color::Clear());
            table->dataSource = &rows;
            root->addSubview(table);
            table->reloadData();
            root->layoutIfNeeded();
            const auto found = MeasureTextContrast(root.get());
            // Three rows with a title and a detail text each, plus the section's title: 3 x 2 + 1
            // = 7. Without this count, texts that were skipped would let the fault check below
            // pass.
            EXPECT_EQ(found.size(), 7u) << grey;
            EXPECT_EQ(testsupport::TextContrastFaults(root.get()), "")
                << "on grey " << grey << (style == ui::TableView::Style::Grouped ? ", grouped" : "");
        }
    }
}

}  // namespace
