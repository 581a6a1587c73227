#pragma once
// The ranking rows: a user row (avatar, name and id, level icons, rank band
// and number) and a gift row (gift, count, receiver).

#include <memory>

#include "platform/ui/TableView.h"

class UIRankTableViewCell : public ui::TableViewCell {
  public:
    UIRankTableViewCell();
    std::shared_ptr<ui::Button> headIconBtn;
    std::shared_ptr<ui::Label> lblUserName, lblUserID;
    std::shared_ptr<ui::ImageView> imgUserLv1, imgUserLv2, imgRankNumBand, imgRankNum, vipImageView;
    static constexpr double kHeight = 64;
};

class UIGiftRankTableViewCell : public ui::TableViewCell {
  public:
    UIGiftRankTableViewCell();
    std::shared_ptr<ui::ImageView> imgGift, imgUserLv1, imgUserLv2;
    std::shared_ptr<ui::Label> lblGiftName, lblGiftCount, lblUserName;
};
