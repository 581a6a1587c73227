#pragma once
// The room hall's category sidebar and online-count line: fetches the
// catalogue and the number of people online, drives the hall's category table
// and tells the hall which category to list.

#include <memory>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "service/ListRecords.h"

class RoomsCatagoryDelegate {
  public:
    virtual ~RoomsCatagoryDelegate() = default;
    virtual void catagorySelectionChanged(int catalogId) = 0;
};

class RUXORoomsCatagoryViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
  public:
    std::shared_ptr<ui::Label> onlineCount;
    std::shared_ptr<ui::TableView> catalogTableView;
    RoomsCatagoryDelegate* delegate = nullptr;  // not owned
    std::vector<std::shared_ptr<service::CatalogInfo>> catalogList;
    ui::IndexPath curSelectedItem{0, 0};

    void getCatalogInfo();
    void updateOnlineCount();
    void setDefaultCatalog();

    // Fills the list from a catalogue answer's "catalogInfo" (added, never replaced).
    void addCatalogInfo(const service::Json& catalogInfo);

    int numberOfSectionsInTableView(ui::TableView*) override { return int(catalogList.size()); }
    int tableViewNumberOfRowsInSection(ui::TableView*, int section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*,
                                                           ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView*, int section) override;
    ui::ViewPtr tableViewViewForHeaderInSection(ui::TableView*, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

  private:
    const service::CatalogItemInfo* itemAt(ui::IndexPath ip) const;
};
