/*
 * Keeps two lists and the state that decides which rows the table shows, and is itself the table's
 * data source and delegate. After loadFromNib, reloadDataFromDataSource starts the first load, and
 * the dataReceived methods take in the answers and live changes. Row count, heights and cells are
 * worked out from the lists, iCurType, _bIsHasMore and userIDOfExpand, so a change to one of these
 * needs a table refresh to become visible.
 */
#pragma once
// The audience panel: the room's logged-in audience page by page with a
// guest summary row, and the room's administrators on a second tab. A tap
// on another user's row opens its strip of six actions.

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/TableView.h"
#include "room/panels/RoomLeftPanel.h"

namespace room {

class RoomAudienceListViewCell;
class LoadMoreView;

class RoomAudienceListView : public RoomLeftPanel,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
  public:
    static constexpr int kAdminTab = 1, kAudienceTab = 2;
    // Includes the 212 high operation strip, which addExpandView places at the bottom.
    static constexpr double kExpandedRowHeight = 306;
    // How removeExpandView finds the strip in a cell.
    static constexpr int kOperationViewTag = 5555;

    static std::shared_ptr<RoomAudienceListView> loadFromNib(const ui::Rect& frame);
    // Leaves the footer unset; loadFromNib completes the setup.
    explicit RoomAudienceListView(const ui::Rect& frame);
    ~RoomAudienceListView() override;

    void reloadDataFromDataSource() override;
    void dataReceivedForGuestInOut();
    void dataReceivedForAudienceInSortIndex(const std::shared_ptr<service::AudienceInfo>& user,
                                            int sortIndex);
    void dataReceivedForAudienceOut(int userId);
    void dataReceivedForAudienceListHasMoreDataFromStart(
        const std::vector<std::shared_ptr<service::AudienceInfo>>& list, bool hasMore,
        bool fromStart);
    void dataReceivedForAdminList(const std::vector<std::shared_ptr<service::AudienceInfo>>& list);

    // Tabs and the operation strip's six actions.
    void onBtManagerListClicked(ui::Control* sender);
    void onBtUserListClicked(ui::Control* sender);
    void viewUser(ui::Control* sender);
    void sendGiftToUser(ui::Control* sender);
    void sendMessageToUser(ui::Control* sender);
    void makeUserSilent(ui::Control* sender);
    void kickUser(ui::Control* sender);
    void fileUser(ui::Control* sender);

    void loadAudienceList();
    void loadAudienceListMore();
    void setupCellWithData(RoomAudienceListViewCell* cell, const service::AudienceInfo& user);
    void setupCellAsTourist(RoomAudienceListViewCell* cell);
    void addExpandView(RoomAudienceListViewCell* cell);
    void removeExpandView(RoomAudienceListViewCell* cell);
    int getGuestCount();
    // nullopt unless exactly one shown user matches.
    std::optional<std::string> getUserName(int userId) const;

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*,
                                                           ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

    // Holds the pages loaded so far in order; its size is the start of the next request.
    std::vector<std::shared_ptr<service::AudienceInfo>> arrAudience;
    // No value while the list is awaited, which shows as no rows.
    std::optional<std::vector<std::shared_ptr<service::AudienceInfo>>> arrAdmin;
    std::shared_ptr<ui::Button> btManagerList, btUserList;
    std::shared_ptr<ui::TableView> tblAudience;
    std::shared_ptr<LoadMoreView> _loadingView;
    // True while the server has further pages; it also holds back the guest row.
    bool _bIsHasMore = false;
    int userIDOfMe = -1;
    // -1 when no row is open.
    int userIDOfExpand = -1;
    int iCurType = kAudienceTab;

  private:
    void awakeFromNib();
    const std::vector<std::shared_ptr<service::AudienceInfo>>& shownList() const;
    // Stands in for arrAdmin while that has no value, so that shownList can return a reference.
    std::vector<std::shared_ptr<service::AudienceInfo>> empty_;
};

}  // namespace room
