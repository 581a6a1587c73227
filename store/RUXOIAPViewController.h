#pragma once
// The in-app purchase deposit screen: the server's product list priced by the
// store, a server order before each payment, and the receipt sent to the
// server once the store has taken the money (one retry from an alert).

#include <memory>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "store/InAppPurchaseManager.h"

class RUXOIAPViewController : public RUXOBaseViewController,
                              public InAppPurchaseManagerDelegate,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
  public:
    // Tag of the retry alert.
    static constexpr int kRetryAlertTag = 1;

    RUXOIAPViewController();

    std::shared_ptr<ui::ImageView> bgImageView;
    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::Label> moneyLabel;
    std::shared_ptr<ui::TableView> productsTableView;
    std::shared_ptr<ui::Label> infoLabel;
    std::vector<sk::ProductPtr> products;
    std::string orderId;
    std::string transactionId;
    std::string transactionReceipt;
    // The transaction being confirmed: finished on the store's queue only
    // once the server has given its verdict.
    sk::TransactionPtr transaction;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void layoutView();

    void didReceiveProductsResponse(const std::vector<sk::ProductPtr>* products) override;
    void didCompleteTransaction(const sk::TransactionPtr& transaction) override;
    void didCancelTransaction() override;

    int tableViewNumberOfRowsInSection(ui::TableView*, int section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

    void onBuyBtnClicked(ui::Control* sender);
    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

    ~RUXOIAPViewController() override;

  private:
    std::shared_ptr<RUXOIAPViewController> self();
    void confirm(bool firstAttempt);
    void confirmed(const iap::PaymentNote& note, const std::optional<service::Json>& answer);
    bool observing_ = false;
};
