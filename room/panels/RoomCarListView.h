#pragma once
// The parking panel: the room's four parking spots with the parked car's
// picture and its owner's name; a tap on a spot goes to the room.

#include <memory>
#include <vector>

#include "platform/ui/Controls.h"
#include "room/panels/RoomLeftPanel.h"

namespace room {

class RoomCarListView : public RoomLeftPanel {
  public:
    static constexpr int kSpots = 4;
    static std::shared_ptr<RoomCarListView> loadFromNib(const ui::Rect& frame);
    explicit RoomCarListView(const ui::Rect& frame);

    void reloadDataFromDataSource() override;
    void parkInfoChanged(const std::shared_ptr<service::ParkInfo>& park);
    void layoutParkInfoArray(
        const std::optional<std::vector<std::shared_ptr<service::ParkInfo>>>& list);
    void btCarClicked(ui::Control* button);

    std::shared_ptr<ui::Button> _btCar1, _btCar2, _btCar3, _btCar4;
    std::shared_ptr<ui::Label> _lblCar1, _lblCar2, _lblCar3, _lblCar4;
    std::vector<std::shared_ptr<ui::Button>> arrBts;
    std::vector<std::shared_ptr<ui::Label>> arrLbls;

  private:
    void awakeFromNib();
};

}  // namespace room
