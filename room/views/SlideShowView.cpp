#include "room/views/SlideShowView.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "service/HttpSyncRequest.h"

namespace room {

namespace {

// Pictures once loaded stay in memory under their address for later passes;
// the download cache keeps them on disk.
gfx::ImagePtr CachedPicture(const std::string& url) {
    static std::mutex m;
    static std::map<std::string, gfx::ImagePtr> memory;
    {
        std::lock_guard<std::mutex> l(m);
        if (auto it = memory.find(url); it != memory.end()) return it->second;
    }
    gfx::ImagePtr img;
    if (auto path = service::HttpSyncRequest::downloadToCacheWithUrl(url))
        img = gfx::Image::FromFile(*path);
    if (img) {
        std::lock_guard<std::mutex> l(m);
        if (memory.size() > 64) memory.clear();
        memory[url] = img;
    }
    return img;
}

}  // namespace

SlideShowView::SlideShowView(const ui::Rect& frame) : ui::View(frame) {
    setClipsToBounds(true);
    randomCorner = [] { return std::rand() % 4; };
}

SlideShowView::~SlideShowView() {
    if (timer_) plat::RunLoop::Main().CancelTimer(timer_);
}

void SlideShowView::animateWithURLsTransitionDuration(std::vector<std::string> urls,
                                                      double seconds) {
    timeTransition = static_cast<int>(seconds);
    urls_ = std::move(urls);
    index_ = 0;
    if (!urls_.empty()) step();
}

// One turn of the show: load the picture off the main thread, show it, and
// come back after the pause while the view is still in a superview.
void SlideShowView::step() {
    timer_ = 0;
    if (!superview() || urls_.empty() || loading_) return;
    loading_ = true;
    std::weak_ptr<ui::View> weak = weak_from_this();
    const std::string url = urls_[index_];
    plat::DispatchQueue::CreateSerial("slideshow")->Async([weak, url] {
        gfx::ImagePtr picture = CachedPicture(url);
        plat::RunLoop::Main().Post([weak, picture] {
            auto self = std::static_pointer_cast<SlideShowView>(weak.lock());
            if (!self) return;
            self->loading_ = false;
            self->_animate(picture);
            self->index_ = (self->index_ + 1) % self->urls_.size();
            if (!self->superview()) return;
            std::weak_ptr<ui::View> again = self;
            self->timer_ = plat::DispatchAfter(self->timeTransition, [again] {
                if (auto s = std::static_pointer_cast<SlideShowView>(again.lock())) s->step();
            });
        });
    });
}

double SlideShowView::ScaleFor(double w, double h, double W, double H) {
    if (w > W && h > H) return (w - W) > (h - H) ? H / h : W / w;
    if (w > W) return (w - W) > (H - h) ? W / w : H / h;
    // Narrower and taller with the larger shortfall in width: widen to the
    // view's width, as the other narrow-and-tall case does, so no side shows bare.
    if (h > H) return W / w;
    return (W - w) > (H - h) ? W / w : H / h;
}

SlideShowView::Motion SlideShowView::MotionFor(int r, double sw, double sh, double W, double H) {
    switch (r & 3) {
        case 0:
            return {ui::Point{0, 0}, ui::Point{W - sw, H - sh}, 1.25};
        case 1:
            return {ui::Point{0, H - sh}, ui::Point{W - sw, sh - H}, 1.1};
        case 2:
            return {ui::Point{W - sw, 0}, ui::Point{sw - W, H - sh}, 1.3};
        default:
            return {ui::Point{W - sw, H - sh}, ui::Point{sw - W, sh - H}, 1.2};
    }
}

void SlideShowView::_animate(const gfx::ImagePtr& picture) {
    if (!picture) return;
    const ui::Size size = picture->PointSize();
    const double W = bounds().size.width, H = bounds().size.height;
    if (size.width <= 0 || size.height <= 0 || W <= 0 || H <= 0) return;
    const double s = ScaleFor(size.width, size.height, W, H);
    const double sw = 1.1 * s * size.width, sh = 1.1 * s * size.height;
    const Motion m = MotionFor(randomCorner ? randomCorner() : 0, sw, sh, W, H);

    auto holder = std::make_shared<ui::ImageView>(ui::Rect(0, 0, sw, sh));
    auto layer = std::make_shared<ui::ImageView>(ui::Rect(m.corner.x, m.corner.y, sw, sh));
    layer->setImage(picture);
    holder->addSubview(layer);
    // The show's layer cross-fades over 1 s from the picture shown to the
    // new one.
    addFadeTransition(1.0);
    if (!subviews().empty()) subviews().front()->removeFromSuperview();
    addSubview(holder);
    ++shown_;
    // The drift and zoom are about the holder's top-left corner, where the
    // picture's corner sits; a view turns about its centre, so the centre's
    // own shift under the zoom is added to the movement.
    const double shiftX = (m.zoom - 1) * sw / 2, shiftY = (m.zoom - 1) * sh / 2;
    ui::View::animate(
        timeTransition + 1.0,
        [holder, m, shiftX, shiftY] {
            holder->setTransform(
                ui::AffineTransform::MakeTranslation(m.movement.x + shiftX, m.movement.y + shiftY)
                    .Scaled(m.zoom, m.zoom));
        },
        {}, 0, ui::AnimationOptionCurveEaseIn);
}

}  // namespace room
