/*
 * Lists the dares a performer offers and lets the viewer order one after confirming the price.
 * viewDidLoad asks vodDataSource for the list, and VODListWithNewArray later fills itemArray and
 * reloads the table. A dare's id then travels as a tag: from the row's button to the alert, and
 * from the alert to sendMaoXianMsg. The parent is told once that this controller is no longer
 * valid, when the view disappears or at destruction.
 */
#include "room/panels/MaoXianViewController.h"

#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertView.h"
#include "room/panels/RoomBox.h"
#include "room/panels/VODCell.h"
#include "room/panels/VODViewController.h"

namespace room {

MaoXianViewController::MaoXianViewController() = default;

MaoXianViewController::~MaoXianViewController() {
    // The table is shared and may outlive this object, so it must stop pointing here before the
    // controller goes. It is null if loadView never ran.
    if (tableView) {
        tableView->dataSource = nullptr;
        tableView->setDelegate(nullptr);
    }
    tellParentInvalid();
}

// Called from both viewDidDisappear and the destructor; clearing parent makes the second call do
// nothing.
void MaoXianViewController::tellParentInvalid() {
    if (parent) parent->maoXianViewControllerInvalid();
    parent = nullptr;
}

void MaoXianViewController::loadView() {
    setView(MakeListDialogView(tableView, this, this));
}

void MaoXianViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle("发起大冒险");
    view()->addSubview(MakeListHeader(
        {{"冒险项目", ui::Rect(20, 2, 80, 25)}, {"操作", ui::Rect(380, 2, 50, 25)}}));
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(plat::Localized("Loading..."));
    if (vodDataSource) vodDataSource->sendGetMaoXianMsg();
}

void MaoXianViewController::viewDidDisappear(bool animated) {
    RUXOBaseViewController::viewDidDisappear(animated);
    tellParentInvalid();
}

// Needs the view loaded first, because tableView is used without a check. It also ends the loading
// view that viewDidLoad started, for an empty list too.
void MaoXianViewController::VODListWithNewArray(
    const std::vector<std::shared_ptr<service::MaoXianInfo>>& list) {
    itemArray = list;
    tableView->reloadData();
    if (list.empty() && !EmptyLabel(view(), kEmptyLabelTag)) {
        auto l = std::make_shared<ui::Label>(ui::Rect(97, 180, 240, 30));
        l->setText("主播还没有添加大冒险");
        l->setFont(ui::Font::System(16));
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setTag(kEmptyLabelTag);
        view()->addSubview(l);
    }
    hideLoadingView();
}

void MaoXianViewController::didVODCompleted(const std::string& text) {
    showToastView(text);
}

// itemArray has no value until the first answer, which counts as no rows.
int MaoXianViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return itemArray ? static_cast<int>(itemArray->size()) : 0;
}

ui::TableViewCellPtr MaoXianViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                           ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<VODCell>(
        tv->dequeueReusableCellWithIdentifier(VODCell::kReuseIdentifier));
    if (!cell) {
        cell =
            std::make_shared<VODCell>(ui::TableViewCell::Style::Default, VODCell::kReuseIdentifier);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        // The handler is added only when a cell is created, so a reused cell does not collect a
        // second one. It reads the button's tag, which is rewritten for each row.
        cell->_VODButton->addTarget(
            this, [this](ui::Control* b) { onSendMaoXianBtnPre(b); },
            ui::ControlEventTouchUpInside);
    }
    cell->_VODButton->setTitle(std::string("发起"));
    cell->_OriginalLab->setText("");
    if (itemArray && ip.row >= 0 && ip.row < static_cast<int>(itemArray->size())) {
        const auto& m = *(*itemArray)[static_cast<size_t>(ip.row)];
        cell->_musicNameLab->setText(m.maoXianName.value_or(""));
        cell->_VODButton->setTag(m.maoXianId);
    }
    return cell;
}

// The price is only shown here; the order itself carries just the id. For dare 7 the button, the
// alert and sendMaoXianMsg all get 7.
void MaoXianViewController::onSendMaoXianBtnPre(ui::Control* button) {
    const int price =
        MaoXianPrice(vodDataSource ? vodDataSource->getVODPlayerLevel() : std::nullopt);
    auto alert = std::make_shared<ui::AlertView>(
        "此次大冒险将花费" + std::to_string(price) + "秀币", "", this, plat::Localized("Cancel"),
        std::vector<std::string>{plat::Localized("OK")});
    alert->setTag(button->tag());
    alert->show();
}

void MaoXianViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    const int tag = alert->tag();
    // Negative tags are left to the base class. A tag of 0 orders nothing, and neither does an
    // index other than 1.
    if (tag < 0) {
        RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
        return;
    }
    if (tag > 0 && index == 1 && vodDataSource) vodDataSource->sendMaoXianMsg(tag);
}

}  // namespace room
