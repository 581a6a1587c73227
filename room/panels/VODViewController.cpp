/*
 * Runs the song request dialog and holds the view, header and price helpers that list dialogs
 * share. Loading shows an overlay and asks the room for the songs; VODListWithNewArray later fills
 * the table and takes the overlay down. From a tap to the order, the song id travels as a tag:
 * from the row's button to the price alert, and from there to VODsendPre.
 */
#include "room/panels/VODViewController.h"

#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/AlertView.h"
#include "room/panels/RoomBox.h"
#include "room/panels/VODCell.h"
#include "room/views/RoundCornerView.h"
#include "room/views/WhiteAlphaBgImageView.h"

namespace room {

// Row buttons carry item ids as tags, so only the dialog's own subviews are searched.
ui::View* EmptyLabel(ui::View* root, int tag) {
    for (const auto& v : root->subviews())
        if (v->tag() == tag) return v.get();
    return nullptr;
}

// The higher bound is tested first: level 12 pays 15000, level 9 falls through to 10000 and level
// 6 to 5000. An unknown level pays the middle price.
int VODPrice(std::optional<int> level) {
    if (!level) return 10000;
    if (*level >= 12) return 15000;
    if (*level >= 7) return 10000;
    return 5000;
}

// The same bounds as VODPrice with other prices; here an unknown level pays the lowest one.
int MaoXianPrice(std::optional<int> level) {
    if (!level) return 10000;
    if (*level >= 12) return 20000;
    if (*level >= 7) return 15000;
    return 10000;
}

// The dialogs' shared header strip with its column titles.
std::shared_ptr<ui::View> MakeListHeader(
    const std::vector<std::pair<std::string, ui::Rect>>& columns) {
    // Its height of 30 is where MakeListDialogView starts the list, so the two meet without
    // overlapping.
    auto header = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 434, 30));
    header->setImage(gfx::ImageNamed("assignment-bg.png"));
    header->setBackgroundColor(ui::Color::RGBA(0.93, 0.45, 0.6, 1));
    for (const auto& [text, frame] : columns) {
        auto l = std::make_shared<ui::Label>(frame);
        l->setText(text);
        l->setTextColor(ui::Color::White());
        l->setFont(ui::Font::BoldSystem(17));
        l->setBackgroundColor(ui::Color::Clear());
        header->addSubview(l);
    }
    return header;
}

VODViewController::VODViewController() = default;

VODViewController::~VODViewController() {
    // The table is shared and may outlive the controller, so its plain pointers back to it are
    // cleared.
    if (_VODTableView) {
        _VODTableView->dataSource = nullptr;
        _VODTableView->setDelegate(nullptr);
    }
    tellParentInvalid();
}

// Reached from both viewDidDisappear and the destructor; clearing parent makes the second call do
// nothing, so the box is told once.
void VODViewController::tellParentInvalid() {
    if (parent) parent->vodViewControllerInvalid();
    parent = nullptr;
}

std::shared_ptr<ui::View> MakeListDialogView(std::shared_ptr<ui::TableView>& table,
                                             ui::TableViewDataSource* ds,
                                             ui::TableViewDelegate* delegate) {
    auto root = std::make_shared<RoundCornerView>(ui::Rect(0, 0, 434, 500));
    root->setBackgroundColor(ui::Color::White());
    root->awakeFromNib();
    auto list = std::make_shared<WhiteAlphaBgWebView>(ui::Rect(0, 30, 434, 470));
    // Written through the reference, so the caller's member holds the table by the time the view
    // is set.
    table = std::make_shared<ui::TableView>(list->bounds());
    table->dataSource = ds;
    table->setDelegate(delegate);
    table->separatorStyle = ui::TableView::SeparatorStyle::None;
    table->setTag(WhiteAlphaBgWebView::kPageTag);
    list->addSubview(table);
    // Called once the table is inside, as after loading a nib, when the subviews are already in
    // place.
    list->awakeFromNib();
    root->addSubview(list);
    return root;
}

void VODViewController::loadView() {
    setView(MakeListDialogView(_VODTableView, this, this));
}

void VODViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    _VodArr.clear();
    setTitle("点歌单");
    // Without a data source or a name the plain title stays.
    if (vodDataSource)
        if (auto name = vodDataSource->getVODPlayerName()) setTitle(*name + "的点歌单");
    view()->addSubview(MakeListHeader({{"歌名", ui::Rect(20, 2, 60, 25)},
                                       {"原唱", ui::Rect(214, 2, 50, 25)},
                                       {"操作", ui::Rect(380, 2, 50, 25)}}));
    // Offline, the dialog keeps its title and header, but no overlay goes up and no request is
    // sent.
    if (!RUXOTools::checkNetworkConnection(this)) return;
    // Up before the request, so that even an answer arriving during sendVOD finds the overlay
    // there to hide.
    showLoadingView(plat::Localized("Loading..."));
    if (vodDataSource) vodDataSource->sendVOD();
}

void VODViewController::viewDidDisappear(bool animated) {
    RUXOBaseViewController::viewDidDisappear(animated);
    tellParentInvalid();
}

void VODViewController::VODListWithNewArray(
    const std::vector<std::shared_ptr<service::VODList>>& songs) {
    // Replaced before the reload, as the row count and the cells are read from this array.
    _VodArr = songs;
    _VODTableView->reloadData();
    if (!songs.empty()) {
        if (auto* l = EmptyLabel(view(), kEmptyLabelTag)) l->removeFromSuperview();
    } else if (!EmptyLabel(view(), kEmptyLabelTag)) {
        auto l = std::make_shared<ui::Label>(ui::Rect(0, 0, 120, 30));
        l->setText("暂无歌曲");
        l->setFont(ui::Font::System(16));
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setTag(kEmptyLabelTag);
        const ui::Size s = view()->bounds().size;
        // Centred across and a third of the way down: in a 434 by 500 view, at about (217, 167).
        l->setCenter(ui::Point{s.width / 2, s.height / 3});
        view()->addSubview(l);
    }
    hideLoadingView();
}

void VODViewController::didVODCompleted(const std::string& text) {
    showToastView(text);
}

int VODViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return static_cast<int>(_VodArr.size());
}

ui::TableViewCellPtr VODViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                       ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<VODCell>(
        tv->dequeueReusableCellWithIdentifier(VODCell::kReuseIdentifier));
    if (!cell) {
        cell =
            std::make_shared<VODCell>(ui::TableViewCell::Style::Default, VODCell::kReuseIdentifier);
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        // Attached only when a cell is made; adding it on reuse as well would open several alerts
        // for one tap.
        cell->_VODButton->addTarget(
            this, [this](ui::Control* b) { VODBtnPre(b); }, ui::ControlEventTouchUpInside);
    }
    if (ip.row >= 0 && ip.row < static_cast<int>(_VodArr.size())) {
        const auto& s = *_VodArr[static_cast<size_t>(ip.row)];
        cell->_musicNameLab->setText(s.songName.value_or(""));
        cell->_OriginalLab->setText(s.singer.value_or(""));
        // The id rather than the row, so a list that changes before the order goes out can't
        // switch the song.
        cell->_VODButton->setTag(s.songId);
    }
    return cell;
}

void VODViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) {
    tv->deselectRowAtIndexPath(ip, false);
}

// The price is worked out at the tap from the level the room gives then; nothing is ordered until
// the alert is confirmed.
void VODViewController::VODBtnPre(ui::Control* button) {
    const int price = VODPrice(vodDataSource ? vodDataSource->getVODPlayerLevel() : std::nullopt);
    auto alert = std::make_shared<ui::AlertView>("此次点歌将花费" + std::to_string(price) + "秀币",
                                                 "", this, plat::Localized("Cancel"),
                                                 std::vector<std::string>{plat::Localized("OK")});
    alert->setTag(button->tag());
    alert->show();
}

void VODViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    // Negative tags mark alerts that the base class handles; the song alerts carry their song id
    // here.
    if (alert->tag() < 0) {
        RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
        return;
    }
    // Cancel is button 0 and OK is button 1, so any other index orders nothing.
    if (index == 1 && vodDataSource) vodDataSource->VODsendPre(alert->tag());
}

}  // namespace room
