#pragma once
// The room's column of four left tabs with single selection: audience (1),
// parking (2), fans ranking (3) and the room box (4).

#include <memory>
#include <vector>

#include "room/panels/ChatRoomLeftButton.h"

namespace room {

class ChatRoomLeftButtonManagerDelegate {
  public:
    virtual ~ChatRoomLeftButtonManagerDelegate() = default;
    // Ids 1 to 4, 0 for none.
    virtual void leftButtonSelectionChangeFromTo(int from, int to) = 0;
};

class ChatRoomLeftButtonManager : public ChatRoomLeftButtonDelegate {
  public:
    static constexpr int kAudienceButtonTag = 1001;
    static constexpr double kButtonWidth = 76, kButtonHeight = 70;

    ChatRoomLeftButtonManager(ui::View* parent, int top);
    ~ChatRoomLeftButtonManager() override;

    void onButtonClicked(ChatRoomLeftButton* button) override;
    void selectAudienceButton();
    void unselectAnyButton();
    int getCurSelectionBtID() const;
    ChatRoomLeftButtonManagerDelegate* delegate = nullptr;  // not owned

    const std::vector<std::shared_ptr<ChatRoomLeftButton>>& buttons() const { return buttons_; }

  private:
    ui::View* _viewParent;                        // not owned
    ChatRoomLeftButton* _curSelButton = nullptr;  // not owned
    std::vector<std::shared_ptr<ChatRoomLeftButton>> buttons_;
};

}  // namespace room
