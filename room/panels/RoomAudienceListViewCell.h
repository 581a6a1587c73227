#pragma once
// One user row of the audience and fans-ranking panels, as its interface
// file lays it out: avatar button, name, id or premium number, device, the
// two level icons, QQ member and VIP badges, and the drop-down arrow.

#include "platform/ui/TableView.h"

namespace room {

class RoomAudienceListViewCell : public ui::TableViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "roomUserTableViewCell";
    static constexpr double kRowHeight = 94;
    static std::shared_ptr<RoomAudienceListViewCell> loadFromNib();
    RoomAudienceListViewCell();

    std::shared_ptr<ui::Button> headIconBtn;
    std::shared_ptr<ui::Label> lblUserName, lblUserID, lblLuckyId;
    std::shared_ptr<ui::ImageView> imgLuckyId, imgUserDevice, imgUserLv1, imgUserLv2, dropDownArraw,
        imgQQVip, vipImageView;
};

}  // namespace room
