#pragma once
// A popover: a controller's view in a dark frame standing above an anchor
// view, its arrow pointing down at it, over a clear backdrop that closes it
// when touched. A shown popover keeps itself alive until it is dismissed.

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace room {

class RoomPopover;

class RoomPopoverDelegate {
  public:
    virtual ~RoomPopoverDelegate() = default;
    // After a dismissal the user made (a touch outside), not one the code asked for.
    virtual void popoverControllerDidDismissPopover(RoomPopover*) {}
};

class RoomPopover : public std::enable_shared_from_this<RoomPopover> {
  public:
    static constexpr double kArrowHeight = 13;
    static constexpr double kBorder = 8;

    explicit RoomPopover(std::shared_ptr<ui::ViewController> content);
    ~RoomPopover();

    ui::Size popoverContentSize{320, 300};
    bool darkTint = true;
    RoomPopoverDelegate* delegate = nullptr;  // not owned

    const std::shared_ptr<ui::ViewController>& contentViewController() const { return content_; }
    // Shows the popover over the anchor's window (or its top view), above the anchor.
    void presentFromView(ui::View* anchor, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    // The framed panel (the content's view inside), for tests and pictures.
    ui::View* frameView() const { return frame_.get(); }

  private:
    void touchedOutside();
    std::shared_ptr<ui::ViewController> content_;
    ui::ViewPtr backdrop_, frame_;
    bool visible_ = false;
};

}  // namespace room
