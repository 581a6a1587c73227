/*
 * Shows a room's people in one table that two tabs switch between the paged audience and the
 * administrators. Requests go out through dataSource_; answers and live changes come back through
 * the dataReceived methods, which update arrAudience or arrAdmin and refresh the table. The table
 * callbacks read through shownList(), which follows iCurType, so the tab must be set before a load
 * or reload. The open row is remembered by user id in userIDOfExpand, not by row number, and the
 * six actions send that id. Build the panel with loadFromNib, since awakeFromNib creates the
 * footer that later calls rely on.
 */
#include "room/panels/RoomAudienceListView.h"

#include <cmath>

#include "app/RUXOIconManager.h"
#include "platform/graphics/NamedImages.h"
#include "room/panels/LoadMoreView.h"
#include "room/panels/RoomAudienceListViewCell.h"
#include "room/views/RemoteImage.h"

namespace room {

namespace {

std::shared_ptr<ui::Button> TabButton(const ui::Rect& r, const std::string& title) {
    auto b = std::make_shared<ui::Button>(r);
    b->setTitle(title);
    b->setTitleColor(ui::Color::RGBA(90 / 255.0, 65 / 255.0, 58 / 255.0, 1));
    b->setBackgroundImage(gfx::ImageNamed("fj-bg-7-1.png"), ui::ControlStateSelected);
    return b;
}

// The operation strip of an expanded row, as its interface file lays it out.
std::shared_ptr<ui::View> OperationView(RoomAudienceListView* owner) {
    auto strip = std::make_shared<ui::View>(ui::Rect(0, 0, 350, 212));
    auto bg = std::make_shared<ui::ImageView>(strip->bounds());
    // Lets addExpandView find this background again to put the stretched picture on it.
    bg->setTag(1);
    bg->setBackgroundColor(ui::Color::RGBA(0.99, 0.86, 0.9, 1));
    strip->addSubview(bg);
    using Act = void (RoomAudienceListView::*)(ui::Control*);
    // The order here fixes each button's place in the grid, and the member pointers let one loop
    // wire them all.
    static const struct {
        const char* title;
        Act act;
    } kActions[] = {{"查看资料", &RoomAudienceListView::viewUser},
                    {"送礼物", &RoomAudienceListView::sendGiftToUser},
                    {"对TA说", &RoomAudienceListView::sendMessageToUser},
                    {"禁言", &RoomAudienceListView::makeUserSilent},
                    {"踢出房间", &RoomAudienceListView::kickUser},
                    {"举报", &RoomAudienceListView::fileUser}};
    // Three columns and two rows: i = 4 is column 1, row 1, so its button sits at x = 20 + 108 =
    // 128, y = 30 + 86 = 116.
    for (int i = 0; i < 6; ++i) {
        auto b =
            std::make_shared<ui::Button>(ui::Rect(20 + (i % 3) * 108, 30 + (i / 3) * 86, 96, 64));
        b->setTitle(std::string(kActions[i].title));
        b->setTitleColor(ui::Color::RGBA(0.55, 0.2, 0.32, 1));
        b->setBackgroundColor(ui::Color::White(1, 0.7));
        b->layer().cornerRadius = 6;
        b->setTag(100 + i);
        Act act = kActions[i].act;
        b->addTarget(
            owner, [owner, act](ui::Control* s) { (owner->*act)(s); },
            ui::ControlEventTouchUpInside);
        strip->addSubview(b);
    }
    return strip;
}

}  // namespace

// The second step is needed: without awakeFromNib _loadingView stays null, and the paging code and
// the audience answer use it without a check.
std::shared_ptr<RoomAudienceListView> RoomAudienceListView::loadFromNib(const ui::Rect& frame) {
    auto v = std::make_shared<RoomAudienceListView>(frame);
    v->awakeFromNib();
    return v;
}

RoomAudienceListView::RoomAudienceListView(const ui::Rect& frame) : RoomLeftPanel(frame) {
    btManagerList = TabButton(ui::Rect(10, 8, 165, 40), "管理员");
    btUserList = TabButton(ui::Rect(175, 8, 165, 40), "观众");
    btManagerList->addTarget(
        this, [this](ui::Control* s) { onBtManagerListClicked(s); }, ui::ControlEventTouchUpInside);
    btUserList->addTarget(
        this, [this](ui::Control* s) { onBtUserListClicked(s); }, ui::ControlEventTouchUpInside);
    addSubview(btManagerList);
    addSubview(btUserList);
    tblAudience = addListBelowTabs(this, 56);
}

// tblAudience is shared, so it could outlive the panel and call into it if these two pointers
// stayed set.
RoomAudienceListView::~RoomAudienceListView() {
    tblAudience->dataSource = nullptr;
    tblAudience->setDelegate(nullptr);
}

void RoomAudienceListView::awakeFromNib() {
    addPatternBackground();
    _loadingView = std::make_shared<LoadMoreView>(ui::Rect(0, 0, 358, 0));
    tblAudience->setTableFooterView(_loadingView);
    btManagerList->setSelected(false);
    btUserList->setSelected(false);
    arrAudience.clear();
}

// Starts the panel afresh on the audience tab. The tab is set by hand because onBtUserListClicked
// returns early when that tab is already current. With nobody logged in userIDOfMe stays -1.
void RoomAudienceListView::reloadDataFromDataSource() {
    if (!dataSource_) return;
    userIDOfMe = -1;
    if (auto me = dataSource_->getLoginedUserID()) userIDOfMe = *me;
    userIDOfExpand = -1;
    iCurType = kAudienceTab;
    btUserList->setSelected(true);
    btManagerList->setSelected(false);
    loadAudienceList();
}

// Returns a reference into the panel's own lists, so it must not be kept across a change to them.
// Before the administrators have arrived it refers to empty_, which gives a table without rows.
const std::vector<std::shared_ptr<service::AudienceInfo>>& RoomAudienceListView::shownList() const {
    if (iCurType == kAudienceTab) return arrAudience;
    return arrAdmin ? *arrAdmin : empty_;
}

void RoomAudienceListView::loadAudienceList() {
    if (iCurType == kAudienceTab) {
        // If the first page cannot be asked for, the rows and the expansion stay as they were.
        if (!dataSource_ || !dataSource_->getRoomAudienceList(0)) return;
        _bIsHasMore = false;
        arrAudience.clear();
    } else {
        if (dataSource_) dataSource_->getRoomAdminList();
        // Without a value the tab shows no rows until dataReceivedForAdminList fills it.
        // arrAudience is left alone, as that method looks at its first entry for the owner.
        arrAdmin.reset();
    }
    userIDOfExpand = -1;
    tblAudience->reloadData();
}

// The number of people already held is the start of the next page: with 40 loaded it asks from 40.
// The administrators are not paged.
void RoomAudienceListView::loadAudienceListMore() {
    if (iCurType != kAudienceTab || !dataSource_) return;
    dataSource_->getRoomAudienceList(static_cast<int>(arrAudience.size()));
}

// A tap on the current tab is ignored, so it does not fetch again. iCurType has to change before
// loadAudienceList, which chooses the request by it.
void RoomAudienceListView::onBtManagerListClicked(ui::Control*) {
    if (iCurType == kAdminTab) return;
    iCurType = kAdminTab;
    btManagerList->setSelected(true);
    btUserList->setSelected(false);
    loadAudienceList();
}

void RoomAudienceListView::onBtUserListClicked(ui::Control*) {
    if (iCurType == kAudienceTab) return;
    iCurType = kAudienceTab;
    btUserList->setSelected(true);
    btManagerList->setSelected(false);
    loadAudienceList();
}

int RoomAudienceListView::getGuestCount() {
    if (!dataSource_) return 0;
    return dataSource_->getGuestCount().value_or(0);
}

// Gives a name only when exactly one shown person has the id; no match or two matches give
// nullopt, and so does a single match without a nickname.
std::optional<std::string> RoomAudienceListView::getUserName(int userId) const {
    const service::AudienceInfo* found = nullptr;
    int matches = 0;
    for (const auto& u : shownList())
        if (u && u->userId == userId) ++matches, found = u.get();
    if (matches != 1) return std::nullopt;
    return found->nickname;
}

int RoomAudienceListView::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    const int n = static_cast<int>(shownList().size());
    // The guest row follows the last person, so it waits until all pages are in. With 30 people, 5
    // guests and no more pages there are 31 rows, and row 30 is the guests'; while more pages
    // remain there are 30.
    if (iCurType == kAudienceTab && getGuestCount() > 0 && !_bIsHasMore) return n + 1;
    return n;
}

