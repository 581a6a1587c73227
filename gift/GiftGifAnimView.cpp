/*
 * Shows a gift's GIF without the engine: the worker composes the frames into images, the main
 * thread puts them up in an animated image view, and the worker sleeps for about their length
 * before having the view removed. The view tag is the only link between the steps, so removal and
 * rotation both find the view through it.
 */
#include "gift/GiftGifAnimView.h"

#include <cmath>

#include "gift/GifReader.h"
#include "gift/GiftResourceManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Controls.h"

namespace {

struct GifFrames {
    std::vector<ui::ImagePtr> images;
    double seconds = 0;
};

// The animated image view takes every frame at once: frames past the budget
// are left out (the animation ends early) rather than composed.
GifFrames ReadFrames(const std::string& path) {
    GifFrames out;
    auto gif = gift::readGifFile(path);
    if (!gif) return out;
    gift::GifComposeState state;
    const int w = gif->screen.width, h = gif->screen.height;
    // Widened before multiplying, so the product is not computed in int. At 1024 x 1024 a frame
    // takes 4 MiB and 24 frames fit the budget. A screen without area gives 0 and skips the loop.
    const size_t frameBytes = size_t(w) * h * 4;
    while (frameBytes > 0 &&
           (out.images.size() + 1) * frameBytes <= GiftGifAnimView::kMaxFrameBytes) {
        const uint8_t* rgba = nullptr;
        int delay = 0;
        auto r = gift::composeNextFrame(*gif, state, &rgba, &delay);
        if (r == gift::GifComposeResult::Done) break;
        if (r == gift::GifComposeResult::Frame && rgba) {
            out.images.push_back(
                gfx::Image::Create(w, h, std::vector<uint8_t>(rgba, rgba + size_t(w) * h * 4)));
            // Delays are in hundredths: ten frames of 10 make 1 second. Only the sum reaches the
            // view.
            out.seconds += delay / 100.0;
        }
        // The composer leaves the index at the image it has just done; without this step it would
        // compose the same one again.
        ++state.index;
    }
    return out;
}

}  // namespace

GiftAnimResult GiftGifAnimView::runAnimSync() {
    if (_bStop) return GiftAnimResult::Stopped;
    const auto& gift = _giftMsg ? _giftMsg->giftInfo : nullptr;
    auto path = GiftResourceManager::getInstance()->getFilePathSync(
        gift ? gift->iphoneGif.value_or("") : "");
    if (!path) return GiftAnimResult::NoResource;
    GifFrames frames = ReadFrames(*path);
    // An unreadable file, one without a usable image and one whose single frame exceeds the budget
    // all end here.
    if (frames.images.empty()) return GiftAnimResult::NoResource;
    const int catalog = gift->catalogId;
    bool shown = false;
    plat::DispatchSyncMain([&] {
        if (_bStop || !_parentView) return;
        const ui::Rect bounds(ui::Point{}, _parentView->frame().size);
        auto gifView = std::make_shared<ui::ImageView>(bounds);
        gifView->setContentMode(ui::ContentMode::ScaleAspectFit);
        gifView->animationImages = frames.images;
        gifView->animationDuration = frames.seconds;
        gifView->animationRepeatCount = 1;
        std::shared_ptr<ui::View> outer = gifView;
        if (catalog != 10 && catalog != 44) {
            auto backdrop = std::make_shared<ui::ImageView>(bounds);
            backdrop->setImage(gfx::ImageNamed("gift-clarity-bg"));
            backdrop->setContentMode(ui::ContentMode::ScaleAspectFit);
            // Added before the count view, so under a backdrop the GIF is subview 0, the one
            // onOrientationRotate resizes.
            backdrop->addSubview(gifView);
            outer = backdrop;
        }
        // The tag goes on the outermost view, so removing that one takes the GIF and the count
        // along.
        outer->setTag(kViewTag);
        _parentView->addSubview(outer);
        addCountView(outer.get());
        gifView->startAnimating();
        shown = true;
    });
    if (!shown) return GiftAnimResult::Stopped;
    // Whole seconds only: frames adding up to 2.7 seconds are waited on for 2.
    waitSeconds(std::floor(frames.seconds));
    plat::DispatchSyncMain([&] {
        if (!_parentView) return;
        if (auto* v = _parentView->viewWithTag(kViewTag)) v->removeFromSuperview();
    });
    return GiftAnimResult::Played;
}

void GiftGifAnimView::onOrientationRotate() {
    if (!_parentView) return;
    auto* outer = _parentView->viewWithTag(kViewTag);
    // No view carries the tag before the GIF is shown or after it was removed.
    if (!outer) return;
    const ui::Rect bounds(ui::Point{}, _parentView->frame().size);
    outer->setFrame(bounds);
    if (!outer->subviews().empty()) outer->subviews()[0]->setFrame(bounds);
}
