/*
 * Drives the ranking screen from its buttons. Pressing a kind selects it and then presses that
 * kind's first period or week, which sends a request on a background queue. The answer comes back
 * on the main loop, is stored in the list for the kind and period it was asked for, and the table
 * reloads. The buttons' selected flags are the shared state: they choose both what is requested
 * and which list the table reads. A successful answer with records empties all the lists before
 * filling one, so they act as a store for the latest answer rather than a cache.
 */
#include "app/RUXORanksViewController.h"

#include <algorithm>

#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"

RUXORanksViewController::RUXORanksViewController()
    : RUXOBaseViewController("RUXORanksViewController") {}

RUXORanksViewController::~RUXORanksViewController() {
    *alive_ = false;
}

// Creates the buttons, the list area, the table and the "no records" label that viewDidLoad then
// styles and uses, so all of them must exist when this returns.
void RUXORanksViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, 863, 748});
    v->setBackgroundColor(ui::Color::White());
    auto button = [&](const char* title, double x, double y, double w,
                      void (RUXORanksViewController::*action)(ui::Control*)) {
        auto b = std::make_shared<ui::Button>(ui::Rect{x, y, w, 40});
        b->setTitle(std::string(title));
        b->setTitleColor(ui::Color::DarkGray());
        b->setTitleColor(ui::Color::White(), ui::ControlStateSelected);
        // The member pointer is captured by value because the handler runs long after this helper
        // has returned.
        b->addTarget(
            this, [this, action](ui::Control* c) { (this->*action)(c); },
            ui::ControlEventTouchUpInside);
        v->addSubview(b);
        return b;
    };
    topStarButton = button("明星榜", 20, 4, 150, &RUXORanksViewController::onTopStarButtonClicked);
    topRichButton = button("富豪榜", 180, 4, 150, &RUXORanksViewController::onTopRichButtonClicker);
    topHotButton = button("人气榜", 340, 4, 150, &RUXORanksViewController::onTopHotButtonClicker);
    topGiftStarButton =
        button("主播礼物榜", 500, 4, 160, &RUXORanksViewController::onTopGiftStarButtonClicked);
    topGiftRichButton =
        button("用户礼物榜", 670, 4, 160, &RUXORanksViewController::onTopRichStarButtonClicker);
    todayRankButton =
        button("日榜", 20, 48, 100, &RUXORanksViewController::onTodayRankButtonClicked);
    weekRankButton =
        button("周榜", 130, 48, 100, &RUXORanksViewController::onWeekRankButtonClicked);
    monthRankButton =
        button("月榜", 240, 48, 100, &RUXORanksViewController::onMonthRankButtonClicked);
    superRankButton =
        button("总榜", 350, 48, 100, &RUXORanksViewController::onSuperRankButtonClicked);
    // The two week buttons take the same places as the day and week period buttons, x 20 and 130.
    // pressKind keeps one set hidden while the other is shown.
    thisWeekButton = button("本周", 20, 48, 100, &RUXORanksViewController::onThisWeekButtonClicked);
    lastWeekButton =
        button("上周", 130, 48, 100, &RUXORanksViewController::onLastWeekButtonClicked);
    roomList = std::make_shared<ui::View>(ui::Rect{0, 92, 863, 656});
    rankingTableView = std::make_shared<ui::TableView>(roomList->bounds());
    roomList->addSubview(rankingTableView);
    // Added after the table so that it lies above it; it stays hidden until an answer arrives
    // without records.
    noRecordLabel = std::make_shared<ui::Label>(ui::Rect{0, 200, 863, 30});
    noRecordLabel->setText("暂无记录");
    noRecordLabel->setTextAlignment(ui::TextAlignment::Center);
    noRecordLabel->setHidden(true);
    roomList->addSubview(noRecordLabel);
    v->addSubview(roomList);
    setView(v);
}

void RUXORanksViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    // Must exist before the simulated press at the end of this method, because pressPeriod writes
    // the kind and period into it.
    requestParam = std::make_unique<service::HttpRequestRankListParam>();
    // The frame reaches 6 points past the list area on each side, so an 863 by 656 area gets an
    // 875 by 668 background. Index 0 puts it behind the table.
    auto bg = std::make_shared<ui::ImageView>(
        ui::Rect{-6, -6, roomList->bounds().size.width + 12, roomList->bounds().size.height + 12});
    bg->setImage(RUXOIconManager::frameImage("bg_roomlist.png", 10));
    roomList->insertSubviewAtIndex(bg, 0);
    for (auto* b : {topRichButton.get(), topStarButton.get(), topHotButton.get(),
                    topGiftStarButton.get(), topGiftRichButton.get()})
        b->setBackgroundImage(RUXOIconManager::frameImage("sc-bg-2.png"), ui::ControlStateSelected);
    for (auto* b : {todayRankButton.get(), weekRankButton.get(), monthRankButton.get(),
                    superRankButton.get(), thisWeekButton.get(), lastWeekButton.get()})
        b->setBackgroundImage(RUXOIconManager::frameImage("phb-bg-2.png"), ui::ControlStateSelected);
    rankingTableView->dataSource = this;
    rankingTableView->setDelegate(this);
    // pressKind ignores a button that is already selected, so the flag is cleared first to make
    // sure the initial list is requested. The table's data source is set before this for the
    // reload that follows the answer.
    topStarButton->setSelected(false);
    onTopStarButtonClicked(topStarButton.get());
}

// Selects one kind and swaps the row of buttons below it: four periods for the fan rankings, two
// weeks for the gift rankings. It then loads the first choice of that row. Pressing the kind
// already shown does nothing, so the chosen period is kept.
void RUXORanksViewController::pressKind(ui::Button* kind) {
    if (kind->isSelected()) return;
    for (auto* b : {topRichButton.get(), topStarButton.get(), topHotButton.get(),
                    topGiftStarButton.get(), topGiftRichButton.get()})
        b->setSelected(b == kind);
    // Read after the loop above, since giftKind looks at the flags that the loop has just set.
    const bool gift = giftKind();
    for (auto* b : {todayRankButton.get(), weekRankButton.get(), monthRankButton.get(),
                    superRankButton.get()})
        b->setHidden(gift);
    thisWeekButton->setHidden(!gift);
    lastWeekButton->setHidden(!gift);
    if (gift) {
        thisWeekButton->setSelected(false);
        onThisWeekButtonClicked(thisWeekButton.get());
    } else {
        // The day button may still be selected from the previous kind, and pressPeriod would then
        // return without a request. Going from performers by day to rich users by day relies on
        // this reset; the week button above needs it for the same reason.
        todayRankButton->setSelected(false);
        onTodayRankButtonClicked(todayRankButton.get());
    }
}

void RUXORanksViewController::onTopStarButtonClicked(ui::Control*) {
    pressKind(topStarButton.get());
}
void RUXORanksViewController::onTopRichButtonClicker(ui::Control*) {
    pressKind(topRichButton.get());
}
void RUXORanksViewController::onTopHotButtonClicker(ui::Control*) {
    pressKind(topHotButton.get());
}
void RUXORanksViewController::onTopGiftStarButtonClicked(ui::Control*) {
    pressKind(topGiftStarButton.get());
}
void RUXORanksViewController::onTopRichStarButtonClicker(ui::Control*) {
    pressKind(topGiftRichButton.get());
}

// Turns the selected buttons into request values. Rich users by month, for example, gives rankType
// 1 and slotType 2.
void RUXORanksViewController::pressPeriod(ui::Button* period) {
    if (period->isSelected()) return;
    hideErrorView(nullptr);
    hideErrorView(roomList.get());
    ui::Button* periods[4] = {todayRankButton.get(), weekRankButton.get(), monthRankButton.get(),
                              superRankButton.get()};
    // The position in the array is the slot sent to the server and later used by handleAnswer to
    // pick a list: day 0, week 1, month 2, overall 3. The three orders must stay the same.
    int slot = 0;
    for (int i = 0; i < 4; ++i) {
        periods[i]->setSelected(periods[i] == period);
        if (periods[i] == period) slot = i;
    }
    int rankType = -1;
    if (topStarButton->isSelected()) rankType = 0;
    if (topRichButton->isSelected()) rankType = 1;
    if (topHotButton->isSelected()) rankType = 2;
    // With a gift kind selected there is no matching rank type, so nothing is sent and
    // requestParam keeps its earlier values.
    if (rankType < 0) return;
    // The values stay in requestParam after sending, which is what lets a retry repeat the same
    // request.
    requestParam->rankType = rankType;
    requestParam->slotType = slot;
    requestRankListWithParam();
}

