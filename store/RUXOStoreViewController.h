#pragma once
// The store: the memberships page (comparison table, price lists per kind,
// confirmation and purchase) and the cars page (paged list, purchase). Shown
// as a main tab or, from the live room, as a dialog.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "service/HttpAsyncRequest.h"
#include "service/PropInfo.h"
#include "service/StoreRequests.h"
#include "store/BuyCarCell.h"
#include "store/VIPPurchasePopupList.h"

class RUXOViewContollerManager;

struct UIStoreVIPCmpCellData {
    std::string title, detail, lblVip1, lblVip2;
};

class RUXOStoreViewController : public RUXOBaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public VIPPurchasePopupListDelegate,
                                public service::HttpAsyncRequestDelegate {
  public:
    static constexpr int kConfirmAlertTag = 2147483647;
    // The confirmation of a car whose id is 0 or below, which as a tag would
    // be taken for the login alert or one of the base screen's.
    static constexpr int kCarConfirmAlertTag = 2147483646;
    static constexpr int kLoginAlertTag = 0;
    static constexpr int kCompareTableTag = 8;
    static constexpr int kCarTableTag = 9;
    static constexpr int kCarsPerPage = 18;

    RUXOStoreViewController();
    ~RUXOStoreViewController() override;

    ui::ViewController* modalVCParent = nullptr;  // not owned: the room hosting the dialog
    // Not owned: the main tabs' manager, whose parent (the root screen) is
    // read when needed, since the manager has none yet while it makes its tabs.
    RUXOViewContollerManager* vcMgr = nullptr;

    std::shared_ptr<ui::View> roomList, viewVIP, viewCar;
    std::shared_ptr<ui::Button> btShowVIP, btShowCARS, vipBtListHigh, vipBtListNormal;
    std::shared_ptr<ui::Label> vipLblListHigh, vipLblListNormal;
    std::shared_ptr<ui::TableView> vipTblCompares;
    std::vector<UIStoreVIPCmpCellData> _arrVipTblData;
    std::shared_ptr<service::PropInfo> propInfoSeniorVip, propInfoCommonVip;
    int curPeriodOfValiditySeniorVip = 0, curPeriodOfValidityCommonVip = 0;
    std::shared_ptr<VIPPurchasePopupList> _vipPopupListView;
    ui::Button* clickedBtn = nullptr;  // not owned
    std::shared_ptr<service::HttpRequestVIP> requestCurrent;

    std::vector<std::shared_ptr<service::CarInfo>> BuyCararrOfList;
    std::shared_ptr<ui::TableView> BuyCarTableView;
    std::shared_ptr<service::HttpAsyncRequest> _Carmodel;
    int _CarNowpageIndex = 0, _CarSumpageTotal = 0;
    bool _CarJudgetheload = false;
    std::shared_ptr<ui::View> _carView;
    std::shared_ptr<ui::ActivityIndicatorView> _carHotWheels;
    std::shared_ptr<ui::Label> _carLable;
    std::shared_ptr<service::HttpRequestBuy> requestBuy;

    void loadView() override;
    void viewDidLoad() override;

    // Pages.
    void showVipView();
    void showCarView();
    void onBtShowVIPView(ui::Control*);
    void onBtShowCarView(ui::Control*);

    bool isUserLogined();
    void chargeOnNotEnoughMoney();
    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;
    void showStoreToast(const std::string& text);

    // Memberships.
    void createArrayData();
    void getPropList();
    void SeniorMemberPre(ui::Control*);
    void OrdinaryMember(ui::Control*);
    void onSeniorMemberBtnClicked();
    void onOrdinaryMemberBtnClicked();
    void updateSelectedVipPrice(ui::Label* label, const service::PropPriceInfo& price);
    void PurchaseAmembership(std::shared_ptr<service::HttpRequestVIP> request);
    bool popupVipPriceViewSelectChanged(int row) override;
    bool popupVipPriceViewWillClose(int index) override;

    // Cars.
    void sendcheckvesionrequest(int page);
    void GetresultWitherror(const std::optional<std::string>& result,
                            const service::HttpError* error) override;
    void setBuyCarView(BuyCarView* tile, size_t index);
    void BuyCarPre(ui::Control* button);
    void performAlertViewSelectionBuyACarPre(std::shared_ptr<service::HttpRequestBuy> request);
    void BuyACarPre(std::shared_ptr<service::HttpRequestBuy> request);
    void onRetryButtonTaped(ui::Control* sender) override;

    int tableViewNumberOfRowsInSection(ui::TableView* table, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* table,
                                                        ui::IndexPath ip) override;
    void tableViewWillDisplayCell(ui::TableView* table, ui::TableViewCell*,
                                  ui::IndexPath ip) override;

  private:
    std::shared_ptr<RUXOStoreViewController> self();
    void toggleKind(bool senior);
    ui::View* popupParent();
    ui::ViewController* vcMgrParent() const;
    void resetCarState();
    std::shared_ptr<ui::ImageView> roomListBackdrop_;
};
