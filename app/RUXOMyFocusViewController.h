/*
 * Declares one controller that is at once the request's delegate and the table's data source and
 * delegate, so answers and table callbacks meet in the same list and paging fields. Those fields
 * belong together: a reset has to cover the rows, both page counts and the loading flag.
 */
#pragma once
// The followed-performers tab: the logged-in user's follows, page by page,
// reloaded only when the user or the follow count changed.

#include <memory>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "app/UIRankTableViewCell.h"
#include "service/HttpAsyncRequest.h"
#include "service/UserInfo.h"

class RUXOMyFocusViewController : public RUXOBaseViewController,
                                  public service::HttpAsyncRequestDelegate,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
  public:
    // Finds the "no follows" label among the subviews of roomList, which is its only record.
    static constexpr int kEmptyLabelTag = 2000;

    RUXOMyFocusViewController();
    ~RUXOMyFocusViewController() override;

    // Set only while a request is under way.
    std::shared_ptr<service::HttpAsyncRequest> _AttRequesMoble;
    // Rows of the pages received so far, in the order they arrived.
    std::vector<std::shared_ptr<service::UserRoomInfo>> _AttionentlistArr;
    std::shared_ptr<ui::TableView> _MyAttTabVi;
    std::shared_ptr<ui::View> _myAttfoolView;
    std::shared_ptr<ui::ActivityIndicatorView> _myAttHotWheels;
    std::shared_ptr<ui::Label> _myAttfoolLable;
    std::shared_ptr<ui::View> notLoginView;
    // Pages received; the next request asks for this plus one.
    int myAttNowpageTotal = 0;
    // Page total from the latest successful answer; 0 means no further page.
    int myAttSumpageTotal = 0;
    // True while a page after the first is loading.
    bool myAttJudgetheload = false;
    // The user and follow count the list was last reset for.
    int myUserId = 0;
    int myFollowCount = 0;
    std::shared_ptr<ui::View> roomList;
    std::shared_ptr<ui::Label> titleLabel;  // the tab's title in its top band

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void sendcheckvesionrequestAttention(int page);
    void GetresultWitherror(const std::optional<std::string>& result,
                            const service::HttpError* error) override;
    void onRetryButtonTaped(ui::Control* sender) override;
    void setUserRankCellWithData(UIRankTableViewCell* cell, const service::UserRoomInfo& user);

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override {
        return int(_AttionentlistArr.size());
    }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return UIRankTableViewCell::kHeight;
    }
    void tableViewWillDisplayCell(ui::TableView*, ui::TableViewCell*, ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

  private:
    // Posted tasks hold it weakly and do nothing once it has gone with the controller.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