void RUXORanksViewController::onTodayRankButtonClicked(ui::Control*) {
    pressPeriod(todayRankButton.get());
}
void RUXORanksViewController::onWeekRankButtonClicked(ui::Control*) {
    pressPeriod(weekRankButton.get());
}
void RUXORanksViewController::onMonthRankButtonClicked(ui::Control*) {
    pressPeriod(monthRankButton.get());
}
void RUXORanksViewController::onSuperRankButtonClicked(ui::Control*) {
    pressPeriod(superRankButton.get());
}

// The gift counterpart of pressPeriod. Nothing is stored for a retry here, because fetchGiftList
// can be called again from the selected week button alone.
void RUXORanksViewController::pressWeek(ui::Button* week) {
    if (week->isSelected()) return;
    hideErrorView(nullptr);
    hideErrorView(roomList.get());
    thisWeekButton->setSelected(week == thisWeekButton.get());
    lastWeekButton->setSelected(week == lastWeekButton.get());
    fetchGiftList(week == thisWeekButton.get());
}

void RUXORanksViewController::onThisWeekButtonClicked(ui::Control*) {
    pressWeek(thisWeekButton.get());
}
void RUXORanksViewController::onLastWeekButtonClicked(ui::Control*) {
    pressWeek(lastWeekButton.get());
}

void RUXORanksViewController::requestRankListWithParam() {
    showLoadingViewOnRootViewController(plat::Localized("Loading..."));
    // A private copy goes to the queue, since another press may change requestParam while this
    // request runs. The same copy tells handleAnswer which list the answer belongs to.
    auto param = std::make_shared<service::HttpRequestRankListParam>(*requestParam);
    // The weak pointer keeps a pending request from holding the controller alive. If the
    // controller is gone when the answer arrives, the lock fails and the answer is dropped.
    std::weak_ptr<RUXORanksViewController> weak =
        std::static_pointer_cast<RUXORanksViewController>(shared_from_this());
    plat::DispatchQueue::CreateSerial("requestRankList")->Async([param, weak] {
        auto text = service::HttpSyncRequest::requestWithPostObject(*param);
        // Lists and views are touched on the main loop, so the answer is posted there instead of
        // being handled on the queue.
        plat::RunLoop::Main().Post([weak, text, param] {
            if (auto s = weak.lock())
                s->handleAnswer(text, param->rankType, param->slotType, false, false);
        });
    });
}

void RUXORanksViewController::fetchGiftList(bool thisWeek) {
    showLoadingViewOnRootViewController(plat::Localized("Loading..."));
    // Read before the work is queued, so a later change of tab cannot alter what this request asks
    // for: 0 for performers, 1 for users.
    const int userType = topGiftStarButton->isSelected() ? 0 : 1;
    std::weak_ptr<RUXORanksViewController> weak =
        std::static_pointer_cast<RUXORanksViewController>(shared_from_this());
    plat::DispatchQueue::CreateSerial(thisWeek ? "requestThisWeekGiftRankList"
                                               : "requestLastWeekGiftRankList")
        ->Async([weak, thisWeek, userType] {
            std::optional<std::string> text;
            // Each week has its own parameter type, which is why the request is built in two
            // branches that otherwise match.
            if (thisWeek) {
                service::HttpRequestThisWeekGiftListParam p;
                p.userType = userType;
                text = service::HttpSyncRequest::requestWithPostObject(p);
            } else {
                service::HttpRequestLastWeekGiftListParam p;
                p.userType = userType;
                text = service::HttpSyncRequest::requestWithPostObject(p);
            }
            plat::RunLoop::Main().Post([weak, text, thisWeek, userType] {
                // The user type travels as the kind. The slot is a filler 0, as gift answers are
                // sorted by user type and week.
                if (auto s = weak.lock()) s->handleAnswer(text, userType, 0, true, thisWeek);
            });
        });
}

