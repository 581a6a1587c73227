/*
 * Builds the two kinds of ranking row, one for users and one for gifts, with fixed frames and no
 * content. The constructors create the subviews and hang them in contentView; the members are
 * public, so the code that fills a table sets pictures and texts afterwards.
 */
#include "app/UIRankTableViewCell.h"

UIRankTableViewCell::UIRankTableViewCell()
    : ui::TableViewCell(Style::Default, "roomUserTableViewCell") {
    imgRankNumBand = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 80, kHeight});
    imgRankNum = std::make_shared<ui::ImageView>(ui::Rect{20, 20, 25, 24});
    // Centred in the 64-point row: 50 points high with 7 above and 7 below.
    headIconBtn = std::make_shared<ui::Button>(ui::Rect{100, 7, 50, 50});
    headIconBtn->layer().cornerRadius = 5;
    headIconBtn->layer().masksToBounds = true;
    lblUserName = std::make_shared<ui::Label>(ui::Rect{160, 8, 200, 22});
    lblUserName->setFont(gfx::Font::BoldSystem(16));
    lblUserID = std::make_shared<ui::Label>(ui::Rect{360, 8, 120, 22});
    lblUserID->setTextColor(ui::Color::White(0.42));
    imgUserLv1 = std::make_shared<ui::ImageView>(ui::Rect{160, 36, 36, 15});
    imgUserLv2 = std::make_shared<ui::ImageView>(ui::Rect{200, 36, 40, 16});
    vipImageView = std::make_shared<ui::ImageView>(ui::Rect{260, 36, 30, 15});
    // Order decides what lies on top. The band spans x 0 to 80 and the rank number 20 to 45, so
    // the band must be added first or it would cover the number.
    for (auto& v : std::vector<ui::ViewPtr>{imgRankNumBand, imgRankNum, headIconBtn, lblUserName,
                                            lblUserID, imgUserLv1, imgUserLv2, vipImageView})
        contentView()->addSubview(v);
}

UIGiftRankTableViewCell::UIGiftRankTableViewCell()
    : ui::TableViewCell(Style::Default, "roomGiftTableViewCell") {
    imgGift = std::make_shared<ui::ImageView>(ui::Rect{20, 7, 50, 50});
    lblGiftName = std::make_shared<ui::Label>(ui::Rect{80, 8, 160, 22});
    lblGiftCount = std::make_shared<ui::Label>(ui::Rect{80, 34, 160, 22});
    lblGiftCount->setTextColor(ui::Color::RGBA8(235, 57, 116));
    lblUserName = std::make_shared<ui::Label>(ui::Rect{260, 8, 200, 22});
    imgUserLv1 = std::make_shared<ui::ImageView>(ui::Rect{260, 36, 36, 15});
    imgUserLv2 = std::make_shared<ui::ImageView>(ui::Rect{260, 36, 40, 16});
    for (auto& v : std::vector<ui::ViewPtr>{imgGift, lblGiftName, lblGiftCount, lblUserName,
                                            imgUserLv1, imgUserLv2})
        contentView()->addSubview(v);
}
