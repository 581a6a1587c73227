/*
 * Builds the store's car rows in code: a BuyCarView places background, pictures, name, price and
 * buy button at fixed positions, and a BuyCarCell sets three such tiles side by side. Car
 * pictures, names, prices and the button's action are not set here; they are filled in through the
 * public members.
 */
#include "store/BuyCarCell.h"

#include "app/RUXOIconManager.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/NamedImages.h"

BuyCarView::BuyCarView(const ui::Rect& frame) : ui::View(frame) {
    auto bg = std::make_shared<ui::ImageView>(ui::Rect(3, 20, 220, 157));
    bg->setImage(RUXOIconManager::frameImage("sc-bg-1.png"));
    bg->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // Added before the other subviews, which overlap it and must lie on top.
    addSubview(bg);
    _carheadImage = std::make_shared<ui::ImageView>(ui::Rect(37, 42, 150, 100));
    _carheadImage->setContentMode(ui::ContentMode::ScaleAspectFit);
    _carBrandImage = std::make_shared<ui::ImageView>(ui::Rect(55, 178, 25, 25));
    _carBrandImage->setContentMode(ui::ContentMode::ScaleAspectFit);
    _carName = std::make_shared<ui::Label>(ui::Rect(85, 176, 150, 30));
    _carName->setFont(ui::Font::System(18));
    _carName->setBackgroundColor(gfx::Color::Clear());
    _tejiaImage = std::make_shared<ui::ImageView>(ui::Rect(165, 203, 20, 16));
    _tejiaImage->setImage(gfx::ImageNamed("tejia"));
    // Starts hidden. It shares the price's row and is added before the price label, whose clear
    // background lets it show through.
    _tejiaImage->setHidden(true);
    _carMoney = std::make_shared<ui::Label>(ui::Rect(0, 203, 226, 30));
    _carMoney->setTextAlignment(ui::TextAlignment::Center);
    _carMoney->setFont(ui::Font::System(16));
    // The price's pink, deep enough to read on white.
    _carMoney->setTextColor(gfx::Color::RGBA8(200, 0, 110));
    _carMoney->setBackgroundColor(gfx::Color::Clear());
    _buyBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _buyBtn->setFrame(ui::Rect(68, 234, 100, 40));
    _buyBtn->setTitle(plat::Localized("Buy"));
    _buyBtn->setTitleColor(gfx::Color::RGBA8(191, 95, 0));
    _buyBtn->titleLabel()->setFont(ui::Font::BoldSystem(18));
    _buyBtn->setBackgroundImage(gfx::ImageNamed("fj-giftbar-btn-1-n.png"), ui::ControlStateNormal);
    _buyBtn->setBackgroundImage(gfx::ImageNamed("fj-giftbar-btn-1-p.png"),
                                ui::ControlStateHighlighted);
    // The list order is the order in which the views are added, and so their stacking order.
    for (auto& v : std::vector<ui::ViewPtr>{_carheadImage, _carBrandImage, _carName, _tejiaImage,
                                            _carMoney, _buyBtn})
        addSubview(v);
}

BuyCarCell::BuyCarCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCell::Style::Default, reuseIdentifier) {
    setBounds(ui::Rect(0, 0, 708, 278));
    unsigned mask = ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                    ui::AutoresizingFlexibleWidth;
    // Three tiles of 226 with gaps of 8 and margins of 7 fill the 708 width: 7 + 226 + 8 = 241,
    // 241 + 226 + 8 = 475, and 475 + 226 + 7 = 708. Changing one number means changing the others.
    _leftCar = std::make_shared<BuyCarView>(ui::Rect(7, 0, 226, 278));
    _MiddleCar = std::make_shared<BuyCarView>(ui::Rect(241, 0, 226, 278));
    _rightCar = std::make_shared<BuyCarView>(ui::Rect(475, 0, 226, 278));
    for (auto& t : {_leftCar, _MiddleCar, _rightCar}) {
        t->setAutoresizingMask(mask);
        contentView()->addSubview(t);
    }
}
