/*
 * Declares a controller that is its own table's data source and delegate. Lists, buttons and the
 * pending request parameters are public members, while the steps that tie them together are
 * private: a press updates the flags, a request goes out, and handleAnswer stores the result. Code
 * that changes a list or a selected flag from outside has to reload the table itself.
 */
#pragma once
// The rankings tab: performers, rich users and popular performers by period,
// and the weekly gift rankings of performers and users.

#include <memory>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "app/UIRankTableViewCell.h"
#include "service/GiftInfo.h"
#include "service/HallRequests.h"
#include "service/UserInfo.h"

// Must be owned by a shared_ptr before its view loads, because viewDidLoad already starts a
// request and that calls shared_from_this.
class RUXORanksViewController : public RUXOBaseViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate {
  public:
    using Fans = std::vector<std::shared_ptr<service::RankedFans>>;
    using Gifts = std::vector<std::shared_ptr<service::RankedGift>>;

    RUXORanksViewController();
    ~RUXORanksViewController() override;

    // Named by period, then by kind. handleAnswer picks among them through two arrays ordered by
    // slot, so a new period needs a change there and in currentFans.
    Fans todayStarRankList, todayRichRankList, weekStarRankList, weekRichRankList,
        monthStarRankList, monthRichRankList, superStarRankList, superRichRankList;
    Gifts thisWeekGiftStarList, lastWeekGiftStarList, thisWeekGiftRichList, lastWeekGiftRichList;
    Fans topHotList;
    // Null until viewDidLoad. requestRankListWithParam dereferences it, so it must not be called
    // earlier.
    std::unique_ptr<service::HttpRequestRankListParam> requestParam;
    std::shared_ptr<ui::TableView> rankingTableView;
    // Created in loadView. Their selected flags are the sole record of the current kind, period
    // and week.
    std::shared_ptr<ui::Button> topRichButton, topStarButton, topHotButton, todayRankButton,
        weekRankButton, monthRankButton, superRankButton, topGiftStarButton, topGiftRichButton,
        thisWeekButton, lastWeekButton;
    std::shared_ptr<ui::Label> noRecordLabel;
    std::shared_ptr<ui::View> roomList;

    void loadView() override;
    void viewDidLoad() override;

    void onTopStarButtonClicked(ui::Control*);
    void onTopRichButtonClicker(ui::Control*);
    void onTopHotButtonClicker(ui::Control*);
    void onTopGiftStarButtonClicked(ui::Control*);
    void onTopRichStarButtonClicker(ui::Control*);
    void onTodayRankButtonClicked(ui::Control*);
    void onWeekRankButtonClicked(ui::Control*);
    void onMonthRankButtonClicked(ui::Control*);
    void onSuperRankButtonClicked(ui::Control*);
    void onThisWeekButtonClicked(ui::Control*);
    void onLastWeekButtonClicked(ui::Control*);

    void requestRankListWithParam();
    void requestThisWeekGiftRankList();
    void requestLastWeekGiftRankList();
    void releaseArrayList();
    void setUserRankCellWithDataAsRanked(UIRankTableViewCell* cell, const service::RankedFans& fan,
                                         int row);
    void setGiftRankCellWithData(UIGiftRankTableViewCell* cell, const service::RankedGift& gift);
    void onRetryButtonTaped(ui::Control* sender) override;
    void showHideSubView(bool show);

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    // Fan rows and gift rows share one height, so it does not depend on the selected kind.
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return UIRankTableViewCell::kHeight;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

  private:
    void pressKind(ui::Button* kind);
    void pressPeriod(ui::Button* period);
    void pressWeek(ui::Button* week);
    void fetchGiftList(bool thisWeek);
    void handleAnswer(const std::optional<std::string>& text, int kind, int slot, bool gift,
                      bool thisWeek);
    // At most one of these two returns a list for the current selection; both null means an empty
    // table.
    const Fans* currentFans() const;
    const Gifts* currentGifts() const;
    // Reads the buttons, so it can be used only once loadView has run.
    bool giftKind() const {
        return topGiftStarButton->isSelected() || topGiftRichButton->isSelected();
    }
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
