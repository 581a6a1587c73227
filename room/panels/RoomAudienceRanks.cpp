/*
 * Shows four ranking tabs over one table and keeps a list for each tab. Today's list is asked for
 * through the data source and comes back by onReceiveReflashTodayRankListMsg, which then sets a
 * timer to ask again. The other three are fetched by HTTP on a background queue, and their answers
 * are handled on the main run loop. iCurType is the shared state that picks the visible list, so
 * the tab handlers set it before they reload the table.
 */
#include "room/panels/RoomAudienceRanks.h"

#include <cmath>
#include <cstdio>

#include "app/DialogNavigationController.h"
#include "app/RUXOBaseViewController.h"
#include "app/RUXOIconManager.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "room/panels/RoomAudienceListViewCell.h"
#include "room/views/RemoteImage.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/SocialRequests.h"

namespace room {

std::shared_ptr<RoomAudienceRanks> RoomAudienceRanks::loadFromNib(const ui::Rect& frame) {
    auto v = std::make_shared<RoomAudienceRanks>(frame);
    v->awakeFromNib();
    return v;
}

// The title, member pointer and handler arrays run in parallel: index i is tab type i + 1, so the
// three must be reordered together.
RoomAudienceRanks::RoomAudienceRanks(const ui::Rect& frame) : RoomLeftPanel(frame) {
    static const char* kTitles[] = {"今日", "本周", "本月", "总榜"};
    std::shared_ptr<ui::Button>* tabs[] = {&btFanRank, &btWeekRank, &btMonthRank, &btSuperRank};
    using Act = void (RoomAudienceRanks::*)(ui::Control*);
    Act acts[] = {&RoomAudienceRanks::onBtFanRankClicked, &RoomAudienceRanks::onBtWeekRankClicked,
                  &RoomAudienceRanks::onBtMonthRankClicked,
                  &RoomAudienceRanks::onBtSuperRankClicked};
    // The tabs sit edge to edge: the last, i = 3, starts at 10 + 247.5 = 257.5 and ends at 340.
    for (int i = 0; i < 4; ++i) {
        auto b = std::make_shared<ui::Button>(ui::Rect(10 + i * 82.5, 8, 82.5, 40));
        b->setTitle(std::string(kTitles[i]));
        b->setTitleColor(ui::Color::RGBA(90 / 255.0, 65 / 255.0, 58 / 255.0, 1));
        Act act = acts[i];
        b->addTarget(
            this, [this, act](ui::Control* s) { (this->*act)(s); }, ui::ControlEventTouchUpInside);
        addSubview(b);
        *tabs[i] = b;
    }
    tblAudience = addListBelowTabs(this, 56);
}

// The pending timer goes first. The table is held by a shared pointer and may outlive the panel,
// so its raw pointers back to the panel are cleared.
RoomAudienceRanks::~RoomAudienceRanks() {
    cancelRefreshTodayRankList();
    tblAudience->dataSource = nullptr;
    tblAudience->setDelegate(nullptr);
}

void RoomAudienceRanks::awakeFromNib() {
    arrAudience.clear();
    addPatternBackground();
    for (auto* b : {&btFanRank, &btWeekRank, &btMonthRank, &btSuperRank}) {
        (*b)->setBackgroundImage(gfx::ImageNamed("fj-bg-7-1.png"), ui::ControlStateSelected);
        (*b)->setSelected(false);
    }
}

// Only changes the look of the buttons, with at most one selected. Callers set iCurType
// themselves, and the two must agree.
void RoomAudienceRanks::selectTab(int type) {
    btFanRank->setSelected(type == 1);
    btWeekRank->setSelected(type == 2);
    btMonthRank->setSelected(type == 3);
    btSuperRank->setSelected(type == 4);
}

void RoomAudienceRanks::reloadDataFromDataSource() {
    if (!dataSource_) return;
    // The room's id doubles as the user id whose fans are ranked. If the source gives none, the
    // former id stays.
    if (auto id = dataSource_->getRoomID()) userId = *id;
    iCurType = 1;
    selectTab(1);
    refreshTodayRankList();
}

// Clears the timer id first because the delayed callback ends up here, when that timer has already
// fired. This only sends the question; the next timer is set when the answer arrives.
void RoomAudienceRanks::refreshTodayRankList() {
    refreshTimer_ = 0;
    if (dataSource_) dataSource_->sendGetRankListMsg();
}

// An id of 0 means that no refresh is waiting, so calling this twice in a row does no harm.
void RoomAudienceRanks::cancelRefreshTodayRankList() {
    if (refreshTimer_) plat::RunLoop::Main().CancelTimer(refreshTimer_);
    refreshTimer_ = 0;
}

// A missing list leaves the rows alone, while an empty one replaces them with nothing.
void RoomAudienceRanks::onReceiveReflashTodayRankListMsg(const std::optional<Fans>& list) {
    if (!list) return;
    arrAudience = *list;
    // The answer may come after the user has moved to another tab. The data is kept for later, but
    // the table is not touched and no new timer is set, so the polling ends until today's tab is
    // chosen again.
    if (iCurType != 1) return;
    tblAudience->reloadData();
    // Dropping the earlier timer before setting a new one keeps a second answer from starting a
    // second chain of refreshes.
    cancelRefreshTodayRankList();
    // The callback holds only a weak reference, so a waiting refresh does not keep a closed panel
    // alive.
    std::weak_ptr<ui::View> weak = weak_from_this();
    refreshTimer_ = plat::DispatchAfter(kTodayRefreshDelay, [weak] {
        if (auto self = std::static_pointer_cast<RoomAudienceRanks>(weak.lock()))
            self->refreshTodayRankList();
    });
}

void RoomAudienceRanks::onBtFanRankClicked(ui::Control*) {
    if (iCurType == 1) return;
    iCurType = 1;
    selectTab(1);
    // Asks for fresh data, then shows the last known list at once; the table reloads again when
    // the answer comes.
    refreshTodayRankList();
    tblAudience->reloadData();
    tblAudience->setContentOffset(ui::Point{0, 0});
}

// Common path of the week, month and overall tabs. It stops today's polling, switches the tab, and
// fetches a list only if none is stored for it. A tap on the current tab does nothing, so it does
// not scroll the list back to the top either.
void RoomAudienceRanks::otherTab(int type) {
    if (iCurType == type) return;
    cancelRefreshTodayRankList();
    iCurType = type;
    selectTab(type);
    tblAudience->setContentOffset(ui::Point{0, 0});
    if (currentList()) {
        tblAudience->reloadData();
        return;
    }
    if (dataSource_) dataSource_->helpShowLoadingView(plat::Localized("Loading..."));
    service::HttpRequestFansRankListParam p;
    p.userId = userId;
    // Slots count from 1 for the week, so type 2 becomes slot 1 and type 4 becomes slot 3.
    // answerArrived relies on the same numbering.
    p.slotType = type - 1;
    requestFansRankListWithParam(p);
}

void RoomAudienceRanks::onBtWeekRankClicked(ui::Control*) {
    otherTab(2);
}
void RoomAudienceRanks::onBtMonthRankClicked(ui::Control*) {
    otherTab(3);
}
void RoomAudienceRanks::onBtSuperRankClicked(ui::Control*) {
    otherTab(4);
}

void RoomAudienceRanks::requestFansRankListWithParam(
    const service::HttpRequestFansRankListParam& param) {
    // The parameters are copied to the heap because the caller's object is gone by the time the
    // queue runs the request. The request is made off the main thread, and the answer is posted
    // back there because it changes views.
    auto p = std::make_shared<service::HttpRequestFansRankListParam>(param);
    std::weak_ptr<ui::View> weak = weak_from_this();
    plat::DispatchQueue::CreateSerial("requestFansRankList")->Async([p, weak] {
        auto text = service::HttpSyncRequest::requestWithPostObject(*p);
        plat::RunLoop::Main().Post([weak, text, slot = p->slotType] {
            if (auto self = std::static_pointer_cast<RoomAudienceRanks>(weak.lock()))
                self->answerArrived(slot, text);
        });
    });
}

// Takes the slot from the request and not from iCurType, so an answer that arrives after a change
// of tab is still stored under the right list. The loading view is hidden first, whatever the
// result.
void RoomAudienceRanks::answerArrived(int slotType, const std::optional<std::string>& text) {
    if (dataSource_) dataSource_->helpHideLoadingView();
    std::optional<service::Json> answer;
    if (text) answer = service::parseJSONObject(*text);
    // No answer, text that does not parse and a non-zero code are all treated as one failure: a
    // toast is shown and no stored list changes.
    if (!answer || service::answerTagCode(*answer) != 0) {
        if (dataSource_)
            if (auto* vc = dataSource_->dataSourceViewController())
                vc->showToastView(plat::Localized("Loading Failed"));
        tblAudience->reloadData();
        return;
    }
    Fans list;
    if (auto it = answer->find("fansList"); it != answer->end() && it->is_array())
        for (const auto& e : *it) {
            // Entries that are not objects are skipped, so one odd element does not lose the rest.
            if (!e.is_object()) continue;
            auto f = std::make_shared<service::RankedFans>();
            service::setJSONObjectValue(e, *f);
            list.push_back(f);
        }
    // An empty result is not stored. The list stays unset, and the next switch to that tab asks
    // the server again.
    if (!list.empty()) {
        if (slotType == 1) weekRankArray = list;
        if (slotType == 2) monthRankArray = list;
        if (slotType == 3) superRankArray = list;
    }
    tblAudience->reloadData();
}

// Null means that the tab has not been loaded, which makes otherTab fetch it. Today's list is a
// plain vector, so it is never null, only empty.
const RoomAudienceRanks::Fans* RoomAudienceRanks::currentList() const {
    switch (iCurType) {
        case 1:
            return &arrAudience;
        case 2:
            return weekRankArray ? &*weekRankArray : nullptr;
        case 3:
            return monthRankArray ? &*monthRankArray : nullptr;
        case 4:
            return superRankArray ? &*superRankArray : nullptr;
        default:
            return nullptr;
    }
}

int RoomAudienceRanks::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    const Fans* l = currentList();
    return l ? static_cast<int>(l->size()) : 0;
}

