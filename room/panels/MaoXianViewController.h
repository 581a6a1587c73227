/*
 * Declares a dialog that acts as data source and delegate of its own table. Set vodDataSource
 * before the view loads, since viewDidLoad sends the list request through it. The answers are
 * handed back through VODListWithNewArray and didVODCompleted.
 */
#pragma once
// The adventure dialog: the performer's list of dares, a price confirmation
// and the order; the server's answers arrive as toasts.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"
#include "room/panels/RoomPanelDataSource.h"
#include "service/ListRecords.h"

namespace room {

class RoomBox;

class MaoXianViewController : public RUXOBaseViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
  public:
    // Marks the label for an empty list, so that it is not added twice.
    static constexpr int kEmptyLabelTag = 223;
    MaoXianViewController();
    ~MaoXianViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void VODListWithNewArray(const std::vector<std::shared_ptr<service::MaoXianInfo>>& list);
    void didVODCompleted(const std::string& text);
    void onSendMaoXianBtnPre(ui::Control* button);
    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return 50;
    }

    std::shared_ptr<ui::TableView> tableView;
    // No value means no answer yet; an empty vector means the performer has no dares.
    std::optional<std::vector<std::shared_ptr<service::MaoXianInfo>>> itemArray;
    // May be null: each use in this class checks it first.
    RoomPanelDataSource* vodDataSource = nullptr;  // not owned
    RoomBox* parent = nullptr;                     // not owned

  private:
    // Reports to parent and then forgets it, so repeated calls are harmless.
    void tellParentInvalid();
};

}  // namespace room
