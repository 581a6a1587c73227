#pragma once
// A plain list of texts shown in a popover; a tap reports the row.

#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace room {

class OptionsTableViewControllerDelegate {
  public:
    virtual ~OptionsTableViewControllerDelegate() = default;
    virtual void didSelectItemAt(int row) = 0;
};

class OptionsTableViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 30;

    explicit OptionsTableViewController(ui::TableView::Style style = ui::TableView::Style::Plain);
    const std::vector<std::string>& items() const { return items_; }
    void setItems(std::vector<std::string> items);
    OptionsTableViewControllerDelegate* delegate = nullptr;  // not owned
    ui::TableView* tableView() { return table_.get(); }

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override {
        return o == ui::InterfaceOrientation::Portrait;
    }
    unsigned supportedInterfaceOrientations() override { return ui::OrientationMaskPortrait; }

    int numberOfSectionsInTableView(ui::TableView*) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

  private:
    ui::TableView::Style style_;
    std::vector<std::string> items_;
    std::shared_ptr<ui::TableView> table_;
};

}  // namespace room
