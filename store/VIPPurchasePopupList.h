#pragma once
// The drop-down price list of one membership kind: one row per period with its
// price, the marked period, and the purchase button under the list.

#include <memory>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "service/PropInfo.h"

class VIPPurchasePopupListDelegate {
  public:
    virtual ~VIPPurchasePopupListDelegate() = default;
    // Optional operations: each answers false when not answered.
    virtual bool popupVipPriceViewSelectChanged(int) { return false; }
    virtual bool popupVipPriceViewWillClose(int) { return false; }
};

class VIPPurchasePopupList : public ui::View,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate {
  public:
    VIPPurchasePopupList();

    std::shared_ptr<ui::TableView> tblView;
    std::shared_ptr<ui::Button> btPurchase;
    std::shared_ptr<ui::ImageView> backgroundView;
    std::vector<std::shared_ptr<service::PropPriceInfo>> arrData;
    int curPeriodOfValidity = 0;
    gfx::Color colorPrice;
    VIPPurchasePopupListDelegate* delegate = nullptr;  // not owned

    void showInParent(ui::View* parent, ui::Rect listFrame,
                      const std::vector<std::shared_ptr<service::PropPriceInfo>>& options,
                      gfx::Color priceColor);
    void hide();
    void btPurchaseClicked(ui::Control* sender);

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    void touchesEnded(const ui::TouchSet& touches) override;
};
