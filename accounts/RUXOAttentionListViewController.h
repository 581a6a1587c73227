/*
 * Declares a screen that is data source and delegate of its own table and delegate of its search
 * bar, so row counts, cells, taps and searches all come back to one class. Its state is public and
 * starts as the fans mode for user 0 on page 1 of 1, so a caller that wants another user or mode
 * sets those fields itself.
 */
#pragma once
// One list of users in three modes: a user's fans, the users a user follows
// (both paged, the next page loading when the last row shows), and a search
// by a typed text. A row opens that user's profile card.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "service/UserInfo.h"

class RUXOAttentionListCell : public ui::TableViewCell {
  public:
    RUXOAttentionListCell();
    std::shared_ptr<ui::ImageView> avatarImageView, richLevelImageView, actorLevelImageView,
        luckyIdImageView;
    std::shared_ptr<ui::Label> nameLabel, luckyIdLabel;
};

class RUXOAttentionListViewController : public RUXOBaseViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate,
                                        public ui::SearchBarDelegate {
  public:
    enum Style { kFans = 0, kFollows = 1, kSearch = 2 };
    static constexpr int kNoResultLabelTag = 10001;

    RUXOAttentionListViewController();
    ~RUXOAttentionListViewController() override;

    int userId = 0;
    std::optional<std::string> token;
    // Holds a Style value but is a plain int, so the compiler accepts numbers outside the enum.
    int attentionStyle = kFans;
    std::vector<std::shared_ptr<service::UserInfo>> listArray;
    int pageIndex = 1;
    int pageTotal = 1;
    bool shouldLoading = true;

    // The five view pointers start null and nothing in this class body assigns them, so code that
    // can run before the view is built, the destructor included, has to test them.
    std::shared_ptr<ui::TableView> _listTableView;
    std::shared_ptr<ui::SearchBar> _searchBar;
    std::shared_ptr<ui::View> _loadingView;
    std::shared_ptr<ui::ActivityIndicatorView> _activeView;
    std::shared_ptr<ui::Label> _loadingLabel;

    void loadView() override;
    void viewDidLoad() override;

    void getUserList();
    void onGetUserListError(bool show);

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    // The same 80 for each row in all three modes, so a cell's layout has to fit that height.
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return 80;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) override;
    void tableViewWillDisplayCell(ui::TableView* tv, ui::TableViewCell* cell,
                                  ui::IndexPath ip) override;

    std::optional<bool> searchBarShouldBeginEditing(ui::SearchBar* bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar* bar) override;
    void searchBarSearchButtonClicked(ui::SearchBar* bar) override;

  private:
    // An absent answer is a separate case from an empty string.
    void listAnswered(const std::optional<std::string>& answer);
};
