/*
 * Lays out two kinds of ranking row at fixed coordinates. The base constructor creates the
 * background and six subviews. The gift constructor runs after it, shifts three of those views and
 * adds two labels of its own. Positions are computed once, from the cell's width at construction,
 * and no row data is filled in here.
 */
#include "app/RUXORankCell.h"

#include "app/RUXOIconManager.h"
#include "platform/graphics/NamedImages.h"

namespace {

std::shared_ptr<ui::Label> RowLabel(const ui::Rect& frame, const gfx::Font& font) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setBackgroundColor(ui::Color::Clear());
    return label;
}

void MoveToX(ui::View& v, double x) {
    ui::Rect f = v.frame();
    f.origin.x = x;
    v.setFrame(f);
}

}  // namespace

RUXORankCell::RUXORankCell(std::string reuseIdentifier)
    : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)) {
    const double width = bounds().size.width;
    auto ground = std::make_shared<ui::ImageView>(bounds());
    // Without the art the image view stays empty but still becomes the background view.
    if (auto art = gfx::ImageNamed("compositor-bg-3"))
        ground->setImage(
            RUXOIconManager::scaleImageToSize(art->StretchableCopy(27, 61), {660, 124}));
    backgroundView = ground;

    rankImageView = std::make_shared<ui::ImageView>(ui::Rect{10, 18, 25, 24});
    avatarImageView = std::make_shared<ui::ImageView>(ui::Rect{45, 5, 50, 50});
    avatarImageView->layer().cornerRadius = 5;
    // Aspect fill lets a non-square picture spill past the 50 by 50 frame, so clipping is needed
    // for that as well as for the rounded corners.
    avatarImageView->setClipsToBounds(true);
    avatarImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    nameLabel = RowLabel({105, 10, 140, 20}, gfx::Font::BoldSystem(15));
    richLevelImageView = std::make_shared<ui::ImageView>(ui::Rect{105, 32, 86.4, 18});
    richLevelImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Shares its origin with the rich level icon, so the two overlap if both are shown.
    actorLevelImageView = std::make_shared<ui::ImageView>(ui::Rect{105, 32, 36, 15});
    actorLevelImageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Ends 10 short of the right edge: a width of 320 gives 230 to 310.
    contributionLabel = RowLabel({width - 90, 20, 80, 20}, gfx::Font::System(15));
    contributionLabel->setTextColor(ui::Color::RGBA8(235, 57, 116));
    contributionLabel->setTextAlignment(gfx::TextAlignment::Right);
    for (auto& v :
         std::vector<ui::ViewPtr>{rankImageView, avatarImageView, nameLabel, richLevelImageView,
                                  actorLevelImageView, contributionLabel})
        contentView()->addSubview(v);
}

RUXORankGiftCell::RUXORankGiftCell(std::string reuseIdentifier)
    : RUXORankCell(std::move(reuseIdentifier)) {
    const double width = bounds().size.width;
    // The avatar now spans 10 to 60, above the rank image, which was added first.
    MoveToX(*avatarImageView, 10);
    MoveToX(*nameLabel, 70);
    MoveToX(*actorLevelImageView, 278);
    recievedNOLabel = RowLabel({70, 35, 120, 20}, gfx::Font::System(15));
    recievedNOLabel->setTextColor(ui::Color::Gray());
    recieverNameLabel = RowLabel({width - 170, 10, 160, 20}, gfx::Font::System(15));
    recieverNameLabel->setTextAlignment(gfx::TextAlignment::Right);
    contentView()->addSubview(recievedNOLabel);
    contentView()->addSubview(recieverNameLabel);
}
