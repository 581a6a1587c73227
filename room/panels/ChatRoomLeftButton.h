#pragma once
// One tab of the room's left column: an icon whose title fades in below it
// while the tab is selected.

#include <string>

#include "platform/ui/Controls.h"

namespace room {

class ChatRoomLeftButton;

class ChatRoomLeftButtonDelegate {
  public:
    virtual ~ChatRoomLeftButtonDelegate() = default;
    virtual void onButtonClicked(ChatRoomLeftButton* button) = 0;
};

class ChatRoomLeftButton : public ui::View {
  public:
    static constexpr double kIconSide = 43;
    ChatRoomLeftButton(const ui::Rect& frame, std::string iconNormal, std::string iconSelected,
                       const std::string& title);

    void setSelected(bool selected);
    bool isSelected() const { return _bIsSelected; }
    int buttonID() const { return buttonID_; }
    void setButtonID(int id) { buttonID_ = id; }
    ChatRoomLeftButtonDelegate* delegate = nullptr;  // not owned
    void onTap();

    ui::ImageView* icon() const { return _icon.get(); }
    ui::Label* labelTitle() const { return _labelTitle.get(); }

  private:
    std::string _iconNameNormal, _iconSelected;
    bool _bIsSelected = false;
    std::shared_ptr<ui::ImageView> _icon;
    std::shared_ptr<ui::Label> _labelTitle;
    int buttonID_ = 0;
};

}  // namespace room