// The user type still comes from the buttons: unless the performers' gift button is selected, the
// request is for users.
void RUXORanksViewController::requestThisWeekGiftRankList() {
    fetchGiftList(true);
}
void RUXORanksViewController::requestLastWeekGiftRankList() {
    fetchGiftList(false);
}

// The loops go over pointers so that the members themselves are cleared. Row counts come from
// these lists, so the table needs a reload afterwards.
void RUXORanksViewController::releaseArrayList() {
    for (auto* l : {&todayStarRankList, &todayRichRankList, &weekStarRankList, &weekRichRankList,
                    &monthStarRankList, &monthRichRankList, &superStarRankList, &superRichRankList,
                    &topHotList})
        l->clear();
    for (auto* l : {&thisWeekGiftStarList, &lastWeekGiftStarList, &thisWeekGiftRichList,
                    &lastWeekGiftRichList})
        l->clear();
}

// Handles both sorts of answer. For fan rankings, kind is the rank type 0 to 2 and slot the
// period, while thisWeek is ignored. For gifts, kind is the user type 0 or 1 and thisWeek picks
// the week, while slot is ignored.
void RUXORanksViewController::handleAnswer(const std::optional<std::string>& text, int kind,
                                           int slot, bool gift, bool thisWeek) {
    hideLoadingView();
    // The loading view was put up on the root controller, so it has to be taken down there too.
    // The cast gives null, and the step is skipped, when the root is of another class.
    if (auto* rootVC = dynamic_cast<RUXOBaseViewController*>(getRootViewController()))
        rootVC->hideLoadingView();
    std::optional<service::Json> answer;
    if (text) answer = service::parseJSONObject(*text);
    // No text and text that does not parse both become -1 and so take the same failure path as an
    // error code from the server.
    const int tag = answer ? service::answerTagCode(*answer) : -1;
    if (answer && tag != 0 && !gift)
        plat::Logf(plat::LogLevel::Warning, "ranks", "Request Rank List Failed With TagCode: %d",
                   tag);
    // Past this block the answer is known to hold a value, because a tag of 0 can only come from a
    // parsed one.
    if (tag != 0) {
        showToastViewOnRootViewController(plat::Localized("Loading Failed"));
        rankingTableView->setHidden(true);
        showErrorView(roomList.get());
        return;
    }
    const char* key = gift ? "giftStarList" : "roomList";
    // A missing key, a value that is not an array and an empty array all count as no records. The
    // lists keep what they had, but the table is hidden.
    if (!answer->contains(key) || !(*answer)[key].is_array() || (*answer)[key].empty()) {
        noRecordLabel->setHidden(false);
        rankingTableView->setHidden(true);
        return;
    }
    releaseArrayList();
    if (gift) {
        Gifts list;
        for (const auto& e : (*answer)[key]) {
            auto g = std::make_shared<service::RankedGift>();
            service::setJSONObjectValue(e, *g);
            // Gifts with a total below 1 are left out, so the list can be shorter than the array
            // received.
            if (g->total >= 1) list.push_back(g);
        }
        // Kind 1 with thisWeek false, for instance, fills lastWeekGiftRichList.
        Gifts* target = kind == 0 ? (thisWeek ? &thisWeekGiftStarList : &lastWeekGiftStarList)
                                  : (thisWeek ? &thisWeekGiftRichList : &lastWeekGiftRichList);
        *target = std::move(list);
    } else {
        Fans list;
        for (const auto& e : (*answer)[key]) {
            auto f = std::make_shared<service::RankedFans>();
            service::setJSONObjectValue(e, *f);
            list.push_back(f);
        }
        Fans* star[4] = {&todayStarRankList, &weekStarRankList, &monthStarRankList,
                         &superStarRankList};
        Fans* rich[4] = {&todayRichRankList, &weekRichRankList, &monthRichRankList,
                         &superRichRankList};
        // Keeps the index inside the two four-entry arrays. Kind 1 with slot 2 fills
        // monthRichRankList, while kind 2 goes to topHotList whatever the slot.
        slot = std::clamp(slot, 0, 3);
        Fans* target = kind == 0 ? star[slot] : kind == 1 ? rich[slot] : &topHotList;
        *target = std::move(list);
    }
    // Undoes what an earlier failure or empty answer did to the label and the table; the reload
    // comes last, once the new list is in place.
    noRecordLabel->setHidden(true);
    rankingTableView->setHidden(false);
    rankingTableView->reloadData();
}