std::optional<double> RoomAudienceListView::tableViewHeightForRowAtIndexPath(ui::TableView*,
                                                                             ui::IndexPath ip) {
    // The guest row lies past the end of the list, so it fails the first test and gets the normal
    // height.
    const auto& list = shownList();
    if (ip.row < static_cast<int>(list.size()) && list[static_cast<size_t>(ip.row)] &&
        list[static_cast<size_t>(ip.row)]->userId == userIDOfExpand)
        return kExpandedRowHeight;
    return RoomAudienceListViewCell::kRowHeight;
}

ui::TableViewCellPtr RoomAudienceListView::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                          ui::IndexPath ip) {
    std::shared_ptr<RoomAudienceListViewCell> cell =
        std::dynamic_pointer_cast<RoomAudienceListViewCell>(
            tv->dequeueReusableCellWithIdentifier(RoomAudienceListViewCell::kReuseIdentifier));
    if (cell) {
        // A reused cell may still carry the strip of the row it showed before; it comes off before
        // this row decides whether it needs one.
        removeExpandView(cell.get());
    } else {
        cell = RoomAudienceListViewCell::loadFromNib();
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    const auto& list = shownList();
    const size_t n = list.size();
    if (ip.row < static_cast<int>(n)) {
        // Used without a null check: the dataReceived methods keep null entries out of both lists.
        const auto& u = list[static_cast<size_t>(ip.row)];
        if (u->userId == userIDOfExpand) addExpandView(cell.get());
        setupCellWithData(cell.get(), *u);
    } else {
        setupCellAsTourist(cell.get());
    }
    // Two rows before the end of what is loaded, ask for the next page.
    if (iCurType == kAudienceTab && _bIsHasMore &&
        static_cast<unsigned>(ip.row) > static_cast<unsigned>(n - 2)) {
        // The test is met by the last loaded row: with 20 people n - 2 is 18, so row 19 asks and
        // row 18 does not. The guest row never asks, because it exists only when no more pages
        // remain.
        _loadingView->showLoadingView(true);
        loadAudienceListMore();
    }
    return cell;
}

void RoomAudienceListView::tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) {
    const auto& list = shownList();
    // The guest row has no user behind it, so a tap there does nothing.
    if (ip.row < 0 || ip.row >= static_cast<int>(list.size())) return;
    const int id = list[static_cast<size_t>(ip.row)]->userId;
    if (id == userIDOfMe) return;
    // Both the tapped row and the one open before change height, so both are reloaded. With user 7
    // open in row 2, a tap on user 9 in row 5 reloads rows 5 and 2.
    std::vector<ui::IndexPath> rows{{0, ip.row}};
    if (userIDOfExpand != -1 && userIDOfExpand != id)
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] && list[i]->userId == userIDOfExpand) {
                rows.push_back({0, static_cast<int>(i)});
                break;
            }
    // Changed only after the loop above, which needs the old id to find the old row. A second tap
    // on the open row sets -1, which closes it; the reload then reads the new value.
    userIDOfExpand = (id == userIDOfExpand) ? -1 : id;
    tblAudience->reloadRowsAtIndexPaths(rows, ui::TableView::RowAnimation::Fade);
}

