#pragma once
// The deposit channel chooser, the amount screen and the card details screen.
// Together they fill one order request for the confirmation screen.

#include <memory>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "service/PaymentRequests.h"
#include "store/StoreHelpers.h"

class RUXODepositWayViewController : public RUXOBaseViewController {
  public:
    RUXODepositWayViewController();
    std::shared_ptr<ui::Button> _UppayButton, _ShengzhouxingButton, _AlipayButton, _paypalButton;
    void loadView() override;
    void viewDidLoad() override;
    void onUppayButtonClicked(ui::Control*) { open(2); }
    void onShengzhouxingButtonClicked(ui::Control*) { open(3); }
    void onAlipayButtonClicked(ui::Control*) { open(1); }
    void onPayPalButtonClicked(ui::Control*) { open(4); }

  private:
    void open(int way);
};

class RUXODepositViewController : public RUXOBaseViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
  public:
    RUXODepositViewController();
    // The amount and card screens keep to portrait.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override {
        return o == ui::InterfaceOrientation::Portrait;
    }
    int depositWay = 0;
    int referrerId = 0;
    std::vector<int> optionArray;
    std::vector<std::string> depositArray;
    // The promotion's bonus, exact; none until the promotion answer arrives.
    store::BonusRatio ratio;
    int rate = 1000;
    std::string unit = "元";
    static constexpr double kNoticeShift = 45;
    // The notice line of the channel (the view's second subview) and its mark (the first).
    std::shared_ptr<ui::ImageView> noticeImageView, bgImageView, otherMoneyBgImageView;
    std::shared_ptr<ui::Label> noticeLabel;
    std::shared_ptr<ui::Label> nameLabel, moneyLabel, changeRateLabel, otherMoneyLabel;
    // The other-amount field's placeholder and its unit.
    std::shared_ptr<ui::Label> otherMoneyTextPlaceHolder, _otherMoneyUnit;
    std::shared_ptr<ui::Button> depositButton, nextButton;
    std::shared_ptr<ui::TableView> depositTableView;
    std::shared_ptr<ui::View> otherMoneyView;
    std::shared_ptr<ui::TextField> otherMoneyTextView;

    void loadView() override;
    void viewDidLoad() override;
    void layoutView();
    void relayoutViews();
    // Coins for an amount: amount × rate plus the bonus, rounded down.
    long long coinsFor(int amount) const;
    void onShowDepositButton(ui::Control*);
    void onNextButton(ui::Control*);
    void otherMoneyChanged();
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

  private:
    void buildRows();
};

class RUXODepositNextViewController : public RUXOBaseViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate {
  public:
    static constexpr int kFaceValues[] = {10, 20, 30, 50, 100, 300, 500};
    RUXODepositNextViewController();
    // The amount and card screens keep to portrait.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override {
        return o == ui::InterfaceOrientation::Portrait;
    }
    std::shared_ptr<service::HttpRequestShenZhouFuParam> httpRequestParam;
    std::vector<std::string> cardTypeArray, cardPriceArray;
    std::shared_ptr<ui::Button> cardTypeButton, cardPriceButton, nextButton;
    std::shared_ptr<ui::TableView> cardTypeTableView, cardPriceTableView;
    std::shared_ptr<ui::TextField> cardSerialNOTextField, cardPwdTextField;
    std::shared_ptr<ui::ImageView> firstTextFieldBg, secondTextFieldBg;

    void loadView() override;
    void viewDidLoad() override;
    void layoutViews();
    void onCardTypeButtonTaped(ui::Control*);
    void onCardPriceButtonTaped(ui::Control*);
    void onNextButton(ui::Control*);
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
};