ui::TableViewCellPtr RoomAudienceRanks::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                       ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<RoomAudienceListViewCell>(
        tv->dequeueReusableCellWithIdentifier(RoomAudienceListViewCell::kReuseIdentifier));
    if (!cell) {
        // The shift and the extra views are applied once, when the cell is made. Doing this for a
        // reused cell would push its views 40 further each time and add second labels.
        cell = RoomAudienceListViewCell::loadFromNib();
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        // Room for the rank badge on the left.
        for (auto& v : cell->contentView()->subviews())
            if (v->frame().size.height > 2) {
                // The avatar moves from x 10 to 50 and the name from 80 to 120. Views no taller
                // than 2 stay where they are.
                ui::Rect f = v->frame();
                f.origin.x += 40;
                v->setFrame(f);
            }
        const ui::Rect b = cell->bounds();
        // Ends 17 short of the right edge: in a cell 350 wide it runs from 133 to 333.
        auto amount = std::make_shared<ui::Label>(
            ui::Rect(b.size.width - 17 - 200, b.size.height / 2 + 2 - 15, 200, 30));
        amount->setTag(kAmountLabelTag);
        amount->setBackgroundColor(ui::Color::Clear());
        amount->setTextColor(ui::Color::RGBA(1, 59 / 255.0, 128 / 255.0, 1));
        amount->setFont(ui::Font::System(16));
        amount->setTextAlignment(ui::TextAlignment::Right);
        cell->contentView()->addSubview(amount);
        // Added after the shift, so it keeps its own place in the gap, from 5 to 46.
        auto badge = std::make_shared<ui::ImageView>(ui::Rect(5, 28, 41, 36));
        badge->setTag(kRankBadgeTag);
        cell->contentView()->addSubview(badge);
    }
    const Fans* l = currentList();
    if (l && ip.row >= 0 && ip.row < static_cast<int>(l->size())) {
        const auto& f = (*l)[static_cast<size_t>(ip.row)];
        // The tag carries the user id to the selection handler, which opens the name card with it.
        cell->setTag(f->userId);
        setupCellWithDataAsRanked(cell.get(), *f, ip.row + 1);
    }
    return cell;
}