void RoomAudienceListView::addExpandView(RoomAudienceListViewCell* cell) {
    auto strip = OperationView(this);
    if (auto* bg = strip->viewWithTagAs<ui::ImageView>(1))
        if (auto img = gfx::ImageNamed("fj-bg-6.png")) bg->setImage(img->StretchableCopy(18, 20));
    const ui::Size s = strip->bounds().size;
    // Placed at the bottom of the open row: 306 - 212 gives y = 94, which leaves the user's
    // details visible above it.
    strip->setFrame(ui::Rect(0, kExpandedRowHeight - s.height, s.width, s.height));
    strip->setTag(kOperationViewTag);
    cell->contentView()->addSubview(strip);
}

// Does nothing on a cell without a strip, so it can be called on each reused cell.
void RoomAudienceListView::removeExpandView(RoomAudienceListViewCell* cell) {
    if (auto* strip = cell->contentView()->viewWithTag(kOperationViewTag))
        strip->removeFromSuperview();
}

void RoomAudienceListView::setupCellWithData(RoomAudienceListViewCell* c,
                                             const service::AudienceInfo& u) {
    const std::string name = u.nickname.value_or("");
    // The label shrinks to its text, up to 180, so that the icons can follow the name directly.
    double width = std::min(180.0, gfx::MeasureText(name, ui::Font::System(18)).width);
    ui::Rect f = c->lblUserName->frame();
    f.size.width = width;
    c->lblUserName->setFrame(f);
    c->lblUserName->setText(name);
    // The right end of the name in whole points: an origin of 80.5 and a width of 60.7 give
    // floor(80 + 60.7) = 140.
    const double x = std::floor(std::floor(f.origin.x) + width);
    // A lucky id from 1 up takes the place of the user id. Both branches set all three views,
    // since a reused cell still shows the last user's values.
    if (u.luckyId >= 1) {
        c->lblUserID->setText("");
        c->lblLuckyId->setText(std::to_string(u.luckyId));
        c->imgLuckyId->setHidden(false);
    } else {
        c->lblUserID->setText("(" + std::to_string(u.userId) + ")");
        c->lblLuckyId->setText("");
        c->imgLuckyId->setHidden(true);
    }
    // Where the device icon goes. With the name ending at 140 it is 144; a QQ VIP icon 20 wide
    // goes there instead and pushes the device icon to 140 + 4 + 20 + 4 = 168.
    double next = x + 4;
    if (u.qqVipExpireTime > 0) {
        ui::Rect q = c->imgQQVip->frame();
        q.origin.x = x + 4;
        c->imgQQVip->setFrame(q);
        c->imgQQVip->setHidden(false);
        c->lblUserName->setTextColor(ui::Color::RGBA(1, 0, 0, 1));
        next = x + 4 + q.size.width + 4;
    } else {
        c->imgQQVip->setHidden(true);
        c->lblUserName->setTextColor(ui::Color::RGBA(90 / 255.0, 65 / 255.0, 58 / 255.0, 1));
    }
    switch (u.platform) {
        case 1:
            c->imgUserDevice->setHidden(true);
            break;
        case 2:
            c->imgUserDevice->setImage(gfx::ImageNamed("fj-phone.png"));
            c->imgUserDevice->setHidden(false);
            break;
        case 3:
            c->imgUserDevice->setImage(gfx::ImageNamed("fj-iPhone.png"));
            c->imgUserDevice->setHidden(false);
            break;
        case 4:
            c->imgUserDevice->setImage(gfx::ImageNamed("fj-ipad.png"));
            c->imgUserDevice->setHidden(false);
            break;
        default:
            break;
    }
    ui::Rect d = c->imgUserDevice->frame();
    d.origin.x = next;
    c->imgUserDevice->setFrame(d);
    c->imgUserLv1->setImage(RUXOIconManager::getActorLevelIcon(u.actorLevel));
    c->imgUserLv2->setImage(RUXOIconManager::getRichLevelIcon(u.richLevel));
    c->imgUserLv1->setHidden(false);
    c->imgUserLv2->setHidden(false);
    SetRemoteButtonBackground(c->headIconBtn, u.portrait_path_128,
                              std::string(u.gender == 1 ? "man-h.png" : "woman-h.png"));
    // The super VIP test comes first, so a user who passes both tests gets the vip-1 picture.
    if (u.isSuperVip()) {
        c->vipImageView->setImage(gfx::ImageNamed("vip-1"));
        c->vipImageView->setHidden(false);
    } else if (u.isVip()) {
        c->vipImageView->setImage(gfx::ImageNamed("vip-2"));
        c->vipImageView->setHidden(false);
    } else {
        c->vipImageView->setHidden(true);
    }
    // The arrow hints that a row opens, and tableViewDidSelectRowAtIndexPath ignores a tap on
    // one's own row.
    c->dropDownArraw->setHidden(u.userId == userIDOfMe);
}

