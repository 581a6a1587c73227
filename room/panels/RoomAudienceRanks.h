/*
 * Declares a panel that is data source and delegate of its own table, so one set of rows serves
 * all four tabs. Users of the class call reloadDataFromDataSource to start on today's tab and hand
 * socket answers to onReceiveReflashTodayRankListMsg. The rest follows from taps on the tabs and
 * from the refresh timer.
 */
#pragma once
// The fans ranking panel: who spent most on the performer today (over the
// chat socket, asked again 5 seconds after each answer while shown), this
// week, this month and of all time (static lists, fetched once per panel).

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableView.h"
#include "room/panels/RoomLeftPanel.h"

namespace service {
class HttpRequestFansRankListParam;
}

namespace room {

class RoomAudienceListViewCell;

class RoomAudienceRanks : public RoomLeftPanel,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
  public:
    static constexpr double kTodayRefreshDelay = 5.0;
    // Used to find the two views added to a reused cell, so both must differ from other tags in
    // its content view.
    static constexpr int kAmountLabelTag = 1000, kRankBadgeTag = 1001;
    using Fans = std::vector<std::shared_ptr<service::RankedFans>>;

    static std::shared_ptr<RoomAudienceRanks> loadFromNib(const ui::Rect& frame);
    explicit RoomAudienceRanks(const ui::Rect& frame);
    ~RoomAudienceRanks() override;

    void reloadDataFromDataSource() override;
    void onReceiveReflashTodayRankListMsg(const std::optional<Fans>& list);
    void refreshTodayRankList();
    void cancelRefreshTodayRankList();
    void requestFansRankListWithParam(const service::HttpRequestFansRankListParam& param);

    void onBtFanRankClicked(ui::Control* sender);
    void onBtWeekRankClicked(ui::Control* sender);
    void onBtMonthRankClicked(ui::Control* sender);
    void onBtSuperRankClicked(ui::Control* sender);
    // The rank counts from 1 and picks the badge image.
    void setupCellWithDataAsRanked(RoomAudienceListViewCell* cell, const service::RankedFans& fan,
                                   int rank);

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return 94;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

    // The user whose fans are ranked, taken from the data source's room id; the HTTP requests send
    // it.
    int userId = 0;
    std::shared_ptr<ui::Button> btFanRank, btWeekRank, btMonthRank, btSuperRank;
    std::shared_ptr<ui::TableView> tblAudience;
    Fans arrAudience;
    // Unset means not loaded yet. An empty answer leaves it unset.
    std::optional<Fans> weekRankArray, monthRankArray, superRankArray;
    // 1 today, 2 week, 3 month, 4 overall.
    int iCurType = 1;
    bool isRefreshScheduled() const { return refreshTimer_ != 0; }

  private:
    void awakeFromNib();
    void selectTab(int type);
    void otherTab(int type);
    void answerArrived(int slotType, const std::optional<std::string>& text);
    const Fans* currentList() const;
    // 0 when no refresh is waiting.
    plat::RunLoop::TimerId refreshTimer_ = 0;
};

}  // namespace room
