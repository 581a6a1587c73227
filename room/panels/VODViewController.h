#pragma once
// The song request dialog: the performer's song list, a price confirmation
// and the order; the server's answers arrive as toasts.

#include <memory>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"
#include "room/panels/RoomPanelDataSource.h"
#include "service/ListRecords.h"

namespace room {

class RoomBox;

// The price of a paid room request by the performer's level (nothing: the
// data source does not tell the level).
int VODPrice(std::optional<int> level);
int MaoXianPrice(std::optional<int> level);
// The song and adventure dialogs' view: a rounded panel with the list under
// its header; `table` is made with the data source and delegate.
std::shared_ptr<ui::View> MakeListDialogView(std::shared_ptr<ui::TableView>& table,
                                             ui::TableViewDataSource* ds,
                                             ui::TableViewDelegate* delegate);
// The list dialogs' empty-list label: the direct subview of `root` with the tag.
ui::View* EmptyLabel(ui::View* root, int tag);
// The list dialogs' header strip with its column titles (text, frame).
std::shared_ptr<ui::View> MakeListHeader(
    const std::vector<std::pair<std::string, ui::Rect>>& columns);

class VODViewController : public RUXOBaseViewController,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
  public:
    static constexpr int kEmptyLabelTag = 222;
    VODViewController();
    ~VODViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void VODListWithNewArray(const std::vector<std::shared_ptr<service::VODList>>& songs);
    void didVODCompleted(const std::string& text);
    void VODBtnPre(ui::Control* button);
    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return 50;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) override;

    std::shared_ptr<ui::TableView> _VODTableView;
    std::vector<std::shared_ptr<service::VODList>> _VodArr;
    RoomPanelDataSource* vodDataSource = nullptr;  // not owned
    RoomBox* parent = nullptr;                     // not owned

  private:
    void tellParentInvalid();
};

}  // namespace room
