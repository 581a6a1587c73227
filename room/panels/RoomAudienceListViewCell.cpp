/*
 * Lays out an audience row in code, at fixed coordinates in a frame 350 wide. The constructor
 * makes each view, sets its fonts and colours and adds it to the content view, but gives it no
 * text or image. The panel that dequeues the cell fills those in for each user, and may move or
 * hide views.
 */
#include "room/panels/RoomAudienceListViewCell.h"

namespace room {

std::shared_ptr<RoomAudienceListViewCell> RoomAudienceListViewCell::loadFromNib() {
    return std::make_shared<RoomAudienceListViewCell>();
}

RoomAudienceListViewCell::RoomAudienceListViewCell()
    : ui::TableViewCell(ui::TableViewCell::Style::Default, kReuseIdentifier) {
    setFrame(ui::Rect(0, 0, 350, kRowHeight));
    auto* c = contentView();
    const ui::Color brown = ui::Color::RGBA(90 / 255.0, 65 / 255.0, 58 / 255.0, 1);
    headIconBtn = std::make_shared<ui::Button>(ui::Rect(10, 17, 60, 60));
    headIconBtn->setBackgroundColor(ui::Color::White(0.9));
    // The avatar only shows a picture here; with interaction off the button handles no tap of its
    // own.
    headIconBtn->setUserInteractionEnabled(false);
    lblUserName = std::make_shared<ui::Label>(ui::Rect(80, 16, 180, 24));
    lblUserName->setFont(ui::Font::System(18));
    lblUserName->setTextColor(brown);
    imgLuckyId = std::make_shared<ui::ImageView>(ui::Rect(80, 46, 20, 20));
    lblLuckyId = std::make_shared<ui::Label>(ui::Rect(102, 46, 90, 20));
    lblLuckyId->setFont(ui::Font::System(14));
    lblLuckyId->setTextColor(ui::Color::RGBA8(190, 30, 95));
    // Starts at the same spot as the premium number's icon, so whoever fills the row must blank
    // one of the two.
    lblUserID = std::make_shared<ui::Label>(ui::Rect(80, 46, 110, 20));
    lblUserID->setFont(ui::Font::System(14));
    lblUserID->setTextColor(ui::Color::White(0.45));
    // Shares its origin with the device icon below, so the two would overlap if both were shown
    // there.
    imgQQVip = std::make_shared<ui::ImageView>(ui::Rect(200, 20, 18, 18));
    imgUserDevice = std::make_shared<ui::ImageView>(ui::Rect(200, 20, 14, 18));
    imgUserLv1 = std::make_shared<ui::ImageView>(ui::Rect(196, 48, 36, 15));
    imgUserLv2 = std::make_shared<ui::ImageView>(ui::Rect(240, 48, 40, 16));
    vipImageView = std::make_shared<ui::ImageView>(ui::Rect(284, 46, 26, 20));
    dropDownArraw = std::make_shared<ui::ImageView>(ui::Rect(318, 40, 16, 12));
    for (ui::ViewPtr v : std::initializer_list<ui::ViewPtr>{
             headIconBtn, lblUserName, imgLuckyId, lblLuckyId, lblUserID, imgQQVip, imgUserDevice,
             imgUserLv1, imgUserLv2, vipImageView, dropDownArraw})
        c->addSubview(v);
}

}  // namespace room
