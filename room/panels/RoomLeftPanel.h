#pragma once
// What every left panel offers the panel manager: the room as data source,
// a fill from it, and a frame the manager sets.

#include "platform/ui/TableView.h"
#include "room/panels/RoomPanelDataSource.h"

namespace room {

class RoomLeftPanel : public ui::View {
  public:
    using ui::View::View;
    RoomPanelDataSource* dataSource() const { return dataSource_; }
    virtual void setDataSource(RoomPanelDataSource* ds) { dataSource_ = ds; }
    virtual void reloadDataFromDataSource() = 0;

  protected:
    // The panels' tiled background, behind everything and growing with the panel.
    void addPatternBackground();
    // The panel's list below its tab row (`top` points high), growing with
    // the panel, clear, with the panel as its data source and delegate.
    template <typename P>
    std::shared_ptr<ui::TableView> addListBelowTabs(P* panel, double top) {
        auto t = std::make_shared<ui::TableView>(
            ui::Rect(0, top, bounds().size.width, bounds().size.height - top));
        t->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        t->setBackgroundColor(ui::Color::Clear());
        t->dataSource = panel;
        t->setDelegate(panel);
        addSubview(t);
        return t;
    }

    RoomPanelDataSource* dataSource_ = nullptr;  // not owned
};

}  // namespace room
