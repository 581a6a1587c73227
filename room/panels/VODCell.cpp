/*
 * Builds the fixed layout of one list row and leaves the content to its user: the table's
 * controller sets the texts, the button's tag and the tap action, and does so again when a row is
 * reused.
 */
#include "room/panels/VODCell.h"

#include "platform/graphics/NamedImages.h"

namespace room {

VODCell::VODCell(ui::TableViewCell::Style style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    // Set before the separator is made, which reads its width from bounds().
    setFrame(ui::Rect(0, 0, 434, 50));
    _musicNameLab = std::make_shared<ui::Label>(ui::Rect(10, 10, 200, 26));
    _musicNameLab->setFont(ui::Font::BoldSystem(17));
    _musicNameLab->setBackgroundColor(ui::Color::Clear());
    _OriginalLab = std::make_shared<ui::Label>(ui::Rect(214, 10, 160, 26));
    _OriginalLab->setFont(ui::Font::System(16));
    _OriginalLab->setTextColor(ui::Color::RGBA(176 / 255.0, 176 / 255.0, 176 / 255.0, 1));
    _OriginalLab->setBackgroundColor(ui::Color::Clear());
    // The singer label runs from 214 to 374 and the button starts at 344; added later, the button
    // lies on top where they overlap.
    _VODButton = std::make_shared<ui::Button>(ui::Rect(344, 10, 80, 30));
    _VODButton->setTitle(std::string("点歌"));
    _VODButton->setTitleColor(ui::Color::White());
    _VODButton->titleLabel()->setFont(ui::Font::BoldSystem(14));
    _VODButton->setBackgroundColor(ui::Color::RGBA(0.93, 0.35, 0.53, 1));
    _VODButton->setBackgroundImage(gfx::ImageNamed("enrol-btn-normal.png"), ui::ControlStateNormal);
    _VODButton->setBackgroundImage(gfx::ImageNamed("enrol-btn-pressed.png"),
                                   ui::ControlStateHighlighted);
    // Fills the last 2 points of the 50-point row.
    separator = std::make_shared<ui::ImageView>(ui::Rect(0, 48, bounds().size.width, 2));
    separator->setImage(gfx::ImageNamed("fj-line-1.png"));
    separator->setBackgroundColor(ui::Color::RGBA(0.9, 0.85, 0.87, 1));
    separator->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    for (ui::ViewPtr v :
         std::initializer_list<ui::ViewPtr>{_musicNameLab, _OriginalLab, _VODButton, separator})
        contentView()->addSubview(v);
}

}  // namespace room