// Finds the fan list for the selected kind and period, or null when a gift kind is selected. The
// popular ranking has one list for all periods, so its period buttons change the request but not
// the list read. The pointer refers to a member whose contents change with the next answer.
const RUXORanksViewController::Fans* RUXORanksViewController::currentFans() const {
    auto byPeriod = [&](const Fans& d, const Fans& w, const Fans& m, const Fans& s) -> const Fans* {
        if (todayRankButton->isSelected()) return &d;
        if (weekRankButton->isSelected()) return &w;
        if (monthRankButton->isSelected()) return &m;
        if (superRankButton->isSelected()) return &s;
        return nullptr;
    };
    if (topRichButton->isSelected())
        return byPeriod(todayRichRankList, weekRichRankList, monthRichRankList, superRichRankList);
    if (topStarButton->isSelected())
        return byPeriod(todayStarRankList, weekStarRankList, monthStarRankList, superStarRankList);
    if (topHotButton->isSelected()) return &topHotList;
    return nullptr;
}

// Null unless a gift kind and a week are both selected. As pressKind leaves a single kind
// selected, this and currentFans do not both return a list.
const RUXORanksViewController::Gifts* RUXORanksViewController::currentGifts() const {
    const bool stars = topGiftStarButton->isSelected();
    if (!stars && !topGiftRichButton->isSelected()) return nullptr;
    if (thisWeekButton->isSelected()) return stars ? &thisWeekGiftStarList : &thisWeekGiftRichList;
    if (lastWeekButton->isSelected()) return stars ? &lastWeekGiftStarList : &lastWeekGiftRichList;
    return nullptr;
}

int RUXORanksViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    if (const auto* f = currentFans()) return int(f->size());
    if (const auto* g = currentGifts()) return int(g->size());
    return 0;
}

void RUXORanksViewController::setUserRankCellWithDataAsRanked(UIRankTableViewCell* cell,
                                                              const service::RankedFans& fan,
                                                              int row) {
    cell->lblUserName->setText(fan.nickname.value_or(""));
    cell->lblUserID->setText("(" + std::to_string(fan.userId) + ")");
    cell->imgUserLv1->setImage(RUXOIconManager::getActorLevelIcon(fan.actorLevel));
    cell->imgUserLv2->setImage(RUXOIconManager::getRichLevelIcon(fan.richLevel));
    const bool rich = topRichButton->isSelected();
    // Just one of the two level icons is shown: the rich level on the rich users tab, the actor
    // level on the others.
    cell->imgUserLv1->setHidden(rich);
    cell->imgUserLv2->setHidden(!rich);
    if (rich) {
        // Moves the second icon to the x position of the hidden first one, so no gap is left
        // before it.
        auto f = cell->imgUserLv2->frame();
        f.origin.x = cell->imgUserLv1->frame().origin.x;
        cell->imgUserLv2->setFrame(f);
    }
    ui::SetRemoteBackgroundImage(cell->headIconBtn, fan.portrait_path_128,
                                 fan.gender == 1 ? "man-h" : "woman-h");
    cell->vipImageView->setHidden(true);
    // The first three rows get bands 3, 4 and 5, and each later row gets 6: row 0 gives
    // phb-bg-3.png, and row 7 is capped at phb-bg-6.png.
    cell->imgRankNumBand->setImage(
        RUXOIconManager::frameImage("phb-bg-" + std::to_string(std::min(row + 3, 6)) + ".png"));
    // Number images are used for ranks 1 to 10, so row 9 shows phb-10.png. Both branches set the
    // hidden flag because a reused cell keeps the state of its former row.
    if (row < 10) {
        cell->imgRankNum->setImage(gfx::ImageNamed("phb-" + std::to_string(row + 1) + ".png"));
        cell->imgRankNum->setHidden(false);
    } else {
        cell->imgRankNum->setHidden(true);
    }
}

