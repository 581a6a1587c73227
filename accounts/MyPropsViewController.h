/*
 * Declares a table row with a picture and three texts, and the controller that fills such rows
 * from one request. The controller is data source and delegate of its table and delegate of its
 * request, and its destructor undoes those links. Set userId and bOnlyCarList before the view
 * loads, because viewDidLoad reads them for the title and the request.
 */
#pragma once
// The props and cars of one user, or only the cars; rows only show.

#include <memory>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"
#include "service/HttpAsyncRequest.h"
#include "service/PropInfo.h"

class MyPropsCell : public ui::TableViewCell {
  public:
    MyPropsCell();
    std::shared_ptr<ui::ImageView> _MyPropsHeadView;
    std::shared_ptr<ui::Label> _PropsName, _PropsTime, _PropsPrice;
    std::shared_ptr<ui::ImageView> separator;
    void layoutSubviews() override;
};

class MyPropsViewController : public RUXOBaseViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public service::HttpAsyncRequestDelegate {
  public:
    // Marks the "nothing here" label, so that the controller can find it in its view and not add
    // it twice.
    static constexpr int kEmptyLabelTag = 10002;

    MyPropsViewController();
    ~MyPropsViewController() override;

    // 0 stands for the logged-in user; another value selects that user's property and the wording
    // for somebody else.
    int userId = 0;
    bool bOnlyCarList = false;
    std::vector<std::shared_ptr<service::PropInfo>> _PropsarrOfList;
    std::vector<std::shared_ptr<service::CarInfo>> _CarsArrOfList;
    // Kept so that the request can be detached when it is replaced or when the controller goes
    // away.
    std::shared_ptr<service::HttpAsyncRequest> _PropsCarmodel;
    std::shared_ptr<ui::TableView> _MyPropsTableView;

    void loadView() override;
    void viewDidLoad() override;
    void sendMyPropertyRequests();
    void GetresultWitherror(const std::optional<std::string>& result,
                            const service::HttpError* error) override;

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    // Must match the cell's layout, whose separator ends at 75.
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return 75;
    }

    // "已过期", or the days and hours left of a time in milliseconds.
    static std::string leftTimeText(double leftTimeMs);
};