// Sets both sides of each choice, since a reused cell still holds the texts and hidden flags of
// its former row.
void RoomAudienceRanks::setupCellWithDataAsRanked(RoomAudienceListViewCell* c,
                                                  const service::RankedFans& f, int rank) {
    const std::string name = f.nickname.value_or("");
    // Long names are cut to 160 wide. A name that measures 50 gets a label of 50, and its right
    // edge is then at 120 + 50 = 170.
    const double width = std::min(160.0, gfx::MeasureText(name, ui::Font::System(18)).width);
    ui::Rect nf = c->lblUserName->frame();
    nf.size.width = width;
    c->lblUserName->setFrame(nf);
    c->lblUserName->setText(name);
    const double e = std::floor(nf.origin.x + width);
    // Below 1 there is no premium number, so the plain id is shown in brackets, such as (1234).
    // The two share one place, so the unused one is blanked.
    if (f.luckyId < 1) {
        c->lblUserID->setText("(" + std::to_string(f.userId) + ")");
        c->lblLuckyId->setText("");
        c->imgLuckyId->setHidden(true);
    } else {
        c->lblUserID->setText("");
        c->lblLuckyId->setText(std::to_string(f.luckyId));
        c->imgLuckyId->setHidden(false);
    }
    c->imgUserDevice->setHidden(true);
    ui::Rect d = c->imgUserDevice->frame();
    d.origin.x = e + 4;
    c->imgUserDevice->setFrame(d);
    ui::Rect l2 = c->imgUserLv2->frame();
    // The second level icon takes the place of the first. Reading that frame, not a constant,
    // includes the shift of 40.
    l2.origin.x = c->imgUserLv1->frame().origin.x;
    c->imgUserLv2->setFrame(l2);
    c->imgUserLv2->setImage(RUXOIconManager::getRichLevelIcon(f.richLevel));
    SetRemoteButtonBackground(c->headIconBtn, f.portrait_path_128,
                              std::string(f.gender == 1 ? "man-h.png" : "woman-h.png"));
    c->headIconBtn->imageView()->layer().cornerRadius = 5;
    c->vipImageView->setHidden(true);
    c->dropDownArraw->setHidden(true);
    c->imgQQVip->setHidden(true);
    char badge[32];
    std::snprintf(badge, sizeof badge, "phb-%d.png", rank);
    if (auto* img = c->contentView()->viewWithTagAs<ui::ImageView>(kRankBadgeTag))
        img->setImage(gfx::ImageNamed(badge));
    char amount[64];
    // Rounds to a whole number, so 1234.6 is shown as 1235.
    std::snprintf(amount, sizeof amount, "%.0f", f.contribution);
    if (auto* lbl = c->contentView()->viewWithTagAs<ui::Label>(kAmountLabelTag))
        lbl->setText(amount);
}

// Does nothing unless there is a controller to present from, the row has a cell, and the name card
// hook is set and returns a card.
void RoomAudienceRanks::tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) {
    if (!dataSource_) return;
    auto* vc = dataSource_->dataSourceViewController();
    auto* cell = tv->cellForRowAtIndexPath(ip);
    if (!vc || !cell) return;
    auto& make = ShellScreens::shared().makeNameCard;
    if (!make) return;
    auto card = make(cell->tag());
    if (!card) return;
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(vc, card, card->view()->bounds().size, true);
}

}  // namespace room
