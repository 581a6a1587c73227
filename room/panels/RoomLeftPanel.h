#pragma once
// What every left panel offers the panel manager: the room as data source,
// a fill from it, and a frame the manager sets.

#include "platform/ui/View.h"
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

    RoomPanelDataSource* dataSource_ = nullptr;  // not owned
};

}  // namespace room
