/*
 * Draws one tab as an icon with a title under it and animates between its two looks. A tap changes
 * nothing here: it goes to the delegate, which decides and calls setSelected back, so the column
 * can keep a single tab selected.
 */
#include "room/panels/ChatRoomLeftButton.h"

#include "platform/graphics/NamedImages.h"

namespace room {

ChatRoomLeftButton::ChatRoomLeftButton(const ui::Rect& frame, std::string iconNormal,
                                       std::string iconSelected, const std::string& title)
    : ui::View(frame),
      _iconNameNormal(std::move(iconNormal)),
      _iconSelected(std::move(iconSelected)) {
    const double w = frame.size.width, h = frame.size.height;
    _icon = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kIconSide, kIconSide));
    _icon->setBackgroundColor(ui::Color::Clear());
    _icon->setContentMode(ui::ContentMode::ScaleToFill);
    _icon->setImage(gfx::ImageNamed(_iconNameNormal));
    _icon->setCenter(ui::Point{w / 2, h / 2});
    addSubview(_icon);
    _labelTitle = std::make_shared<ui::Label>(ui::Rect(0, 0, 43, 20));
    _labelTitle->setBackgroundColor(ui::Color::Clear());
    _labelTitle->setTextColor(ui::Color::RGBA(221 / 255.0, 177 / 255.0, 191 / 255.0, 1));
    _labelTitle->setFont(ui::Font::System(16));
    _labelTitle->setTextAlignment(ui::TextAlignment::Center);
    _labelTitle->setCenter(ui::Point{w / 2, h - 10});
    // The title is laid out at its final place from the start and only its alpha changes, so
    // selecting has no text to move.
    _labelTitle->setAlpha(0);
    _labelTitle->setText(title);
    addSubview(_labelTitle);
    addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer*) { onTap(); }));
}

void ChatRoomLeftButton::onTap() {
    if (delegate) delegate->onButtonClicked(this);
}

// Returns early when the state already matches, so the flip at the end always lands on the
// requested value and a repeated call starts no second animation.
void ChatRoomLeftButton::setSelected(bool selected) {
    if (selected == _bIsSelected) return;
    const double w = bounds().size.width, h = bounds().size.height;
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto icon = _icon;
    if (_bIsSelected) {
        setBackgroundColor(ui::Color::Clear());
        std::string name = _iconNameNormal;
        ui::View::animate(
            0.1,
            [&] {
                _icon->setCenter(ui::Point{w / 2, h / 2});
                _labelTitle->setAlpha(0);
            },
            [icon, name](bool) { icon->setImage(gfx::ImageNamed(name)); });
    } else {
        setBackgroundColor(ui::Color::RGBA(0, 0, 0, 0.3));
        std::string name = _iconSelected;
        ui::View::animate(
            0.1,
            [&] {
                // Centres the icon in the height left above the 20-point title: in a 70-high tab
                // it moves from 35 up to 25, spanning 3.5 to 46.5, while the title takes 50 to 70.
                _icon->setCenter(ui::Point{w / 2, (h - 20) / 2});
                _labelTitle->setAlpha(1);
            },
            [icon, name](bool) { icon->setImage(gfx::ImageNamed(name)); });
    }
    _bIsSelected = !_bIsSelected;
}

}  // namespace room
