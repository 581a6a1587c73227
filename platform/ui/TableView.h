#pragma once
// Table views: sections and rows from a data source, heights and selection
// through a delegate, cells recycled by reuse identifier. Cells of the rows
// inside the visible bounds exist as subviews; reloadData rebuilds them at
// once, row changes move them on the run loop's clock.

#include <map>
#include <optional>

#include "platform/ui/ScrollView.h"

namespace ui {

class TableView;

class TableViewCell : public View {
  public:
    enum class Style { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
    // Where a value-2 cell's values start, in its content view.
    static constexpr double kValue2Column = 85;
    enum class SelectionStyle { None = 0, Blue = 1, Gray = 2 };
    enum class AccessoryType {
        None = 0,
        DisclosureIndicator = 1,
        DetailDisclosureButton = 2,
        Checkmark = 3
    };

    explicit TableViewCell(Style style = Style::Default, std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return reuseId_; }
    View* contentView() const { return content_.get(); }
    Label* textLabel();
    Label* detailTextLabel();
    ImageView* imageView();
    ViewPtr backgroundView, selectedBackgroundView, accessoryView;
    AccessoryType accessoryType = AccessoryType::None;
    SelectionStyle selectionStyle = SelectionStyle::Blue;
    int indentationLevel = 0;
    Style style() const { return style_; }

    // Deselected with animation, the highlight fades out.
    static constexpr double kDeselectFadeSeconds = 0.3;
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h, bool animated = false);
    virtual void prepareForReuse() {}

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;
    void touchesBegan(const TouchSet& t) override;
    std::uint64_t contentSignature() const override;
    void touchesEnded(const TouchSet& t) override;
    void touchesCancelled(const TouchSet& t) override;

  private:
    Style style_;
    std::string reuseId_;
    ViewPtr content_;
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
    bool selected_ = false, highlighted_ = false;
    // The default selection's fill, a view so that it can fade.
    ViewPtr selectionFill_;
    View* selectionView();
    void showSelection(bool animated);
};
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView*) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView*, int section) = 0;
    virtual TableViewCellPtr tableViewCellForRowAtIndexPath(TableView*, IndexPath ip) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView*, int) {
        return std::nullopt;
    }
};

class TableViewDelegate : public ScrollViewDelegate {
  public:
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView*, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView*, int) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView*, int) {
        return std::nullopt;
    }
    virtual ViewPtr tableViewViewForHeaderInSection(TableView*, int) { return nullptr; }
    virtual ViewPtr tableViewViewForFooterInSection(TableView*, int) { return nullptr; }
    // Answer nullopt (not answered) to keep the row, or a row (or nothing) to select instead.
    virtual std::optional<std::optional<IndexPath>> tableViewWillSelectRowAtIndexPath(TableView*,
                                                                                      IndexPath) {
        return std::nullopt;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView*, IndexPath) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView*, IndexPath) {}
    virtual void tableViewWillDisplayCell(TableView*, TableViewCell*, IndexPath) {}
};

class TableView : public ScrollView {
  public:
    enum class Style { Plain = 0, Grouped = 1 };
    enum class ScrollPosition { None = 0, Top = 1, Middle = 2, Bottom = 3 };
    enum class SeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

    explicit TableView(const Rect& frame = Rect(), Style style = Style::Plain);
    ~TableView() override;
    Style style() const { return style_; }

    TableViewDataSource* dataSource = nullptr;  // not owned
    TableViewDelegate* tableDelegate() const { return tableDelegate_; }
    // Also the scroll delegate, as the client's tables expect.
    void setDelegate(TableViewDelegate* d) {
        tableDelegate_ = d;
        delegate = d;
    }

    double rowHeight = 44;
    double sectionHeaderHeight = 22, sectionFooterHeight = 22;
    SeparatorStyle separatorStyle = SeparatorStyle::SingleLine;
    Color separatorColor = Color::White(0.88);
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    bool editing = false;
    ViewPtr backgroundView;
    ViewPtr tableHeaderView() const { return header_; }
    void setTableHeaderView(ViewPtr v);
    ViewPtr tableFooterView() const { return footer_; }
    void setTableFooterView(ViewPtr v);

    // Ends any row motion at once and asks the data source for everything.
    void reloadData();
    void reloadSections() { reloadData(); }

    // How rows that come or go show: fading, or sliding in from or out to
    // one side; Middle and Automatic fade; None changes them at once.
    enum class RowAnimation {
        Fade = 0,
        Right = 1,
        Left = 2,
        Top = 3,
        Bottom = 4,
        None = 5,
        Middle = 6,
        Automatic = 100
    };
    // The length of a row change, eased in and out: the rows that stay move
    // to their new places meanwhile. A change asked while rows move lands
    // the running one first. Deleted and reloaded rows count among the rows
    // before the change, inserted ones among the rows after it; between
    // beginUpdates and endUpdates the changes are one. Rows that do not add
    // up with the data source's count reload the whole table.
    static constexpr double kRowAnimationSeconds = 0.3;
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& rows, RowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& rows, RowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& rows, RowAnimation animation);
    void beginUpdates();
    void endUpdates();
    bool isAnimatingRows() const;

    // A recycled cell of that identifier, or nullptr.
    TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& id);

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    TableViewCell* cellForRowAtIndexPath(IndexPath ip) const;  // visible cells only
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    Rect rectForRowAtIndexPath(IndexPath ip) const;
    Rect rectForSection(int section) const;

    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const {
        return {selected_.begin(), selected_.end()};
    }
    void selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated, ScrollPosition pos);
    void deselectRowAtIndexPath(IndexPath ip, bool animated);
    void scrollToRowAtIndexPath(IndexPath ip, ScrollPosition pos, bool animated);

    // A tap on a row as the user makes it: will-select, select, did-select.
    void tapRowAtIndexPath(IndexPath ip);

    void layoutSubviews() override;
    void setFrame(const Rect& f) override;

  protected:
    void contentOffsetChanged() override { layoutCells(); }

  private:
    friend class TableViewCell;
    struct SectionInfo {
        double top = 0, headerHeight = 0, footerHeight = 0;
        std::vector<double> rowTops, rowHeights;
        std::optional<std::string> title;
        ViewPtr headerView, footerView;
    };
    void computeGeometry();
    void layoutCells();
    void recycle(const TableViewCellPtr& cell);
    struct RowChange {
        IndexPath ip;
        RowAnimation animation;
    };
    struct RowUpdate {
        std::vector<RowChange> deletes, inserts, reloads;
    };
    void applyRowUpdate();
    // Lands every moving row and lets the cells of rows gone go.
    void finishRowMotion();
    RowUpdate pending_;
    int updateDepth_ = 0;
    // Cells of rows gone, shown (taking no touch) until the motion ends.
    std::vector<TableViewCellPtr> leaving_;
    bool rowsMoving_ = false;
    unsigned rowMotion_ = 0;
    Style style_;
    TableViewDelegate* tableDelegate_ = nullptr;
    std::vector<SectionInfo> sections_;
    std::map<IndexPath, TableViewCellPtr> visible_;
    std::map<std::string, std::vector<TableViewCellPtr>> pool_;
    std::vector<IndexPath> selected_;
    ViewPtr header_, footer_;
    bool loaded_ = false, inLayout_ = false;
};

}  // namespace ui
