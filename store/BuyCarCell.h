#pragma once
// One car tile of the store's car list, and the row cell holding three tiles.

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class BuyCarView : public ui::View {
  public:
    explicit BuyCarView(const ui::Rect& frame);
    std::shared_ptr<ui::ImageView> _carheadImage, _tejiaImage, _carBrandImage;
    std::shared_ptr<ui::Label> _carName, _carMoney;
    std::shared_ptr<ui::Button> _buyBtn;
};

class BuyCarCell : public ui::TableViewCell {
  public:
    explicit BuyCarCell(const std::string& reuseIdentifier);
    std::shared_ptr<BuyCarView> _leftCar, _MiddleCar, _rightCar;
};
