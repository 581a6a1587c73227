/*
 * Shows a popup over a dimmed parent view, with a table of periods and their prices and a purchase
 * button below it. Choices go to the delegate as an index into arrData. The row mark follows
 * curPeriodOfValidity, which the functions here read but don't set, so it moves when the delegate
 * changes that value on a selection. Closing is likewise reported to the delegate, and hide does
 * the actual removal.
 */
#include "store/VIPPurchasePopupList.h"

#include <algorithm>

#include "platform/graphics/NamedImages.h"

namespace {
// Tags by which a reused cell's subviews are found again, as the cell has no members for them.
constexpr int kSelectedTag = 3001, kDescTag = 3002, kPriceTag = 3003;
}

VIPPurchasePopupList::VIPPurchasePopupList() : ui::View(ui::Rect(0, 0, 0, 0)) {}

// Can be called again with other options: the subviews are built on the first call, while frames,
// colour and rows are renewed on later ones too. Without a parent nothing changes. The popup must
// be owned by a shared_ptr, because it adds itself to the parent through shared_from_this.
void VIPPurchasePopupList::showInParent(
    ui::View* parent, ui::Rect r,
    const std::vector<std::shared_ptr<service::PropPriceInfo>>& options, gfx::Color priceColor) {
    if (!parent) return;
    arrData = options;
    // The table stands for the whole set of subviews, so the button gets its target once.
    if (!tblView) {
        tblView = std::make_shared<ui::TableView>();
        tblView->dataSource = this;
        tblView->setDelegate(this);
        tblView->setBackgroundColor(gfx::Color::Clear());
        tblView->separatorStyle = ui::TableView::SeparatorStyle::None;
        btPurchase = ui::Button::buttonWithType(ui::ButtonType::Custom);
        btPurchase->setTitle(std::string("升级"));
        btPurchase->setTitleColor(gfx::Color::Black());
        btPurchase->setBackgroundImage(gfx::ImageNamed("sc-btn-n.png"), ui::ControlStateNormal);
        btPurchase->setBackgroundImage(gfx::ImageNamed("sc-btn-p.png"),
                                       ui::ControlStateHighlighted);
        btPurchase->addTarget(
            this, [this](ui::Control* s) { btPurchaseClicked(s); }, ui::ControlEventTouchUpInside);
        backgroundView = std::make_shared<ui::ImageView>(ui::Rect());
        if (auto img = gfx::ImageNamed("sc-bg-3.png"))
            backgroundView->setImage(img->StretchableCopy(15, 10));
        // Added first, so that it is drawn behind the table and the button.
        addSubview(backgroundView);
        addSubview(tblView);
        addSubview(btPurchase);
    }
    colorPrice = priceColor;
    setFrame(parent->bounds());
    setBackgroundColor(gfx::Color::RGBA(0, 0, 0, 0.3));
    tblView->setFrame(r);
    // The button sits directly under the table and is 40 high. For a table 176 high the background
    // becomes 224, which leaves 8 below the button.
    btPurchase->setFrame(ui::Rect(r.X() + 10, r.Y() + r.Height(), r.Width() - 20, 40));
    backgroundView->setFrame(ui::Rect(r.X(), r.Y(), r.Width(), r.Height() + 40 + 8));
    parent->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
    tblView->reloadData();
}

void VIPPurchasePopupList::hide() {
    removeFromSuperview();
}

int VIPPurchasePopupList::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return int(arrData.size());
}

ui::TableViewCellPtr VIPPurchasePopupList::tableViewCellForRowAtIndexPath(ui::TableView* table,
                                                                          ui::IndexPath ip) {
    auto cell = table->dequeueReusableCellWithIdentifier("StoreVIPPopupListCell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default,
                                                   "StoreVIPPopupListCell");
        auto sel = std::make_shared<ui::ImageView>(ui::Rect(8, 12, 20, 20));
        sel->setTag(kSelectedTag);
        auto desc = std::make_shared<ui::Label>(ui::Rect(28, 7, 56, 30));
        desc->setTag(kDescTag);
        desc->setFont(ui::Font::System(13));
        auto price = std::make_shared<ui::Label>(ui::Rect(84, 7, 82, 30));
        price->setTag(kPriceTag);
        price->setFont(ui::Font::System(13));
        price->setTextAlignment(ui::TextAlignment::Right);
        for (auto& v : std::vector<ui::ViewPtr>{sel, desc, price})
            cell->contentView()->addSubview(v);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    if (ip.row < 0 || ip.row >= int(arrData.size())) return cell;
    const auto& o = arrData[size_t(ip.row)];
    auto* content = cell->contentView();
    auto* price = content->viewWithTagAs<ui::Label>(kPriceTag);
    // The list is as narrow as its button: the price ends inside the row.
    price->setFrame(ui::Rect(84, 7, std::max(0.0, table->bounds().size.width - 88), 30));
    price->setText(std::to_string(o->propPrice) + "秀币");
    price->setTextColor(colorPrice);
    content->viewWithTagAs<ui::Label>(kDescTag)->setText(
        o->periodOfValidity <= 0 ? std::string("终身VIP:")
                                 : std::to_string(o->periodOfValidity) + "个月:");
    auto* sel = content->viewWithTagAs<ui::ImageView>(kSelectedTag);
    // Matches by period and not by row, so the mark stays with its option when the order changes.
    // Hiding is set both ways because a reused cell may have been marked before.
    bool marked = o->periodOfValidity == curPeriodOfValidity;
    sel->setHidden(!marked);
    if (marked) sel->setImage(gfx::ImageNamed("sc-icon-1.png"));
    return cell;
}

void VIPPurchasePopupList::tableViewDidSelectRowAtIndexPath(ui::TableView* table,
                                                            ui::IndexPath ip) {
    // The delegate is told before the reload, so a period it changes here is already in place when
    // the rows are drawn again.
    if (delegate) delegate->popupVipPriceViewSelectChanged(ip.row);
    table->reloadData();
}

// Reports -1, which can't be a row, for closing without a purchase.
void VIPPurchasePopupList::touchesEnded(const ui::TouchSet&) {
    if (delegate) delegate->popupVipPriceViewWillClose(-1);
}

// Turns the current period back into an index and reports the first option that matches. If none
// does, nothing is reported and the popup stays open.
void VIPPurchasePopupList::btPurchaseClicked(ui::Control*) {
    for (size_t i = 0; i < arrData.size(); ++i)
        if (arrData[i]->periodOfValidity == curPeriodOfValidity) {
            if (delegate) delegate->popupVipPriceViewWillClose(int(i));
            return;
        }
}
