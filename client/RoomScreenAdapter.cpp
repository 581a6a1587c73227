/*
 * Builds the live room in loadView, embeds its view in a container and relays calls both ways:
 * appearance events and room changes go down to room_, while leaving, menu selection and login
 * requests go up to parent. room_ is empty until loadView has run, so the downward calls test it
 * first.
 */
#include "client/RoomScreenAdapter.h"

#include "app/RUXOViewController.h"
#include "app/ViewContollerManager.h"

RoomScreenAdapter::RoomScreenAdapter() = default;

RoomScreenAdapter::~RoomScreenAdapter() {
    if (room_) {
        // The back pointer goes first, so nothing the room reports while closing reaches a
        // half-destroyed adapter.
        room_->parent = nullptr;
        room_->closeWS();
    }
}

void RoomScreenAdapter::loadView() {
    room_ = std::make_shared<room::RUXOVideoChatViewController>();
    room_->roomID = roomID;
    room_->actorLevel = actorLevel;
    room_->richLevel = richLevel;
    // An empty name leaves the room's own optional alone, and performerNickName then falls back to
    // the adapter's copy.
    if (!nickName.empty()) room_->nickName = nickName;
    room_->parent = this;
    // The room's view sits in a container of its own, so each controller keeps its own view.
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 748));
    addChildViewController(room_);
    container->addSubview(room_->viewPtr());
    setView(container);
}

// The room is a child screen: where the system does not forward appearance
// events to children, the adapter does.
void RoomScreenAdapter::viewWillAppear(bool animated) {
    VideoChatScreen::viewWillAppear(animated);
    // Paired with the end call in viewDidAppear, which tests the same condition.
    if (room_ && ViewContollerManager::systemNeedsViewAppearEvents())
        room_->beginAppearanceTransition(true, animated);
}

void RoomScreenAdapter::viewDidAppear(bool animated) {
    VideoChatScreen::viewDidAppear(animated);
    if (room_ && ViewContollerManager::systemNeedsViewAppearEvents())
        room_->endAppearanceTransition();
}

void RoomScreenAdapter::viewWillDisappear(bool animated) {
    VideoChatScreen::viewWillDisappear(animated);
    if (room_ && ViewContollerManager::systemNeedsViewAppearEvents())
        room_->beginAppearanceTransition(false, animated);
}

void RoomScreenAdapter::viewDidDisappear(bool animated) {
    VideoChatScreen::viewDidDisappear(animated);
    if (room_ && ViewContollerManager::systemNeedsViewAppearEvents())
        room_->endAppearanceTransition();
}

void RoomScreenAdapter::changeRoom(int roomId) {
    // Kept even without a room, so a later loadView starts in the newest one.
    roomID = roomId;
    if (room_) room_->changeRoom(roomId);
}

std::string RoomScreenAdapter::performerNickName() const {
    if (room_ && room_->nickName) return *room_->nickName;
    return nickName;
}

ui::View* RoomScreenAdapter::leftRoomBts() {
    return room_ ? room_->leftRoomBts.get() : nullptr;
}

void RoomScreenAdapter::hideVideoChatViewController() {
    // The parent is told last, since it may let go of this adapter.
    if (room_) room_->closeWS();
    if (parent) parent->hideVideoChatViewController();
}

void RoomScreenAdapter::setSelectionByIndex(int index) {
    if (parent) parent->setSelectionByIndex(index);
}

void RoomScreenAdapter::showLoginDialog() {
    if (parent) parent->showLoginDialog();
}
