#pragma once
// The plain GIF player: the gift's GIF in an animated image view over the
// gift area, for the GIF's length, without the engine.

#include <cstddef>

#include "gift/GiftAnimView.h"

class GiftGifAnimView : public GiftAnimView {
  public:
    using GiftAnimView::GiftAnimView;
    static constexpr int kViewTag = 77777;
    // The composed frames it holds at most (the engine's player holds one
    // frame and six queued; this view needs them all at once).
    static constexpr size_t kMaxFrameBytes = 96u << 20;

    GiftAnimResult runAnimSync() override;
    void onOrientationRotate() override;
};
