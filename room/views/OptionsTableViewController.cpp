#include "room/views/OptionsTableViewController.h"

namespace room {

OptionsTableViewController::OptionsTableViewController(ui::TableView::Style style)
    : style_(style) {}

void OptionsTableViewController::setItems(std::vector<std::string> items) {
    items_ = std::move(items);
    if (table_) table_->reloadData();
}

void OptionsTableViewController::loadView() {
    table_ = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 300), style_);
    table_->dataSource = this;
    table_->setDelegate(this);
    table_->rowHeight = kRowHeight;
    table_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    setView(table_);
}

int OptionsTableViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return static_cast<int>(items_.size());
}

ui::TableViewCellPtr OptionsTableViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                                ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
    }
    cell->textLabel()->setFont(ui::Font::System(15));
    cell->textLabel()->setText(ip.row >= 0 && ip.row < static_cast<int>(items_.size())
                                   ? items_[static_cast<size_t>(ip.row)]
                                   : std::string());
    return cell;
}

void OptionsTableViewController::tableViewDidSelectRowAtIndexPath(ui::TableView*,
                                                                  ui::IndexPath ip) {
    if (delegate) delegate->didSelectItemAt(ip.row);
}

}  // namespace room