void RoomAudienceListView::setupCellAsTourist(RoomAudienceListViewCell* c) {
    c->lblUserName->setText("游客");
    c->lblUserName->setTextColor(ui::Color::RGBA(90 / 255.0, 65 / 255.0, 58 / 255.0, 1));
    c->lblUserID->setText("共 " + std::to_string(getGuestCount()) + " 位");
    c->lblLuckyId->setText("");
    c->imgLuckyId->setHidden(true);
    c->imgQQVip->setHidden(true);
    // Comes before the fixed picture, so that a portrait still loading for the cell's former user
    // does not replace it.
    CancelRemoteImage(c->headIconBtn.get());
    c->headIconBtn->setBackgroundImage(gfx::ImageNamed("youke.png"), ui::ControlStateNormal);
    for (auto* v : {c->imgUserDevice.get(), c->imgUserLv1.get(), c->imgUserLv2.get(),
                    c->vipImageView.get(), c->dropDownArraw.get()})
        v->setHidden(true);
}

void RoomAudienceListView::dataReceivedForAudienceListHasMoreDataFromStart(
    const std::vector<std::shared_ptr<service::AudienceInfo>>& list, bool hasMore, bool fromStart) {
    // A first page replaces what is held, and a later page is added at the end.
    if (fromStart) arrAudience.clear();
    for (const auto& u : list)
        if (u) arrAudience.push_back(u);
    // Set before the reload, because the row count uses it to decide on the guest row.
    _bIsHasMore = hasMore;
    _loadingView->showLoadingView(false);
    tblAudience->reloadData();
}

