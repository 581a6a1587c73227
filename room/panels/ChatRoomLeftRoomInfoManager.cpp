/*
 * Opens and closes the panels behind the left tabs and passes room data on to them. A selection
 * change builds a fresh panel for the new tab, fills it from the data source, then fades out the
 * previous one. Each tab has one slot, which stays filled until its fade ends, so a panel still
 * fading goes on receiving data.
 */
#include "room/panels/ChatRoomLeftRoomInfoManager.h"

#include "room/panels/RoomAudienceListView.h"
#include "room/panels/RoomAudienceRanks.h"
#include "room/panels/RoomBox.h"
#include "room/panels/RoomCarListView.h"

namespace room {

namespace {

// The panel slot of a tab id.
template <typename M>
auto SlotOf(M& m, int id) -> std::shared_ptr<RoomLeftPanel> {
    switch (id) {
        case 1:
            return m.audienceListView();
        case 2:
            return m.roomCarListView();
        case 3:
            return m.audienceRankListView();
        case 4:
            return m.roomBox();
        default:
            return nullptr;
    }
}

}  // namespace

ChatRoomLeftRoomInfoManager::ChatRoomLeftRoomInfoManager(ui::View* container,
                                                         RoomPanelDataSource* dataSource)
    : _viewParent(container), _dataSource(dataSource) {}

// A running fade holds its panel and can outlive the manager, so panels are cut off from the data
// source and taken off screen here instead of relying on the slots being released.
ChatRoomLeftRoomInfoManager::~ChatRoomLeftRoomInfoManager() {
    if (audienceRankListView_) audienceRankListView_->cancelRefreshTodayRankList();
    for (int id = 1; id <= 4; ++id)
        if (auto p = SlotOf(*this, id)) {
            p->setDataSource(nullptr);
            p->removeFromSuperview();
        }
}

// Tabs 1 and 3 share the wide size, 2 and 4 the narrow one; 0, meaning no selection, gives width
// 0.
double ChatRoomLeftRoomInfoManager::getWidthOfCurrentSelection(int id) {
    switch (id) {
        case 1:
        case 3:
            return 350;
        case 2:
        case 4:
            return 230;
        default:
            return 0;
    }
}

// Handles opening, switching and closing: (0, 2) only builds, (1, 3) builds 3 and then fades 1,
// and (3, 0) only fades. Without a container nothing is built or closed.
void ChatRoomLeftRoomInfoManager::leftButtonSelectionChangeFromTo(int from, int to) {
    if (from == to || !_viewParent) return;
    if (to >= 1 && to <= 4) {
        // The slot is still filled if this tab is reopened during its own fade. The old panel is
        // removed at once so that two panels of one tab never overlap.
        if (auto old = SlotOf(*this, to)) old->removeFromSuperview();
        std::shared_ptr<RoomLeftPanel> panel;
        // The size is read at this moment, so the container should have its new width before the
        // call.
        const ui::Rect frame = _viewParent->bounds();
        switch (to) {
            case 1:
                panel = audienceListView_ = RoomAudienceListView::loadFromNib(frame);
                break;
            case 2:
                panel = roomCarListView_ = RoomCarListView::loadFromNib(frame);
                break;
            case 3:
                panel = audienceRankListView_ = RoomAudienceRanks::loadFromNib(frame);
                break;
            default:
                panel = roomBox_ = RoomBox::loadFromNib(frame);
        }
        // The source must be set before the reload below, which fills the panel from it.
        panel->setDataSource(_dataSource);
        panel->setFrame(frame);
        _viewParent->addSubview(panel);
        panel->reloadDataFromDataSource();
    }
    if (from >= 1 && from <= 4) closePanel(from);
}

void ChatRoomLeftRoomInfoManager::closePanel(int id) {
    auto panel = SlotOf(*this, id);
    if (!panel) return;
    // Stops the rank refresh when closing begins, not when the fade ends and the slot is emptied.
    if (id == 3) audienceRankListView_->cancelRefreshTodayRankList();
    // The panel fades while the new one (already above it) takes its place;
    // only the same panel is dropped when the fade ends.
    std::weak_ptr<RoomLeftPanel> weak = panel;
    ui::View::animate(
        0.3, [panel] { panel->setAlpha(0.5); },
        [this, weak, id, alive = std::weak_ptr<int>(alive_)](bool) {
            // Locking keeps the panel alive through its removal and the slot comparison below.
            auto p = weak.lock();
            if (!p) return;
            p->removeFromSuperview();
            // The alive check must come first, since SlotOf reads the manager. A slot that differs
            // means the tab was reopened during the fade, and the newer panel has to stay.
            if (alive.expired() || SlotOf(*this, id) != p) return;
            switch (id) {
                case 1:
                    audienceListView_.reset();
                    break;
                case 2:
                    roomCarListView_.reset();
                    break;
                case 3:
                    audienceRankListView_.reset();
                    break;
                default:
                    roomBox_.reset();
            }
        });
}

// From here on, each call reaches a panel only if its slot is filled; nothing is queued for a
// panel opened later, which loads from the data source instead.
void ChatRoomLeftRoomInfoManager::dataReceivedForGuestInOut() {
    if (audienceListView_) audienceListView_->dataReceivedForGuestInOut();
}
void ChatRoomLeftRoomInfoManager::dataReceivedForAudienceInSortIndex(
    const std::shared_ptr<service::AudienceInfo>& user, int sortIndex) {
    if (audienceListView_) audienceListView_->dataReceivedForAudienceInSortIndex(user, sortIndex);
}
void ChatRoomLeftRoomInfoManager::dataReceivedForAudienceOut(int userId) {
    if (audienceListView_) audienceListView_->dataReceivedForAudienceOut(userId);
}
void ChatRoomLeftRoomInfoManager::dataReceivedForAudienceListHasMoreDataFromStart(
    const std::vector<std::shared_ptr<service::AudienceInfo>>& list, bool hasMore, bool fromStart) {
    if (audienceListView_)
        audienceListView_->dataReceivedForAudienceListHasMoreDataFromStart(list, hasMore,
                                                                           fromStart);
}
void ChatRoomLeftRoomInfoManager::dataReceivedForAdminList(
    const std::vector<std::shared_ptr<service::AudienceInfo>>& list) {
    if (audienceListView_) audienceListView_->dataReceivedForAdminList(list);
}
void ChatRoomLeftRoomInfoManager::onReceiveReflashTodayRankListMsg(
    const std::optional<std::vector<std::shared_ptr<service::RankedFans>>>& list) {
    if (audienceRankListView_) audienceRankListView_->onReceiveReflashTodayRankListMsg(list);
}
// With a park record the panel applies that change; a null one makes it reload everything from the
// data source.
void ChatRoomLeftRoomInfoManager::layoutParkView(const std::shared_ptr<service::ParkInfo>& park) {
    if (!roomCarListView_) return;
    if (park)
        roomCarListView_->parkInfoChanged(park);
    else
        roomCarListView_->reloadDataFromDataSource();
}
void ChatRoomLeftRoomInfoManager::onReceiveVODMsg(
    const std::vector<std::shared_ptr<service::VODList>>& songs) {
    if (roomBox_) roomBox_->onReceiveVODMsg(songs);
}
void ChatRoomLeftRoomInfoManager::onVODComplete(const std::string& text) {
    if (roomBox_) roomBox_->onVODComplete(text);
}
void ChatRoomLeftRoomInfoManager::onReceiveMaoXianMsg(
    const std::vector<std::shared_ptr<service::MaoXianInfo>>& list) {
    if (roomBox_) roomBox_->onReceiveMaoXianMsg(list);
}
void ChatRoomLeftRoomInfoManager::onMaoXianComplete(const std::string& text) {
    if (roomBox_) roomBox_->onMaoXianComplete(text);
}
void ChatRoomLeftRoomInfoManager::onSubscribeOnlineNotificatioin() {
    if (roomBox_) roomBox_->onSubscribeOnlineNotificatioin();
}

}  // namespace room
