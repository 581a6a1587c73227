#pragma once
// One row of the song and adventure lists: name, original singer and the
// order button.

#include "platform/ui/TableView.h"

namespace room {

class VODCell : public ui::TableViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "TaskListCell";
    VODCell(ui::TableViewCell::Style style, const std::string& reuseIdentifier);
    std::shared_ptr<ui::Label> _musicNameLab, _OriginalLab;
    std::shared_ptr<ui::Button> _VODButton;
    std::shared_ptr<ui::ImageView> separator;
};

}  // namespace room