void RoomAudienceListView::dataReceivedForAdminList(
    const std::vector<std::shared_ptr<service::AudienceInfo>>& list) {
    // Even an empty answer gives arrAdmin a value, and the assignment drops the former entries, so
    // repeated answers do not add up.
    arrAdmin = std::vector<std::shared_ptr<service::AudienceInfo>>();
    // The room's owner, when the audience list leads with it, heads the administrators.
    if (!arrAudience.empty() && arrAudience.front()->identity == 3)
        arrAdmin->push_back(arrAudience.front());
    for (const auto& u : list)
        if (u) arrAdmin->push_back(u);
    tblAudience->reloadData();
}

void RoomAudienceListView::dataReceivedForAudienceInSortIndex(
    const std::shared_ptr<service::AudienceInfo>& u, int sortIndex) {
    if (!u) return;
    if (dataSource_)
        if (auto me = dataSource_->getLoginedUserID()) userIDOfMe = *me;
    if (iCurType == kAudienceTab) {
        // A negative index turns into a very large unsigned number and so fails the range test
        // below.
        const unsigned i = static_cast<unsigned>(sortIndex);
        const size_t n = arrAudience.size();
        // With 20 people loaded and more to come, index 20 is refused, since that place belongs to
        // a page not yet fetched. With everything loaded, index 20 adds the newcomer at the end.
        const bool insert = _bIsHasMore ? i < n : i <= n;
        if (!insert) return;
        arrAudience.insert(arrAudience.begin() + i, u);
        tblAudience->reloadData();
    } else if (u->identity == 2 && dataSource_) {
        // The position does not apply to this tab, so the administrators are fetched again. The
        // audience needs no update here, as choosing its tab loads it anew.
        dataSource_->getRoomAdminList();
    }
}

// Only the list on show is searched, and only the first match is removed. The method returns
// straight after erase, which makes the iterator invalid.
void RoomAudienceListView::dataReceivedForAudienceOut(int userId) {
    auto& list = iCurType == kAudienceTab ? arrAudience : (arrAdmin ? *arrAdmin : empty_);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it && (*it)->userId == userId) {
            list.erase(it);
            tblAudience->reloadData();
            return;
        }
}

void RoomAudienceListView::dataReceivedForGuestInOut() {
    // No guest row is on show on the other tab or while pages remain, so there is nothing to
    // refresh.
    if (iCurType != kAudienceTab || _bIsHasMore) return;
    // A count to or from 0 adds or takes away the guest row: the whole table
    // is brought up to date. Otherwise the row alone shows the new count.
    if (tableViewNumberOfRowsInSection(tblAudience.get(), 0) !=
        tblAudience->numberOfRowsInSection(0))
        return tblAudience->reloadData();
    // The guest row's index equals the number of people: with 30 loaded it is row 30.
    if (getGuestCount() > 0)
        tblAudience->reloadRowsAtIndexPaths({{0, static_cast<int>(arrAudience.size())}},
                                            ui::TableView::RowAnimation::None);
}

// The six actions need no user from their button: the strip sits only in the open row, so
// userIDOfExpand is the user meant.
void RoomAudienceListView::viewUser(ui::Control*) {
    if (dataSource_) dataSource_->onAudienceViewUserClicked(userIDOfExpand);
}
void RoomAudienceListView::sendGiftToUser(ui::Control*) {
    // An empty name is sent when getUserName finds no single match; the id is still passed.
    if (dataSource_)
        dataSource_->onAudienceGiftBtnClickedAndName(userIDOfExpand,
                                                     getUserName(userIDOfExpand).value_or(""));
}
void RoomAudienceListView::sendMessageToUser(ui::Control*) {
    if (dataSource_)
        dataSource_->onAudienceChatBtnClickedAndName(userIDOfExpand,
                                                     getUserName(userIDOfExpand).value_or(""));
}
void RoomAudienceListView::makeUserSilent(ui::Control*) {
    if (dataSource_) dataSource_->onAudienceSilenceBtnClicked(userIDOfExpand);
}
void RoomAudienceListView::kickUser(ui::Control*) {
    if (dataSource_)
        dataSource_->onAudienceKickBtnClickedAndName(userIDOfExpand,
                                                     getUserName(userIDOfExpand).value_or(""));
}
void RoomAudienceListView::fileUser(ui::Control*) {
    if (dataSource_) dataSource_->onAudienceReportBtnClicked(userIDOfExpand);
}

}  // namespace room
