#pragma once
// The live room behind the root screen's room seam: the root screen speaks to
// a VideoChatScreen, the room to a RUXORoomParent; this joins the two.

#include <memory>

#include "app/ShellSeams.h"
#include "room/RUXOVideoChatViewController.h"
#include "room/RoomServices.h"

class RoomScreenAdapter : public VideoChatScreen, public room::RUXORoomParent {
  public:
    RoomScreenAdapter();
    ~RoomScreenAdapter() override;

    void loadView() override;
    // Passed on to the room, which the toolkit does not tell itself.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void changeRoom(int roomId) override;
    ui::View* leftRoomBts() override;
    std::string performerNickName() const override;

    void hideVideoChatViewController() override;
    void setSelectionByIndex(int index) override;
    void showLoginDialog() override;

    // The room screen; made with the view (the root screen fills roomID first).
    room::RUXOVideoChatViewController* room() const { return room_.get(); }

  private:
    std::shared_ptr<room::RUXOVideoChatViewController> room_;
};
