/*
 * Declares the row cell and the dialog that is data source and delegate for the table of those
 * cells. Set vodDataSource before the view loads, since viewDidLoad reads the id from it once. The
 * answer comes back later through the private answerArrived, which fills giftRankList.
 */
#pragma once
// The performer's gifts of this week with the performer's place in each
// gift's weekly ranking, fetched once when the dialog opens.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"
#include "room/panels/RoomPanelDataSource.h"
#include "service/GiftInfo.h"

namespace room {

// Builds its subviews in the constructor for a fixed size of 430 by 70; the controller fills them
// for each row.
class RUXOMCGiftRankListCell : public ui::TableViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "myCell";
    RUXOMCGiftRankListCell(ui::TableViewCell::Style style, const std::string& reuseIdentifier);
    std::shared_ptr<ui::ImageView> iconImageView, splitLineImageView;
    std::shared_ptr<ui::Label> giftNameAndRankLabel, giftDetailLabel;
};

class RUXOMCGiftRankListViewController : public RUXOBaseViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate {
  public:
    static constexpr int kEmptyLabelTag = 224;
    RUXOMCGiftRankListViewController();
    ~RUXOMCGiftRankListViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    // Uses userId as it stands at the call, and returns before the answer is there.
    void requestMCGiftRankList();
    // "本周共收到…" of one row.
    static std::string DetailText(const service::UserRankedGift& gift);

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    // Equal to the height the cell lays itself out for.
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return 70;
    }

    std::shared_ptr<ui::TableView> _giftRankListTableView;
    // One entry per row, in the order the answer gave them.
    std::vector<std::shared_ptr<service::UserRankedGift>> giftRankList;
    RoomPanelDataSource* vodDataSource = nullptr;  // not owned
    // 0 means no id is known, and viewDidLoad then skips the request.
    int userId = 0;

  private:
    void answerArrived(const std::optional<std::string>& text);
    void showEmptyLabel();
};

}  // namespace room