void RUXORanksViewController::setGiftRankCellWithData(UIGiftRankTableViewCell* cell,
                                                      const service::RankedGift& gift) {
    ui::SetRemoteImage(cell->imgGift, gift.iphoneIcon, "");
    cell->lblGiftName->setText(gift.giftName.value_or(""));
    cell->lblGiftCount->setText(std::to_string(gift.total) + "个");
    cell->lblUserName->setText(gift.nickname.value_or(""));
    // The performers' gift tab shows the actor level and the users' tab the rich level. Both flags
    // are set each time, as the same cells serve both tabs.
    const bool stars = topGiftStarButton->isSelected();
    cell->imgUserLv1->setImage(RUXOIconManager::getActorLevelIcon(gift.actorLevel));
    cell->imgUserLv2->setImage(RUXOIconManager::getRichLevelIcon(gift.richLevel));
    cell->imgUserLv1->setHidden(!stars);
    cell->imgUserLv2->setHidden(stars);
}

ui::TableViewCellPtr RUXORanksViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                             ui::IndexPath ip) {
    // A non-null gift list decides the cell class. The two classes use separate reuse identifiers,
    // and the cast gives null when no fitting cell is waiting, in which case a new one is made.
    if (const auto* gifts = currentGifts()) {
        auto cell = std::dynamic_pointer_cast<UIGiftRankTableViewCell>(
            tv->dequeueReusableCellWithIdentifier("roomGiftTableViewCell"));
        if (!cell) cell = std::make_shared<UIGiftRankTableViewCell>();
        if (ip.row < int(gifts->size())) setGiftRankCellWithData(cell.get(), *(*gifts)[ip.row]);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<UIRankTableViewCell>(
        tv->dequeueReusableCellWithIdentifier("roomUserTableViewCell"));
    if (!cell) cell = std::make_shared<UIRankTableViewCell>();
    const auto* fans = currentFans();
    // A row beyond the list still gets a cell, only without new data, since the table must be
    // handed one.
    if (fans && ip.row < int(fans->size())) {
        // The tag carries the user id to tableViewDidSelectRowAtIndexPath, which opens the name
        // card from it.
        cell->setTag((*fans)[ip.row]->userId);
        setUserRankCellWithDataAsRanked(cell.get(), *(*fans)[ip.row], ip.row);
    }
    return cell;
}

void RUXORanksViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                               ui::IndexPath ip) {
    // Gift rows open no card; their cells are not given a user id as tag.
    if (giftKind()) return;
    tv->deselectRowAtIndexPath(ip, false);
    auto* cell = tv->cellForRowAtIndexPath(ip);
    // The user id is read from the cell, so without a cell there is nothing to open.
    if (!cell) return;
    auto card = ShellScreens::shared().makeNameCard(cell->tag());
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(this, card, card->view()->frame().size, true);
}

// Sends the request again directly. Going through pressPeriod or pressWeek would do nothing,
// because the button of the failed request is still selected. Fan rankings reuse the values left
// in requestParam.
void RUXORanksViewController::onRetryButtonTaped(ui::Control* sender) {
    RUXOBaseViewController::onRetryButtonTaped(sender);
    hideErrorView(roomList.get());
    if (topGiftStarButton->isSelected() || topGiftRichButton->isSelected())
        fetchGiftList(thisWeekButton->isSelected());
    else
        requestRankListWithParam();
}

// Slides the table below a strip as tall as a period button, or up to the top. With a view 748
// high and a button of 40, showing gives y 40 and height 708; hiding gives y 0 and height 748.
void RUXORanksViewController::showHideSubView(bool show) {
    auto table = rankingTableView;
    const double top = show ? todayRankButton->frame().size.height : 0;
    const double height = view()->bounds().size.height - top;
    // The block holds its own shared pointer to the table and does not need the controller.
    ui::View::animate(0.3, [table, top, height] {
        auto f = table->frame();
        f.origin.y = top;
        f.size.height = height;
        table->setFrame(f);
    });
}
