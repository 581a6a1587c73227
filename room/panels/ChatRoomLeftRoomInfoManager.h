#pragma once
// Builds the panel of the selected left tab in the panel container, removes
// the panel of the tab left, and forwards the room's socket data to whichever
// panel is open (data for a closed panel is dropped).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "room/panels/RoomPanelDataSource.h"
#include "service/ListRecords.h"

namespace ui {
class View;
}

namespace room {

class RoomAudienceListView;
class RoomAudienceRanks;
class RoomCarListView;
class RoomBox;

class ChatRoomLeftRoomInfoManager {
  public:
    ChatRoomLeftRoomInfoManager(ui::View* container, RoomPanelDataSource* dataSource);
    ~ChatRoomLeftRoomInfoManager();

    void leftButtonSelectionChangeFromTo(int from, int to);
    static double getWidthOfCurrentSelection(int id);

    void dataReceivedForGuestInOut();
    void dataReceivedForAudienceInSortIndex(const std::shared_ptr<service::AudienceInfo>& user,
                                            int sortIndex);
    void dataReceivedForAudienceOut(int userId);
    void dataReceivedForAudienceListHasMoreDataFromStart(
        const std::vector<std::shared_ptr<service::AudienceInfo>>& list, bool hasMore,
        bool fromStart);
    void dataReceivedForAdminList(const std::vector<std::shared_ptr<service::AudienceInfo>>& list);
    void onReceiveReflashTodayRankListMsg(
        const std::optional<std::vector<std::shared_ptr<service::RankedFans>>>& list);
    void layoutParkView(const std::shared_ptr<service::ParkInfo>& park);
    void onReceiveVODMsg(const std::vector<std::shared_ptr<service::VODList>>& songs);
    void onVODComplete(const std::string& text);
    void onReceiveMaoXianMsg(const std::vector<std::shared_ptr<service::MaoXianInfo>>& list);
    void onMaoXianComplete(const std::string& text);
    void onSubscribeOnlineNotificatioin();

    const std::shared_ptr<RoomAudienceListView>& audienceListView() const {
        return audienceListView_;
    }
    const std::shared_ptr<RoomAudienceRanks>& audienceRankListView() const {
        return audienceRankListView_;
    }
    const std::shared_ptr<RoomCarListView>& roomCarListView() const { return roomCarListView_; }
    const std::shared_ptr<RoomBox>& roomBox() const { return roomBox_; }

  private:
    void closePanel(int id);
    ui::View* _viewParent;             // not owned
    RoomPanelDataSource* _dataSource;  // not owned
    std::shared_ptr<RoomAudienceListView> audienceListView_;
    std::shared_ptr<RoomAudienceRanks> audienceRankListView_;
    std::shared_ptr<RoomCarListView> roomCarListView_;
    std::shared_ptr<RoomBox> roomBox_;
    // Lets a fade that outlives the manager see that it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace room
