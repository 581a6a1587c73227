#pragma once
// The room hall: the rooms of the selected category as a grid of tiles (three
// large, then rows of four), paged from the server, refreshed every 300 s and
// on a pull-down; opens rooms and runs the one start-up login of the run.

#include <memory>
#include <vector>

#include "app/ActivityView.h"
#include "app/PullRefreshHeaderView.h"
#include "app/RUXOBaseViewController.h"
#include "app/RUXORoomsCatagoryViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableView.h"
#include "service/HttpAsyncRequest.h"
#include "service/UserInfo.h"

class RUXOViewContollerManager;

// One room tile.
class RoomView : public ui::View {
  public:
    RoomView();
    std::shared_ptr<ui::Button> roomBtn;
    std::shared_ptr<ui::ImageView> headImageView, actorImageView, liveImageView, newImageView;
    std::shared_ptr<ui::Label> nickNameLaebl, audienceLabel;
    std::shared_ptr<ui::View> viewLabel;
    void layoutSubviews() override;
};

class RoomTableViewCell : public ui::TableViewCell {
  public:
    using ui::TableViewCell::TableViewCell;
    ui::Point ptLast;
    bool builtForFirstRow = false;
    std::vector<std::shared_ptr<RoomView>> tiles;
    std::shared_ptr<ui::View> whiteBackground;
    void touchesBegan(const ui::TouchSet& t) override;
};

class RUXORoomsViewController : public RUXOBaseViewController,
                                public service::HttpAsyncRequestDelegate,
                                public RoomsCatagoryDelegate,
                                public ActivityViewDelegate,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public PullRefreshHeaderDelegate {
  public:
    static constexpr double kRefreshInterval = 300;
    static constexpr int kFirstPageRooms = 35;
    static constexpr int kPageRooms = 32;

    RUXORoomsViewController();
    ~RUXORoomsViewController() override;

    std::shared_ptr<service::HttpAsyncRequest> _model;
    std::shared_ptr<ui::TableView> _mainTableView;
    std::shared_ptr<ui::Button> _taskBtn, searchBtn;
    int NowpageIndex = 0;
    int SumpageTotal = 0;
    bool Judgetheload = false;
    std::shared_ptr<ui::View> foolerView;
    std::shared_ptr<ui::ActivityIndicatorView> HotWheels;
    std::shared_ptr<ui::Label> LoadingLable;
    bool _reloading = false;
    plat::RunLoop::TimerId timer = 0;
    std::shared_ptr<ui::View> roomList;
    std::shared_ptr<ui::Label> onlineCount;
    std::shared_ptr<ui::TableView> catalogTableView;
    std::shared_ptr<RUXORoomsCatagoryViewController> _catalogs;
    RUXOViewContollerManager* vcMgr = nullptr;  // not owned
    std::vector<std::shared_ptr<service::UserRoomInfo>> arrOfRoomList;
    int catalogId = 0;
    std::shared_ptr<ActivityView> activityView;
    std::shared_ptr<PullRefreshHeaderView> _refreshHeaderView;
    std::shared_ptr<ui::ImageView> taskIcon;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void refreshTableView(bool showLoading);
    void sendcheckvesionrequest(int page);
    void GetresultWitherror(const std::optional<std::string>& result,
                            const service::HttpError* error) override;
    void catagorySelectionChanged(int catalogId) override;
    void setDefaultCatalog();
    void updateUserCount();
    void onRoomObjClicked(const std::shared_ptr<service::UserRoomInfo>& room);
    void tryAutoLogin();
    void autoLoginDidCompleted(bool success) override;
    void activityViewReadyToShow(ActivityView* view) override;
    void activityViewClosed(ActivityView* view) override;
    void onTaskBtnClicked();
    void onSearchBtnClicked();
    void onRetryButtonTaped(ui::Control* sender) override;
    void startTimer();
    void stopTimer();
    void timerFired();
    void showLoadingViewAfterSomeDelay();
    // One bounce of the task icon (three hops in 0.8 s); the next starts 3 s
    // after this one, for as long as the hall lives.
    void taskIconAnimation();
    // The bounce's upward offsets, in points, one per key frame.
    static const std::vector<double>& TaskIconKeyFrames();
    // The pull-down: what the refresh header's trigger does.
    void triggerPullRefresh();
    std::shared_ptr<RoomView> getRoomViewWithFrame(int index, const ui::Rect& frame);
    void setRoomViewWithIndex(RoomView* tile, int index);

    // Pages needed for a room total: 35 on the first page, 32 on each later one.
    static int pagesForRoomTotal(int roomTotal);
    // Whether the run's start-up login already happened (process-wide).
    static bool& autoLoginTried();

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*,
                                                           ui::IndexPath ip) override {
        return ip.row == 0 ? 217 : 175;
    }
    void tableViewWillDisplayCell(ui::TableView*, ui::TableViewCell*, ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;
    void scrollViewDidScroll(ui::ScrollView* sv) override;
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView* sv, bool decelerate) override;
    void pullRefreshHeaderDidTriggerRefresh() override { triggerPullRefresh(); }
    bool pullRefreshHeaderIsLoading() override { return _reloading; }
    double pullRefreshHeaderLastUpdated() override;
    // The hall answers for the portrait orientation only.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override {
        return o == ui::InterfaceOrientation::Portrait;
    }

  private:
    void handleFailure();
    // A further page's footer put away; the pull-down header told loading ended.
    void endFooterLoading();
    void endPullRefresh();
    // What ends the start-up login whether or not the hall that began it lives.
    static void startUpLoginEnded(bool success);
    void fillRow(RoomTableViewCell* cell, int row);
    plat::RunLoop::TimerId loadingDelay_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
