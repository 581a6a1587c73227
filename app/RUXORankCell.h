#pragma once
// Ranking rows built in code (the tabs use the interface-file cells of
// UIRankTableViewCell): a user row with rank, avatar, name, level icons and
// contribution, and a gift row that adds the count received and the receiver.

#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class RUXORankCell : public ui::TableViewCell {
  public:
    explicit RUXORankCell(std::string reuseIdentifier = {});

    std::shared_ptr<ui::ImageView> rankImageView, avatarImageView, richLevelImageView,
        actorLevelImageView;
    std::shared_ptr<ui::Label> nameLabel, contributionLabel;
};

class RUXORankGiftCell : public RUXORankCell {
  public:
    explicit RUXORankGiftCell(std::string reuseIdentifier = {});

    std::shared_ptr<ui::Label> recievedNOLabel, recieverNameLabel;
};
