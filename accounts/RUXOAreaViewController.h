#pragma once
// The city picker: provinces from "city.json", each opening to its cities
// right below it; a city is handed to the delegate.

#include <memory>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TableView.h"
#include "service/ListRecords.h"

class RUXOAreaViewControllerDelegate {
  public:
    virtual ~RUXOAreaViewControllerDelegate() = default;
    virtual void selectedCity(const std::shared_ptr<service::CityInfo>& city) = 0;
};

class RUXOAreaViewController : public RUXOBaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
  public:
    // The largest city list read; a bigger file is refused.
    static constexpr size_t kMaxCityFileBytes = 1u << 20;

    RUXOAreaViewController();
    ~RUXOAreaViewController() override;

    std::vector<std::shared_ptr<service::CityInfo>> cityList;
    std::vector<std::shared_ptr<service::CityInfo>> tableViewArray;
    std::vector<std::shared_ptr<service::CityInfo>> selectedAreaList;
    std::shared_ptr<ui::TableView> tableView;
    RUXOAreaViewControllerDelegate* delegate = nullptr;  // not owned

    void loadView() override;
    void viewDidLoad() override;
    void getCityList();

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) override;
};
