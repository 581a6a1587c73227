#include "room/RoomVideoView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"

namespace room {

class RoomVideoView::Target : public VideoView {
  public:
    explicit Target(RoomVideoView* owner) : owner_(owner) {}
    RoomVideoView* owner_;  // cleared by the owner when it goes

  protected:
    void ImageShown() override {
        auto frame = image();
        if (!owner_ || !frame || frame->width <= 0 || frame->height <= 0) return;
        std::vector<uint8_t> rgba = frame->pixels;
        if (rgba.size() != size_t(frame->width) * frame->height * 4) return;
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        owner_->setImage(gfx::Image::Create(frame->width, frame->height, std::move(rgba)));
        ++owner_->framesShown_;
    }
};

RoomVideoView::RoomVideoView(const ui::Rect& frame)
    : ui::ImageView(frame), target_(std::make_shared<Target>(this)) {
    // A decoded picture joins the loop's next wake-up within two refreshes,
    // with the engine's frame, rather than waking the main loop by itself:
    // the desktop window shows a changing picture at most every other
    // refresh, so it is shown no later.
    target_->setMainThreadPoster([](std::function<void()> task) {
        plat::RunLoop::Main().PostWithin(2 * plat::RunLoop::kFrameSeconds, std::move(task));
    });
}

VideoView* RoomVideoView::target() const {
    return target_.get();
}

RoomVideoView::~RoomVideoView() {
    target_->owner_ = nullptr;
}

}  // namespace room
