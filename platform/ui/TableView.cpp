/*
 * Shows sections of rows as a scrolling list, keeping cells just for the rows in sight.
 * computeGeometry asks the data source and delegate for counts, heights, titles and views and
 * stores where each row stands; layoutCells compares that with the bounds, recycles cells that
 * left and asks for those that came. reloadData runs both in that order, and scrolling runs the
 * second through layoutSubviews. Selection lives in the table as index paths and is copied onto
 * cells as they appear. Row changes are queued, checked against the data source, then animated
 * from old geometry to new, or answered by a full reload when counts disagree.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <utility>

namespace ui {

// ---- TableViewCell ----

TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : style_(style), reuseId_(std::move(reuseIdentifier)) {
    setFrame(Rect(0, 0, 320, 44));
    setBackgroundColor(Color::White());
    content_ = std::make_shared<View>(Rect(0, 0, 320, 44));
    content_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    content_->debugName = "cell-content";
    addSubview(content_);
}

Label* TableViewCell::textLabel() {
    if (!text_) {
        text_ = std::make_shared<Label>();
        text_->setFont(Font::BoldSystem(18));
        content_->addSubview(text_);
        setNeedsLayout();
    }
    return text_.get();
}

Label* TableViewCell::detailTextLabel() {
    // The default style has no second label, so callers must be ready for null.
    if (style_ == Style::Default) return nullptr;
    if (!detail_) {
        detail_ = std::make_shared<Label>();
        detail_->setFont(Font::System(14));
        // Dark enough to read at 4.5:1 on white and on the pages' light greys.
        detail_->setTextColor(Color::White(0.4));
        content_->addSubview(detail_);
        setNeedsLayout();
    }
    return detail_.get();
}

ImageView* TableViewCell::imageView() {
    if (!image_) {
        image_ = std::make_shared<ImageView>();
        content_->addSubview(image_);
        setNeedsLayout();
    }
    return image_.get();
}

void TableViewCell::setSelected(bool s, bool animated) {
    selected_ = s;
    if (text_) text_->setHighlighted(s && selectionStyle != SelectionStyle::None);
    showSelection(animated);
}

void TableViewCell::setHighlighted(bool h, bool animated) {
    highlighted_ = h;
    showSelection(animated);
}

// Picks the view that shows selection: a custom one wins over the built-in fill, whatever the
// selection style. For the style None it returns a fill made earlier, or null, so that
// showSelection can still hide a fill left from another style. Otherwise the fill is made on first
// use, hidden and at the bottom.
View* TableViewCell::selectionView() {
    if (selectedBackgroundView) return selectedBackgroundView.get();
    if (selectionStyle == SelectionStyle::None) return selectionFill_.get();
    if (!selectionFill_) {
        selectionFill_ = std::make_shared<View>(Rect(Point{}, bounds().size));
        selectionFill_->debugName = "selection-fill";
        selectionFill_->setUserInteractionEnabled(false);
        selectionFill_->setHidden(true);
        insertSubviewAtIndex(selectionFill_, 0);
    }
    selectionFill_->setBackgroundColor(
        selectionStyle == SelectionStyle::Gray ? Color::White(0.85) : Color::RGBA(0.02, 0.45, 0.9));
    return selectionFill_.get();
}

void TableViewCell::showSelection(bool animated) {
    View* v = selectionView();
    if (!v) return;
    // A custom view shows under any style; the built-in fill needs a style other than None.
    const bool on = (selected_ || highlighted_) &&
                    (v == selectedBackgroundView.get() || selectionStyle != SelectionStyle::None);
    if (on) {
        v->setHidden(false);
        // A fade still on its way ends (a zero-length animation) where it is shown whole.
        if (v->isAnimating())
            View::animate(0, [v] { v->setAlpha(1); });
        else
            v->setAlpha(1);
        return;
    }
    if (v->isHidden()) return;
    // Without a window or with animations off there is no fade to watch. Alpha returns to 1 so
    // that the next showing starts whole.
    if (!animated || !View::areAnimationsEnabled() || !window()) {
        v->setHidden(true);
        v->setAlpha(1);
        return;
    }
    std::weak_ptr<View> weakCell = weak_from_this(), weakView = v->weak_from_this();
    View::animate(
        kDeselectFadeSeconds, [v] { v->setAlpha(0); },
        [weakCell, weakView](bool) {
            auto cell = std::static_pointer_cast<TableViewCell>(weakCell.lock());
            auto view = weakView.lock();
            // The cell may have been selected or touched again during the fade, or be gone; hiding
            // the view then would wipe out the new state.
            if (!cell || !view || cell->selected_ || cell->highlighted_) return;
            view->setHidden(true);
            view->setAlpha(1);
        },
        0, AnimationOptionCurveEaseInOut);
}

void TableViewCell::layoutSubviews() {
    const Size s = bounds().size;
    // An accessory of either kind takes a strip of 30 on the right: a cell 320 wide leaves 290 for
    // the content.
    content_->setFrame(
        Rect(0, 0, s.width - (accessoryType != AccessoryType::None || accessoryView ? 30 : 0),
             s.height));
    if (backgroundView) {
        if (backgroundView->superview() != this) insertSubviewAtIndex(backgroundView, 0);
        backgroundView->setFrame(Rect(Point{}, s));
    }
    // The default fill lies beneath even the background view, where the
    // cell's own drawing used to put it.
    if (selectionFill_) {
        // From the bottom up the order is fill, background view, custom selection view. Inserting
        // the fill at 0 lifts the background view to 1, and the custom view below goes in at 2
        // when both exist.
        if (selectionFill_->superview() != this || selectionFill_->indexInSuperview() != 0)
            insertSubviewAtIndex(selectionFill_, 0);
        selectionFill_->setFrame(Rect(Point{}, s));
    }
    if (selectedBackgroundView) {
        if (selectedBackgroundView->superview() != this)
            insertSubviewAtIndex(selectedBackgroundView,
                                 size_t(backgroundView ? 1 : 0) + (selectionFill_ ? 1 : 0));
        selectedBackgroundView->setFrame(Rect(Point{}, s));
        if (selected_ || highlighted_)
            selectedBackgroundView->setHidden(false);
        else if (!selectedBackgroundView->isAnimating())
            selectedBackgroundView->setHidden(true);
    }
    if (accessoryView) {
        if (accessoryView->superview() != this) addSubview(accessoryView);
        Size a = accessoryView->bounds().size;
        accessoryView->setFrame(
            Rect(s.width - a.width - 10, (s.height - a.height) / 2, a.width, a.height));
    }
    // The cell's own labels are its to place: one taken out of the content
    // view comes back while it has something to show.
    for (const auto& label : {text_, detail_})
        if (label && !label->text().empty() && label->superview() != content_.get())
            content_->addSubview(label);
    // x is where the next item starts: indentation level 2 gives 30, and an image 40 wide moves
    // the text on to 80.
    double x = 10 + indentationLevel * 10;
    if (image_ && image_->image()) {
        Size is = image_->image()->PointSize();
        image_->setFrame(Rect(x, (s.height - is.height) / 2, is.width, is.height));
        x += is.width + 10;
    }
    const double w = std::max(0.0, content_->bounds().size.width - x - 10);
    // In a cell 44 high the title spans 2 to 26.2 and the detail 24.2 to 41.8; the boxes overlap
    // slightly.
    if (text_ && detail_ && style_ == Style::Subtitle) {
        text_->setFrame(Rect(x, 2, w, s.height * 0.55));
        detail_->setFrame(Rect(x, s.height * 0.55, w, s.height * 0.4));
    } else if (text_ && detail_ && style_ == Style::Value2) {
        // A narrow caption column ending against the values, which all
        // start at one x (kValue2Column), whatever the captions' lengths.
        text_->setFrame(Rect(x, 0, std::max(0.0, kValue2Column - 10 - x), s.height));
        text_->setTextAlignment(TextAlignment::Right);
        detail_->setFrame(Rect(kValue2Column, 0,
                               std::max(0.0, content_->bounds().size.width - kValue2Column - 10),
                               s.height));
        detail_->setTextAlignment(TextAlignment::Left);
    } else if (text_ && detail_) {
        // The remaining styles halve the width: with 300 to share from x 10, the title has 10 to
        // 160 and the detail, set flush right, 160 to 310.
        text_->setFrame(Rect(x, 0, w / 2, s.height));
        detail_->setFrame(Rect(x + w / 2, 0, w / 2, s.height));
        detail_->setTextAlignment(TextAlignment::Right);
    } else if (text_) {
        text_->setFrame(Rect(x, 0, w, s.height));
    }
}

namespace {
// Only the address matters: it marks a drawing as made by this class's drawRect.
const char kTableCellDrawing = 0;
}  // namespace

// Lets a display tell whether the cell's own drawing may have changed. If the last drawing was not
// noted by the drawRect below, as with a subclass that draws by itself, the answer is that the
// content is unknown. Any new state that drawRect comes to depend on must be added to the
// signature.
std::uint64_t TableViewCell::contentSignature() const {
    if (lastDrawnBy() != &kTableCellDrawing) return kUnknownContent;
    LookSignature s;
    s << selected_ << highlighted_ << selectionStyle << accessoryType
      << static_cast<const void*>(selectedBackgroundView.get())
      << static_cast<const void*>(accessoryView.get());
    return s.value();
}

void TableViewCell::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    noteDrawnBy(&kTableCellDrawing);
    // An accessory view takes the place of the arrow. In a 320 by 44 cell the stroke runs (298,
    // 17), (303, 22), (298, 27), inside the strip layoutSubviews keeps free.
    if (accessoryType == AccessoryType::DisclosureIndicator && !accessoryView) {
        const Size s = bounds().size;
        ctx.SetStrokeColor(Color::Gray());
        ctx.SetLineWidth(2);
        ctx.BeginPath();
        ctx.MoveTo({s.width - 22, s.height / 2 - 5});
        ctx.LineTo({s.width - 17, s.height / 2});
        ctx.LineTo({s.width - 22, s.height / 2 + 5});
        ctx.StrokePath();
    }
}

namespace {
TableView* TableOf(View* v) {
    for (View* p = v ? v->superview() : nullptr; p; p = p->superview())
        if (auto* t = dynamic_cast<TableView*>(p)) return t;
    return nullptr;
}
}  // namespace

void TableViewCell::touchesBegan(const TouchSet&) {
    TableView* t = TableOf(this);
    if (t && t->allowsSelection) setHighlighted(true);
}

// The highlight goes first, so the tap leaves only the selection to show. A cell the table no
// longer lists as visible, such as one sliding out after a deletion, has no index path and taps
// nothing.
void TableViewCell::touchesEnded(const TouchSet&) {
    setHighlighted(false);
    TableView* t = TableOf(this);
    if (!t) return;
    if (auto ip = t->indexPathForCell(this)) t->tapRowAtIndexPath(*ip);
}

void TableViewCell::touchesCancelled(const TouchSet&) {
    setHighlighted(false);
}

// ---- TableView ----

namespace {
// A grouped table shows each section as a white panel this far inside its
// sides, with a gap above each untitled section and hairlines between rows;
// its header and footer views line up with the rows' text.
constexpr double kGroupedPanelInset = 10;
constexpr double kGroupedSectionGap = 20;
// These names are working tags: computeGeometry finds the old panels and lines by them and
// layoutCells counts panels, so another subview bearing one would be taken for a ground.
const char* const kGroupedPanelName = "grouped-section";
const char* const kGroupedLineName = "grouped-row-line";

bool IsGroupedGround(const View& v) {
    return v.debugName == kGroupedPanelName || v.debugName == kGroupedLineName;
}
}  // namespace

// The base constructor cannot reach the setFrame override below, so nothing is measured here;
// loading waits for the first layout or reload.
TableView::TableView(const Rect& frame, Style style) : ScrollView(frame), style_(style) {
    // Grouped: the light grey of the pages these lists stand on, so the
    // panels read as the list and the table as no block of its own.
    setBackgroundColor(style == Style::Grouped ? Color::White(0.95) : Color::White());
    alwaysBounceVertical = true;
}

TableView::~TableView() = default;

// The header's height shifts every row, so a loaded table is reloaded, which also drops the
// selection.
void TableView::setTableHeaderView(ViewPtr v) {
    if (header_) header_->removeFromSuperview();
    header_ = std::move(v);
    if (header_) addSubview(header_);
    if (loaded_) reloadData();
}

void TableView::setTableFooterView(ViewPtr v) {
    if (footer_) footer_->removeFromSuperview();
    footer_ = std::move(v);
    if (footer_) addSubview(footer_);
    if (loaded_) reloadData();
}

void TableView::setFrame(const Rect& f) {
    ScrollView::setFrame(f);
    // Section and row rectangles depend on the width. The selection and the cells still in sight
    // are kept, but the data source and delegate are asked for counts and heights again.
    if (loaded_) {
        computeGeometry();
        layoutCells();
    }
}

// Takes a cell off the table and clears its selection and highlight before pooling it for
// dequeueReusableCellWithIdentifier. A cell without a reuse identifier is not pooled. The caller
// must drop the cell from its own list, visible_ or leaving_.
void TableView::recycle(const TableViewCellPtr& cell) {
    cell->removeFromSuperview();
    cell->setSelected(false);
    cell->setHighlighted(false);
    cell->prepareForReuse();
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
    auto it = pool_.find(id);
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    return cell;
}

// Walks the sections from top to bottom with a running y, storing where everything stands in
// content coordinates and placing the section views, panels and hairlines on the way. Those of the
// last run are removed first, or they would pile up. Cells are left alone, so layoutCells must
// follow.
void TableView::computeGeometry() {
    for (auto& s : sections_) {
        if (s.headerView) s.headerView->removeFromSuperview();
        if (s.footerView) s.footerView->removeFromSuperview();
    }
    sections_.clear();
    // Collected before removal, because removing a view changes the list being walked.
    std::vector<ViewPtr> grounds;
    for (const auto& v : subviews())
        if (IsGroupedGround(*v)) grounds.push_back(v);
    for (const auto& v : grounds) v->removeFromSuperview();
    const bool grouped = style_ == Style::Grouped;
    const double w = bounds().size.width;
    // At width 320 the panel spans 10 to 310, while titles and lines start at 20, level with the
    // rows' text.
    const double edge = grouped ? 2 * kGroupedPanelInset : 0;
    const double edgeW = std::max(0.0, w - 2 * edge);
    double y = header_ ? header_->frame().Height() : 0;
    if (header_) header_->setFrame(Rect(edge, 0, edgeW, header_->frame().Height()));
    size_t panels = 0;
    int n = dataSource ? std::max(0, dataSource->numberOfSectionsInTableView(this)) : 0;
    for (int s = 0; s < n; ++s) {
        SectionInfo info;
        info.top = y;
        info.title = dataSource->tableViewTitleForHeaderInSection(this, s);
        if (tableDelegate_) {
            info.headerView = tableDelegate_->tableViewViewForHeaderInSection(this, s);
            info.footerView = tableDelegate_->tableViewViewForFooterInSection(this, s);
        }
        auto hh = tableDelegate_ ? tableDelegate_->tableViewHeightForHeaderInSection(this, s)
                                 : std::nullopt;
        // The delegate's height wins, even 0; then a title or view gets the default, and an
        // untitled grouped section gets the gap.
        info.headerHeight = hh                                ? *hh
                            : (info.title || info.headerView) ? sectionHeaderHeight
                            : grouped                         ? kGroupedSectionGap
                                                              : 0;
        const bool titleLabel = !info.headerView && info.title && info.headerHeight > 0;
        if (titleLabel) {
            auto l = std::make_shared<Label>();
            l->setText(*info.title);
            if (grouped) {
                l->setFont(Font::System(15));
                l->setTextColor(Color::White(0.35));
            } else {
                // A slate band deep enough for its white title.
                l->setFont(Font::BoldSystem(17));
                l->setBackgroundColor(Color::RGBA(0.35, 0.4, 0.47));
                l->setTextColor(Color::White());
            }
            info.headerView = l;
        }
        if (info.headerView && info.headerHeight > 0) {
            if (grouped && titleLabel)
                info.headerView->setFrame(Rect(edge, y, edgeW, info.headerHeight));
            else
                info.headerView->setFrame(Rect(0, y, w, info.headerHeight));
            addSubview(info.headerView);
        }
        y += info.headerHeight;
        int rows = std::max(0, dataSource->tableViewNumberOfRowsInSection(this, s));
        for (int r = 0; r < rows; ++r) {
            auto h = tableDelegate_ ? tableDelegate_->tableViewHeightForRowAtIndexPath(this, {s, r})
                                    : std::nullopt;
            // A negative height counts as 0. Such a row keeps its index, but layoutCells makes no
            // cell for it.
            double rh = h ? std::max(0.0, *h) : rowHeight;
            info.rowTops.push_back(y);
            info.rowHeights.push_back(rh);
            y += rh;
        }
        if (grouped && rows > 0) {
            // A white ground framed by a hairline just outside the rows, under
            // the cells; a hairline over the cells between two rows.
            const double top = info.rowTops.front();
            const double panelW = std::max(0.0, w - 2 * kGroupedPanelInset);
            // One unit is added on each side for the border: at width 320, rows from 100 to 188
            // get a panel at (9, 99) sized 302 by 90.
            auto panel = std::make_shared<View>(
                Rect(kGroupedPanelInset - 1, top - 1, panelW + 2, y - top + 2));
            panel->debugName = kGroupedPanelName;
            panel->setBackgroundColor(Color::White());
            panel->layer().borderWidth = 1;
            panel->layer().borderColor = Color::White(0.8);
            panel->setUserInteractionEnabled(false);
            // Panels stay together at the bottom, just above any background view; layoutCells
            // relies on that when it counts them to place cells.
            insertSubviewAtIndex(panel, (backgroundView ? 1 : 0) + panels++);
            // The last row gets no line, so three rows have two. A row at 100 with height 44 has
            // its line at 143, from x 20 to the panel's right edge.
            for (int r = 0; r + 1 < rows; ++r) {
                auto line =
                    std::make_shared<View>(Rect(edge, info.rowTops[r] + info.rowHeights[r] - 1,
                                                std::max(0.0, panelW - kGroupedPanelInset), 1));
                line->debugName = kGroupedLineName;
                line->setBackgroundColor(Color::White(0.86));
                line->setUserInteractionEnabled(false);
                addSubview(line);
            }
        }
        auto fh = tableDelegate_ ? tableDelegate_->tableViewHeightForFooterInSection(this, s)
                                 : std::nullopt;
        info.footerHeight = fh ? *fh : info.footerView ? sectionFooterHeight : 0;
        if (info.footerView && info.footerHeight > 0) {
            info.footerView->setFrame(Rect(0, y, w, info.footerHeight));
            addSubview(info.footerView);
        }
        y += info.footerHeight;
        sections_.push_back(std::move(info));
    }
    if (footer_) {
        footer_->setFrame(Rect(edge, y, edgeW, footer_->frame().Height()));
        y += footer_->frame().Height();
    }
    setContentSize(Size{w, y});
}

// Matches the cells to the rows in sight. visible_ holds the cells from the last pass; each one
// still wanted moves into keep, missing ones come from the data source, and keep then becomes
// visible_. inLayout_ turns away a nested call, which would otherwise change visible_ during the
// walk, for example when a data source callback leads back here.
void TableView::layoutCells() {
    if (!loaded_ || inLayout_) return;
    inLayout_ = true;
    const Rect vis = bounds();
    auto onScreen = [&](IndexPath ip) {
        // The geometry may have shrunk since the cell was placed, so its index is checked first.
        if (ip.section < 0 || ip.section >= int(sections_.size())) return false;
        const SectionInfo& info = sections_[ip.section];
        if (ip.row < 0 || ip.row >= int(info.rowTops.size())) return false;
        return info.rowHeights[ip.row] > 0 &&
               info.rowTops[ip.row] + info.rowHeights[ip.row] > vis.MinY() &&
               info.rowTops[ip.row] < vis.MaxY();
    };
    // Rows that left the screen give their cells back before new ones are asked for.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (onScreen(it->first)) {
            ++it;
        } else {
            recycle(it->second);
            it = visible_.erase(it);
        }
    }
    std::map<IndexPath, TableViewCellPtr> keep;
    // Cells go above the grounds: the table's background view and the
    // grouped sections' panels.
    size_t below = backgroundView ? 1 : 0;
    for (const auto& v : subviews())
        if (v->debugName == kGroupedPanelName) ++below;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const SectionInfo& info = sections_[s];
        for (size_t r = 0; r < info.rowTops.size(); ++r) {
            Rect rr = rectForRowAtIndexPath({int(s), int(r)});
            // Touching the edge is not enough: at offset 44 a row from 0 to 44 gets no cell.
            if (rr.MaxY() <= vis.MinY() || rr.MinY() >= vis.MaxY() || rr.Height() <= 0) continue;
            IndexPath ip{int(s), int(r)};
            TableViewCellPtr cell;
            if (auto it = visible_.find(ip); it != visible_.end()) {
                cell = it->second;
                visible_.erase(it);
            } else if (dataSource) {
                cell = dataSource->tableViewCellForRowAtIndexPath(this, ip);
                if (!cell) continue;
                // Recycled cells come back unselected, and the selection of rows out of sight
                // exists only in selected_.
                cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) !=
                                  selected_.end());
                if (tableDelegate_) tableDelegate_->tableViewWillDisplayCell(this, cell.get(), ip);
            }
            if (!cell) continue;
            cell->setFrame(rr);
            // Above the panels but beneath the hairlines, which were added at the top.
            if (cell->superview() != this) insertSubviewAtIndex(cell, below);
            keep[ip] = cell;
        }
    }
    for (auto& [ip, cell] : visible_) recycle(cell);
    visible_ = std::move(keep);
    inLayout_ = false;
}

void TableView::reloadData() {
    finishRowMotion();
    loaded_ = true;
    for (auto& [ip, cell] : visible_) recycle(cell);
    visible_.clear();
    selected_.clear();
    computeGeometry();
    layoutCells();
}

void TableView::layoutSubviews() {
    // The first layout does the loading, so a table needs no reloadData call before it is shown;
    // later ones, such as after a scroll step, just match cells to the offset.
    if (!loaded_) return reloadData();
    if (backgroundView) {
        if (backgroundView->superview() != this) insertSubviewAtIndex(backgroundView, 0);
        // Using the bounds with their origin keeps the background still while the rows scroll over
        // it.
        backgroundView->setFrame(bounds());
    }
    layoutCells();
}

// Answers from the last geometry, not the data source, so after a data change it holds the old
// count until an update or reload.
int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= int(sections_.size())) return 0;
    return int(sections_[section].rowTops.size());
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath ip) const {
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
    std::vector<TableViewCell*> out;
    for (auto& [ip, c] : visible_) out.push_back(c.get());
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// The top edge belongs to a row and the bottom edge does not: with rows 44 high from 0, y 44 is in
// the second. Headers, footers and gaps match no row, and x is ignored.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].rowTops.size(); ++r)
            if (p.y >= sections_[s].rowTops[r] &&
                p.y < sections_[s].rowTops[r] + sections_[s].rowHeights[r])
                return IndexPath{int(s), int(r)};
    return std::nullopt;
}

// An unknown index gives an empty rectangle, which selecting, tapping and scrolling use as their
// check that the row exists.
Rect TableView::rectForRowAtIndexPath(IndexPath ip) const {
    if (ip.section < 0 || ip.section >= int(sections_.size())) return Rect();
    const auto& info = sections_[ip.section];
    if (ip.row < 0 || ip.row >= int(info.rowTops.size())) return Rect();
    const double inset = style_ == Style::Grouped ? kGroupedPanelInset : 0;
    return Rect(inset, info.rowTops[ip.row], std::max(0.0, bounds().size.width - 2 * inset),
                info.rowHeights[ip.row]);
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= int(sections_.size())) return Rect();
    const auto& info = sections_[section];
    double h = info.headerHeight + info.footerHeight;
    for (double rh : info.rowHeights) h += rh;
    return Rect(0, info.top, bounds().size.width, h);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return selected_.front();
}

// Makes no select or deselect calls to the delegate; those come from tapRowAtIndexPath. In single
// selection the old row is cleared first, so passing no index path clears the selection; with
// multiple selection that changes nothing.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated,
                                     ScrollPosition pos) {
    if (!allowsMultipleSelection) {
        for (auto& old : selected_)
            if (auto* c = cellForRowAtIndexPath(old)) c->setSelected(false);
        selected_.clear();
    }
    if (!ip || rectForRowAtIndexPath(*ip).IsEmpty()) return;
    if (std::find(selected_.begin(), selected_.end(), *ip) == selected_.end())
        selected_.push_back(*ip);
    if (auto* c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
    if (pos != ScrollPosition::None) scrollToRowAtIndexPath(*ip, pos, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool animated) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto* c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, ScrollPosition pos, bool animated) {
    Rect r = rectForRowAtIndexPath(ip);
    if (r.IsEmpty()) return;
    const double h = bounds().size.height;
    double y = contentOffset().y;
    if (pos == ScrollPosition::Top)
        y = r.MinY();
    else if (pos == ScrollPosition::Middle)
        y = r.MidY() - h / 2;
    else if (pos == ScrollPosition::Bottom)
        y = r.MaxY() - h;
    else if (r.MinY() < y)
        y = r.MinY();
    else if (r.MaxY() > y + h)
        y = r.MaxY() - h;
    // The position may not be reachable: for Middle, a row from 500 to 544 in a table 400 high
    // wants 322, but with content 600 high and no insets the limit is 200.
    y = std::clamp(y, minimumOffset().y, maximumOffset().y);
    setContentOffset(Point{contentOffset().x, y}, animated);
}

void TableView::tapRowAtIndexPath(IndexPath ip) {
    if (!allowsSelection || rectForRowAtIndexPath(ip).IsEmpty()) return;
    // The delegate may leave the tapped row, name another, or empty the target, which ends the tap
    // before anything changes.
    std::optional<IndexPath> target = ip;
    if (tableDelegate_)
        if (auto redirected = tableDelegate_->tableViewWillSelectRowAtIndexPath(this, ip))
            target = *redirected;
    if (!target) return;
    if (allowsMultipleSelection &&
        std::find(selected_.begin(), selected_.end(), *target) != selected_.end()) {
        deselectRowAtIndexPath(*target, false);
        if (tableDelegate_) tableDelegate_->tableViewDidDeselectRowAtIndexPath(this, *target);
        return;
    }
    // A copy, because deselectRowAtIndexPath erases from selected_ during the loop.
    std::vector<IndexPath> previous =
        allowsMultipleSelection ? std::vector<IndexPath>{} : selected_;
    for (auto& p : previous) {
        if (p == *target) continue;
        deselectRowAtIndexPath(p, false);
        if (tableDelegate_) tableDelegate_->tableViewDidDeselectRowAtIndexPath(this, p);
    }
    selectRowAtIndexPath(*target, false, ScrollPosition::None);
    if (tableDelegate_) tableDelegate_->tableViewDidSelectRowAtIndexPath(this, *target);
}

// ---- Row changes ----

namespace {
bool AnimationShows(TableView::RowAnimation a) {
    return a != TableView::RowAnimation::None;
}
// Where a row that comes or goes with a slide is out of sight: beside,
// above or below its place; a fade keeps it in place.
Rect OffsetFor(TableView::RowAnimation a, const Rect& r) {
    switch (a) {
        case TableView::RowAnimation::Right:
            return Rect(r.X() + r.Width(), r.Y(), r.Width(), r.Height());
        case TableView::RowAnimation::Left:
            return Rect(r.X() - r.Width(), r.Y(), r.Width(), r.Height());
        case TableView::RowAnimation::Top:
            return Rect(r.X(), r.Y() - r.Height(), r.Width(), r.Height());
        case TableView::RowAnimation::Bottom:
            return Rect(r.X(), r.Y() + r.Height(), r.Width(), r.Height());
        default:
            return r;
    }
}
bool Fades(TableView::RowAnimation a) {
    return a == TableView::RowAnimation::Fade || a == TableView::RowAnimation::Middle ||
           a == TableView::RowAnimation::Automatic;
}
// Ends a view's motion where it is going (a zero-length animation).
void Settle(View* v) {
    if (v && v->isAnimating())
        View::animate(0, [v] {
            v->setFrame(v->frame());
            v->setAlpha(v->alpha());
        });
}
}  // namespace

// Queues the change and, outside beginUpdates and endUpdates, applies it at once. The data source
// must already hold the new rows by then, because its counts are checked. Deletes and reloads use
// the old indexes, inserts the new ones, so in a batch the order of calls between the kinds does
// not matter.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& ips, RowAnimation a) {
    for (const auto& ip : ips) pending_.reloads.push_back({ip, a});
    if (updateDepth_ == 0) applyRowUpdate();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& ips, RowAnimation a) {
    for (const auto& ip : ips) pending_.inserts.push_back({ip, a});
    if (updateDepth_ == 0) applyRowUpdate();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& ips, RowAnimation a) {
    for (const auto& ip : ips) pending_.deletes.push_back({ip, a});
    if (updateDepth_ == 0) applyRowUpdate();
}

void TableView::beginUpdates() {
    ++updateDepth_;
}

void TableView::endUpdates() {
    // Only the outermost call applies the batch; one without a matching beginUpdates does nothing.
    if (updateDepth_ == 0 || --updateDepth_ > 0) return;
    applyRowUpdate();
}

// Brings a running row change to its end at once and pools the cells that were leaving. The flag
// and the number change before anything settles, so the completion of the motion being cut short
// finds itself outdated and does not come back here.
void TableView::finishRowMotion() {
    if (!rowsMoving_) return;
    rowsMoving_ = false;
    ++rowMotion_;
    for (auto& [ip, cell] : visible_) Settle(cell.get());
    Settle(footer_.get());
    for (auto& cell : std::exchange(leaving_, {})) {
        Settle(cell.get());
        // Faded and untouchable cells must be reset before they are reused for other rows.
        cell->setAlpha(1);
        cell->setUserInteractionEnabled(true);
        recycle(cell);
    }
}

// Turns the queued changes into one new state of the table. It works out which old row each new
// row was, falls back to reloadData if the result disagrees with the data source, carries
// selection and cells over to the new indexes, rebuilds the geometry, and then sets the cells back
// to their starts and animates them to their ends.
void TableView::applyRowUpdate() {
    const RowUpdate u = std::exchange(pending_, {});
    // Whatever still moves lands first: this change starts from the rows'
    // places.
    finishRowMotion();
    if (!loaded_ || !dataSource) return reloadData();
    // A copy: computeGeometry rebuilds sections_, and the old row tops are needed later as
    // starting points.
    const std::vector<SectionInfo> before = sections_;
    const int sectionCount = std::max(0, dataSource->numberOfSectionsInTableView(this));
    // Each new row: the old row it was (-1 for none), and how it comes.
    struct Origin {
        int oldRow = -1;
        bool reloaded = false;
        RowAnimation animation = RowAnimation::None;
    };
    std::vector<std::vector<Origin>> origins(before.size());
    // The way each old row goes when it goes.
    std::map<IndexPath, RowAnimation> gone;
    // Indexes outside the table, or counts that do not add up, are a data
    // source out of step with its table: it is asked afresh for everything.
    bool consistent = sectionCount == int(before.size());
    for (const auto* list : {&u.deletes, &u.reloads})
        for (const auto& c : *list)
            if (c.ip.section < 0 || c.ip.section >= int(before.size()) || c.ip.row < 0 ||
                c.ip.row >= int(before[size_t(c.ip.section)].rowTops.size()))
                consistent = false;
    for (size_t s = 0; consistent && s < before.size(); ++s) {
        const int oldCount = int(before[s].rowTops.size());
        std::vector<Origin> rows;
        std::map<int, RowAnimation> deleted, reloaded;
        for (const auto& c : u.deletes)
            if (c.ip.section == int(s)) deleted[c.ip.row] = c.animation;
        for (const auto& c : u.reloads)
            if (c.ip.section == int(s)) reloaded[c.ip.row] = c.animation;
        for (int r = 0; r < oldCount; ++r) {
            if (deleted.count(r)) {
                gone[{int(s), r}] = deleted[r];
                continue;
            }
            if (auto it = reloaded.find(r); it != reloaded.end()) {
                gone[{int(s), r}] = it->second;
                rows.push_back({r, true, it->second});
            } else {
                rows.push_back({r, false, RowAnimation::None});
            }
        }
        std::vector<RowChange> inserts;
        for (const auto& c : u.inserts)
            if (c.ip.section == int(s)) inserts.push_back(c);
        // In ascending order each insert index is a final position. From A, B, C, deleting 1
        // leaves A, C; inserting at 0 and 2 gives X, A, C and then X, A, Y, C.
        std::sort(inserts.begin(), inserts.end(),
                  [](const RowChange& a, const RowChange& b) { return a.ip.row < b.ip.row; });
        for (const auto& c : inserts) {
            // An index equal to the size appends; beyond it there would be a hole.
            if (c.ip.row < 0 || c.ip.row > int(rows.size())) {
                consistent = false;
                break;
            }
            rows.insert(rows.begin() + c.ip.row, Origin{-1, false, c.animation});
        }
        if (consistent && int(rows.size()) !=
                              std::max(0, dataSource->tableViewNumberOfRowsInSection(this, int(s))))
            consistent = false;
        origins[s] = std::move(rows);
    }
    for (const auto& c : u.inserts)
        if (c.ip.section < 0 || c.ip.section >= int(before.size())) consistent = false;
    if (!consistent) return reloadData();

    // Old row -> new row for the rows that stay.
    std::map<IndexPath, IndexPath> moved;
    // Reloaded rows are left out, so they get a fresh cell and, like deleted rows, lose their
    // selection.
    for (size_t s = 0; s < origins.size(); ++s)
        for (size_t r = 0; r < origins[s].size(); ++r)
            if (origins[s][r].oldRow >= 0 && !origins[s][r].reloaded)
                moved[{int(s), origins[s][r].oldRow}] = {int(s), int(r)};
    std::vector<IndexPath> selected;
    for (const auto& ip : selected_)
        if (auto it = moved.find(ip); it != moved.end()) selected.push_back(it->second);
    selected_ = std::move(selected);

    bool anyShown = false;
    for (const auto* list : {&u.deletes, &u.inserts, &u.reloads})
        for (const auto& c : *list) anyShown = anyShown || AnimationShows(c.animation);
    const bool animated = anyShown && View::areAnimationsEnabled() && window();

    // The cells shown now: those of rows that stay move to their new index,
    // the others go (at once, or as their change asks).
    struct Going {
        TableViewCellPtr cell;
        Rect to;
        bool fade;
    };
    std::vector<Going> going;
    std::map<const TableViewCell*, Rect> startOf;
    std::map<IndexPath, TableViewCellPtr> staying;
    for (auto& [ip, cell] : visible_) {
        if (auto it = moved.find(ip); it != moved.end()) {
            // Noted before the geometry changes, as the start of this cell's motion.
            startOf[cell.get()] = cell->frame();
            staying[it->second] = cell;
            continue;
        }
        const RowAnimation a = gone.count(ip) ? gone[ip] : RowAnimation::None;
        if (!animated || !AnimationShows(a)) {
            recycle(cell);
            continue;
        }
        going.push_back({cell, OffsetFor(a, cell->frame()), Fades(a)});
    }
    visible_ = std::move(staying);
    const Rect footerBefore = footer_ ? footer_->frame() : Rect();
    inLayout_ = true;  // the content size's change lays out nothing yet
    computeGeometry();
    inLayout_ = false;
    // A row that stays but moves out of sight goes to its place, then away.
    const Rect vis = bounds();
    for (auto it = visible_.begin(); it != visible_.end();) {
        const Rect r = rectForRowAtIndexPath(it->first);
        // layoutCells would recycle this cell at once, so it is moved to the leaving ones first.
        if (animated && (r.MaxY() <= vis.MinY() || r.MinY() >= vis.MaxY())) {
            going.push_back({it->second, r, false});
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    layoutCells();
    if (!animated) {
        for (auto& g : going) recycle(g.cell);
        return;
    }

    // Where everything shows as the motion starts, then where it ends.
    size_t below = backgroundView ? 1 : 0;
    for (const auto& v : subviews())
        if (v->debugName == kGroupedPanelName) ++below;
    struct Coming {
        TableViewCell* cell;
        Rect to;
    };
    std::vector<Coming> coming;
    // layoutCells has left each cell at its end. That frame is kept in `to`, and the cell goes
    // back to where it starts: its earlier frame, its old row's place, or the offset of its
    // animation. An inserted row with None simply stands in its place.
    for (auto& [ip, cell] : visible_) {
        const Rect to = cell->frame();
        if (auto it = startOf.find(cell.get()); it != startOf.end()) {
            cell->setFrame(it->second);
        } else {
            const Origin& o = origins[size_t(ip.section)][size_t(ip.row)];
            if (o.oldRow >= 0 && !o.reloaded) {
                // It comes into sight from its old place.
                const SectionInfo& old = before[size_t(ip.section)];
                cell->setFrame(Rect(to.X(), old.rowTops[size_t(o.oldRow)], to.Width(),
                                    old.rowHeights[size_t(o.oldRow)]));
            } else if (AnimationShows(o.animation)) {
                cell->setFrame(OffsetFor(o.animation, to));
                if (Fades(o.animation)) cell->setAlpha(0);
            }
        }
        coming.push_back({cell.get(), to});
    }
    for (auto& g : going) {
        // A leaving cell is out of visible_ and belongs to no row, so it must not take touches;
        // leaving_ keeps it until finishRowMotion.
        g.cell->setUserInteractionEnabled(false);
        if (g.cell->superview() != this) addSubview(g.cell);
        // Beneath the rows that stay, which move over it.
        insertSubviewAtIndex(g.cell, below);
        leaving_.push_back(g.cell);
    }
    const Rect footerAfter = footer_ ? footer_->frame() : Rect();
    // The footer moves along with the rows; section views and panels already stand at their new
    // places.
    if (footer_) footer_->setFrame(footerBefore);
    rowsMoving_ = true;
    // Any later animated change or early finish raises the number again, so this completion then
    // does nothing.
    const unsigned motion = ++rowMotion_;
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        kRowAnimationSeconds,
        [&] {
            for (const auto& c : coming) {
                c.cell->setFrame(c.to);
                c.cell->setAlpha(1);
            }
            for (const auto& g : going) {
                g.cell->setFrame(g.to);
                if (g.fade) g.cell->setAlpha(0);
            }
            if (footer_) footer_->setFrame(footerAfter);
        },
        [weak, motion](bool) {
            auto self = std::static_pointer_cast<TableView>(weak.lock());
            if (self && self->rowMotion_ == motion) self->finishRowMotion();
        },
        0, AnimationOptionCurveEaseInOut);
}

bool TableView::isAnimatingRows() const {
    // True from the start of an animated change until finishRowMotion, by whichever way it is
    // reached.
    return rowsMoving_;
}

}  // namespace ui
