#pragma once
// The room's picture of the stream: an image view that shows what the player
// hands its VideoView, on the main loop.

#include <memory>

#include "platform/ui/Controls.h"
#include "player/VideoView.h"

namespace room {

class RoomVideoView : public ui::ImageView {
  public:
    explicit RoomVideoView(const ui::Rect& frame);
    ~RoomVideoView() override;
    // The player's target; lives as long as this view.
    VideoView* target() const;
    int framesShown() const { return framesShown_; }

  private:
    class Target;
    std::shared_ptr<Target> target_;
    int framesShown_ = 0;
};

}  // namespace room
